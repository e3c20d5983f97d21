// Pagora.exe's main frame at small and large sizes: after shrinking and
// growing, maximizing and restoring, the frame shows what a fresh paint
// shows, its bars and document area do not cover each other, and every
// status pane keeps some room.
#include "PagoraDriver.h"

#include <algorithm>

using namespace pagoratest;

namespace {

// The part of a window on the screen (a maximized frame's borders are
// off it, and a look reaching off the screen reads nothing).
RECT smallOnScreen(HWND w) {
  RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}, whole = windowRect(w), r{};
  IntersectRect(&r, &screen, &whole);
  return r;
}

// Whether a window or one of its descendants still has something to paint.
bool smallPaintPending(HWND w) {
  if (GetUpdateRect(w, nullptr, FALSE)) return true;
  return pgwin::findChildWindow(w, [](HWND c) { return GetUpdateRect(c, nullptr, FALSE) != 0; }) != nullptr;
}

// What the screen shows of the window once nothing in it waits to be
// painted and looks 60 ms apart agree for 360 ms (the view paints its page
// in slices, and its frame timer gives a repainted border the colour of the
// focus within 300 ms), or the last look after ms.
std::vector<uint32_t> smallSteadyPixels(HWND w, DWORD ms = hangLimit) {
  std::vector<uint32_t> last = screenPixels(smallOnScreen(w)), now;
  int agreeing = 0;
  waitFor(
      [&] {
        Sleep(60);
        now = screenPixels(smallOnScreen(w));
        agreeing = now == last && !smallPaintPending(w) ? agreeing + 1 : 0;
        last = now;
        return agreeing >= 6;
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
    RECT whole = windowRect(w), r;  // r: the part that shows
    if (!IsWindowVisible(w) || !IntersectRect(&r, &client, &whole)) continue;
    for (const RECT& other : parts) EXPECT_FALSE(overlaps(r, other)) << at;
    parts.push_back(r);
  }
  std::vector<HWND> bars = childrenOfClass(frame, STATUSCLASSNAMEA);
  if (bars.empty()) return;  // the ribbon's status bar draws its panes itself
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

// After a change the screen matches what the frame paints when told to
// paint everything again (a fresh paint at the same size): no pixels left
// from before.
void smallPaintsAsFresh(HWND frame, const std::string& at) {
  std::vector<uint32_t> shown = smallSteadyPixels(frame);
  saveShot(frame, "small-" + at);
  RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  SendMessageA(frame, WM_NULL, 0, 0);
  std::vector<uint32_t> fresh = smallSteadyPixels(frame);
  ASSERT_EQ(fresh.size(), shown.size()) << at;
  RECT r = smallOnScreen(frame);
  int width = r.right - r.left, stale = 0, firstX = -1, firstY = -1;
  // Not a blank look: the toolbar row's light face and the dark document
  // tab row both show.
  size_t lights = (size_t)std::count_if(shown.begin(), shown.end(), light);
  EXPECT_TRUE(lights > 0 && lights < shown.size()) << at;
  for (size_t i = 0; i < fresh.size(); ++i)
    if (fresh[i] != shown[i] && stale++ == 0) firstX = (int)(i % (size_t)width), firstY = (int)(i / (size_t)width);
  EXPECT_EQ(0, stale) << at << ": first at " << firstX << "," << firstY;
  if (stale) saveShot(frame, "small-" + at + "-fresh");
}

void smallResize(HWND frame, int cx, int cy) {
  SetWindowPos(frame, nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  SendMessageA(frame, WM_NULL, 0, 0);  // the layout has run
}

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
      SendMessageA(frame, WM_NULL, 0, 0);
    } else {
      smallResize(frame, s.cx, s.cy);
    }
    smallCheckLayout(frame, s.name);
    smallPaintsAsFresh(frame, s.name);
  }
  EXPECT_EQ(0, app.closeAndWait());
}

// A short, narrow frame cuts the ribbon off at the bottom and leaves out
// the tab-row elements that would cover the category tabs: what shows is
// the top left of the ribbon of a large frame.
TEST(PagoraSmallTest, RibbonCutNotSquashed) {
  freshProfile(false);
  setRegInt("3e9", 1);  // the ribbon
  Pagora app("\"" + dataFile("control/find.pdf") + "\"");
  HWND frame = nullptr;
  HWND control = openedView(app, &frame);
  ASSERT_NE(nullptr, control);
  HWND ribbon = childWithId(frame, "fwWindow", 59398);
  ASSERT_NE(nullptr, ribbon);
  auto ribbonPixels = [&](RECT* area) {
    GetClientRect(ribbon, area);
    MapWindowPoints(ribbon, nullptr, reinterpret_cast<POINT*>(area), 2);
    return screenPixels(*area);
  };
  smallResize(frame, 640, 480);
  smallSteadyPixels(frame);
  RECT large;
  std::vector<uint32_t> full = ribbonPixels(&large);
  smallResize(frame, 150, 120);
  smallCheckLayout(frame, "ribbon-150");
  smallPaintsAsFresh(frame, "ribbon-150");
  RECT small;
  std::vector<uint32_t> cut = ribbonPixels(&small);
  int w = small.right - small.left, h = small.bottom - small.top, lw = large.right - large.left;
  ASSERT_GT(w, 100);
  ASSERT_GT(h, 40);
  ASSERT_LT(h, large.bottom - large.top);
  int differ = 0, firstX = -1, firstY = -1;
  waitFor([&] {
    cut = ribbonPixels(&small);
    differ = 0;
    if (cut.size() < (size_t)w * h) return false;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w - 4; ++x)
        if (cut[(size_t)y * w + x] != full[(size_t)y * lw + x] && differ++ == 0) firstX = x, firstY = y;
    return differ == 0;
  });
  EXPECT_EQ(0, differ) << "first at " << firstX << "," << firstY;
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
