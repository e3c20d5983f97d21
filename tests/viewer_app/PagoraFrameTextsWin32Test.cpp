// What Pagora.exe's frame shows for a few commands: the About dialog from
// the Help menu, the View menu's check marks of the two panes, and the
// copy progress in the status bar.
#include "PagoraDriver.h"

#include <algorithm>

using namespace pagoratest;

namespace {

void textsAltWith(WORD vk) {
  sendKey(VK_MENU, false);
  pressKey(vk);
  sendKey(VK_MENU, true);
}

// The check marks of the first two rows of text of a menu popup on the
// screen, read once it shows at least `rows` rows and its selection has
// left those two (a selected row shows light on blue).
std::vector<bool> textsMenuChecks(HWND popup, size_t rows) {
  std::vector<bool> checks;
  waitFor([&] {
    ScreenMenu m = readScreenMenu(popup);
    if (m.rows.size() < rows || m.selectedTop <= m.rows[1].second) return false;
    checks.assign(m.checked.begin(), m.checked.begin() + 2);
    return true;
  });
  return checks;
}

TEST(PagoraFrameTextsTest, AboutDialogFromTheHelpMenu) {
  Pagora app = freshStart(dataFile("control/find.pdf"));
  HWND frame = nullptr;
  HWND control = openedView(app, &frame);
  ASSERT_NE(nullptr, control);
  RECT vr;
  GetClientRect(control, &vr);
  clickAt(screenPoint(control, vr.right / 2, vr.bottom / 2));
  ASSERT_EQ(control, focusOf(frame, control));
  textsAltWith('H');
  ASSERT_NE(nullptr, app.window("#32768", "*", hangLimit)) << "the Help menu";
  pressKey('A');
  HWND about = app.window("#32770", "About Pindle Reader", hangLimit);
  ASSERT_NE(nullptr, about);
  EXPECT_FALSE(IsWindowEnabled(frame)) << "modal";
  EXPECT_EQ("Pindle Reader, Version 2.2.8195.82", windowText(GetDlgItem(about, IDC_ABOUT_VERSION)));
  EXPECT_FALSE(windowText(GetDlgItem(about, IDC_ABOUT_CREDITS)).empty());
  EXPECT_FALSE(windowText(GetDlgItem(about, IDC_ABOUT_COPYRIGHT)).empty());
  // The program's icon, drawn: more than one colour in its place.
  HWND icon = pgwin::findChildWindow(about, [](HWND w) {
    char cls[32] = "";
    GetClassNameA(w, cls, sizeof cls);
    return lstrcmpiA(cls, "Static") == 0 && (GetWindowLongA(w, GWL_STYLE) & SS_TYPEMASK) == SS_ICON;
  });
  ASSERT_NE(nullptr, icon);
  EXPECT_NE(0, SendMessageA(icon, STM_GETICON, 0, 0));
  std::vector<uint32_t> px;
  EXPECT_TRUE(waitFor([&] {
    px = screenPixels(windowRect(icon));
    return !px.empty() && std::count(px.begin(), px.end(), px[0]) < (long)px.size();
  })) << "no icon drawn";
  saveShot(about, "about");
  // Enter is OK: the dialog goes and the frame takes input again.
  pressKey(VK_RETURN);
  EXPECT_TRUE(waitClosed(about));
  EXPECT_TRUE(waitFor([&] { return IsWindowEnabled(frame) != 0; }));
  EXPECT_EQ(0, app.closeAndWait());
}

// The View menu's Bookmarks and Pages items carry a check mark while their
// pane shows. (Chosen lately, both show in the short menu, first.)
TEST(PagoraFrameTextsTest, PaneItemsAreCheckedWhileThePaneShows) {
  freshProfile(false);
  setRegText(HKEY_CURRENT_USER, std::string(profileKey) + "\\PersonalMenus", "Recent", "32825,32827");
  Pagora app("\"" + dataFile("control/find.pdf") + "\"");
  HWND frame = nullptr;
  HWND control = openedView(app, &frame);
  ASSERT_NE(nullptr, control);
  RECT vr;
  GetClientRect(control, &vr);
  struct Case {
    UINT toggle;  // the pane shown or hidden before the menu opens (0: none)
    bool bookmarks, pages;
  } cases[] = {{0, true, true}, {ID_VIEW_BOOKMARKS, false, true}, {ID_VIEW_PAGES, false, false},
               {ID_VIEW_BOOKMARKS, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toggle);
    if (c.toggle) PostMessageA(frame, WM_COMMAND, c.toggle, 0);
    clickAt(screenPoint(control, vr.right / 2, vr.bottom / 2));
    ASSERT_EQ(control, focusOf(frame, control));
    textsAltWith('V');
    HWND popup = app.window("#32768", "*", hangLimit);
    ASSERT_NE(nullptr, popup) << "the View menu";
    // The selection goes down to Toolbars, off the two rows.
    pressKey(VK_DOWN);
    pressKey(VK_DOWN);
    std::vector<bool> checks = textsMenuChecks(popup, 3);
    saveShot(popup, "view-menu-" + std::to_string(&c - cases));
    ASSERT_EQ(2u, checks.size()) << "the menu's rows";
    EXPECT_EQ(c.bookmarks, checks[0]) << "Bookmarks";
    EXPECT_EQ(c.pages, checks[1]) << "Pages";
    pressKey(VK_ESCAPE);
    pressKey(VK_ESCAPE);
    EXPECT_TRUE(waitFor([&] { return app.window("#32768", "*", 0) == nullptr; }));
  }
  EXPECT_EQ(0, app.closeAndWait());
}

// Copy progress in the status bar's first pane: "Copying: n page" while a
// page is copied, "Ready" when the copy has ended.
TEST(PagoraFrameTextsTest, CopyProgressInTheStatusBar) {
  Pagora app = freshStart(dataFile("control/find.pdf"));
  HWND frame = nullptr;
  ASSERT_NE(nullptr, openedView(app, &frame));
  auto message = [&] { return statusText(frame, 0); };
  for (int page : {1, 4, 2147483647}) {
    PostMessageA(frame, WM_USER + 2, (WPARAM)page, 0);
    std::string want = "Copying: " + std::to_string(page) + " page";
    EXPECT_EQ(want, waitForText(message, want));
  }
  PostMessageA(frame, WM_USER + 2, 0, 0);
  EXPECT_EQ("Ready", waitForText(message, "Ready"));
  EXPECT_EQ(0, app.closeAndWait());
}

}  // namespace
