// The main frame's toolbar boxes and history drop-downs in Pagora.exe on
// the test display: the zoom box, the page box with labels (one of five
// thousand characters; others written as UTF-16 text) and the page
// indicator, the find box with its not-found message, and the Previous
// View list stepping back three entries at once; the zoom box follows a
// fit zoom computed anew.
#include "PagoraDriver.h"

#include "viewer/app/ToolBoxRules.h"
#include "viewer/framework/Toolbar.h"

#include <algorithm>

using namespace pagoratest;

namespace {

// A box typed into as a user does: a click gives it the focus, the text
// goes in, Enter sends it.
void boxesType(HWND frame, HWND edit, const std::string& text) {
  // Clicks a few pixels apart: two at one point would be a double click,
  // which gives an edit box no focus.
  static int shift = 0;
  shift = shift == 8 ? -8 : shift + 8;
  RECT r;
  GetWindowRect(edit, &r);
  clickAt(POINT{(r.left + r.right) / 2 + shift, (r.top + r.bottom) / 2});
  ASSERT_EQ(edit, focusOf(frame, edit)) << "the box did not take the focus";
  SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  PostMessageA(edit, WM_KEYDOWN, VK_RETURN, 0x001C0001);
}

// Waits until the viewer has handled what was posted to its thread so far
// and what that posted in turn (a box's Enter posts its command to the
// frame): two marks posted to a box of the viewer one after the other,
// each seen once handled (posted messages are handled in order). The mark
// is the box's text limit, which nothing else changes: a click still
// queued may move the selection at any time.
void boxesPostedRun(HWND box) {
  const LRESULT limit = SendMessageA(box, EM_GETLIMITTEXT, 0, 0);
  for (LRESULT mark : {limit + 1, limit}) {
    PostMessageA(box, EM_SETLIMITTEXT, (WPARAM)mark, 0);
    EXPECT_TRUE(waitFor([&] { return SendMessageA(box, EM_GETLIMITTEXT, 0, 0) == mark; })) << mark;
  }
}

// An entry of a list box of another process.
std::string boxesItem(HWND list, int index) {
  wchar_t text[128] = L"";
  if (SendMessageW(list, LB_GETTEXTLEN, (WPARAM)index, 0) >= 128) return "(long)";
  SendMessageW(list, LB_GETTEXT, (WPARAM)index, reinterpret_cast<LPARAM>(text));
  std::string out;
  for (const wchar_t* p = text; *p; ++p) out += (char)*p;
  return out;
}

int boxesZoom(HWND control) { return (int)SendMessageA(control, msgGetZoom, 0, 0); }

// A pointer message for a screen point posted to the frame's window under
// it: what X hands the viewer while a button pressed in the frame is held
// (X keeps the pointer for the window of the press, and Wine gives its
// events to the frame's window under the pointer, whatever other window
// lies above it).
void boxesHeldPointerMessage(HWND frame, UINT msg, POINT at) {
  HWND w = frame;
  for (;;) {
    POINT c = at;
    ScreenToClient(w, &c);
    HWND child = ChildWindowFromPointEx(w, c, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
    if (!child || child == w) break;
    w = child;
  }
  POINT c = at;
  ScreenToClient(w, &c);
  PostMessageA(w, msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(c.x, c.y));
}

// The pointer moved from one screen point to another in small steps
// through the system's input, as a hand moves it, each step given time to
// arrive.
void boxesMovePointer(POINT from, POINT to) {
  int sw = GetSystemMetrics(SM_CXSCREEN) - 1, sh = GetSystemMetrics(SM_CYSCREEN) - 1;
  const int steps = 12;
  for (int i = 1; i <= steps; ++i) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dx = (from.x + (to.x - from.x) * i / steps) * 65535 / sw;
    in.mi.dy = (from.y + (to.y - from.y) * i / steps) * 65535 / sh;
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &in, sizeof in);
    Sleep(20);
  }
}

TEST(PagoraBoxesTest, ZoomAndPageBoxesWithLabels) {
  Pagora app = freshStart(dataFile("control/labelled.pdf"));
  ASSERT_TRUE(app.started()) << "error " << app.startError();
  HWND frame = nullptr;
  HWND control = openedView(app, &frame);
  ASSERT_NE(nullptr, control);
  HWND zoomBox = childWithId(frame, "Edit", 329), pageBox = childWithId(frame, "Edit", 328);
  std::vector<HWND> statusBars = childrenOfClass(frame, STATUSCLASSNAMEA);
  ASSERT_NE(nullptr, zoomBox);
  ASSERT_NE(nullptr, pageBox);
  ASSERT_EQ(1u, statusBars.size());
  auto indicator = [&] { return statusPaneText(statusBars[0], 1); };
  EXPECT_EQ("100%", waitForText([&] { return windowText(zoomBox); }, "100%"));
  EXPECT_EQ("i", waitForText([&] { return windowText(pageBox); }, "i"));
  EXPECT_EQ("i (1 - 120)", waitForText(indicator, "i (1 - 120)"));

  // 150% is 108 dpi; 5% and 2000% lie outside the zoom range.
  boxesType(frame, zoomBox, "150");
  EXPECT_TRUE(waitFor([&] { return boxesZoom(control) == 108; })) << boxesZoom(control);
  EXPECT_EQ("150%", waitForText([&] { return windowText(zoomBox); }, "150%"));  // focus back in the view
  for (const char* ignored : {"5", "2000"}) {
    boxesType(frame, zoomBox, ignored);
    boxesPostedRun(zoomBox);
    EXPECT_EQ(108, boxesZoom(control)) << ignored;
  }

  // Labels: "iii" is page 3; "3" is the label of page 7, not page 3; "v"
  // names no page.
  boxesType(frame, pageBox, "iii");
  EXPECT_EQ(3, shownPage(control, 3));
  EXPECT_EQ("iii (3 - 120)", waitForText(indicator, "iii (3 - 120)"));
  boxesType(frame, pageBox, "3");
  EXPECT_EQ(7, shownPage(control, 7));
  EXPECT_EQ("3 (7 - 120)", waitForText(indicator, "3 (7 - 120)"));
  // While "v" is typed the idle update leaves the box alone, even when
  // the page shown changes under it (the indicator, updated in the same
  // pass, shows that the update ran); Enter puts the box back to the page
  // shown and says nothing: "v" names no page.
  RECT pr;
  GetWindowRect(pageBox, &pr);
  clickAt(POINT{(pr.left + pr.right) / 2 - 4, (pr.top + pr.bottom) / 2});
  ASSERT_EQ(pageBox, focusOf(frame, pageBox));
  SendMessageA(pageBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("v"));
  for (int page : {8, 7}) {
    SendMessageA(control, msgGoToPage, page, 0);
    const std::string shown = "(" + std::to_string(page) + " - 120)";
    EXPECT_TRUE(waitFor([&] { return indicator().find(shown) != std::string::npos; })) << indicator();
    EXPECT_EQ("v", windowText(pageBox)) << "on page " << page;
  }
  ASSERT_EQ(pageBox, focusOf(frame, pageBox));
  PostMessageA(pageBox, WM_KEYDOWN, VK_RETURN, 0x001C0001);
  EXPECT_EQ("3", waitForText([&] { return windowText(pageBox); }, "3"));
  // Answered once the box's command has run (or a message it showed waits).
  SendMessageTimeoutA(frame, WM_NULL, 0, 0, SMTO_NORMAL, hangLimit, nullptr);
  EXPECT_EQ(nullptr, app.window("#32770", "Pindle Reader", 0)) << "a message for a page that is not there";
  EXPECT_EQ(7, shownPage(control, 7));

  // Go To Page shows the labels too: "of" the last page's whole label.
  std::string longLabel = "Appendix-";
  for (int i = 0; i < 500; ++i) longLabel += "0123456789";
  longLabel += "-1";
  PostMessageA(frame, WM_COMMAND, ID_GOTO_PAGE, 0);
  HWND go = app.window("#32770", "Go To Page", hangLimit);
  ASSERT_NE(nullptr, go);
  EXPECT_EQ("3", windowText(GetDlgItem(go, IDC_PAGE_TEXT)));
  EXPECT_EQ("of " + longLabel + " (120)", windowText(GetDlgItem(go, IDC_PAGE_OF)));
  answerDialog(go, IDC_PAGE_TEXT, "iv");
  EXPECT_EQ("iv (4 - 120)", waitForText(indicator, "iv (4 - 120)"));

  // The last page's label of 5,011 characters, whole in the box and the
  // indicator, and typed back from the first page.
  PostMessageA(frame, WM_COMMAND, ID_LAST_PAGE, 0);
  EXPECT_EQ(longLabel + " (120 - 120)", waitForText(indicator, longLabel + " (120 - 120)"));
  EXPECT_EQ(longLabel, waitForText([&] { return windowText(pageBox); }, longLabel));
  saveShot(frame, "labels");
  PostMessageA(frame, WM_COMMAND, ID_FIRST_PAGE, 0);
  EXPECT_EQ(1, shownPage(control, 1));
  boxesType(frame, pageBox, longLabel);
  EXPECT_EQ(longLabel + " (120 - 120)", waitForText(indicator, longLabel + " (120 - 120)"));

  // Fit Width computes the zoom anew when the main window is resized and
  // when the panes are pinned away: the zoom box shows the zoom drawn.
  auto zoomChanged = [&](int from) {
    int z = 0;
    waitFor([&] { return (z = boxesZoom(control)) != from; });
    return z;
  };
  auto box = [&] { return windowText(zoomBox); };
  PostMessageA(frame, WM_COMMAND, ID_FIT_WIDTH, 0);
  int fitted = zoomChanged(108);
  ASSERT_NE(108, fitted);
  EXPECT_EQ(pgapp::zoomBoxText((float)fitted), waitForText(box, pgapp::zoomBoxText((float)fitted)));
  RECT fr = windowRect(frame);
  SetWindowPos(frame, nullptr, 0, 0, fr.right - fr.left - 160, fr.bottom - fr.top, SWP_NOMOVE | SWP_NOZORDER);
  int narrower = zoomChanged(fitted);
  ASSERT_LT(narrower, fitted);
  EXPECT_EQ(pgapp::zoomBoxText((float)narrower), waitForText(box, pgapp::zoomBoxText((float)narrower), hangLimit))
      << "resized";
  std::vector<HWND> trees = childrenOfClass(frame, "SysTreeView32");
  ASSERT_EQ(1u, trees.size());
  HWND group = GetParent(GetParent(trees[0]));
  RECT g;
  GetClientRect(group, &g);
  MapWindowPoints(group, nullptr, reinterpret_cast<POINT*>(&g), 2);
  clickAt(POINT{g.right - 25, g.top + 9});  // the caption's pin
  int pinned = zoomChanged(narrower);
  ASSERT_GT(pinned, narrower);
  EXPECT_EQ(pgapp::zoomBoxText((float)pinned), waitForText(box, pgapp::zoomBoxText((float)pinned), hangLimit)) << "pinned";
  EXPECT_EQ(0, app.closeAndWait());
}

// Labels that the document writes as UTF-16 text strings (as LaTeX writes
// them) show as their text in the page box and the indicator, and a "1"
// typed into the box goes to the page labelled 1.
TEST(PagoraBoxesTest, Utf16LabelsShowAndAreTyped) {
  Pagora app = freshStart(dataFile("control/text-labels.pdf"));
  ASSERT_TRUE(app.started()) << "error " << app.startError();
  HWND frame = nullptr;
  HWND control = openedView(app, &frame);
  ASSERT_NE(nullptr, control);
  HWND pageBox = childWithId(frame, "Edit", 328);
  std::vector<HWND> statusBars = childrenOfClass(frame, STATUSCLASSNAMEA);
  ASSERT_NE(nullptr, pageBox);
  ASSERT_EQ(1u, statusBars.size());
  auto indicator = [&] { return statusPaneText(statusBars[0], 1); };
  auto box = [&] { return windowText(pageBox); };
  EXPECT_EQ("1", waitForText(box, "1"));
  EXPECT_EQ("1 (1 - 6)", waitForText(indicator, "1 (1 - 6)"));
  PostMessageA(frame, WM_COMMAND, ID_LAST_PAGE, 0);
  EXPECT_TRUE(waitFor([&] { return indicator().find(" (6 - 6)") != std::string::npos; })) << indicator();
  if (GetACP() == 1252) {
    EXPECT_EQ("\xe9", waitForText(box, "\xe9")) << "e-acute in code page 1252";
    EXPECT_EQ("\xe9 (6 - 6)", waitForText(indicator, "\xe9 (6 - 6)"));
  }
  saveShot(frame, "utf16_labels");

  // Typed with the keys: the box's text replaced by "1", then "3" (Enter
  // gives the focus back to the view; clicks apart are no double click).
  RECT r;
  GetWindowRect(pageBox, &r);
  int shift = -4;
  for (WORD digit : {(WORD)'1', (WORD)'3'}) {
    const std::string typed(1, (char)digit);
    clickAt(POINT{(r.left + r.right) / 2 + (shift += 8), (r.top + r.bottom) / 2});
    ASSERT_EQ(pageBox, focusOf(frame, pageBox)) << "the box did not take the focus";
    sendKey(VK_CONTROL, false);
    pressKey('A');
    sendKey(VK_CONTROL, true);
    pressKey(digit);
    ASSERT_EQ(typed, waitForText(box, typed));
    pressKey(VK_RETURN);
    EXPECT_EQ(typed + " (" + typed + " - 6)", waitForText(indicator, typed + " (" + typed + " - 6)"));
  }
  EXPECT_EQ(0, app.closeAndWait());
}

TEST(PagoraBoxesTest, FindBoxAndHistoryDropDowns) {
  Pagora app = freshStart(dataFile("control/find.pdf"));
  ASSERT_TRUE(app.started()) << "error " << app.startError();
  HWND frame = nullptr;
  HWND control = openedView(app, &frame);
  ASSERT_NE(nullptr, control);
  HWND findBox = childWithId(frame, "Edit", 332);
  ASSERT_NE(nullptr, findBox);
  std::vector<HWND> statusBars = childrenOfClass(frame, STATUSCLASSNAMEA);
  ASSERT_EQ(1u, statusBars.size());
  // The document's page, from the page indicator.
  auto page = [&] { return statusPaneText(statusBars[0], 1); };

  // "needle" is first on page 2; "haystack" nowhere: "Ready" and the box.
  boxesType(frame, findBox, "needle");
  EXPECT_EQ("2 of 6", waitForText(page, "2 of 6"));
  EXPECT_EQ("Found on 2 page", waitForText([&] { return statusPaneText(statusBars[0], 0); }, "Found on 2 page"));
  boxesType(frame, findBox, "haystack");
  HWND box = app.window("#32770", "Pindle Reader", hangLimit);
  ASSERT_NE(nullptr, box) << "no not-found message";
  std::vector<std::string> texts;
  for (HWND s : childrenOfClass(box, "Static")) texts.push_back(windowText(s));
  EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), "The following specified text was not found."));
  EXPECT_EQ("Ready", statusPaneText(statusBars[0], 0));
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  waitClosed(box);
  EXPECT_EQ("haystack", windowText(findBox));

  // Five page moves: pages 1 to 5, the newest entry current.
  PostMessageA(frame, WM_COMMAND, ID_FIRST_PAGE, 0);
  for (int i = 0; i < 4; ++i) PostMessageA(frame, WM_COMMAND, ID_NEXT_PAGE, 0);
  EXPECT_EQ("5 of 6", waitForText(page, "5 of 6"));
  HWND standard = childWithId(frame, TOOLBARCLASSNAMEA, 59392);
  ASSERT_NE(nullptr, standard);
  // The drop-down of a button, opened by a click on its arrow as a user
  // clicks (the pointer there, the button down and up).
  auto arrowOf = [&](UINT command) {
    RECT b = toolbarButtonRect(standard, command);
    return screenPoint(standard, b.right - 4, (b.top + b.bottom) / 2);
  };
  auto openList = [&](UINT command, DWORD ms = hangLimit) -> HWND {
    clickAt(arrowOf(command));
    return app.window("PagoraUndoMenu", nullptr, ms);
  };
  // At the newest entry Next View is disabled: its arrow opens no list.
  EXPECT_TRUE(waitFor([&] { return !SendMessageA(standard, TB_ISBUTTONENABLED, ID_NEXT_VIEW, 0); }));
  EXPECT_EQ(nullptr, openList(ID_NEXT_VIEW, 2000));

  HWND menu = openList(ID_PREV_VIEW);
  ASSERT_NE(nullptr, menu) << "no drop-down";
  RECT mr;
  GetClientRect(menu, &mr);
  EXPECT_EQ(200, mr.right);
  EXPECT_EQ(170, mr.bottom);
  std::vector<HWND> lists = childrenOfClass(menu, "ListBox");
  ASSERT_EQ(1u, lists.size());
  HWND list = lists[0], bar = GetParent(list);
  int count = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
  ASSERT_GE(count, 4);
  EXPECT_EQ("Goto 4 page", boxesItem(list, 0));
  EXPECT_EQ("Goto 2 page", boxesItem(list, 2));
  int itemHeight = (int)SendMessageA(list, LB_GETITEMHEIGHT, 0, 0);
  auto entry = [&](HWND l, int i) { return screenPoint(l, 20, i * itemHeight + itemHeight / 2); };
  // The pointer moves as a hand moves it, from the arrow down onto the
  // third entry: the list stays and selects the first three.
  boxesMovePointer(arrowOf(ID_PREV_VIEW), entry(list, 2));
  EXPECT_EQ("Undo 3 Actions", waitForText([&] { return IsWindow(bar) ? windowText(bar) : "(closed)"; }, "Undo 3 Actions"));
  ASSERT_TRUE(IsWindow(menu)) << "the list closed under the pointer";
  EXPECT_EQ(3, (int)SendMessageA(list, LB_GETSELCOUNT, 0, 0));
  saveShot(frame, "history");
  for (int i = 0; i < 3; ++i) EXPECT_NE(0, SendMessageA(list, LB_GETSEL, i, 0)) << i;
  clickAt(entry(list, 2));
  waitClosed(menu);
  EXPECT_FALSE(IsWindow(menu));
  EXPECT_EQ("2 of 6", waitForText(page, "2 of 6"));  // three steps back from page 5

  // Next View's list: the three newer entries. Pressed on the arrow and
  // dragged onto the first entry, as in a menu, the release there moves
  // one step.
  waitFor([&] { return SendMessageA(standard, TB_ISBUTTONENABLED, ID_NEXT_VIEW, 0) != 0; });
  pointerTo(arrowOf(ID_NEXT_VIEW));
  sendMouseAt(arrowOf(ID_NEXT_VIEW), MOUSEEVENTF_LEFTDOWN);
  menu = app.window("PagoraUndoMenu", nullptr, hangLimit);
  ASSERT_NE(nullptr, menu);
  lists = childrenOfClass(menu, "ListBox");
  ASSERT_EQ(1u, lists.size());
  EXPECT_EQ(3, (int)SendMessageA(lists[0], LB_GETCOUNT, 0, 0));
  EXPECT_EQ("Goto 3 page", boxesItem(lists[0], 0));
  boxesMovePointer(arrowOf(ID_NEXT_VIEW), entry(lists[0], 0));
  EXPECT_EQ("Redo 1 Actions", waitForText([&] { return IsWindow(menu) ? windowText(GetParent(lists[0])) : "(closed)"; },
                                          "Redo 1 Actions"));
  sendMouseAt(entry(lists[0], 0), MOUSEEVENTF_LEFTUP);
  EXPECT_EQ("3 of 6", waitForText(page, "3 of 6"));
  EXPECT_TRUE(waitClosed(menu));

  // A press outside the list (in the view, right of it) closes it and
  // changes nothing.
  menu = openList(ID_PREV_VIEW);
  ASSERT_NE(nullptr, menu);
  RECT cr;
  GetClientRect(control, &cr);
  PostMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(cr.right - 5, cr.bottom - 5));
  waitClosed(menu);
  EXPECT_FALSE(IsWindow(menu));
  Sleep(100);
  EXPECT_EQ("3 of 6", page());

  // The drag as X delivers it while the button is held: every pointer
  // message goes to the frame's window under the pointer, never to the
  // list lying above it. Moved from Previous View's arrow onto the second
  // entry and released there: two steps back.
  menu = openList(ID_PREV_VIEW);
  ASSERT_NE(nullptr, menu);
  lists = childrenOfClass(menu, "ListBox");
  ASSERT_EQ(1u, lists.size());
  EXPECT_EQ("Goto 1 page", boxesItem(lists[0], 1));
  POINT second = entry(lists[0], 1);
  for (int y = arrowOf(ID_PREV_VIEW).y; y < second.y; y += 4)
    boxesHeldPointerMessage(frame, WM_MOUSEMOVE, POINT{second.x, y});
  boxesHeldPointerMessage(frame, WM_MOUSEMOVE, second);
  EXPECT_EQ("Undo 2 Actions",
            waitForText([&] { return IsWindow(menu) ? windowText(GetParent(lists[0])) : "(closed)"; }, "Undo 2 Actions"));
  boxesHeldPointerMessage(frame, WM_LBUTTONUP, second);
  EXPECT_EQ("1 of 6", waitForText(page, "1 of 6"));
  EXPECT_TRUE(waitClosed(menu));

  // Customize: Previous View taken off the Standard toolbar, then Reset
  // brings it back with its drop-down arrow and list; Esc closes the list.
  PostMessageA(frame, WM_COMMAND, ID_CUSTOMIZE, 0);
  HWND customize = app.window("#32770", "Customize", hangLimit);
  ASSERT_NE(nullptr, customize);
  auto press = [&](int id) {
    SendMessageA(customize, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(customize, id)));
  };
  HWND current = GetDlgItem(customize, fw::CustomizeDialog::currentId);
  int at = -1;
  for (int i = 0; i < (int)SendMessageA(current, LB_GETCOUNT, 0, 0) && at < 0; ++i)
    if (SendMessageA(current, LB_GETITEMDATA, i, 0) == ID_PREV_VIEW) at = i;
  ASSERT_GE(at, 0) << "Previous View is not on the first toolbar of the dialog";
  SendMessageA(current, LB_SETCURSEL, at, 0);
  press(fw::CustomizeDialog::removeId);
  EXPECT_EQ(-1, (int)SendMessageA(standard, TB_COMMANDTOINDEX, ID_PREV_VIEW, 0));
  press(fw::CustomizeDialog::resetId);
  int index = (int)SendMessageA(standard, TB_COMMANDTOINDEX, ID_PREV_VIEW, 0);
  ASSERT_GE(index, 0);
  TBBUTTON button{};
  std::vector<char> bytes = remoteAnswer(standard, TB_GETBUTTON, (WPARAM)index, sizeof button);
  ASSERT_EQ(sizeof button, bytes.size());
  std::memcpy(&button, bytes.data(), sizeof button);
  EXPECT_TRUE(button.fsStyle & BTNS_DROPDOWN);
  PostMessageA(customize, WM_COMMAND, IDCANCEL, 0);
  waitClosed(customize);
  menu = openList(ID_PREV_VIEW);
  ASSERT_NE(nullptr, menu);
  lists = childrenOfClass(menu, "ListBox");
  ASSERT_EQ(1u, lists.size());
  PostMessageA(lists[0], WM_KEYDOWN, VK_ESCAPE, 0x00010001);
  waitClosed(menu);
  EXPECT_FALSE(IsWindow(menu));

  // The View menu's toolbar list hides and shows a toolbar.
  HWND rotate = childWithId(frame, TOOLBARCLASSNAMEA, 59396);
  ASSERT_NE(nullptr, rotate);
  PostMessageA(frame, WM_COMMAND, 59396, 0);
  EXPECT_TRUE(waitFor([&] { return !IsWindowVisible(rotate); }));
  EXPECT_EQ(0, app.closeAndWait());

  // The toolbars come back as they were left.
  Pagora again("");
  HWND frame2 = again.frame();
  ASSERT_NE(nullptr, frame2);
  HWND rotate2 = childWithId(frame2, TOOLBARCLASSNAMEA, 59396), zoom2 = childWithId(frame2, TOOLBARCLASSNAMEA, 59394);
  ASSERT_NE(nullptr, rotate2);
  ASSERT_NE(nullptr, zoom2);
  EXPECT_FALSE(IsWindowVisible(rotate2));
  EXPECT_TRUE(IsWindowVisible(zoom2));
  EXPECT_EQ(0, again.closeAndWait());
}

}  // namespace
