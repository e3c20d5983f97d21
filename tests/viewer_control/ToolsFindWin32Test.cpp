// Find, selection, clipboard and links on a real control window: a search
// across pages cancelled from its progress, one that finds and highlights,
// every hit, a detach from inside a progress message, the clipboard's text
// and picture read back, and link clicks by synthetic mouse input.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "viewer/control/ControlState.h"
#include "viewer/control/DocRecord.h"
#include "viewer/control/HandleApi.h"
#include "viewer/control/SettingsLoader.h"
#include "viewer/control/ViewWindow.h"
#include "tests/viewer_control/ShownDocument.h"
#include "tests/viewer_control/Win32Pixels.h"

using namespace viewctl;

namespace {

constexpr UINT progressMessage = 1025;

struct Progress {
  WPARAM wp;
  LPARAM lp;
  bool sent;  // synchronously (else posted)
};
std::vector<Progress> progress;
std::vector<std::pair<UINT, intptr_t>> notes;
std::vector<std::string> shellOpened;
HWND control = nullptr;
// What the progress window does at the first "searching" message.
enum class OnFirst { nothing, cancel, escape, detach } onFirst = OnFirst::nothing;

LRESULT CALLBACK notifyProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == progressMessage) {
    bool sent = InSendMessage() != FALSE;
    progress.push_back({wp, lp, sent});
    if (lp == 1 && onFirst != OnFirst::nothing) {
      OnFirst what = onFirst;
      onFirst = OnFirst::nothing;
      if (what == OnFirst::cancel) SendMessageA(control, 1037, (WPARAM)-4, 0);
      if (what == OnFirst::escape) SendMessageA(control, WM_KEYDOWN, VK_ESCAPE, 0);
      if (what == OnFirst::detach) SendMessageA(control, 1026, 0, 1);
    }
    return 0;
  }
  if (msg == WM_NOTIFY) {
    const ControlNotify* n = reinterpret_cast<const ControlNotify*>(lp);
    notes.push_back({n->header.code, n->value});
    return 0;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

// Pumps messages until the search's final progress message (lParam 0)
// arrives; false after 20 seconds.
bool pumpUntilFinished() {
  DWORD start = GetTickCount();
  while (GetTickCount() - start < 20000) {
    for (const Progress& p : progress)
      if (p.lp == 0 && !p.sent) return true;
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return false;
}

void pump(DWORD ms) {
  DWORD start = GetTickCount();
  while (GetTickCount() - start < ms) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    Sleep(5);
  }
}

class ToolsFindWindowTest : public ::testing::Test, protected ShownDocument {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(
        showDocument(notifyProc, "ToolsFindTestWindow", "tools", {700, 600}, {500, 400}, 31, "find.pdf", this));
    control = view;
    SendMessageA(control, 1029, 1, 72);
    SetForegroundWindow(parent);
    UpdateWindow(control);  // the first paint shows the page blank and asks for another
    UpdateWindow(control);
    // Progress to the parent with message 1025, without opening the dialog.
    SendMessageA(control, 1037, 0x10000 | progressMessage, reinterpret_cast<LPARAM>(parent));
    progress.clear();
    notes.clear();
    shellOpened.clear();
    controlState().shellOpenHook = [](void*, const char* a) { shellOpened.push_back(a); };
  }
  void TearDown() override {
    controlState().shellOpenHook = nullptr;
    if (doc) pdfCloseDocument(doc);
    DestroyWindow(control);
    DestroyWindow(parent);
    control = nullptr;
    EXPECT_NE(0, pdfUnregisterViewClass(inst));
  }
  void setText(const wchar_t* t) {
    std::vector<uint16_t> units(t, t + wcslen(t));
    units.push_back(0);
    SendMessageA(control, 1037, (WPARAM)-3, reinterpret_cast<LPARAM>(units.data()));
  }
  POINT clientOf(int page, int ux, int uy) {
    ControlPoint p{ux, uy};
    SendMessageA(control, 1038, (WPARAM)page, reinterpret_cast<LPARAM>(&p));
    return POINT{p.x, p.y};
  }
  void mouse(UINT msg, POINT p, WPARAM keys = 0) { SendMessageA(control, msg, keys, MAKELPARAM(p.x, p.y)); }

};

TEST_F(ToolsFindWindowTest, FindAcrossPagesCancelHitAndEveryHit) {
  // Cancelled from its first progress message: it ends before the last page.
  setText(L"zebra");
  onFirst = OnFirst::cancel;
  ASSERT_EQ(0, SendMessageA(control, 1037, (WPARAM)-1, 1));
  EXPECT_FALSE(IsWindowEnabled(parent));  // until the search has ended
  ASSERT_TRUE(pumpUntilFinished());
  int searching = 0;
  for (const Progress& p : progress) searching += p.lp == 1;
  EXPECT_GE(searching, 1);
  EXPECT_LT(searching, 6);
  EXPECT_EQ(0u, progress.back().wp);
  EXPECT_TRUE(IsWindowEnabled(parent));
  EXPECT_FALSE(controlState().findStopRequested);

  // The Esc key stops it the same way.
  progress.clear();
  onFirst = OnFirst::escape;
  ASSERT_EQ(0, SendMessageA(control, 1037, (WPARAM)-1, 1));
  ASSERT_TRUE(pumpUntilFinished());
  searching = 0;
  for (const Progress& p : progress) searching += p.lp == 1;
  EXPECT_LT(searching, 6);
  EXPECT_TRUE(IsWindowEnabled(parent));

  // Found on page 2: the view goes there, the hit shows highlighted.
  progress.clear();
  setText(L"needle");
  ASSERT_EQ(0, SendMessageA(control, 1037, (WPARAM)-1, 1));
  ASSERT_TRUE(pumpUntilFinished());
  EXPECT_EQ(2u, progress.back().wp);
  EXPECT_TRUE(progress.front().sent);  // progress without the dialog is sent
  EXPECT_TRUE(IsWindowEnabled(parent));
  ControlRect bounds{};
  EXPECT_EQ(2, SendMessageA(control, 1052, 0, reinterpret_cast<LPARAM>(&bounds)));
  RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  int cw = 0, ch = 0;
  std::vector<uint32_t> shot = windowPixels(control, PixelSource::screen, &cw, &ch);
  POINT a = clientOf(2, bounds.left, bounds.top), b = clientOf(2, bounds.right, bounds.bottom);
  int highlighted = 0, total = 0;
  for (int y = std::min(a.y, b.y); y < std::max(a.y, b.y); ++y)
    for (int x = a.x; x < b.x; ++x) {
      if (x < 0 || y < 0 || x >= cw || y >= ch) continue;
      ++total;
      highlighted += shot[(size_t)y * cw + x] == 0x00007F;  // white XOR the highlight colour
    }
  EXPECT_GT(total, 100);
  EXPECT_GT(highlighted, total / 4);

  // Every hit: one synchronous message per hit, then the window is usable.
  progress.clear();
  SendMessageA(control, 1034, 0, 0);  // from the start of the page, not after the hit
  ASSERT_EQ(0, SendMessageA(control, 1037, (WPARAM)-5, 1));
  ASSERT_TRUE(pumpUntilFinished());
  int hits = 0;
  for (const Progress& p : progress) hits += p.sent && (p.wp >> 16) != 0;
  EXPECT_EQ(3, hits);
  EXPECT_TRUE(IsWindowEnabled(parent));
}

TEST_F(ToolsFindWindowTest, DetachFromInsideAProgressMessage) {
  setText(L"zebra");
  SendMessageA(control, 1029, 4, 72);
  onFirst = OnFirst::detach;
  ASSERT_EQ(0, SendMessageA(control, 1037, (WPARAM)-1, 1));
  ASSERT_TRUE(pumpUntilFinished());  // does not hang
  EXPECT_EQ(4u, progress.back().wp);  // the page the detach reported
  EXPECT_EQ(nullptr, findDocRecordByWindow(control));
  pump(100);  // the late message 1281 finds no record
  EXPECT_TRUE(IsWindowEnabled(parent));
  ASSERT_EQ(1, SendMessageA(control, 1025, 0, reinterpret_cast<LPARAM>(doc)));
}

TEST_F(ToolsFindWindowTest, ClipboardTextAndPicture) {
  SendMessageA(control, 1029, 2, 72);
  ControlRect line{10, 110, 290, 135};
  ASSERT_EQ(0, SendMessageA(control, 1053, 2, reinterpret_cast<LPARAM>(&line)));
  const std::wstring want = L"a needle and a needle\r\n";
  EXPECT_EQ((LRESULT)(want.size() + 1) * 2, SendMessageA(control, 1035, 0, 0));  // with the terminator
  ASSERT_TRUE(OpenClipboard(parent));
  HANDLE h = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(nullptr, h);
  std::wstring got(static_cast<const wchar_t*>(GlobalLock(h)));
  GlobalUnlock(h);
  CloseClipboard();
  EXPECT_EQ(want, got);

  // A snapshot drag: the picture on the clipboard is that part of the page.
  SendMessageA(control, 1044, 5, 0);
  POINT from = clientOf(2, 10, 190), to = clientOf(2, 110, 140);
  mouse(WM_MOUSEMOVE, from);
  mouse(WM_LBUTTONDOWN, from, MK_LBUTTON);
  mouse(WM_MOUSEMOVE, to, MK_LBUTTON);
  mouse(WM_LBUTTONUP, to);
  EXPECT_FALSE(IsWindowEnabled(control));  // the flash
  for (DWORD start = GetTickCount(); !IsWindowEnabled(control) && GetTickCount() - start < 30000;) pump(20);
  EXPECT_TRUE(IsWindowEnabled(control));
  ASSERT_TRUE(OpenClipboard(parent));
  HBITMAP pic = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
  ASSERT_NE(nullptr, pic);
  int pw = 0, ph = 0, rw = 0, rh = 0;
  std::vector<uint32_t> picture = bitmapPixels(pic, &pw, &ph);
  CloseClipboard();
  EXPECT_EQ(to.x - from.x, pw);
  EXPECT_EQ(to.y - from.y, ph);
  std::vector<uint32_t> ref = pagePixels(control, doc, 2, 0, 72.0f, &rw, &rh);
  ASSERT_FALSE(ref.empty());
  int differing = 0, dark = 0;
  for (int y = 0; y < ph; ++y)
    for (int x = 0; x < pw; ++x) {
      uint32_t expected = ref[(size_t)(10 + y) * rw + 10 + x];  // the drag began at page pixel (10, 10)
      differing += picture[(size_t)y * pw + x] != expected;
      dark += expected < 0x808080;
    }
  EXPECT_EQ(0, differing);
  EXPECT_GT(dark, 50);  // "Page 2 of six" is in it
}

TEST_F(ToolsFindWindowTest, LinkClicksGiveTheirEventsAndRefusedOnesNone) {
  struct Case {
    int ux, uy;
    const char* opened;  // nullptr: no shell call
    int page;            // current page afterwards
  } cases[] = {
      {40, 30, nullptr, 3},                     // go to page 3
      {100, 30, "http://example.com/x", 1},     // web link
      {160, 30, nullptr, 1},                    // javascript: refused
      {220, 30, nullptr, 1},                    // file: refused
      {100, 124, "http://www.example.com", 1},  // web address in the text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ux);
    SendMessageA(control, 1029, 1, 72);
    UpdateWindow(control);  // painted: the engine knows the page's links
    notes.clear();
    shellOpened.clear();
    POINT p = clientOf(1, c.ux, c.uy);
    mouse(WM_MOUSEMOVE, p);
    mouse(WM_LBUTTONDOWN, p, MK_LBUTTON);
    mouse(WM_LBUTTONUP, p);
    if (c.opened) {
      ASSERT_EQ(1u, shellOpened.size());
      EXPECT_EQ(c.opened, shellOpened[0]);
    } else {
      EXPECT_TRUE(shellOpened.empty());
    }
    EXPECT_EQ(c.page, findDocRecordByWindow(control)->currentPage);
    bool pageNote = false;
    for (auto& n : notes) {
      EXPECT_NE(notifyOpenFile, n.first);
      EXPECT_NE(notifyLaunch, n.first);
      pageNote |= n.first == notifyPage && n.second == 3;
    }
    EXPECT_EQ(c.page == 3, pageNote);
  }
}

TEST_F(ToolsFindWindowTest, SelectAllCollectsThePagesAsTheyArePainted) {
  ASSERT_EQ(1, SendMessageA(control, 1034, 1, 0));
  DocRecord* r = findDocRecordByWindow(control);
  EXPECT_EQ(-1, r->selectionPage);
  UpdateWindow(control);
  EXPECT_EQ(1, SendMessageA(control, 1033, 0, 0));
  EXPECT_FALSE(r->pageSlots[0].selectionRects.empty());
  EXPECT_TRUE(r->pageSlots[2].selectionRects.empty());  // never painted
  int cw = 0, ch = 0, highlighted = 0;
  std::vector<uint32_t> shot = windowPixels(control, PixelSource::screen, &cw, &ch);
  for (uint32_t p : shot) highlighted += p == 0x00007F;
  EXPECT_GT(highlighted, 500);
  // Deselecting repaints without the highlight.
  ASSERT_EQ(1, SendMessageA(control, 1034, 0, 0));
  UpdateWindow(control);
  shot = windowPixels(control, PixelSource::screen, &cw, &ch);
  highlighted = 0;
  for (uint32_t p : shot) highlighted += p == 0x00007F;
  EXPECT_EQ(0, highlighted);
}

TEST_F(ToolsFindWindowTest, TextSelectAndHandDragsByMouse) {
  SendMessageA(control, 1029, 2, 72);
  SendMessageA(control, 1044, 2, 0);
  POINT from = clientOf(2, 10, 135), to = clientOf(2, 290, 110);
  mouse(WM_MOUSEMOVE, from);
  mouse(WM_LBUTTONDOWN, from, MK_LBUTTON);
  mouse(WM_MOUSEMOVE, to, MK_LBUTTON);
  mouse(WM_LBUTTONUP, to);
  EXPECT_EQ(1, SendMessageA(control, 1033, 0, 0));
  RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  int cw = 0, ch = 0, highlighted = 0;
  std::vector<uint32_t> shot = windowPixels(control, PixelSource::screen, &cw, &ch);
  for (uint32_t p : shot) highlighted += p == 0x00007F;
  EXPECT_GT(highlighted, 300);

  // The hand drags the page: both bars follow the pointer, the screen
  // shows the engine's page where it now lies.
  SendMessageA(control, 1034, 0, 0);
  SendMessageA(control, 1029, 1, 288);
  SendMessageA(control, 1029, 2, 288);  // another page: from its top-left corner
  SendMessageA(control, 1044, 1, 0);
  SCROLLINFO h{}, v{};
  h.cbSize = v.cbSize = sizeof h;
  h.fMask = v.fMask = SIF_POS;
  POINT p{200, 200};
  mouse(WM_MOUSEMOVE, p);
  mouse(WM_LBUTTONDOWN, p, MK_LBUTTON);
  mouse(WM_MOUSEMOVE, POINT{p.x - 60, p.y - 40}, MK_LBUTTON);
  mouse(WM_LBUTTONUP, POINT{p.x - 60, p.y - 40});
  GetScrollInfo(control, SB_HORZ, &h);
  GetScrollInfo(control, SB_VERT, &v);
  EXPECT_EQ(60, h.nPos);
  EXPECT_EQ(40, v.nPos);
  UpdateWindow(control);
  shot = windowPixels(control, PixelSource::screen, &cw, &ch);
  int pw = 0, ph = 0;
  std::vector<uint32_t> ref = pagePixels(control, doc, 2, 0, 288.0f, &pw, &ph);
  POINT o = clientOf(2, 0, 200);
  int differing = 0, compared = 0;
  for (int y = 0; y < ph; ++y)
    for (int x = 0; x < pw; ++x) {
      int sx = o.x + x, sy = o.y + y;
      if (sx < 0 || sy < 0 || sx >= cw || sy >= ch) continue;
      ++compared;
      differing += shot[(size_t)sy * cw + sx] != ref[(size_t)y * pw + x];
    }
  EXPECT_GT(compared, 300 * 250);
  EXPECT_EQ(0, differing);
}

// The Find dialog, driven from a timer inside its modal loop: typing a
// text, Find Next, the hit, Cancel.
struct DialogScript {
  int step = 0;
  std::string typed;
  size_t findTextAtFindNext = 0;
  bool findNextEnabledAfterHit = false;
  bool dialogCoversHit = true;
  bool closed = false;
} script;

void CALLBACK dialogStep(HWND, UINT, UINT_PTR id, DWORD) {
  HWND d = static_cast<HWND>(controlState().findDialogWindow.load());
  if (!d) return;
  if (script.step == 0) {
    // Over the place where the hit will show (page 2's text line).
    POINT over{110, 150};
    ClientToScreen(control, &over);
    SetWindowPos(d, nullptr, over.x, over.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    HWND edit = GetDlgItem(d, 1152);
    for (char c : script.typed) SendMessageA(edit, WM_CHAR, (WPARAM)(unsigned char)c, 0);
    script.findTextAtFindNext = controlState().findText.size();
    SendMessageA(d, WM_COMMAND, IDOK, 0);
    script.step = 1;
    return;
  }
  bool finished = false;
  for (const Progress& p : progress) finished |= p.lp == 0 && !p.sent;
  if (!finished) return;
  script.findNextEnabledAfterHit = IsWindowEnabled(GetDlgItem(d, IDOK)) != FALSE;
  // The dialog was moved off the hit (it starts over the control's corner).
  ControlRect bounds{};
  DocRecord* r = findDocRecordByWindow(control);
  if (r && r->selectionPage > 0) {
    SendMessageA(control, 1052, 0, reinterpret_cast<LPARAM>(&bounds));
    ControlPoint a{bounds.left, bounds.top}, b{bounds.right, bounds.bottom};
    SendMessageA(control, 1038, (WPARAM)r->selectionPage, reinterpret_cast<LPARAM>(&a));
    SendMessageA(control, 1038, (WPARAM)r->selectionPage, reinterpret_cast<LPARAM>(&b));
    RECT hit{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)}, box, overlap;
    MapWindowPoints(control, nullptr, reinterpret_cast<POINT*>(&hit), 2);
    GetWindowRect(d, &box);
    script.dialogCoversHit = IntersectRect(&overlap, &hit, &box) != FALSE;
  }
  KillTimer(nullptr, id);
  SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
  script.closed = true;
}

TEST_F(ToolsFindWindowTest, FindDialogTypedTextFindsAndCancels) {
  script = DialogScript{};
  // 40 characters: the whole of it is searched (and found nowhere).
  script.typed = "needle and something much longer than it";
  script.typed.resize(40);
  UINT_PTR t = SetTimer(nullptr, 0, 50, dialogStep);
  ASSERT_NE(0u, t);
  EXPECT_EQ(0, SendMessageA(control, 1037, progressMessage, reinterpret_cast<LPARAM>(parent)));
  EXPECT_EQ(nullptr, controlState().findDialogWindow.load());
  EXPECT_EQ(40u, script.findTextAtFindNext);
  // Not found: the dialog closed itself before the script's Cancel.
  EXPECT_FALSE(script.closed);
  KillTimer(nullptr, t);
  pump(100);  // the final progress was posted
  EXPECT_EQ(0u, progress.back().wp);

  script = DialogScript{};
  script.typed = "needle";
  setText(L"");
  progress.clear();
  t = SetTimer(nullptr, 0, 50, dialogStep);
  EXPECT_EQ(0, SendMessageA(control, 1037, progressMessage, reinterpret_cast<LPARAM>(parent)));
  pump(100);
  EXPECT_TRUE(script.closed);
  EXPECT_TRUE(script.findNextEnabledAfterHit);
  EXPECT_FALSE(script.dialogCoversHit);
  EXPECT_EQ(6u, script.findTextAtFindNext);
  EXPECT_EQ(2, findDocRecordByWindow(control)->selectionPage);
  EXPECT_FALSE(progress.front().sent);  // posted while the dialog is open
  EXPECT_TRUE(IsWindowEnabled(parent));
}

// Without the rich edit library (its class not registered) the Find
// dialog is not created: message 1037 returns at once. A dialog that did
// come is cancelled by the timer.
bool findDialogCame = false;
void CALLBACK cancelAnyFindDialog(HWND, UINT, UINT_PTR, DWORD) {
  if (HWND d = static_cast<HWND>(controlState().findDialogWindow.load())) {
    findDialogCame = true;
    SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
  }
}

TEST_F(ToolsFindWindowTest, NoFindDialogWithoutTheRichEditLibrary) {
  WNDCLASSEXA richEdit{};
  richEdit.cbSize = sizeof richEdit;
  ASSERT_TRUE(GetClassInfoExA(nullptr, "RichEdit20A", &richEdit));
  ASSERT_TRUE(UnregisterClassA("RichEdit20A", richEdit.hInstance));
  findDialogCame = false;
  UINT_PTR t = SetTimer(nullptr, 0, 50, cancelAnyFindDialog);
  EXPECT_EQ(0, SendMessageA(control, 1037, progressMessage, reinterpret_cast<LPARAM>(parent)));
  KillTimer(nullptr, t);
  EXPECT_FALSE(findDialogCame);
  EXPECT_EQ(nullptr, controlState().findDialogWindow.load());
  richEdit.lpszClassName = "RichEdit20A";
  ASSERT_NE(0, RegisterClassExA(&richEdit));
  // With it the dialog comes again.
  t = SetTimer(nullptr, 0, 50, cancelAnyFindDialog);
  EXPECT_EQ(0, SendMessageA(control, 1037, progressMessage, reinterpret_cast<LPARAM>(parent)));
  KillTimer(nullptr, t);
  EXPECT_TRUE(findDialogCame);
}

// Zooming by the marquee's click and by Ctrl with the wheel: the window then
// shows the engine's page at the new zoom.
TEST_F(ToolsFindWindowTest, ZoomByClickAndWheelShowsTheEnginesPage) {
  auto differing = [&](float dpi, int* compared) {
    int cw = 0, ch = 0, pw = 0, ph = 0;
    RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    std::vector<uint32_t> shot = windowPixels(control, PixelSource::screen, &cw, &ch);
    std::vector<uint32_t> ref = pagePixels(control, doc, 1, 0, dpi, &pw, &ph);
    POINT o = clientOf(1, 0, 200);
    // The layout's page size (truncated); at a fractional zoom the whole-page
    // bitmap has one more, partly covered, row and column.
    int lw = 0, lh = 0;
    pdfGetPageSizeAtDpi(doc, 1, dpi, &lw, &lh);
    int diff = 0;
    *compared = 0;
    for (int y = 0; y < std::min(ph, lh); ++y)
      for (int x = 0; x < std::min(pw, lw); ++x) {
        int sx = o.x + x, sy = o.y + y;
        if (sx < 0 || sy < 0 || sx >= cw || sy >= ch) continue;
        ++*compared;
        diff += shot[(size_t)sy * cw + sx] != ref[(size_t)y * pw + x];
      }
    return diff;
  };
  SendMessageA(control, 1044, 3, 0);
  POINT p = clientOf(1, 150, 100);
  mouse(WM_MOUSEMOVE, p);
  mouse(WM_LBUTTONDOWN, p, MK_LBUTTON);
  mouse(WM_LBUTTONUP, p);
  EXPECT_EQ(90, SendMessageA(control, 1032, 0, 0));
  int compared = 0;
  EXPECT_EQ(0, differing(90.0f, &compared));
  EXPECT_GT(compared, 300 * 200);
  // Ctrl+wheel over the page: one more step in.
  p = clientOf(1, 150, 100);
  POINT screen = p;
  ClientToScreen(control, &screen);
  SendMessageA(control, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, 120), MAKELPARAM(screen.x, screen.y));
  float zoom = findDocRecordByWindow(control)->zoom;
  EXPECT_NEAR(112.5f, zoom, 0.01f);
  EXPECT_EQ(0, differing(zoom, &compared));
  EXPECT_GT(compared, 300 * 200);
}

}  // namespace
