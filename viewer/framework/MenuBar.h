// The menu bar as a bar of the frame: the top-level items of the frame's
// menu drawn like a toolbar's buttons, their popups opened by the pointer
// or the keyboard (Alt or F10 select the bar, letters and arrows move,
// Enter or Down open, Esc steps back, Left and Right go from one open menu
// to the next, pointing at another item opens it); the maximized MDI
// child's system menu and buttons; Alt+minus opens the active child's
// system menu. Menus opened by the keyboard leave the focus where it was.
// In a frame's dock site it docks and floats as the toolbars do (never
// hidden: floating, it has no close button). Windows only.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "viewer/framework/AltKeys.h"
#include "viewer/framework/Frame.h"
#include "viewer/framework/MenuBarLayout.h"
#include "viewer/framework/Toolbar.h"

namespace fw {

class MdiChildFrame;

class MenuBar : public ControlBar, public DockableBar {
 public:
  // Where the maximized child's buttons are (their index).
  enum ChildButton { minimizeButton = 0, restoreButton, closeButton };

  MenuBar();
  ~MenuBar() override;
  // Made at the top of the frame; the frame's own window menu is taken
  // away (an MDI frame gives the bar its menus from then on).
  bool createMenuBar(FrameWindow* frame, UINT id = 59398);
  // From then on a bar of the frame's dock site, in a row of its own at the
  // top until the site's saved layout places it (the site must outlive the
  // bar's use of it: the frame's members are destroyed site first).
  void joinDockSite(BarRow* site);
  BarRow* dockSite() const { return site_; }
  // The menu whose top-level items the bar shows; not owned.
  void setMenu(HMENU menu);
  HMENU menu() const { return menu_; }
  // Personalised menus: each menu first shows its short form (the
  // commands always shown, those chosen from a menu lately, the entries
  // the framework makes); its expand entry, chosen or rested on, shows
  // every menu whole until the menus close. Usage and the user's choices
  // are read from the profile now and kept there when the bar goes.
  void setAlwaysShown(const std::vector<uint32_t>& ids);
  // The menu shown while an entry is open (a copy of the entry's popup),
  // none otherwise; whether the menus show whole in this opening.
  HMENU shownMenu() const { return shown_; }
  // The frame's popup that a shown menu (or one of its submenus) is a copy
  // of; any other menu is its own.
  HMENU sourceMenu(HMENU shown) const;
  bool menusExpanded() const { return expanded_; }
  // The tooltip texts of the maximized child's buttons.
  static std::string childButtonTip(ChildButton b);

  int thickness(int length) const override;
  void idleUpdate(FrameWindow* target) override;
  bool filterMessage(MSG& msg) override;

  // The bar's entries: the maximized child's system menu first when there
  // is one, then the menu's top-level items.
  int entryCount() const { return (int)entries_.size(); }
  // The entry of the menu's top-level item at position, -1 when none.
  int entryOfMenuItem(int position) const;
  RECT entryRect(int entry) const;  // client coordinates
  std::string entryText(int entry) const;
  bool hasChildSystemEntry() const { return childMax_ != nullptr; }
  RECT childButtonRect(ChildButton b) const;
  // The selected entry (keyboard mode or pointer), -1 for none.
  int hotEntry() const { return hot_; }
  bool keyboardMode() const { return keyboard_; }
  // The entry whose popup is open, -1 when none.
  int openEntry() const { return open_; }
  void enterKeyboardMode(int entry = 0);
  void leaveKeyboardMode();
  // Opens an entry's popup (or runs a plain item's command) and keeps
  // tracking from one menu to the next until the user is done.
  void openEntry(int entry, bool byKeyboard);
  // The system menu of the active MDI child under its icon (Alt+minus).
  void openChildSystemMenu();
  // The dock site's gripper before the bar (client coordinates, outside
  // the client area); empty when floating or outside a site.
  RECT gripperRect() const;
  bool isFloating() const;

  HWND dockWindow() const override { return hwnd_; }
  UINT dockId() const override;
  std::string dockTitle() const override { return "Menu Bar"; }
  SIZE dockSize(Shape shape, int wrapWidth) const override;
  void setDockShape(Shape shape, int wrapWidth) override;
  bool dockClosable() const override { return false; }

  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  struct Entry {
    enum Kind { childSystem, popup, command } kind = popup;
    int position = -1;  // in the menu
    UINT id = 0;
    HMENU sub = nullptr;
    std::string text;
  };
  void rebuild();
  void relayout();
  MenuBarPlacement place(int length, bool vertical) const;
  MenuBarPlacement place(int length) const { return place(length, vertical()); }
  bool vertical() const { return shape_ == Shape::vertical; }
  void paint(HDC dc);
  void setHot(int entry);
  int entryAtScreen(POINT screen) const;
  MdiChildFrame* maximizedChild() const;
  bool keyboardKey(MSG& msg);
  bool menuLoopMessage(MSG& msg);
  UINT trackSystemMenu(HWND child, POINT at, const RECT* exclude);
  void runChildCommand(HWND child, UINT cmd);
  std::vector<std::string> mnemonicTexts() const;
  static LRESULT CALLBACK menuHook(int code, WPARAM wParam, LPARAM lParam);

  HMENU menu_ = nullptr;
  std::vector<Entry> entries_;
  MenuBarPlacement placed_;
  HFONT font_ = nullptr, verticalFont_ = nullptr;
  MdiChildFrame* childMax_ = nullptr;
  int hot_ = -1, open_ = -1;
  bool keyboard_ = false, trackingMouse_ = false;
  AltKeys altKeys_;
  int pressedButton_ = -1;
  BarRow* site_ = nullptr;
  Shape shape_ = Shape::horizontal;
  // While a popup is open: what the menu loop reports and what the hook
  // decided.
  HMENU openPopup_ = nullptr, selMenu_ = nullptr, systemPopup_ = nullptr;
  UINT selFlags_ = 0, selItem_ = 0;
  int next_ = -1;
  bool nextByKeyboard_ = false, escaped_ = false;
  std::string savedMessage_;
  // The copy of the open entry's popup and where its submenus stand in it;
  // the expand entry's menu, and whether the menus show whole.
  HMENU shown_ = nullptr, shownSource_ = nullptr;
  std::map<HMENU, std::vector<int>> shownPaths_;
  HMENU expandFrom_ = nullptr;
  bool expanded_ = false, expandNow_ = false, lastByKeys_ = false, pausing_ = false;
  POINT keysAt_{}, pauseAt_{};
  // Where the pointer was when the menus expanded, and when. A press aimed
  // at the expand entry (down while they expanded, or following at once on
  // what came under the pointer) chooses nothing there on its release.
  bool leftDown_ = false, pressAtExpand_ = false;
  POINT pointerAt_{}, expandedAt_{};
  DWORD expandedTick_ = 0;
  bool personal_ = false;
  HWND tips_ = nullptr;
  void placeTips();
  void showButtonFlyby(POINT client);
  static MenuBar* tracking_;
  static HHOOK hook_;
};

}  // namespace fw
