// The menu bar of the test application driven with real keys and the
// pointer (the system's input queue): Alt and F10 select the bar, arrows
// move, letters open, Left and Right go from one open menu to the next,
// Esc steps back, pointing at another item opens it; the window list;
// the maximized child's system menu (Alt+minus) and buttons; the items
// down a bar docked at the left.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/viewer_framework/FrameTestApp.h"
#include "tests/viewer_framework/RealInput.h"
#include "tests/viewer_framework/Shots.h"
#include "viewer/framework/BarDock.h"
#include "viewer/framework/RegistryStore.h"

using namespace fwtest;

namespace {

std::string tempText(const std::string& name, const std::string& content) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  std::string path = std::string(dir) + name;
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
  }
  return path;
}

POINT centreOnScreen(HWND w, const RECT& r) {
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ClientToScreen(w, &p);
  return p;
}

// Every popup that opens (WM_INITMENUPOPUP to the menu's owner, the bar:
// the frame's menu it shows a copy of), with the focus at that time.
struct PopupLog {
  std::vector<HMENU> popups;
  std::vector<HWND> focus;
  std::vector<std::vector<UINT>> ids;  // the enabled items
};
PopupLog* popupLog = nullptr;
HWND popupOwner = nullptr;
HHOOK popupHook = nullptr;
LRESULT CALLBACK watchPopups(int code, WPARAM wParam, LPARAM lParam) {
  auto* cw = reinterpret_cast<CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && popupLog && cw->message == WM_INITMENUPOPUP && cw->hwnd == popupOwner) {
    auto* bar = dynamic_cast<fw::MenuBar*>(fw::Window::fromHandle(popupOwner));
    HMENU shown = reinterpret_cast<HMENU>(cw->wParam);
    popupLog->popups.push_back(bar ? bar->sourceMenu(shown) : shown);
    popupLog->focus.push_back(GetFocus());
    HMENU m = reinterpret_cast<HMENU>(cw->wParam);
    std::vector<UINT> ids;
    for (int i = 0; i < GetMenuItemCount(m); ++i)
      if (!(GetMenuState(m, (UINT)i, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR)))
        ids.push_back(GetMenuItemID(m, i));
    popupLog->ids.push_back(ids);
  }
  return CallNextHookEx(popupHook, code, wParam, lParam);
}

HMENU submenuNamed(HMENU bar, const char* text) {
  for (int i = 0; i < GetMenuItemCount(bar); ++i) {
    char t[64] = {};
    GetMenuStringA(bar, (UINT)i, t, sizeof t, MF_BYPOSITION);
    if (std::string(t) == text) return GetSubMenu(bar, i);
  }
  return nullptr;
}

// The text of this thread's tooltip window that shows, or "".
std::string shownTooltip() {
  struct Find {
    std::string text;
  } found;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND w, LPARAM lp) -> BOOL {
        char cls[64] = "";
        GetClassNameA(w, cls, sizeof cls);
        if (lstrcmpiA(cls, TOOLTIPS_CLASSA) != 0 || !IsWindowVisible(w)) return TRUE;
        char text[128] = "";
        TTTOOLINFOA ti{};
        ti.cbSize = sizeof ti;
        ti.lpszText = text;
        if (SendMessageA(w, TTM_GETCURRENTTOOLA, 0, reinterpret_cast<LPARAM>(&ti))) {
          reinterpret_cast<Find*>(lp)->text = text;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found.text;
}

}  // namespace

TEST(MenuBarTest, KeysAndPointerDriveTheBarAndItsMenus) {
  events().clear();
  withRibbon() = false;
  fw::deleteRegistryTree(HKEY_CURRENT_USER, "Software\\FwTest");
  std::string a = tempText("fw_menu_a.txt", "Alpha"), b = tempText("fw_menu_b.txt", "Beta");
  TestApp app;
  std::string cmd = "\"" + a + "\" \"" + b + "\"";
  ASSERT_TRUE(app.startInstance(GetModuleHandleA(nullptr), cmd.c_str(), SW_SHOW));
  MainFrame* f = app.frame();
  MoveWindow(f->hwnd(), 0, 0, 640, 420, TRUE);
  SetForegroundWindow(f->hwnd());
  inputSettle(app);
  fw::MenuBar& bar = f->menuBar;
  HWND view = f->activeView()->hwnd();
  // Whatever an earlier test left holding the pointer or the activation
  // lets go.
  ReleaseCapture();
  SetActiveWindow(f->hwnd());
  SetFocus(view);
  // No button left down by an earlier test, the pointer resting on the
  // view (where pointing selects nothing on the bar).
  RECT vr;
  GetClientRect(view, &vr);
  POINT viewAt = centreOnScreen(view, vr);
  inputMouse(MOUSEEVENTF_LEFTUP);
  // A click on the view activates the frame as a user would.
  inputPointerTo(viewAt);
  inputMouse(MOUSEEVENTF_LEFTDOWN);
  inputMouse(MOUSEEVENTF_LEFTUP);
  ASSERT_TRUE(inputPumpUntil(app, [&] { return GetFocus() == view; }));
  inputSettle(app);
  ASSERT_EQ(3, bar.entryCount());  // File, Test, Window
  EXPECT_EQ("&Test", bar.entryText(1));
  // The bar sits in the dock site's first row at the top of the client,
  // over the toolbars, one row high.
  RECT br;
  GetWindowRect(bar.hwnd(), &br);
  POINT origin{0, 0};
  ClientToScreen(f->hwnd(), &origin);
  RECT rowRect, standardRect;
  GetWindowRect(f->row.hwnd(), &rowRect);
  GetWindowRect(f->standard.hwnd(), &standardRect);
  EXPECT_EQ(origin.y, rowRect.top);
  EXPECT_GE(br.top, rowRect.top);
  EXPECT_LE(br.bottom, standardRect.top);
  fw::BarSide dockedSide = fw::BarSide::bottom;
  int dockedRow = -1;
  ASSERT_TRUE(f->row.dockedAt(59398, &dockedSide, &dockedRow));
  EXPECT_EQ(fw::BarSide::top, dockedSide);
  EXPECT_EQ(0, dockedRow);
  // Its background is the face the dock site gives the toolbars, whatever
  // the look's frame colour.
  auto barFace = [&] {
    RECT c;
    GetClientRect(bar.hwnd(), &c);
    POINT p{c.right - 2, c.bottom - 2};
    ClientToScreen(bar.hwnd(), &p);
    HDC dc = GetDC(nullptr);
    COLORREF got = GetPixel(dc, p.x, p.y);
    ReleaseDC(nullptr, dc);
    return got;
  };
  UpdateWindow(bar.hwnd());
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), barFace());
  HMENU testMenu = submenuNamed(bar.menu(), "&Test"), fileMenu = submenuNamed(bar.menu(), "&File"),
        windowMenu = submenuNamed(bar.menu(), "&Window");
  ASSERT_TRUE(testMenu && fileMenu && windowMenu);

  // A menu left open by a failing step closes after a while.
  UINT_PTR safety = SetTimer(nullptr, 0, 20000, [](HWND, UINT, UINT_PTR, DWORD) { EndMenu(); });
  PopupLog log;
  popupLog = &log;
  popupOwner = bar.hwnd();
  popupHook = SetWindowsHookExA(WH_CALLWNDPROC, watchPopups, nullptr, GetCurrentThreadId());

  // Alt pressed and let go alone selects the first item; the view keeps
  // the focus. The selected item is drawn raised in the look's colour.
  inputKeys({VK_MENU});
  ASSERT_TRUE(inputPumpUntil(app, [&] { return bar.keyboardMode(); }));
  EXPECT_EQ(0, bar.hotEntry());
  EXPECT_EQ(view, GetFocus());
  UpdateWindow(bar.hwnd());
  saveShot(f->hwnd(), "menubar_keyboard");
  // Right, Right, Left: the second item; arrows do not reach the view.
  inputKeys({VK_RIGHT, VK_RIGHT, VK_LEFT});
  ASSERT_TRUE(inputPumpUntil(app, [&] { return bar.hotEntry() == 1; }));
  inputKeys({VK_ESCAPE});
  ASSERT_TRUE(inputPumpUntil(app, [&] { return !bar.keyboardMode(); }));
  EXPECT_EQ(-1, bar.hotEntry());

  // F10, Right, Enter opens Test with its first item selected; Down, Enter
  // runs the second (Document level). The menu's states were asked for
  // while the focus stayed in the view.
  inputKeys({VK_F10, VK_RIGHT, VK_RETURN, VK_DOWN, VK_RETURN});
  ASSERT_TRUE(inputPumpUntil(app, [&] { return !events().empty(); }));
  EXPECT_EQ((std::vector<std::string>{"doc fw_menu_b.txt"}), events());
  ASSERT_EQ(1u, log.popups.size());
  EXPECT_EQ(testMenu, log.popups[0]);
  EXPECT_EQ(view, log.focus[0]);
  EXPECT_FALSE(bar.keyboardMode());
  EXPECT_EQ(view, GetFocus());

  // Alt+T opens Test at once; Enter runs its first item.
  events().clear();
  log = PopupLog();
  inputAltWith('T');
  inputKeys({VK_RETURN});
  ASSERT_TRUE(inputPumpUntil(app, [&] { return !events().empty(); }));
  EXPECT_EQ((std::vector<std::string>{"view fw_menu_b.txt"}), events());
  ASSERT_EQ(1u, log.popups.size());

  // From an open menu, Right opens the next (wrapping round), Left the one
  // before; Esc closes the menu and leaves its item selected on the bar,
  // a second Esc leaves the bar.
  log = PopupLog();
  inputAltWith('F');
  inputKeys({VK_RIGHT, VK_RIGHT, VK_RIGHT, VK_LEFT, VK_ESCAPE});
  ASSERT_TRUE(inputPumpUntil(app, [&] { return log.popups.size() >= 5 && bar.openEntry() < 0; }));
  EXPECT_EQ((std::vector<HMENU>{fileMenu, testMenu, windowMenu, fileMenu, windowMenu}), log.popups);
  EXPECT_TRUE(bar.keyboardMode());
  EXPECT_EQ(2, bar.hotEntry());
  inputKeys({VK_ESCAPE});
  ASSERT_TRUE(inputPumpUntil(app, [&] { return !bar.keyboardMode(); }));
  EXPECT_EQ(view, GetFocus());

  // The pointer: a click on File opens it, pointing at Test moves there, a
  // click on the view closes it without a command.
  log = PopupLog();
  events().clear();
  // The pointer moves while the menus track in this thread: another thread
  // moves it, slowly enough that each move is seen.
  POINT fileAt = centreOnScreen(bar.hwnd(), bar.entryRect(0)), testAt = centreOnScreen(bar.hwnd(), bar.entryRect(1));
  std::thread user([=, &bar] {
    inputPointerTo(fileAt);
    inputMouse(MOUSEEVENTF_LEFTDOWN);
    inputMouse(MOUSEEVENTF_LEFTUP);
    for (DWORD start = GetTickCount(); bar.openEntry() != 0 && GetTickCount() - start < inputHangLimit;) Sleep(50);
    // Again while the pointer still comes back late to where it was.
    // Each try lands a pixel beside the last: a move to where the pointer
    // already is makes no mouse message. Under Wine the X pointer may still
    // report File's place after Test opened, which takes the menu back to
    // File: the test asks that pointing at Test opened it, not where the
    // late report left it.
    for (DWORD start = GetTickCount(), i = 0; bar.openEntry() != 1 && GetTickCount() - start < inputHangLimit; ++i) {
      inputPointerTo(POINT{testAt.x + (LONG)(i & 1), testAt.y});
      Sleep(100);
    }
    inputPointerTo(viewAt);
    inputMouse(MOUSEEVENTF_LEFTDOWN);
    inputMouse(MOUSEEVENTF_LEFTUP);
  });
  bool closed = inputPumpUntil(app, [&] { return log.popups.size() >= 2 && bar.openEntry() < 0; });
  user.join();
  ASSERT_TRUE(closed);
  ASSERT_LE(2u, log.popups.size());
  EXPECT_EQ(fileMenu, log.popups.front());
  EXPECT_NE(log.popups.end(), std::find(log.popups.begin() + 1, log.popups.end(), testMenu));
  EXPECT_TRUE(events().empty());
  EXPECT_FALSE(bar.keyboardMode());

  // The window list: the Window menu names both documents; "1" picks the
  // first, which becomes the active tab.
  std::vector<fw::MdiChildFrame*> kids = f->children();
  ASSERT_EQ(2u, kids.size());
  EXPECT_EQ(kids[1], f->activeChild());
  log = PopupLog();
  inputAltWith('W');
  inputKeys({'1'});
  ASSERT_TRUE(inputPumpUntil(app, [&] { return f->activeChild() == kids[0]; }));
  bool listed = false;
  for (int i = 0; i < GetMenuItemCount(windowMenu); ++i) {
    char t[128] = {};
    GetMenuStringA(windowMenu, (UINT)i, t, sizeof t, MF_BYPOSITION);
    if (GetMenuItemID(windowMenu, i) >= fw::cmd::firstMdiChild && std::string(t).find("fw_menu_b.txt") != std::string::npos)
      listed = true;
  }
  EXPECT_TRUE(listed);
  EXPECT_TRUE(IsWindowVisible(kids[0]->hwnd()));
  EXPECT_FALSE(IsWindowVisible(kids[1]->hwnd()));

  // A tab's Alt+minus menu: Close and Next; "t" goes on to the next tab.
  log = PopupLog();
  inputAltWith(VK_OEM_MINUS);
  inputKeys({'T'});
  bool nextTab = inputPumpUntil(app, [&] { return f->activeChild() == kids[1]; });
  ASSERT_TRUE(nextTab);
  ASSERT_EQ(1u, log.popups.size());
  EXPECT_EQ((std::vector<UINT>{SC_CLOSE, SC_NEXTWINDOW}), log.ids[0]);
  EXPECT_TRUE(IsWindowVisible(kids[1]->hwnd()));
  EXPECT_FALSE(IsWindowVisible(kids[0]->hwnd()));

  // Without tabs, a maximized child puts its system menu before the items
  // and its three buttons at the end of the bar.
  f->enableMdiTabs(false);
  for (fw::MdiChildFrame* k : kids) ShowWindow(k->hwnd(), SW_SHOW);
  app.openDocumentFile(tempText("fw_menu_c.txt", "Gamma"));
  kids = f->children();
  ASSERT_EQ(3u, kids.size());
  std::swap(kids[0], kids[2]);  // the new one first below
  SendMessageA(f->mdiClient(), WM_MDIMAXIMIZE, (WPARAM)kids[0]->hwnd(), 0);
  ASSERT_TRUE(inputPumpUntil(app, [&] { return bar.hasChildSystemEntry(); }));
  EXPECT_EQ(4, bar.entryCount());
  EXPECT_FALSE(bar.keyboardMode());
  EXPECT_EQ(1, bar.entryOfMenuItem(0));
  RECT close = bar.childButtonRect(fw::MenuBar::closeButton), restore = bar.childButtonRect(fw::MenuBar::restoreButton);
  RECT barClient;
  GetClientRect(bar.hwnd(), &barClient);
  EXPECT_GT(close.left, restore.left);
  EXPECT_LE(close.right, barClient.right);
  EXPECT_GT(restore.left, bar.entryRect(3).right);
  UpdateWindow(bar.hwnd());
  saveShot(f->hwnd(), "menubar_maximized_child");
  // Resting on the close button shows its tooltip, and the status bar its
  // prompt; away from the bar the message from before comes back.
  std::string message = f->status.paneText(0);
  inputPointerTo(centreOnScreen(bar.hwnd(), close));
  std::string tip;
  ASSERT_TRUE(inputPumpUntil(app, [&] { return (tip = shownTooltip()) == "Close"; })) << tip;
  EXPECT_EQ("Close the document window", f->status.paneText(0));
  inputPointerTo(centreOnScreen(bar.hwnd(), restore));
  ASSERT_TRUE(inputPumpUntil(app, [&] { return f->status.paneText(0) == "Restore the document window to its size"; }));
  inputPointerTo(viewAt);
  ASSERT_TRUE(inputPumpUntil(app, [&] { return f->status.paneText(0) == message; })) << f->status.paneText(0);
  // Alt+minus opens the child's system menu; Esc closes it.
  log = PopupLog();
  inputAltWith(VK_OEM_MINUS);
  inputKeys({VK_ESCAPE});
  bool sysShown = inputPumpUntil(app, [&] { return !log.popups.empty() && bar.openEntry() < 0; });
  ASSERT_TRUE(sysShown);
  // Restore, Move, Size, Minimize, Maximize: a maximized child can be
  // restored or minimized.
  EXPECT_EQ((std::vector<UINT>{SC_RESTORE, SC_MINIMIZE, SC_CLOSE, SC_NEXTWINDOW}), log.ids[0]);
  EXPECT_TRUE(IsZoomed(kids[0]->hwnd()));
  // The restore button restores it, and the bar drops the child's entries.
  inputPointerTo(centreOnScreen(bar.hwnd(), restore));
  inputMouse(MOUSEEVENTF_LEFTDOWN);
  inputMouse(MOUSEEVENTF_LEFTUP);
  ASSERT_TRUE(inputPumpUntil(app, [&] { return !IsZoomed(kids[0]->hwnd()) && !bar.hasChildSystemEntry(); }));
  EXPECT_EQ(3, bar.entryCount());
  // Alt+minus without a maximized child opens the active child's own
  // system menu all the same.
  inputPointerTo(viewAt);
  inputSettle(app);
  f->setMessageText("Before the menu");
  log = PopupLog();
  inputAltWith(VK_OEM_MINUS);
  inputKeys({VK_ESCAPE});
  ASSERT_TRUE(inputPumpUntil(app, [&] { return !log.popups.empty(); }));
  EXPECT_EQ((std::vector<UINT>{SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_CLOSE, SC_NEXTWINDOW}), log.ids[0]);
  // Its items' prompts showed while it was open; the message is back.
  EXPECT_TRUE(inputPumpUntil(app, [&] { return f->status.paneText(0) == "Before the menu"; })) << f->status.paneText(0);

  // The gripper dragged to the frame's left edge docks the bar there; the
  // items run down one column of the bar's width.
  RECT frameClient;
  GetClientRect(f->hwnd(), &frameClient);
  POINT gripAt = centreOnScreen(bar.hwnd(), bar.gripperRect());
  POINT leftEdge = centreOnScreen(f->hwnd(), RECT{0, 0, 8, frameClient.bottom});
  // The site's drag runs its own message loop: the input comes from a
  // second thread.
  withInput(app, [&] { dragInSteps(gripAt, leftEdge); });
  ASSERT_TRUE(inputPumpUntil(app, [&] { return bar.side() == fw::DockSide::left; }));
  inputSettle(app);
  RECT leftStrip;
  GetWindowRect(f->row.stripWindow(fw::BarSide::left), &leftStrip);
  GetWindowRect(bar.hwnd(), &br);
  EXPECT_GE(br.left, leftStrip.left);
  EXPECT_LE(br.right, leftStrip.right);
  // The site keeps its places in the profile when the frame saves them.
  f->row.saveState(app.profile());
  fw::BarPlacement kept;
  ASSERT_TRUE(fw::BarPlacement::load(app.profile(), 59398, &kept));
  EXPECT_EQ(fw::BarSide::left, kept.side);
  GetClientRect(bar.hwnd(), &barClient);
  RECT first = bar.entryRect(0), second = bar.entryRect(1);
  EXPECT_GT(barClient.bottom, barClient.right);
  EXPECT_EQ(first.left, second.left);
  EXPECT_EQ(first.bottom, second.top);
  EXPECT_EQ(barClient.right, first.right - first.left);
  UpdateWindow(bar.hwnd());
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), barFace());
  saveShot(f->hwnd(), "menubar_left");
  inputPointerTo(centreOnScreen(f->activeView()->hwnd(), vr));
  inputSettle(app);
  // Alt+T opens Test to the bar's right with its first item selected;
  // Down moves inside it, Right goes on to Window; Esc steps back to the
  // bar, where Down moves along the column.
  log = PopupLog();
  inputAltWith('T');
  inputKeys({VK_DOWN, VK_RIGHT, VK_ESCAPE});
  ASSERT_TRUE(inputPumpUntil(app, [&] { return log.popups.size() == 2 && bar.openEntry() < 0 && bar.keyboardMode(); }));
  EXPECT_EQ((std::vector<HMENU>{testMenu, windowMenu}), log.popups);
  EXPECT_EQ(2, bar.hotEntry());
  inputKeys({VK_UP});
  ASSERT_TRUE(inputPumpUntil(app, [&] { return bar.hotEntry() == 1; }));
  inputKeys({VK_ESCAPE});
  ASSERT_TRUE(inputPumpUntil(app, [&] { return !bar.keyboardMode(); }));
  // A maximized child's buttons stand one under another at the column's
  // end, inside it, and a click on one works there.
  SendMessageA(f->mdiClient(), WM_MDIMAXIMIZE, (WPARAM)kids[0]->hwnd(), 0);
  ASSERT_TRUE(inputPumpUntil(app, [&] { return bar.hasChildSystemEntry(); }));
  inputSettle(app);
  GetClientRect(bar.hwnd(), &barClient);
  RECT minimize = bar.childButtonRect(fw::MenuBar::minimizeButton);
  restore = bar.childButtonRect(fw::MenuBar::restoreButton);
  close = bar.childButtonRect(fw::MenuBar::closeButton);
  EXPECT_EQ(minimize.left, restore.left);
  EXPECT_EQ(restore.left, close.left);
  EXPECT_GE(restore.top, minimize.bottom);
  EXPECT_GE(close.top, restore.bottom);
  EXPECT_GE(minimize.top, bar.entryRect(bar.entryCount() - 1).bottom);
  EXPECT_GE(minimize.left, 0);
  EXPECT_LE(close.right, barClient.right);
  EXPECT_LE(close.bottom, barClient.bottom);
  UpdateWindow(bar.hwnd());
  saveShot(f->hwnd(), "menubar_left_maximized_child");
  inputPointerTo(centreOnScreen(bar.hwnd(), restore));
  inputMouse(MOUSEEVENTF_LEFTDOWN);
  inputMouse(MOUSEEVENTF_LEFTUP);
  EXPECT_TRUE(inputPumpUntil(app, [&] { return !IsZoomed(kids[0]->hwnd()) && !bar.hasChildSystemEntry(); }));

  UnhookWindowsHookEx(popupHook);
  popupLog = nullptr;
  KillTimer(nullptr, safety);
  DestroyWindow(f->hwnd());
  app.pumpMessages();
}

TEST(MenuBarTest, DockedSideKeptForTheNextStart) {
  // The previous test left the bar at the left.
  withRibbon() = false;
  TestApp app;
  ASSERT_TRUE(app.startInstance(GetModuleHandleA(nullptr), "", SW_SHOW));
  MainFrame* f = app.frame();
  MoveWindow(f->hwnd(), 0, 0, 640, 420, TRUE);
  SetForegroundWindow(f->hwnd());
  inputSettle(app);
  ReleaseCapture();
  SetActiveWindow(f->hwnd());
  fw::MenuBar& bar = f->menuBar;
  // The site's saved layout, read back as the application does at its start.
  f->row.loadState(app.profile());
  EXPECT_EQ(fw::DockSide::left, bar.side());
  RECT cr;
  GetClientRect(f->hwnd(), &cr);
  inputPointerTo(centreOnScreen(f->hwnd(), cr));
  inputMouse(MOUSEEVENTF_LEFTDOWN);
  inputMouse(MOUSEEVENTF_LEFTUP);
  inputSettle(app);
  // Dragged to the bottom, then back to the top.
  RECT fc;
  GetClientRect(f->hwnd(), &fc);
  auto dragGripper = [&](POINT to) {
    POINT from = centreOnScreen(bar.hwnd(), bar.gripperRect());
    withInput(app, [&] { dragInSteps(from, to); });
    inputSettle(app);
  };
  dragGripper(centreOnScreen(f->hwnd(), RECT{0, fc.bottom - 30, fc.right, fc.bottom - 26}));
  EXPECT_EQ(fw::DockSide::bottom, bar.side());
  RECT br, sr;
  GetWindowRect(bar.hwnd(), &br);
  GetWindowRect(f->status.hwnd(), &sr);
  EXPECT_LE(br.bottom, sr.top);  // just above the status bar
  EXPECT_GE(br.bottom, sr.top - 4);
  EXPECT_GT(br.right - br.left, br.bottom - br.top);
  dragGripper(centreOnScreen(f->hwnd(), RECT{0, 0, fc.right, 6}));
  EXPECT_EQ(fw::DockSide::top, bar.side());
  f->row.saveState(app.profile());
  fw::BarPlacement kept;
  ASSERT_TRUE(fw::BarPlacement::load(app.profile(), 59398, &kept));
  EXPECT_EQ(fw::BarSide::top, kept.side);
  // A broken saved place: the next start keeps the bar at the top.
  app.profile().writeString("Toolbar-59398", "Dock", "2,x");
  // Nor is it ever hidden: it has no close button to bring it back with.
  app.profile().writeInt("Toolbar-59398", "Visible", 0);
  DestroyWindow(f->hwnd());
  app.pumpMessages();
  TestApp again;
  ASSERT_TRUE(again.startInstance(GetModuleHandleA(nullptr), "", SW_SHOW));
  again.frame()->row.loadState(again.profile());
  EXPECT_EQ(fw::DockSide::top, again.frame()->menuBar.side());
  EXPECT_TRUE(IsWindowVisible(again.frame()->menuBar.hwnd()));
  DestroyWindow(again.frame()->hwnd());
  again.pumpMessages();
}
