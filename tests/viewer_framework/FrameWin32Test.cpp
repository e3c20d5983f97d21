// The framework as a real document application on the test display: two
// documents from the command line in two tabs, a command routed to each
// level, menu states from update handlers, the status pane at idle, a tab
// closed by its button, New Window, DDE open, and the profile left in the
// registry by a run of the program as a process of its own.
#include <windows.h>

#include <ddeml.h>
#include <shellapi.h>
#include <shlobj.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/viewer_framework/FrameTestApp.h"
#include "tests/viewer_framework/Shots.h"
#include "viewer/framework/DocumentTabs.h"
#include "viewer/framework/WindowsDialog.h"
#include "viewer/framework/RegistryStore.h"

using namespace fwtest;

namespace {

// Run as a process of its own (the profile test below starts this
// program with the flag): the application opens its command line's files,
// closes itself once started, and the process ends with its exit code.
class SelfClosingApp : public TestApp {
 public:
  bool initInstance() override {
    if (!TestApp::initInstance()) return false;
    PostMessageA(frame()->hwnd(), WM_CLOSE, 0, 0);
    return true;
  }
};

const bool childAppMode = [] {
  const char* flag = "--fw-child-app";
  std::string line = GetCommandLineA();
  size_t at = line.find(flag);
  if (at == std::string::npos) return false;
  int code;
  {
    SelfClosingApp app;
    code = app.runProgram(GetModuleHandleA(nullptr), line.c_str() + at + strlen(flag), SW_SHOW);
  }
  ExitProcess((UINT)code);
}();

std::string tempFile(const std::string& name, const std::string& content) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  std::string path = std::string(dir) + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
  }
  return path;
}

std::string menuText(HMENU m, UINT id) {
  char buf[512] = {};
  GetMenuStringA(m, id, buf, sizeof buf, MF_BYCOMMAND);
  return buf;
}

HMENU submenuWith(HMENU menu, UINT id) {
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    HMENU sub = GetSubMenu(menu, i);
    if (sub && GetMenuState(sub, id, MF_BYCOMMAND) != (UINT)-1) return sub;
  }
  return nullptr;
}

void openPopup(HWND frame, HMENU popup) { SendMessageA(frame, WM_INITMENUPOPUP, (WPARAM)popup, MAKELPARAM(1, FALSE)); }

LPARAM centreOf(const RECT& r) { return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

uint32_t rgbOf(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

uint32_t printedPixel(HWND w, int x, int y) {
  RECT rc;
  GetClientRect(w, &rc);
  HDC screen = GetDC(w);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, rc.right, rc.bottom);
  HGDIOBJ old = SelectObject(mem, bmp);
  SendMessageA(w, WM_PRINTCLIENT, (WPARAM)mem, PRF_CLIENT);
  COLORREF c = GetPixel(mem, x, y);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(w, screen);
  return rgbOf(c);
}

TEST(FrameTest, TwoDocumentsInTabsRoutedUpdatedAndClosed) {
  events().clear();
  fw::deleteRegistryTree(HKEY_CURRENT_USER, "Software\\FwTest");
  std::string a = tempFile("fw_alpha.txt", "Alpha document"), b = tempFile("fw_beta.txt", "Beta document");
  TestApp app;
  std::string cmd = "\"" + a + "\" \"" + b + "\"";
  ASSERT_TRUE(app.startInstance(GetModuleHandleA(nullptr), cmd.c_str(), SW_SHOW));
  MainFrame* f = app.frame();
  ASSERT_NE(nullptr, f);
  MoveWindow(f->hwnd(), 0, 0, 640, 420, TRUE);
  app.pumpMessages();
  std::vector<fw::MdiChildFrame*> kids = f->children();
  ASSERT_EQ(2u, kids.size());
  EXPECT_EQ("fw_alpha.txt", kids[0]->frameTitle());
  EXPECT_EQ("fw_beta.txt", kids[1]->frameTitle());
  EXPECT_EQ(kids[1], f->activeChild());
  EXPECT_EQ("FwTest Viewer - fw_beta.txt", f->text());
  // The document's menu replaced the frame's own, on the menu bar (the
  // window itself has no menu).
  EXPECT_NE(nullptr, submenuWith(f->menuBar.menu(), 1001));
  EXPECT_EQ(nullptr, GetMenu(f->hwnd()));

  // One command for each level of the route; one nobody handles.
  for (UINT id = 1001; id <= 1006; ++id) SendMessageA(f->hwnd(), WM_COMMAND, id, 0);
  EXPECT_EQ((std::vector<std::string>{"view fw_beta.txt", "doc fw_beta.txt", "child fw_beta.txt", "main", "app"}),
            events());

  // A click on the first tab makes it the active document.
  fw::DocumentTabs* tabs = f->documentTabs();
  ASSERT_NE(nullptr, tabs);
  std::vector<RECT> rects = tabs->tabRects();
  ASSERT_EQ(2u, rects.size());
  SendMessageA(tabs->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, centreOf(rects[0]));
  app.pumpMessages();
  EXPECT_EQ(kids[0], f->activeChild());
  EXPECT_TRUE(IsWindowVisible(kids[0]->hwnd()));
  EXPECT_FALSE(IsWindowVisible(kids[1]->hwnd()));
  events().clear();
  SendMessageA(f->hwnd(), WM_COMMAND, 1001, 0);
  // The accelerator of the document's template reaches the child frame.
  MSG key{};
  key.hwnd = f->activeView()->hwnd();
  key.message = WM_KEYDOWN;
  key.wParam = 'T';
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  BYTE saved = keys[VK_CONTROL];
  keys[VK_CONTROL] = 0x80;
  SetKeyboardState(keys);
  bool translated = app.preTranslateMessage(key);
  keys[VK_CONTROL] = saved;
  SetKeyboardState(keys);
  EXPECT_TRUE(translated);
  EXPECT_EQ((std::vector<std::string>{"view fw_alpha.txt", "child fw_alpha.txt"}), events());

  // Menu states from update handlers, asked when the popup opens.
  HMENU test = submenuWith(f->menuBar.menu(), 1001);
  ASSERT_NE(nullptr, test);
  openPopup(f->hwnd(), test);
  EXPECT_FALSE(GetMenuState(test, 1001, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_TRUE(GetMenuState(test, 1006, MF_BYCOMMAND) & MF_GRAYED);  // no handler anywhere
  EXPECT_FALSE(GetMenuState(test, 1007, MF_BYCOMMAND) & MF_CHECKED);
  SendMessageA(f->hwnd(), WM_COMMAND, 1007, 0);
  openPopup(f->hwnd(), test);
  EXPECT_TRUE(GetMenuState(test, 1007, MF_BYCOMMAND) & MF_CHECKED);
  MENUITEMINFOA mi{};
  mi.cbSize = sizeof mi;
  mi.fMask = MIIM_FTYPE | MIIM_STATE;
  GetMenuItemInfoA(test, 1008, FALSE, &mi);
  EXPECT_TRUE(mi.fType & MFT_RADIOCHECK);  // the view answered before the document
  EXPECT_TRUE(mi.fState & MFS_CHECKED);
  EXPECT_FALSE(mi.fState & MFS_GRAYED);
  EXPECT_EQ("Text of fw_alpha.txt", menuText(test, 1009));
  // The recent files, newest first, in place of the placeholder.
  HMENU file = submenuWith(f->menuBar.menu(), 57601);
  openPopup(f->hwnd(), file);
  EXPECT_EQ("&1 " + b, menuText(file, 57616));
  EXPECT_EQ("&2 " + a, menuText(file, 57617));
  // The status pane follows the active document at idle.
  app.pumpMessages();
  EXPECT_EQ("doc fw_alpha.txt", f->status.paneText(1));

  // Pixels of the tab row: active tab, other tab, the row behind them.
  const fw::TabColors& colors = tabs->colors();
  rects = tabs->tabRects();
  EXPECT_EQ(rgbOf(colors.activeTab), printedPixel(tabs->hwnd(), rects[0].left + 4, rects[0].top + 4));
  EXPECT_EQ(rgbOf(colors.tab), printedPixel(tabs->hwnd(), rects[1].left + 4, rects[1].top + 4));
  EXPECT_EQ(rgbOf(colors.background), printedPixel(tabs->hwnd(), rects[1].right + 20, 10));
  EXPECT_EQ(rgbOf(colors.border), printedPixel(tabs->hwnd(), rects[0].left, rects[0].top + 5));
  RECT close = tabs->closeRect(0);
  EXPECT_EQ(rgbOf(colors.border), printedPixel(tabs->hwnd(), close.left + 3, close.top + 3));  // the cross
  // No border around the documents in tab mode: the view starts at the
  // client's edge right under the tabs.
  RECT vr;
  GetWindowRect(f->activeView()->hwnd(), &vr);
  RECT tr;
  GetWindowRect(tabs->hwnd(), &tr);
  EXPECT_EQ(tr.bottom, vr.top);
  EXPECT_EQ(tr.left, vr.left);
  UpdateWindow(f->hwnd());
  saveShot(f->hwnd(), "frame_two_tabs");

  // The close button of the active tab closes its document.
  SendMessageA(tabs->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, centreOf(tabs->closeRect(0)));
  app.pumpMessages();
  ASSERT_EQ(1u, f->children().size());
  EXPECT_NE(events().end(), std::find(events().begin(), events().end(), "deleted fw_alpha.txt"));
  EXPECT_EQ("fw_beta.txt", f->activeChild()->frameTitle());

  // A file that cannot be opened leaves no window; one already open is
  // activated, not opened twice.
  EXPECT_EQ(nullptr, app.openDocumentFile(a + ".missing"));
  EXPECT_EQ(1u, f->children().size());
  EXPECT_NE(nullptr, app.openDocumentFile(b));
  EXPECT_EQ(1u, f->children().size());

  // New Window: a second frame on the same document, numbered.
  SendMessageA(f->hwnd(), WM_COMMAND, fw::cmd::windowNew, 0);
  app.pumpMessages();
  kids = f->children();
  ASSERT_EQ(2u, kids.size());
  EXPECT_EQ("fw_beta.txt:1", kids[0]->frameTitle());
  EXPECT_EQ("fw_beta.txt:2", kids[1]->frameTitle());
  SendMessageA(kids[1]->hwnd(), WM_CLOSE, 0, 0);
  app.pumpMessages();
  EXPECT_EQ(1u, f->children().size());
  EXPECT_EQ(events().end(), std::find(events().begin(), events().end(), "deleted fw_beta.txt"));

  // DDE open from the shell: a conversation with the service.
  DWORD client = 0;
  ASSERT_EQ((UINT)DMLERR_NO_ERROR, DdeInitializeA(&client, [](UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) -> HDDEDATA { return nullptr; }, APPCMD_CLIENTONLY, 0));
  HSZ service = DdeCreateStringHandleA(client, "FwTestApp", CP_WINANSI);
  HSZ topic = DdeCreateStringHandleA(client, "System", CP_WINANSI);
  HCONV conv = DdeConnect(client, service, topic, nullptr);
  ASSERT_NE(nullptr, conv);
  std::string exec = "[open(\"" + a + "\")]";
  DWORD result = 0;
  HDDEDATA r = DdeClientTransaction((BYTE*)exec.c_str(), (DWORD)exec.size() + 1, conv, nullptr, 0, XTYP_EXECUTE, 5000, &result);
  EXPECT_NE(nullptr, r);
  DdeDisconnect(conv);
  DdeFreeStringHandle(client, service);
  DdeFreeStringHandle(client, topic);
  DdeUninitialize(client);
  app.pumpMessages();
  EXPECT_EQ(2u, f->children().size());
  EXPECT_EQ("fw_alpha.txt", f->activeChild()->frameTitle());
  EXPECT_FALSE(app.executeDdeCommand("[frobnicate(\"x\")]"));

  // Exit: every document closes, the loop ends, the profile keeps the list.
  SendMessageA(f->hwnd(), WM_CLOSE, 0, 0);
  app.pumpMessages();
  EXPECT_TRUE(app.quitSeen());
  EXPECT_EQ(nullptr, app.mainWindow());
  app.exitInstance();
  std::string first;
  EXPECT_TRUE(fw::readRegistryText(HKEY_CURRENT_USER, "Software\\FwTest\\Viewer\\1.0\\Recent File List", "File1", first));
  EXPECT_EQ(a, first);
}

TEST(FrameTest, ProfileIsInTheRegistryAfterTheProcessEnds) {
  fw::deleteRegistryTree(HKEY_CURRENT_USER, "Software\\FwTest");
  std::string a = tempFile("fw_one.txt", "One"), b = tempFile("fw_two.txt", "Two");
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string cmd = std::string("\"") + exe + "\" --fw-child-app \"" + a + "\" \"" + b + "\"";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessA(exe, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pi.hProcess, 60000));
  DWORD code = 99;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  EXPECT_EQ(0u, code);
  // The nested key of a title with a backslash, the list newest first,
  // and the value the program wrote at exit.
  const std::string key = "Software\\FwTest\\Viewer\\1.0";
  std::string first, second;
  EXPECT_TRUE(fw::readRegistryText(HKEY_CURRENT_USER, key + "\\Recent File List", "File1", first));
  EXPECT_TRUE(fw::readRegistryText(HKEY_CURRENT_USER, key + "\\Recent File List", "File2", second));
  EXPECT_EQ(b, first);
  EXPECT_EQ(a, second);
  auto store = fw::makeRegistryStore(HKEY_CURRENT_USER, key);
  EXPECT_EQ(53u, store->readInt("Settings", "384").value_or(0));
  // A long text is read whole.
  std::string longText(300, 'L');
  ASSERT_TRUE(store->writeText("Settings", "Long", longText));
  EXPECT_EQ(longText, store->readText("Settings", "Long").value_or(""));
  EXPECT_TRUE(fw::deleteRegistryTree(HKEY_CURRENT_USER, "Software\\FwTest"));
  EXPECT_FALSE(store->readInt("Settings", "384").has_value());
}

HGLOBAL dropOf(const std::vector<std::string>& files) {
  std::string list;
  for (const std::string& f : files) list += f + '\0';
  list += '\0';
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + list.size());
  auto* df = static_cast<DROPFILES*>(GlobalLock(mem));
  df->pFiles = sizeof(DROPFILES);
  df->fWide = FALSE;
  std::memcpy(reinterpret_cast<char*>(df) + sizeof(DROPFILES), list.data(), list.size());
  GlobalUnlock(mem);
  return mem;
}

// The notebook style with automatic colours: three documents, each tab in
// its own colour of the palette, slanted on its left, overlapping the tab
// before it; the active tab drawn in front of both neighbours with the
// close button; the band under the row in the active tab's colour. A click
// where the active tab covers its neighbour goes to the active tab.
TEST(FrameTest, NotebookTabsInTheirOwnColoursActiveInFront) {
  std::string a = tempFile("fw_nb_a.txt", "A"), b = tempFile("fw_nb_b.txt", "B"), c = tempFile("fw_nb_c.txt", "C");
  TestApp app;
  ASSERT_TRUE(app.startInstance(GetModuleHandleA(nullptr), ("\"" + a + "\" \"" + b + "\" \"" + c + "\"").c_str(),
                                SW_SHOW));
  MainFrame* f = app.frame();
  MoveWindow(f->hwnd(), 0, 0, 640, 420, TRUE);
  fw::MdiTabOptions notebook;
  notebook.style = 4;
  notebook.autoColors = true;
  f->enableMdiTabs(true, notebook);
  std::vector<fw::MdiChildFrame*> kids = f->children();
  ASSERT_EQ(3u, kids.size());
  f->activateChild(kids[1]);
  app.pumpMessages();
  fw::DocumentTabs* tabs = f->documentTabs();
  std::vector<fw::TabShape> shapes = tabs->tabShapes();
  ASSERT_EQ(3u, shapes.size());
  const std::vector<uint32_t>& palette = fw::TabColorAssigner::palette();
  HWND w = tabs->hwnd();
  const int s = fw::TabLayout::slant(shapes[0].top, shapes[0].bottom);
  for (int i = 0; i < 3; ++i) {
    const fw::TabShape& t = shapes[(size_t)i];
    EXPECT_EQ(rgbOf(palette[(size_t)i]), printedPixel(w, t.left + s + 2, t.bottom - 4)) << "tab " << i;
  }
  // The first tab's left side is slanted: its top corner shows the row.
  EXPECT_EQ(rgbOf(tabs->colors().background), printedPixel(w, shapes[0].left + 1, shapes[0].top + 2));
  EXPECT_EQ(rgbOf(palette[0]), printedPixel(w, shapes[0].left + 3, shapes[0].bottom - 2));
  // The active tab lies over the foot of the next tab and over the end
  // of the one before it.
  EXPECT_EQ(rgbOf(palette[1]), printedPixel(w, shapes[1].right - 2, shapes[1].bottom - 2));
  EXPECT_EQ(rgbOf(palette[1]), printedPixel(w, shapes[0].right - 2, shapes[1].bottom - 2));
  // The band under the row takes the active tab's colour.
  RECT rc;
  GetClientRect(w, &rc);
  EXPECT_EQ(rgbOf(palette[1]), printedPixel(w, rc.right - 40, rc.bottom - 1));
  // The close button only on the active tab.
  EXPECT_EQ(rgbOf(tabs->colors().border), printedPixel(w, tabs->closeRect(1).left + 3, tabs->closeRect(1).top + 3));
  EXPECT_EQ(rgbOf(palette[2]), printedPixel(w, tabs->closeRect(2).left + 3, tabs->closeRect(2).top + 3));
  UpdateWindow(f->hwnd());
  saveShot(f->hwnd(), "frame_notebook_tabs");
  // A click on the overlap goes to the tab in front.
  SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(shapes[1].right - 2, shapes[1].bottom - 2));
  app.pumpMessages();
  EXPECT_EQ(kids[1], f->activeChild());
  // The third tab's colour stays its own when the first closes; its
  // foot is in front of the second tab's end now that the third is active.
  SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(shapes[2].right - 30, shapes[2].top + 6));
  app.pumpMessages();
  ASSERT_EQ(kids[2], f->activeChild());
  SendMessageA(kids[0]->hwnd(), WM_CLOSE, 0, 0);
  app.pumpMessages();
  shapes = tabs->tabShapes();
  ASSERT_EQ(2u, shapes.size());
  EXPECT_EQ(rgbOf(palette[2]), printedPixel(w, shapes[1].left + s + 2, shapes[1].bottom - 4));
  EXPECT_EQ(rgbOf(palette[2]), printedPixel(w, shapes[0].right - 2, shapes[0].bottom - 2));
  SendMessageA(f->hwnd(), WM_CLOSE, 0, 0);
  app.pumpMessages();
  app.exitInstance();
}

TEST(FrameTest, DroppedFilesWindowsDialogAndShellRegistration) {
  events().clear();
  std::string a = tempFile("fw_drop_a.txt", "A"), b = tempFile("fw_drop_b.txt", "B");
  TestApp app;
  ASSERT_TRUE(app.startInstance(GetModuleHandleA(nullptr), "", SW_SHOW));
  app.setProfileStore(std::make_unique<fw::MemoryProfileStore>());
  MainFrame* f = app.frame();
  // A plain start opens nothing and keeps the frame's own menu.
  EXPECT_TRUE(f->children().empty());
  EXPECT_EQ(nullptr, submenuWith(f->menuBar.menu(), 1001));
  EXPECT_NE(nullptr, submenuWith(f->menuBar.menu(), 57601));
  // Two files dropped on the frame open as two documents.
  SendMessageA(f->hwnd(), WM_DROPFILES, (WPARAM)dropOf({a, b}), 0);
  app.pumpMessages();
  ASSERT_EQ(2u, f->children().size());
  EXPECT_EQ("fw_drop_b.txt", f->activeChild()->frameTitle());
  // The document menu at the right of the tab row: one item per tab, the
  // active one checked; choosing the first activates it.
  UINT items = 0, secondChecked = 0;
  f->documentTabs()->setMenuTracker([&](HMENU m, HWND, POINT) -> UINT {
    items = (UINT)GetMenuItemCount(m);
    secondChecked = GetMenuState(m, 1, MF_BYPOSITION) & MF_CHECKED;
    return GetMenuItemID(m, 0);
  });
  RECT menuButton = f->documentTabs()->menuRect();
  SendMessageA(f->documentTabs()->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, centreOf(menuButton));
  EXPECT_EQ(2u, items);
  EXPECT_TRUE(secondChecked);
  EXPECT_EQ("fw_drop_a.txt", f->activeChild()->frameTitle());
  f->activateChild(f->children()[1]);

  // The Windows dialog lists them; Activate brings the chosen one up.
  fw::WindowsDialog w(f);
  ASSERT_TRUE(w.createModeless(f->hwnd()));
  HWND list = w.item(fw::WindowsDialog::listId);
  ASSERT_EQ(2, (int)SendMessageA(list, LB_GETCOUNT, 0, 0));
  char text[64] = {};
  SendMessageA(list, LB_GETTEXT, 0, (LPARAM)text);
  EXPECT_EQ("fw_drop_a.txt", std::string(text));
  SendMessageA(list, LB_SETSEL, FALSE, -1);
  SendMessageA(list, LB_SETSEL, TRUE, 0);
  SendMessageA(w.hwnd(), WM_COMMAND, MAKEWPARAM(fw::WindowsDialog::activateId, BN_CLICKED), 0);
  EXPECT_EQ("fw_drop_a.txt", f->activeChild()->frameTitle());
  fw::WindowsDialog w2(f);
  ASSERT_TRUE(w2.createModeless(f->hwnd()));
  list = w2.item(fw::WindowsDialog::listId);
  SendMessageA(list, LB_SETSEL, TRUE, -1);
  SendMessageA(w2.hwnd(), WM_COMMAND, MAKEWPARAM(fw::WindowsDialog::closeId, BN_CLICKED), 0);
  app.pumpMessages();
  EXPECT_TRUE(f->children().empty());
  EXPECT_EQ(0, (int)SendMessageA(list, LB_GETCOUNT, 0, 0));
  DestroyWindow(w2.hwnd());
  // Back to the frame's own menu with no document.
  EXPECT_EQ(nullptr, submenuWith(f->menuBar.menu(), 1001));

  // Shell registration: the type with its open command (DDE when shell
  // open is on); an extension without association points at it, one with
  // an association keeps it.
  app.docTemplates()[0]->setDocString("\n\nFwDoc\nFw Files (*.fwt)\n.fwt\nFwTest.Document\nFwTest Document");
  fw::deleteRegistryTree(HKEY_CLASSES_ROOT, ".fwt");
  fw::deleteRegistryTree(HKEY_CLASSES_ROOT, "FwTest.Document");
  app.registerShellFileTypes();
  std::string value;
  EXPECT_TRUE(fw::readRegistryText(HKEY_CLASSES_ROOT, "FwTest.Document", "", value));
  EXPECT_EQ("FwTest Document", value);
  EXPECT_TRUE(fw::readRegistryText(HKEY_CLASSES_ROOT, "FwTest.Document\\shell\\open\\ddeexec", "", value));
  EXPECT_EQ("[open(\"%1\")]", value);
  EXPECT_TRUE(fw::readRegistryText(HKEY_CLASSES_ROOT, "FwTest.Document\\shell\\open\\command", "", value));
  EXPECT_NE(std::string::npos, value.find("/dde"));
  EXPECT_TRUE(fw::readRegistryText(HKEY_CLASSES_ROOT, ".fwt", "", value));
  EXPECT_EQ("FwTest.Document", value);
  fw::writeRegistryText(HKEY_CLASSES_ROOT, ".fwt", "", "Other.Type");
  app.registerShellFileTypes();
  EXPECT_TRUE(fw::readRegistryText(HKEY_CLASSES_ROOT, ".fwt", "", value));
  EXPECT_EQ("Other.Type", value);
  fw::deleteRegistryTree(HKEY_CLASSES_ROOT, ".fwt");
  fw::deleteRegistryTree(HKEY_CLASSES_ROOT, "FwTest.Document");

  SendMessageA(f->hwnd(), WM_CLOSE, 0, 0);
  app.pumpMessages();
  app.exitInstance();
}

}  // namespace
