// Docking panes of a document window: panes grouped as tabs, each group
// docked on any side of its frame (in bands, split along a band, with
// splitters), floating in a small window of its own, or auto-hidden as a
// tab on an edge that slides the pane out over the view. Groups are
// dragged by their caption (a pane alone by its tab) with smart-docking
// markers or a plain outline, as the look says; the layout is kept in the
// profile. The layout itself is PaneDockLayout's. Windows only.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "viewer/framework/Frame.h"
#include "viewer/framework/PaneDock.h"

namespace fw {

class AutoHideStrip;
class DockFeedback;
class DockManager;
class MiniFrame;
class PaneGroup;
class Profile;
class ToolBar;

class DockPane : public Window {
 public:
  // Creates the pane's window in its frame (hidden until a group of the
  // manager holds it: DockManager::addGroup).
  bool createPane(DockManager* dock, UINT id, const std::string& title);
  UINT paneId() const { return id_; }
  const std::string& title() const { return title_; }
  DockManager* dockManager() const { return dock_; }
  // The group window it shows in.
  PaneGroup* group() const;
  bool isPaneVisible() const;
  // Shows it where it can be seen (and makes it its group's front tab),
  // or hides it.
  void showPane(bool visible);
  // Each idle pass while the pane is shown.
  virtual void onIdleUpdate() {}
  // Places the pane's content; the default stacks the pane toolbar (when
  // set) at the top and gives the first other child the rest.
  virtual void layoutContent(const RECT& area);
  void setPaneToolBar(ToolBar* bar) { toolBar_ = bar; }
  ToolBar* paneToolBar() const { return toolBar_; }
  // The pane's icon on tabs: an image of a list the pane keeps.
  void setIcon(HIMAGELIST images, int index) {
    icons_ = images;
    icon_ = index;
  }
  HIMAGELIST iconList() const { return icons_; }
  int iconIndex() const { return icon_; }

  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  DockManager* dock_ = nullptr;
  UINT id_ = 0;
  std::string title_;
  ToolBar* toolBar_ = nullptr;
  HIMAGELIST icons_ = nullptr;
  int icon_ = -1;
};

// The window of one tab group: a caption (title, pin, close), the front
// pane, tabs at the bottom when it holds two shown panes or more, and its
// splitters while docked.
class PaneGroup : public Window {
 public:
  static constexpr int captionHeight = 18;
  static constexpr int tabHeight = 22;
  static constexpr int splitterWidth = PaneDockLayout::splitter;
  enum : UINT {
    dockLeftCommand = 0xE7A0,
    dockRightCommand,
    hideCommand,
    dockTopCommand,
    dockBottomCommand,
    floatCommand,
    autoHideCommand,
  };

  PaneGroup(DockManager* dock, int id) : dock_(dock), id_(id) {}
  int groupId() const { return id_; }
  DockManager* dockManager() const { return dock_; }
  const DockGroup* model() const;
  DockSide side() const;
  // The band's thickness (width on the left and right).
  int width() const;
  std::vector<DockPane*> panes() const;
  std::vector<DockPane*> visiblePanes() const;
  DockPane* activePane() const;
  void activatePane(DockPane* pane);

  // Client coordinates.
  RECT captionRect() const;
  RECT closeButtonRect() const;
  RECT pinButtonRect() const;  // empty while floating
  RECT splitterRect() const;   // the inner one, towards the view
  RECT lengthSplitterRect() const;
  RECT contentRect() const;
  std::vector<RECT> tabRects() const;

  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  friend class DockManager;
  void setSplitters(const RECT& band, const RECT& length) {
    band_ = band;
    length_ = length;
  }
  RECT innerRect() const;
  void layoutPanes();
  void paint(HDC dc);
  void contextMenu(POINT screen);
  DockManager* dock_;
  int id_;
  RECT band_{}, length_{};  // splitters in client coordinates
  bool captionShown_ = true;
  enum class Press { none, caption, tab, bandSplitter, lengthSplitter } press_ = Press::none;
  POINT pressAt_{};
  int pressValue_ = 0;
  uint32_t pressPane_ = 0;
};

// What a docked pane area reports to its frame: see MdiChildFrame's
// dock site.
class DockManager : public PaneSite {
 public:
  DockManager();
  ~DockManager() override;
  bool create(MdiChildFrame* frame);
  MdiChildFrame* frame() const { return frame_; }
  PaneDockLayout& layout() { return layout_; }
  const PaneDockLayout& layout() const { return layout_; }

  void registerPane(DockPane* pane);
  // A group of created panes docked on an edge, the first one in front.
  int addGroup(const std::vector<DockPane*>& panes, DockEdge edge, int thickness);
  DockPane* pane(uint32_t id) const;
  PaneGroup* groupWindow(int group) const;
  MiniFrame* floatingWindow(int group) const;
  AutoHideStrip* strip(DockEdge edge) const;
  void showPane(DockPane* pane, bool visible);
  void activatePane(DockPane* pane);
  // The windows follow the layout (group windows made and removed, panes
  // moved into their groups, floating windows, strips) and the frame is
  // laid out again.
  void sync();

  // What the user does: move a group somewhere, float it where it is,
  // pin it, dock a floating group back.
  void moveGroup(int group, const DockTarget& target);
  void floatGroup(int group);
  void setAutoHide(int group, bool on);
  void dockBack(int group);
  // Auto-hide: slides a group out over the view (and gives its front pane
  // the focus), or the slid-out one back.
  void slideOut(int group, bool focus);
  void slideIn();
  int slidGroup() const { return slid_; }
  // Called by the slid-out group's timer: back in once the pointer is off
  // it and its tab, and the focus elsewhere.
  void checkSlide();
  // The drag of a whole group (pane 0) or one pane by its tab, from a
  // press at screen point `at`, the pointer `grab` pixels into a window
  // of `size`: markers or an outline until the button goes up (Esc or a
  // lost capture cancels).
  void runDrag(int group, uint32_t pane, POINT at, POINT grab, SIZE size);
  bool dragging() const { return dragging_; }
  // Markers (smart docking) or the plain outline: the look's choice.
  bool smartDocking() const;
  // A strip tab's length: icon and title.
  int tabLength(uint32_t pane) const;

  // Section `section`, value "Layout". A kept layout that is broken or
  // names other panes is ignored (false).
  void saveState(Profile& profile, const std::string& section = "DockingPanes") const;
  bool loadState(Profile& profile, const std::string& section = "DockingPanes");
  // The frame is going: floating windows give their panes back and close.
  void frameDestroying();

  RECT arrangeDocked(const RECT& area) override;
  void idleUpdate() override;

 private:
  MdiChildFrame* frame_ = nullptr;
  PaneDockLayout layout_;
  std::vector<DockPane*> panes_;
  std::map<int, std::unique_ptr<PaneGroup>> groups_;
  std::map<int, std::unique_ptr<MiniFrame>> floats_;
  std::unique_ptr<AutoHideStrip> strips_[4];
  // Windows gone from the layout whose objects may still be running (a
  // drag ends inside them): deleted at the next idle pass.
  std::vector<std::unique_ptr<PaneGroup>> retiredGroups_;
  std::vector<std::unique_ptr<MiniFrame>> retiredFloats_;
  PaneDockLayout::Arrangement arranged_;
  RECT lastArea_{};
  int slid_ = 0;
  bool dragging_ = false;
  bool frameGoing_ = false;
};

// Opens a popup of commands at a screen point: the items' states come from
// the route's update handlers first; the chosen command goes down the
// route. Returns the chosen id or 0.
UINT trackCommandMenu(HMENU popup, HWND owner, POINT at, const std::vector<CommandTarget*>& route);

}  // namespace fw
