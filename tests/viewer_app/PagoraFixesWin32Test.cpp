// Faults of Pagora.exe's main frame noticed on the test display: its
// placement kept between runs (and brought back on screen), the panes and
// the view sharing a small frame without overlap, and the toolbar boxes
// following commands sent from another process.
#include "PagoraDriver.h"

#include <algorithm>

using namespace pagoratest;

namespace {

bool fixesInside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// Size, position and the maximized state come back at the next start; a
// rectangle left on a monitor that is gone comes back on the screen.
TEST(PagoraFixesTest, FramePlacementKeptBetweenRuns) {
  freshProfile(false);
  {
    Pagora app("");
    HWND frame = app.frame();
    ASSERT_NE(nullptr, frame);
    SetWindowPos(frame, nullptr, 37, 29, 700, 500, SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(waitFor([&] { return windowRect(frame).right == 737; }));
    EXPECT_EQ(0, app.closeAndWait());
  }
  {
    Pagora app("");
    HWND frame = app.frame();
    ASSERT_NE(nullptr, frame);
    ASSERT_TRUE(waitFor([&] { return IsWindowVisible(frame) != 0; }));
    RECT r = windowRect(frame);
    EXPECT_EQ(37, r.left);
    EXPECT_EQ(29, r.top);
    EXPECT_EQ(700, r.right - r.left);
    EXPECT_EQ(500, r.bottom - r.top);
    EXPECT_FALSE(IsZoomed(frame));
    saveShot(frame, "fixes-placement");
    ShowWindowAsync(frame, SW_MAXIMIZE);
    ASSERT_TRUE(waitFor([&] { return IsZoomed(frame) != 0; }));
    EXPECT_EQ(0, app.closeAndWait());
  }
  {
    Pagora app("");
    HWND frame = app.frame();
    ASSERT_NE(nullptr, frame);
    EXPECT_TRUE(waitFor([&] { return IsZoomed(frame) != 0; }));
    // Restored, it takes the size it had before it was maximized.
    ShowWindowAsync(frame, SW_RESTORE);
    EXPECT_TRUE(waitFor([&] { return !IsZoomed(frame) && windowRect(frame).left == 37; }));
    EXPECT_EQ(700, windowRect(frame).right - windowRect(frame).left);
    EXPECT_EQ(0, app.closeAndWait());
  }
  EXPECT_EQ("37,29,737,529", regText(HKEY_CURRENT_USER, std::string(profileKey) + "\\Workspace", "MainWindowRect"));
  // Saved on a second monitor to the left that is no longer there.
  setRegText(HKEY_CURRENT_USER, std::string(profileKey) + "\\Workspace", "MainWindowRect", "-1900,-600,-1100,0");
  {
    Pagora app("");
    HWND frame = app.frame();
    ASSERT_NE(nullptr, frame);
    ASSERT_TRUE(waitFor([&] { return IsWindowVisible(frame) != 0; }));
    RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    RECT r = windowRect(frame);
    EXPECT_TRUE(fixesInside(r, screen)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    EXPECT_EQ(800, r.right - r.left);
    EXPECT_EQ(600, r.bottom - r.top);
    EXPECT_EQ(0, app.closeAndWait());
  }
}

// At the frame's smallest sizes the docking pane (with its tabs), the view
// and the status bar share the area without covering each other.
TEST(PagoraFixesTest, PanesAndViewShareASmallFrame) {
  Pagora app = freshStart(dataFile("control/find.pdf"));
  HWND frame = nullptr;
  HWND control = openedView(app, &frame);
  ASSERT_NE(nullptr, control);
  std::vector<HWND> docs = documentWindows(frame);
  ASSERT_EQ(1u, docs.size());
  std::vector<HWND> status = childrenOfClass(frame, STATUSCLASSNAMEA);
  ASSERT_EQ(1u, status.size());
  for (SIZE size : {SIZE{320, 240}, SIZE{200, 150}, SIZE{400, 300}}) {
    SetWindowPos(frame, nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    waitFor([&] { return windowRect(frame).right - windowRect(frame).left == size.cx; });
    SendMessageA(frame, WM_NULL, 0, 0);  // the layout has run
    RECT child;
    GetClientRect(docs[0], &child);
    MapWindowPoints(docs[0], nullptr, reinterpret_cast<POINT*>(&child), 2);
    RECT view = windowRect(GetParent(control) == docs[0] ? control : GetParent(control));
    RECT bar = windowRect(status[0]);
    // Every visible child of the document window beside the view: the pane
    // group, its tabs and buttons.
    for (HWND w = GetWindow(docs[0], GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
      if (!IsWindowVisible(w) || w == control || w == GetParent(control)) continue;
      RECT r = windowRect(w);
      if (r.right <= r.left || r.bottom <= r.top) continue;
      EXPECT_FALSE(overlaps(r, view)) << size.cx << "x" << size.cy;
      EXPECT_TRUE(fixesInside(r, child)) << size.cx << "x" << size.cy;
      // The pane group draws its caption and tab row itself: in a short
      // group the tabs must not cover the caption (left of its title, the
      // caption is one colour from top to bottom; the tabs start at x 2).
      const int caption = 18;
      int rows = std::min<int>(caption, r.bottom - r.top);
      if (rows < 4) continue;
      std::vector<uint32_t> px = screenPixels(RECT{r.left, r.top, r.left + 4, r.top + rows});
      int covered = 0;
      for (int y = 1; y < rows - 1; ++y) covered += px[(size_t)y * 4 + 1] != px[(size_t)y * 4 + 3];
      EXPECT_EQ(0, covered) << size.cx << "x" << size.cy << ": caption rows covered";
    }
    if (view.right > view.left && view.bottom > view.top) {
      EXPECT_TRUE(fixesInside(view, child)) << size.cx << "x" << size.cy;
      EXPECT_FALSE(overlaps(view, bar)) << size.cx << "x" << size.cy;
    }
    EXPECT_FALSE(overlaps(child, bar)) << size.cx << "x" << size.cy;
    saveShot(frame, "fixes-small-" + std::to_string(size.cx));
  }
  EXPECT_EQ(0, app.closeAndWait());
}

// Commands sent (not posted) from another process turn the page and zoom;
// the page box, zoom box and page indicator follow without further input.
TEST(PagoraFixesTest, BoxesFollowSentCommands) {
  Pagora app = freshStart(dataFile("control/find.pdf"));
  HWND frame = nullptr;
  HWND control = openedView(app, &frame);
  ASSERT_NE(nullptr, control);
  HWND zoomBox = childWithId(frame, "Edit", 329), pageBox = childWithId(frame, "Edit", 328);
  ASSERT_NE(nullptr, zoomBox);
  ASSERT_NE(nullptr, pageBox);
  EXPECT_EQ("1", waitForText([&] { return windowText(pageBox); }, "1"));
  EXPECT_EQ(4, pageAfterCommand(frame, control, ID_NEXT_PAGE, 4, 3));
  SendMessageA(frame, WM_COMMAND, ID_ZOOM_IN, 0);
  EXPECT_EQ("4", waitForText([&] { return windowText(pageBox); }, "4"));
  EXPECT_EQ("4 of 6", waitForText([&] { return statusText(frame, 1); }, "4 of 6"));
  EXPECT_TRUE(waitFor([&] { return windowText(zoomBox) != "100%"; })) << windowText(zoomBox);
  saveShot(frame, "fixes-sent");
  EXPECT_EQ(0, app.closeAndWait());
}

}  // namespace
