// The Customize dialog by dragging, with the system's pointer: commands
// from the dialog's list onto the main frame's toolbar, a user toolbar and
// a floating one; while the dialog is open, buttons moved along a bar, to
// another (a box too, which stays a box) and off the bars (removed), a mark
// showing where a drop lands; Esc cancels a drag, a click runs nothing.
// The bars' layouts go into the profile as the dialog's buttons leave them.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/viewer_framework/FrameTestApp.h"
#include "tests/viewer_framework/RealInput.h"
#include "tests/viewer_framework/Shots.h"

using namespace fwtest;

namespace {

std::vector<uint32_t> dragBarButtons(fw::ToolBar& bar) {
  std::vector<uint32_t> ids;
  for (int i = 0; i < bar.buttonCount(); ++i)
    if (bar.buttonId(i) != fw::ToolBar::chevronId) ids.push_back(bar.buttonId(i));
  return ids;
}

POINT dragCentre(HWND w) {
  RECT r;
  GetWindowRect(w, &r);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// A point on a button: near its left or right edge, or its middle.
enum class On { left, middle, right };
POINT dragOnButton(fw::ToolBar& bar, uint32_t id, On where) {
  RECT r = bar.buttonRect(id);
  int x = where == On::left ? r.left + 3 : where == On::right ? r.right - 3 : (r.left + r.right) / 2;
  POINT p{x, (r.top + r.bottom) / 2};
  ClientToScreen(bar.hwnd(), &p);
  return p;
}

// The mark of a drag in progress shown by the thread that runs it: its
// screen rectangle, empty when none shows.
RECT dragMarkOf(DWORD thread) {
  RECT found{};
  EnumThreadWindows(
      thread,
      [](HWND w, LPARAM lp) CALLBACK -> BOOL {
        char cls[32] = "";
        GetClassNameA(w, cls, sizeof cls);
        if (lstrcmpiA(cls, "fwDropMark") == 0 && IsWindowVisible(w))
          GetWindowRect(w, reinterpret_cast<RECT*>(lp));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// A drag with the system's pointer; `before` runs on the input thread with
// the button still down over the end point.
void dragWith(fw::Application& app, POINT from, POINT to, const std::function<void()>& before = nullptr) {
  withInput(app, [&] {
    inputPointerTo(from);
    Sleep(30);
    inputMouse(MOUSEEVENTF_LEFTDOWN);
    Sleep(30);
    const int steps = 8;
    for (int i = 1; i <= steps; ++i) {
      inputPointerTo({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
      Sleep(30);
    }
    if (before) before();
    inputMouse(MOUSEEVENTF_LEFTUP);
    Sleep(30);
  });
}

TEST(CustomizeDragTest, CommandsAndButtonsAreDraggedOntoAnyToolbar) {
  events().clear();
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  std::string path = std::string(dir) + "fw_drag.txt";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fputs("Drag document", f);
    std::fclose(f);
  }
  TestApp app;
  ASSERT_TRUE(app.startInstance(GetModuleHandleA(nullptr), ("\"" + path + "\"").c_str(), SW_SHOW));
  app.setProfileStore(std::make_unique<fw::MemoryProfileStore>());
  MainFrame* f = app.frame();
  MoveWindow(f->hwnd(), 0, 0, 800, 460, TRUE);
  app.pumpMessages();
  SendMessageA(f->hwnd(), WM_COMMAND, 320, 0);
  ASSERT_NE(nullptr, f->customize);
  HWND dlg = f->customize->hwnd();
  SetWindowPos(dlg, nullptr, 820, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  HWND categories = GetDlgItem(dlg, fw::CustomizeDialog::categoryId);
  SendMessageA(categories, CB_SELECTSTRING, (WPARAM)-1, (LPARAM) "Test");
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(fw::CustomizeDialog::categoryId, CBN_SELCHANGE), (LPARAM)categories);
  HWND list = GetDlgItem(dlg, fw::CustomizeDialog::availableId);
  HWND current = GetDlgItem(dlg, fw::CustomizeDialog::currentId);
  inputSettle(app);
  auto command = [&](uint32_t id) {
    int n = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; ++i)
      if ((uint32_t)SendMessageA(list, LB_GETITEMDATA, i, 0) == id) {
        RECT r;
        SendMessageA(list, LB_GETITEMRECT, i, (LPARAM)&r);
        POINT p{r.left + 30, (r.top + r.bottom) / 2};
        ClientToScreen(list, &p);
        return p;
      }
    ADD_FAILURE() << "no command " << id;
    return POINT{0, 0};
  };
  const std::vector<uint32_t> standard0{57601, 57607, 0, 1001, 1007, 0, 32783, 32782};
  ASSERT_EQ(standard0, dragBarButtons(f->standard));

  // A command from the list onto the main frame's toolbar, between Open
  // and Print; the mark stands there while the button is held, and the
  // dialog then shows that bar with the new button chosen.
  RECT mark{};
  POINT print = dragOnButton(f->standard, 57607, On::left);
  dragWith(app, command(1003), print, [&] {
    Sleep(100);
    mark = dragMarkOf(GetWindowThreadProcessId(f->hwnd(), nullptr));
    saveShot(f->hwnd(), "customize_drag_mark");
  });
  EXPECT_EQ((std::vector<uint32_t>{57601, 1003, 57607, 0, 1001, 1007, 0, 32783, 32782}), dragBarButtons(f->standard));
  ASSERT_GT(mark.bottom, mark.top) << "no mark during the drag";
  EXPECT_LE(std::abs((mark.left + mark.right) / 2 - (print.x - 3)), 3);
  EXPECT_LE(mark.top, print.y);
  EXPECT_GE(mark.bottom, print.y);
  EXPECT_EQ(&f->standard, f->customize->selectedToolbar());
  EXPECT_EQ(1, (int)SendMessageA(current, LB_GETCURSEL, 0, 0));
  EXPECT_EQ(1003, (int)SendMessageA(list, LB_GETITEMDATA, SendMessageA(list, LB_GETCURSEL, 0, 0), 0));

  // Onto a new, empty user toolbar.
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(fw::CustomizeDialog::newToolbarId, BN_CLICKED),
               (LPARAM)GetDlgItem(dlg, fw::CustomizeDialog::newToolbarId));
  inputSettle(app);
  ASSERT_EQ(1u, f->userBars.size());
  fw::ToolBar* user = f->userBars[0];
  dragWith(app, command(1002), dragCentre(user->hwnd()));
  EXPECT_EQ((std::vector<uint32_t>{1002}), dragBarButtons(*user));

  // Onto a floating toolbar, before its first button.
  f->row.floatBar(32843, {120, 300});
  inputSettle(app);
  ASSERT_NE(nullptr, f->row.floatingWindow(32843));
  dragWith(app, command(1001), dragOnButton(f->pages, 1002, On::left));
  EXPECT_EQ((std::vector<uint32_t>{1001, 1002, 328, 1003}), dragBarButtons(f->pages));

  // Along a bar: Open dropped on the right half of Print goes after it.
  dragWith(app, dragOnButton(f->standard, 57601, On::middle), dragOnButton(f->standard, 57607, On::right));
  EXPECT_EQ((std::vector<uint32_t>{1003, 57607, 57601, 0, 1001, 1007, 0, 32783, 32782}), dragBarButtons(f->standard));
  // To another bar: the check button onto the user toolbar, after its button.
  dragWith(app, dragOnButton(f->standard, 1007, On::middle), dragOnButton(*user, 1002, On::right));
  EXPECT_EQ((std::vector<uint32_t>{1003, 57607, 57601, 0, 1001, 0, 32783, 32782}), dragBarButtons(f->standard));
  EXPECT_EQ((std::vector<uint32_t>{1002, 1007}), dragBarButtons(*user));
  EXPECT_EQ(user, f->customize->selectedToolbar());
  // The page box from the floating bar onto the docked one: a box there.
  ASSERT_NE(nullptr, f->pages.edit(328));
  dragWith(app, dragCentre(f->pages.edit(328)->hwnd()), dragOnButton(f->standard, 32783, On::left));
  EXPECT_EQ((std::vector<uint32_t>{1001, 1002, 1003}), dragBarButtons(f->pages));
  EXPECT_EQ((std::vector<uint32_t>{1003, 57607, 57601, 0, 1001, 0, 328, 32783, 32782}), dragBarButtons(f->standard));
  EXPECT_EQ(nullptr, f->pages.edit(328));
  ASSERT_NE(nullptr, f->standard.edit(328));
  EXPECT_TRUE(IsWindowVisible(f->standard.edit(328)->hwnd()));
  // Off the bars, onto the document: the button goes.
  dragWith(app, dragOnButton(f->standard, 1001, On::middle), dragCentre(f->activeView()->hwnd()));
  EXPECT_EQ((std::vector<uint32_t>{1003, 57607, 57601, 0, 0, 328, 32783, 32782}), dragBarButtons(f->standard));
  // Esc ends a drag without a change; a click runs no command.
  dragWith(app, dragOnButton(f->standard, 1003, On::middle), dragOnButton(*user, 1002, On::left),
           [] { inputKeys({VK_ESCAPE}); });
  withInput(app, [&] {
    inputPointerTo(dragOnButton(f->standard, 1003, On::middle));
    inputMouse(MOUSEEVENTF_LEFTDOWN);
    inputMouse(MOUSEEVENTF_LEFTUP);
  });
  EXPECT_EQ((std::vector<uint32_t>{1003, 57607, 57601, 0, 0, 328, 32783, 32782}), dragBarButtons(f->standard));
  EXPECT_EQ((std::vector<uint32_t>{1002, 1007}), dragBarButtons(*user));
  EXPECT_TRUE(events().empty()) << events()[0];
  RECT after = dragMarkOf(GetCurrentThreadId());
  EXPECT_TRUE(IsRectEmpty(&after)) << "the mark stays";

  // Kept as the dialog's buttons keep them.
  f->row.saveState(app.profile());
  EXPECT_EQ("1003,57607,57601,0,0,328,32783,32782", app.profile().getString("Toolbar-59392", "Buttons"));
  EXPECT_EQ("1001,1002,1003", app.profile().getString("Toolbar-32843", "Buttons"));
  EXPECT_EQ("1002,1007", app.profile().getString("Toolbar-59432", "Buttons"));

  // With the dialog closed a click runs the button's command again.
  SendMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
  inputSettle(app);
  ASSERT_FALSE(fw::CustomizeDialog::isCustomizing());
  withInput(app, [&] {
    inputPointerTo(dragOnButton(f->standard, 1003, On::middle));
    inputMouse(MOUSEEVENTF_LEFTDOWN);
    inputMouse(MOUSEEVENTF_LEFTUP);
  });
  EXPECT_EQ((std::vector<std::string>{"child fw_drag.txt"}), events());

  f->row.dockBack(32843);
  SendMessageA(f->hwnd(), WM_CLOSE, 0, 0);
  app.pumpMessages();
  app.exitInstance();
  std::remove(path.c_str());
}

}  // namespace
