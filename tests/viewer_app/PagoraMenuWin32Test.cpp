// Pagora.exe's menu bar driven from the keyboard: the bar is a bar of the
// frame (the window has no menu of its own), Alt+letter opens a menu while
// the view keeps the focus, a letter runs an item, F10 and letters do the
// same without Alt, Esc steps back out.
#include "PagoraDriver.h"

using namespace pagoratest;

namespace {

void menuAltWith(WORD vk) {
  sendKey(VK_MENU, false);
  pressKey(vk);
  sendKey(VK_MENU, true);
}

HWND menuFocusOf(HWND frame) {
  GUITHREADINFO gi{};
  gi.cbSize = sizeof gi;
  GetGUIThreadInfo(GetWindowThreadProcessId(frame, nullptr), &gi);
  return gi.hwndFocus;
}

// A menu popup of the viewer on the screen (class "#32768").
HWND menuPopup(Pagora& app, DWORD ms) { return app.window("#32768", "*", ms); }

}  // namespace

TEST(PagoraMenuTest, KeysOpenMenusAndRunItemsWithoutTakingTheFocus) {
  freshProfile(false);
  Pagora app("\"" + winPath(data + "/control/find.pdf") + "\"");
  ASSERT_TRUE(app.started()) << app.startError();
  HWND frame = nullptr;
  HWND control = openedView(app, &frame);
  ASSERT_NE(nullptr, control);
  EXPECT_EQ(nullptr, GetMenu(frame));
  HWND bar = childWithId(frame, "fwWindow", 59398);
  ASSERT_NE(nullptr, bar);
  HWND status = childWithId(frame, STATUSCLASSNAMEA, 59393);
  ASSERT_NE(nullptr, status);
  // The bar runs along the top of the client, above the toolbars.
  RECT br, cr;
  GetWindowRect(bar, &br);
  GetClientRect(frame, &cr);
  MapWindowPoints(frame, nullptr, reinterpret_cast<POINT*>(&cr), 2);
  EXPECT_EQ(cr.top, br.top);
  EXPECT_EQ(cr.left, br.left);
  EXPECT_EQ(cr.right, br.right);
  EXPECT_GT(br.bottom - br.top, 12);

  RECT vr;
  GetClientRect(control, &vr);
  clickAt(screenPoint(control, vr.right / 2, vr.bottom / 2));
  ASSERT_EQ(control, focusOf(frame, control));
  ASSERT_TRUE(IsWindowVisible(status));
  // Alt+V opens View; the view keeps the focus while it is open; "s" runs
  // Status Bar.
  menuAltWith('V');
  ASSERT_NE(nullptr, menuPopup(app, 5000));
  EXPECT_EQ(control, menuFocusOf(frame));
  pressKey('S');
  EXPECT_TRUE(waitFor([&] { return !IsWindowVisible(status); }));
  EXPECT_TRUE(waitFor([&] { return menuPopup(app, 0) == nullptr; }));
  // F10 selects the bar; "v" opens View, "s" runs Status Bar again.
  pressKey(VK_F10);
  pressKey('V');
  ASSERT_NE(nullptr, menuPopup(app, 5000));
  pressKey('S');
  EXPECT_TRUE(waitFor([&] { return IsWindowVisible(status); }));
  // Alt, Right, Down opens the second menu (Edit); Esc closes it, Esc
  // leaves the bar; the focus never left the view.
  pressKey(VK_MENU);
  pressKey(VK_RIGHT);
  pressKey(VK_DOWN);
  ASSERT_NE(nullptr, menuPopup(app, 5000));
  pressKey(VK_ESCAPE);
  EXPECT_TRUE(waitFor([&] { return menuPopup(app, 0) == nullptr; }));
  pressKey(VK_ESCAPE);
  EXPECT_EQ(control, focusOf(frame, control));
  saveShot(frame, "pagora_menu_bar");

  // The bar's gripper dragged to the frame's left edge docks it there,
  // a column down the side; the next start finds it there.
  GetClientRect(frame, &cr);
  POINT grip = screenPoint(bar, 4, (br.bottom - br.top) / 2);
  dragFromTo(grip, screenPoint(frame, 4, cr.bottom / 2));
  EXPECT_TRUE(waitFor([&] {
    GetWindowRect(bar, &br);
    return br.bottom - br.top > br.right - br.left;
  }));
  POINT origin = screenPoint(frame, 0, 0);
  EXPECT_EQ(origin.x, br.left);
  EXPECT_EQ(0, app.closeAndWait());

  Pagora again("\"" + winPath(data + "/control/find.pdf") + "\"");
  ASSERT_TRUE(again.started());
  frame = nullptr;
  ASSERT_NE(nullptr, openedView(again, &frame));
  bar = childWithId(frame, "fwWindow", 59398);
  ASSERT_NE(nullptr, bar);
  GetWindowRect(bar, &br);
  EXPECT_GT(br.bottom - br.top, br.right - br.left);
  saveShot(frame, "pagora_menu_bar_left");
  // Dragged back to the top edge.
  GetClientRect(frame, &cr);
  dragFromTo(screenPoint(bar, (br.right - br.left) / 2, 4), screenPoint(frame, cr.right / 2, 2));
  EXPECT_TRUE(waitFor([&] {
    GetWindowRect(bar, &br);
    return br.right - br.left > br.bottom - br.top;
  }));
  EXPECT_EQ(0, again.closeAndWait());
}
