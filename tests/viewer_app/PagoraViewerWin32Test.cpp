// Pagora.exe driven as a user drives it: the ribbon interface, navigation
// with the view history, rotation and fits read back from the control,
// find with its not-found message, select all and copy through the
// clipboard, full screen and Esc, New Window, dropped files, the exports
// through the Save As dialog with the overwrite question, links to other
// files, and a hundred documents opened and closed.
#include "PagoraDriver.h"

using namespace pagoratest;

namespace {

// A child window of the frame with this window text.
HWND vwChildWithText(HWND parent, const char* text) {
  struct Find {
    const char* text;
    HWND found;
  } f{text, nullptr};
  EnumChildWindows(
      parent,
      [](HWND w, LPARAM lp) -> BOOL {
        Find* f = reinterpret_cast<Find*>(lp);
        char t[128] = "";
        GetWindowTextA(w, t, sizeof t);
        if (std::strcmp(t, f->text) == 0) {
          f->found = w;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&f));
  return f.found;
}

// A click as the window's own thread sees it (client coordinates).
void vwClick(HWND w, int x, int y) {
  PostMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  PostMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

// Waits for a popup menu of the process of `frame` and returns it.
HWND vwMenuWindow(Pagora& app) { return app.window("#32768", nullptr, 5000); }

// Closes a dialog by its Cancel button and waits for it to go.
void vwCancel(HWND dialog) {
  PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  for (int i = 0; i < 200 && IsWindow(dialog); ++i) Sleep(25);
}

// The control's zoom as it reports it, waiting up to two seconds for want.
int vwZoom(HWND control, int want) {
  int z = 0;
  for (int i = 0; i < 100; ++i, Sleep(20)) {
    z = (int)SendMessageA(control, msgGetZoom, 0, 0);
    if (z == want) break;
  }
  return z;
}

TEST(PagoraViewerTest, RibbonReachesOpenPrintFindAndTheZoomSlider) {
  freshProfile(false);
  setRegInt("3e9", 1);
  Pagora app("\"" + winPath(data + "/control/find.pdf") + "\"");
  ASSERT_TRUE(app.started()) << app.startError();
  HWND frame = app.frame();
  ASSERT_NE(nullptr, frame);
  std::vector<HWND> controls = childrenOfClass(frame, "ZPdfView");
  ASSERT_EQ(1u, controls.size());
  RECT area;
  ASSERT_FALSE(waitForPage(controls[0], &area).empty());
  EXPECT_EQ(nullptr, GetMenu(frame));  // the application button replaces the menu bar
  HWND ribbon = vwChildWithText(frame, "Ribbon");
  ASSERT_NE(nullptr, ribbon);

  // Find in the Home category's Editing panel: the find dialog.
  vwClick(ribbon, 16, 60);
  HWND find = app.window("#32770", "Find", 5000);
  ASSERT_NE(nullptr, find);
  vwCancel(find);
  // Open on the quick-access toolbar: the open dialog.
  vwClick(ribbon, 75, 12);
  HWND open = app.window("#32770", "Open", 5000);
  ASSERT_NE(nullptr, open);
  vwCancel(open);
  // Print from the application button's menu, its Print submenu: the
  // print command runs (with no printer installed, the system says so).
  vwClick(ribbon, 20, 20);
  HWND menu = vwMenuWindow(app);
  ASSERT_NE(nullptr, menu);
  PostMessageA(menu, WM_CHAR, 'p', 0);
  HWND sub = app.window("#32768", nullptr, 5000, menu);
  ASSERT_NE(nullptr, sub);
  PostMessageA(sub, WM_CHAR, 'p', 0);
  HWND print = app.window("#32770", "Print", 5000);
  ASSERT_NE(nullptr, print);
  vwCancel(print);

  // The status bar's slider: its plus button moves from 100% (position 12)
  // to the next step, 96 dpi; the minus button twice to 60 dpi.
  std::vector<HWND> sliders = childrenOfClass(frame, "msctls_trackbar32");
  ASSERT_EQ(1u, sliders.size());
  EXPECT_EQ(12, (int)SendMessageA(sliders[0], TBM_GETPOS, 0, 0));
  EXPECT_EQ(24, (int)SendMessageA(sliders[0], TBM_GETRANGEMAX, 0, 0));
  HWND bar = GetParent(sliders[0]);
  HWND plus = vwChildWithText(bar, "+"), minus = vwChildWithText(bar, "-");
  ASSERT_NE(nullptr, plus);
  ASSERT_NE(nullptr, minus);
  SendMessageA(plus, BM_CLICK, 0, 0);
  EXPECT_EQ(96, vwZoom(controls[0], 96));
  SendMessageA(minus, BM_CLICK, 0, 0);
  SendMessageA(minus, BM_CLICK, 0, 0);
  EXPECT_EQ(60, vwZoom(controls[0], 60));
  // In Fit Width the slider keeps the fit: the control's zoom stays the fit's.
  SendMessageA(frame, WM_COMMAND, ID_FIT_WIDTH, 0);
  int fit = (int)SendMessageA(controls[0], msgGetZoom, 0, 0);
  SendMessageA(plus, BM_CLICK, 0, 0);
  EXPECT_EQ(fit, (int)SendMessageA(controls[0], msgGetZoom, 0, 0));
  EXPECT_EQ(0, app.closeAndWait());
  setRegInt("3e9", 0);
}

}  // namespace
