// Document windows of Pagora.exe as a user meets them: the Window menu lists
// every one and brings the chosen one up whole (caption, status bar, the view
// shown and the one the keys scroll), Ctrl+Tab and Ctrl+F6 go through them,
// the Windows dialog, a document read from an "http://" address, a second
// start beside the first, and an address too long to open.
#include "tests/support/LoopbackServer.h"  // winsock2.h before windows.h

#include "PagoraDriver.h"

#include <fstream>
#include <iterator>

using namespace pagoratest;

namespace {

struct DocWindow {
  HWND window = nullptr;
  HWND control = nullptr;
  std::string title;
};

HWND winMdiClient(HWND frame) {
  std::vector<HWND> c = childrenOfClass(frame, "MDIClient");
  return c.empty() ? nullptr : c[0];
}

// The document windows with their views, by title.
DocWindow winDocument(HWND frame, const std::string& title) {
  for (HWND w : documentWindows(frame))
    if (windowText(w) == title) {
      std::vector<HWND> views = childrenOfClass(w, "ZPdfView");
      return {w, views.empty() ? nullptr : views[0], title};
    }
  return {};
}

HWND winActive(HWND frame) {
  return reinterpret_cast<HWND>(SendMessageA(winMdiClient(frame), WM_MDIGETACTIVE, 0, 0));
}

std::string winFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void winAltWith(WORD vk) {
  sendKey(VK_MENU, false);
  pressKey(vk);
  sendKey(VK_MENU, true);
}

void winCtrlWith(WORD vk, bool shift) {
  sendKey(VK_CONTROL, false);
  if (shift) sendKey(VK_SHIFT, false);
  pressKey(vk);
  if (shift) sendKey(VK_SHIFT, true);
  sendKey(VK_CONTROL, true);
}

// The Window menu as the screen shows it, opened by Alt+W: its rows of
// text and the row checked (-1 for none).
struct MenuRows {
  std::vector<std::pair<int, int>> rows;  // first and last pixel row
  int checked = -1;
};

// Waits for the screen to show `rows` rows and a check (the menu paints
// late on a loaded machine, its first item selected after it opened).
MenuRows winOpenWindowMenu(Pagora& app, size_t rows) {
  MenuRows m;
  winAltWith('W');
  HWND popup = app.window("#32768", "*", hangLimit);
  if (!popup) return m;
  waitFor([&] {
    ScreenMenu shown = readScreenMenu(popup);
    m = MenuRows{shown.rows, -1};
    for (size_t i = 0; i < shown.checked.size() && m.checked < 0; ++i)
      if (shown.checked[i]) m.checked = (int)i;
    return m.rows.size() == rows && m.checked >= 0;
  });
  return m;
}

// The document is the one a user works with: it is active, the caption
// names it, its view alone shows, the status bar counts its pages and Page
// Down scrolls its view (and no other document's).
void expectActive(HWND frame, const std::vector<DocWindow>& docs, size_t which, const std::string& pages,
                  bool pageDown) {
  const DocWindow& d = docs[which];
  SCOPED_TRACE(d.title);
  EXPECT_TRUE(waitFor([&] { return winActive(frame) == d.window; }));
  EXPECT_EQ("Pindle Reader - " + d.title, waitForText([&] { return windowText(frame); }, "Pindle Reader - " + d.title));
  EXPECT_TRUE(waitFor([&] { return IsWindowVisible(d.control) != 0; }));
  for (size_t i = 0; i < docs.size(); ++i)
    if (i != which) {
      EXPECT_FALSE(IsWindowVisible(docs[i].control)) << docs[i].title;
    }
  // The page count names the document (its page is its own affair).
  std::string status;
  EXPECT_TRUE(waitFor([&] {
    status = statusText(frame, 1);
    return status.size() > pages.size() + 4 && status.compare(status.size() - pages.size() - 4, std::string::npos,
                                                              " of " + pages) == 0;
  })) << status;
  if (!pageDown) return;
  std::vector<int> before;
  for (const DocWindow& o : docs) before.push_back((int)SendMessageA(o.control, msgLargestVisiblePage, 0, 0));
  RECT area;
  std::vector<uint32_t> shown = waitForPage(d.control, &area);
  EXPECT_EQ(d.control, focusOf(frame, d.control));
  pressKey(VK_NEXT);
  EXPECT_TRUE(waitFor([&] { return screenPixels(area) != shown; }));
  for (size_t i = 0; i < docs.size(); ++i)
    if (i != which) {
      EXPECT_EQ(before[i], (int)SendMessageA(docs[i].control, msgLargestVisiblePage, 0, 0));
    }
}

}  // namespace

// Three documents in tabs, the last one read from an address: the Window
// menu lists all three in the order they opened with the active one
// checked, and its entries, Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+F6 and
// Ctrl+Shift+F6 bring each up whole. The Windows dialog lists them without
// its Save button.
TEST(PagoraWindowsTest, WindowMenuAndKeysSwitchDocumentsWhole) {
  pgtest::LoopbackServer server({{"/dir/report.pdf", {"200 OK", "", winFileBytes(data + "/control/find.pdf")}}});
  freshProfile(false);
  // Whole menus (the user's choice in Customize): the Window menu's own
  // commands are not among those a short menu shows from the start.
  HKEY menus;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(profileKey) + "\\PersonalMenus").c_str(), 0,
                                           nullptr, 0, KEY_WRITE, nullptr, &menus, nullptr));
  DWORD full = 1;
  RegSetValueExA(menus, "FullMenus", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&full), sizeof full);
  RegCloseKey(menus);
  Pagora app("\"" + dataFile("control/pages.pdf") + "\"");
  ASSERT_TRUE(app.started()) << app.startError();
  HWND frame = app.frame();
  ASSERT_NE(nullptr, frame);
  ASSERT_TRUE(dropFiles(frame, {dataFile("control/layout.pdf"), server.url("/dir/report.pdf")}));
  std::vector<DocWindow> docs;
  ASSERT_TRUE(waitFor(
      [&] {
        docs = {winDocument(frame, "pages.pdf"), winDocument(frame, "layout.pdf"), winDocument(frame, "/report")};
        for (const DocWindow& d : docs)
          if (!d.control) return false;
        return true;
      },
      20000))
      << documentWindows(frame).size() << " document windows";
  const char* pages[] = {"45", "5", "6"};
  RECT area;
  ASSERT_FALSE(waitForPage(docs[2].control, &area).empty());
  clickAt(POINT{(area.left + area.right) / 2, (area.top + area.bottom) / 2});
  ASSERT_EQ(docs[2].control, focusOf(frame, docs[2].control));
  expectActive(frame, docs, 2, pages[2], false);

  // Each entry of the list activates its document; the check follows.
  // The menu shows its four items below the selected first one, then the
  // three documents.
  for (size_t pick : {0u, 1u, 2u}) {
    MenuRows menu = winOpenWindowMenu(app, 7);
    saveShot(frame, "windows-menu-" + std::to_string(pick));
    ASSERT_EQ(7u, menu.rows.size());
    EXPECT_EQ(4 + (pick == 0 ? 2 : (int)pick - 1), menu.checked);
    pressKey((WORD)('1' + pick));
    EXPECT_TRUE(waitFor([&] { return app.window("#32768", "*", 0) == nullptr; }));
    expectActive(frame, docs, pick, pages[pick], true);
  }

  // Ctrl+Tab and Ctrl+F6 go on in the list's order, with Shift back.
  struct Step {
    WORD key;
    bool shift;
    size_t to;
  } steps[] = {{VK_TAB, false, 0}, {VK_TAB, false, 1}, {VK_TAB, true, 0}, {VK_F6, true, 2}, {VK_F6, false, 0}};
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.key == VK_TAB ? "Ctrl+" : "Ctrl+F6 ") + (s.shift ? "Shift" : ""));
    winCtrlWith(s.key, s.shift);
    expectActive(frame, docs, s.to, pages[s.to], s.to != 1);
  }

  // The Windows dialog (Alt+W, W): the three windows, no Save button.
  winAltWith('W');
  ASSERT_NE(nullptr, app.window("#32768", "*", hangLimit));
  pressKey('W');
  HWND dialog = app.window("#32770", "Windows", hangLimit);
  ASSERT_NE(nullptr, dialog);
  EXPECT_EQ(3, (int)SendMessageA(GetDlgItem(dialog, 100), LB_GETCOUNT, 0, 0));
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, 101)));
  HWND save = GetDlgItem(dialog, 16921);
  EXPECT_TRUE(save == nullptr || !IsWindowVisible(save));
  saveShot(dialog, "windows-dialog");
  PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  EXPECT_TRUE(waitClosed(dialog));
  // Asked to close from outside while a menu is open (as when the session
  // ends): the menu goes and the viewer ends cleanly.
  winAltWith('W');
  ASSERT_NE(nullptr, app.window("#32768", "*", hangLimit));
  EXPECT_EQ(0, app.closeAndWait());
}

// A second start with a file while the first runs stands a caption's
// height down and right of it (both take the saved placement); the first
// stays where it was. A third start with an address of 260 characters says
// so and opens nothing.
TEST(PagoraWindowsTest, SecondStartCascadesAndLongAddressIsRefused) {
  freshProfile(false);
  setRegText(HKEY_CURRENT_USER, std::string(profileKey) + "\\Workspace", "MainWindowRect", "60,40,760,540");
  Pagora first("\"" + dataFile("control/find.pdf") + "\"");
  HWND frame1 = nullptr;
  ASSERT_NE(nullptr, openedView(first, &frame1));
  RECT r1;
  GetWindowRect(frame1, &r1);
  EXPECT_EQ(60, r1.left);
  EXPECT_EQ(40, r1.top);

  Pagora second("\"" + dataFile("control/pages.pdf") + "\"");
  HWND frame2 = nullptr;
  ASSERT_NE(nullptr, openedView(second, &frame2));
  ASSERT_NE(frame1, frame2);
  RECT r2;
  GetWindowRect(frame2, &r2);
  int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYSIZEFRAME);
  EXPECT_EQ(60 + step, r2.left);
  EXPECT_EQ(40 + step, r2.top);
  EXPECT_EQ(700, r2.right - r2.left);
  EXPECT_EQ(500, r2.bottom - r2.top);
  GetWindowRect(frame1, &r1);
  EXPECT_EQ(60, r1.left);
  EXPECT_EQ(40, r1.top);
  EXPECT_EQ("pages.pdf", windowText(documentWindows(frame2).at(0)));
  EXPECT_EQ("find.pdf", windowText(documentWindows(frame1).at(0)));
  saveShot(GetDesktopWindow(), "windows-second-start");

  // The server has the long address too: only the length refuses it.
  std::string longPath = "/" + std::string(240, 'd') + "/report.pdf";
  pgtest::LoopbackServer server({{longPath, {"200 OK", "", winFileBytes(data + "/control/find.pdf")}}});
  std::string address = server.url(longPath);
  ASSERT_GE(address.size(), 260u);
  Pagora third("\"" + address + "\"");
  HWND box = third.window("#32770", "*", hangLimit);
  ASSERT_NE(nullptr, box);
  std::string said;
  for (HWND s : childrenOfClass(box, "Static")) said += windowText(s) + "\n";
  EXPECT_NE(std::string::npos, said.find("too long")) << said;
  if (HWND f = third.frame(0)) {
    EXPECT_TRUE(documentWindows(f).empty());
  }
  saveShot(box, "windows-long-address");
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  EXPECT_NE(-1, third.waitExit());
  EXPECT_EQ(0, second.closeAndWait());
  EXPECT_EQ(0, first.closeAndWait());
}
