// The main frame's toolbars of the classic interface: the seven toolbars in
// one row, the page, zoom and find boxes on them, and the Previous View and
// Next View buttons whose drop-down lists the view history and steps back
// or forward several entries at once. Windows only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "viewer/framework/Toolbar.h"

namespace pgapp {

class CMainFrame;
class CToolBarEditBtn;
class CUndoButton;
class CUndoBar;

// The edit control of a box; Enter in it posts the box's command to the
// main window (the framework's toolbar edit does that), and it knows the
// button it stands for.
class CToolBarEdit : public fw::ToolbarEdit {
 public:
  explicit CToolBarEdit(const CToolBarEditBtn* button);
  const CToolBarEditBtn* button() const { return button_; }

 private:
  const CToolBarEditBtn* button_;
};

// A toolbar button shown as an edit box: command, width, centred text.
class CToolBarEditBtn {
 public:
  CToolBarEditBtn(uint32_t id, int width, bool centred) : id_(id), width_(width), centred_(centred) {}
  uint32_t commandId() const { return id_; }
  int width() const { return width_; }
  bool centred() const { return centred_; }
  // Puts the box on the bar in place of the button of its command.
  void placeOn(fw::ToolBar* bar) const;

 private:
  uint32_t id_;
  int width_;
  bool centred_;
};

// Previous View (32783) or Next View (32782) with a drop-down arrow whose
// list shows the history entries the button can reach, nearest first.
class CUndoButton {
 public:
  CUndoButton(uint32_t id, std::string text) : id_(id), text_(std::move(text)) {}
  uint32_t commandId() const { return id_; }
  bool isUndo() const { return id_ == 32783; }
  void placeOn(fw::ToolBar* bar);
  const std::vector<std::string>& strings() const { return strings_; }
  // Refills the list from the active view's document and shows it below
  // the button; returns when the list has closed.
  void openDropDown(const RECT& buttonOnScreen);

 private:
  uint32_t id_;
  std::string text_;
  std::vector<std::string> strings_;
};

// The list of the drop-down: the pointer over entry h selects entries 0 to
// h and names how many steps a click there takes.
class CUndoListBox : public fw::Window {
 public:
  explicit CUndoListBox(CUndoBar* bar) : bar_(bar) {}
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  // The entry under a client point, or -1.
  int itemAt(LPARAM point) const;
  void selectThrough(int h);
  CUndoBar* bar_;
};

// The drop-down's content: the list above a label of how many steps the
// selection takes. Always 200 x 170 pixels.
class CUndoBar : public fw::Window {
 public:
  static constexpr int width = 200, height = 170;
  explicit CUndoBar(CUndoButton* button) : list_(this), button_(button) {}
  // A child of the popup menu window.
  bool createBar(HWND menu);
  CUndoButton* button() const { return button_; }
  HWND menuWindow() const { return menu_; }
  void setLabel(const std::string& text);
  // The selected entries become the steps taken.
  void applySelection(int selected);
  // The status bar shows the button's prompt while the pointer is on the
  // drop-down (until it closes).
  void showPrompt();
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  CUndoListBox list_;
  RECT labelRect_{};
  int labelHeight_ = 0;
  std::string label_;
  CUndoButton* button_;
  HWND menu_ = nullptr;
};

// The drop-down's popup window; it lives while the list is open and
// deletes itself when it closes.
class CUndoMenu : public fw::Window {
 public:
  explicit CUndoMenu(CUndoButton* button) : bar_(button) {}
  static const char* windowClass();
  bool createMenu(HWND owner, const RECT& buttonOnScreen);
  // Runs until the popup is gone: a click outside it or Esc closes it.
  static void track(HWND popup);
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void postNcDestroy() override {
    if (live_) delete this;
  }

 private:
  CUndoBar bar_;
  bool live_ = false;  // created: the window's end deletes the object
};

// The seven toolbars of the classic interface in one row, with their
// boxes, history buttons and the Customize... entry, and the main frame's
// commands of the boxes and of the toolbar list.
class CClassicBars {
 public:
  CClassicBars();
  bool create(CMainFrame* frame);
  bool created() const { return row_.hwnd() != nullptr; }
  void onToolbarReset(fw::ToolBar* bar);
  void onUserToolbarCreated(fw::ToolBar* bar);
  // Buttons, visibility and user toolbars into the profile.
  void saveState();
  fw::BarRow& row() { return row_; }
  // The box of a command, on whichever toolbar holds it (the one with the
  // focus when two do); none when hidden by customisation.
  fw::ToolbarEdit* box(uint32_t id) const;

 private:
  void addCommands();
  CMainFrame* frame_ = nullptr;
  fw::BarRow row_;
  fw::ToolBar bars_[7];
  CUndoButton previous_{32783, "&Previous"}, next_{32782, "&Next"};
  CToolBarEditBtn pageBox_{328, 50, true}, zoomBox_{329, 50, true}, findBox_{332, 75, false};
};

}  // namespace pgapp
