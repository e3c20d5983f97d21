// Pagora.exe met as a new user meets it: faults found by trying documents
// of the corpus, each kept from coming back.
#include "PagoraDriver.h"

using namespace pagoratest;

namespace {

// The text of a tree item of another process, read as UTF-16 (TVM_GETITEMW
// with the item and its text buffer in that process's memory).
std::wstring qaTreeItemText(HWND tree, HTREEITEM item) {
  std::wstring out;
  DWORD pid = 0;
  GetWindowThreadProcessId(tree, &pid);
  HANDLE p = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  if (!p) return L"(no process)";
  const size_t chars = 256;
  char* remote = static_cast<char*>(VirtualAllocEx(p, nullptr, sizeof(TVITEMW) + chars * 2, MEM_COMMIT | MEM_RESERVE,
                                                   PAGE_READWRITE));
  if (remote) {
    TVITEMW it{};
    it.mask = TVIF_TEXT;
    it.hItem = item;
    it.pszText = reinterpret_cast<wchar_t*>(remote + sizeof(TVITEMW));
    it.cchTextMax = (int)chars;
    SIZE_T done = 0;
    WriteProcessMemory(p, remote, &it, sizeof it, &done);
    if (SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote))) {
      std::vector<wchar_t> text(chars);
      if (ReadProcessMemory(p, remote + sizeof(TVITEMW), text.data(), chars * 2, &done)) {
        text.back() = 0;
        out = text.data();
      }
    }
    VirtualFreeEx(p, remote, 0, MEM_RELEASE);
  }
  CloseHandle(p);
  return out;
}

// Outline titles outside the ANSI code page (Chinese, Greek on a Western
// system) reach the bookmarks tree whole, not as question marks.
TEST(PagoraQaTest, BookmarkTitlesKeepLettersOutsideTheCodePage) {
  Pagora app = freshStart(dataFile("control/cjk-outline.pdf"));
  ASSERT_TRUE(app.started()) << app.startError();
  HWND frame = nullptr;
  ASSERT_NE(nullptr, openedView(app, &frame));
  std::vector<HWND> trees = childrenOfClass(frame, "SysTreeView32");
  ASSERT_EQ(1u, trees.size());
  HTREEITEM first = (HTREEITEM)SendMessageA(trees[0], TVM_GETNEXTITEM, TVGN_ROOT, 0);
  ASSERT_NE(nullptr, first);
  HTREEITEM second = (HTREEITEM)SendMessageA(trees[0], TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)first);
  ASSERT_NE(nullptr, second);
  EXPECT_TRUE(qaTreeItemText(trees[0], first) == L"\u4e2d\u6587\u76ee\u5f55");
  EXPECT_TRUE(qaTreeItemText(trees[0], second) == L"\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac");
  EXPECT_EQ(0, app.closeAndWait());
}

// A child window with this class and window text.
HWND qaChildWithText(HWND parent, const char* cls, const char* text) {
  for (HWND w : childrenOfClass(parent, cls)) {
    char t[64] = "";
    GetWindowTextA(w, t, sizeof t);
    if (std::strcmp(t, text) == 0) return w;
  }
  return nullptr;
}

// The ribbon status bar's zoom buttons draw in the bar's font: with the
// system font a button has by default, the minus sign was clipped to a dot.
// (WM_GETFONT across processes answers nothing under Wine: the pixels tell.)
TEST(PagoraQaTest, RibbonZoomButtonsUseTheBarFont) {
  freshProfile(false);
  setRegInt("3e9", 1);
  Pagora app("\"" + winPath(data + "/control/find.pdf") + "\"");
  ASSERT_TRUE(app.started()) << app.startError();
  HWND frame = app.frame();
  ASSERT_NE(nullptr, frame);
  HWND minus = qaChildWithText(frame, "Button", "-"), plus = qaChildWithText(frame, "Button", "+");
  ASSERT_NE(nullptr, minus);
  ASSERT_NE(nullptr, plus);
  ASSERT_NE(nullptr, openedView(app, &frame));
  // The minus sign: one row of dark pixels, three or more across (the
  // clipped sign was a square dot).
  // Read once the screen shows the sign (the ribbon paints late on a
  // loaded machine).
  RECT r;
  GetWindowRect(minus, &r);
  std::vector<uint32_t> px;
  int w = r.right - r.left, longest = 0, darkRows = 0;
  waitFor([&] {
    px = screenPixels(r);
    longest = 0, darkRows = 0;
    for (int y = 0; y < r.bottom - r.top; ++y) {
      bool rowDark = false;
      for (int x = 2, run = 0; x < w - 2; ++x) {  // not the border
        uint32_t p = px[(size_t)y * w + x];
        bool dark = ((p >> 16) & 0xFF) < 100 && ((p >> 8) & 0xFF) < 100 && (p & 0xFF) < 100;
        run = dark ? run + 1 : 0;
        if (run > longest) longest = run;
        rowDark = rowDark || dark;
      }
      darkRows += rowDark;
    }
    return longest >= 3 && darkRows == 1;
  });
  std::string grid;
  for (int y = 0; y < r.bottom - r.top; ++y, grid += '\n')
    for (int x = 0; x < w; ++x) {
      uint32_t p = px[(size_t)y * w + x];
      int l = (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3;
      grid += l < 100 ? '#' : l < 180 ? '+' : '.';
    }
  EXPECT_GE(longest, 3) << grid;
  EXPECT_EQ(1, darkRows) << grid;
  EXPECT_EQ(0, app.closeAndWait());
  setRegInt("3e9", 0);
}

}  // namespace
