// Toolbars: buttons with images from the shared command images, tooltips,
// update handlers at idle, buttons that host an edit box or a drop-down
// list, buttons with a drop-down arrow, a Customize... entry, the user's
// button layout kept in the profile; the frame's dock site (BarRow) that
// docks toolbars and other bars on its four sides in rows, floats them in
// small tool windows and keeps their places, user-defined toolbars, and the
// Customize dialog (add, remove, reorder, reset). Windows only.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "viewer/framework/BarDock.h"
#include "viewer/framework/BarState.h"
#include "viewer/framework/Dialog.h"
#include "viewer/framework/Frame.h"

namespace fw {

class BarRow;
class MiniFrame;
class ToolBar;

// A bar the frame's dock site can place on any side or float: toolbars,
// the menu bar. The site draws the gripper and moves the bar's window
// between its sides and floating windows; the bar lays out its content for
// the shape it is given and reports its size.
class DockableBar {
 public:
  enum class Shape { horizontal, vertical, floating };
  virtual ~DockableBar() = default;
  virtual HWND dockWindow() const = 0;
  // The bar's id: its section "Toolbar-<id>" in the profile.
  virtual UINT dockId() const = 0;
  // The caption of its floating window and its entry in the bars' menu.
  virtual std::string dockTitle() const = 0;
  // Its size laid out in a shape; floating, in lines at most wrapWidth
  // wide. The size of the shape it has is exact; of another, close.
  virtual SIZE dockSize(Shape shape, int wrapWidth) const = 0;
  // Lays its content out in the shape and sizes its window to dockSize.
  virtual void setDockShape(Shape shape, int wrapWidth) = 0;
  // False: the bar cannot be hidden (no close button when floating).
  virtual bool dockClosable() const { return true; }
};

// One image list of 16x16 images for every command that has a picture:
// toolbars, menus and the Customize dialog find a command's image here.
class CommandImages {
 public:
  static CommandImages& instance();
  HIMAGELIST list() const { return list_; }
  // A strip of images imageWidth pixels wide, RGB(192, 192, 192)
  // transparent; each goes into a 16 by 16 cell (smaller ones, such as 16
  // by 15, at its top left). The image of each button id in ids, in order
  // (0 entries are skipped). False when nothing loads.
  bool addStrip(HBITMAP strip, const std::vector<uint32_t>& ids, int imageWidth = 16);
  bool addBitmapResource(UINT bitmapId, const std::vector<uint32_t>& ids, int imageWidth = 16);
  // -1 when the command has no image.
  int imageOf(uint32_t id) const;
  std::vector<uint32_t> commands() const;

 private:
  HIMAGELIST list_ = nullptr;
  std::map<uint32_t, int> images_;
};

// Reads a toolbar resource (type 241: version 1, width, height, count,
// then the ids, 0 for separators). False when missing or malformed.
bool loadToolbarResource(UINT id, std::vector<uint32_t>& buttons, int* imageWidth = nullptr);

// The edit box of an edit button. Enter posts the button's command to the
// main window (the box's owner reads the text); the keys that edit (typing,
// the caret and selection keys, Backspace, Delete, Esc, the clipboard's
// Ctrl+C, V, X, Insert, undo's Ctrl+Z, Ctrl+A) stay in the box, every other
// key reaches the frame's accelerators (F3, Ctrl+O, Page Down...) as it
// does from the view.
class ToolbarEdit : public Window {
 public:
  explicit ToolbarEdit(uint32_t id) : id_(id) {}
  uint32_t commandId() const { return id_; }
  // Sets the text unless the user is typing in the box.
  void setTextUnlessFocused(const std::string& text);
  // True for a key (WM_KEYDOWN's virtual key, with the modifiers held now)
  // that the box keeps from the accelerators.
  static bool editingKey(UINT vk, bool ctrl, bool shift, bool alt);
  bool preTranslateMessage(MSG& msg) override;
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  uint32_t id_;
};

class ToolBar : public Window, public DockableBar {
 public:
  using DropDownHandler = std::function<void(ToolBar* bar, uint32_t id, const RECT& screenRect)>;
  // Customize... entry at the end of the bar: a small arrow whose menu
  // holds the command.
  static constexpr int chevronId = 0xE7FF;

  ToolBar();
  ~ToolBar() override;
  // buttons: command ids, 0 separators (the resource's buttons, which
  // Reset restores).
  bool createBar(BarRow* row, UINT barId, const std::vector<uint32_t>& buttons, const std::string& title);
  // A toolbar of its own inside another window (a pane): its commands and
  // update handlers go to owner, not to the frame; the parent window
  // passes the bar's WM_COMMAND and WM_NOTIFY on (DockPane does).
  bool createOwned(HWND parent, UINT barId, const std::vector<uint32_t>& buttons, CommandTarget* owner);
  CommandTarget* owner() const { return owner_; }
  // A bar of the frame's dock site (not a pane's own): the Customize
  // dialog reaches it.
  bool inDockSite() const { return row_ != nullptr; }
  // From a toolbar resource and its bitmap of the same id.
  bool createFromResource(BarRow* row, UINT barId, UINT resourceId, const std::string& title);
  UINT barId() const { return barId_; }
  UINT resourceId() const { return resourceId_; }
  const std::string& title() const { return title_; }
  void setTitle(const std::string& t) { title_ = t; }
  bool isUserToolbar() const { return userToolbar_; }
  ToolbarLayout& layout() { return layout_; }
  // Rebuilds the buttons from the layout (after a change).
  void rebuild();
  // Back to the resource's buttons; the frame hears of it.
  void resetToDefaults();
  void save(Profile& profile) const { layout_.save(profile, barId_); }
  bool load(Profile& profile);

  // Special buttons, kept across rebuilds while their id is on the bar.
  // An edit button's box comes from factory when one is given (the
  // application's own edit class), else it is a plain ToolbarEdit.
  using EditFactory = std::function<std::unique_ptr<ToolbarEdit>(uint32_t id)>;
  void replaceWithEdit(uint32_t id, int width, bool centred, EditFactory factory = nullptr);
  void replaceWithCombo(uint32_t id, int width, int dropHeight = 160);
  void setDropDown(uint32_t id, DropDownHandler handler, const std::string& text = std::string());
  void addCustomizeButton(uint32_t command, const std::string& text);
  ToolbarEdit* edit(uint32_t id) const;
  uint32_t customizeCommand() const { return customizeCommand_; }
  const std::string& customizeText() const { return customizeText_; }
  HWND combo(uint32_t id) const;
  bool hasDropDown(uint32_t id) const;

  int buttonCount() const;
  uint32_t buttonId(int index) const;
  RECT buttonRect(uint32_t id) const;
  bool buttonEnabled(uint32_t id) const;
  bool buttonChecked(uint32_t id) const;
  // The size of the buttons as laid out now.
  SIZE idealSize() const;
  void idleUpdate(FrameWindow* frame);

  // Docking: on the left and right the buttons stand in one column, edit
  // boxes and lists hidden; floating they wrap into lines.
  HWND dockWindow() const override { return hwnd_; }
  UINT dockId() const override { return barId_; }
  std::string dockTitle() const override { return title_; }
  SIZE dockSize(Shape shape, int wrapWidth) const override;
  void setDockShape(Shape shape, int wrapWidth) override;
  Shape shape() const { return shape_; }

  // The command of the button at a client point; 0 over a separator, a
  // box, the options arrow or no button.
  uint32_t commandAt(POINT client) const;
  // The layout index of the button, separator or box at a client point;
  // -1 over the options arrow or no item.
  int layoutIndexAt(POINT client) const;
  // Where a button dropped at a client point goes: an index of the layout
  // (its size: the end); and the screen rectangle of the mark that shows
  // that place (a bar across the line, or along a column's buttons).
  size_t dropIndexAt(POINT client) const;
  RECT dropMarkAt(size_t index) const;
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  bool onNotify(NMHDR* header, LRESULT& result);

 private:
  struct Special {
    enum Kind { edit, combo, dropDown } kind = edit;
    int width = 0;
    bool centred = false;
    int dropHeight = 160;
    std::string text;
    DropDownHandler handler;
    EditFactory factory;
  };
  void placeControls();
  // The item's rectangle in client coordinates; false when it is hidden.
  bool itemRect(size_t index, RECT* r) const;
  // While the Customize dialog is open, a press on an item drags it.
  bool customizeDrag(int index, POINT screen);
  bool hiddenInShape(uint32_t id) const;
  std::vector<bool> lineBreaks() const;
  BarRow* row_ = nullptr;
  Shape shape_ = Shape::horizontal;
  int wrapWidth_ = 0;
  // Width of each button laid out in one line, and its height.
  std::vector<int> lineWidths_;
  std::vector<int> textWidths_;
  int lineHeight_ = 22;
  CommandTarget* owner_ = nullptr;
  UINT barId_ = 0, resourceId_ = 0;
  std::string title_;
  bool userToolbar_ = false;
  ToolbarLayout layout_;
  std::map<uint32_t, Special> specials_;
  std::map<uint32_t, std::unique_ptr<ToolbarEdit>> edits_;
  std::map<uint32_t, HWND> combos_;
  uint32_t customizeCommand_ = 0;
  std::string customizeText_;
  friend class BarRow;
};

// The dock site of a frame: toolbars and other bars in rows on its four
// sides (this window is the top strip; three more strips hold the bottom,
// left and right), dragged by their grippers from side to side or into a
// floating window of their own; a double-click on a gripper floats the bar,
// on a floating bar's caption docks it back. Bars start one after another
// in the order added.
class BarRow : public ControlBar {
 public:
  static constexpr int gripperSize = 8;
  BarRow();
  ~BarRow() override;
  bool createRow(FrameWindow* frame);
  int thickness(int length) const override;
  void idleUpdate(FrameWindow* target) override;
  void addToolbar(ToolBar* bar);
  void removeToolbar(ToolBar* bar);
  const std::vector<ToolBar*>& toolbars() const { return bars_; }
  ToolBar* toolbarById(UINT id) const;
  // Another bar (the menu bar): docked at the top, in a row of its own
  // before the toolbars when ownRow is set.
  void addDockable(DockableBar* bar, bool ownRow = false);
  void removeDockable(DockableBar* bar);
  // Places every bar again (after a bar changed size).
  void layoutBars();
  // Shows or hides one bar (command of its bar id), docked or floating.
  void showToolbar(UINT id, bool visible);
  bool toolbarVisible(UINT id) const;

  // Where a bar is: docked (its side and row), or floating.
  bool isFloating(UINT id) const;
  bool dockedAt(UINT id, BarSide* side, int* row) const;
  MiniFrame* floatingWindow(UINT id) const;
  // Docks a bar on a side (row: an existing row, or a new one before it
  // with newRow), at an offset along the side, as a drop there does.
  void dockBar(UINT id, BarSide side, int row, bool newRow, int offset);
  // Floats a bar with its content's top left at a screen point.
  void floatBar(UINT id, POINT contentTopLeft);
  // Back where it docks from its floating window.
  void dockBack(UINT id);
  // The strip window of a side.
  HWND stripWindow(BarSide side) const;

  // The bars' context menu: each toolbar (checked while shown; choosing
  // one shows or hides it) and the Customize... command when a toolbar
  // has one. The tracker shows it (default TrackPopupMenu).
  using MenuTracker = std::function<UINT(HMENU menu, HWND owner, POINT at)>;
  void setMenuTracker(MenuTracker t) { tracker_ = std::move(t); }
  void showContextMenu(POINT screen);

  // User toolbars (59432 to 59441): none when all are used.
  ToolBar* createUserToolbar(const std::string& name);
  // Every toolbar's buttons, every bar's place and visibility, and the
  // user toolbars.
  void saveState(Profile& profile) const;
  // A saved place that does not read back leaves the bar where it is; a
  // floating bar comes back on the screen.
  void loadState(Profile& profile);

  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  // The messages of every strip.
  LRESULT stripMessage(ControlBar* strip, UINT msg, WPARAM wParam, LPARAM lParam, bool* handled);

 private:
  struct Item;
  class Strip;
  Item* item(UINT id) const;
  Item* itemAt(ControlBar* strip, POINT client, RECT* gripper) const;
  BarExtent extentOf(UINT id, bool vertical) const;
  static BarExtent dockedExtent(const DockableBar& bar, bool vertical);
  void placeDocked(Item& it, BarSide side);
  int sideThickness(BarSide side, int length) const;
  DockGeometry geometry() const;
  RECT dropRect(const Item& it, const DropTarget& t, POINT pointer, POINT grab) const;
  void createMiniFor(Item& it);
  BarDockLayout::ExtentOf extentFn() const;
  ControlBar* strip(BarSide side) const;
  BarSide sideOf(const ControlBar* strip) const;
  void shapeFor(Item& it);
  void placeFloating(Item& it);
  void trackDrag(Item& it, POINT start, POINT grab, bool started);
  void drawGrippers(ControlBar* strip, HDC dc);
  std::vector<ToolBar*> bars_;
  std::vector<std::unique_ptr<Item>> items_;
  std::vector<std::unique_ptr<ToolBar>> owned_;  // user toolbars
  std::unique_ptr<Strip> strips_[3];             // bottom, left, right
  BarDockLayout dock_;
  MenuTracker tracker_;
  bool inLayout_ = false;
};

// The toolbar customisation dialog: on the left the commands of a category
// (each of the frame's menus, or all commands), on the right the chosen
// toolbar's buttons, each with its picture (a command without one stands
// on the toolbar as its name); Add,
// Remove, Move Up, Move Down, Reset, New Toolbar; with personalised menus
// their choices (full menus, expanding after a pause, forgetting what was
// chosen). Commands are dragged from the list onto any toolbar of the dock
// site, docked or floating; while the dialog is open a toolbar's buttons
// (boxes and separators too) are dragged along their bar, onto another or
// off the bars (which removes them), a mark showing where a drop puts
// them. Every change shows at once.
// Made with new and shown modeless; it deletes itself when closed.
class CustomizeDialog : public Dialog {
 public:
  enum : int {
    toolbarsId = 200, availableId, currentId, addId, removeId, upId, downId, resetId, newToolbarId, separatorText,
    fullMenusId, menuPauseId, resetUsageId, categoryId
  };
  explicit CustomizeDialog(BarRow* row);
  ~CustomizeDialog() override;
  static bool isCustomizing();
  // The dialog open now, or none.
  static CustomizeDialog* current();
  ToolBar* selectedToolbar() const;
  // Shows a bar's buttons with the one at index chosen (-1: none).
  void showButton(ToolBar* bar, int index);
  // A drag of command id that began at a screen point in window capture
  // (which the drag takes the pointer for), from the bar `from` at index
  // fromIndex or, with no bar, from the command list; runs until the
  // button is released (Esc or the right button cancel) and puts the
  // button where it was dropped. True when a bar changed.
  bool dragButton(HWND capture, POINT start, uint32_t id, ToolBar* from, int fromIndex);
  bool onInitDialog() override;
  bool onControlCommand(int id, int code, HWND control) override;
  bool onMessage(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;
  void onCancel() override;
  void postNcDestroy() override { delete this; }
  void fillCurrent();
  // The commands a category offers: a menu's in its order; all commands
  // (the menus' and those with a picture) by name.
  static std::vector<uint32_t> categoryCommands(const std::string& category);

 private:
  void fillAvailable();
  BarRow* row_;
  std::unique_ptr<Window> commandList_;  // the list's drags
};

}  // namespace fw
