// Pagora.exe's menu bar driven from the keyboard: the bar is a bar of the
// frame (the window has no menu of its own), Alt+letter opens a menu while
// the view keeps the focus, a letter runs an item, F10 and letters do the
// same without Alt, Esc steps back out.
#include <algorithm>
#include <initializer_list>

#include "PagoraDriver.h"
#include "viewer/framework/Toolbar.h"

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
  ASSERT_NE(nullptr, menuPopup(app, hangLimit));
  EXPECT_EQ(control, menuFocusOf(frame));
  pressKey('S');
  EXPECT_TRUE(waitFor([&] { return !IsWindowVisible(status); }));
  EXPECT_TRUE(waitFor([&] { return menuPopup(app, 0) == nullptr; }));
  // F10 selects the bar; "v" opens View, "s" runs Status Bar again.
  pressKey(VK_F10);
  pressKey('V');
  ASSERT_NE(nullptr, menuPopup(app, hangLimit));
  pressKey('S');
  EXPECT_TRUE(waitFor([&] { return IsWindowVisible(status); }));
  // Alt, Right, Down opens the second menu (Edit); Esc closes it, Esc
  // leaves the bar; the focus never left the view.
  pressKey(VK_MENU);
  pressKey(VK_RIGHT);
  pressKey(VK_DOWN);
  ASSERT_NE(nullptr, menuPopup(app, hangLimit));
  pressKey(VK_ESCAPE);
  EXPECT_TRUE(waitFor([&] { return menuPopup(app, 0) == nullptr; }));
  pressKey(VK_ESCAPE);
  EXPECT_EQ(control, focusOf(frame, control));
  saveShot(frame, "pagora_menu_bar");

  // The dock site's gripper before the bar, dragged to the frame's left
  // edge, docks it there, a column down the side; the next start finds it
  // there.
  // The frame lays its bars out in steps (the bar turns before the rows
  // move), so each check waits for the whole place.
  auto inLeftColumn = [&](HWND f, HWND toolbar) {
    GetWindowRect(bar, &br);
    GetWindowRect(toolbar, &sr);
    POINT origin = screenPoint(f, 0, 0);
    return br.bottom - br.top > br.right - br.left && br.left >= origin.x && br.left <= origin.x + 8 &&
           br.top >= sr.bottom;
  };
  GetClientRect(frame, &cr);
  dragFromTo({br.left - 4, (br.top + br.bottom) / 2}, screenPoint(frame, 4, cr.bottom / 2));
  EXPECT_TRUE(waitFor([&] { return inLeftColumn(frame, standard); })) << br.left << "," << br.top;
  EXPECT_EQ(0, app.closeAndWait());

  Pagora again("\"" + winPath(data + "/control/find.pdf") + "\"");
  ASSERT_TRUE(again.started());
  frame = nullptr;
  ASSERT_NE(nullptr, openedView(again, &frame));
  bar = childWithId(frame, "fwWindow", 59398);
  ASSERT_NE(nullptr, bar);
  HWND standardAgain = childWithId(frame, TOOLBARCLASSNAMEA, 59392);
  ASSERT_NE(nullptr, standardAgain);
  EXPECT_TRUE(waitFor([&] { return inLeftColumn(frame, standardAgain); })) << br.left << "," << br.top;
  saveShot(frame, "pagora_menu_bar_left");
  // Dragged by its gripper (above it in the column) into the Standard
  // toolbar's row at the top, just after that bar: one row for both.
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
  HWND mini = again.window("fwWindow", "Menu Bar", hangLimit);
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
  ASSERT_NE(nullptr, menuPopup(again, hangLimit));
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

namespace {

void mnSetInt(const std::string& section, const char* name, int value) {
  HKEY k;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(profileKey) + "\\" + section).c_str(), 0,
                                           nullptr, 0, KEY_WRITE, nullptr, &k, nullptr));
  DWORD v = (DWORD)value;
  RegSetValueExA(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
  RegCloseKey(k);
}

// The row (screen y, the middle) of the selected item of a menu popup as
// the screen shows it: the rows mostly in the system's highlight colour
// (flat menus have their own); -1 when no item shows selected.
int mnSelectedRow(HWND popup) {
  RECT r;
  if (!GetWindowRect(popup, &r) || r.right <= r.left) return -1;
  std::vector<uint32_t> px = screenPixels(r);
  auto rgb = [](COLORREF c) { return (uint32_t)(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF)); };
  uint32_t highlight = rgb(GetSysColor(COLOR_HIGHLIGHT)), flat = rgb(GetSysColor(COLOR_MENUHILIGHT));
  int w = r.right - r.left, h = r.bottom - r.top, first = -1, last = -1;
  for (int y = 0; y < h && (size_t)(y + 1) * w <= px.size(); ++y) {
    int n = 0;
    for (int x = 0; x < w; ++x) {
      uint32_t p = px[(size_t)y * w + x] & 0xFFFFFF;
      n += p == highlight || p == flat;
    }
    if (n * 2 > w) {
      if (first < 0) first = y;
      last = y;
    }
  }
  return first < 0 ? -1 : r.top + (first + last) / 2;
}

// Presses a key in the open menu `popup` and waits for its own effect: the
// selection shows on another item. The row it shows on, or -1 when it did
// not move.
int mnMove(HWND popup, WORD vk) {
  int from = mnSelectedRow(popup), row = -1;
  pressKey(vk);
  return waitFor([&] { return (row = mnSelectedRow(popup)) >= 0 && row != from; }) ? row : -1;
}

// Keys pressed in one go: a menu takes them all before a timer of its own
// (as resting on an item) can fire.
void mnKeys(std::initializer_list<WORD> keys) {
  std::vector<INPUT> in;
  for (WORD vk : keys)
    for (DWORD up : {DWORD(0), DWORD(KEYEVENTF_KEYUP)}) {
      INPUT i{};
      i.type = INPUT_KEYBOARD;
      i.ki.wVk = vk;
      i.ki.dwFlags = up;
      in.push_back(i);
    }
  SendInput((UINT)in.size(), in.data(), sizeof(INPUT));
}

const std::string mnExpandPrompt = "Show every command of the menus";

// The items of the open menu as the status bar names them ("Ready" for an
// item without a prompt): the prompt of each item the Down key selects in
// turn, from the selected item until the short menu's expand entry (where
// the selection then rests) or until the selection comes round again. Each
// step waits for the selection to move.
std::vector<std::string> mnMenuPrompts(Pagora& app, HWND frame) {
  std::vector<std::string> seen;
  HWND popup = menuPopup(app, hangLimit);
  int first = -1;
  if (!popup || !waitFor([&] { return (first = mnSelectedRow(popup)) >= 0; })) return {"(no selection)"};
  seen.push_back(statusText(frame, 0));
  for (int i = 0; i < 20 && seen.back() != mnExpandPrompt; ++i) {
    int row = mnMove(popup, VK_DOWN);
    if (row < 0) {
      seen.push_back("(the selection did not move)");
      break;
    }
    if (row == first) break;
    seen.push_back(statusText(frame, 0));
  }
  return seen;
}

// The whole menu that replaces a short one (a popup taller than `shortMenu`)
// once it shows its first item selected; nullptr when none came.
HWND mnWholeMenu(Pagora& app, const RECT& shortMenu) {
  HWND whole = nullptr;
  waitFor([&] {
    whole = menuPopup(app, 0);
    RECT r{};
    return whole && GetWindowRect(whole, &r) && r.bottom - r.top > shortMenu.bottom - shortMenu.top &&
           mnSelectedRow(whole) >= 0;
  });
  return whole;
}

// Moves the selection of the open menu down until the status bar shows
// want, each step waiting for the selection to move; false once it came
// round without.
bool mnSelectByPrompt(Pagora& app, HWND frame, const std::string& want) {
  HWND popup = menuPopup(app, hangLimit);
  int first = -1;
  if (!popup || !waitFor([&] { return (first = mnSelectedRow(popup)) >= 0; })) return false;
  for (int i = 0; i < 40; ++i) {
    if (statusText(frame, 0) == want) return true;
    int row = mnMove(popup, VK_DOWN);
    if (row < 0 || row == first) return false;
  }
  return false;
}

bool mnNear(uint32_t p, int r, int g, int b) {
  return std::abs((int)((p >> 16) & 0xFF) - r) < 24 && std::abs((int)((p >> 8) & 0xFF) - g) < 24 &&
         std::abs((int)(p & 0xFF) - b) < 24;
}

// Whether a screen rectangle shows a colour near r, g, b.
bool mnShows(const RECT& r, int red, int green, int blue) {
  for (uint32_t p : screenPixels(r))
    if (mnNear(p, red, green, blue)) return true;
  return false;
}

// The viewer on find.pdf with a fresh profile whose short menus do not
// expand by a pause (a test reads a short menu slowly).
Pagora startWithShortMenus() {
  freshProfile(false);
  mnSetInt("PersonalMenus", "ExpandAfterPause", 0);
  return Pagora("\"" + dataFile("control/find.pdf") + "\"");
}

}  // namespace

// The classic interface's menus are personalised: at first a menu shows
// the commands always shown (and what the framework fills in: recent
// files), then an expand entry; choosing it shows the whole menu, a
// command chosen there joins the short menu (and the profile), a rest on
// the expand entry expands too. Commands show their toolbar pictures in
// menus and in the Customize dialog, where the pictures of toolbars 331 and
// 334 are offered as well. Pointing at a toolbar button, a box, the pane
// toolbar's button or the history drop-down shows the command's prompt in
// the status bar.
TEST(PagoraMenuTest, PersonalMenusPicturesAndFlybyHelp) {
  Pagora app = startWithShortMenus();
  ASSERT_TRUE(app.started()) << app.startError();
  HWND frame = nullptr;
  HWND control = openedView(app, &frame);
  ASSERT_NE(nullptr, control);
  RECT vr;
  GetClientRect(control, &vr);
  POINT onView = screenPoint(control, vr.right / 2, vr.bottom / 2);
  clickAt(onView);
  ASSERT_EQ(control, focusOf(frame, control));
  ASSERT_EQ("Ready", waitForText([&] { return statusText(frame, 0); }, "Ready"));

  // The short File menu: Open, Print, the recent file, Exit, the expand
  // entry; Open shows the Standard toolbar's folder in the picture column.
  const std::string open = "Open an existing document", print = "Print the active document",
                    exitPrompt = "Quit the application", expand = mnExpandPrompt,
                    properties = "Show the properties of the document";
  auto status = [&] { return statusText(frame, 0); };
  menuAltWith('F');
  HWND popup = menuPopup(app, hangLimit);
  ASSERT_NE(nullptr, popup);
  ASSERT_EQ(open, waitForText(status, open));
  RECT pr;
  GetWindowRect(popup, &pr);
  RECT pictures{pr.left, pr.top, pr.left + 40, pr.bottom};
  EXPECT_TRUE(waitFor([&] { return mnShows(pictures, 240, 200, 96); })) << "the folder of Open";
  saveShot(popup, "pagora_short_file_menu");
  EXPECT_EQ((std::vector<std::string>{open, print, "Ready", exitPrompt, expand}), mnMenuPrompts(app, frame));
  // Resting on the expand entry shows the whole menu, its first item
  // selected (Close is second); Properties chosen there runs.
  HWND whole = mnWholeMenu(app, pr);
  ASSERT_NE(nullptr, whole) << "the rest on the expand entry did not expand the menu";
  ASSERT_EQ(open, waitForText(status, open));
  ASSERT_GE(mnMove(whole, VK_DOWN), 0);
  EXPECT_EQ("Close the active document", status());
  saveShot(whole, "pagora_whole_file_menu");
  ASSERT_TRUE(mnSelectByPrompt(app, frame, properties));
  pressKey(VK_RETURN);
  HWND sheet = app.window("#32770", "Document Properties", hangLimit);
  ASSERT_NE(nullptr, sheet);
  PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(waitClosed(sheet));
  // Now the short menu holds Properties (and expands again after the rest).
  clickAt(onView);
  menuAltWith('F');
  popup = menuPopup(app, hangLimit);
  ASSERT_NE(nullptr, popup);
  ASSERT_EQ(open, waitForText(status, open));
  GetWindowRect(popup, &pr);
  EXPECT_EQ((std::vector<std::string>{open, print, properties, "Ready", exitPrompt, expand}), mnMenuPrompts(app, frame));
  EXPECT_NE(nullptr, mnWholeMenu(app, pr));
  pressKey(VK_ESCAPE);
  EXPECT_TRUE(waitFor([&] { return menuPopup(app, 0) == nullptr; }));
  pressKey(VK_ESCAPE);
  // View: Toolbars, Status Bar, the expand entry. Return on the entry (the
  // keys in one go, before a rest could expand it) shows the whole menu
  // with its first item (Go To) selected: Full Screen Mode is the fifth
  // item.
  menuAltWith('V');
  popup = menuPopup(app, hangLimit);
  ASSERT_NE(nullptr, popup);
  ASSERT_TRUE(waitFor([&] { return mnSelectedRow(popup) >= 0; }));
  GetWindowRect(popup, &pr);
  ASSERT_GE(mnMove(popup, VK_DOWN), 0);
  ASSERT_EQ("Show or hide the status bar", status());
  mnKeys({VK_DOWN, VK_RETURN});
  whole = mnWholeMenu(app, pr);
  ASSERT_NE(nullptr, whole) << "Return on the expand entry did not expand the menu";
  ASSERT_EQ("Ready", waitForText(status, "Ready"));
  for (int i = 0; i < 4; ++i) ASSERT_GE(mnMove(whole, VK_DOWN), 0) << i;
  EXPECT_EQ("Show the page on the whole screen", status());
  pressKey(VK_ESCAPE);
  EXPECT_TRUE(waitFor([&] { return menuPopup(app, 0) == nullptr; }));
  pressKey(VK_ESCAPE);

  // Fly-by help: a toolbar button, the page box, the pane toolbar's button;
  // the message comes back when the pointer leaves.
  HWND standard = childWithId(frame, TOOLBARCLASSNAMEA, 59392);
  ASSERT_NE(nullptr, standard);
  RECT b = toolbarButtonRect(standard, ID_FILE_OPEN);
  pointerTo(screenPoint(standard, (b.left + b.right) / 2, (b.top + b.bottom) / 2));
  EXPECT_EQ(open, waitForText([&] { return statusText(frame, 0); }, open));
  pointerTo(onView);
  EXPECT_EQ("Ready", waitForText([&] { return statusText(frame, 0); }, "Ready"));
  HWND pageBox = childWithId(frame, "Edit", 328);
  ASSERT_NE(nullptr, pageBox);
  RECT eb;
  GetClientRect(pageBox, &eb);
  pointerTo(screenPoint(pageBox, eb.right / 2, eb.bottom / 2));
  const std::string pagePrompt = "Type a page number or label and press Enter";
  EXPECT_EQ(pagePrompt, waitForText([&] { return statusText(frame, 0); }, pagePrompt));
  HWND paneBar = nullptr;
  for (HWND t : childrenOfClass(frame, TOOLBARCLASSNAMEA))
    if (IsWindowVisible(t) && toolbarButtonRect(t, 32830).right > 0) paneBar = t;
  ASSERT_NE(nullptr, paneBar);
  b = toolbarButtonRect(paneBar, 32830);
  pointerTo(screenPoint(paneBar, (b.left + b.right) / 2 - 4, (b.top + b.bottom) / 2));
  const std::string panePrompt = "Show the commands of the pane";
  EXPECT_EQ(panePrompt, waitForText([&] { return statusText(frame, 0); }, panePrompt));
  pointerTo(onView);
  EXPECT_EQ("Ready", waitForText([&] { return statusText(frame, 0); }, "Ready"));
  // The history drop-down of Previous View, after some page moves: over
  // it, Previous View's prompt until it closes.
  PostMessageA(frame, WM_COMMAND, ID_FIRST_PAGE, 0);
  for (int i = 0; i < 3; ++i) PostMessageA(frame, WM_COMMAND, ID_NEXT_PAGE, 0);
  EXPECT_EQ("4 of 6", waitForText([&] { return statusText(frame, 1); }, "4 of 6"));
  b = toolbarButtonRect(standard, ID_PREV_VIEW);
  LPARAM arrow = MAKELPARAM(b.right - 4, (b.top + b.bottom) / 2);
  PostMessageA(standard, WM_LBUTTONDOWN, MK_LBUTTON, arrow);
  PostMessageA(standard, WM_LBUTTONUP, 0, arrow);
  HWND list = app.window("PagoraUndoMenu", nullptr, hangLimit);
  ASSERT_NE(nullptr, list);
  RECT lr;
  GetWindowRect(list, &lr);
  pointerTo({(lr.left + lr.right) / 2, lr.top + 10});
  const std::string previous = "Go back to the previous view";
  EXPECT_EQ(previous, waitForText([&] { return statusText(frame, 0); }, previous));
  pressKey(VK_ESCAPE);
  EXPECT_TRUE(waitClosed(list));
  EXPECT_EQ("Ready", waitForText([&] { return statusText(frame, 0); }, "Ready"));

  // The Customize dialog offers the commands of toolbars 331 and 334 with
  // the rest, each with its picture: About's blue disc.
  PostMessageA(frame, WM_COMMAND, ID_CUSTOMIZE, 0);
  HWND customize = app.window("#32770", "Customize", hangLimit);
  ASSERT_NE(nullptr, customize);
  HWND commands = GetDlgItem(customize, fw::CustomizeDialog::availableId);
  ASSERT_NE(nullptr, commands);
  // All commands: the last category, after the menus'.
  HWND categories = GetDlgItem(customize, fw::CustomizeDialog::categoryId);
  SendMessageA(categories, CB_SETCURSEL, (WPARAM)(SendMessageA(categories, CB_GETCOUNT, 0, 0) - 1), 0);
  SendMessageA(customize, WM_COMMAND, MAKEWPARAM(fw::CustomizeDialog::categoryId, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(categories));
  std::vector<uint32_t> offered;
  int count = (int)SendMessageA(commands, LB_GETCOUNT, 0, 0);
  int about = -1;
  for (int i = 0; i < count; ++i) {
    offered.push_back((uint32_t)SendMessageA(commands, LB_GETITEMDATA, (WPARAM)i, 0));
    if (offered.back() == ID_APP_ABOUT) about = i;
  }
  for (uint32_t id : std::vector<uint32_t>{ID_TOOL_MARQUEE, ID_TOOL_DYNZOOM, ID_TOOL_SNAPSHOT, ID_WINDOW_NEW, ID_APP_ABOUT, 32830})
    EXPECT_NE(offered.end(), std::find(offered.begin(), offered.end(), id)) << id;
  ASSERT_GE(about, 0);
  SendMessageA(commands, LB_SETTOPINDEX, (WPARAM)about, 0);
  RECT row{};  // the system carries this message's rectangle across
  ASSERT_NE(LB_ERR, SendMessageA(commands, LB_GETITEMRECT, (WPARAM)about, reinterpret_cast<LPARAM>(&row)));
  POINT rowAt = screenPoint(commands, row.left, row.top);
  EXPECT_TRUE(waitFor([&] { return mnShows(RECT{rowAt.x, rowAt.y, rowAt.x + 20, rowAt.y + row.bottom - row.top}, 40, 96, 180); }))
      << "About's picture";
  saveShot(customize, "pagora_customize_pictures");
  PostMessageA(customize, WM_COMMAND, IDCANCEL, 0);
  EXPECT_TRUE(waitClosed(customize));

  // The usage is kept for the next start.
  EXPECT_EQ(0, app.closeAndWait());
  EXPECT_EQ(std::to_string(ID_PROPERTIES), regText(HKEY_CURRENT_USER, std::string(profileKey) + "\\PersonalMenus", "Recent"));
}

// A click on a short menu's expand entry shows the whole menu and chooses
// nothing, whatever comes under the pointer there: a quick click, a press
// that lasts until the rest on the entry expands the menu (the hand moving
// a little on what then lies under it), a double-click (as two presses and
// as a press and a double-click message). A later click on an item of the
// whole menu chooses it, and so does a press on the entry dragged onto an
// item.
TEST(PagoraMenuTest, ClickOnTheExpandEntryChoosesNothing) {
  Pagora app = startWithShortMenus();
  ASSERT_TRUE(app.started()) << app.startError();
  HWND frame = nullptr;
  HWND control = openedView(app, &frame);
  ASSERT_NE(nullptr, control);
  HWND bar = childWithId(frame, "fwWindow", 59398);
  ASSERT_NE(nullptr, bar);
  RECT br;
  GetWindowRect(bar, &br);
  const POINT onFile{br.left + 12, (br.top + br.bottom) / 2};
  auto status = [&] { return statusText(frame, 0); };
  const std::string properties = "Show the properties of the document";
  ASSERT_EQ("Ready", waitForText(status, "Ready"));

  // File opened by a click on the bar; the pointer on its expand entry
  // (the short menu's last item) once the entry shows selected.
  RECT shortMenu{};
  POINT entry{};
  auto pointAtExpandEntry = [&] {
    clickAt(onFile);
    HWND popup = menuPopup(app, hangLimit);
    if (!popup) return false;
    GetWindowRect(popup, &shortMenu);
    entry = {(shortMenu.left + shortMenu.right) / 2, shortMenu.bottom - 9};
    pointerTo(entry);
    return waitForText(status, mnExpandPrompt) == mnExpandPrompt;
  };
  auto wholeMenu = [&] {
    HWND whole = nullptr;
    waitFor([&] {
      whole = menuPopup(app, 0);
      RECT r{};
      return whole && GetWindowRect(whole, &r) && r.bottom - r.top > shortMenu.bottom - shortMenu.top;
    });
    return whole;
  };
  // The hand moves a little: the item that came under the pointer shows
  // selected, its prompt in the status bar (a command's, not the entry's).
  // Under Wine a menu may miss a small move: the hand moves again.
  auto nudge = [&] {
    std::string over;
    auto overCommand = [&] { return (over = status()) != mnExpandPrompt && over != "Ready" && !over.empty(); };
    for (int i = 0; i < 10 && !overCommand(); ++i) {
      pointerTo({entry.x + 2 + i % 2 * 2, entry.y});
      waitFor(overCommand, hangLimit / 10);
    }
    return over;
  };
  // The whole menu is still open after the click: the Down key, which
  // comes after the release, moves its selection.
  auto stillOpen = [&](HWND whole) { return mnMove(whole, VK_DOWN) >= 0 && menuPopup(app, 0) == whole; };
  auto closeMenus = [&] {
    pressKey(VK_ESCAPE);
    EXPECT_TRUE(waitFor([&] { return menuPopup(app, 0) == nullptr; }));
    pressKey(VK_ESCAPE);
  };
  auto takeProperties = [&](const char* how) {
    HWND sheet = app.window("#32770", "Document Properties", hangLimit);
    EXPECT_NE(nullptr, sheet) << how;
    if (!sheet) return;
    PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(waitClosed(sheet));
  };

  // A click, the press about 150 ms long.
  ASSERT_TRUE(pointAtExpandEntry());
  sendMouseAt(entry, MOUSEEVENTF_LEFTDOWN);
  Sleep(150);
  sendMouseAt(entry, MOUSEEVENTF_LEFTUP);
  HWND whole = wholeMenu();
  ASSERT_NE(nullptr, whole) << "a click on the expand entry did not expand the menu";
  std::string over = nudge();
  EXPECT_NE(mnExpandPrompt, over);
  ASSERT_TRUE(stillOpen(whole)) << "the click chose " << over;
  // Where Properties is in the whole menu (it opens there each time).
  ASSERT_TRUE(mnSelectByPrompt(app, frame, properties));
  RECT wr;
  GetWindowRect(whole, &wr);
  const POINT onProperties{(wr.left + wr.right) / 2, mnSelectedRow(whole)};
  closeMenus();

  // A press held until the rest on the entry expands the menu.
  ASSERT_TRUE(pointAtExpandEntry());
  sendMouseAt(entry, MOUSEEVENTF_LEFTDOWN);
  whole = wholeMenu();
  over = whole ? nudge() : std::string();
  sendMouseAt(sentPointer, MOUSEEVENTF_LEFTUP);
  ASSERT_NE(nullptr, whole) << "the rest during the press did not expand the menu";
  EXPECT_NE(mnExpandPrompt, over);
  ASSERT_TRUE(stillOpen(whole)) << "the release chose " << over;
  // A later click on an item of the whole menu chooses it.
  clickAt(onProperties);
  takeProperties("a click on Properties");

  // A double-click on the entry through the input queue. Wine gives it to
  // the menus as two presses: it hands a menu's pointer input to the popup
  // itself and pairs two presses into a double-click on one window only
  // (two on one popup do come as WM_LBUTTONDBLCLK), and the whole menu is
  // a new popup.
  ASSERT_TRUE(pointAtExpandEntry());
  for (int i = 0; i < 2; ++i) {
    sendMouseAt(entry, MOUSEEVENTF_LEFTDOWN);
    sendMouseAt(entry, MOUSEEVENTF_LEFTUP);
  }
  whole = wholeMenu();
  ASSERT_NE(nullptr, whole) << "a double-click on the expand entry did not expand the menu";
  over = nudge();
  EXPECT_NE(mnExpandPrompt, over);
  ASSERT_TRUE(stillOpen(whole)) << "the double-click chose " << over;
  closeMenus();

  // The same double-click as Windows delivers it: the menus' owner holds
  // the capture while they are open, so both presses go to that one window
  // and the second comes as WM_LBUTTONDBLCLK on the whole menu. Wine's
  // input cannot make it (above): the four messages are posted to the
  // owner, the point in lParam on the screen as menus read it, all queued
  // before the first reaches the menu, as a quick hand's are.
  ASSERT_TRUE(pointAtExpandEntry());
  const LPARAM onEntry = MAKELPARAM(entry.x, entry.y);
  for (UINT msg : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP})
    PostMessageA(bar, msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, onEntry);
  whole = wholeMenu();
  ASSERT_NE(nullptr, whole) << "no whole menu after a double-click message on the expand entry: it did not "
                               "expand, or its second click chose what came under it";
  over = nudge();
  saveShot(frame, "pagora_menu_after_double_click");
  EXPECT_NE(mnExpandPrompt, over);
  ASSERT_TRUE(stillOpen(whole)) << "the double-click message chose " << over;
  closeMenus();

  // A press on the entry held until the menu expands, dragged onto
  // Properties: the release there chooses it.
  ASSERT_TRUE(pointAtExpandEntry());
  sendMouseAt(entry, MOUSEEVENTF_LEFTDOWN);
  whole = wholeMenu();
  movePointer(onProperties, 6);
  over = waitForText(status, properties);
  sendMouseAt(onProperties, MOUSEEVENTF_LEFTUP);
  ASSERT_NE(nullptr, whole);
  ASSERT_EQ(properties, over);
  takeProperties("a drag onto Properties");
  EXPECT_EQ(0, app.closeAndWait());
}
