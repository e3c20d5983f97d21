// Toolbars docked by real drags on the test application's frame: to the
// left edge (one column, the edit box hidden), to the bottom above the
// status bar, floated by a double-click on the gripper and docked back by
// one on the caption, their floating lines resized by the border, dragged
// from floating onto a side, and their places kept in the profile and read
// back, hostile values too.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/viewer_framework/FrameTestApp.h"
#include "tests/viewer_framework/RealInput.h"
#include "tests/viewer_framework/Shots.h"
#include "viewer/framework/MiniFrame.h"

using namespace fwtest;

namespace {

// Input from the second thread, with time for the window to take it.
void button(DWORD flags) {
  inputMouse(flags);
  Sleep(30);
}

void pointer(POINT p) {
  inputPointerTo(p);
  Sleep(30);
}

void dragSteps(POINT from, POINT to) {
  pointer(from);
  button(MOUSEEVENTF_LEFTDOWN);
  for (int i = 1; i <= 8; ++i) pointer({from.x + (to.x - from.x) * i / 8, from.y + (to.y - from.y) * i / 8});
  button(MOUSEEVENTF_LEFTUP);
}

void doubleClickAt(POINT p) {
  Sleep(600);  // not a double-click with an earlier press
  pointer(p);
  for (int i = 0; i < 2; ++i) {
    button(MOUSEEVENTF_LEFTDOWN);
    button(MOUSEEVENTF_LEFTUP);
  }
}

RECT screenRectOf(HWND w) {
  RECT r;
  GetWindowRect(w, &r);
  return r;
}

// The middle of a docked bar's gripper, on the screen.
POINT gripperOf(fw::ToolBar& bar, bool vertical) {
  RECT r = screenRectOf(bar.hwnd());
  if (vertical) return {(r.left + r.right) / 2, r.top - 4};
  return {r.left - 4, (r.top + r.bottom) / 2};
}

POINT clientToScreen(HWND w, int x, int y) {
  POINT p{x, y};
  ClientToScreen(w, &p);
  return p;
}

fw::BarSide dockedSide(fw::BarRow& row, UINT id) {
  fw::BarSide side = fw::BarSide::top;
  int r = -1;
  EXPECT_TRUE(row.dockedAt(id, &side, &r)) << id;
  return side;
}

// The test application's frame on a profile in memory, 700 by 450.
MainFrame* startFrame(TestApp& app) {
  if (!app.startInstance(GetModuleHandleA(nullptr), "", SW_SHOW)) return nullptr;
  app.setProfileStore(std::make_unique<fw::MemoryProfileStore>());
  MainFrame* f = app.frame();
  MoveWindow(f->hwnd(), 20, 20, 700, 450, TRUE);
  app.pumpMessages();
  return f;
}

TEST(BarDockTest, DragFloatDockBackResizeAndKeep) {
  events().clear();
  TestApp app;
  MainFrame* f = startFrame(app);
  ASSERT_NE(nullptr, f);
  fw::BarRow& row = f->row;
  HWND client = f->mdiClient();
  RECT fc;
  GetClientRect(f->hwnd(), &fc);

  // The Page Navigation bar dragged by its gripper to the frame's left
  // edge: one column on the left, its edit box hidden, the documents
  // beside it.
  POINT from = gripperOf(f->pages, false);
  withInput(app, [&] { dragSteps(from, clientToScreen(f->hwnd(), 3, fc.bottom / 2)); });
  EXPECT_EQ(fw::BarSide::left, dockedSide(row, 32843));
  RECT pr = screenRectOf(f->pages.hwnd());
  EXPECT_GT(pr.bottom - pr.top, pr.right - pr.left);
  EXPECT_EQ(nullptr, f->pages.edit(328));
  EXPECT_EQ(row.stripWindow(fw::BarSide::left), GetParent(f->pages.hwnd()));
  EXPECT_GE(screenRectOf(client).left, pr.right);
  UpdateWindow(f->hwnd());
  saveShot(f->hwnd(), "bardock_left");

  // The Standard bar to the bottom, above the status bar; the top side
  // holds the menu bar's row alone now.
  from = gripperOf(f->standard, false);
  RECT status = screenRectOf(f->status.hwnd());
  POINT bottom{(status.left + status.right) / 2, status.top - 3};
  withInput(app, [&] { dragSteps(from, bottom); });
  EXPECT_EQ(fw::BarSide::bottom, dockedSide(row, 59392));
  RECT sr = screenRectOf(f->standard.hwnd());
  status = screenRectOf(f->status.hwnd());
  EXPECT_LE(sr.bottom, status.top);
  EXPECT_GE(sr.top, screenRectOf(client).bottom);
  RECT topStrip = screenRectOf(row.hwnd()), menuRect = screenRectOf(f->menuBar.hwnd());
  EXPECT_EQ(topStrip.bottom - topStrip.top, menuRect.bottom - menuRect.top + 4);
  UpdateWindow(f->hwnd());
  saveShot(f->hwnd(), "bardock_bottom");

  // A double-click on the gripper floats the bar in a window of its own,
  // one line with its edit box; one on the caption docks it back.
  withInput(app, [&] { doubleClickAt(gripperOf(f->pages, true)); });
  ASSERT_TRUE(row.isFloating(32843));
  fw::MiniFrame* mini = row.floatingWindow(32843);
  ASSERT_NE(nullptr, mini);
  EXPECT_TRUE(IsWindowVisible(mini->hwnd()));
  EXPECT_EQ(mini->hwnd(), GetParent(f->pages.hwnd()));
  EXPECT_EQ(f->hwnd(), GetWindow(mini->hwnd(), GW_OWNER));
  pr = screenRectOf(f->pages.hwnd());
  EXPECT_GT(pr.right - pr.left, pr.bottom - pr.top);
  ASSERT_NE(nullptr, f->pages.edit(328));
  EXPECT_TRUE(IsWindowVisible(f->pages.edit(328)->hwnd()));
  EXPECT_EQ(0, screenRectOf(client).left - clientToScreen(f->hwnd(), 0, 0).x);  // the left side is empty
  saveShot(mini->hwnd(), "bardock_floating");
  RECT cap = mini->captionRect();
  POINT onCaption = clientToScreen(mini->hwnd(), cap.left + 20, (cap.top + cap.bottom) / 2);
  withInput(app, [&] { doubleClickAt(onCaption); });
  EXPECT_FALSE(row.isFloating(32843));
  EXPECT_EQ(fw::BarSide::left, dockedSide(row, 32843));
  EXPECT_FALSE(IsWindowVisible(mini->hwnd()));

  // Floated again; its right border dragged in: the buttons wrap onto
  // more lines, the window snapping to them.
  withInput(app, [&] { doubleClickAt(gripperOf(f->pages, true)); });
  ASSERT_TRUE(row.isFloating(32843));
  RECT before = screenRectOf(f->pages.hwnd());
  RECT mr = screenRectOf(mini->hwnd());
  POINT edge{mr.right - 2, (mr.top + mr.bottom) / 2};
  withInput(app, [&] { dragSteps(edge, {edge.x - (before.right - before.left) / 2, edge.y}); });
  RECT after = screenRectOf(f->pages.hwnd());
  EXPECT_LT(after.right - after.left, before.right - before.left);
  EXPECT_GE(after.bottom - after.top, 2 * (before.bottom - before.top) - 2);
  RECT content = mini->contentRect();
  EXPECT_EQ(after.right - after.left, content.right - content.left);
  EXPECT_EQ(after.bottom - after.top, content.bottom - content.top);
  saveShot(mini->hwnd(), "bardock_floating_wrapped");

  // Its caption dragged to the top edge: docked at the top in one line.
  cap = mini->captionRect();
  onCaption = clientToScreen(mini->hwnd(), cap.left + 10, (cap.top + cap.bottom) / 2);
  withInput(app, [&] {
    Sleep(600);
    dragSteps(onCaption, clientToScreen(f->hwnd(), 200, 2));
  });
  EXPECT_FALSE(row.isFloating(32843));
  EXPECT_EQ(fw::BarSide::top, dockedSide(row, 32843));
  pr = screenRectOf(f->pages.hwnd());
  EXPECT_GT(pr.right - pr.left, pr.bottom - pr.top);
  EXPECT_GE(screenRectOf(client).top, pr.bottom);
  UpdateWindow(f->hwnd());
  saveShot(f->hwnd(), "bardock_top_bottom");

  // The places are kept: float Page Navigation, hide nothing, save; move
  // everything back to the top; reading the profile restores the saved
  // arrangement.
  row.floatBar(32843, clientToScreen(f->hwnd(), 300, 150));
  POINT floatAt = clientToScreen(mini->hwnd(), mini->contentRect().left, mini->contentRect().top);
  row.saveState(app.profile());
  EXPECT_EQ("1,0,", app.profile().getString("Toolbar-59392", "Dock").substr(0, 4));
  EXPECT_EQ(1, app.profile().getInt("Toolbar-32843", "Floating", 0));
  row.dockBar(59392, fw::BarSide::top, 0, true, 0);
  row.dockBar(32843, fw::BarSide::top, 0, false, 400);
  EXPECT_EQ(fw::BarSide::top, dockedSide(row, 59392));
  row.loadState(app.profile());
  EXPECT_EQ(fw::BarSide::bottom, dockedSide(row, 59392));
  ASSERT_TRUE(row.isFloating(32843));
  mini = row.floatingWindow(32843);
  POINT back = clientToScreen(mini->hwnd(), mini->contentRect().left, mini->contentRect().top);
  EXPECT_EQ(floatAt.x, back.x);
  EXPECT_EQ(floatAt.y, back.y);
  // Customising a floating bar (as the Customize dialog does: the layout,
  // then a rebuild) fits its window to the buttons left.
  RECT wide = mini->contentRect();
  ASSERT_TRUE(f->pages.layout().remove(0));
  f->pages.rebuild();
  RECT narrow = mini->contentRect();
  auto area = [](const RECT& r) { return (r.right - r.left) * (r.bottom - r.top); };
  EXPECT_LT(area(narrow), area(wide));
  EXPECT_EQ(area(screenRectOf(f->pages.hwnd())), area(narrow));
  f->pages.resetToDefaults();

  // Hostile values: a side that does not exist leaves the bar where it
  // is; a floating place far off the screen comes back onto it.
  app.profile().writeString("Toolbar-59392", "Dock", "9,0,0");
  app.profile().writeString("Toolbar-32843", "Float", "-90000,-90000,100");
  row.loadState(app.profile());
  EXPECT_EQ(fw::BarSide::bottom, dockedSide(row, 59392));
  ASSERT_TRUE(row.isFloating(32843));
  mr = screenRectOf(row.floatingWindow(32843)->hwnd());
  RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  EXPECT_GE(mr.left, screen.left);
  EXPECT_GE(mr.top, screen.top);
  EXPECT_LE(mr.right, screen.right);
  EXPECT_TRUE(IsWindowVisible(row.floatingWindow(32843)->hwnd()));
  // Hidden from the context menu while floating: its window goes too.
  row.setMenuTracker([](HMENU, HWND, POINT) { return 32843u; });
  SendMessageA(row.hwnd(), WM_CONTEXTMENU, (WPARAM)row.hwnd(), MAKELPARAM(10, 10));
  EXPECT_FALSE(row.toolbarVisible(32843));
  EXPECT_FALSE(IsWindowVisible(row.floatingWindow(32843)->hwnd()));
  SendMessageA(row.hwnd(), WM_CONTEXTMENU, (WPARAM)row.hwnd(), MAKELPARAM(10, 10));
  EXPECT_TRUE(IsWindowVisible(row.floatingWindow(32843)->hwnd()));

  // The frame's end keeps a floating bar: its window comes back to the
  // site before the floating window goes, and is saved floating.
  HWND pagesWindow = f->pages.hwnd();
  DestroyWindow(row.floatingWindow(32843)->hwnd());
  EXPECT_TRUE(IsWindow(pagesWindow));
  EXPECT_EQ(row.hwnd(), GetParent(pagesWindow));
  SendMessageA(f->hwnd(), WM_CLOSE, 0, 0);
  app.pumpMessages();
  app.exitInstance();
}

// The outline a drag shows, read before the button goes up: the shown
// topmost popup of this process that is not a bar's window.
struct OutlineFind {
  DWORD pid;
  RECT rect;
  bool found;
};

BOOL CALLBACK outlineVisit(HWND w, LPARAM lp) {
  auto* f = reinterpret_cast<OutlineFind*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  char cls[32];
  GetClassNameA(w, cls, sizeof cls);
  if (pid == f->pid && IsWindowVisible(w) && lstrcmpiA(cls, "Static") == 0 &&
      (GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_TOPMOST)) {
    GetWindowRect(w, &f->rect);
    f->found = true;
    return FALSE;
  }
  return TRUE;
}

// A drag from the input thread that reads the outline before the release.
RECT dragReadingOutline(POINT from, POINT to) {
  pointer(from);
  button(MOUSEEVENTF_LEFTDOWN);
  for (int i = 1; i <= 8; ++i) pointer({from.x + (to.x - from.x) * i / 8, from.y + (to.y - from.y) * i / 8});
  pointer(to);
  Sleep(100);
  OutlineFind f{GetCurrentProcessId(), {}, false};
  EnumWindows(outlineVisit, reinterpret_cast<LPARAM>(&f));
  button(MOUSEEVENTF_LEFTUP);
  return f.found ? f.rect : RECT{};
}

// The place a docked bar takes in its row: its window with the gripper
// before it and half the row's margin above and below.
RECT dockedPlace(HWND bar) {
  RECT r = screenRectOf(bar);
  return {r.left - fw::BarRow::gripperSize, r.top - 2, r.right, r.bottom + 2};
}

std::string rectText(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// The menu bar dragged into the toolbars' row at its start lands first
// there, and dragged above the top row it gets a row of its own again,
// each time where the outline showed it.
TEST(BarDockTest, DropsLandWhereTheOutlineShowed) {
  TestApp app;
  MainFrame* f = startFrame(app);
  ASSERT_NE(nullptr, f);
  fw::BarRow& row = f->row;
  const UINT menuId = 59398;
  HWND menu = f->menuBar.hwnd();
  int menuRow = -1, standardRow = -1;
  fw::BarSide side;
  ASSERT_TRUE(row.dockedAt(menuId, &side, &menuRow));
  ASSERT_TRUE(row.dockedAt(59392, &side, &standardRow));
  ASSERT_EQ(0, menuRow);
  ASSERT_EQ(1, standardRow);
  RECT strip = screenRectOf(row.hwnd()), standard = screenRectOf(f->standard.hwnd());
  RECT menuAt = screenRectOf(menu);

  // Into the toolbars' row at its start.
  RECT outline{};
  withInput(app, [&] {
    outline = dragReadingOutline({menuAt.left - 4, (menuAt.top + menuAt.bottom) / 2},
                                 {strip.left + 2, (standard.top + standard.bottom) / 2});
  });
  ASSERT_TRUE(row.dockedAt(menuId, &side, &menuRow));
  ASSERT_TRUE(row.dockedAt(59392, &side, &standardRow));
  EXPECT_EQ(0, menuRow);
  EXPECT_EQ(0, standardRow);
  RECT place = dockedPlace(menu);
  EXPECT_EQ(strip.left, place.left);
  EXPECT_GE(screenRectOf(f->standard.hwnd()).left, place.right);
  EXPECT_EQ(rectText(place), rectText(outline));
  saveShot(f->hwnd(), "bardock_menu_first");

  // Above the top row (on the frame's caption): a new row at the top.
  menuAt = screenRectOf(menu);
  strip = screenRectOf(row.hwnd());
  withInput(app, [&] {
    Sleep(600);  // no double-click with the last press
    outline = dragReadingOutline({menuAt.left - 4, (menuAt.top + menuAt.bottom) / 2}, {strip.left + 2, strip.top - 6});
  });
  ASSERT_TRUE(row.dockedAt(menuId, &side, &menuRow));
  ASSERT_TRUE(row.dockedAt(59392, &side, &standardRow));
  EXPECT_EQ(0, menuRow);
  EXPECT_EQ(1, standardRow);
  place = dockedPlace(menu);
  EXPECT_EQ(strip.left, place.left);
  EXPECT_EQ(strip.top, place.top);
  EXPECT_LE(place.bottom, screenRectOf(f->standard.hwnd()).top);
  EXPECT_EQ(rectText(place), rectText(outline));
  saveShot(f->hwnd(), "bardock_menu_own_row");
  SendMessageA(f->hwnd(), WM_CLOSE, 0, 0);
  app.pumpMessages();
  app.exitInstance();
}

// A separator in a column is a line across the column, as wide as the
// buttons, not a stroke standing beside them; on a row it stands again.
TEST(BarDockTest, SeparatorsLieAcrossAColumn) {
  TestApp app;
  MainFrame* f = startFrame(app);
  ASSERT_NE(nullptr, f);
  HWND tb = f->standard.hwnd();
  // The line's pixels, row by row and column by column, in the rectangle
  // of the third button (a separator): the most in one row and in one column.
  auto strokes = [&](int* across, int* down, RECT* sep) {
    RedrawWindow(tb, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    inputSettle(app);
    ASSERT_TRUE(SendMessageA(tb, TB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(sep)));
    // What of it lies in the bar (a column's separator may reach past it).
    RECT client;
    GetClientRect(tb, &client);
    IntersectRect(sep, sep, &client);
    HDC dc = GetDC(tb);
    COLORREF face = GetPixel(dc, sep->left, sep->top);
    int w = sep->right - sep->left, h = sep->bottom - sep->top;
    std::vector<int> rows((size_t)std::max(h, 0)), cols((size_t)std::max(w, 0));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (GetPixel(dc, sep->left + x, sep->top + y) != face) ++rows[(size_t)y], ++cols[(size_t)x];
    ReleaseDC(tb, dc);
    *across = rows.empty() ? 0 : *std::max_element(rows.begin(), rows.end());
    *down = cols.empty() ? 0 : *std::max_element(cols.begin(), cols.end());
  };
  f->row.dockBar(59392, fw::BarSide::left, 0, true, 0);
  inputSettle(app);
  EXPECT_EQ(fw::BarSide::left, dockedSide(f->row, 59392));
  RECT bar, sep;
  GetClientRect(tb, &bar);
  int across = 0, down = 0;
  strokes(&across, &down, &sep);
  EXPECT_GE(sep.right - sep.left, (bar.right - bar.left) / 2);
  EXPECT_LT(sep.bottom - sep.top, sep.right - sep.left);
  EXPECT_GE(across, (sep.right - sep.left) / 2);
  EXPECT_LE(down, 2);
  saveShot(f->hwnd(), "bardock_left_separators");
  // Previous and Next show only their pictures in the column, so the
  // column is as narrow as a picture button with its arrow; in the row
  // their text is back.
  auto buttonWidth = [&](UINT id) {
    RECT r{};
    LRESULT i = SendMessageA(tb, TB_COMMANDTOINDEX, id, 0);
    SendMessageA(tb, TB_GETITEMRECT, (WPARAM)i, reinterpret_cast<LPARAM>(&r));
    return (int)(r.right - r.left);
  };
  RECT strip;
  GetWindowRect(f->row.stripWindow(fw::BarSide::left), &strip);
  int plain = buttonWidth(57601), inColumn = buttonWidth(32783);
  EXPECT_LT(inColumn, plain + 20);
  EXPECT_LT(strip.right - strip.left, plain + 30);
  f->row.dockBar(59392, fw::BarSide::top, 0, true, 0);
  inputSettle(app);
  strokes(&across, &down, &sep);
  EXPECT_GT(sep.bottom - sep.top, sep.right - sep.left);
  EXPECT_GE(down, (sep.bottom - sep.top) / 2);
  EXPECT_LE(across, 2);
  EXPECT_GT(buttonWidth(32783), inColumn + 15);
  SendMessageA(f->hwnd(), WM_CLOSE, 0, 0);
  app.pumpMessages();
  app.exitInstance();
}

}  // namespace
