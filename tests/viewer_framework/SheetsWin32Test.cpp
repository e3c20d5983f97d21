// Dialogs and property sheets: a modal dialog from the resource file with
// data exchange; sheets in tab style and in list style with modified,
// Apply and Cancel, a hidden OK, a page that refuses to show; the looks
// switching the frame's colours and the sheets' style.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/viewer_framework/FrameTestApp.h"
#include "tests/viewer_framework/Shots.h"
#include "viewer/framework/DocumentTabs.h"
#include "viewer/framework/LookManager.h"
#include "viewer/framework/PropertySheet.h"

using namespace fwtest;

namespace {

// GoToDialog is built from dialog resource 300 and plays the user's part. onInitDialog records
// what data exchange put into edits 1000 and 1001, then types a page, clears box 1002 and queues
// OK, so doModal returns with no person at the keyboard.
class GoToDialog : public fw::Dialog {
 public:
  // The starting values are what the dialog must show. After OK, page and remember hold what
  // exchange read back from the controls.
  std::string page = "7", of = "of 9";
  int remember = 1;
  GoToDialog() : fw::Dialog(300) {}
  void doDataExchange(fw::DataExchange& dx) override {
    dx.text(1000, page);
    dx.text(1001, of);
    dx.check(1002, remember);
  }
  bool onInitDialog() override {
    // The base call runs first because the test expects seenPage to be "7" and seenOf "of 9": the
    // fields must already be in the edits when they are read.
    bool r = fw::Dialog::onInitDialog();
    seenPage = itemText(1000);
    seenOf = itemText(1001);
    // The user types and presses OK.
    setItemText(1000, "iii");
    CheckDlgButton(hwnd(), 1002, BST_UNCHECKED);
    // The message is posted, not sent, so OK waits in the queue until the modal loop takes it,
    // after onInitDialog has returned.
    PostMessageA(hwnd(), WM_COMMAND, IDOK, 0);
    return r;
  }
  std::string seenPage, seenOf;
};

// The check runs both ways: the fields reach the controls (7 and "of 9"), and the controls reach
// the fields after OK ("iii", and 0 from the cleared box).
TEST(DialogTest, ModalDialogExchangesDataBothWays) {
  GoToDialog d;
  EXPECT_EQ(IDOK, d.doModal());
  EXPECT_EQ("7", d.seenPage);
  EXPECT_EQ("of 9", d.seenOf);
  EXPECT_EQ("iii", d.page);
  EXPECT_EQ(0, d.remember);
}

// applied keeps the text as of the last Apply, and applies and resets count the calls, so the
// tests can tell Apply from Cancel.
class GeneralPage : public fw::PropertyPage {
 public:
  std::string text = "1", applied = "1";
  int applies = 0, resets = 0;
  GeneralPage() : fw::PropertyPage(300, "General") {}
  void doDataExchange(fw::DataExchange& dx) override { dx.text(1000, text); }
  bool onControlCommand(int id, int code, HWND) override {
    // A text change in edit 1000 or a click on 1002 marks the page modified, which the sheet shows
    // by enabling Apply.
    if ((id == 1000 && code == EN_CHANGE) || (id == 1002 && code == BN_CLICKED)) setModified();
    return false;
  }
  bool onApply() override {
    // The sheet must run data exchange before onApply, because the edit's "42" has to be in text
    // by now.
    applied = text;
    ++applies;
    return true;
  }
  void onReset() override { ++resets; }
};

// The template is built in code, in dialog units: a label with no id and drop-down list 2000.
fw::DialogTemplate unitsTemplate() {
  fw::DialogTemplate t("Units", 0, 0, 150, 60);
  t.add("STATIC", "Units:", -1, 7, 9, 30, 8, WS_VISIBLE);
  t.add("COMBOBOX", "", 2000, 40, 7, 80, 80, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL);
  return t;
}

class UnitsPage : public fw::PropertyPage {
 public:
  bool refuse = false;
  int units = 1;
  UnitsPage() : fw::PropertyPage(unitsTemplate(), "Units") {}
  bool onInitDialog() override {
    // The strings go in before the base onInitDialog, so the comboIndex exchange finds items to
    // select; units 1 selects "Inches".
    for (const char* u : {"Centimeters", "Inches", "Millimeters"}) SendDlgItemMessageA(hwnd(), 2000, CB_ADDSTRING, 0, (LPARAM)u);
    return fw::PropertyPage::onInitDialog();
  }
  void doDataExchange(fw::DataExchange& dx) override { dx.comboIndex(2000, units); }
  // Returning false refuses activation, which keeps the sheet on its current page.
  bool onSetActive() override { return !refuse; }
};

// The command is sent the way a real button click arrives, and synchronously, so its effects can
// be checked on the next line.
void clickButton(HWND dlg, int id) { SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dlg, id)); }

std::string classOf(HWND w) {
  char c[64] = {};
  GetClassNameA(w, c, sizeof c);
  return c;
}

// Under look 210 the navigation is a tab control with one tab per page, and only the active page
// is visible.
TEST(SheetTest, TabStyleModifiedApplyThenCancel) {
  fw::applyFrameworkLook(210);  // a look without the page list
  GeneralPage general;
  UnitsPage units;
  fw::PropertySheetDialog sheet("Preferences");
  sheet.addPage(&general);
  sheet.addPage(&units);
  ASSERT_TRUE(sheet.createModeless(nullptr));
  ShowWindow(sheet.hwnd(), SW_SHOW);
  HWND nav = GetDlgItem(sheet.hwnd(), fw::PropertySheetDialog::navigationId);
  EXPECT_EQ("SysTabControl32", classOf(nav));
  EXPECT_EQ(2, (int)SendMessageA(nav, TCM_GETITEMCOUNT, 0, 0));
  EXPECT_EQ(0, sheet.activeIndex());
  EXPECT_TRUE(IsWindowVisible(general.hwnd()));
  EXPECT_FALSE(IsWindowVisible(units.hwnd()));
  HWND apply = GetDlgItem(sheet.hwnd(), fw::PropertySheetDialog::applyId);
  EXPECT_FALSE(IsWindowEnabled(apply));
  // Setting the text raises EN_CHANGE, which onControlCommand turns into setModified.
  SetDlgItemTextA(general.hwnd(), 1000, "42");  // EN_CHANGE: modified
  EXPECT_TRUE(general.isModified());
  EXPECT_TRUE(IsWindowEnabled(apply));
  UpdateWindow(sheet.hwnd());
  saveShot(sheet.hwnd(), "sheet_tabs");
  clickButton(sheet.hwnd(), fw::PropertySheetDialog::applyId);
  EXPECT_EQ("42", general.applied);
  EXPECT_EQ(1, general.applies);
  EXPECT_FALSE(IsWindowEnabled(apply));
  // The other tab, then Cancel: the change after Apply is not stored.
  SendMessageA(nav, TCM_SETCURSEL, 1, 0);
  // TCM_SETCURSEL does not notify the parent, so the TCN_SELCHANGE the sheet reacts to is built
  // and sent by hand.
  NMHDR h{nav, (UINT_PTR)fw::PropertySheetDialog::navigationId, (UINT)TCN_SELCHANGE};
  SendMessageA(sheet.hwnd(), WM_NOTIFY, h.idFrom, (LPARAM)&h);
  EXPECT_EQ(1, sheet.activeIndex());
  EXPECT_TRUE(IsWindowVisible(units.hwnd()));
  // The hidden general page is edited again. Cancel then drops "43", so applied stays "42",
  // onReset runs once, and the sheet window is destroyed.
  SetDlgItemTextA(general.hwnd(), 1000, "43");
  clickButton(sheet.hwnd(), IDCANCEL);
  EXPECT_EQ("42", general.applied);
  EXPECT_EQ(1, general.resets);
  EXPECT_FALSE(IsWindow(sheet.hwnd()));
}

// Under look 216 the navigation is a list box listWidth pixels wide. setApplyButton(false) means
// no Apply control is created, and the OK button exists but is hidden.
TEST(SheetTest, ListStyleHiddenOkAndARefusingPage) {
  fw::applyFrameworkLook(216);  // Office 2007 looks list the pages
  GeneralPage general;
  UnitsPage units;
  units.refuse = true;
  fw::PropertySheetDialog sheet("Document Properties");
  sheet.addPage(&general);
  sheet.addPage(&units);
  sheet.setApplyButton(false);
  sheet.hideOkButton();
  ASSERT_TRUE(sheet.createModeless(nullptr));
  ShowWindow(sheet.hwnd(), SW_SHOW);
  HWND nav = GetDlgItem(sheet.hwnd(), fw::PropertySheetDialog::navigationId);
  EXPECT_EQ("ListBox", classOf(nav));
  RECT lr;
  GetWindowRect(nav, &lr);
  EXPECT_EQ(fw::PropertySheetDialog::listWidth, lr.right - lr.left);
  EXPECT_EQ(2, (int)SendMessageA(nav, LB_GETCOUNT, 0, 0));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet.hwnd(), IDOK)));
  EXPECT_EQ(nullptr, GetDlgItem(sheet.hwnd(), fw::PropertySheetDialog::applyId));
  // The units page refuses: the list stays on the first page.
  SendMessageA(nav, LB_SETCURSEL, 1, 0);
  // LB_SETCURSEL sends no LBN_SELCHANGE either, so the notification is sent by hand.
  SendMessageA(sheet.hwnd(), WM_COMMAND, MAKEWPARAM(fw::PropertySheetDialog::navigationId, LBN_SELCHANGE), (LPARAM)nav);
  EXPECT_EQ(0, sheet.activeIndex());
  // After the refusal, the sheet also puts the list's own selection back to 0.
  EXPECT_EQ(0, (int)SendMessageA(nav, LB_GETCURSEL, 0, 0));
  units.refuse = false;
  SendMessageA(nav, LB_SETCURSEL, 1, 0);
  SendMessageA(sheet.hwnd(), WM_COMMAND, MAKEWPARAM(fw::PropertySheetDialog::navigationId, LBN_SELCHANGE), (LPARAM)nav);
  EXPECT_EQ(1, sheet.activeIndex());
  UpdateWindow(sheet.hwnd());
  saveShot(sheet.hwnd(), "sheet_list");
  // Esc-like close: Cancel reaches both shown pages.
  clickButton(sheet.hwnd(), IDCANCEL);
  EXPECT_EQ(1, general.resets);
  fw::applyFrameworkLook(216);
}

// tabPixel paints the client area into an off-screen bitmap through WM_PRINTCLIENT, so the colour
// read does not depend on what covers the window on screen. The result is a COLORREF, in the same
// form lookColor returns.
uint32_t tabPixel(HWND w, int x, int y) {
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
  return c;
}

TEST(LookSwitchTest, SwitchingRecoloursTheFrame) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  // A small file in the temp folder gives the frame a document to open, and so at least one tab.
  // The quotes keep a path with spaces as one argument.
  std::string a = std::string(dir) + "fw_look.txt";
  FILE* f = std::fopen(a.c_str(), "wb");
  std::fputs("Look", f);
  std::fclose(f);
  TestApp app;
  ASSERT_TRUE(app.startInstance(GetModuleHandleA(nullptr), ("\"" + a + "\"").c_str(), SW_SHOW));
  MainFrame* frame = app.frame();
  // A 500-pixel-wide frame leaves room past the first tab for the second colour check.
  MoveWindow(frame->hwnd(), 0, 0, 500, 300, TRUE);
  app.pumpMessages();
  fw::DocumentTabs* tabs = frame->documentTabs();
  for (int look : {210, 213, 216, 218}) {
    fw::applyFrameworkLook(look);
    fw::LookColors l = fw::lookColors(look);
    RECT t = tabs->tabRects()[0];
    // For each look, a point 4 pixels inside the first tab must have the active tab colour. A
    // point 30 pixels to the right of that tab, 8 pixels down, must have the frame colour.
    EXPECT_EQ(fw::lookColor(l.activeTab), tabPixel(tabs->hwnd(), t.left + 4, t.top + 4)) << look;
    EXPECT_EQ(fw::lookColor(l.frame), tabPixel(tabs->hwnd(), t.right + 30, 8)) << look;
    if (look == 213) saveShot(frame->hwnd(), "look_213");
  }
  // Look 216 is applied again before the frame closes.
  fw::applyFrameworkLook(216);
  SendMessageA(frame->hwnd(), WM_CLOSE, 0, 0);
  app.pumpMessages();
  app.exitInstance();
}

}  // namespace
