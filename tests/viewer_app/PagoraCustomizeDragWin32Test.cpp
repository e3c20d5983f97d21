// Pagora.exe's Customize dialog by dragging, with the system's pointer: a
// command from the list onto the Standard toolbar and onto a new user
// toolbar, the find box onto the Standard toolbar (where it still finds),
// E-mail dragged off the bars, Zoom Out moved before Zoom In; the buttons
// still work and the next start shows the same bars.
#include "PagoraDriver.h"

#include "viewer/framework/Toolbar.h"

#include <algorithm>

using namespace pagoratest;

namespace {

std::vector<uint32_t> cdButtons(HWND bar) {
  std::vector<uint32_t> out;
  int n = (int)SendMessageA(bar, TB_BUTTONCOUNT, 0, 0);
  for (int i = 0; i < n; ++i) {
    TBBUTTON b{};
    std::vector<char> bytes = remoteAnswer(bar, TB_GETBUTTON, (WPARAM)i, sizeof b);
    if (bytes.size() != sizeof b) return {};
    std::memcpy(&b, bytes.data(), sizeof b);
    if (b.idCommand != fw::ToolBar::chevronId) out.push_back((uint32_t)b.idCommand);
  }
  return out;
}

// A command of a category of the dialog's list, as a screen point on its
// entry (the list scrolled to it).
POINT cdCommand(HWND dialog, const char* category, uint32_t id) {
  HWND combo = GetDlgItem(dialog, fw::CustomizeDialog::categoryId);
  int n = (int)SendMessageA(combo, CB_GETCOUNT, 0, 0);
  for (int i = 0; i < n; ++i) {
    wchar_t t[64] = L"";
    SendMessageW(combo, CB_GETLBTEXT, (WPARAM)i, reinterpret_cast<LPARAM>(t));
    std::string name;
    for (const wchar_t* p = t; *p; ++p) name += (char)*p;
    if (name == category) SendMessageA(combo, CB_SETCURSEL, (WPARAM)i, 0);
  }
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(fw::CustomizeDialog::categoryId, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(combo));
  HWND list = GetDlgItem(dialog, fw::CustomizeDialog::availableId);
  n = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (int i = 0; i < n; ++i)
    if ((uint32_t)SendMessageA(list, LB_GETITEMDATA, (WPARAM)i, 0) == id) {
      SendMessageA(list, LB_SETTOPINDEX, (WPARAM)i, 0);
      int top = (int)SendMessageA(list, LB_GETTOPINDEX, 0, 0);
      int h = (int)SendMessageA(list, LB_GETITEMHEIGHT, 0, 0);
      return screenPoint(list, 30, (i - top) * h + h / 2);
    }
  ADD_FAILURE() << "no command " << id << " in " << category;
  return POINT{0, 0};
}

POINT cdOnButton(HWND bar, uint32_t id, int fromLeft) {
  RECT r = toolbarButtonRect(bar, id);
  return screenPoint(bar, fromLeft >= 0 ? r.left + fromLeft : r.right + fromLeft, (r.top + r.bottom) / 2);
}

POINT cdCentre(HWND w) {
  RECT r = windowRect(w);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Whether a window of the viewer's drop mark shows.
bool cdMarkShown(HWND frame) {
  DWORD pid = 0;
  GetWindowThreadProcessId(frame, &pid);
  return pgwin::findTopWindow(pid, "fwDropMark", nullptr, 0) != nullptr;
}

// A drag with the system's pointer; with a name, the window is saved as a
// picture once the mark shows, before the button goes up.
void cdDrag(POINT from, POINT to, HWND shot = nullptr, const char* name = nullptr) {
  dragFromTo(from, to, 10, [&] {
    if (shot && waitFor([&] { return cdMarkShown(shot); })) saveShot(shot, name);
  });
}

// The buttons of a bar once they are `want` (the drop has landed), or the
// last ones read.
std::vector<uint32_t> cdButtonsOnceLanded(HWND bar, const std::vector<uint32_t>& want) {
  std::vector<uint32_t> got;
  waitFor([&] { return (got = cdButtons(bar)) == want; });
  return got;
}

TEST(PagoraCustomizeDragTest, CommandsAndButtonsDraggedStayWhereTheyWereDropped) {
  Pagora app = freshStart(dataFile("control/find.pdf"));
  HWND frame = nullptr;
  HWND control = openedView(app, &frame);
  ASSERT_NE(nullptr, control);
  HWND standard = childWithId(frame, TOOLBARCLASSNAMEA, 59392);
  HWND zoom = childWithId(frame, TOOLBARCLASSNAMEA, 59394);
  HWND findBar = childWithId(frame, TOOLBARCLASSNAMEA, 59393);
  ASSERT_TRUE(standard && zoom && findBar);
  const std::vector<uint32_t> standard0{57601, 57607, 57612, 0, 57634, 57636, 0, 32783, 32782};
  ASSERT_EQ(standard0, cdButtons(standard));
  PostMessageA(frame, WM_COMMAND, ID_CUSTOMIZE, 0);
  HWND customize = app.window("#32770", "Customize", hangLimit);
  ASSERT_NE(nullptr, customize);
  // The dialog out of the way of the bars and the page.
  RECT fr = windowRect(frame);
  SetWindowPos(customize, nullptr, fr.left + 20, fr.bottom - 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ASSERT_TRUE(waitFor([&] {
    RECT r = windowRect(customize);
    return r.left == fr.left + 20 && r.top == fr.bottom - 60;
  }));

  // Go To Page (no picture: it shows its name) from the list between Open
  // and Print.
  cdDrag(cdCommand(customize, "View", ID_GOTO_PAGE), cdOnButton(standard, 57607, 3), frame, "pagora_customize_mark");
  const std::vector<uint32_t> withGoTo{57601, ID_GOTO_PAGE, 57607, 57612, 0, 57634, 57636, 0, 32783, 32782};
  EXPECT_EQ(withGoTo, cdButtonsOnceLanded(standard, withGoTo));
  // Onto a new user toolbar.
  SendMessageA(customize, WM_COMMAND, MAKEWPARAM(fw::CustomizeDialog::newToolbarId, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(customize, fw::CustomizeDialog::newToolbarId)));
  HWND user = nullptr;
  ASSERT_TRUE(waitFor([&] { return (user = childWithId(frame, TOOLBARCLASSNAMEA, 59432)) != nullptr; }));
  cdDrag(cdCommand(customize, "Tools", ID_PREFERENCES), cdCentre(user));
  EXPECT_EQ((std::vector<uint32_t>{ID_PREFERENCES}), cdButtonsOnceLanded(user, {ID_PREFERENCES}));
  // The find box onto the Standard toolbar, before Copy.
  HWND findBox = childWithId(frame, "Edit", 332);
  ASSERT_NE(nullptr, findBox);
  cdDrag(cdCentre(findBox), cdOnButton(standard, 57634, 3));
  EXPECT_EQ((std::vector<uint32_t>{ID_FIND_NEXT}), cdButtonsOnceLanded(findBar, {ID_FIND_NEXT}));
  const std::vector<uint32_t> withBox{57601, ID_GOTO_PAGE, 57607, 57612, 0, 332, 57634, 57636, 0, 32783, 32782};
  EXPECT_EQ(withBox, cdButtonsOnceLanded(standard, withBox));
  // E-mail off the bars onto the page: gone. Zoom Out before Zoom In.
  cdDrag(cdOnButton(standard, 57612, 8), cdCentre(control));
  const std::vector<uint32_t> standard1{57601, ID_GOTO_PAGE, 57607, 0, 332, 57634, 57636, 0, 32783, 32782};
  EXPECT_EQ(standard1, cdButtonsOnceLanded(standard, standard1));
  std::vector<uint32_t> zoomButtons = cdButtons(zoom);
  ASSERT_GE(zoomButtons.size(), 3u);
  // The order the drop gives: Zoom Out taken out and put before Zoom In
  // (where it is not yet).
  auto out = std::find(zoomButtons.begin(), zoomButtons.end(), ID_ZOOM_OUT);
  ASSERT_NE(zoomButtons.end(), out);
  ASSERT_FALSE(out + 1 != zoomButtons.end() && out[1] == ID_ZOOM_IN);
  zoomButtons.erase(out);
  auto in = std::find(zoomButtons.begin(), zoomButtons.end(), ID_ZOOM_IN);
  ASSERT_NE(zoomButtons.end(), in);
  zoomButtons.insert(in, ID_ZOOM_OUT);
  cdDrag(cdOnButton(zoom, ID_ZOOM_OUT, 8), cdOnButton(zoom, ID_ZOOM_IN, 3));
  EXPECT_EQ(zoomButtons, cdButtonsOnceLanded(zoom, zoomButtons));
  saveShot(frame, "pagora_customize_dragged");
  PostMessageA(customize, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(waitClosed(customize));

  // The moved find box finds; the dropped command runs.
  findBox = childWithId(standard, "Edit", 332);
  ASSERT_NE(nullptr, findBox);
  RECT br = windowRect(findBox);
  clickAt(POINT{(br.left + br.right) / 2, (br.top + br.bottom) / 2});
  ASSERT_EQ(findBox, focusOf(frame, findBox));
  SendMessageA(findBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("needle"));
  pressKey(VK_RETURN);
  EXPECT_EQ("Found on 2 page", waitForText([&] { return statusText(frame, 0); }, "Found on 2 page"));
  clickAt(cdOnButton(user, ID_PREFERENCES, 8));
  HWND prefs = app.window("#32770", "Preferences", hangLimit);
  ASSERT_NE(nullptr, prefs);
  PostMessageA(prefs, WM_COMMAND, IDCANCEL, 0);
  waitClosed(prefs);
  EXPECT_EQ(0, app.closeAndWait());
  EXPECT_EQ("57601,32781,57607,0,332,57634,57636,0,32783,32782",
            regText(HKEY_CURRENT_USER, std::string(profileKey) + "\\Toolbar-59392", "Buttons"));

  // The next start: the same bars, the find box a box on the Standard bar.
  Pagora again("\"" + dataFile("control/find.pdf") + "\"");
  HWND frame2 = nullptr;
  ASSERT_NE(nullptr, openedView(again, &frame2));
  HWND standard2 = childWithId(frame2, TOOLBARCLASSNAMEA, 59392);
  ASSERT_NE(nullptr, standard2);
  EXPECT_EQ(standard1, cdButtons(standard2));
  HWND user2 = nullptr;
  ASSERT_TRUE(waitFor([&] { return (user2 = childWithId(frame2, TOOLBARCLASSNAMEA, 59432)) != nullptr; }));
  EXPECT_EQ((std::vector<uint32_t>{ID_PREFERENCES}), cdButtons(user2));
  HWND box2 = childWithId(standard2, "Edit", 332);
  ASSERT_NE(nullptr, box2) << "the find box is no box after the restart";
  EXPECT_EQ(nullptr, childWithId(childWithId(frame2, TOOLBARCLASSNAMEA, 59393), "Edit", 332));
  EXPECT_EQ(0, again.closeAndWait());
}

}  // namespace
