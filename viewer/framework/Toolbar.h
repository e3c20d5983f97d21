// Toolbars: buttons with images from the shared command images, tooltips,
// update handlers at idle, buttons that host an edit box or a drop-down
// list, buttons with a drop-down arrow, a Customize... entry, the user's
// button layout kept in the profile; all toolbars of a frame in one row at
// the top (BarRow), user-defined toolbars, and the Customize dialog (add,
// remove, reorder, reset). Windows only.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "viewer/framework/BarState.h"
#include "viewer/framework/Dialog.h"
#include "viewer/framework/Frame.h"

namespace fw {

class BarRow;
class ToolBar;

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
// main window (the box's owner reads the text); other keys edit.
class ToolbarEdit : public Window {
 public:
  explicit ToolbarEdit(uint32_t id) : id_(id) {}
  uint32_t commandId() const { return id_; }
  // Sets the text unless the user is typing in the box.
  void setTextUnlessFocused(const std::string& text);
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  uint32_t id_;
};

class ToolBar : public Window {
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
  SIZE idealSize() const;
  void idleUpdate(FrameWindow* frame);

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
  BarRow* row_ = nullptr;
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

// The row of toolbars at the top of a frame, left to right in the order
// added, wrapping when the frame is too narrow.
class BarRow : public ControlBar {
 public:
  bool createRow(FrameWindow* frame);
  int thickness(int length) const override;
  void idleUpdate(FrameWindow* target) override;
  void addToolbar(ToolBar* bar);
  void removeToolbar(ToolBar* bar);
  const std::vector<ToolBar*>& toolbars() const { return bars_; }
  ToolBar* toolbarById(UINT id) const;
  void layoutBars();
  // Shows or hides one toolbar (command of its bar id).
  void showToolbar(UINT id, bool visible);
  bool toolbarVisible(UINT id) const;

  // The row's context menu: each toolbar (checked while shown; choosing
  // one shows or hides it) and the Customize... command when a toolbar
  // has one. The tracker shows it (default TrackPopupMenu).
  using MenuTracker = std::function<UINT(HMENU menu, HWND owner, POINT at)>;
  void setMenuTracker(MenuTracker t) { tracker_ = std::move(t); }
  void showContextMenu(POINT screen);

  // User toolbars (59432 to 59441): none when all are used.
  ToolBar* createUserToolbar(const std::string& name);
  // Every toolbar's buttons and visibility, and the user toolbars.
  void saveState(Profile& profile) const;
  void loadState(Profile& profile);

  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  std::vector<ToolBar*> bars_;
  std::vector<std::unique_ptr<ToolBar>> owned_;  // user toolbars
  MenuTracker tracker_;
};

// The toolbar customisation dialog: the commands with images on the left,
// the chosen toolbar's buttons on the right; Add, Remove, Move Up, Move
// Down, Reset, New Toolbar. Every change shows on the bar at once.
// Made with new and shown modeless; it deletes itself when closed.
class CustomizeDialog : public Dialog {
 public:
  enum : int {
    toolbarsId = 200, availableId, currentId, addId, removeId, upId, downId, resetId, newToolbarId, separatorText
  };
  explicit CustomizeDialog(BarRow* row);
  ~CustomizeDialog() override;
  static bool isCustomizing();
  ToolBar* selectedToolbar() const;
  bool onInitDialog() override;
  bool onControlCommand(int id, int code, HWND control) override;
  void onCancel() override;
  void postNcDestroy() override { delete this; }
  void fillCurrent();

 private:
  BarRow* row_;
};

}  // namespace fw
