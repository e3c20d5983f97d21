// The desktop alert (slides in, transparency 150, closes itself after five
// seconds of the test's time, remembers its position) hosting a dialog
// with a link; the menu button.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/viewer_framework/FrameTestApp.h"
#include "tests/viewer_framework/Shots.h"
#include "viewer/framework/Controls.h"

using namespace fwtest;

namespace {

// In dialog units, a 120 by 73 popup with a font: a title line, a text line and the multiline
// button 1018 that the hosted dialog turns into a link.
fw::DialogTemplate alertTemplate() {
  fw::DialogTemplate t("", 0, 0, 120, 73, DS_SETFONT | WS_POPUP);
  t.add("STATIC", "Pindle Reader", 1019, 30, 5, 85, 10, WS_VISIBLE);
  t.add("STATIC", "New version available!", -1, 30, 17, 85, 10, WS_VISIBLE);
  t.add("BUTTON", "Click Here for download and install.", 1018, 30, 32, 85, 24, WS_VISIBLE | WS_TABSTOP | BS_MULTILINE);
  return t;
}

// Counts the commands of control 1018, so the test can see that clicking the link reaches the
// dialog the alert hosts.
class AlertDialog : public fw::Dialog {
 public:
  fw::LinkControl link;
  int clicks = 0;
  AlertDialog() : fw::Dialog(alertTemplate()) {
    onCommand(1018, [this](uint32_t) { ++clicks; });
  }
  // The link attaches here, once the dialog's controls exist, and the base class then finishes the
  // dialog's setup as usual.
  bool onInitDialog() override {
    link.attach(item(1018));
    return fw::Dialog::onInitDialog();
  }
};

TEST(AlertTest, SlidesInClosesAfterFiveSecondsAndRemembersItsPlace) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  TestApp app;
  ASSERT_TRUE(app.startInstance(GetModuleHandleA(nullptr), "", SW_SHOW));
  MainFrame* f = app.frame();
  auto* alert = new fw::DesktopAlert;
  alert->setAnimation(fw::DesktopAlert::Animation::slide);
  alert->setAnimationSpeed(30);
  alert->setTransparency(150);
  alert->setSmallCaption(true);
  alert->setAutoCloseTime(5000);
  alert->setCaption("Alert");
  alert->setIcon(LoadIconA(nullptr, MAKEINTRESOURCEA(32516)));
  auto* content = new AlertDialog;
  // With {-1, -1} as its point, the checks below expect the alert to end at finalPosition inside
  // the work area and to start below it.
  ASSERT_TRUE(alert->createAlert(f->hwnd(), content, POINT{-1, -1}));
  HWND w = alert->hwnd();
  EXPECT_TRUE(GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_LAYERED);
  EXPECT_TRUE(GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
  BYTE alpha = 0;
  DWORD flags = 0;
  GetLayeredWindowAttributes(w, nullptr, &alpha, &flags);
  EXPECT_EQ(150, alpha);
  // The corner of the work area is where it ends; it starts lower.
  RECT work;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  POINT end = alert->finalPosition();
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_GT(r.top, end.y);
  // The test's own clock drives the slide. After 150 ms the window is between its start and its
  // end, and after 350 ms in all it stands exactly at finalPosition.
  alert->advanceTime(150);
  RECT mid;
  GetWindowRect(w, &mid);
  EXPECT_LT(mid.top, r.top);
  EXPECT_GT(mid.top, end.y);
  alert->advanceTime(200);
  GetWindowRect(w, &r);
  EXPECT_EQ(end.y, r.top);
  EXPECT_EQ(end.x, r.left);
  EXPECT_LE(r.right, work.right);
  EXPECT_LE(r.bottom, work.bottom);
  UpdateWindow(w);
  RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  saveShot(w, "alert");
  // The link is a command of the hosted dialog.
  SendMessageA(content->item(1018), BM_CLICK, 0, 0);
  EXPECT_EQ(1, content->clicks);
  // A pointer move to (3, 3), inside the link, marks it hot.
  SendMessageA(content->item(1018), WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
  EXPECT_TRUE(content->link.isHot());
  // Not yet after 4.9 seconds shown; closed at 5.
  alert->advanceTime(4900);
  EXPECT_TRUE(IsWindow(w));
  EXPECT_EQ(0, f->alertsClosed);
  alert->advanceTime(100);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(1, f->alertsClosed);
  EXPECT_EQ(end.x, f->alertPosition.x);
  EXPECT_EQ(end.y, f->alertPosition.y);

  // The next alert at the remembered place, moved by its caption, closed
  // by its button: the new place is remembered.
  auto* again = new fw::DesktopAlert;
  again->setAnimation(fw::DesktopAlert::Animation::none);
  // This alert has no animation, so it stands at once 100 pixels left of and 50 above the
  // remembered place.
  POINT at{f->alertPosition.x - 100, f->alertPosition.y - 50};
  ASSERT_TRUE(again->createAlert(f->hwnd(), new AlertDialog, at));
  GetWindowRect(again->hwnd(), &r);
  EXPECT_EQ(at.x, r.left);
  EXPECT_EQ(at.y, r.top);
  // A caption drag from (20, 5) to (10, 0) moves the window 10 left and 5 up, which is why the
  // remembered place becomes at minus (10, 5).
  SendMessageA(again->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 5));
  SendMessageA(again->hwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(10, 0));
  SendMessageA(again->hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(10, 0));
  RECT cr;
  GetClientRect(again->hwnd(), &cr);
  // A press 8 pixels in from the right edge and the top lands on the close button; the close is
  // the second one and stores the moved place.
  SendMessageA(again->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(cr.right - 8, 8));
  EXPECT_EQ(2, f->alertsClosed);
  EXPECT_EQ(at.x - 10, f->alertPosition.x);
  EXPECT_EQ(at.y - 5, f->alertPosition.y);

  SendMessageA(f->hwnd(), WM_CLOSE, 0, 0);
  app.pumpMessages();
  app.exitInstance();
}

TEST(MenuButtonTest, ChoiceReachesTheParentAndTheRadioMark) {
  fw::DialogTemplate t("Looks", 0, 0, 150, 40, DS_SETFONT | WS_POPUP | WS_CAPTION | WS_VISIBLE);
  t.add("BUTTON", "Office 2007 (B&lack Style)", 1000, 7, 7, 130, 14, WS_VISIBLE | WS_TABSTOP);
  struct LookDialog : fw::Dialog {
    fw::MenuButton button;
    HMENU menu = CreatePopupMenu();
    int clicked = 0;
    // The nine styles take commands 210 to 218, so 216 is "(B&lack Style)", the same text the
    // button starts with.
    explicit LookDialog(const fw::DialogTemplate& t) : fw::Dialog(t) {
      const char* names[] = {"Windows &2000", "Office &XP", "&Windows XP", "Office 200&3", "Visual Studio.NET 200&5",
                             "Office 2007 (&Blue Style)", "Office 2007 (B&lack Style)", "Office 2007 (&Silver Style)",
                             "Office 2007 (&Aqua Style)"};
      for (int i = 0; i < 9; ++i) AppendMenuA(menu, MF_STRING, 210 + i, names[i]);
      // On each choice the handler moves the radio mark to the chosen item and copies that item's
      // text, ampersand included, onto the button.
      onCommand(1000, [this](uint32_t) {
        ++clicked;
        button.checkRadio(button.chosenId());
        button.setText(button.itemText(button.chosenId()));
      });
    }
    ~LookDialog() override { DestroyMenu(menu); }
    bool onInitDialog() override {
      button.attach(item(1000), menu);
      button.checkRadio(216);
      return fw::Dialog::onInitDialog();
    }
  } d(t);
  ASSERT_TRUE(d.createModeless(nullptr));
  EXPECT_TRUE(GetMenuState(d.menu, 216, MF_BYCOMMAND) & MF_CHECKED);
  UINT offered = 0;
  // The tracker receives the popup the button offers and returns the choice, here 213, "Office
  // 200&3", without showing a menu.
  d.button.setTracker([&](HMENU m, HWND, POINT) {
    offered = (UINT)GetMenuItemCount(m);
    return 213u;
  });
  SendMessageA(d.item(1000), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(9u, offered);
  EXPECT_EQ(1, d.clicked);
  EXPECT_EQ(213u, d.button.chosenId());
  EXPECT_EQ("Office 200&3", d.button.text());
  EXPECT_TRUE(GetMenuState(d.menu, 213, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_FALSE(GetMenuState(d.menu, 216, MF_BYCOMMAND) & MF_CHECKED);
  // Nothing chosen: no command.
  d.button.setTracker([](HMENU, HWND, POINT) { return 0u; });
  SendMessageA(d.item(1000), WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_EQ(1, d.clicked);
  // The modeless dialog's window is destroyed here; d's destructor then frees the menu when the
  // test ends.
  DestroyWindow(d.hwnd());
}

}  // namespace
