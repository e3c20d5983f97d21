// The control as a real window on the test display: class registration,
// attach through messages, notifications to the parent, the painted page
// against the engine's own bitmap, two windows side by side, detaching in
// the middle of use, and the start-up files gone after shutdown.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "viewer/control/ControlPlatform.h"
#include "viewer/control/ControlState.h"
#include "viewer/control/DocRecord.h"
#include "viewer/control/HandleApi.h"
#include "viewer/control/PageLayout.h"
#include "viewer/control/SettingsLoader.h"
#include "viewer/control/TranslateDialog.h"
#include "viewer/control/ViewHost.h"
#include "viewer/control/ViewWindow.h"
#include "tests/support/ScratchFile.h"
#include "tests/viewer_control/ShownDocument.h"
#include "tests/viewer_control/Win32Pixels.h"

using namespace viewctl;

namespace {

std::vector<std::pair<UINT, intptr_t>> notices;

LRESULT CALLBACK parentProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NOTIFY) {
    const ControlNotify* n = reinterpret_cast<const ControlNotify*>(lp);
    notices.push_back({n->header.code, n->value});
    return 0;
  }
  if (msg == WM_COMMAND) return 77 + (LRESULT)wp;
  return DefWindowProcA(w, msg, wp, lp);
}

uint32_t rgbOf(uint32_t colorref) {
  return ((colorref & 0xFF) << 16) | (colorref & 0xFF00) | ((colorref >> 16) & 0xFF);
}

TEST(ViewWindowTest, WindowsShowDocumentsThroughTheMessages) {
  HINSTANCE inst = GetModuleHandleA(nullptr);
  ASSERT_NE(0, pdfRegisterViewClass(inst));
  WNDCLASSA again{};
  again.lpfnWndProc = DefWindowProcA;
  again.hInstance = inst;
  again.lpszClassName = viewClassName;
  again.style = CS_GLOBALCLASS;
  EXPECT_EQ(0, RegisterClassA(&again));  // registered already
  EXPECT_EQ(0, pdfRegisterViewClass(inst));  // a second start-up fails
  // Every cursor of the table exists; without the resources (this test
  // program has none) the link cursor is the system's hand.
  for (int i = 0; i < 10; ++i) EXPECT_NE(nullptr, controlCursor(i)) << i;
  EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(32649)), controlCursor(cursorLink));
  EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(32513)), controlCursor(cursorTextBeam));
  EXPECT_EQ(nullptr, controlCursor(10));
  std::string archive = controlState().dataArchivePath, folder = controlState().privateFolder;
  EXPECT_TRUE(fileExists(archive));  // written empty: the test program has no archive resource
  loadEngineSettings(nullptr);

  WNDCLASSA pc{};
  pc.lpfnWndProc = parentProc;
  pc.hInstance = inst;
  pc.lpszClassName = "ControlTestParent";
  ASSERT_NE(0, RegisterClassA(&pc));
  HWND parent = CreateWindowExA(0, "ControlTestParent", "parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1000,
                                700, nullptr, nullptr, inst, nullptr);
  ASSERT_NE(nullptr, parent);
  RECT ra{0, 0, 480, 600}, rb{490, 0, 970, 600};
  HWND a = pdfCreateViewWindow(parent, &ra, 11);
  HWND b = pdfCreateViewWindow(parent, &rb, 12);
  ASSERT_NE(nullptr, a);
  ASSERT_NE(nullptr, b);
  EXPECT_EQ(0x56830000, GetWindowLongA(a, GWL_STYLE) & 0x56830000);
  EXPECT_EQ(11, GetDlgCtrlID(a));

  std::string data = std::string(PG_TEST_DATA_DIR);
  DocHandle shapes = pdfOpenDocument((data + "/render/fill_rgb.pdf").c_str(), nullptr, nullptr);
  DocHandle info = pdfOpenDocument((data + "/render/info.pdf").c_str(), nullptr, nullptr);
  ASSERT_NE(nullptr, shapes);
  ASSERT_NE(nullptr, info);
  ASSERT_EQ(1, SendMessageA(a, msgAttach, 0, reinterpret_cast<LPARAM>(shapes)));
  ASSERT_EQ(1, SendMessageA(b, msgAttach, 0, reinterpret_cast<LPARAM>(info)));
  notices.clear();
  EXPECT_EQ(1, SendMessageA(a, msgGoToPage, 1, 72));
  ASSERT_EQ(1u, notices.size());
  EXPECT_EQ(notifyPage, notices[0].first);
  EXPECT_EQ(1, notices[0].second);
  SendMessageA(b, msgGoToPage, 2, 144);
  EXPECT_EQ(-1, SendMessageA(a, WM_KEYDOWN, 'Q', 0));
  EXPECT_EQ(0, SendMessageA(a, WM_KEYDOWN, VK_F3, 0));
  EXPECT_EQ(77 + 5, SendMessageA(a, WM_COMMAND, 5, 0));  // handed to the top-level window
  // With Shift or Alt held no key acts.
  BYTE keys[256];
  GetKeyboardState(keys);
  for (int held : {VK_SHIFT, VK_MENU}) {
    BYTE withKey[256];
    memcpy(withKey, keys, sizeof keys);
    withKey[held] = 0x80;
    SetKeyboardState(withKey);
    EXPECT_EQ(-1, SendMessageA(a, WM_KEYDOWN, VK_HOME, 0)) << held;
  }
  SetKeyboardState(keys);
  EXPECT_EQ(0, SendMessageA(a, WM_KEYDOWN, VK_HOME, 0));

  // A fit-width view follows the window's width.
  SendMessageA(b, msgGoToPage, 2, -2);
  int32_t mode = 0;
  LRESULT before = SendMessageA(b, msgGetZoom, 0, reinterpret_cast<LPARAM>(&mode));
  EXPECT_EQ(-2, mode);
  MoveWindow(b, rb.left, rb.top, 300, 600, TRUE);
  LRESULT after = SendMessageA(b, msgGetZoom, 0, 0);
  EXPECT_LT(after, before);
  EXPECT_NEAR((300 - 2 - 16) * 72.0 / 200, after, 2);  // client = window minus the border
  MoveWindow(b, rb.left, rb.top, rb.right - rb.left, 600, TRUE);
  SendMessageA(b, msgGoToPage, 2, 144);

  // Full screen and back with Esc: the parent comes back and hears the page.
  EXPECT_EQ(1, SendMessageA(b, msgDisplayMode, 2, 0));
  SetParent(b, nullptr);
  EXPECT_EQ(0, SendMessageA(b, WM_COMMAND, 5, 0));  // its own top-level window: not sent round in circles
  notices.clear();
  EXPECT_EQ(0, SendMessageA(b, WM_KEYDOWN, VK_ESCAPE, 0));
  EXPECT_EQ(parent, GetParent(b));
  EXPECT_EQ(1, SendMessageA(b, msgDisplayMode, 0, 0));
  ASSERT_EQ(1u, notices.size());
  EXPECT_EQ(notifyPage, notices[0].first);
  EXPECT_EQ(2, notices[0].second);

  // The painted page equals the engine's bitmap of the page at the view's zoom.
  int cw = 0, ch = 0, pw = 0, ph = 0;
  std::vector<uint32_t> shot = windowPixels(a, PixelSource::printClient, &cw, &ch);
  std::vector<uint32_t> ref = pagePixels(a, shapes, 1, 0, 72.0f, &pw, &ph);
  ASSERT_FALSE(ref.empty());
  int w72 = 0, h72 = 0;
  ASSERT_EQ(1, pdfGetPageSizeAtDpi(shapes, 1, 72.0f, &w72, &h72));
  EXPECT_NEAR(w72, pw, 1);
  EXPECT_NEAR(h72, ph, 1);
  ControlPoint origin{0, h72};  // the page's top-left corner in user space
  ASSERT_EQ(0, SendMessageA(a, msgPageToClient, 1, reinterpret_cast<LPARAM>(&origin)));
  ASSERT_LE(origin.x + pw, cw);
  ASSERT_LE(origin.y + ph, ch);
  int differing = 0, colored = 0;
  for (int y = 0; y < ph; ++y)
    for (int x = 0; x < pw; ++x) {
      uint32_t want = ref[(size_t)y * pw + x];
      if (shot[(size_t)(origin.y + y) * cw + origin.x + x] != want) ++differing;
      if (want != 0xFFFFFF) ++colored;
    }
  EXPECT_EQ(0, differing);  // exact: the same bitmap drawn twice
  EXPECT_GT(colored, pw * ph / 20);  // the fixture's shapes are there
  uint32_t background = rgbOf(controlState().colors[colorBackground - 1]);
  EXPECT_EQ(background, shot[0]);
  EXPECT_EQ(rgbOf(controlState().colors[colorPageFrame - 1]), shot[(size_t)(origin.y - 1) * cw + origin.x + 5]);

  // At the highest zoom only the visible part is rendered, and it shows.
  SendMessageA(a, msgGoToPage, 1, 1152);
  EXPECT_EQ(1152, SendMessageA(a, msgGetZoom, 0, 0));
  shot = windowPixels(a, PixelSource::printClient, &cw, &ch);
  int pagePixels = 0;
  for (int y = layoutMargin; y < ch; ++y)
    for (int x = layoutMargin; x < cw; ++x)
      if (shot[(size_t)y * cw + x] != background) ++pagePixels;
  EXPECT_EQ((cw - layoutMargin) * (ch - layoutMargin), pagePixels);
  SendMessageA(a, msgGoToPage, 1, 72);

  // Detaching A in the middle of use: B goes on, A paints only its background.
  EXPECT_EQ(reinterpret_cast<LRESULT>(shapes), SendMessageA(a, msgDetach, 0, 0));
  SetLastError(0);
  EXPECT_EQ(0, SendMessageA(a, msgGoToPage, 1, 0));
  EXPECT_EQ(errNoDocument, GetLastError());
  shot = windowPixels(a, PixelSource::printClient, &cw, &ch);
  int notBackground = 0;
  for (uint32_t p : shot)
    if (p != background) ++notBackground;
  EXPECT_EQ(0, notBackground);
  std::vector<uint32_t> shotB = windowPixels(b, PixelSource::printClient, &cw, &ch);
  int whiteB = 0;
  for (uint32_t p : shotB)
    if (p == 0xFFFFFF) ++whiteB;
  EXPECT_GT(whiteB, 300 * 250);  // page 2 of info.pdf at 144 dpi is 400 x 320 white pixels

  // Rendering a page of a document no window shows leaves no set-up behind;
  // the same document in B keeps B's.
  HDC dc = GetDC(b);
  HBITMAP page = pdfRenderPageBitmap(shapes, dc, 1, 90, 36.0f);
  ASSERT_NE(nullptr, page);
  DeleteObject(page);
  EXPECT_FALSE(shapes->renderPageSlice(1, 0, 0, 1, 1, 0, 72, 72, outputPurposeView, nullptr, nullptr));
  page = pdfRenderPageBitmap(info, dc, 3, 0, 36.0f);
  ASSERT_NE(nullptr, page);
  DeleteObject(page);
  EXPECT_TRUE(info->renderPageSlice(2, 0, 0, 1, 1, 0, 72, 72, outputPurposeView, nullptr, nullptr));
  SetLastError(0);
  EXPECT_EQ(nullptr, pdfRenderPageBitmap(info, dc, 4, 0, 72.0f));
  EXPECT_EQ(errBadPage, GetLastError());
  ReleaseDC(b, dc);

  // The same document in a second window, then the window destroyed: only
  // the copy goes.
  ASSERT_EQ(1, SendMessageA(a, msgAttach, 0, reinterpret_cast<LPARAM>(info)));
  EXPECT_EQ(1, findDocRecordByWindow(a)->isCopy);
  DestroyWindow(a);
  EXPECT_EQ(nullptr, findDocRecordByWindow(a));
  EXPECT_EQ(findDocRecordByHandle(info), findDocRecordByWindow(b));
  // Closing a shown document detaches its window.
  EXPECT_EQ(1, pdfCloseDocument(info));
  EXPECT_EQ(nullptr, findDocRecordByWindow(b));
  EXPECT_EQ(1, pdfCloseDocument(shapes));
  DestroyWindow(b);
  DestroyWindow(parent);
  EXPECT_EQ(0, controlState().instanceCount);

  EXPECT_NE(0, pdfUnregisterViewClass(inst));
  EXPECT_FALSE(fileExists(archive));
  EXPECT_FALSE(fileExists(folder));
}

struct Slice {
  int32_t page;
  ControlRect rect;
};
std::vector<Slice> slices;
void countSlice(void*, int32_t page, const ControlRect& rc) { slices.push_back({page, rc}); }

// Pixels of 'page' at 'dpi' (the engine's own bitmap) that differ from the
// screen where the control shows that page.
int differingFromEngine(HWND w, DocHandle doc, int page, float dpi, int* compared) {
  int cw = 0, ch = 0, pw = 0, ph = 0;
  std::vector<uint32_t> shot = windowPixels(w, PixelSource::screen, &cw, &ch);
  std::vector<uint32_t> ref = pagePixels(w, doc, page, 0, dpi, &pw, &ph);
  if (ref.empty()) return -1;
  int user = 0, uh = 0;
  pdfGetPageSizeAtDpi(doc, page, 72.0f, &user, &uh);
  ControlPoint o{0, uh};  // top-left corner in user space
  SendMessageA(w, msgPageToClient, (WPARAM)page, reinterpret_cast<LPARAM>(&o));
  int differing = 0;
  *compared = 0;
  for (int y = 0; y < ph; ++y)
    for (int x = 0; x < pw; ++x) {
      int sx = o.x + x, sy = o.y + y;
      if (sx < 0 || sy < 0 || sx >= cw || sy >= ch) continue;
      ++*compared;
      if (shot[(size_t)sy * cw + sx] != ref[(size_t)y * pw + x]) ++differing;
    }
  return differing;
}

TEST(ViewWindowTest, ScrollingRendersOnlyTheStripThatCameIntoView) {
  ShownDocument shown;
  ASSERT_NO_FATAL_FAILURE(
      showDocument(parentProc, "ControlTestParent", "scroll", {600, 500}, {400, 400}, 21, "layout.pdf", &shown));
  HWND parent = shown.parent, v = shown.view;
  DocHandle doc = shown.doc;
  SendMessageA(v, msgLayoutFlags, 0x35, 0);
  SendMessageA(v, msgGoToPage, 1, 144);  // pages at y 0, 306, 552, 758, 1164
  SetForegroundWindow(parent);
  RedrawWindow(v, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  UpdateWindow(v);  // the first paint showed the pages blank
  DocRecord* r = findDocRecordByWindow(v);
  ASSERT_NE(nullptr, r);
  EXPECT_EQ(1, r->vScrollShown);
  EXPECT_EQ(0, r->hScrollShown);
  int compared = 0;
  EXPECT_EQ(0, differingFromEngine(v, doc, 1, 144, &compared));
  EXPECT_GT(compared, 200 * 250);

  controlState().sliceRenderHook = countSlice;
  // Pending stop requests of a search and a print job outlive painting.
  controlState().findStopRequested = true;
  controlState().printCancelRequested = true;
  struct Step {
    WPARAM request;
    int rows;  // rows that come into view
  } steps[] = {{MAKEWPARAM(SB_THUMBTRACK, 5), 5}, {MAKEWPARAM(SB_LINEDOWN, 0), 120}, {MAKEWPARAM(SB_LINEUP, 0), 120}};
  RECT client;
  GetClientRect(v, &client);
  for (const Step& s : steps) {
    SCOPED_TRACE(LOWORD(s.request));
    slices.clear();
    SendMessageA(v, WM_VSCROLL, s.request, 0);
    ASSERT_FALSE(slices.empty());
    // Every slice lies in the strip: no slice is taller, and per page the
    // rendered rows never exceed the strip.
    int total = 0;
    for (const Slice& sl : slices) {
      int h = sl.rect.bottom - sl.rect.top;
      EXPECT_LE(h, s.rows);
      total += h;
    }
    EXPECT_LE(total, s.rows);
    // What the screen shows (moved and new pixels) is the engine's page.
    for (int page = 1; page <= 2; ++page) {
      EXPECT_EQ(0, differingFromEngine(v, doc, page, 144, &compared)) << page;
    }
  }
  controlState().sliceRenderHook = nullptr;
  EXPECT_TRUE(controlState().findStopRequested.exchange(false));
  EXPECT_TRUE(controlState().printCancelRequested.exchange(false));
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_POS;
  GetScrollInfo(v, SB_VERT, &si);
  EXPECT_EQ(5, si.nPos);

  // Wheel: one line step down in continuous layout; the parent hears the scroll.
  notices.clear();
  SendMessageA(v, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(short)-120), 0);
  GetScrollInfo(v, SB_VERT, &si);
  EXPECT_EQ(125, si.nPos);
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notifyScroll, notices.back().first);

  closeShown(shown);
}

int collectActions(const uint16_t*, int, AnnotLinkAction* action, int, void* data) {
  static_cast<std::vector<AnnotLinkAction*>*>(data)->push_back(action);
  return 1;
}

// Outline actions sent to a real window: go-to moves the view and the
// parent hears the page; printing fails plainly.
TEST(ViewWindowTest, ActionMessagesAndPrintThroughTheWindow) {
  ShownDocument shown;
  ASSERT_NO_FATAL_FAILURE(
      showDocument(parentProc, "ControlTestParent", "actions", {500, 500}, {400, 400}, 31, "actions.pdf", &shown));
  HWND v = shown.view;
  DocHandle doc = shown.doc;
  SendMessageA(v, msgGoToPage, 1, 72);
  std::vector<AnnotLinkAction*> actions;  // ToPage3, Next, Web, Launch, Other, Outside
  ASSERT_EQ(6, pdfEnumOutline(doc, collectActions, &actions));
  ASSERT_EQ(6u, actions.size());

  // The open action goes to page 2.
  notices.clear();
  EXPECT_EQ(0, SendMessageA(v, msgOpenAction, 0, 0));
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notifyPage, notices[0].first);
  EXPECT_EQ(2, notices[0].second);
  EXPECT_EQ(2, findDocRecordByWindow(v)->currentPage);

  EXPECT_EQ(3, SendMessageA(v, msgLinkTargetPage, 0, reinterpret_cast<LPARAM>(actions[0])));
  EXPECT_EQ(1, SendMessageA(v, msgLinkTargetPage, 0, reinterpret_cast<LPARAM>(actions[4])));
  notices.clear();
  EXPECT_EQ(0, SendMessageA(v, msgLinkAction, 0, reinterpret_cast<LPARAM>(actions[0])));
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notifyPage, notices[0].first);
  EXPECT_EQ(3, notices[0].second);
  EXPECT_EQ(3, findDocRecordByWindow(v)->currentPage);
  notices.clear();
  EXPECT_EQ(0, SendMessageA(v, msgLinkAction, 0, reinterpret_cast<LPARAM>(actions[1])));  // NextPage
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(4, notices[0].second);
  notices.clear();
  EXPECT_EQ(0, SendMessageA(v, msgLinkAction, 0, reinterpret_cast<LPARAM>(actions[3])));  // Launch
  ASSERT_EQ(1u, notices.size());
  EXPECT_EQ(notifyLaunch, notices[0].first);
  SetLastError(0);
  EXPECT_EQ(-1, SendMessageA(v, msgLinkAction, 0, 0));
  EXPECT_EQ(errInvalidParameter, GetLastError());

  closeShown(shown);
}

// A bookmark in Fit Page after a zoom that needed both bars: the window
// shows no horizontal bar, in single page and continuous layout alike (a
// bar set while hidden came back with the range of the earlier zoom).
TEST(ViewWindowTest, BookmarkInFitPageShowsNoStaleScrollBar) {
  ShownDocument shown;
  ASSERT_NO_FATAL_FAILURE(
      showDocument(parentProc, "ControlTestParent", "bars", {500, 500}, {400, 400}, 32, "actions.pdf", &shown));
  HWND v = shown.view;
  std::vector<AnnotLinkAction*> actions;  // ToPage3, Next, ...
  ASSERT_EQ(6, pdfEnumOutline(shown.doc, collectActions, &actions));
  auto hasBar = [&](LONG bar) { return (GetWindowLongA(v, GWL_STYLE) & bar) != 0; };
  for (uint16_t flags : {0x31, 0x35}) {
    SCOPED_TRACE(flags);
    SendMessageA(v, msgLayoutFlags, flags, 0);
    SendMessageA(v, msgGoToPage, 1, 288);  // 800 x 1200 pixels
    ASSERT_TRUE(hasBar(WS_HSCROLL));
    SendMessageA(v, WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 200), 0);
    SendMessageA(v, msgGoToPage, 1, -3);
    ASSERT_FALSE(hasBar(WS_HSCROLL));
    EXPECT_EQ(0, SendMessageA(v, msgLinkAction, 0, reinterpret_cast<LPARAM>(actions[0])));
    EXPECT_EQ(3, findDocRecordByWindow(v)->currentPage);
    EXPECT_FALSE(hasBar(WS_HSCROLL));
    EXPECT_EQ(flags == 0x35, hasBar(WS_VSCROLL));
  }
  closeShown(shown);
}

// The frame as painted: all sides in the background colour, the record's
// sides in the border colour; the frame timer then gives them the colour
// of the keyboard focus.
TEST(ViewWindowTest, PaintedFrameTakesTheBorderColour) {
  ShownDocument shown;
  ASSERT_NO_FATAL_FAILURE(
      showDocument(parentProc, "ControlTestParent", "frame", {500, 500}, {300, 300}, 33, "layout.pdf", &shown));
  HWND v = shown.view;
  ControlState& st = controlState();
  uint32_t saved[6];
  std::copy(std::begin(st.colors), std::end(st.colors), saved);
  const uint32_t background = 0x505050, border = 0x112233, focus = 0x445566, hover = 0x778899;
  SendMessageA(v, msgSetColor, colorBackground, background);
  SendMessageA(v, msgSetColor, colorBorder, border);
  SendMessageA(v, msgSetColor, colorBorderFocus, focus);
  SendMessageA(v, msgSetColor, colorBorderHover, hover);
  SendMessageA(v, msgBorderSides, 1 | 2, 0);  // left and top
  SetForegroundWindow(shown.parent);
  SetFocus(v);
  // The frame's middle pixel on each side: left, top, right, bottom.
  auto sides = [&] {
    RECT wr;
    GetWindowRect(v, &wr);
    int w = wr.right - wr.left, h = wr.bottom - wr.top;
    HDC dc = GetWindowDC(v);
    std::vector<uint32_t> px = pgwin::dcPixels(dc, 0, 0, w, h);
    ReleaseDC(v, dc);
    return std::vector<uint32_t>{px[(size_t)(h / 2) * w], px[(size_t)w / 2], px[(size_t)(h / 2) * w + w - 1],
                                 px[(size_t)(h - 1) * w + w / 2]};
  };
  auto pumpUntil = [](const std::function<bool()>& done) {
    for (int i = 0; i < 400 && !done(); ++i) {
      MSG m;
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
      Sleep(5);
    }
    return done();
  };
  ASSERT_TRUE(pumpUntil([&] { return sides()[0] == rgbOf(focus); }));
  RedrawWindow(v, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_EQ((std::vector<uint32_t>{rgbOf(border), rgbOf(border), rgbOf(background), rgbOf(background)}), sides());
  EXPECT_TRUE(pumpUntil([&] { return sides()[0] == rgbOf(focus); }));
  EXPECT_EQ((std::vector<uint32_t>{rgbOf(focus), rgbOf(focus), rgbOf(background), rgbOf(background)}), sides());
  for (int i = 0; i < 6; ++i) setControlColor(i + 1, saved[i]);
  closeShown(shown);
}

TEST(ViewWindowTest, DialogTextsComeFromTheTranslationSections) {
  std::string ini = scratchDir() + "pg-control-lang.ini";
  FILE* f = fopen(ini.c_str(), "wb");
  ASSERT_NE(nullptr, f);
  fputs("[FindDlg.Lang.Deutsch]\r\nCaption=Suchen\r\nFindWhat=Suchen nach:\r\nDirection=oben,unten\r\n"
        "[General.Lang.Deutsch]\r\nCancel=Abbrechen\r\nHelp=Hilfe\r\nChangeOkCancel=yes\r\n",
        f);
  fclose(f);
  ControlState& st = controlState();
  std::string savedPath = st.translationIniPath, savedLanguage = st.translationLanguage;
  st.translationIniPath = ini;
  st.translationLanguage = "Deutsch";

  HINSTANCE inst = GetModuleHandleA(nullptr);
  HWND dlg = CreateWindowExA(0, "STATIC", "Find", WS_OVERLAPPEDWINDOW, 0, 0, 400, 200, nullptr, nullptr, inst, nullptr);
  ASSERT_NE(nullptr, dlg);
  auto child = [&](const char* cls, const char* text, int id, int x, DWORD style) {
    return CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, 10, 80, 100, dlg,
                           reinterpret_cast<HMENU>((INT_PTR)id), inst, nullptr);
  };
  HWND ok = child("BUTTON", "OK", IDOK, 10, 0);
  HWND cancel = child("BUTTON", "Cancel", IDCANCEL, 100, 0);
  child("BUTTON", "Help", 9, 190, 0);
  child("STATIC", "Find what:", 100, 280, 0);
  HWND combo = child("COMBOBOX", "", 102, 10, CBS_DROPDOWNLIST);
  SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("up"));
  static const TranslationKey keys[] = {{"FindWhat", 100}, {"Direction", 102}};
  translateDialog(dlg, "FindDlg.Lang.%s", keys, 2);

  char text[64];
  GetWindowTextA(dlg, text, sizeof text);
  EXPECT_STREQ("Suchen", text);
  GetDlgItemTextA(dlg, 100, text, sizeof text);
  EXPECT_STREQ("Suchen nach:", text);
  GetDlgItemTextA(dlg, IDCANCEL, text, sizeof text);
  EXPECT_STREQ("Abbrechen", text);
  GetDlgItemTextA(dlg, 9, text, sizeof text);
  EXPECT_STREQ("Hilfe", text);
  EXPECT_EQ(2, SendMessageA(combo, CB_GETCOUNT, 0, 0));
  RECT rok, rcancel;
  GetWindowRect(ok, &rok);
  GetWindowRect(cancel, &rcancel);
  MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&rok), 2);
  MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&rcancel), 2);
  EXPECT_EQ(100, rok.left);  // OK and Cancel traded places
  EXPECT_EQ(10, rcancel.left);

  // Another language without sections leaves the texts alone.
  st.translationLanguage = "Dansk";
  SetWindowTextA(dlg, "Find");
  translateDialog(dlg, "FindDlg.Lang.%s", keys, 2);
  GetWindowTextA(dlg, text, sizeof text);
  EXPECT_STREQ("Find", text);

  DestroyWindow(dlg);
  st.translationIniPath = savedPath;
  st.translationLanguage = savedLanguage;
  DeleteFileA(ini.c_str());
}


// The pixels of a page as a DIB section of 32 bits, blue, green, red and 0.
std::vector<uint32_t> sectionPixels(HBITMAP section, int* width, int* height) {
  DIBSECTION ds{};
  if (GetObjectA(section, sizeof ds, &ds) != sizeof ds || ds.dsBm.bmBitsPixel != 32 || !ds.dsBm.bmBits) return {};
  *width = ds.dsBm.bmWidth;
  *height = ds.dsBm.bmHeight;
  const uint32_t* p = static_cast<const uint32_t*>(ds.dsBm.bmBits);
  return std::vector<uint32_t>(p, p + (size_t)ds.dsBm.bmWidth * ds.dsBm.bmHeight);
}

double sectionMsNow() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return (double)c.QuadPart * 1000.0 / (double)f.QuadPart;
}

// A page as the Pages pane keeps it, made in a DIB section straight from
// the engine's bitmap: the same pixels as the device bitmap read back (the
// way thumbnails were made before), top row first, for documents shown in
// a window and not, at thumbnail resolutions and rotations. The figure of
// the two ways' time per thumbnail is logged.
TEST(ViewWindowTest, PageSectionsHoldTheDeviceBitmapsPixels) {
  ShownDocument shown;
  ASSERT_NO_FATAL_FAILURE(
      showDocument(parentProc, "ControlTestParent", "sections", {500, 500}, {400, 400}, 31, "layout.pdf", &shown));
  DocHandle colors = pdfOpenDocument((std::string(PG_TEST_DATA_DIR) + "/render/fill_rgb.pdf").c_str(), nullptr, nullptr);
  ASSERT_NE(nullptr, colors);
  HDC dc = GetDC(shown.view);
  struct Case {
    DocHandle doc;
    int page, rotation;
    float dpi;
  } cases[] = {{colors, 1, 0, 75.6f}, {colors, 1, 90, 36.0f}, {colors, 1, 270, 8.3f},
               {shown.doc, 1, 0, 75.6f}, {shown.doc, 3, 180, 28.2f}, {shown.doc, 5, 90, 46.8f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "page " << c.page << " at " << c.dpi << " dpi, rotation " << c.rotation);
    int rw = 0, rh = 0, w = -1, h = -1, sw = 0, sh = 0;
    std::vector<uint32_t> ref = pagePixels(shown.view, c.doc, c.page, c.rotation, c.dpi, &rw, &rh);
    ASSERT_FALSE(ref.empty());
    HBITMAP section = pdfRenderPageSection(c.doc, dc, c.page, c.rotation, c.dpi, &w, &h);
    ASSERT_NE(nullptr, section);
    std::vector<uint32_t> got = sectionPixels(section, &sw, &sh);
    DeleteObject(section);
    EXPECT_EQ(rw, w);
    EXPECT_EQ(rh, h);
    EXPECT_EQ(w, sw);
    EXPECT_EQ(h, sh);
    ASSERT_EQ(ref.size(), got.size());
    int differing = 0, inked = 0;
    for (size_t i = 0; i < ref.size(); ++i) {
      if (ref[i] != got[i]) ++differing;
      if (got[i] != 0xFFFFFF) ++inked;
    }
    EXPECT_EQ(0, differing);  // the fourth byte too: 0 in both
    EXPECT_GT(inked, (int)got.size() / 50);
  }
  // A document not shown leaves no set-up behind; refused requests set the
  // control's errors and leave the size alone.
  EXPECT_FALSE(colors->renderPageSlice(1, 0, 0, 1, 1, 0, 72, 72, outputPurposeView, nullptr, nullptr));
  int w = -1, h = -1;
  SetLastError(0);
  EXPECT_EQ(nullptr, pdfRenderPageSection(colors, dc, 2, 0, 72.0f, &w, &h));
  EXPECT_EQ(errBadPage, GetLastError());
  EXPECT_EQ(nullptr, pdfRenderPageSection(colors, dc, 1, 0, 0.0f, &w, &h));
  EXPECT_EQ(errInvalidParameter, GetLastError());
  EXPECT_EQ(nullptr, pdfRenderPageSection(colors, nullptr, 1, 0, 72.0f, &w, &h));
  EXPECT_EQ(errInvalidParameter, GetLastError());
  EXPECT_EQ(-1, w);
  EXPECT_EQ(-1, h);

  // A spare section of the page's size is filled and handed back; one of
  // another size stays the caller's.
  HBITMAP first = pdfRenderPageSection(colors, dc, 1, 0, 36.0f, &w, &h);
  ASSERT_NE(nullptr, first);
  int fw = 0, fh = 0, ow = 0, oh = 0;
  std::vector<uint32_t> want = sectionPixels(first, &fw, &fh);
  DeleteObject(first);
  HBITMAP spare = pdfRenderPageSection(shown.doc, dc, 2, 0, 36.0f, &ow, &oh);
  ASSERT_NE(nullptr, spare);
  ASSERT_NE(fw, ow);
  HBITMAP other = pdfRenderPageSection(colors, dc, 1, 0, 36.0f, &w, &h, &spare);
  EXPECT_NE(nullptr, spare);
  EXPECT_NE(spare, other);
  DeleteObject(other);
  DeleteObject(spare);
  spare = pdfRenderPageSection(colors, dc, 1, 180, 36.0f, &ow, &oh);  // the same size, other pixels
  ASSERT_NE(nullptr, spare);
  ASSERT_NE(want, sectionPixels(spare, &ow, &oh));
  HBITMAP held = spare;
  HBITMAP again = pdfRenderPageSection(colors, dc, 1, 0, 36.0f, &w, &h, &spare);
  EXPECT_EQ(held, again);
  EXPECT_EQ(nullptr, spare);
  int aw = 0, ah = 0;
  EXPECT_EQ(want, sectionPixels(again, &aw, &ah));
  DeleteObject(again);

  // The figure: a thumbnail of 200 x 300 pixels (the Pages pane's largest
  // cells hold 210 x 273) made the former way (a device bitmap, then a
  // section and the pixels read back), as a new section and into a spare
  // one, in turn. Most of the first two is the first writes to fresh memory.
  const int rounds = 40;
  double former = 0, fresh = 0, reused = 0;
  HBITMAP kept = nullptr;
  for (int i = 0; i < rounds; ++i) {
    double t0 = sectionMsNow();
    HBITMAP ddb = pdfRenderPageBitmap(shown.doc, dc, 1, 0, 144.0f);
    BITMAP bm{};
    GetObjectA(ddb, sizeof bm, &bm);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = bm.bmWidth;
    bi.bmiHeader.biHeight = -bm.bmHeight;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP copy = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    EXPECT_EQ(bm.bmHeight, GetDIBits(dc, ddb, 0, (UINT)bm.bmHeight, bits, &bi, DIB_RGB_COLORS));
    DeleteObject(ddb);
    double t1 = sectionMsNow();
    HBITMAP section = pdfRenderPageSection(shown.doc, dc, 1, 0, 144.0f, &w, &h);
    double t2 = sectionMsNow();
    HBITMAP into = pdfRenderPageSection(shown.doc, dc, 1, 0, 144.0f, &w, &h, &kept);
    double t3 = sectionMsNow();
    EXPECT_NE(nullptr, section);
    EXPECT_TRUE(i == 0 || !kept);
    DeleteObject(copy);
    DeleteObject(section);
    kept = into;
    former += t1 - t0;
    fresh += t2 - t1;
    reused += t3 - t2;
  }
  DeleteObject(kept);
  std::printf("thumbnail of %d x %d pixels: device bitmap and copy %.3f ms, new section %.3f ms, spare section %.3f ms "
              "(mean of %d each)\n",
              w, h, former / rounds, fresh / rounds, reused / rounds, rounds);
  ReleaseDC(shown.view, dc);
  EXPECT_EQ(1, pdfCloseDocument(colors));
  closeShown(shown);
}

}  // namespace
