// Pagora.exe's main frame as the user finds it: the seven toolbars in
// their row with the Customize... button, the Customize dialog offering
// every command of the menus by menu, a user toolbar with Go To Page,
// Preferences and the pane commands that work and come back at the next
// start with its Customize... button; the document tabs each in a colour
// of its own; the ribbon's application menu, pictures and Select button.
#include <algorithm>
#include <set>

#include "PagoraDriver.h"
#include "viewer/framework/TabLayout.h"
#include "viewer/framework/Toolbar.h"

using namespace pagoratest;

namespace {

// The command of a toolbar button of another process, by index.
uint32_t frButton(HWND toolbar, int index) {
  TBBUTTON b{};
  std::vector<char> bytes = remoteAnswer(toolbar, TB_GETBUTTON, (WPARAM)index, sizeof b);
  if (bytes.size() != sizeof b) return 0;
  std::memcpy(&b, bytes.data(), sizeof b);
  return (uint32_t)b.idCommand;
}

std::string frButtonText(HWND toolbar, uint32_t id) {
  std::vector<char> bytes = remoteAnswer(toolbar, TB_GETBUTTONTEXTA, id, 128);
  if (bytes.empty()) return "(unreadable)";
  bytes.back() = 0;
  return bytes.data();
}

// The entries of a list or combo box of another process (its dialog is
// a wide one: the texts are read wide).
std::vector<std::string> frItems(HWND box, bool combo) {
  std::vector<std::string> out;
  int n = (int)SendMessageW(box, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
  for (int i = 0; i < n; ++i) {
    wchar_t t[256] = L"";
    SendMessageW(box, combo ? CB_GETLBTEXT : LB_GETTEXT, (WPARAM)i, reinterpret_cast<LPARAM>(t));
    std::string a;
    for (const wchar_t* p = t; *p; ++p) a += (char)(*p < 128 ? *p : '?');
    out.push_back(a);
  }
  return out;
}

void frPress(HWND dialog, int id) {
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Chooses a category of the Customize dialog and then a command of it.
bool frChoose(HWND dialog, const std::string& category, uint32_t id) {
  HWND combo = GetDlgItem(dialog, fw::CustomizeDialog::categoryId);
  std::vector<std::string> names = frItems(combo, true);
  auto at = std::find(names.begin(), names.end(), category);
  if (at == names.end()) return false;
  SendMessageA(combo, CB_SETCURSEL, (WPARAM)(at - names.begin()), 0);
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(fw::CustomizeDialog::categoryId, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(combo));
  HWND list = GetDlgItem(dialog, fw::CustomizeDialog::availableId);
  int n = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (int i = 0; i < n; ++i)
    if ((uint32_t)SendMessageA(list, LB_GETITEMDATA, (WPARAM)i, 0) == id) {
      SendMessageA(list, LB_SETCURSEL, (WPARAM)i, 0);
      return true;
    }
  return false;
}

// Clicks a toolbar button with the system's mouse.
void frClickButton(HWND toolbar, uint32_t id) {
  RECT r = toolbarButtonRect(toolbar, id);
  clickAt(screenPoint(toolbar, (r.left + r.right) / 2, (r.top + r.bottom) / 2));
}

const uint32_t kRowOrder[7] = {59392, 32843, 59394, 59395, 59396, 59397, 59393};

// The seven toolbars read left to right (row by row when the row wraps)
// in the table's order, each ending in the Customize... button.
TEST(PagoraFrameTest, ToolbarRowInItsOrderEachWithCustomize) {
  Pagora app = freshStart(dataFile("control/find.pdf"));
  HWND frame = nullptr;
  ASSERT_NE(nullptr, openedView(app, &frame));
  std::vector<std::pair<RECT, uint32_t>> bars;
  for (uint32_t id : kRowOrder) {
    HWND bar = childWithId(frame, TOOLBARCLASSNAMEA, (int)id);
    ASSERT_NE(nullptr, bar) << id;
    EXPECT_TRUE(IsWindowVisible(bar)) << id;
    int n = (int)SendMessageA(bar, TB_BUTTONCOUNT, 0, 0);
    ASSERT_GT(n, 0);
    EXPECT_EQ((uint32_t)fw::ToolBar::chevronId, frButton(bar, n - 1)) << "no Customize... on " << id;
    bars.push_back({windowRect(bar), id});
  }
  std::sort(bars.begin(), bars.end(), [](const auto& a, const auto& b) {
    return a.first.top != b.first.top ? a.first.top < b.first.top : a.first.left < b.first.left;
  });
  std::vector<uint32_t> order;
  for (const auto& b : bars) order.push_back(b.second);
  EXPECT_EQ(std::vector<uint32_t>(std::begin(kRowOrder), std::end(kRowOrder)), order);
  // All at the top: the first row starts at the frame's left edge.
  EXPECT_LE(bars[0].first.left - screenPoint(frame, 0, 0).x, 12);
  EXPECT_EQ(0, app.closeAndWait());
}

// Customize offers the commands of every menu by menu; Go To Page, Full
// Screen, Preferences and Bookmarks go on a new toolbar as their names
// (they have no pictures), work from there, and come back at the next
// start; new and loaded user toolbars carry the Customize... button.
TEST(PagoraFrameTest, MenuCommandsOnAUserToolbarWorkAndStay) {
  Pagora app = freshStart(dataFile("control/find.pdf"));
  HWND frame = nullptr;
  HWND control = openedView(app, &frame);
  ASSERT_NE(nullptr, control);
  PostMessageA(frame, WM_COMMAND, ID_CUSTOMIZE, 0);
  HWND customize = app.window("#32770", "Customize", hangLimit);
  ASSERT_NE(nullptr, customize);
  EXPECT_EQ((std::vector<std::string>{"File", "Edit", "View", "Tools", "Window", "Help", "All Commands"}),
            frItems(GetDlgItem(customize, fw::CustomizeDialog::categoryId), true));
  ASSERT_TRUE(frChoose(customize, "View", ID_GOTO_PAGE));
  std::vector<std::string> viewMenu = frItems(GetDlgItem(customize, fw::CustomizeDialog::availableId), false);
  for (const char* want : {"Go To Page", "Full Screen", "Bookmarks", "Pages", "Zoom In", "Toggle Status Bar"})
    EXPECT_NE(viewMenu.end(), std::find(viewMenu.begin(), viewMenu.end(), want)) << want;
  ASSERT_TRUE(frChoose(customize, "Window", ID_CLOSE_ALL));
  ASSERT_TRUE(frChoose(customize, "Help", ID_APP_ABOUT));

  frPress(customize, fw::CustomizeDialog::newToolbarId);
  HWND user = nullptr;
  ASSERT_TRUE(waitFor([&] { return (user = childWithId(frame, TOOLBARCLASSNAMEA, 59432)) != nullptr; }));
  const std::pair<const char*, uint32_t> added[] = {
      {"View", ID_GOTO_PAGE}, {"View", ID_FULL_SCREEN}, {"Tools", ID_PREFERENCES}, {"View", ID_VIEW_BOOKMARKS}};
  for (const auto& a : added) {
    ASSERT_TRUE(frChoose(customize, a.first, a.second)) << a.second;
    frPress(customize, fw::CustomizeDialog::addId);
  }
  PostMessageA(customize, WM_COMMAND, IDCANCEL, 0);
  waitClosed(customize);
  auto expectUserBar = [&](HWND bar) {
    int n = (int)SendMessageA(bar, TB_BUTTONCOUNT, 0, 0);
    ASSERT_EQ(5, n);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(added[i].second, frButton(bar, i));
    EXPECT_EQ((uint32_t)fw::ToolBar::chevronId, frButton(bar, 4)) << "no Customize... on the user toolbar";
    EXPECT_EQ("Go To Page", frButtonText(bar, ID_GOTO_PAGE));
    EXPECT_EQ("Preferences", frButtonText(bar, ID_PREFERENCES));
    EXPECT_EQ("Bookmarks", frButtonText(bar, ID_VIEW_BOOKMARKS));
  };
  expectUserBar(user);
  saveShot(frame, "pagora_user_toolbar");

  // From there: Go To Page asks for a page, Preferences opens its sheet,
  // Bookmarks hides the pane, Full Screen puts the page on the screen.
  frClickButton(user, ID_GOTO_PAGE);
  HWND go = app.window("#32770", "Go To Page", hangLimit);
  ASSERT_NE(nullptr, go);
  PostMessageA(go, WM_COMMAND, IDCANCEL, 0);
  waitClosed(go);
  frClickButton(user, ID_PREFERENCES);
  HWND prefs = app.window("#32770", "Preferences", hangLimit);
  ASSERT_NE(nullptr, prefs);
  PostMessageA(prefs, WM_COMMAND, IDCANCEL, 0);
  waitClosed(prefs);
  std::vector<HWND> trees = childrenOfClass(frame, "SysTreeView32");
  ASSERT_EQ(1u, trees.size());
  ASSERT_TRUE(waitFor([&] { return IsWindowVisible(trees[0]) != FALSE; }));
  frClickButton(user, ID_VIEW_BOOKMARKS);
  EXPECT_TRUE(waitFor([&] { return !IsWindowVisible(trees[0]); }));
  HWND view = GetParent(control);
  frClickButton(user, ID_FULL_SCREEN);
  EXPECT_TRUE(waitFor([&] { return GetParent(control) != view; }));
  pressKey(VK_ESCAPE);
  EXPECT_TRUE(waitFor([&] { return GetParent(control) == view; }));
  EXPECT_EQ(0, app.closeAndWait());

  // The next start: the same toolbar, its names, its Customize... button;
  // Preferences still opens from it.
  Pagora again("\"" + dataFile("control/find.pdf") + "\"");
  HWND frame2 = nullptr;
  ASSERT_NE(nullptr, openedView(again, &frame2));
  HWND user2 = nullptr;
  ASSERT_TRUE(waitFor([&] { return (user2 = childWithId(frame2, TOOLBARCLASSNAMEA, 59432)) != nullptr; }));
  expectUserBar(user2);
  frClickButton(user2, ID_PREFERENCES);
  HWND prefs2 = again.window("#32770", "Preferences", hangLimit);
  ASSERT_NE(nullptr, prefs2);
  PostMessageA(prefs2, WM_COMMAND, IDCANCEL, 0);
  waitClosed(prefs2);
  EXPECT_EQ(0, again.closeAndWait());
}

// Three documents in tabs: the notebook style with automatic colours
// shows each tab in a colour of the palette of its own.
TEST(PagoraFrameTest, EachDocumentTabInItsOwnColour) {
  Pagora app = freshStart(dataFile("control/find.pdf"));
  HWND frame = app.frame();
  ASSERT_NE(nullptr, frame);
  ASSERT_TRUE(dropFiles(frame, {dataFile("control/layout.pdf"), dataFile("control/pages.pdf")}));
  ASSERT_TRUE(waitFor([&] { return childrenOfClass(frame, "ZPdfView").size() == 3; }));
  std::vector<HWND> clients = childrenOfClass(frame, "MDIClient");
  ASSERT_EQ(1u, clients.size());
  RECT client = windowRect(clients[0]);
  // A line across the tabs, above the band under them.
  RECT line{client.left, client.top - 8, client.right, client.top - 7};
  const std::vector<uint32_t>& palette = fw::TabColorAssigner::palette();
  std::set<uint32_t> seen;
  auto look = [&] {
    std::vector<uint32_t> px = screenPixels(line);
    seen.clear();
    for (size_t i = 0; i + 8 < px.size(); ++i) {
      // A run of eight pixels of one palette colour: a tab's face.
      if (!std::all_of(px.begin() + (long)i, px.begin() + (long)i + 8, [&](uint32_t p) { return p == px[i]; })) continue;
      for (uint32_t c : palette) {
        uint32_t rgb = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
        if (px[i] == rgb) seen.insert(rgb);
      }
    }
    return seen.size() >= 3;
  };
  EXPECT_TRUE(waitFor(look)) << seen.size() << " tab colours";
  // The notebook style: the first tab's left side slants, its colour
  // starting further right near the tab's top than near its foot (flat
  // tabs stand upright).
  uint32_t first = palette[0];
  first = ((first & 0xFF) << 16) | (first & 0xFF00) | ((first >> 16) & 0xFF);
  auto startOf = [&](int y) {
    std::vector<uint32_t> px = screenPixels(RECT{client.left, y, client.right, y + 1});
    auto at = std::find(px.begin(), px.end(), first);
    return at == px.end() ? -1 : (int)(at - px.begin());
  };
  int foot = -1, top = -1;
  EXPECT_TRUE(waitFor([&] {
    foot = startOf(client.top - 8);
    top = startOf(client.top - 18);
    return foot >= 0 && top >= foot + 4;
  })) << "the first tab's colour starts at " << top << " near its top, at " << foot << " near its foot";
  saveShot(frame, "pagora_notebook_tabs");
  EXPECT_EQ(0, app.closeAndWait());
}

// How many pixels of one colour (0xRRGGBB) the screen shows in an area of
// a window (client coordinates).
size_t frPixelsOf(HWND w, const RECT& area, uint32_t colour) {
  POINT a = screenPoint(w, area.left, area.top), b = screenPoint(w, area.right, area.bottom);
  std::vector<uint32_t> px = screenPixels(RECT{a.x, a.y, b.x, b.y});
  return (size_t)std::count(px.begin(), px.end(), colour);
}

HWND frRibbon(HWND frame) {
  return pgwin::findChildWindow(frame, [](HWND w) {
    char t[32] = "";
    GetWindowTextA(w, t, sizeof t);
    return std::strcmp(t, "Ribbon") == 0;
  });
}

// The ribbon as its table lists it: the application button's picture;
// the application menu with the recent documents 300 wide, Print itself a
// command; Select with its own command and picture, put on the
// quick-access toolbar from its context menu and kept there, where it
// opens its menu.
TEST(PagoraFrameTest, RibbonApplicationMenuPicturesAndSelect) {
  freshProfile(false);
  setRegInt("3e9", 1);
  Pagora app("\"" + dataFile("control/find.pdf") + "\"");
  HWND frame = nullptr;
  ASSERT_NE(nullptr, openedView(app, &frame));
  HWND ribbon = frRibbon(frame);
  ASSERT_NE(nullptr, ribbon);
  // The application button shows its picture: the red band of the page.
  POINT corner = screenPoint(ribbon, 2, 2);
  RECT button{corner.x, corner.y, corner.x + 54, corner.y + 42};
  auto red = [&] {
    for (uint32_t p : screenPixels(button))
      if (((p >> 16) & 0xFF) > 170 && ((p >> 8) & 0xFF) < 80 && (p & 0xFF) < 80) return true;
    return false;
  };
  EXPECT_TRUE(waitFor(red));

  // The application menu: its column and the recent documents 300 wide.
  PostMessageA(ribbon, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
  PostMessageA(ribbon, WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
  HWND menu = app.window("fwAppMenu", nullptr, hangLimit);
  ASSERT_NE(nullptr, menu);
  RECT mr;
  GetClientRect(menu, &mr);
  EXPECT_GE(mr.right, 300 + 150);
  // Pointing at Print (the second entry) shows its children beside it.
  PostMessageA(menu, WM_MOUSEMOVE, 0, MAKELPARAM(60, 4 + 40 + 20));
  // Each entry shows its own picture, told by a colour of it: the
  // column's Properties (its blue disc) and Exit (its green arrow) below
  // the separator; beside Print, under its label, Quick Print (its orange
  // flash) and Print Setup (its grey wheel). The column's entries are 40
  // high from 4 down, the separator 7; the right part 300 wide at the end.
  const int rightLeft = mr.right - 4 - 300;
  const struct {
    const char* entry;
    RECT picture;
    uint32_t colour;
  } pictures[] = {{"Properties", {4, 91, 44, 131}, 0x2860B4},
                  {"Exit", {4, 131, 44, 171}, 0x289646},
                  {"Quick Print", {rightLeft, 30, rightLeft + 40, 70}, 0xEBAA1E},
                  {"Print Setup", {rightLeft, 70, rightLeft + 40, 110}, 0x82868E}};
  for (const auto& p : pictures) {
    size_t n = 0;
    EXPECT_TRUE(waitFor([&] { return (n = frPixelsOf(menu, p.picture, p.colour)) >= 8; }))
        << p.entry << ": " << n << " pixels of its colour";
  }
  saveShot(menu, "pagora_application_menu");
  // P: Print itself runs (with no printer the system says so).
  PostMessageA(menu, WM_CHAR, 'p', 0);
  HWND print = app.window("#32770", "Print", hangLimit);
  ASSERT_NE(nullptr, print);
  PostMessageA(print, WM_COMMAND, IDCANCEL, 0);
  waitClosed(print);

  // Select (below Find in the Editing panel) goes on the quick-access
  // toolbar from its context menu.
  const int selectY = 49 + 24 + 10;
  PostMessageA(ribbon, WM_RBUTTONUP, 0, MAKELPARAM(16, selectY));
  HWND context = app.window("#32768", nullptr, hangLimit);
  ASSERT_NE(nullptr, context);
  pressKey(VK_DOWN);
  pressKey(VK_RETURN);
  const std::string quick = "57601,32776,317";
  EXPECT_EQ(quick, waitForText([&] { return regText(HKEY_CURRENT_USER, std::string(profileKey) + "\\Ribbon", "QuickAccess"); },
                               quick));
  // There its picture shows (the ink of its dashed frame and arrow in the
  // third place, where the customise arrow stood, drawn in the look's
  // text colour) and a click opens its menu.
  const int qx = 54 + 10 + 2 * 24 + 11;
  waitClosed(context);
  const RECT third{54 + 10 + 2 * 24, 0, 54 + 10 + 3 * 24, 24};
  size_t ink = 0;
  EXPECT_TRUE(waitFor([&] { return (ink = frPixelsOf(ribbon, third, 0x282830)) >= 16; })) << ink << " ink pixels";
  PostMessageA(ribbon, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(qx, 12));
  PostMessageA(ribbon, WM_LBUTTONUP, 0, MAKELPARAM(qx, 12));
  HWND selectMenu = app.window("#32768", nullptr, hangLimit);
  ASSERT_NE(nullptr, selectMenu);
  saveShot(frame, "pagora_ribbon_select");
  pressKey(VK_ESCAPE);
  waitClosed(selectMenu);
  EXPECT_EQ(0, app.closeAndWait());
  setRegInt("3e9", 0);
}

}  // namespace
