// Frames: the frame window with its bars and command routing, the MDI
// main frame with document tabs, the MDI child frame. Windows only.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "viewer/framework/BarState.h"
#include "viewer/framework/Document.h"
#include "viewer/framework/Window.h"

namespace fw {

class DocumentTabs;
class FrameWindow;
class MdiFrame;
class MenuBar;
class Profile;
class RibbonStatusBar;
class StatusBar;
class ToolBar;

// Frame style bit of the framework (stripped before the window is made):
// the caption carries the active document's title.
constexpr DWORD frameAddToTitle = 0x8000;

enum class DockSide { top, bottom, left, right };

// The work areas of the monitors, in screen coordinates.
std::vector<FramePlacement::Box> screenWorkAreas();

// Fly-by help: while the pointer rests on an element of a bar (window
// from), the main frame's status bar shows the prompt of the element's
// command; when it leaves, the text from before comes back. id 0 (or a
// command without a prompt) shows that text while still over the bar.
void showFlyby(HWND from, uint32_t id);
void showFlybyText(HWND from, const std::string& prompt);
void endFlyby(HWND from);

// A bar that its frame places along one side: toolbars, the menu bar
// strip, the status bar, docking panes, the ribbon.
class ControlBar : public Window {
 public:
  DockSide side() const { return side_; }
  void setSide(DockSide s) { side_ = s; }
  // Thickness across the side for the given length along it (height for
  // top and bottom bars, width for side bars).
  virtual int thickness(int length) const = 0;
  bool isVisible() const { return hwnd_ && (GetWindowLongA(hwnd_, GWL_STYLE) & WS_VISIBLE); }
  // Shows or hides the bar and lays the frame out again.
  void show(bool visible);
  // Idle pass: update handlers of the bar's elements.
  virtual void idleUpdate(FrameWindow* target) {}
  FrameWindow* frame() const { return frame_; }

 protected:
  friend class FrameWindow;
  DockSide side_ = DockSide::top;
  FrameWindow* frame_ = nullptr;
};

class FrameWindow : public Window {
 public:
  ~FrameWindow() override;
  // Bars are placed in the order added, outermost first; not owned.
  void addBar(ControlBar* bar);
  void removeBar(ControlBar* bar);
  const std::vector<ControlBar*>& bars() const { return bars_; }
  ControlBar* barById(UINT id) const;
  // Places the bars and gives the rest to the client (MDI client or view).
  virtual void recalcLayout();
  // The area the bars leave, in client coordinates.
  RECT innerRect() const { return inner_; }

  // The route of a command from this frame: active view, its document,
  // this frame, (main frame, application for MDI frames).
  virtual std::vector<CommandTarget*> commandRoute();
  bool routeCommandId(uint32_t id);
  // Runs the update handlers for every item of a popup menu.
  virtual void updateMenuStates(HMENU popup);
  // Idle pass over the bars (and child frames for the MDI frame).
  virtual void idleUpdate();
  // The frame's size, position and maximized state between runs, in the
  // profile's "Workspace" section: saved while the window still exists,
  // restored before it is first shown (a rectangle off every monitor comes
  // back on one). The answer is the show command: SW_SHOWMAXIMIZED for a
  // frame that was closed maximized (or minimized from maximized). A frame
  // that would stand on another start's frame is cascaded off it.
  void savePlacement(Profile& profile) const;
  int restorePlacement(Profile& profile);
  // First pane of the status bar.
  void setMessageText(const std::string& text);
  std::string messageText() const;
  void setStatusBar(StatusBar* bar) { statusBar_ = bar; }
  StatusBar* statusBar() const { return statusBar_; }
  void setRibbonStatusBar(RibbonStatusBar* bar) { ribbonStatus_ = bar; }

  virtual View* activeView() const { return nullptr; }
  virtual Document* activeDocument() const;
  HACCEL accelerators() const { return accel_; }
  void setAccelerators(HACCEL a) { accel_ = a; }

  bool preTranslateMessage(MSG& msg) override;
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  // Puts the shown floating windows (bars, panes) this frame owns right
  // above it wherever one lies below it: they float above their frame.
  void keepFloatingAbove();
  // WM_COMMAND from a menu, an accelerator or a bar; false when nobody
  // handles it.
  virtual bool onCommandMessage(uint32_t id, uint32_t code, HWND control);
  // A toolbar got its resource's buttons (first creation, Reset): the
  // place to put edit boxes and drop-down buttons on it again.
  virtual void onToolbarReset(ToolBar* bar) {}
  // The user made a new toolbar in the Customize dialog.
  virtual void onUserToolbarCreated(ToolBar* bar) {}

 protected:
  // Places the client window (MDI client, view) in rect.
  virtual void layoutClient(const RECT& rect) {}
  std::vector<ControlBar*> bars_;
  RECT inner_{};
  HACCEL accel_ = nullptr;
  StatusBar* statusBar_ = nullptr;
  RibbonStatusBar* ribbonStatus_ = nullptr;
};

class MdiChildFrame;

// The docked panes of a child frame: they take their part of the area the
// bars leave and get the frame's idle passes.
class PaneSite {
 public:
  virtual ~PaneSite() = default;
  // Places the panes in area; the answer is what is left for the view.
  virtual RECT arrangeDocked(const RECT& area) = 0;
  virtual void idleUpdate() {}
};

// The tabbed-documents look of an MDI frame.
struct MdiTabOptions {
  bool closeButtonOnActive = true;
  bool documentMenu = true;
  bool icons = false;
  bool autoColors = false;  // each document's tab in a colour of its own
  int style = 0;            // 0 flat, 4 three-dimensional notebook tabs
};

class MdiFrame : public FrameWindow {
 public:
  using TabOptions = MdiTabOptions;

  MdiFrame();
  ~MdiFrame() override;
  // Creates the frame from resourceId: menu, accelerators, icon, and the
  // title from the string resource (its first line); style may carry
  // frameAddToTitle. False when creation fails; the object is then still
  // the caller's to delete (the end of a window that never came up
  // deletes nothing and ends no program). A frame made whole deletes
  // itself when its window goes.
  bool loadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW | frameAddToTitle);
  // True while loadFrame makes the window: a WM_DESTROY then ends a
  // creation that failed, with nothing of it worth keeping.
  bool creating() const { return creating_; }
  // WM_CREATE: the MDI client; a subclass calls this first and adds its
  // bars. -1 fails the creation.
  virtual int onCreate(CREATESTRUCTA* cs);

  HWND mdiClient() const { return mdiClient_; }
  MdiChildFrame* activeChild() const;
  // Child frames in tab order.
  std::vector<MdiChildFrame*> children() const;
  void activateChild(MdiChildFrame* child);
  // The next (or previous) document window in tab order becomes active;
  // false when there is none to go to.
  bool activateNextChild(bool forward);
  View* activeView() const override;
  // The window menu ends with the document windows, the active one
  // checked; the frame keeps that list itself.
  void updateMenuStates(HMENU popup) override;
  // Ctrl+Tab and Ctrl+F6 (with Shift: backwards) switch document windows.
  bool filterMessage(MSG& msg) override;
  std::vector<CommandTarget*> commandRoute() override;
  void idleUpdate() override;

  void enableMdiTabs(bool on, const TabOptions& options = TabOptions());
  bool tabsEnabled() const { return tabsOn_; }
  DocumentTabs* documentTabs() const { return tabs_; }
  // The menu shown while no document is open (the frame's own).
  HMENU defaultMenu() const { return defaultMenu_; }
  // The Windows... dialog on command id, with its text in the window menu.
  void enableWindowsDialog(uint32_t id, const std::string& menuText);
  virtual void onWindowsDialog();
  // Dropped files open as documents.
  void acceptDroppedFiles(bool on);
  // No menu bar (the ribbon interface): the frame and document menus
  // stay loaded but are not shown.
  void hideMenuBar();
  bool menuBarHidden() const { return menuHidden_; }
  // A menu bar of the framework shows the frame's menus in place of the
  // window's own menu (MenuBar::createMenuBar sets it).
  void setMenuBar(MenuBar* bar);
  MenuBar* menuBar() const { return menuBar_; }
  // The menu shown now: the active document's or the frame's own.
  HMENU currentMenu() const { return currentMenu_; }
  void updateFrameTitle();

  // Child frames report in.
  void onChildCreated(MdiChildFrame* child);
  void onChildDestroyed(MdiChildFrame* child);
  void onChildActivated(MdiChildFrame* child);

  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  LRESULT defaultProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  bool preTranslateMessage(MSG& msg) override;
  bool onCommandMessage(uint32_t id, uint32_t code, HWND control) override;

 protected:
  void layoutClient(const RECT& rect) override;
  void postNcDestroy() override;

 private:
  HMENU windowSubmenu(HMENU menu) const;
  void fillWindowList(HMENU popup);
  void showMenuFor(MdiChildFrame* child);
  HWND mdiClient_ = nullptr;
  bool creating_ = false;
  HMENU defaultMenu_ = nullptr;
  std::string baseTitle_;
  bool addToTitle_ = false;
  bool tabsOn_ = false;
  TabOptions tabOptions_;
  DocumentTabs* tabs_ = nullptr;
  std::vector<MdiChildFrame*> children_;  // tab order
  std::vector<HWND> windowList_;          // the window menu's entries
  uint32_t windowsDialogId_ = 0;
  bool menuHidden_ = false;
  MenuBar* menuBar_ = nullptr;
  HMENU currentMenu_ = nullptr;
};

class MdiChildFrame : public FrameWindow {
 public:
  MdiChildFrame();
  ~MdiChildFrame() override;
  // Made by the template: creates the window in the MDI client.
  bool createChild(MdiFrame* frame, CreateContext* context);
  // Creates the view (and what a subclass adds: panes). False fails the
  // frame.
  virtual bool onCreateClient(CREATESTRUCTA* cs, CreateContext* context);
  View* createView(CreateContext* context, UINT id);

  MdiFrame* mdiFrame() const { return mdiFrame_; }
  void setPaneSite(PaneSite* site) { paneSite_ = site; }
  void idleUpdate() override;
  View* activeView() const override { return activeView_; }
  void setActiveView(View* v) { activeView_ = v; }
  std::vector<CommandTarget*> commandRoute() override;
  // The text of this frame's tab and caption.
  std::string frameTitle() const;
  void updateFrameTitle();
  void activate();
  bool isActive() const;

  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  LRESULT defaultProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 protected:
  void layoutClient(const RECT& rect) override;
  void postNcDestroy() override;

 private:
  MdiFrame* mdiFrame_ = nullptr;
  View* activeView_ = nullptr;
  CreateContext* context_ = nullptr;
  PaneSite* paneSite_ = nullptr;
  // While createChild runs: set when the window's first message arrives.
  bool* windowMade_ = nullptr;
};

}  // namespace fw
