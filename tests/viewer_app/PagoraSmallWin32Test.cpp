// Pagora.exe's main frame at small and large sizes: after shrinking and
// growing, maximizing and restoring, the frame shows what a fresh paint
// shows, its bars and document area do not cover each other, and every
// status pane keeps some room.
#include "PagoraDriver.h"

#include <algorithm>

using namespace pagoratest;

namespace {

RECT smallRect(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  return r;
}

bool smallOverlap(const RECT& a, const RECT& b) {
  RECT i;
  return IntersectRect(&i, &a, &b) != 0;
}

// The part of a window on the screen (a maximized frame's borders are
// off it, and a look reaching off the screen reads nothing).
RECT smallOnScreen(HWND w) {
  RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}, whole = smallRect(w), r{};
  IntersectRect(&r, &screen, &whole);
  return r;
}

// What the screen shows of the window once two looks 60 ms apart agree
// (the view paints its page in slices), or the last look after ms.
std::vector<uint32_t> smallSteadyPixels(HWND w, DWORD ms = 5000) {
  std::vector<uint32_t> last = screenPixels(smallOnScreen(w)), now;
  waitFor(
      [&] {
        Sleep(60);
        now = screenPixels(smallOnScreen(w));
        bool same = now == last;
        last = now;
        return same;
      },
      ms);
  return last;
}

// The frame laid out at the size it has now: what shows of the bars, the
// document tabs and the MDI client does not overlap; every status pane
// has some room inside the bar.
void smallCheckLayout(HWND frame, const std::string& at) {
  RECT client;
  GetClientRect(frame, &client);
  MapWindowPoints(frame, nullptr, reinterpret_cast<POINT*>(&client), 2);
  std::vector<RECT> parts;
  for (HWND w = GetWindow(frame, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    RECT whole = smallRect(w), r;  // r: the part that shows
    if (!IsWindowVisible(w) || !IntersectRect(&r, &client, &whole)) continue;
    for (const RECT& other : parts) EXPECT_FALSE(smallOverlap(r, other)) << at;
    parts.push_back(r);
  }
  std::vector<HWND> bars = childrenOfClass(frame, STATUSCLASSNAMEA);
  ASSERT_EQ(1u, bars.size());
  RECT bar;
  GetClientRect(bars[0], &bar);
  for (int pane = 0; pane < 3; ++pane) {
    RECT r{};
    std::vector<char> bytes = remoteAnswer(bars[0], SB_GETRECT, (WPARAM)pane, sizeof r);
    ASSERT_EQ(sizeof r, bytes.size());
    std::memcpy(&r, bytes.data(), sizeof r);
    EXPECT_GT(r.right - r.left, 8) << at << ": status pane " << pane;
    EXPECT_TRUE(r.left >= 0 && r.right <= bar.right) << at << ": status pane " << pane;
  }
}

// After each change of size the screen matches what the frame paints when
// told to paint everything again: no pixels left from the size before.
// Sizes from the smallest the system allows to maximized.
TEST(PagoraSmallTest, ShrinkAndGrowPaintCleanly) {
  Pagora app = freshStart(dataFile("control/find.pdf"));
  HWND frame = nullptr;
  HWND control = openedView(app, &frame);
  ASSERT_NE(nullptr, control);
  struct Step {
    const char* name;
    int cx, cy, show;
  };
  const Step steps[] = {{"640", 640, 480, 0},  {"200", 200, 150, 0},        {"400", 400, 300, 0},
                        {"112", 1, 1, 0},      {"360", 360, 270, 0},        {"max", 0, 0, SW_MAXIMIZE},
                        {"restored", 0, 0, SW_RESTORE}, {"900", 900, 700, 0}};
  for (const Step& s : steps) {
    if (s.show) {
      ShowWindowAsync(frame, s.show);
      ASSERT_TRUE(waitFor([&] { return (IsZoomed(frame) != 0) == (s.show == SW_MAXIMIZE); })) << s.name;
    } else {
      SetWindowPos(frame, nullptr, 0, 0, s.cx, s.cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    }
    SendMessageA(frame, WM_NULL, 0, 0);  // the layout has run
    smallCheckLayout(frame, s.name);
    std::vector<uint32_t> shown = smallSteadyPixels(frame);
    saveShot(frame, std::string("small-") + s.name);
    RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    SendMessageA(frame, WM_NULL, 0, 0);
    std::vector<uint32_t> fresh = smallSteadyPixels(frame);
    ASSERT_EQ(fresh.size(), shown.size()) << s.name;
    RECT r = smallOnScreen(frame);
    int width = r.right - r.left, stale = 0, firstX = -1, firstY = -1;
    // Not a blank look: the toolbar row's light face and the dark
    // document tab row both show.
    size_t lights = (size_t)std::count_if(shown.begin(), shown.end(), light);
    EXPECT_TRUE(lights > 0 && lights < shown.size()) << s.name;
    for (size_t i = 0; i < fresh.size(); ++i)
      if (fresh[i] != shown[i] && stale++ == 0) firstX = (int)(i % (size_t)width), firstY = (int)(i / (size_t)width);
    EXPECT_EQ(0, stale) << s.name << ": first at " << firstX << "," << firstY;
    if (stale) saveShot(frame, std::string("small-") + s.name + "-fresh");
  }
  EXPECT_EQ(0, app.closeAndWait());
}

// Messages sent from another process straight to the view control (not
// commands to the frame) turn its page and zoom; the page box, zoom box
// and page indicator follow without further input.
TEST(PagoraSmallTest, BoxesFollowTheViewControlAtOnce) {
  Pagora app = freshStart(dataFile("control/find.pdf"));
  HWND frame = nullptr;
  HWND control = openedView(app, &frame);
  ASSERT_NE(nullptr, control);
  HWND zoomBox = childWithId(frame, "Edit", 329), pageBox = childWithId(frame, "Edit", 328);
  ASSERT_NE(nullptr, zoomBox);
  ASSERT_NE(nullptr, pageBox);
  EXPECT_EQ("1", waitForText([&] { return windowText(pageBox); }, "1"));
  SendMessageA(control, msgGoToPage, 4, 144);  // page 4 at 200%
  EXPECT_EQ("4", waitForText([&] { return windowText(pageBox); }, "4"));
  EXPECT_EQ("4 of 6", waitForText([&] { return statusText(frame, 1); }, "4 of 6"));
  EXPECT_EQ("200%", waitForText([&] { return windowText(zoomBox); }, "200%"));
  // The scroll bar's request, as another program's scrolling sends it.
  SendMessageA(control, WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ("1", waitForText([&] { return windowText(pageBox); }, "1"));
  EXPECT_EQ("1 of 6", waitForText([&] { return statusText(frame, 1); }, "1 of 6"));
  saveShot(frame, "small-sent-to-view");
  EXPECT_EQ(0, app.closeAndWait());
}
}  // namespace
