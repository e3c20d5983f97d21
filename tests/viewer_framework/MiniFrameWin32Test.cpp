// The floating window of bars and panes, driven by real pointer input: a
// caption drag it follows (and one its owner takes over), a double-click
// on the caption, the close button, a border drag with the owner's say on
// the size.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/viewer_framework/RealInput.h"
#include "tests/viewer_framework/Shots.h"
#include "viewer/framework/MiniFrame.h"

using namespace fwtest;

namespace {

void pumpOnce() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

void pump(int ms = 60) {
  DWORD end = GetTickCount() + (DWORD)ms;
  do {
    pumpOnce();
    Sleep(5);
  } while ((int)(end - GetTickCount()) > 0);
}

// Handles messages until the input sent so far has reached the windows:
// the pointer is where it was sent and no input waits in the queue (on a
// loaded machine that takes far longer than a fixed pause allows).
void settleInput(POINT pointer) {
  DWORD end = GetTickCount() + inputHangLimit;
  int quiet = 0;
  while (quiet < 3 && (int)(end - GetTickCount()) > 0) {
    pumpOnce();
    POINT now{};
    GetCursorPos(&now);
    bool done = now.x == pointer.x && now.y == pointer.y && HIWORD(GetQueueStatus(QS_INPUT)) == 0;
    quiet = done ? quiet + 1 : 0;
    Sleep(10);
  }
}

// Handles messages until a state is reached (at most the hang limit).
template <class Pred>
bool pumpUntil(Pred done) {
  DWORD end = GetTickCount() + inputHangLimit;
  while (!done()) {
    if ((int)(end - GetTickCount()) <= 0) return false;
    pumpOnce();
    Sleep(5);
  }
  return true;
}

POINT pointerAt() {
  POINT p{};
  GetCursorPos(&p);
  return p;
}

void mouse(DWORD flags) {
  POINT at = pointerAt();
  inputMouse(flags);
  settleInput(at);
}

void moveTo(POINT p) {
  inputPointerTo(p);
  settleInput(p);
}

// A left-button drag in steps, the messages handled between them.
void drag(POINT from, POINT to, int steps = 6) {
  moveTo(from);
  mouse(MOUSEEVENTF_LEFTDOWN);
  for (int i = 1; i <= steps; ++i) moveTo({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
  mouse(MOUSEEVENTF_LEFTUP);
}

POINT onScreen(HWND w, POINT client) {
  ClientToScreen(w, &client);
  return client;
}

RECT windowRect(HWND w) {
  RECT r;
  GetWindowRect(w, &r);
  return r;
}

}  // namespace

TEST(MiniFrameTest, CaptionDragsDoubleClickCloseAndSizing) {
  HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(nullptr, owner);
  // A failed step must not leave the owner (an active window) and a held
  // button to the tests after this one.
  struct Cleanup {
    HWND owner;
    ~Cleanup() {
      if (GetCapture()) ReleaseCapture();
      if (GetAsyncKeyState(VK_LBUTTON) & 0x8000) inputMouse(MOUSEEVENTF_LEFTUP);
      if (IsWindow(owner)) DestroyWindow(owner);
      pump(50);
    }
  } cleanup{owner};
  fw::MiniFrame mini;
  ASSERT_TRUE(mini.createMini(owner, "Floating", RECT{300, 100, 420, 160}, false));
  HWND w = mini.hwnd();
  EXPECT_EQ(owner, GetWindow(w, GW_OWNER));
  EXPECT_TRUE(GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  // The content sits where it was asked for, under the caption.
  RECT c = mini.contentRect();
  EXPECT_EQ(120, c.right - c.left);
  EXPECT_EQ(60, c.bottom - c.top);
  POINT contentTopLeft = onScreen(w, {c.left, c.top});
  EXPECT_EQ(300, contentTopLeft.x);
  EXPECT_EQ(100, contentTopLeft.y);
  RECT cap = mini.captionRect();
  EXPECT_EQ(fw::MiniFrame::captionHeight, cap.bottom - cap.top);
  EXPECT_EQ(c.top, cap.bottom);

  std::vector<std::string> calls;
  std::vector<POINT> moves;
  POINT endedAt{};
  bool takeOver = false;
  SIZE lastSize{};
  fw::MiniFrame::Callbacks cb;
  cb.dragStart = [&](POINT, POINT grab) {
    calls.push_back("start " + std::to_string(grab.x) + "," + std::to_string(grab.y));
    return takeOver;
  };
  cb.dragMove = [&](POINT p) { moves.push_back(p); };
  cb.dragEnd = [&](POINT p, bool cancelled) {
    endedAt = p;
    calls.push_back(cancelled ? "cancelled" : "end");
  };
  cb.captionDoubleClick = [&] { calls.push_back("double"); };
  cb.close = [&] { calls.push_back("close"); };
  cb.resized = [&](int width, int height) { lastSize = {width, height}; };
  // Whole rows of 20 pixels, at least 40 wide.
  cb.sizing = [&](SIZE& s, int) {
    s.cy = (s.cy + 10) / 20 * 20;
    if (s.cy < 20) s.cy = 20;
    if (s.cx < 40) s.cx = 40;
  };
  mini.setCallbacks(cb);
  ShowWindow(w, SW_SHOWNOACTIVATE);
  pump(150);
  saveShot(w, "miniframe");
  // The caption in the look's caption colour, a cross on the button.
  int sw, sh;
  std::vector<uint32_t> px = screenPixels(w, &sw, &sh);
  ASSERT_EQ(128, sw);
  uint32_t capPixel = px[(size_t)(cap.top + 2) * sw + cap.left + 20];
  uint32_t facePixel = px[(size_t)(sh - 2) * sw + sw / 2];
  EXPECT_NE(capPixel, facePixel);

  // A caption drag: the window follows the pointer by the grab point.
  RECT before = windowRect(w);
  POINT from = onScreen(w, {cap.left + 30, cap.top + 8});
  drag(from, {from.x + 60, from.y + 40});
  ASSERT_TRUE(pumpUntil([&] { return calls.size() >= 2 && !mini.dragging(); }));
  RECT after = windowRect(w);
  EXPECT_EQ(before.left + 60, after.left);
  EXPECT_EQ(before.top + 40, after.top);
  ASSERT_EQ(2u, calls.size());
  EXPECT_EQ("start " + std::to_string(from.x - before.left) + "," + std::to_string(from.y - before.top), calls[0]);
  EXPECT_EQ("end", calls[1]);
  EXPECT_FALSE(moves.empty());
  EXPECT_EQ(from.x + 60, endedAt.x);
  EXPECT_FALSE(mini.dragging());
  // A press that does not move past the drag distance starts nothing.
  calls.clear();
  moveTo(onScreen(w, {cap.left + 30, cap.top + 8}));
  mouse(MOUSEEVENTF_LEFTDOWN);
  mouse(MOUSEEVENTF_LEFTUP);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(after.left, windowRect(w).left);

  // The owner takes the drag over: the window stays, no end is reported.
  takeOver = true;
  pump(600);  // not a double-click with the press before
  calls.clear();
  moves.clear();
  from = onScreen(w, {cap.left + 30, cap.top + 8});
  drag(from, {from.x - 50, from.y});
  ASSERT_TRUE(pumpUntil([&] { return !calls.empty(); }));
  EXPECT_EQ((std::vector<std::string>{"start " + std::to_string(from.x - after.left) + "," + std::to_string(from.y - after.top)}),
            calls);
  EXPECT_TRUE(moves.empty());
  EXPECT_EQ(after.left, windowRect(w).left);
  EXPECT_NE(w, GetCapture());

  // A double-click on the caption.
  pump(600);
  calls.clear();
  moveTo(onScreen(w, {cap.left + 30, cap.top + 8}));
  for (int i = 0; i < 2; ++i) {
    mouse(MOUSEEVENTF_LEFTDOWN);
    mouse(MOUSEEVENTF_LEFTUP);
  }
  ASSERT_TRUE(pumpUntil([&] { return !calls.empty(); }));
  EXPECT_EQ((std::vector<std::string>{"double"}), calls);
  // The close button: down and up on it closes; up elsewhere does not.
  calls.clear();
  RECT x = mini.closeButtonRect();
  POINT onX = onScreen(w, {(x.left + x.right) / 2, (x.top + x.bottom) / 2});
  moveTo(onX);
  mouse(MOUSEEVENTF_LEFTDOWN);
  moveTo({onX.x - 40, onX.y + 30});
  mouse(MOUSEEVENTF_LEFTUP);
  EXPECT_TRUE(calls.empty());
  pump(600);  // no double-click with the next press
  moveTo(onX);
  mouse(MOUSEEVENTF_LEFTDOWN);
  mouse(MOUSEEVENTF_LEFTUP);
  ASSERT_TRUE(pumpUntil([&] { return !calls.empty(); }));
  EXPECT_EQ((std::vector<std::string>{"close"}), calls);
  EXPECT_TRUE(IsWindowVisible(w));  // the handler decides

  // The bottom right corner: the owner rounds the height to whole rows.
  RECT wr = windowRect(w);
  POINT corner{wr.right - 2, wr.bottom - 2};
  drag(corner, {corner.x + 33, corner.y + 27});
  c = mini.contentRect();
  EXPECT_EQ(120 + 33, c.right - c.left);
  EXPECT_EQ(80, c.bottom - c.top);  // 60 + 27 rounds to 80
  EXPECT_EQ(153, lastSize.cx);
  EXPECT_EQ(80, lastSize.cy);
  EXPECT_EQ(wr.left, windowRect(w).left);  // the top left stays
  EXPECT_EQ(wr.top, windowRect(w).top);
  // The left edge: the right edge stays, the width stops at the minimum.
  wr = windowRect(w);
  POINT left{wr.left + 1, (wr.top + wr.bottom) / 2};
  drag(left, {left.x + 200, left.y});
  c = mini.contentRect();
  EXPECT_EQ(40, c.right - c.left);
  EXPECT_EQ(wr.right, windowRect(w).right);

  // setContentSize and moveContentTo place the content exactly.
  mini.setContentSize(90, 44);
  mini.moveContentTo({250, 220});
  c = mini.contentRect();
  POINT tl = onScreen(w, {c.left, c.top});
  EXPECT_EQ(250, tl.x);
  EXPECT_EQ(220, tl.y);
  EXPECT_EQ(90, c.right - c.left);
  EXPECT_EQ(44, c.bottom - c.top);
  RECT fromContent = mini.windowRectFor(RECT{250, 220, 340, 264});
  EXPECT_EQ(windowRect(w).left, fromContent.left);
  EXPECT_EQ(windowRect(w).bottom, fromContent.bottom);
  // The owner's end destroys the window; its content is taken out first.
  HWND content = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, c.left, c.top, 10, 10, w, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
  bool contentThere = false;
  cb.destroying = [&] {
    contentThere = IsWindow(content) != 0;
    SetParent(content, nullptr);
  };
  mini.setCallbacks(cb);
  DestroyWindow(owner);
  EXPECT_TRUE(contentThere);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_TRUE(IsWindow(content));
  DestroyWindow(content);
}
