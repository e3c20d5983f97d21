// Docking panes in the test application's child frames: two tabbed panes
// on the left, shown and hidden by command with their check marks, idle
// passes while shown, the pane toolbar's commands going to the pane, the
// width dragged on the splitter, docking to the right, and a new frame
// finding side, width and visibility again.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/viewer_framework/FrameTestApp.h"
#include "tests/viewer_framework/RealInput.h"
#include "tests/viewer_framework/Shots.h"
#include "viewer/framework/MiniFrame.h"

using namespace fwtest;

namespace {

std::string paneTemp(const std::string& name) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  std::string path = std::string(dir) + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    std::fputs(name.c_str(), f);
    std::fclose(f);
  }
  return path;
}

int checkOf(fw::FrameWindow* frame, uint32_t id) {
  fw::CommandStateRecord r;
  r.reset(id);
  fw::routeUpdate(frame->commandRoute(), r);
  return r.check;
}

// The test application showing the document at path, its frame 700 by
// 450 at the screen's corner, on a profile in memory; null if it did not start.
MainFrame* startWithDocument(TestApp& app, const std::string& path) {
  if (!app.startInstance(GetModuleHandleA(nullptr), ("\"" + path + "\"").c_str(), SW_SHOW)) return nullptr;
  app.setProfileStore(std::make_unique<fw::MemoryProfileStore>());
  MainFrame* f = app.frame();
  MoveWindow(f->hwnd(), 0, 0, 700, 450, TRUE);
  app.pumpMessages();
  return f;
}

TEST(PanesTest, ShowHideDockResizeAndRemember) {
  events().clear();
  withPanes() = true;
  std::string a = paneTemp("fw_pane_a.txt"), b = paneTemp("fw_pane_b.txt");
  TestApp app;
  MainFrame* f = startWithDocument(app, a);
  ASSERT_NE(nullptr, f);
  auto* child = static_cast<TextChild*>(f->activeChild());
  ASSERT_NE(nullptr, child);
  fw::PaneGroup& g = child->group();
  EXPECT_EQ(fw::DockSide::left, g.side());
  EXPECT_EQ(160, g.width());
  EXPECT_EQ(&child->bookmarks, g.activePane());
  EXPECT_EQ(2u, g.tabRects().size());
  RECT gr, vr;
  GetWindowRect(g.hwnd(), &gr);
  GetWindowRect(f->activeView()->hwnd(), &vr);
  EXPECT_EQ(160, gr.right - gr.left);
  EXPECT_EQ(gr.right, vr.left);  // the view beside the panes
  EXPECT_EQ(1, checkOf(f, 32825));
  UpdateWindow(f->hwnd());
  saveShot(f->hwnd(), "panes_left");

  // Hide Bookmarks by its command: Pages stays and becomes the shown tab.
  SendMessageA(f->hwnd(), WM_COMMAND, 32825, 0);
  EXPECT_FALSE(child->bookmarks.isPaneVisible());
  EXPECT_EQ(0, checkOf(f, 32825));
  EXPECT_EQ(1, checkOf(f, 32827));
  EXPECT_EQ(&child->pages, g.activePane());
  EXPECT_TRUE(g.tabRects().empty());  // one pane: no tabs
  int before = child->pages.idlePasses, hiddenBefore = child->bookmarks.idlePasses;
  app.pumpMessages();
  EXPECT_GT(child->pages.idlePasses, before);
  EXPECT_EQ(hiddenBefore, child->bookmarks.idlePasses);
  // The pane's toolbar button is the pane's command.
  SendMessageA(child->pages.hwnd(), WM_COMMAND, MAKEWPARAM(32830, BN_CLICKED), (LPARAM)child->pages.bar.hwnd());
  EXPECT_EQ((std::vector<std::string>{"pane Pages"}), events());
  EXPECT_TRUE(child->pages.bar.buttonEnabled(32830));

  // Drag the splitter 60 pixels wider, then dock on the right.
  RECT s = g.splitterRect();
  int sx = (s.left + s.right) / 2, sy = 100;
  SendMessageA(g.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(sx, sy));
  SendMessageA(g.hwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(sx + 60, sy));
  SendMessageA(g.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(sx + 60, sy));
  EXPECT_EQ(220, g.width());
  SendMessageA(g.hwnd(), WM_COMMAND, fw::PaneGroup::dockRightCommand, 0);
  EXPECT_EQ(fw::DockSide::right, g.side());
  GetWindowRect(g.hwnd(), &gr);
  GetWindowRect(f->activeView()->hwnd(), &vr);
  EXPECT_EQ(vr.right, gr.left);
  EXPECT_EQ(220, gr.right - gr.left);
  UpdateWindow(f->hwnd());
  saveShot(f->hwnd(), "panes_right");

  // Close the document; the next frame finds the panes as they were left.
  SendMessageA(child->hwnd(), WM_CLOSE, 0, 0);
  app.pumpMessages();
  ASSERT_NE(nullptr, app.openDocumentFile(b));
  app.pumpMessages();
  auto* next = static_cast<TextChild*>(f->activeChild());
  ASSERT_NE(nullptr, next);
  EXPECT_EQ(fw::DockSide::right, next->group().side());
  EXPECT_EQ(220, next->group().width());
  EXPECT_FALSE(next->bookmarks.isPaneVisible());
  EXPECT_TRUE(next->pages.isPaneVisible());
  // Show it again: both tabs, Bookmarks in front.
  SendMessageA(f->hwnd(), WM_COMMAND, 32825, 0);
  EXPECT_EQ(&next->bookmarks, next->group().activePane());
  EXPECT_EQ(2u, next->group().tabRects().size());
  // The close button of the caption hides the shown pane; hiding the last
  // one hides the group and the view takes the whole frame.
  RECT x = next->group().closeButtonRect();
  SendMessageA(next->group().hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM((x.left + x.right) / 2, (x.top + x.bottom) / 2));
  EXPECT_FALSE(next->bookmarks.isPaneVisible());
  SendMessageA(f->hwnd(), WM_COMMAND, 32827, 0);
  EXPECT_FALSE(IsWindowVisible(next->group().hwnd()));
  RECT cr;
  GetClientRect(next->hwnd(), &cr);
  GetClientRect(f->activeView()->hwnd(), &vr);
  EXPECT_EQ(cr.right, vr.right);

  SendMessageA(f->hwnd(), WM_CLOSE, 0, 0);
  app.pumpMessages();
  app.exitInstance();
  withPanes() = false;
}

// The frame's keys work in a floating pane as in a docked one: Ctrl+T (the
// document's accelerator) pressed in the floating Bookmarks pane runs the
// child frame's command.
TEST(PanesTest, FrameKeysReachAFloatingPane) {
  withPanes() = true;
  std::string a = paneTemp("fw_pane_keys.txt");
  TestApp app;
  MainFrame* f = startWithDocument(app, a);
  ASSERT_NE(nullptr, f);
  auto* child = static_cast<TextChild*>(f->activeChild());
  ASSERT_NE(nullptr, child);
  child->dock.floatGroup(child->dock.layout().groupOf(32825));
  inputSettle(app);
  fw::MiniFrame* mini = child->dock.floatingWindow(child->dock.layout().groupOf(32825));
  ASSERT_NE(nullptr, mini);
  SetForegroundWindow(mini->hwnd());
  SetFocus(child->bookmarks.hwnd());
  inputSettle(app);
  ASSERT_EQ(mini->hwnd(), GetAncestor(GetFocus(), GA_ROOT));
  events().clear();
  inputKey(VK_CONTROL, false);
  inputKeys({'T'});
  inputKey(VK_CONTROL, true);
  EXPECT_TRUE(inputPumpUntil(app, [] { return !events().empty(); }));
  ASSERT_FALSE(events().empty());
  EXPECT_EQ(0u, events()[0].rfind("child ", 0)) << events()[0];
  // The menu bar's keys work there too: Alt alone and F10 select the bar,
  // Esc leaves it; the focus stays in the pane.
  fw::MenuBar& bar = f->menuBar;
  inputKeys({VK_MENU});
  EXPECT_TRUE(inputPumpUntil(app, [&] { return bar.keyboardMode(); }));
  inputKeys({VK_ESCAPE});
  EXPECT_TRUE(inputPumpUntil(app, [&] { return !bar.keyboardMode(); }));
  inputKeys({VK_F10});
  EXPECT_TRUE(inputPumpUntil(app, [&] { return bar.keyboardMode(); }));
  inputKeys({VK_ESCAPE});
  EXPECT_TRUE(inputPumpUntil(app, [&] { return !bar.keyboardMode(); }));
  EXPECT_EQ(child->bookmarks.hwnd(), GetFocus());
  // And in a floating toolbar's edit box.
  POINT at{300, 300};
  f->row.floatBar(32843, at);
  inputSettle(app);
  fw::ToolbarEdit* box = f->pages.edit(328);
  ASSERT_NE(nullptr, box);
  ASSERT_NE(nullptr, f->row.floatingWindow(32843));
  SetForegroundWindow(f->hwnd());
  SetFocus(box->hwnd());
  inputSettle(app);
  ASSERT_EQ(f->row.floatingWindow(32843)->hwnd(), GetAncestor(GetFocus(), GA_ROOT));
  inputKeys({VK_MENU});
  EXPECT_TRUE(inputPumpUntil(app, [&] { return bar.keyboardMode(); }));
  inputKeys({VK_ESCAPE});
  EXPECT_TRUE(inputPumpUntil(app, [&] { return !bar.keyboardMode(); }));
  f->row.dockBack(32843);
  withPanes() = false;
  SendMessageA(f->hwnd(), WM_CLOSE, 0, 0);
  app.pumpMessages();
  app.exitInstance();
  std::remove(a.c_str());
}

}  // namespace
