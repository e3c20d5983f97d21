// The view of a long document (control/long.pdf, 300 pages whose colours
// name them) driven as a user drives it, read back from the screen: zoom
// changes show the page from its top, Fit Page in continuous Two-Up fits
// the pages' width, no horizontal scroll bar stays after Two-Up, the
// page box, the page indicator and the thumbnail frame follow Find and
// Previous View at once, and Enlarge Page Thumbnails keeps the thumbnail
// at the top of the list. Keys in full screen and with every tool, the page
// box and Go To Page with a page that is not there, New Window. Fit Page
// over a cover larger than its body pages (control/cover.pdf): after a
// bookmark jump the zoom box shows the zoom drawn, and Zoom In steps from
// it.
#include "PagoraDriver.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "viewer/app/DocumentState.h"
#include "viewer/app/ToolBoxRules.h"

using namespace pagoratest;

namespace {

// The page of long.pdf whose block a screen pixel shows (0 when none) and
// whether it lies in the block's upper part.
int vfPageOfPixel(uint32_t p, bool* upper = nullptr) {
  int ch[3] = {(int)((p >> 16) & 0xFF), (int)((p >> 8) & 0xFF), (int)(p & 0xFF)};
  // Grey is the view's background or the edge of a glyph.
  if (ch[0] == ch[1] && ch[1] == ch[2]) return 0;
  int q[3];
  for (int i = 0; i < 3; ++i) {
    int d = ch[i] - 34;
    if (d < -2) return 0;
    q[i] = (d + 2) / 10;
    if (std::abs(d - q[i] * 10) > 2 || q[i] > 19) return 0;
  }
  if ((q[0] & 1) != (q[1] & 1) || (q[0] & 1) != (q[2] & 1)) return 0;
  if (upper) *upper = q[0] & 1;
  int k = q[0] / 2 + 10 * (q[1] / 2) + 100 * (q[2] / 2);
  return k >= 1 && k <= 300 ? k : 0;
}

std::vector<uint32_t> vfClientPixels(HWND control, int* w, int* h) {
  RECT r;
  GetClientRect(control, &r);
  *w = r.right;
  *h = r.bottom;
  MapWindowPoints(control, nullptr, reinterpret_cast<POINT*>(&r), 2);
  return screenPixels(r);
}

// The page at the top of a window: the first block pixel down the middle
// (its row and part in *row and *upper).
int vfTopPage(HWND w, int* row = nullptr, bool* upper = nullptr) {
  int cw = 0, ch = 0;
  std::vector<uint32_t> px = vfClientPixels(w, &cw, &ch);
  for (int y = 0; y < ch; ++y)
    if (int k = vfPageOfPixel(px[(size_t)y * cw + cw / 2], upper)) {
      if (row) *row = y;
      return k;
    }
  return 0;
}

// The page at the top of a window once it is `want` (a loaded machine
// paints late), or the last one read.
int vfWaitTopPage(HWND w, int want, int* row = nullptr, bool* upper = nullptr) {
  int k = 0;
  waitFor([&] { return (k = vfTopPage(w, row, upper)) == want; });
  return k;
}

// The control's zoom once it is `want` (the keys reach the viewer late on
// a loaded machine), or the last one read.
int vfZoom(HWND control, int want) {
  int z = 0;
  waitFor([&] { return (z = (int)SendMessageA(control, msgGetZoom, 0, 0)) == want; });
  return z;
}

// The control's zoom mode (-1 actual size, -2 fit width, -3 fit page, 0
// explicit) once it is `want`, or the last one read.
int vfZoomMode(HWND control, int want) {
  int mode = 1;
  waitFor([&] {
    std::vector<char> out = remoteAnswer(control, msgGetZoom, 0, sizeof(int32_t));
    if (out.size() == sizeof(int32_t)) std::memcpy(&mode, out.data(), sizeof mode);
    return mode == want;
  });
  return mode;
}

// Whether the control lays its pages out as the flag says, once it does.
bool vfLayout(HWND control, LRESULT flag, bool on) {
  return waitFor([&] { return ((SendMessageA(control, msgLayoutFlags, 0, 0) & flag) != 0) == on; });
}

// The top of the part of a page that the view shows, in pixels from the
// page's top (-1 when none of it shows).
int vfVisibleTop(HWND control, int page) {
  ControlRect r{};
  LRESULT shown = 0;
  std::vector<char> out = remoteAnswer(control, msgVisiblePart, (WPARAM)page, sizeof r, &shown);
  if (shown != 1 || out.size() != sizeof r) return -1;
  std::memcpy(&r, out.data(), sizeof r);
  return r.top;
}

// The viewer's control once long.pdf shows, the frame at 1000 x 760.
HWND vfOpened(Pagora& app, HWND* frame) {
  HWND control = openedView(app, frame);
  if (control) SetWindowPos(*frame, nullptr, 0, 0, 1000, 760, SWP_NOZORDER | SWP_NOACTIVATE);
  return control;
}

// A toolbar button of the frame clicked (the toolbar's window id).
void vfClickButton(HWND frame, int bar, UINT command) {
  HWND tb = childWithId(frame, TOOLBARCLASSNAMEA, bar);
  ASSERT_NE(nullptr, tb);
  RECT b = toolbarButtonRect(tb, command);
  clickAt(screenPoint(tb, (b.left + b.right) / 2, (b.top + b.bottom) / 2));
}

void vfTypeInBox(HWND frame, HWND edit, const std::string& text) {
  RECT r;
  GetWindowRect(edit, &r);
  // A click that came as the view took the focus back is clicked again.
  // Clicks a few pixels apart: two at one point within the double-click
  // time are a double click, which gives an edit box no focus.
  static int shift = 0;
  HWND focus = nullptr;
  for (int i = 0; i < 3 && focus != edit; ++i) {
    shift = shift == 8 ? -8 : shift + 8;
    clickAt(POINT{(r.left + r.right) / 2 + shift, (r.top + r.bottom) / 2});
    focus = focusOf(frame, edit, 10000);
  }
  ASSERT_EQ(edit, focus) << "the box did not take the focus";
  pressKey(VK_END);
  sendKey(VK_SHIFT, false);
  pressKey(VK_HOME);
  sendKey(VK_SHIFT, true);
  for (char c : text) {
    // The key that types the character ('-' is not VK_INSERT's 0x2D).
    SHORT k = VkKeyScanA(c);
    if (k & 0x100) sendKey(VK_SHIFT, false);
    pressKey((WORD)(k & 0xFF));
    if (k & 0x100) sendKey(VK_SHIFT, true);
  }
  pressKey(VK_RETURN);
}

// Go To Page by its keys (Ctrl+Shift+N, the view having the focus), the
// text typed over the one selected, Enter; the dialog closes.
void vfGoToPage(Pagora& app, const char* text) {
  sendKey(VK_CONTROL, false);
  sendKey(VK_SHIFT, false);
  pressKey('N');
  sendKey(VK_SHIFT, true);
  sendKey(VK_CONTROL, true);
  HWND go = app.window("#32770", "Go To Page", hangLimit);
  ASSERT_NE(nullptr, go);
  for (const char* c = text; *c; ++c) pressKey((WORD)*c);
  pressKey(VK_RETURN);
  EXPECT_TRUE(waitClosed(go)) << text;
}

void vfCtrlKey(WORD vk) {
  sendKey(VK_CONTROL, false);
  pressKey(vk);
  sendKey(VK_CONTROL, true);
}

// The page whose thumbnail carries the view's red frame: the block colour
// inside the red pixels' box (0 when no frame shows).
int vfFramedThumbnail(HWND grid) {
  int w = 0, h = 0;
  std::vector<uint32_t> px = vfClientPixels(grid, &w, &h);
  int left = w, top = h, right = -1, bottom = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((px[(size_t)y * w + x] & 0xFFFFFF) == 0xFF0000) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x)
      if (int k = vfPageOfPixel(px[(size_t)y * w + x])) return k;
  return 0;
}

// Page 165 from the page box, Zoom In, Fit Width: page 165 still shows from
// its top and the boxes say so; a Zoom In from the lower part of the page
// shows the page from its top. Two-Up and Fit Page fit the width of pages
// 21 and 22, as Fit Width does; back in Single Page no horizontal scroll
// bar stays.
TEST(PagoraViewFixesTest, ZoomChangesKeepThePageAndFitsFit) {
  Pagora app = freshStart(dataFile("control/long.pdf"));
  HWND frame = nullptr;
  HWND control = vfOpened(app, &frame);
  ASSERT_NE(nullptr, control);
  HWND pageBox = childWithId(frame, "Edit", 328);
  ASSERT_NE(nullptr, pageBox);
  ASSERT_NO_FATAL_FAILURE(vfTypeInBox(frame, pageBox, "165"));
  ASSERT_EQ(165, vfWaitTopPage(control, 165));
  vfCtrlKey(VK_ADD);  // Zoom In: 200%
  ASSERT_EQ(144, vfZoom(control, 144));
  vfCtrlKey('2');  // Fit Width
  ASSERT_EQ(-2, vfZoomMode(control, -2));
  int fitWidth = (int)SendMessageA(control, msgGetZoom, 0, 0);
  EXPECT_LT(fitWidth, 144);
  int row = -1;
  bool upper = false;
  EXPECT_EQ(165, vfWaitTopPage(control, 165, &row, &upper));
  EXPECT_TRUE(upper);
  EXPECT_LT(row, 150);  // the page's top: its white strip and the block's upper part
  EXPECT_EQ("165", waitForText([&] { return windowText(pageBox); }, "165"));
  EXPECT_EQ("165 of 300", waitForText([&] { return statusText(frame, 1); }, "165 of 300"));
  saveShot(frame, "viewfix-fitwidth");

  // Down into the block's lower part (from 270 points below the page's
  // top), each key waited for, then Zoom In: the page's top shows.
  int lowerPart = 270 * fitWidth / 72 + 3;
  for (int i = 0; i < 40 && vfVisibleTop(control, 165) < lowerPart; ++i) {
    int before = vfVisibleTop(control, 165);
    pressKey(VK_DOWN);
    ASSERT_TRUE(waitFor([&] { return vfVisibleTop(control, 165) != before; })) << "Down did not scroll";
  }
  waitFor([&] { return vfTopPage(control, &row, &upper) == 165 && !upper && row == 0; });
  ASSERT_EQ(165, vfTopPage(control, &row, &upper));
  ASSERT_FALSE(upper);
  ASSERT_EQ(0, row);
  vfCtrlKey(VK_ADD);
  EXPECT_EQ(144, vfZoom(control, 144));
  EXPECT_TRUE(waitFor([&] { return vfVisibleTop(control, 165) == 0; }));
  // Once painted at the new zoom: the block's upper part at the top.
  waitFor([&] { return vfTopPage(control, &row, &upper) == 165 && upper; });
  EXPECT_EQ(165, vfTopPage(control, &row, &upper));
  EXPECT_TRUE(upper);
  EXPECT_NEAR(6 + 75 * 2, row, 2);  // the margin and the page's white strip of 75 points at 200%
  EXPECT_EQ("165", waitForText([&] { return windowText(pageBox); }, "165"));

  // Page 21, Two-Up, Fit Page in a wide window: the zoom of Fit Width,
  // where the pages' height would have fitted a lower one.
  SetWindowPos(frame, nullptr, 0, 0, 1280, 700, SWP_NOZORDER | SWP_NOACTIVATE);
  ASSERT_NO_FATAL_FAILURE(vfTypeInBox(frame, pageBox, "21"));
  ASSERT_EQ(21, vfWaitTopPage(control, 21));
  vfClickButton(frame, 59395, ID_TWO_UP);
  ASSERT_TRUE(vfLayout(control, pgapp::layoutTwoUp, true));
  ASSERT_TRUE(vfLayout(control, pgapp::layoutContinuous, true));
  vfCtrlKey('2');
  ASSERT_EQ(-2, vfZoomMode(control, -2));
  int pairWidth = (int)SendMessageA(control, msgGetZoom, 0, 0);
  vfCtrlKey('0');
  ASSERT_EQ(-3, vfZoomMode(control, -3));
  EXPECT_EQ(pairWidth, (int)SendMessageA(control, msgGetZoom, 0, 0));
  // Both pages side by side, their whole width in the window.
  std::vector<int> across;
  waitFor([&] {
    int w = 0, h = 0;
    std::vector<uint32_t> px = vfClientPixels(control, &w, &h);
    across.clear();
    for (int x = 0; x < w; ++x)
      if (int k = vfPageOfPixel(px[(size_t)(h / 3) * w + x]))
        if (across.empty() || across.back() != k) across.push_back(k);
    return across == std::vector<int>{21, 22};
  });
  EXPECT_EQ((std::vector<int>{21, 22}), across);
  EXPECT_EQ("21", waitForText([&] { return windowText(pageBox); }, "21"));
  saveShot(frame, "viewfix-twoup-fitpage");

  // Two-Up at 100% needs a horizontal bar; Single Page does not.
  SetWindowPos(frame, nullptr, 0, 0, 1000, 760, SWP_NOZORDER | SWP_NOACTIVATE);
  vfCtrlKey('1');
  EXPECT_EQ(72, vfZoom(control, 72));
  EXPECT_TRUE(waitFor([&] { return (GetWindowLongA(control, GWL_STYLE) & WS_HSCROLL) != 0; }));
  vfClickButton(frame, 59395, ID_SINGLE_PAGE);
  ASSERT_TRUE(vfLayout(control, pgapp::layoutTwoUp, false));
  EXPECT_TRUE(waitFor([&] { return (GetWindowLongA(control, GWL_STYLE) & WS_HSCROLL) == 0; }))
      << "a horizontal scroll bar stayed";
  saveShot(frame, "viewfix-single-again");
  EXPECT_EQ(0, app.closeAndWait());
}

// Find hits on pages 4 and 5 with the Find dialog open, Go To 250 and
// Previous View: the page box, the page indicator and the thumbnail frame
// show the page the view shows at once. Then Enlarge Page Thumbnails keeps
// the thumbnail at the top of the list there.
TEST(PagoraViewFixesTest, IndicatorsFollowTheViewAndThumbnailsStay) {
  Pagora app = freshStart(dataFile("control/long.pdf"));
  HWND frame = nullptr;
  HWND control = vfOpened(app, &frame);
  ASSERT_NE(nullptr, control);
  HWND pageBox = childWithId(frame, "Edit", 328), pane = nullptr, grid = nullptr;
  ASSERT_NE(nullptr, pageBox);
  ASSERT_TRUE(findThumbnailGrid(frame, &pane, &grid));
  // The Pages tab, second at the bottom of the panes' group.
  ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == frame; }));
  HWND group = GetParent(pane);
  RECT gr;
  GetClientRect(group, &gr);
  clickAt(screenPoint(group, 100, gr.bottom - 11));
  ASSERT_TRUE(waitFor([&] { return IsWindowVisible(grid) != 0; }));
  EXPECT_TRUE(waitFor([&] { return vfFramedThumbnail(grid) == 1; }));
  clickAt(screenPoint(control, 20, 20));

  auto box = [&] { return windowText(pageBox); };
  auto indicator = [&] { return statusText(frame, 1); };
  vfCtrlKey('F');
  HWND find = app.window("#32770", "Find", hangLimit);
  ASSERT_NE(nullptr, find);
  for (char c : std::string("QUOKKA")) pressKey((WORD)c);
  for (int hit : {4, 5}) {
    pressKey(VK_RETURN);  // Find Next
    ASSERT_EQ(hit, vfWaitTopPage(control, hit));
    std::string page = std::to_string(hit);
    EXPECT_EQ(page, waitForText(box, page)) << "the Find dialog open";
    EXPECT_EQ(page + " of 300", waitForText(indicator, page + " of 300"));
    int framed = 0;
    EXPECT_TRUE(waitFor([&] { return (framed = vfFramedThumbnail(grid)) == hit; })) << framed;
    saveShot(frame, "viewfix-find-" + page);
  }
  pressKey(VK_ESCAPE);
  ASSERT_TRUE(waitClosed(find));

  // Go To 250, then Previous View (Alt+Left) back to page 5.
  ASSERT_NO_FATAL_FAILURE(vfGoToPage(app, "250"));
  ASSERT_EQ(250, vfWaitTopPage(control, 250));
  EXPECT_EQ("250", waitForText(box, "250"));
  EXPECT_TRUE(waitFor([&] { return vfFramedThumbnail(grid) == 250; }));
  sendKey(VK_MENU, false);
  pressKey(VK_LEFT);
  sendKey(VK_MENU, true);
  ASSERT_EQ(5, vfWaitTopPage(control, 5));
  EXPECT_EQ("5", waitForText(box, "5"));
  EXPECT_EQ("5 of 300", waitForText(indicator, "5 of 300"));
  EXPECT_TRUE(waitFor([&] { return vfFramedThumbnail(grid) == 5; }));

  // The list paged down with its own keys, its top thumbnail clicked (the
  // view shows it), then Enlarge from the pane's menu: that thumbnail stays
  // on top.
  RECT cr;
  GetClientRect(grid, &cr);
  clickAt(screenPoint(grid, cr.right / 2, 40));
  for (int i = 0; i < 20; ++i) pressKey(VK_NEXT);
  int top = 0, shown = 0;
  ASSERT_TRUE(waitFor([&] { return (top = vfTopPage(grid)) > 20; })) << top;
  // The click comes after the keys: the view shows the thumbnail on top of
  // the list where the keys left it (the screen may show both late).
  clickAt(screenPoint(grid, cr.right / 2, 40));
  ASSERT_TRUE(waitFor([&] {
    top = vfTopPage(grid);
    shown = vfTopPage(control);
    return top > 20 && shown == top;
  })) << "the list's top " << top << ", the view's " << shown;
  HWND paneBar = nullptr;
  for (HWND t : childrenOfClass(pane, TOOLBARCLASSNAMEA)) paneBar = t;
  ASSERT_NE(nullptr, paneBar);
  RECT b = toolbarButtonRect(paneBar, 32830);
  clickAt(screenPoint(paneBar, (b.left + b.right) / 2, (b.top + b.bottom) / 2));
  ASSERT_NE(nullptr, app.window("#32768", nullptr, hangLimit)) << "no pane menu";
  pressKey('E');  // &Enlarge Page Thumbnails
  ASSERT_TRUE(waitFor([&] { return app.window("#32768", nullptr, 0) == nullptr; }));
  // The thumbnail at the top, or the one above it whose lower part now
  // shows its block (the part above the top grew too).
  int after = 0;
  EXPECT_TRUE(waitFor([&] { return std::abs((after = vfTopPage(grid)) - top) <= 1; }))
      << "the thumbnail list moved from " << top << " to " << after;
  saveShot(frame, "viewfix-enlarged");
  EXPECT_EQ(0, app.closeAndWait());
}

// Full screen after a click on the page and Ctrl+L: the control is a window
// of its own over the screen holding the keys; a click turns the page, Page
// Down goes on from there (the document follows the clicks), Esc puts it
// back into the view at the page shown and the zoom from before, where the
// keys go on working.
TEST(PagoraViewFixesTest, FullScreenTakesTheKeysAndEscLeavesIt) {
  Pagora app = freshStart(dataFile("control/long.pdf"));
  HWND frame = nullptr;
  HWND control = vfOpened(app, &frame);
  ASSERT_NE(nullptr, control);
  HWND view = GetParent(control);
  int zoom = (int)SendMessageA(control, msgGetZoom, 0, 0);
  RECT cr;
  GetClientRect(control, &cr);
  clickAt(screenPoint(control, cr.right / 2, cr.bottom / 2));
  ASSERT_EQ(control, focusOf(frame, control));
  vfCtrlKey('L');
  ASSERT_TRUE(waitFor([&] { return SendMessageA(control, msgDisplayMode, 0, 0) == 2; }));
  RECT r{};
  EXPECT_TRUE(waitFor([&] {
    GetWindowRect(control, &r);
    return r.right - r.left == GetSystemMetrics(SM_CXSCREEN) && r.bottom - r.top == GetSystemMetrics(SM_CYSCREEN);
  }));
  EXPECT_EQ(control, focusOf(control, control)) << "the keys do not reach full screen";
  ASSERT_EQ(1, vfWaitTopPage(control, 1));
  saveShot(control, "viewfix-fullscreen");
  clickAt(POINT{GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2});
  EXPECT_EQ(2, vfWaitTopPage(control, 2));
  pressKey(VK_NEXT);
  EXPECT_EQ(3, vfWaitTopPage(control, 3)) << "Page Down in full screen";
  pressKey(VK_NEXT);
  EXPECT_EQ(4, vfWaitTopPage(control, 4));
  pressKey(VK_PRIOR);
  EXPECT_EQ(3, vfWaitTopPage(control, 3));
  pressKey(VK_ESCAPE);
  EXPECT_TRUE(waitFor([&] { return GetParent(control) == view; })) << "Esc did not leave full screen";
  EXPECT_EQ(1, (int)SendMessageA(control, msgDisplayMode, 0, 0));
  RECT inView{}, viewRect{};
  EXPECT_TRUE(waitFor([&] {
    GetWindowRect(control, &inView);
    GetWindowRect(view, &viewRect);
    return EqualRect(&inView, &viewRect) != 0;
  }));
  EXPECT_EQ(zoom, vfZoom(control, zoom)) << "the zoom of full screen stayed";
  EXPECT_EQ(3, vfWaitTopPage(control, 3));
  EXPECT_EQ("3 of 300", waitForText([&] { return statusText(frame, 1); }, "3 of 300"));
  EXPECT_EQ(control, focusOf(frame, control));
  pressKey(VK_NEXT);
  EXPECT_EQ(4, vfWaitTopPage(control, 4)) << "Page Down back in the view";
  saveShot(frame, "viewfix-fullscreen-left");
  EXPECT_EQ(0, app.closeAndWait());
}

// Every tool, the Marquee Zoom tool among them (whose Ctrl shows its
// zoom-out pointer): Ctrl+2, Ctrl+1, Ctrl+0 and Page Down work, and Ctrl+F
// opens Find. Then New Window opens the file again as a document of its
// own: at its first page (the file has no open action), whatever page the
// first window shows, both windows titled with the file's name.
TEST(PagoraViewFixesTest, ShortcutsWithEveryToolAndNewWindow) {
  Pagora app = freshStart(dataFile("control/long.pdf"));
  HWND frame = nullptr;
  HWND control = vfOpened(app, &frame);
  ASSERT_NE(nullptr, control);
  RECT cr;
  GetClientRect(control, &cr);
  clickAt(screenPoint(control, cr.right / 2, cr.bottom / 2));  // the hand tool: the keys go to the view
  ASSERT_EQ(control, focusOf(frame, control));
  int page = 1;
  for (UINT tool : {ID_TOOL_HAND, ID_TOOL_SELECT, ID_TOOL_MARQUEE, ID_TOOL_DYNZOOM, ID_TOOL_SNAPSHOT}) {
    SCOPED_TRACE(tool);
    SendMessageA(frame, WM_COMMAND, tool, 0);
    ASSERT_EQ((LRESULT)(tool - ID_TOOL_HAND + 1), SendMessageA(control, msgTool, 0, 0));
    vfCtrlKey('2');
    EXPECT_EQ(-2, vfZoomMode(control, -2)) << "Ctrl+2";
    vfCtrlKey('1');
    EXPECT_EQ(-1, vfZoomMode(control, -1)) << "Ctrl+1";
    EXPECT_EQ(72, vfZoom(control, 72));
    vfCtrlKey('0');
    EXPECT_EQ(-3, vfZoomMode(control, -3)) << "Ctrl+0";
    pressKey(VK_NEXT);
    EXPECT_EQ(page + 1, vfWaitTopPage(control, page + 1)) << "Page Down";
    page = vfTopPage(control);
    vfCtrlKey('F');
    HWND find = app.window("#32770", "Find", hangLimit);
    EXPECT_NE(nullptr, find) << "Ctrl+F";
    if (find) {
      PostMessageA(find, WM_COMMAND, IDCANCEL, 0);
      waitClosed(find);
    }
    SetForegroundWindow(frame);
    SetFocus(control);
    ASSERT_EQ(control, focusOf(frame, control));
  }

  // New Window at page 165.
  SendMessageA(frame, WM_COMMAND, ID_TOOL_HAND, 0);
  HWND pageBox = childWithId(frame, "Edit", 328);
  ASSERT_NE(nullptr, pageBox);
  ASSERT_NO_FATAL_FAILURE(vfTypeInBox(frame, pageBox, "165"));
  ASSERT_EQ(165, vfWaitTopPage(control, 165));
  PostMessageA(frame, WM_COMMAND, ID_WINDOW_NEW, 0);
  HWND second = nullptr;
  ASSERT_TRUE(waitFor([&] {
    for (HWND c : childrenOfClass(frame, "ZPdfView"))
      if (c != control) second = c;
    return second != nullptr;
  }));
  EXPECT_EQ(1, vfWaitTopPage(second, 1)) << "New Window copied the first window's page";
  EXPECT_EQ("1", waitForText([&] { return windowText(pageBox); }, "1"));
  EXPECT_EQ(165, shownPage(control, 165));
  auto titles = [&] {
    std::vector<std::string> t;
    for (HWND w : documentWindows(frame)) t.push_back(windowText(w));
    std::sort(t.begin(), t.end());
    std::string all;
    for (const std::string& one : t) all += one + "|";
    return all;
  };
  EXPECT_EQ("long.pdf|long.pdf|", waitForText(titles, "long.pdf|long.pdf|"));
  EXPECT_EQ("Pindle Reader - long.pdf", waitForText([&] { return windowText(frame); }, "Pindle Reader - long.pdf"));
  saveShot(frame, "viewfix-newwindow");
  vfCtrlKey('W');
  EXPECT_EQ("long.pdf|", waitForText(titles, "long.pdf|"));
  EXPECT_EQ("Pindle Reader - long.pdf", waitForText([&] { return windowText(frame); }, "Pindle Reader - long.pdf"));
  EXPECT_EQ(0, app.closeAndWait());
}

// The page box with texts that name no page (0, abc, -5, 301 of 300): the
// text is ignored without a message, the view stays and the box shows the
// page shown again, selected, so that the next key replaces it. Go To Page
// with 301 closes and changes nothing.
TEST(PagoraViewFixesTest, NoSuchPageIsIgnoredAndTheBoxComesBack) {
  Pagora app = freshStart(dataFile("control/long.pdf"));
  HWND frame = nullptr;
  HWND control = vfOpened(app, &frame);
  ASSERT_NE(nullptr, control);
  HWND pageBox = childWithId(frame, "Edit", 328);
  ASSERT_NE(nullptr, pageBox);
  ASSERT_NO_FATAL_FAILURE(vfTypeInBox(frame, pageBox, "165"));
  ASSERT_EQ(165, vfWaitTopPage(control, 165));
  ASSERT_EQ(control, focusOf(frame, control));
  for (const char* text : {"0", "abc", "-5", "301"}) {
    SCOPED_TRACE(text);
    ASSERT_NO_FATAL_FAILURE(vfTypeInBox(frame, pageBox, text));
    // The next key reaches the box only when nothing stands in its way.
    pressKey('7');
    EXPECT_EQ("7", waitForText([&] { return windowText(pageBox); }, "7"));
    EXPECT_EQ(nullptr, app.window("#32770", "Pindle Reader", 0)) << "a message";
    EXPECT_EQ(165, vfTopPage(control));
  }
  // Go To Page: 301 closes the dialog and changes nothing; 250 is taken.
  clickAt(screenPoint(control, 20, 20));
  ASSERT_NO_FATAL_FAILURE(vfGoToPage(app, "301"));
  EXPECT_EQ(nullptr, app.window("#32770", "Pindle Reader", 0)) << "a message";
  EXPECT_EQ(165, vfTopPage(control));
  clickAt(screenPoint(control, 20, 20));
  ASSERT_NO_FATAL_FAILURE(vfGoToPage(app, "250"));
  EXPECT_EQ(250, vfWaitTopPage(control, 250));
  EXPECT_EQ(0, app.closeAndWait());
}

// The width on the screen of page k of cover.pdf (filled whole with its
// colour) across the middle of the control, in pixels.
int vfDrawnWidth(HWND control, int page) {
  int w = 0, h = 0;
  std::vector<uint32_t> px = vfClientPixels(control, &w, &h);
  int n = 0;
  for (int x = 0; x < w; ++x) n += vfPageOfPixel(px[(size_t)(h / 2) * w + x]) == page;
  return n;
}

// The frame, its control and its zoom box once the control shows page 1
// of cover.pdf (whose dark pages openedView's wait for a light page would
// not see), the frame at 1000 x 900; no control when any is missing.
struct CoverWindows {
  HWND frame = nullptr, control = nullptr, zoomBox = nullptr;
};
CoverWindows vfCoverOpened(Pagora& app) {
  CoverWindows w;
  w.frame = app.frame();
  if (!w.frame) return w;
  HWND control = nullptr;
  waitFor([&] {
    std::vector<HWND> controls = childrenOfClass(w.frame, "ZPdfView");
    control = controls.size() == 1 ? controls[0] : nullptr;
    return control != nullptr;
  });
  w.zoomBox = childWithId(w.frame, "Edit", 329);
  if (!control || !w.zoomBox || vfWaitTopPage(control, 1) != 1) return w;
  SetWindowPos(w.frame, nullptr, 0, 0, 1000, 900, SWP_NOZORDER | SWP_NOACTIVATE);
  w.control = control;
  return w;
}

// A bookmark of the frame's outline tree clicked (its row from the top).
void vfClickBookmark(HWND frame, int row) {
  std::vector<HWND> trees = childrenOfClass(frame, "SysTreeView32");
  ASSERT_EQ(1u, trees.size());
  int height = (int)SendMessageA(trees[0], TVM_GETITEMHEIGHT, 0, 0);
  int indent = (int)SendMessageA(trees[0], TVM_GETINDENT, 0, 0);
  clickAt(screenPoint(trees[0], indent + 16 + 10, row * height + height / 2));
}

// What the control draws and the zoom box says once the view shows `page`
// of cover.pdf (`points` wide): the control's zoom, the box's text for it,
// and the page's width on the screen at that zoom.
struct CoverView {
  int zoom = 0, width = 0;
  std::string box;
};
CoverView vfCoverView(HWND control, HWND zoomBox, int page, int points) {
  CoverView v;
  // The page painted at the control's zoom, the box following it.
  waitFor([&] {
    v.zoom = (int)SendMessageA(control, msgGetZoom, 0, 0);
    v.width = vfDrawnWidth(control, page);
    v.box = windowText(zoomBox);
    return vfTopPage(control) == page && std::abs(v.width - points * v.zoom / 72) <= points / 72 + 2 &&
           v.box == pgapp::zoomBoxText((float)v.zoom);
  });
  return v;
}

// The page drawn at the control's zoom and the box saying that zoom.
void vfExpectDrawnAsTheBoxSays(const CoverView& v, int points) {
  EXPECT_NEAR(points * v.zoom / 72, v.width, points / 72 + 2) << "drawn at another zoom";
  EXPECT_EQ(pgapp::zoomBoxText((float)v.zoom), v.box) << "the box says another zoom than the one drawn";
}

// Continuous single page, 400 % typed in the zoom box, Fit Page: the cover
// fits. The bookmark to page 17, a body page smaller than the cover: Fit
// Page fits page 17 (its zoom is computed for the page shown), and the box
// says the zoom drawn; Zoom In goes up from it. Fit Page, the bookmark back
// to the cover: likewise. Closed in Fit Page and started again (Fit Page
// from the saved settings), the same bookmark draws page 17 at the same
// zoom the box shows.
TEST(PagoraViewFixesTest, BookmarkJumpInFitPageKeepsTheZoomBoxTrue) {
  const int cover = 600, body = 420;  // the pages' widths in points
  freshProfile(false);
  int bodyFit = 0;
  {
    Pagora app("\"" + dataFile("control/cover.pdf") + "\"");
    const CoverWindows w = vfCoverOpened(app);
    ASSERT_NE(nullptr, w.control);
    HWND frame = w.frame, control = w.control, zoomBox = w.zoomBox;
    ASSERT_TRUE(vfLayout(control, pgapp::layoutContinuous, true));
    ASSERT_NO_FATAL_FAILURE(vfTypeInBox(frame, zoomBox, "400"));
    ASSERT_EQ(288, vfZoom(control, 288));
    vfClickButton(frame, 59394, ID_FIT_PAGE);
    ASSERT_EQ(-3, vfZoomMode(control, -3));
    CoverView fit = vfCoverView(control, zoomBox, 1, cover);
    vfExpectDrawnAsTheBoxSays(fit, cover);
    saveShot(frame, "viewfix-cover-fit");

    vfClickBookmark(frame, 1);  // Page 17
    ASSERT_EQ(17, vfWaitTopPage(control, 17));
    CoverView jumped = vfCoverView(control, zoomBox, 17, body);
    EXPECT_GT(jumped.zoom, fit.zoom) << "Fit Page fits the page shown";
    vfExpectDrawnAsTheBoxSays(jumped, body);
    saveShot(frame, "viewfix-cover-page17");
    bodyFit = jumped.zoom;
    vfClickButton(frame, 59394, ID_ZOOM_IN);
    int in = (int)pgapp::kZoomTable[pgapp::zoomStepIndex((float)jumped.zoom, true)];
    EXPECT_EQ(in, vfZoom(control, in));
    int wider = 0;
    EXPECT_TRUE(waitFor([&] { return (wider = vfDrawnWidth(control, 17)) > jumped.width; }))
        << "Zoom In made page 17 " << wider << " pixels wide, from " << jumped.width;
    EXPECT_EQ(pgapp::zoomBoxText((float)in), waitForText([&] { return windowText(zoomBox); }, pgapp::zoomBoxText((float)in)));

    // Fit Page again (fitting page 17, the page shown), the bookmark back to
    // the cover.
    vfClickButton(frame, 59394, ID_FIT_PAGE);
    ASSERT_EQ(-3, vfZoomMode(control, -3));
    vfClickBookmark(frame, 0);  // Cover
    ASSERT_EQ(1, vfWaitTopPage(control, 1));
    CoverView back = vfCoverView(control, zoomBox, 1, cover);
    EXPECT_EQ(fit.zoom, back.zoom);
    vfExpectDrawnAsTheBoxSays(back, cover);
    saveShot(frame, "viewfix-cover-back");
    vfClickButton(frame, 59394, ID_ZOOM_IN);
    in = (int)pgapp::kZoomTable[pgapp::zoomStepIndex((float)back.zoom, true)];
    EXPECT_EQ(in, vfZoom(control, in));
    EXPECT_EQ(pgapp::zoomBoxText((float)in), waitForText([&] { return windowText(zoomBox); }, pgapp::zoomBoxText((float)in)));
    vfClickButton(frame, 59394, ID_FIT_PAGE);
    ASSERT_EQ(-3, vfZoomMode(control, -3));
    EXPECT_EQ(0, app.closeAndWait());
  }
  ASSERT_EQ(-3, regInt(HKEY_CURRENT_USER, std::string(profileKey) + "\\Settings", "385", 0)) << "Fit Page not saved";

  // Fit Page from the saved settings: the jump behaves as after a click.
  Pagora app("\"" + dataFile("control/cover.pdf") + "\"");
  const CoverWindows w = vfCoverOpened(app);
  ASSERT_NE(nullptr, w.control);
  HWND frame = w.frame, control = w.control, zoomBox = w.zoomBox;
  ASSERT_EQ(-3, vfZoomMode(control, -3));
  CoverView fit = vfCoverView(control, zoomBox, 1, cover);
  vfClickBookmark(frame, 1);
  ASSERT_EQ(17, vfWaitTopPage(control, 17));
  CoverView jumped = vfCoverView(control, zoomBox, 17, body);
  EXPECT_EQ(bodyFit, jumped.zoom) << "the cover's fit was " << fit.zoom;
  vfExpectDrawnAsTheBoxSays(jumped, body);
  saveShot(frame, "viewfix-cover-saved-page17");
  EXPECT_EQ(0, app.closeAndWait());
}

}  // namespace
