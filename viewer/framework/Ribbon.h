// The ribbon, drawn simply in a control of our own: an application button
// with its menu, categories (tabs) of panels of buttons, check boxes and
// buttons with menus, elements at the right of the tab row, a quick-access
// toolbar; and the ribbon status bar with text panes and a zoom slider.
// Commands and update states go through the frame's route like menus and
// toolbars. Windows only.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "viewer/framework/AltKeys.h"
#include "viewer/framework/CommandRouting.h"
#include "viewer/framework/Frame.h"
#include "viewer/framework/QuickAccess.h"
#include "viewer/framework/StatusElements.h"

namespace fw {

// A menu entry of the application button or of a button with a menu:
// id 0 with no text is a separator; children make a submenu. In the
// application menu an entry shows its picture (image: an index into the
// images of the application menu) and its children stand beside the
// entries; an entry with an id and children runs its command itself and
// shows them when pointed at. A label is a heading among children.
struct RibbonMenuItem {
  uint32_t id = 0;
  std::string text;
  std::vector<RibbonMenuItem> children;
  int image = -1;
  bool label = false;
};

struct RibbonItem {
  enum class Kind { button, largeButton, checkBox, menuButton };
  Kind kind = Kind::button;
  uint32_t id = 0;
  std::string text;
  std::vector<RibbonMenuItem> menu;  // menuButton: the drop-down
  // Its tooltip: the title in bold over the description. Empty: the
  // command's tooltip (or the element's text) and its prompt.
  std::string tooltip{}, description{};
  // Its picture: an index into its category's images (the tab row's
  // elements: the panel images); -1: the command's toolbar picture.
  int image = -1;
  // A button with a menu whose command only names it (its picture, its
  // place on the quick-access toolbar): a click anywhere opens the menu,
  // and it is enabled whether or not anything answers the command.
  bool menuOnly = false;
};

struct RibbonPanel {
  std::string name;
  std::vector<RibbonItem> items;
};

struct RibbonCategory {
  std::string name;
  std::vector<RibbonPanel> panels;
  // Elements shown nowhere in the category: offered only for the
  // quick-access toolbar.
  std::vector<RibbonItem> hidden{};
  // Bitmaps of its images: strips of 16 by 16 and 32 by 32 cells, grey
  // 192 transparent; 0 for none.
  UINT smallImages = 0, largeImages = 0;
};

class RibbonBar;

// The application button's menu: its entries with their large pictures in
// a column, beside them the recent documents under their label (as wide as
// the ribbon asks), or, while an entry with children is pointed at, its
// children under their label. Opened and run by the ribbon; it closes at a
// choice, a click elsewhere or Esc.
class ApplicationMenu : public Window {
 public:
  static constexpr int itemHeight = 40, separatorHeight = 7, headingHeight = 26, recentHeight = 22;
  explicit ApplicationMenu(RibbonBar* ribbon) : ribbon_(ribbon) {}
  static const char* windowClass();
  // Where an entry of the column is; a child or recent document of the
  // right part (as it shows now): right = true.
  RECT entryRect(int index) const;
  RECT rightRect(int index) const;
  RECT rightPane() const;
  int entryCount() const { return (int)entries().size(); }
  const std::vector<RibbonMenuItem>& entries() const;
  // What the right part shows: the recent documents (-1) or the children
  // of an entry; its heading and its lines' texts.
  int shownChildren() const { return shown_; }
  std::string rightHeading() const;
  std::vector<std::string> rightTexts() const;
  bool entryEnabled(uint32_t id) const;
  // The command chosen; 0 while none.
  uint32_t chosen() const { return chosen_; }
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  friend class RibbonBar;
  struct Right {
    uint32_t id;
    std::string text;
    int image;
    bool label;
  };
  bool open(HWND owner, POINT at, bool byKeyboard, const std::vector<std::pair<uint32_t, bool>>& states);
  std::vector<Right> rightItems() const;
  int columnWidth() const;
  int hitEntry(POINT p) const;
  int hitRight(POINT p) const;
  void point(POINT p);
  void choose(uint32_t id);
  void key(UINT vk);
  void character(char c);
  void moveHot(int step);
  void showChildren(int entry);
  void paint(HDC dc);
  RibbonBar* ribbon_;
  std::vector<std::pair<uint32_t, bool>> states_;
  int hot_ = -1, hotRight_ = -1, shown_ = -1;
  bool inRight_ = false;
  uint32_t chosen_ = 0;
  HFONT bold_ = nullptr;
};

// A tooltip of the ribbon's kind: a title in bold over a description
// wrapped at 200 pixels, on the system's tooltip colours.
class TipWindow : public Window {
 public:
  static constexpr int maxTextWidth = 200, margin = 6, gap = 4;
  ~TipWindow() override;
  void show(HWND owner, POINT screen, const std::string& title, const std::string& text);
  void hide();
  bool shown() const { return hwnd_ && IsWindowVisible(hwnd_); }
  const std::string& title() const { return title_; }
  const std::string& text() const { return text_; }
  static const char* windowClass();
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void layout(HDC dc, RECT* title, RECT* text) const;
  std::string title_, text_;
  HFONT bold_ = nullptr;
};

class RibbonBar : public ControlBar {
 public:
  static constexpr int quickRowHeight = 24;
  static constexpr int tabRowHeight = 22;
  static constexpr int panelHeight = 78;
  using MenuTracker = std::function<UINT(HMENU menu, HWND owner, POINT at)>;

  ~RibbonBar() override;
  bool createRibbon(FrameWindow* frame, UINT id = 59398);
  int thickness(int length) const override { return quickRowHeight + tabRowHeight + panelHeight; }
  void idleUpdate(FrameWindow* target) override;

  // The application button: its caption and menu; the recent documents
  // stand beside the menu's entries under their label, recentWidth wide,
  // when recentLabel is set.
  void setApplicationButton(const std::string& caption, const std::vector<RibbonMenuItem>& menu,
                            const std::string& recentLabel = std::string(), int recentWidth = 300);
  // The button's picture and the menu's images (small: on the quick-access
  // toolbar; large: in the menu); bitmap ids, 0 for none.
  void setApplicationImages(UINT buttonBitmap, UINT smallImages, UINT largeImages);
  // The images of the tab row's elements.
  void setPanelImages(UINT smallImages);
  const std::vector<RibbonMenuItem>& applicationMenuItems() const { return appMenu_; }
  const std::string& recentLabel() const { return recentLabel_; }
  int recentWidth() const { return recentWidth_; }
  // The picture of a command on the ribbon: an image list and its index
  // (its element's image, else its toolbar picture); false for none.
  bool commandImage(uint32_t id, bool large, HIMAGELIST* list, int* index) const;
  // Called with the application menu once it shows (tests look at it and
  // post their clicks and keys to it).
  void setApplicationMenuHook(std::function<void(ApplicationMenu&)> hook) { appMenuHook_ = std::move(hook); }
  void addCategory(const RibbonCategory& category);
  void addTabElement(const RibbonItem& item);
  // The quick-access toolbar's first commands; the user's own come back
  // from the profile (any command of the ribbon's elements, hidden ones
  // too) and are kept there at each change.
  void setQuickAccess(const std::vector<uint32_t>& ids);
  const std::vector<uint32_t>& quickAccess() const { return quick_.commands(); }
  bool addToQuickAccess(uint32_t id);
  bool removeFromQuickAccess(uint32_t id);
  // What the toolbar's customise menu offers: its first commands and the
  // categories' hidden elements, each checked while on the toolbar.
  std::vector<uint32_t> quickAccessOffers() const;
  // The customise arrow at the toolbar's end and its menu.
  RECT quickCustomizeRect() const;
  void openQuickAccessMenu();
  // The name of a command on the ribbon (an element's text, else the
  // command's tooltip).
  std::string commandName(uint32_t id) const;
  // A placed element's tooltip: its title and description.
  void elementTip(const RibbonItem& item, std::string* title, std::string* description) const;
  int activeCategory() const { return active_; }
  void setActiveCategory(int index);

  // Where things are (client coordinates), for clicks and tests.
  RECT applicationButtonRect() const;
  RECT categoryTabRect(int index) const;
  RECT itemRect(uint32_t id) const;  // in the active category, tab row or quick access
  bool itemEnabled(uint32_t id) const;
  bool itemChecked(uint32_t id) const;

  // Menus open through this (default TrackPopupMenu); the chosen command
  // goes down the frame's route.
  void setMenuTracker(MenuTracker t) { tracker_ = std::move(t); }
  void openApplicationMenu(bool byKeyboard = false);
  void setColors(COLORREF background, COLORREF panel, COLORREF text);

  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  // The tip of the element under the pointer, shown after a rest on it.
  const TipWindow& tip() const { return tip_; }

  // Key tips: Alt or F10 shows them on the application button, the
  // quick-access buttons, the category tabs and the tab row's elements
  // (level 0); a category's tip shows those of its panels' items (level
  // 1); an element's tip runs it (a menu opens with its first item
  // selected); Esc steps back a level. Alt+letter goes straight to the
  // element of that tip. -1 while no tips show.
  int keyTipLevel() const { return tipLevel_; }
  void showKeyTips(int level);
  // The tips showing: text and the element's rectangle.
  struct KeyTip {
    std::string text;
    RECT rect;
  };
  std::vector<KeyTip> keyTips() const;
  bool filterMessage(MSG& msg) override;

 private:
  friend class ApplicationMenu;
  struct Placed {
    RibbonItem item;
    RECT rect;
  };
  struct TipTarget {
    enum Kind { appButton, quick, category, tabElement, panelItem } kind;
    int index;
    RibbonItem item;
    RECT rect;
  };
  std::vector<TipTarget> tipTargets(std::vector<std::string>* tips) const;
  void typeTip(char c);
  void runTip(const TipTarget& t);
  void paintKeyTips(HDC dc);
  int tipLevel_ = -1;
  std::string typed_;
  AltKeys altKeys_;
  std::vector<Placed> layoutItems() const;
  // The element of a command (in a category, hidden, or on the tab row).
  const RibbonItem* element(uint32_t id) const;
  void paint(HDC dc);
  void click(POINT p);
  void runMenu(const std::vector<RibbonMenuItem>& items, POINT at, bool byKeyboard = false);
  HMENU buildMenu(const std::vector<RibbonMenuItem>& items) const;
  HMENU buildMenuItems(const std::vector<RibbonMenuItem>& items) const;
  std::string appCaption_ = "File";
  std::vector<RibbonMenuItem> appMenu_;
  std::string recentLabel_;
  int recentWidth_ = 300;
  HBITMAP appButtonImage_ = nullptr;
  UINT appSmall_ = 0, appLarge_ = 0, panelImages_ = 0;
  std::function<void(ApplicationMenu&)> appMenuHook_;
  // The image list of a bitmap, made once: cells of size pixels.
  static HIMAGELIST imageList(UINT bitmap, int size);
  bool elementImage(const RibbonItem& item, int category, bool large, HIMAGELIST* list, int* index) const;
  std::vector<RibbonCategory> categories_;
  std::vector<RibbonItem> tabElements_;
  QuickAccessList quick_;
  // Every element and menu item of the ribbon, each before its menu's: the
  // categories' (hidden ones too), the tab row's, the application menu's.
  void forEachCommand(const std::function<void(uint32_t id, const std::string& text)>& visit) const;
  // The item chosen from a menu of the bar's own; 0 for none.
  UINT chooseFromMenu(HMENU menu, POINT screen);
  void quickAccessChanged();
  void contextMenu(POINT client);
  // The element whose tip is due or shown: in layoutItems, -2 the
  // customise arrow, -1 none.
  static constexpr UINT tipTimer = 1, tipDelay = 500;
  TipWindow tip_;
  int tipItem_ = -1;
  void trackTip(POINT client);
  void showTip();
  int active_ = 0;
  MenuTracker tracker_;
  std::vector<std::pair<uint32_t, CommandStateRecord>> states_;
};

// The status bar of the ribbon interface: the message pane, text panes of
// fixed width (clickable: their id is a command) and a zoom slider with
// minus and plus buttons whose moves are its command. An element's label
// names it in the bar's customise menu (a right-click on the bar), which
// shows each labelled element's text beside it and hides or shows those
// not always shown; the choice is kept in the profile.
class RibbonStatusBar : public ControlBar {
 public:
  static constexpr int height = 22;
  using MenuTracker = RibbonBar::MenuTracker;
  bool createBar(FrameWindow* frame, UINT id = 59393);
  int thickness(int) const override { return height; }
  void idleUpdate(FrameWindow* target) override;
  void addPane(uint32_t id, int width, const std::string& label = std::string(),
               StatusShown shown = StatusShown::byChoice);
  // The slider: command id, width, range 0 to maxPos, position.
  void addZoomSlider(uint32_t id, int width, int maxPos, int pos, bool zoomButtons = true,
                     const std::string& label = std::string(), StatusShown shown = StatusShown::byChoice);
  int sliderPos() const;
  void setSliderPos(int pos);
  HWND slider() const { return slider_; }
  void setPaneText(uint32_t id, const std::string& text);
  std::string paneText(uint32_t id) const;
  // Empty for a hidden pane.
  RECT paneRect(uint32_t id) const;
  void setMessageText(const std::string& text);
  const std::string& messageText() const { return message_; }
  const StatusElementList& elements() const { return elements_; }
  bool elementVisible(uint32_t id) const { return elements_.visible(id); }
  // As the customise menu does (false when nothing changes).
  bool showElement(uint32_t id, bool visible);
  // The customise menu at a point of the screen; its menu opens through
  // the tracker (default TrackPopupMenu).
  void openCustomizeMenu(POINT screen);
  void setMenuTracker(MenuTracker t) { tracker_ = std::move(t); }
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  struct Pane {
    uint32_t id;
    int width;
    std::string text;
  };
  void layout();
  void addElement(uint32_t id, const std::string& label, StatusShown shown);
  bool sliderShown() const { return slider_ && elements_.visible(sliderId_); }
  std::vector<Pane> panes_;
  StatusElementList elements_;
  std::string message_;
  HWND slider_ = nullptr, minus_ = nullptr, plus_ = nullptr;
  uint32_t sliderId_ = 0;
  int sliderWidth_ = 100;
  MenuTracker tracker_;
};

}  // namespace fw
