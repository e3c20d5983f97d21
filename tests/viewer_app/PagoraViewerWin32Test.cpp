// Pagora.exe driven as a user drives it: the ribbon interface, navigation
// with the view history, rotation and fits read back from the control,
// find with its not-found message, select all and copy through the
// clipboard, full screen and Esc, New Window, dropped files, the exports
// through the Save As dialog with the overwrite question, links to other
// files, and a hundred documents opened and closed.
#include "PagoraDriver.h"

#include <algorithm>

#include "tests/support/LoopbackServer.h"
#include "tests/support/PdfTextWriter.h"
#include "tests/support/ScratchFile.h"
#include "viewer/app/DocumentState.h"

using namespace pagoratest;

namespace {

// A child window of the frame with this window text.
HWND vwChildWithText(HWND parent, const char* text) {
  return pgwin::findChildWindow(parent, [text](HWND w) {
    char t[128] = "";
    GetWindowTextA(w, t, sizeof t);
    return std::strcmp(t, text) == 0;
  });
}

// A click as the window's own thread sees it (client coordinates).
void vwClick(HWND w, int x, int y) {
  PostMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  PostMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

// Waits for a popup menu of the process of `frame` and returns it.
HWND vwMenuWindow(Pagora& app) { return app.window("#32768", nullptr, hangLimit); }

// Closes a dialog by its Cancel button and waits for it to go.
void vwCancel(HWND dialog) {
  PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  waitClosed(dialog);
}

// The control's zoom as it reports it, waiting for want.
int vwZoom(HWND control, int want) {
  int z = 0;
  waitFor([&] { return (z = (int)SendMessageA(control, msgGetZoom, 0, 0)) == want; });
  return z;
}


// The status text once it equals want, or the last. Sent commands do not
// pass the viewer's message loop, so a posted message starts its idle pass
// as a user's input would.
std::string vwWaitStatus(HWND frame, int part, const std::string& want) {
  PostMessageA(frame, WM_NULL, 0, 0);
  return waitForText([&] { return statusText(frame, part); }, want);
}

// The bounding box of the page's light pixels in the control (client
// coordinates), once two looks agree and its size is what the test wants
// (a command's page reaches the screen late on a loaded machine), or the
// last look.
template <class Want>
RECT vwPageBox(HWND control, Want want) {
  RECT last{}, box{};
  for (DWORD start = GetTickCount(); GetTickCount() - start < hangLimit; Sleep(50)) {
    RECT r;
    GetClientRect(control, &r);
    MapWindowPoints(control, nullptr, reinterpret_cast<POINT*>(&r), 2);
    std::vector<uint32_t> px = screenPixels(r);
    int w = r.right - r.left, h = r.bottom - r.top;
    box = RECT{w, h, -1, -1};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (light(px[(size_t)y * w + x])) {
          box.left = std::min(box.left, (LONG)x);
          box.top = std::min(box.top, (LONG)y);
          box.right = std::max(box.right, (LONG)x + 1);
          box.bottom = std::max(box.bottom, (LONG)y + 1);
        }
    if (box.right > 0 && std::memcmp(&box, &last, sizeof box) == 0 && want(box.right - box.left, box.bottom - box.top))
      return box;
    last = box;
  }
  return box;
}

std::string vwTitle(HWND w) {
  char t[512] = "";
  GetWindowTextA(w, t, sizeof t);
  return t;
}

// UTF-16LE text (with or without its byte-order marks) as plain ASCII.
std::string vwAscii(const std::string& bytes) {
  bool wide = bytes.size() >= 2 && (uint8_t)bytes[0] == 0xFF && (uint8_t)bytes[1] == 0xFE;
  if (!wide) return bytes;
  std::string out;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    if (bytes[i + 1] == 0 && bytes[i] != 0) out += bytes[i];
  return out;
}

std::string vwTempFolder(const char* name) {
  char temp[MAX_PATH + 1];
  GetTempPathA(sizeof temp, temp);
  std::string folder = std::string(temp) + name + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder;
}

// A file dropped on the frame; true once the frame has a view more.
bool vwDrop(HWND frame, const std::string& file) {
  size_t before = childrenOfClass(frame, "ZPdfView").size();
  return dropFiles(frame, {file}) && waitFor([&] { return childrenOfClass(frame, "ZPdfView").size() > before; });
}

TEST(PagoraViewerTest, RibbonReachesOpenPrintFindAndTheZoomSlider) {
  freshProfile(false);
  setRegInt("3e9", 1);
  Pagora app("\"" + winPath(data + "/control/find.pdf") + "\"");
  ASSERT_TRUE(app.started()) << app.startError();
  HWND frame = nullptr;
  HWND control = openedView(app, &frame);
  ASSERT_NE(nullptr, control);
  EXPECT_EQ(nullptr, GetMenu(frame));  // the application button replaces the menu bar
  HWND ribbon = vwChildWithText(frame, "Ribbon");
  ASSERT_NE(nullptr, ribbon);

  // Find in the Home category's Editing panel: the find dialog.
  vwClick(ribbon, 16, 60);
  HWND find = app.window("#32770", "Find", hangLimit);
  ASSERT_NE(nullptr, find);
  vwCancel(find);
  // Open on the quick-access toolbar: the open dialog.
  vwClick(ribbon, 75, 12);
  HWND open = app.window("#32770", "Open", hangLimit);
  ASSERT_NE(nullptr, open);
  vwCancel(open);
  // Print from the application button's menu: its P runs Print (with no
  // printer installed, the system says so).
  vwClick(ribbon, 20, 20);
  HWND menu = app.window("fwAppMenu", nullptr, hangLimit);
  ASSERT_NE(nullptr, menu);
  PostMessageA(menu, WM_CHAR, 'p', 0);
  HWND print = app.window("#32770", "Print", hangLimit);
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
  EXPECT_EQ(96, vwZoom(control, 96));
  SendMessageA(minus, BM_CLICK, 0, 0);
  SendMessageA(minus, BM_CLICK, 0, 0);
  EXPECT_EQ(60, vwZoom(control, 60));
  // In Fit Width the slider keeps the fit: the control's zoom stays the fit's.
  SendMessageA(frame, WM_COMMAND, ID_FIT_WIDTH, 0);
  int fit = (int)SendMessageA(control, msgGetZoom, 0, 0);
  SendMessageA(plus, BM_CLICK, 0, 0);
  EXPECT_EQ(fit, (int)SendMessageA(control, msgGetZoom, 0, 0));
  // A right-click on the status bar lists its elements by label: the
  // heading, Page Size (always shown), Zoom Slider. Zoom Slider chosen
  // hides the slider and its buttons, the page size standing where they
  // were (a click there opens Preferences), and the choice is kept; the
  // same item brings them back.
  RECT slider = windowRect(sliders[0]);
  POINT onSlider{(slider.left + slider.right) / 2, (slider.top + slider.bottom) / 2};
  const std::string ribbonKey = std::string(profileKey) + "\\Ribbon";
  auto chooseStatusItem = [&](int downs, const char* shot) {
    RECT b = windowRect(bar);
    rightClickAt({b.left + 40, (b.top + b.bottom) / 2});
    ASSERT_NE(nullptr, vwMenuWindow(app));
    saveShot(frame, shot);
    for (int i = 0; i < downs; ++i) pressKey(VK_DOWN);
    pressKey(VK_RETURN);
  };
  chooseStatusItem(3, "pagora_ribbon_status_menu");
  EXPECT_TRUE(waitFor([&] { return !IsWindowVisible(sliders[0]) && !IsWindowVisible(plus) && !IsWindowVisible(minus); }));
  EXPECT_EQ("123", waitForText([&] { return regText(HKEY_CURRENT_USER, ribbonKey, "StatusHidden"); }, "123"));
  saveShot(frame, "pagora_ribbon_status_no_slider");
  clickAt(onSlider);
  HWND units = app.window("#32770", "Preferences", hangLimit);
  ASSERT_NE(nullptr, units) << "the page size stands where the slider was";
  vwCancel(units);
  chooseStatusItem(3, "pagora_ribbon_status_menu_again");
  EXPECT_TRUE(waitFor([&] { return IsWindowVisible(sliders[0]) && IsWindowVisible(plus); }));
  EXPECT_EQ("", waitForText([&] { return regText(HKEY_CURRENT_USER, ribbonKey, "StatusHidden"); }, ""));
  // Key tips: Alt shows them (the tip under the application button changes
  // the pixels there), H goes to the Home tab's tips, B runs Status Bar;
  // Alt+H and B bring it back. The view keeps the focus.
  HWND ribbonStatus = childWithId(frame, "fwWindow", 59393);
  ASSERT_NE(nullptr, ribbonStatus);
  ASSERT_TRUE(IsWindowVisible(ribbonStatus));
  RECT vr;
  GetClientRect(control, &vr);
  clickAt(screenPoint(control, vr.right / 2, vr.bottom / 2));
  ASSERT_EQ(control, focusOf(frame, control));
  POINT under = screenPoint(ribbon, 10, 34);
  RECT tipArea{under.x, under.y, under.x + 40, under.y + 16};
  std::vector<uint32_t> plain = screenPixels(tipArea);
  pressKey(VK_MENU);
  EXPECT_TRUE(waitFor([&] { return screenPixels(tipArea) != plain; }));
  saveShot(frame, "pagora_key_tips");
  pressKey('H');
  pressKey('B');
  EXPECT_TRUE(waitFor([&] { return !IsWindowVisible(ribbonStatus); }));
  EXPECT_TRUE(waitFor([&] { return screenPixels(tipArea) == plain; }));
  sendKey(VK_MENU, false);
  pressKey('H');
  sendKey(VK_MENU, true);
  pressKey('B');
  EXPECT_TRUE(waitFor([&] { return IsWindowVisible(ribbonStatus); }));
  EXPECT_EQ(control, focusOf(frame, control));

  // Resting on the Style element (the tab row's right end, left of
  // About) shows its tip: "Choose one of the Office 2007 themes" over
  // "Modify Visual Style".
  RECT rr;
  GetClientRect(ribbon, &rr);
  pointerTo(screenPoint(ribbon, rr.right - 60, 35));
  HWND tip = app.window("fwTip", "Choose*", hangLimit);
  ASSERT_NE(nullptr, tip) << "no tip on Style";
  EXPECT_EQ("Choose one of the Office 2007 themes\nModify Visual Style", windowText(tip));
  saveShot(frame, "pagora_ribbon_style_tip");
  // The quick-access toolbar's customise menu (the arrow after Open and
  // Quick Print) offers the hidden Undo and Redo: Undo, the fourth entry
  // after the menu's label, joins the toolbar and the profile.
  clickAt(screenPoint(ribbon, 118, 12));
  ASSERT_NE(nullptr, vwMenuWindow(app));
  for (int i = 0; i < 4; ++i) pressKey(VK_DOWN);
  pressKey(VK_RETURN);
  const std::string quick = "57601,32776,57643";
  EXPECT_EQ(quick, waitForText([&] { return regText(HKEY_CURRENT_USER, std::string(profileKey) + "\\Ribbon", "QuickAccess"); },
                               quick));
  EXPECT_FALSE(IsWindowVisible(tip));
  saveShot(frame, "pagora_ribbon_undo");

  // A look of the Style menu applies and is kept for the next start.
  SendMessageA(frame, WM_COMMAND, 215, 0);
  EXPECT_EQ(215, regInt(HKEY_CURRENT_USER, std::string(profileKey) + "\\Workspace", "ApplicationLook", -1));
  EXPECT_EQ(0, app.closeAndWait());
  setRegInt("3e9", 0);
}


// Three jumps, Previous and Next View, a new jump dropping the newer entry;
// rotation seen on the screen; Fit Width and Fit Page computed by the
// control and kept by the document (Zoom In steps from them); the status
// bar's page and page-size texts.
TEST(PagoraViewerTest, HistoryRotationAndFitsAsTheControlShowsThem) {
  Pagora app = freshStart(dataFile("control/find.pdf"));
  HWND frame = nullptr;
  HWND control = openedView(app, &frame);
  ASSERT_NE(nullptr, control);
  EXPECT_EQ("1 of 6", vwWaitStatus(frame, 1, "1 of 6"));
  EXPECT_EQ("4.17 x 2.78 [in]", vwWaitStatus(frame, 2, "4.17 x 2.78 [in]"));
  EXPECT_EQ("Ready", statusText(frame, 0));
  SendMessageA(frame, WM_COMMAND, ID_CONTINUOUS, 0);  // one page at a time
  auto command = [&](int id, int page) { return pageAfterCommand(frame, control, id, page); };
  EXPECT_EQ(2, command(ID_NEXT_PAGE, 2));
  EXPECT_EQ(6, command(ID_LAST_PAGE, 6));
  EXPECT_EQ(5, command(ID_PREV_PAGE, 5));
  EXPECT_EQ("5 of 6", vwWaitStatus(frame, 1, "5 of 6"));
  EXPECT_EQ(6, command(ID_PREV_VIEW, 6));
  EXPECT_EQ(2, command(ID_PREV_VIEW, 2));
  EXPECT_EQ(6, command(ID_NEXT_VIEW, 6));
  EXPECT_EQ(1, command(ID_FIRST_PAGE, 1));  // drops the entry of page 5
  SendMessageA(frame, WM_COMMAND, ID_NEXT_VIEW, 0);
  Sleep(100);
  EXPECT_EQ(1, shownPage(control, 1));
  EXPECT_EQ(6, command(ID_PREV_VIEW, 6));

  // Rotation: the 300 x 200 page stands 200 x 300 on the screen, and back.
  auto within = [](int a, int b, int by) { return std::abs(a - b) <= by; };
  RECT box = vwPageBox(control, [&](int w, int h) { return within(w, 300, 2) && within(h, 200, 2); });
  EXPECT_NEAR(300, box.right - box.left, 2);
  EXPECT_NEAR(200, box.bottom - box.top, 2);
  SendMessageA(frame, WM_COMMAND, ID_ROTATE_CW, 0);
  box = vwPageBox(control, [&](int w, int h) { return within(w, 200, 2) && within(h, 300, 2); });
  EXPECT_NEAR(200, box.right - box.left, 2);
  EXPECT_NEAR(300, box.bottom - box.top, 2);
  SendMessageA(frame, WM_COMMAND, ID_ROTATE_CCW, 0);
  SendMessageA(frame, WM_COMMAND, ID_ROTATE_CCW, 0);  // 270 degrees
  box = vwPageBox(control, [&](int w, int) { return within(w, 200, 2); });
  EXPECT_NEAR(200, box.right - box.left, 2);
  SendMessageA(frame, WM_COMMAND, ID_ROTATE_CW, 0);
  box = vwPageBox(control, [&](int w, int) { return within(w, 300, 2); });
  EXPECT_NEAR(300, box.right - box.left, 2);

  // Fit Width fills the width; Zoom In steps from the fit's zoom.
  RECT client;
  GetClientRect(control, &client);
  SendMessageA(frame, WM_COMMAND, ID_FIT_WIDTH, 0);
  int fitWidth = (int)SendMessageA(control, msgGetZoom, 0, 0);
  box = vwPageBox(control, [&](int w, int) {
    return w > client.right - 60 && w <= client.right && within(fitWidth * 300 / 72, w, 3);
  });
  EXPECT_GT(box.right - box.left, client.right - 60) << fitWidth;
  EXPECT_LE(box.right - box.left, client.right);
  EXPECT_NEAR(fitWidth * 300 / 72, box.right - box.left, 3);
  SendMessageA(frame, WM_COMMAND, ID_ZOOM_IN, 0);
  int stepped = (int)pgapp::kZoomTable[pgapp::zoomStepIndex((float)fitWidth, true)];
  EXPECT_EQ(stepped, vwZoom(control, stepped));
  // Fit Page: the whole page in view, touching two sides.
  SendMessageA(frame, WM_COMMAND, ID_FIT_PAGE, 0);
  int fitPage = (int)SendMessageA(control, msgGetZoom, 0, 0);
  box = vwPageBox(control, [&](int w, int h) {
    return w <= client.right && h <= client.bottom && (w > client.right - 60 || h > client.bottom - 60) &&
           within(fitPage * 200 / 72, h, 3);
  });
  EXPECT_LE(box.right - box.left, client.right);
  EXPECT_LE(box.bottom - box.top, client.bottom);
  EXPECT_TRUE(box.right - box.left > client.right - 60 || box.bottom - box.top > client.bottom - 60);
  EXPECT_NEAR(fitPage * 200 / 72, box.bottom - box.top, 3);
  SendMessageA(frame, WM_COMMAND, ID_ZOOM_OUT, 0);
  stepped = (int)pgapp::kZoomTable[pgapp::zoomStepIndex((float)fitPage, false)];
  EXPECT_EQ(stepped, vwZoom(control, stepped));
  EXPECT_EQ(0, app.closeAndWait());
}

// Find through its dialog: a word that is not there gives "Ready" and the
// not-found message, one that is there the page; Select All and Copy put
// the document's text on the clipboard.
TEST(PagoraViewerTest, FindNotFoundMessageAndCopyToTheClipboard) {
  Pagora app = freshStart(dataFile("control/find.pdf"));
  HWND frame = nullptr;
  HWND control = openedView(app, &frame);
  ASSERT_NE(nullptr, control);
  for (const char* word : {"zebra", "needle"}) {
    PostMessageA(frame, WM_COMMAND, ID_EDIT_FIND, 0);
    HWND find = app.window("#32770", "Find", hangLimit);
    ASSERT_NE(nullptr, find) << word;
    HWND edit = GetDlgItem(find, 1152);
    ASSERT_NE(nullptr, edit);
    SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(word));
    SendMessageA(find, WM_COMMAND, MAKEWPARAM(1152, EN_CHANGE), reinterpret_cast<LPARAM>(edit));
    PostMessageA(find, WM_COMMAND, IDOK, 0);
    if (std::strcmp(word, "zebra") == 0) {
      HWND box = app.window("#32770", "Pindle Reader", hangLimit);
      ASSERT_NE(nullptr, box);
      char text[256] = "";
      GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
      EXPECT_STREQ("The following specified text was not found.", text);
      EXPECT_EQ("Ready", statusText(frame, 0));
      PostMessageA(box, WM_COMMAND, IDOK, 0);
      waitClosed(box);
    } else {
      EXPECT_EQ("Found on 2 page", vwWaitStatus(frame, 0, "Found on 2 page"));
    }
    vwCancel(find);
  }

  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  // The find thread owns the selection until its end reaches the window;
  // until then Select All is refused, as the control says.
  bool selected = false;
  for (DWORD start = GetTickCount(); !selected && GetTickCount() - start < hangLimit; Sleep(20)) {
    SendMessageA(frame, WM_COMMAND, ID_EDIT_SELECT_ALL, 0);
    selected = SendMessageA(control, msgHasSelection, 0, 0) != 0;
  }
  EXPECT_TRUE(selected);
  SendMessageA(frame, WM_COMMAND, ID_EDIT_COPY, 0);
  std::string copied;
  for (DWORD start = GetTickCount();
       copied.find("Page 6 of six") == std::string::npos && GetTickCount() - start < hangLimit; Sleep(25)) {
    if (!OpenClipboard(nullptr)) continue;
    if (HANDLE h = GetClipboardData(CF_TEXT)) {
      if (const char* t = static_cast<const char*>(GlobalLock(h))) copied = t;
      GlobalUnlock(h);
    }
    CloseClipboard();
  }
  EXPECT_NE(std::string::npos, copied.find("Page 1 of six")) << copied;
  EXPECT_NE(std::string::npos, copied.find("a needle and a needle")) << copied;
  EXPECT_NE(std::string::npos, copied.find("Page 6 of six")) << copied;
  EXPECT_EQ("Ready", vwWaitStatus(frame, 0, "Ready"));  // the copy's progress ends
  EXPECT_EQ(0, app.closeAndWait());
}

// Full screen puts the control over the whole desktop; page commands go to
// the page at fit page there; Esc brings it back into the view.
TEST(PagoraViewerTest, FullScreenAndBackByEscape) {
  Pagora app = freshStart(dataFile("control/find.pdf"));
  HWND frame = nullptr;
  HWND control = openedView(app, &frame);
  ASSERT_NE(nullptr, control);
  HWND view = GetParent(control);
  SendMessageA(frame, WM_COMMAND, ID_FULL_SCREEN, 0);
  RECT r;
  GetWindowRect(control, &r);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), r.right - r.left);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), r.bottom - r.top);
  EXPECT_NE(view, GetParent(control));
  EXPECT_EQ(2, (int)SendMessageA(control, msgDisplayMode, 0, 0));
  EXPECT_EQ(2, pageAfterCommand(frame, control, ID_NEXT_PAGE, 2));
  // Fit page: the whole page on the screen, as wide as it.
  RECT box = vwPageBox(control, [](int w, int h) {
    return w > GetSystemMetrics(SM_CXSCREEN) - 80 && h <= GetSystemMetrics(SM_CYSCREEN);
  });
  EXPECT_GT(box.right - box.left, GetSystemMetrics(SM_CXSCREEN) - 80);
  EXPECT_LE(box.bottom - box.top, GetSystemMetrics(SM_CYSCREEN));
  PostMessageA(control, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_TRUE(waitFor([&] { return GetParent(control) == view; }));
  RECT inView{}, viewRect{};  // sized to the view right after it is put back
  EXPECT_TRUE(waitFor([&] {
    GetWindowRect(control, &inView);
    GetWindowRect(view, &viewRect);
    return EqualRect(&inView, &viewRect) != 0;
  }));
  EXPECT_EQ(1, (int)SendMessageA(control, msgDisplayMode, 0, 0));
  EXPECT_EQ(2, shownPage(control, 2));
  EXPECT_EQ(0, app.closeAndWait());
}

// New Window: a second, independent document on the same file, opened as
// the file opens (actions.pdf's open action goes to page 2, whatever page
// the first window shows) and titled as the first; a dropped file opens in
// a window of its own.
TEST(PagoraViewerTest, NewWindowAndDroppedFiles) {
  freshProfile(false);
  std::string pdf = winPath(data + "/control/actions.pdf");
  Pagora app("\"" + pdf + "\"");
  HWND frame = nullptr;
  HWND first = openedView(app, &frame);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(2, shownPage(first, 2)) << "the open action";
  EXPECT_EQ(1, pageAfterCommand(frame, first, ID_FIRST_PAGE, 1));
  SendMessageA(frame, WM_COMMAND, ID_WINDOW_NEW, 0);
  std::vector<HWND> controls = childrenOfClass(frame, "ZPdfView");
  ASSERT_EQ(2u, controls.size());
  HWND second = controls[0] == first ? controls[1] : controls[0];
  EXPECT_EQ(2, shownPage(second, 2)) << "the new window's open action";
  std::vector<HWND> windows = documentWindows(frame);
  ASSERT_EQ(2u, windows.size());
  EXPECT_EQ("actions.pdf", vwTitle(windows[0]));
  EXPECT_EQ("actions.pdf", vwTitle(windows[1]));
  EXPECT_EQ(3, pageAfterCommand(frame, second, ID_NEXT_PAGE, 3));  // the new window is the active one
  EXPECT_EQ(1, shownPage(first, 1));

  // A file dropped on the frame opens in a window of its own.
  std::string dropped = winPath(data + "/control/layout.pdf");
  ASSERT_TRUE(vwDrop(frame, dropped));
  std::string titles;
  bool layoutOpen = false;
  for (DWORD start = GetTickCount(); !layoutOpen && GetTickCount() - start < hangLimit; Sleep(25)) {
    titles.clear();
    for (HWND w : documentWindows(frame)) {
      titles += vwTitle(w) + "|";
      layoutOpen |= vwTitle(w).find("layout.pdf") != std::string::npos;
    }
  }
  EXPECT_TRUE(layoutOpen) << titles;
  EXPECT_EQ(3u, documentWindows(frame).size());
  EXPECT_EQ(0, app.closeAndWait());
}


// Once the dialog is gone, the export runs on the viewer's thread; a sent
// message returns after it. (Reading the files while they are replaced
// would make the replacing fail.)
void vwExportDone(HWND frame, HWND dialog) {
  waitClosed(dialog);
  DWORD_PTR r = 0;
  SendMessageTimeoutA(frame, WM_NULL, 0, 0, SMTO_NORMAL, hangLimit, &r);
}

// Save As with a name typed into the dialog and its OK button pressed.
void vwSaveAs(Pagora& app, HWND frame, const std::string& path, HWND* shown = nullptr) {
  PostMessageA(frame, WM_COMMAND, ID_FILE_SAVE_AS, 0);
  HWND dialog = app.window("#32770", "Save As", hangLimit);
  ASSERT_NE(nullptr, dialog);
  if (shown) *shown = dialog;
  HWND box = fileNameBox(dialog);
  ASSERT_NE(nullptr, box);
  SendMessageA(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
  // Posted: the click may open a question that a sent message would wait on.
  PostMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
}

// The overwrite question (a box other than the dialog), answered.
bool vwAnswer(Pagora& app, HWND dialog, int answer) {
  HWND question = nullptr;
  for (DWORD start = GetTickCount(); !question && GetTickCount() - start < hangLimit; Sleep(25)) {
    struct Find {
      DWORD pid;
      HWND except, found;
    } f{0, dialog, nullptr};
    GetWindowThreadProcessId(app.frame(0), &f.pid);
    EnumWindows(
        [](HWND w, LPARAM lp) -> BOOL {
          Find* f = reinterpret_cast<Find*>(lp);
          DWORD pid = 0;
          GetWindowThreadProcessId(w, &pid);
          char cls[32] = "";
          GetClassNameA(w, cls, sizeof cls);
          if (pid == f->pid && w != f->except && IsWindowVisible(w) && std::strcmp(cls, "#32770") == 0 &&
              GetDlgItem(w, IDYES) && GetDlgItem(w, IDNO)) {
            f->found = w;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&f));
    question = f.found;
  }
  if (!question) return false;
  PostMessageA(question, WM_COMMAND, answer, 0);
  waitClosed(question);
  return true;
}

void vwWrite(const std::string& path, const std::string& text) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
}

// Text, BMP and XML exports through the Save As dialog, read back; an
// existing file is replaced only after Yes to the question, never on No.
TEST(PagoraViewerTest, ExportsAskBeforeReplacingAndWriteWhatTheyName) {
  Pagora app = freshStart(dataFile("control/find.pdf"));
  HWND frame = nullptr;
  ASSERT_NE(nullptr, openedView(app, &frame));
  std::string folder = vwTempFolder("pagora-export-");
  std::string text = folder + "\\out.txt", xml = folder + "\\out.xml", bmp = folder + "\\out.bmp";
  for (const std::string& f : {text, xml}) DeleteFileA(f.c_str());
  for (int p = 1; p <= 7; ++p) DeleteFileA((folder + "\\out_" + std::to_string(p) + ".bmp").c_str());

  HWND dialog = nullptr;
  vwSaveAs(app, frame, text, &dialog);
  vwExportDone(frame, dialog);
  std::string t = vwAscii(readWholeFile(text));
  EXPECT_NE(std::string::npos, t.find("a needle and a needle")) << t;
  EXPECT_NE(std::string::npos, t.find("Page 6 of six")) << t;
  // Again over the file: No keeps it and leaves the dialog open; Yes replaces it.
  vwWrite(text, "kept");
  vwSaveAs(app, frame, text, &dialog);
  ASSERT_TRUE(vwAnswer(app, dialog, IDNO));
  EXPECT_TRUE(IsWindow(dialog));
  EXPECT_EQ("kept", readWholeFile(text));
  PostMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
  ASSERT_TRUE(vwAnswer(app, dialog, IDYES));
  vwExportDone(frame, dialog);
  EXPECT_NE(std::string::npos, vwAscii(readWholeFile(text)).find("Page 1 of six"));

  // BMP: one file a page, 300 x 200 at the export resolution of 72 dpi.
  vwSaveAs(app, frame, bmp, &dialog);
  vwExportDone(frame, dialog);
  for (int p = 1; p <= 6; ++p) {
    std::string b = readWholeFile(folder + "\\out_" + std::to_string(p) + ".bmp");
    ASSERT_GE(b.size(), 54u) << p;
    EXPECT_EQ("BM", b.substr(0, 2));
    int32_t w, h;
    std::memcpy(&w, b.data() + 18, 4);
    std::memcpy(&h, b.data() + 22, 4);
    EXPECT_EQ(300, w);
    EXPECT_EQ(200, h);
  }
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((folder + "\\out_7.bmp").c_str()));
  // Its page files exist now: the question comes for them; No writes nothing.
  vwWrite(folder + "\\out_1.bmp", "kept");
  vwSaveAs(app, frame, bmp);
  // The viewer's own question, once the dialog has closed (it bears the
  // dialog's title: waiting for that title could find either).
  ASSERT_TRUE(vwAnswer(app, nullptr, IDNO));
  dialog = app.window("#32770", "Save As", hangLimit);  // the dialog again
  ASSERT_NE(nullptr, dialog);
  vwCancel(dialog);
  EXPECT_EQ("kept", readWholeFile(folder + "\\out_1.bmp"));

  // XML: the document's words in an XML file.
  vwSaveAs(app, frame, xml, &dialog);
  vwExportDone(frame, dialog);
  std::string x = readWholeFile(xml);
  EXPECT_NE(std::string::npos, x.find("<?xml")) << x.substr(0, 200);
  EXPECT_NE(std::string::npos, x.find("needle"));
  EXPECT_EQ(0, app.closeAndWait());
}


// Documents opened (dropped), paged and closed one after another leave the
// viewer's memory where the first ten had brought it. Twenty in the test
// run; PG_VIEWER_DOCS=100 gives the hundred of the release check.
TEST(PagoraViewerTest, OpeningPagingAndClosingDocumentsKeepsMemoryFlat) {
  freshProfile(false);
  Pagora app("");
  HWND frame = app.frame();
  ASSERT_NE(nullptr, frame);
  HANDLE process = app.process();
  std::vector<std::string> files;
  for (const char* name : {"find", "layout", "labelled", "pages", "print", "actions"})
    files.push_back(winPath(data + "/control/" + name + ".pdf"));
  for (const char* name : {"curves", "caps", "clip", "dashes"}) files.push_back(winPath(data + "/render/" + name + ".pdf"));
  int opened = 0;
  auto run = [&](int n) {
    for (int i = 0; i < n; ++i, ++opened) {
      const std::string& f = files[(size_t)opened % files.size()];
      ASSERT_TRUE(vwDrop(frame, f)) << f;
      std::vector<HWND> controls = childrenOfClass(frame, "ZPdfView");
      ASSERT_EQ(1u, controls.size()) << f;
      UpdateWindow(controls[0]);
      for (int id : {ID_NEXT_PAGE, ID_LAST_PAGE, ID_FIRST_PAGE}) {
        SendMessageA(frame, WM_COMMAND, id, 0);
        UpdateWindow(controls[0]);  // each page painted once
      }
      SendMessageA(frame, WM_COMMAND, ID_FILE_CLOSE, 0);
      ASSERT_EQ(0u, documentWindows(frame).size()) << f;
    }
  };
  int count = 20;
  if (const char* n = std::getenv("PG_VIEWER_DOCS")) count = std::atoi(n) > 0 ? std::atoi(n) : count;
  run(10);
  size_t before = processMemory(process);
  DWORD t0 = GetTickCount();
  run(count);
  size_t after = processMemory(process);
  std::printf("%d documents: %lu ms, memory %zu -> %zu bytes\n", count, (unsigned long)(GetTickCount() - t0), before,
              after);
  ASSERT_GT(before, 0u);
  EXPECT_LT(after, before + 2 * 1024 * 1024);
  EXPECT_EQ(0, app.closeAndWait());
}


// A one-page PDF whose open action goes to another file (the name as
// written in the PDF string).
void vwWriteLinkingPdf(const std::string& path, const std::string& target) {
  PdfTextWriter pdf;
  pdf.add("<< /Type /Catalog /Pages 2 0 R /OpenAction << /S /GoToR /F (" + target + ") /D [0 /Fit] >> >>");
  pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>");
  vwWrite(path, pdf.finish());
}

// A link to another PDF file opens it in place from the document's folder
// (not the viewer's working folder) or from the web server the document
// came from; network and device paths are refused and the document stays. One start opens every case, each document in a
// window of its own.
TEST(PagoraViewerTest, LinksToOtherFilesOpenFromTheDocumentsFolderOnly) {
  std::string folder = vwTempFolder("pagora-links-");
  CopyFileA(winPath(data + "/control/find.pdf").c_str(), (folder + "\\find.pdf").c_str(), FALSE);
  auto pdfString = [](const std::string& path) {  // backslashes doubled
    std::string out;
    for (char ch : path) out += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
    return out;
  };
  std::string existing = winPath(data + "/control/actions.pdf");
  struct Case {
    std::string file, target;  // the target as a PDF string
    bool opens;
  } cases[] = {
      {"relative.pdf", "find.pdf", true},  // beside the document: opens
      {"unc.pdf", pdfString("\\\\evil\\share\\x.pdf"), false},
      {"device.pdf", pdfString("\\\\.\\" + existing), false},  // would open an existing file
      {"long.pdf", pdfString("\\\\?\\" + existing), false},
  };
  // The test data's open-other.pdf goes to actions.pdf beside it; the
  // others are dropped on the frame together.
  std::vector<std::string> dropped;
  std::vector<std::string> want = {"actions.pdf"};
  for (const Case& c : cases) {
    std::string pdf = folder + "\\" + c.file;
    vwWriteLinkingPdf(pdf, c.target);
    dropped.push_back(pdf);
    want.push_back(c.opens ? "find.pdf" : c.file);
  }
  // A document read from a web server: its link to find.pdf opens
  // find.pdf on that server in its window (titled "/find"; "/web" stays
  // when refused).
  vwWriteLinkingPdf(folder + "\\web.pdf", "find.pdf");
  // One in a folder of the server ("/" in the PDF, read by the engine as a
  // backslash), and one whose link names a local file that exists: it
  // stays ("/webfile"), never a local file from a web document.
  vwWriteLinkingPdf(folder + "\\websub.pdf", "sub/find.pdf");
  vwWriteLinkingPdf(folder + "\\webfile.pdf", pdfString(existing));
  pgtest::LoopbackServer server({{"/docs/web.pdf", {"200 OK", "", readWholeFile(folder + "\\web.pdf")}},
                                 {"/docs/find.pdf", {"200 OK", "", readWholeFile(folder + "\\find.pdf")}},
                                 {"/docs/websub.pdf", {"200 OK", "", readWholeFile(folder + "\\websub.pdf")}},
                                 {"/docs/sub/find.pdf", {"200 OK", "", readWholeFile(folder + "\\find.pdf")}},
                                 {"/docs/webfile.pdf", {"200 OK", "", readWholeFile(folder + "\\webfile.pdf")}}});
  for (const char* name : {"web", "websub", "webfile"}) dropped.push_back(server.url("/docs/" + std::string(name) + ".pdf"));
  want.push_back("/find");
  want.push_back("/find");
  want.push_back("/webfile");
  Pagora app = freshStart(winPath(data + "/control/open-other.pdf"));
  HWND frame = app.frame();
  ASSERT_NE(nullptr, frame);
  ASSERT_TRUE(dropFiles(frame, dropped));
  // Each window's title begins with the name of the file it shows.
  std::string titles;
  auto shown = [&] {
    std::vector<HWND> windows = documentWindows(frame);
    titles.clear();
    for (HWND w : windows) titles += vwTitle(w) + "|";
    std::vector<bool> used(windows.size());
    for (const std::string& name : want) {
      bool found = false;
      for (size_t i = 0; i < windows.size() && !found; ++i)
        if (!used[i] && vwTitle(windows[i]).compare(0, name.size(), name) == 0) used[i] = found = true;
      if (!found) return false;
    }
    return windows.size() == want.size();
  };
  EXPECT_TRUE(waitFor(shown)) << titles;
  EXPECT_EQ(want.size(), childrenOfClass(frame, "ZPdfView").size());
  EXPECT_EQ(nullptr, app.window("#32770", nullptr, 300));  // nothing asked or reported
  EXPECT_TRUE(shown()) << titles;  // and nothing followed later
  EXPECT_EQ(0, app.closeAndWait());
}


// E-mail hands the document to the system's mail provider: here a provider
// of our own registered as the default mail client, which writes down what
// it received.
TEST(PagoraViewerTest, EmailAttachesTheDocumentFile) {
  freshProfile(false);
  std::string out = vwTempFolder("pagora-mail-") + "\\received.txt";
  DeleteFileA(out.c_str());
  SetEnvironmentVariableA("PG_TEST_MAIL_OUT", out.c_str());
  const char* clients = "Software\\Clients\\Mail";
  std::string previous = regText(HKEY_LOCAL_MACHINE, clients, nullptr);
  setRegText(HKEY_LOCAL_MACHINE, clients, nullptr, "PagoraTestMail");
  setRegText(HKEY_LOCAL_MACHINE, std::string(clients) + "\\PagoraTestMail", "DLLPath",
              (PG_TEST_MAIL_DLL[0] == '/' ? "Z:" : "") + winPath(PG_TEST_MAIL_DLL));
  std::string pdf = winPath(data + "/control/find.pdf");
  {
    Pagora app("\"" + pdf + "\"");
    HWND frame = nullptr;
    ASSERT_NE(nullptr, openedView(app, &frame));
    PostMessageA(frame, WM_COMMAND, ID_FILE_SEND_MAIL, 0);
    std::string got;
    waitFor([&] { return (got = readWholeFile(out)).find("name=") != std::string::npos; });
    EXPECT_NE(std::string::npos, got.find("files=1\n")) << got;
    EXPECT_NE(std::string::npos, got.find("path=" + pdf + "\n")) << got;
    EXPECT_NE(std::string::npos, got.find("name=find.pdf\n")) << got;
    EXPECT_NE(std::string::npos, got.find("subject=find.pdf\n")) << got;
    EXPECT_EQ(nullptr, app.window("#32770", nullptr, 300));  // no failure reported
    EXPECT_EQ(0, app.closeAndWait());
  }
  if (previous.front() == '(')
    RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, clients, nullptr);
  else
    setRegText(HKEY_LOCAL_MACHINE, clients, nullptr, previous);
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, (std::string(clients) + "\\PagoraTestMail").c_str());
  SetEnvironmentVariableA("PG_TEST_MAIL_OUT", nullptr);
}

}  // namespace
