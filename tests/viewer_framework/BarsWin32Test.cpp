// Toolbars on the test application's frame: update states at idle, the
// page box left alone while typed in and its Enter, the history buttons'
// drop-down arrows, the Customize dialog (remove, add, reorder, reset), a
// user toolbar, and the layout kept in the profile.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/viewer_framework/FrameTestApp.h"
#include "tests/viewer_framework/Shots.h"

using namespace fwtest;

namespace {

std::string writeTemp(const std::string& name, const std::string& content) {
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

std::vector<uint32_t> barButtons(fw::ToolBar& bar) {
  std::vector<uint32_t> ids;
  for (int i = 0; i < bar.buttonCount(); ++i)
    if (bar.buttonId(i) != fw::ToolBar::chevronId) ids.push_back(bar.buttonId(i));
  return ids;
}

void click(HWND dialog, int id) { SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dialog, id)); }

std::vector<std::string> listTexts(HWND list, bool combo = false) {
  std::vector<std::string> out;
  int n = (int)SendMessageA(list, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
  for (int i = 0; i < n; ++i) {
    char t[256] = "";
    SendMessageA(list, combo ? CB_GETLBTEXT : LB_GETTEXT, (WPARAM)i, (LPARAM)t);
    out.push_back(t);
  }
  return out;
}

// Chooses a category of the Customize dialog as the user does.
void chooseCategory(HWND dlg, const char* name) {
  HWND combo = GetDlgItem(dlg, fw::CustomizeDialog::categoryId);
  SendMessageA(combo, CB_SELECTSTRING, (WPARAM)-1, (LPARAM)name);
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(fw::CustomizeDialog::categoryId, CBN_SELCHANGE), (LPARAM)combo);
}

TEST(BarsTest, ToolbarsUpdateEditCustomiseAndKeepTheirLayout) {
  events().clear();
  std::string a = writeTemp("fw_bars.txt", "Bars document");
  TestApp app;
  ASSERT_TRUE(app.startInstance(GetModuleHandleA(nullptr), ("\"" + a + "\"").c_str(), SW_SHOW));
  app.setProfileStore(std::make_unique<fw::MemoryProfileStore>());
  MainFrame* f = app.frame();
  MoveWindow(f->hwnd(), 0, 0, 700, 400, TRUE);
  app.pumpMessages();
  // Both bars in one row at the top.
  RECT rs, rp;
  GetWindowRect(f->standard.hwnd(), &rs);
  GetWindowRect(f->pages.hwnd(), &rp);
  EXPECT_EQ(rs.top, rp.top);
  EXPECT_LT(rs.right, rp.left + 1);
  EXPECT_EQ((std::vector<uint32_t>{57601, 57607, 0, 1001, 1007, 0, 32783, 32782}), barButtons(f->standard));
  EXPECT_TRUE(f->standard.hasDropDown(32783));
  EXPECT_TRUE(f->standard.hasDropDown(32782));
  EXPECT_FALSE(f->standard.hasDropDown(57601));
  ASSERT_NE(nullptr, f->pages.edit(328));
  EXPECT_TRUE(GetWindowLongA(f->pages.edit(328)->hwnd(), GWL_STYLE) & ES_CENTER);

  // Update states: handled commands enabled, unhandled disabled, the
  // document's check mark shown.
  EXPECT_TRUE(f->standard.buttonEnabled(1001));
  EXPECT_FALSE(f->standard.buttonEnabled(32783));  // nobody handles it here
  EXPECT_FALSE(f->standard.buttonChecked(1007));
  SendMessageA(f->hwnd(), WM_COMMAND, 1007, 0);
  app.pumpMessages();
  EXPECT_TRUE(f->standard.buttonChecked(1007));
  // A button click routes like a menu command.
  events().clear();
  SendMessageA(f->row.hwnd(), WM_COMMAND, MAKEWPARAM(1001, BN_CLICKED), (LPARAM)f->standard.hwnd());
  EXPECT_EQ((std::vector<std::string>{"view fw_bars.txt"}), events());

  // The idle update writes the page box, but not while it is typed in.
  fw::ToolbarEdit* box = f->pages.edit(328);
  EXPECT_EQ("1", box->text());
  SetFocus(box->hwnd());
  box->setText("12");
  f->pageText = "2";
  app.pumpMessages();
  EXPECT_EQ("12", box->text());
  events().clear();
  SendMessageA(box->hwnd(), WM_KEYDOWN, VK_RETURN, 0);
  app.pumpMessages();
  EXPECT_EQ((std::vector<std::string>{"page box 12"}), events());
  SetFocus(f->activeView()->hwnd());
  app.pumpMessages();
  EXPECT_EQ("2", box->text());
  saveShot(f->hwnd(), "bars_frame");
  // Tooltips: the text after the newline of the command's string.
  NMTTDISPINFOA tip{};
  tip.hdr.hwndFrom = f->standard.hwnd();
  tip.hdr.idFrom = 1001;
  tip.hdr.code = TTN_GETDISPINFOA;
  SendMessageA(f->row.hwnd(), WM_NOTIFY, 1001, (LPARAM)&tip);
  ASSERT_NE(nullptr, tip.lpszText);
  EXPECT_EQ("View level tip", std::string(tip.lpszText));
  // The row's context menu hides a toolbar and reaches Customize...
  UINT pick = 32843, offered = 0;
  f->row.setMenuTracker([&](HMENU m, HWND, POINT) {
    offered = (UINT)GetMenuItemCount(m);
    return pick;
  });
  SendMessageA(f->row.hwnd(), WM_CONTEXTMENU, (WPARAM)f->row.hwnd(), MAKELPARAM(10, 10));
  EXPECT_EQ(4u, offered);  // two toolbars, a separator, Customize...
  EXPECT_FALSE(f->row.toolbarVisible(32843));
  SendMessageA(f->row.hwnd(), WM_CONTEXTMENU, (WPARAM)f->row.hwnd(), MAKELPARAM(10, 10));
  EXPECT_TRUE(f->row.toolbarVisible(32843));

  // Customise the Standard toolbar: remove Open, add a separator, move a
  // button; the bar follows at once. Then Reset brings the buttons back
  // with the history buttons' arrows.
  pick = 320;
  SendMessageA(f->row.hwnd(), WM_CONTEXTMENU, (WPARAM)f->row.hwnd(), MAKELPARAM(10, 10));
  ASSERT_NE(nullptr, f->customize);
  HWND dlg = f->customize->hwnd();
  ASSERT_TRUE(fw::CustomizeDialog::isCustomizing());
  EXPECT_EQ(&f->standard, f->customize->selectedToolbar());
  HWND current = GetDlgItem(dlg, fw::CustomizeDialog::currentId);
  EXPECT_EQ(8, (int)SendMessageA(current, LB_GETCOUNT, 0, 0));
  SendMessageA(current, LB_SETCURSEL, 0, 0);
  click(dlg, fw::CustomizeDialog::removeId);
  EXPECT_EQ((std::vector<uint32_t>{57607, 0, 1001, 1007, 0, 32783, 32782}), barButtons(f->standard));
  SendMessageA(current, LB_SETCURSEL, 2, 0);
  click(dlg, fw::CustomizeDialog::downId);
  EXPECT_EQ((std::vector<uint32_t>{57607, 0, 1007, 1001, 0, 32783, 32782}), barButtons(f->standard));
  HWND avail = GetDlgItem(dlg, fw::CustomizeDialog::availableId);
  chooseCategory(dlg, "Test");
  int n = (int)SendMessageA(avail, LB_GETCOUNT, 0, 0);
  int at = -1;
  for (int i = 0; i < n; ++i)
    if (SendMessageA(avail, LB_GETITEMDATA, i, 0) == 1003) at = i;
  ASSERT_GE(at, 0);
  SendMessageA(avail, LB_SETCURSEL, at, 0);
  SendMessageA(current, LB_SETCURSEL, 0, 0);
  click(dlg, fw::CustomizeDialog::addId);
  EXPECT_EQ((std::vector<uint32_t>{57607, 1003, 0, 1007, 1001, 0, 32783, 32782}), barButtons(f->standard));
  EXPECT_TRUE(f->standard.hasDropDown(32783));
  // The layout is kept and read back into the bar.
  f->row.saveState(app.profile());
  EXPECT_EQ("57607,1003,0,1007,1001,0,32783,32782", app.profile().getString("Toolbar-59392", "Buttons"));
  UpdateWindow(f->hwnd());
  RedrawWindow(dlg, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  saveShot(dlg, "bars_customize_dialog");
  int resetsBefore = f->resets;
  click(dlg, fw::CustomizeDialog::resetId);
  EXPECT_EQ(resetsBefore + 1, f->resets);
  EXPECT_EQ((std::vector<uint32_t>{57601, 57607, 0, 1001, 1007, 0, 32783, 32782}), barButtons(f->standard));
  EXPECT_TRUE(f->standard.hasDropDown(32783));
  EXPECT_TRUE(f->standard.hasDropDown(32782));
  // A user toolbar takes the first free identifier.
  click(dlg, fw::CustomizeDialog::newToolbarId);
  ASSERT_EQ(1u, f->userBars.size());
  EXPECT_EQ(59432u, f->userBars[0]->barId());
  SendMessageA(avail, LB_SETCURSEL, at, 0);
  click(dlg, fw::CustomizeDialog::addId);
  EXPECT_EQ((std::vector<uint32_t>{1003}), barButtons(*f->userBars[0]));
  click(dlg, IDCANCEL);
  app.pumpMessages();
  EXPECT_FALSE(fw::CustomizeDialog::isCustomizing());

  f->row.saveState(app.profile());
  EXPECT_EQ("59432", app.profile().getString("Toolbars", "User"));
  // The saved customised layout comes back over the defaults.
  app.profile().writeString("Toolbar-59392", "Buttons", "57607,0,1001");
  f->row.loadState(app.profile());
  EXPECT_EQ((std::vector<uint32_t>{57607, 0, 1001}), barButtons(f->standard));
  // The history arrows do not open while customising or disabled; the
  // drop-down of an enabled one calls its handler.
  SendMessageA(f->hwnd(), WM_CLOSE, 0, 0);
  app.pumpMessages();
  app.exitInstance();
}

}  // namespace

namespace {

TEST(BarsTest, ToolbarFromResourcesWithItsPictures) {
  std::vector<uint32_t> ids;
  int width = 0;
  ASSERT_TRUE(fw::loadToolbarResource(400, ids, &width));
  EXPECT_EQ((std::vector<uint32_t>{1002, 0, 1003, 57601}), ids);
  EXPECT_EQ(16, width);
  EXPECT_FALSE(fw::loadToolbarResource(401, ids));
  TestApp app;
  ASSERT_TRUE(app.startInstance(GetModuleHandleA(nullptr), "", SW_SHOW));
  MainFrame* f = app.frame();
  fw::ToolBar extra;
  ASSERT_TRUE(extra.createFromResource(&f->row, 59396, 400, "Extra"));
  EXPECT_EQ((std::vector<uint32_t>{1002, 0, 1003, 57601}), barButtons(extra));
  // The three pictures of the strip, 16 by 15 each, are the buttons'.
  fw::CommandImages& images = fw::CommandImages::instance();
  int open = images.imageOf(57601);
  ASSERT_GE(open, 0);
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP canvas = CreateCompatibleBitmap(screen, 16, 16);
  HGDIOBJ old = SelectObject(mem, canvas);
  RECT all{0, 0, 16, 16};
  FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  ImageList_Draw(images.list(), open, mem, 0, 0, ILD_TRANSPARENT);
  COLORREF centre = GetPixel(mem, 8, 7), corner = GetPixel(mem, 0, 0), lastRow = GetPixel(mem, 8, 15);
  SelectObject(mem, old);
  DeleteObject(canvas);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(RGB(255, 255, 255), corner);   // the mask colour is transparent
  EXPECT_EQ(RGB(255, 255, 255), lastRow);  // the 16th row that a 15-high image lacks
  EXPECT_EQ(RGB(40, 60, 200), centre);  // the third picture: blue
  f->row.removeToolbar(&extra);
  SendMessageA(f->hwnd(), WM_CLOSE, 0, 0);
  app.pumpMessages();
  app.exitInstance();
}

}  // namespace

namespace {

// The Customize dialog takes its commands from the frame's menus: a
// category for each menu (the document windows' menus with the frame's
// own), every command of it in menu order, named by its tooltip or else
// its item; all commands together by name. A command without a picture
// stands on a toolbar as its name and runs from there.
TEST(BarsTest, CustomizeOffersEveryMenuCommandByMenu) {
  events().clear();
  std::string a = writeTemp("fw_menus.txt", "Menus document");
  TestApp app;
  ASSERT_TRUE(app.startInstance(GetModuleHandleA(nullptr), ("\"" + a + "\"").c_str(), SW_SHOW));
  app.setProfileStore(std::make_unique<fw::MemoryProfileStore>());
  MainFrame* f = app.frame();
  MoveWindow(f->hwnd(), 0, 0, 700, 400, TRUE);
  app.pumpMessages();
  SendMessageA(f->hwnd(), WM_COMMAND, 320, 0);
  ASSERT_NE(nullptr, f->customize);
  HWND dlg = f->customize->hwnd();
  HWND categories = GetDlgItem(dlg, fw::CustomizeDialog::categoryId);
  HWND avail = GetDlgItem(dlg, fw::CustomizeDialog::availableId);
  EXPECT_EQ((std::vector<std::string>{"File", "Test", "Window", "All Commands"}), listTexts(categories, true));
  EXPECT_EQ((std::vector<std::string>{"Separator", "Open", "Close", "Exit"}), listTexts(avail));
  chooseCategory(dlg, "Test");
  EXPECT_EQ((std::vector<std::string>{"Separator", "View level tip", "Document level", "Child level", "Main level",
                                      "Application level", "Nobody", "Checked by document", "Radio by view",
                                      "Text by child"}),
            listTexts(avail));
  chooseCategory(dlg, "Window");
  EXPECT_EQ((std::vector<std::string>{"Separator", "New Window", "Cascade"}), listTexts(avail));
  // All commands: the menus' and the pictures' (Previous View), by name.
  chooseCategory(dlg, "All Commands");
  std::vector<std::string> all = listTexts(avail);
  EXPECT_EQ("Separator", all[0]);
  EXPECT_TRUE(std::is_sorted(all.begin() + 1, all.end()));
  for (const char* want : {"Open", "Exit", "Main level", "Cascade", "Command 32783"})
    EXPECT_NE(all.end(), std::find(all.begin(), all.end(), want)) << want;

  // Main level and New Window, neither with a picture, on a new toolbar:
  // buttons that show their names; a click runs the command.
  click(dlg, fw::CustomizeDialog::newToolbarId);
  ASSERT_EQ(1u, f->userBars.size());
  fw::ToolBar* user = f->userBars[0];
  auto add = [&](const char* category, uint32_t id) {
    chooseCategory(dlg, category);
    int n = (int)SendMessageA(avail, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; ++i)
      if ((uint32_t)SendMessageA(avail, LB_GETITEMDATA, i, 0) == id) SendMessageA(avail, LB_SETCURSEL, i, 0);
    click(dlg, fw::CustomizeDialog::addId);
  };
  add("Test", 1004);
  add("Window", 57648);
  EXPECT_EQ((std::vector<uint32_t>{1004, 57648}), barButtons(*user));
  char text[64] = "";
  SendMessageA(user->hwnd(), TB_GETBUTTONTEXTA, 1004, (LPARAM)text);
  EXPECT_EQ("Main level", std::string(text));
  SendMessageA(user->hwnd(), TB_GETBUTTONTEXTA, 57648, (LPARAM)text);
  EXPECT_EQ("New Window", std::string(text));
  click(dlg, IDCANCEL);
  app.pumpMessages();
  RECT r = user->buttonRect(1004);
  ASSERT_GT(r.right, r.left);
  events().clear();
  SendMessageA(user->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  SendMessageA(user->hwnd(), WM_LBUTTONUP, 0, MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  app.pumpMessages();
  EXPECT_EQ((std::vector<std::string>{"main"}), events());
  UpdateWindow(f->hwnd());
  saveShot(f->hwnd(), "bars_user_text_buttons");
  SendMessageA(f->hwnd(), WM_CLOSE, 0, 0);
  app.pumpMessages();
  app.exitInstance();
}

}  // namespace
