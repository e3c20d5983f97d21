// The ribbon interface of the test application: Open from the quick-access
// toolbar, Print from the application menu, Find from the Editing panel,
// the Status Bar check box, the look menu of the tab row, and the ribbon
// status bar's page-size pane and zoom slider.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/viewer_framework/FrameTestApp.h"
#include "tests/viewer_framework/RealInput.h"
#include "tests/viewer_framework/Shots.h"
#include "viewer/framework/RegistryStore.h"

using namespace fwtest;

namespace {

LPARAM middle(const RECT& r) { return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

// A pixel of a window as it draws itself (0xRRGGBB).
uint32_t ribbonPixel(HWND w, int x, int y) {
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
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// A document for the test application in the temporary folder.
std::string ribbonDocument(const char* name, const char* text) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  std::string path = std::string(dir) + name;
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fputs(text, f);
    std::fclose(f);
  }
  return path;
}


TEST(RibbonTest, OpenPrintAndFindThroughTheRibbon) {
  events().clear();
  withRibbon() = true;
  std::string a = ribbonDocument("fw_ribbon.txt", "Ribbon");
  TestApp app;
  app.onCommand(57601, [](uint32_t) { events().push_back("open"); });
  app.onCommand(57607, [](uint32_t) { events().push_back("print"); });
  ASSERT_TRUE(app.startInstance(GetModuleHandleA(nullptr), ("\"" + a + "\"").c_str(), SW_SHOW));
  MainFrame* fr = app.frame();
  ASSERT_NE(nullptr, fr->ribbon.hwnd());
  EXPECT_EQ(nullptr, fr->pages.edit(328));  // no toolbars, no page box
  EXPECT_EQ(nullptr, GetMenu(fr->hwnd()));   // no menu bar
  MoveWindow(fr->hwnd(), 0, 0, 720, 420, TRUE);
  fr->activeView()->onCommand(57636, [](uint32_t) { events().push_back("find"); });
  app.pumpMessages();
  HWND rb = fr->ribbon.hwnd();

  // Open from the quick-access toolbar.
  SendMessageA(rb, WM_LBUTTONDOWN, MK_LBUTTON, middle(fr->ribbon.itemRect(57601)));
  // The application menu: its entries with their large pictures, the
  // recent documents beside them under their label, 300 wide; pointing at
  // Print shows its children under the label "Print"; a click on Print
  // itself prints.
  bool openOn = false, propertiesOn = true;
  std::string recentHeading, printHeading;
  std::vector<std::string> recent, printChildren;
  int paneWidth = 0;
  uint32_t openPicture = 0, quickPicture = 0;
  fr->ribbon.setApplicationMenuHook([&](fw::ApplicationMenu& m) {
    openOn = m.entryEnabled(57601);
    propertiesOn = m.entryEnabled(32775);  // nobody handles it here
    recentHeading = m.rightHeading();
    recent = m.rightTexts();
    paneWidth = m.rightPane().right - m.rightPane().left;
    RECT open = m.entryRect(0);
    openPicture = ribbonPixel(m.hwnd(), open.left + 4 + 16, (open.top + open.bottom) / 2);
    RECT print = m.entryRect(1);
    SendMessageA(m.hwnd(), WM_MOUSEMOVE, 0, middle(print));
    printHeading = m.rightHeading();
    printChildren = m.rightTexts();
    RECT quick = m.rightRect(1);
    quickPicture = ribbonPixel(m.hwnd(), quick.left + 4 + 16, (quick.top + quick.bottom) / 2);
    saveShot(m.hwnd(), "ribbon_application_menu");
    PostMessageA(m.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(print.left + 20, (print.top + print.bottom) / 2));
  });
  SendMessageA(rb, WM_LBUTTONDOWN, MK_LBUTTON, middle(fr->ribbon.applicationButtonRect()));
  EXPECT_TRUE(openOn);
  EXPECT_FALSE(propertiesOn);
  EXPECT_EQ("Recent Documents", recentHeading);
  ASSERT_FALSE(recent.empty());
  EXPECT_NE(std::string::npos, recent[0].find("fw_ribbon.txt"));  // the newest first
  EXPECT_EQ(300, paneWidth);
  EXPECT_EQ(0x28A03Cu, openPicture);  // the second large image: green
  EXPECT_EQ("Print", printHeading);
  EXPECT_EQ((std::vector<std::string>{"Quick Print", "Print Setup..."}), printChildren);
  EXPECT_EQ(0xDCB41Eu, quickPicture);  // the fourth large image: yellow
  // Print's children are chosen from beside it; the keyboard reaches them
  // too (Down to Print, Right into its children, Enter).
  app.onCommand(32776, [](uint32_t) { events().push_back("quick print"); });
  fr->ribbon.setApplicationMenuHook([&](fw::ApplicationMenu& m) {
    SendMessageA(m.hwnd(), WM_MOUSEMOVE, 0, middle(m.entryRect(1)));
    RECT quick = m.rightRect(1);
    PostMessageA(m.hwnd(), WM_LBUTTONUP, 0, middle(quick));
  });
  SendMessageA(rb, WM_LBUTTONDOWN, MK_LBUTTON, middle(fr->ribbon.applicationButtonRect()));
  fr->ribbon.setApplicationMenuHook([&](fw::ApplicationMenu& m) {
    for (WPARAM k : {VK_DOWN, VK_DOWN, VK_RIGHT, VK_RETURN}) PostMessageA(m.hwnd(), WM_KEYDOWN, k, 0);
  });
  SendMessageA(rb, WM_LBUTTONDOWN, MK_LBUTTON, middle(fr->ribbon.applicationButtonRect()));
  fr->ribbon.setApplicationMenuHook(nullptr);
  // Find: the button itself, and its menu (Go To... has no handler).
  RECT find = fr->ribbon.itemRect(57636);
  SendMessageA(rb, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(find.left + 8, (find.top + find.bottom) / 2));
  UINT gotoState = 0;
  fr->ribbon.setMenuTracker([&](HMENU m, HWND, POINT) -> UINT {
    gotoState = GetMenuState(m, 32771, MF_BYCOMMAND);
    return GetMenuItemID(m, 0);
  });
  SendMessageA(rb, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(find.right - 4, (find.top + find.bottom) / 2));
  EXPECT_TRUE(gotoState & MF_GRAYED);
  EXPECT_EQ((std::vector<std::string>{"open", "print", "quick print", "quick print", "find", "find"}), events());

  // The look menu of the tab row.
  events().clear();
  fr->ribbon.setMenuTracker([](HMENU m, HWND, POINT) -> UINT { return GetMenuItemID(m, 3); });
  SendMessageA(rb, WM_LBUTTONDOWN, MK_LBUTTON, middle(fr->ribbon.itemRect(0)));
  EXPECT_EQ((std::vector<std::string>{"look 213"}), events());

  // Status Bar check box: checked, then off with the bar gone.
  app.pumpMessages();
  EXPECT_TRUE(fr->ribbon.itemChecked(59393));
  EXPECT_FALSE(fr->ribbon.itemEnabled(317));  // nobody handles Select here
  EXPECT_TRUE(fr->ribbon.itemEnabled(57636));
  EXPECT_EQ("8.50 x 11.00 [in]", fr->ribbonStatus.paneText(124));
  EXPECT_EQ(12, fr->ribbonStatus.sliderPos());
  UpdateWindow(fr->hwnd());
  saveShot(fr->hwnd(), "ribbon");
  events().clear();
  fr->ribbonStatus.setSliderPos(15);
  SendMessageA(fr->ribbonStatus.hwnd(), WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 15), (LPARAM)fr->ribbonStatus.slider());
  RECT units = fr->ribbonStatus.paneRect(124);
  SendMessageA(fr->ribbonStatus.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, middle(units));
  EXPECT_EQ((std::vector<std::string>{"zoom 15", "units"}), events());
  SendMessageA(rb, WM_LBUTTONDOWN, MK_LBUTTON, middle(fr->ribbon.itemRect(59393)));
  app.pumpMessages();
  EXPECT_FALSE(fr->ribbon.itemChecked(59393));
  EXPECT_FALSE(IsWindowVisible(fr->ribbonStatus.hwnd()));

  SendMessageA(fr->hwnd(), WM_CLOSE, 0, 0);
  app.pumpMessages();
  app.exitInstance();
  withRibbon() = false;
}

// The status bar's customise menu as the tracker sees it: each item's
// text and state.
struct MenuSeen {
  std::vector<std::string> texts;
  std::vector<UINT> states;
  bool shown = false;
};

fw::RibbonStatusBar::MenuTracker readMenu(MenuSeen* seen, int choose) {
  return [seen, choose](HMENU m, HWND, POINT) -> UINT {
    *seen = MenuSeen{};
    for (int i = 0; i < GetMenuItemCount(m); ++i) {
      char t[128] = {};
      GetMenuStringA(m, (UINT)i, t, sizeof t, MF_BYPOSITION);
      seen->texts.push_back(t);
      UINT state = GetMenuState(m, (UINT)i, MF_BYPOSITION);
      seen->states.push_back(state & MF_SEPARATOR ? MF_SEPARATOR : state & (MF_CHECKED | MF_GRAYED));
    }
    seen->shown = true;
    return choose < 0 ? 0 : GetMenuItemID(m, choose);
  };
}

// A right-click of the system's mouse on a point of a window.
void rightClickOn(TestApp& app, HWND w, POINT client) {
  ClientToScreen(w, &client);
  inputPointerTo(client);
  inputMouse(MOUSEEVENTF_RIGHTDOWN);
  inputMouse(MOUSEEVENTF_RIGHTUP);
  inputSettle(app);
}

// The ribbon status bar's elements by their labels: a right-click on the
// bar (or on the slider) lists "Page Size" with its text, always shown,
// and "Zoom Slider", which is hidden from there, the page size taking its
// place; the choice holds at the next start and is undone the same way.
TEST(RibbonTest, StatusBarElementsShownAndHiddenByTheirLabels) {
  events().clear();
  withRibbon() = true;
  const std::string key = "Software\\FwTest\\Viewer\\1.0\\Ribbon";
  fw::deleteRegistryTree(HKEY_CURRENT_USER, key);
  std::string a = ribbonDocument("fw_ribbon_status.txt", "Status");
  const std::string pageSize = "Page Size\t8.50 x 11.00 [in]";
  {
    TestApp app;
    ASSERT_TRUE(app.startInstance(GetModuleHandleA(nullptr), ("\"" + a + "\"").c_str(), SW_SHOW));
    MainFrame* fr = app.frame();
    MoveWindow(fr->hwnd(), 0, 0, 720, 420, TRUE);
    SetForegroundWindow(fr->hwnd());
    inputSettle(app);
    fw::RibbonStatusBar& st = fr->ribbonStatus;
    HWND bar = st.hwnd();
    RECT before = st.paneRect(124);
    ASSERT_GT(before.right, before.left);
    RECT slider;
    GetWindowRect(st.slider(), &slider);
    MenuSeen seen;
    // On the page-size pane: nothing chosen, nothing changes.
    st.setMenuTracker(readMenu(&seen, -1));
    rightClickOn(app, bar, {(before.left + before.right) / 2, (before.top + before.bottom) / 2});
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ((std::vector<std::string>{"Customize Status Bar", "", pageSize, "Zoom Slider"}), seen.texts);
    EXPECT_EQ((std::vector<UINT>{MF_GRAYED, MF_SEPARATOR, MF_CHECKED | MF_GRAYED, MF_CHECKED}), seen.states);
    EXPECT_TRUE(IsWindowVisible(st.slider()));
    // On the slider itself: Zoom Slider chosen hides it and its buttons;
    // the page size moves to the right end, where a click still reaches
    // its command.
    st.setMenuTracker(readMenu(&seen, 3));
    rightClickOn(app, st.slider(), {10, 5});
    ASSERT_TRUE(seen.shown);
    EXPECT_FALSE(st.elementVisible(123));
    EXPECT_FALSE(IsWindowVisible(st.slider()));
    for (HWND b : {FindWindowExA(bar, nullptr, "BUTTON", "-"), FindWindowExA(bar, nullptr, "BUTTON", "+")}) {
      ASSERT_NE(nullptr, b);
      EXPECT_FALSE(IsWindowVisible(b));
    }
    RECT after = st.paneRect(124);
    EXPECT_EQ(before.right - before.left, after.right - after.left);
    EXPECT_GT(after.left, before.left);
    POINT sliderEnd{slider.right, slider.top};
    ScreenToClient(bar, &sliderEnd);
    EXPECT_GE(after.right, sliderEnd.x - 20);  // where the slider was
    std::string hidden;
    EXPECT_TRUE(fw::readRegistryText(HKEY_CURRENT_USER, key, "StatusHidden", hidden));
    EXPECT_EQ("123", hidden);
    UpdateWindow(fr->hwnd());
    saveShot(fr->hwnd(), "ribbon_status_no_slider");
    events().clear();
    SendMessageA(bar, WM_LBUTTONDOWN, MK_LBUTTON, middle(after));
    SendMessageA(bar, WM_LBUTTONDOWN, MK_LBUTTON, middle(before));  // nothing there now
    EXPECT_EQ((std::vector<std::string>{"units"}), events());
    // Page Size cannot be hidden, even when its item is chosen.
    st.setMenuTracker(readMenu(&seen, 2));
    rightClickOn(app, bar, {(after.left + after.right) / 2, 5});
    ASSERT_TRUE(seen.shown);
    ASSERT_EQ(4u, seen.states.size());
    EXPECT_EQ(0u, seen.states[3]);  // Zoom Slider: not checked
    EXPECT_TRUE(st.elementVisible(124));
    EXPECT_GT(st.paneRect(124).right, st.paneRect(124).left);
    DestroyWindow(fr->hwnd());
    app.pumpMessages();
  }
  {
    // The next start keeps the slider hidden; the menu brings it back.
    TestApp app;
    ASSERT_TRUE(app.startInstance(GetModuleHandleA(nullptr), "", SW_SHOW));
    MainFrame* fr = app.frame();
    app.pumpMessages();
    fw::RibbonStatusBar& st = fr->ribbonStatus;
    EXPECT_FALSE(st.elementVisible(123));
    EXPECT_FALSE(IsWindowVisible(st.slider()));
    MenuSeen seen;
    st.setMenuTracker(readMenu(&seen, 3));
    rightClickOn(app, st.hwnd(), {20, 5});
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ("Page Size", seen.texts[2]);  // no document: no text beside it
    EXPECT_TRUE(st.elementVisible(123));
    EXPECT_TRUE(IsWindowVisible(st.slider()));
    std::string hidden = "x";
    EXPECT_TRUE(fw::readRegistryText(HKEY_CURRENT_USER, key, "StatusHidden", hidden));
    EXPECT_EQ("", hidden);
    DestroyWindow(fr->hwnd());
    app.pumpMessages();
  }
  fw::deleteRegistryTree(HKEY_CURRENT_USER, key);
  DeleteFileA(a.c_str());
  withRibbon() = false;
}

std::string tipsText(const std::vector<fw::RibbonBar::KeyTip>& tips) {
  std::string out;
  for (const auto& t : tips) out += (out.empty() ? "" : " ") + t.text;
  return out;
}

TEST(RibbonTest, KeyTipsRunCommandsFromTheKeyboard) {
  events().clear();
  withRibbon() = true;
  TestApp app;
  ASSERT_TRUE(app.startInstance(GetModuleHandleA(nullptr), "", SW_SHOW));
  MainFrame* fr = app.frame();
  MoveWindow(fr->hwnd(), 0, 0, 720, 420, TRUE);
  SetForegroundWindow(fr->hwnd());
  inputSettle(app);
  fw::RibbonBar& rb = fr->ribbon;
  HWND focus = GetFocus();
  // Alt alone: tips on the application button ("F"), the quick-access
  // buttons (numbers), the Home tab and the tab row's Style and About.
  inputKeys({VK_MENU});
  ASSERT_TRUE(inputPumpUntil(app, [&] { return rb.keyTipLevel() == 0; }));
  EXPECT_EQ("F 1 2 H A S", tipsText(rb.keyTips()));
  UpdateWindow(rb.hwnd());
  saveShot(fr->hwnd(), "ribbon_key_tips");
  // The tip is drawn over its element: black letters on white.
  RECT appRect = rb.keyTips()[0].rect;
  int w = 0, h = 0;
  std::vector<uint32_t> px = screenPixels(rb.hwnd(), &w, &h, false);
  bool whiteTip = false;
  for (int y = std::max(0, (int)appRect.bottom - 12); y < std::min(h, (int)appRect.bottom + 6); ++y)
    for (int x = (appRect.left + appRect.right) / 2 - 3; x <= (appRect.left + appRect.right) / 2 + 3; ++x)
      if (px[(size_t)y * w + x] == 0xFFFFFF) whiteTip = true;
  EXPECT_TRUE(whiteTip);
  // H: the Home tab's items get their tips; the letters of Status Bar run
  // its command and the tips go away.
  inputKeys({'H'});
  ASSERT_TRUE(inputPumpUntil(app, [&] { return rb.keyTipLevel() == 1; }));
  std::vector<fw::RibbonBar::KeyTip> tips = rb.keyTips();
  ASSERT_EQ(3u, tips.size());  // Find, Select, Status Bar
  EXPECT_EQ("F S B", tipsText(tips));  // S taken: the first letter of its second word
  inputKeys({'B'});
  ASSERT_TRUE(inputPumpUntil(app, [&] { return !fr->statusShown; }));
  EXPECT_EQ(-1, rb.keyTipLevel());
  EXPECT_EQ(focus, GetFocus());
  // Alt+H goes to the Home tab's tips at once; Esc steps back to the
  // first level, Esc again leaves.
  inputAltWith('H');
  ASSERT_TRUE(inputPumpUntil(app, [&] { return rb.keyTipLevel() == 1; }));
  inputKeys({VK_ESCAPE});
  ASSERT_TRUE(inputPumpUntil(app, [&] { return rb.keyTipLevel() == 0; }));
  inputKeys({VK_ESCAPE});
  ASSERT_TRUE(inputPumpUntil(app, [&] { return rb.keyTipLevel() == -1; }));
  // F10, "S": the Style menu opens (its first item selected by the
  // keyboard); Enter picks it.
  inputKeys({VK_F10, 'S', VK_RETURN});
  ASSERT_TRUE(inputPumpUntil(app, [&] { return !events().empty(); }));
  EXPECT_EQ((std::vector<std::string>{"look 210"}), events());
  // F10, "1": the first quick-access button, Open.
  events().clear();
  app.onCommand(57601, [](uint32_t) { events().push_back("open"); });
  inputKeys({VK_F10, '1'});
  ASSERT_TRUE(inputPumpUntil(app, [&] { return !events().empty(); }));
  EXPECT_EQ((std::vector<std::string>{"open"}), events());
  withRibbon() = false;
  DestroyWindow(fr->hwnd());
  app.pumpMessages();
}

// The quick-access toolbar offers its first commands and the category's
// hidden elements, Undo and Redo (nobody answers them: disabled there); its
// customise menu and an element's context menu add and remove commands,
// kept for the next start. Resting on an element shows its tip: the title
// over the description.
TEST(RibbonTest, QuickAccessCustomisedAndTipsOnElements) {
  events().clear();
  withRibbon() = true;
  fw::deleteRegistryTree(HKEY_CURRENT_USER, "Software\\FwTest\\Viewer\\1.0\\Ribbon");
  {
    TestApp app;
    ASSERT_TRUE(app.startInstance(GetModuleHandleA(nullptr), "", SW_SHOW));
    MainFrame* fr = app.frame();
    MoveWindow(fr->hwnd(), 0, 0, 720, 420, TRUE);
    SetForegroundWindow(fr->hwnd());
    inputSettle(app);
    fw::RibbonBar& rb = fr->ribbon;
    EXPECT_EQ((std::vector<uint32_t>{57601, 32776, 57643, 57644}), rb.quickAccessOffers());
    // The customise menu: a label, then the offers by name, checked while
    // on the toolbar; Undo chosen.
    std::vector<std::string> names;
    std::vector<bool> checked;
    rb.setMenuTracker([&](HMENU m, HWND, POINT) -> UINT {
      for (int i = 2; i < GetMenuItemCount(m); ++i) {
        char t[64] = {};
        GetMenuStringA(m, (UINT)i, t, sizeof t, MF_BYPOSITION);
        names.push_back(t);
        checked.push_back((GetMenuState(m, (UINT)i, MF_BYPOSITION) & MF_CHECKED) != 0);
        if (names.back() == "Undo") return GetMenuItemID(m, i);
      }
      return 0;
    });
    SendMessageA(rb.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, middle(rb.quickCustomizeRect()));
    EXPECT_EQ((std::vector<std::string>{"Open", "Quick Print", "Undo"}), names);
    EXPECT_EQ((std::vector<bool>{true, true, false}), checked);
    EXPECT_EQ((std::vector<uint32_t>{57601, 32776, 57643}), rb.quickAccess());
    app.pumpMessages();
    RECT undo = rb.itemRect(57643);
    EXPECT_GT(undo.right, undo.left);
    EXPECT_FALSE(rb.itemEnabled(57643));
    EXPECT_TRUE(rb.itemEnabled(57601));
    // Find added from its panel by its context menu, and removed from the
    // toolbar by the toolbar button's.
    std::vector<std::string> offered;
    rb.setMenuTracker([&](HMENU m, HWND, POINT) -> UINT {
      char t[64] = {};
      GetMenuStringA(m, 0, t, sizeof t, MF_BYPOSITION);
      offered.push_back(t);
      return GetMenuItemID(m, 0);
    });
    SendMessageA(rb.hwnd(), WM_RBUTTONUP, 0, middle(rb.itemRect(57636)));
    EXPECT_EQ((std::vector<uint32_t>{57601, 32776, 57643, 57636}), rb.quickAccess());
    RECT quickFind = rb.itemRect(57636);  // the toolbar's, first
    EXPECT_LT(quickFind.bottom, fw::RibbonBar::quickRowHeight + 1);
    SendMessageA(rb.hwnd(), WM_RBUTTONUP, 0, middle(quickFind));
    EXPECT_EQ((std::vector<std::string>{"&Add to Quick Access Toolbar", "&Remove from Quick Access Toolbar"}), offered);
    EXPECT_EQ((std::vector<uint32_t>{57601, 32776, 57643}), rb.quickAccess());
    app.pumpMessages();
    UpdateWindow(rb.hwnd());
    saveShot(fr->hwnd(), "ribbon_quick_access");

    // Tips after a rest of the pointer: the Style element's own title and
    // description; Undo on the toolbar, its name alone.
    auto restOn = [&](const RECT& r) {
      POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
      ClientToScreen(rb.hwnd(), &p);
      inputPointerTo(p);
    };
    restOn(rb.itemRect(0));
    ASSERT_TRUE(inputPumpUntil(app, [&] { return rb.tip().shown() && rb.tip().title() == "Choose a look"; }));
    EXPECT_EQ("The colours of the windows", rb.tip().text());
    RECT tip, style = rb.itemRect(0);
    GetWindowRect(rb.tip().hwnd(), &tip);
    POINT styleBottom{style.left, style.bottom};
    ClientToScreen(rb.hwnd(), &styleBottom);
    EXPECT_GE(tip.top, styleBottom.y);  // below the element, covering none of it
    saveShot(fr->hwnd(), "ribbon_tip");
    restOn(undo);
    ASSERT_TRUE(inputPumpUntil(app, [&] { return rb.tip().shown() && rb.tip().title() == "Undo"; }));
    EXPECT_EQ("", rb.tip().text());
    // Away from the ribbon the tip goes.
    RECT vr;
    GetClientRect(fr->activeView() ? fr->activeView()->hwnd() : fr->hwnd(), &vr);
    POINT away{vr.right / 2, vr.bottom - 10};
    ClientToScreen(fr->hwnd(), &away);
    inputPointerTo(away);
    EXPECT_TRUE(inputPumpUntil(app, [&] { return !rb.tip().shown(); }));
    DestroyWindow(fr->hwnd());
    app.pumpMessages();
  }
  {
    // The next start finds Undo on the toolbar.
    TestApp app;
    ASSERT_TRUE(app.startInstance(GetModuleHandleA(nullptr), "", SW_SHOW));
    EXPECT_EQ((std::vector<uint32_t>{57601, 32776, 57643}), app.frame()->ribbon.quickAccess());
    DestroyWindow(app.frame()->hwnd());
    app.pumpMessages();
  }
  fw::deleteRegistryTree(HKEY_CURRENT_USER, "Software\\FwTest\\Viewer\\1.0\\Ribbon");
  withRibbon() = false;
}

}  // namespace
