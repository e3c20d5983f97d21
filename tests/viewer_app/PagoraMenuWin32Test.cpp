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
  // The bar sits in a row of its own at the top of the client, after the
  // dock site's gripper, above the toolbars.
  RECT br, cr;
  GetWindowRect(bar, &br);
  GetClientRect(frame, &cr);
  MapWindowPoints(frame, nullptr, reinterpret_cast<POINT*>(&cr), 2);
  EXPECT_GE(br.top, cr.top);
  EXPECT_LE(br.top, cr.top + 4);
  EXPECT_GE(br.left, cr.left + 8);
  EXPECT_LE(br.left, cr.left + 12);
  EXPECT_GT(br.bottom - br.top, 12);
  HWND standard = childWithId(frame, TOOLBARCLASSNAMEA, 59392);
  ASSERT_NE(nullptr, standard);
  RECT sr;
  GetWindowRect(standard, &sr);
  EXPECT_LE(br.bottom, sr.top);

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

  // The dock site's gripper before the bar, dragged to the frame's left
  // edge, docks it there, a column down the side; the next start finds it
  // there.
  GetClientRect(frame, &cr);
  dragFromTo({br.left - 4, (br.top + br.bottom) / 2}, screenPoint(frame, 4, cr.bottom / 2));
  EXPECT_TRUE(waitFor([&] {
    GetWindowRect(bar, &br);
    return br.bottom - br.top > br.right - br.left;
  }));
  POINT origin = screenPoint(frame, 0, 0);
  EXPECT_GE(br.left, origin.x);
  EXPECT_LE(br.left, origin.x + 8);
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
  // Dragged by its gripper (above it in the column) into the Standard
  // toolbar's row at the top, just after that bar: one row for both.
  HWND standardAgain = childWithId(frame, TOOLBARCLASSNAMEA, 59392);
  ASSERT_NE(nullptr, standardAgain);
  GetWindowRect(standardAgain, &sr);
  dragFromTo({(br.left + br.right) / 2, br.top - 4}, {sr.right + 30, (sr.top + sr.bottom) / 2});
  auto inStandardRow = [&] {
    GetWindowRect(bar, &br);
    GetWindowRect(standardAgain, &sr);
    int middle = (br.top + br.bottom) / 2;
    return br.right - br.left > br.bottom - br.top && middle > sr.top && middle < sr.bottom && br.left >= sr.right;
  };
  EXPECT_TRUE(waitFor(inStandardRow));
  saveShot(frame, "pagora_menu_bar_in_row");

  // A double-click on its gripper floats it in a small window of its own
  // (a caption without a close button: the menu bar is never hidden).
  doubleClickAt({br.left - 4, (br.top + br.bottom) / 2});
  HWND mini = again.window("fwWindow", "Menu Bar", 5000);
  ASSERT_NE(nullptr, mini);
  EXPECT_TRUE(waitFor([&] { return GetParent(bar) == mini; }));
  EXPECT_EQ(frame, GetWindow(mini, GW_OWNER));
  saveShot(mini, "pagora_menu_bar_floating");
  // A click where a close button would be at the caption's end closes
  // nothing. Alt+V still opens View while it floats (after that click), the
  // view keeping the focus; Esc closes it.
  RECT m;
  GetWindowRect(mini, &m);
  clickAt({m.right - 12, m.top + 12});
  control = openedView(again, &frame);
  ASSERT_NE(nullptr, control);
  GetClientRect(control, &vr);
  clickAt(screenPoint(control, vr.right / 2, vr.bottom / 2));
  ASSERT_EQ(control, focusOf(frame, control));
  menuAltWith('V');
  ASSERT_NE(nullptr, menuPopup(again, 5000));
  EXPECT_EQ(control, menuFocusOf(frame));
  EXPECT_TRUE(IsWindowVisible(mini));
  EXPECT_TRUE(IsWindowVisible(bar));
  pressKey(VK_ESCAPE);
  EXPECT_TRUE(waitFor([&] { return menuPopup(again, 0) == nullptr; }));
  pressKey(VK_ESCAPE);
  // A double-click on its caption docks it back into the Standard row.
  GetWindowRect(mini, &m);
  doubleClickAt({m.left + 30, m.top + 12});
  EXPECT_TRUE(waitFor([&] { return GetParent(bar) != mini && !IsWindowVisible(mini); }));
  EXPECT_TRUE(waitFor(inStandardRow));
  EXPECT_EQ(0, again.closeAndWait());
}
