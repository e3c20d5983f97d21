// Docking panes: panes grouped as tabs in a bar docked to the left or
// right side of a frame, with a caption (title, close button, a menu to
// dock on the other side), a splitter on the inner edge to resize, and
// their side, size and visibility kept in the profile. Panes do not float
// and do not auto-hide. Windows only.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "viewer/framework/BarState.h"
#include "viewer/framework/Frame.h"

namespace fw {

class PaneGroup;
class ToolBar;

class DockPane : public Window {
 public:
  // Creates the pane's window inside its group (it shows as a tab).
  bool createPane(PaneGroup* group, UINT id, const std::string& title);
  UINT paneId() const { return id_; }
  const std::string& title() const { return title_; }
  PaneGroup* group() const { return group_; }
  bool isPaneVisible() const { return visible_; }
  // Shows (and activates) or hides the pane in its group.
  void showPane(bool visible);
  // Each idle pass while the pane is shown.
  virtual void onIdleUpdate() {}
  // Places the pane's content; the default stacks the pane toolbar (when
  // set) at the top and gives the first other child the rest.
  virtual void layoutContent(const RECT& area);
  void setPaneToolBar(ToolBar* bar) { toolBar_ = bar; }
  ToolBar* paneToolBar() const { return toolBar_; }

  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  friend class PaneGroup;
  PaneGroup* group_ = nullptr;
  UINT id_ = 0;
  std::string title_;
  bool visible_ = true;
  ToolBar* toolBar_ = nullptr;
};

class PaneGroup : public ControlBar {
 public:
  static constexpr int captionHeight = 18;
  static constexpr int tabHeight = 22;
  static constexpr int splitterWidth = 4;
  enum : UINT { dockLeftCommand = 0xE7A0, dockRightCommand, hideCommand };

  bool createGroup(FrameWindow* frame, DockSide side, int width);
  int thickness(int length) const override { return width_; }
  void idleUpdate(FrameWindow* target) override;

  void addPane(DockPane* pane);
  const std::vector<DockPane*>& panes() const { return panes_; }
  DockPane* activePane() const { return active_; }
  void activatePane(DockPane* pane);
  void setPaneVisible(DockPane* pane, bool visible);
  std::vector<DockPane*> visiblePanes() const;

  void dockTo(DockSide side);
  void setWidth(int width);
  int width() const { return width_; }
  PaneSide paneSide() const { return side_ == DockSide::right ? PaneSide::right : PaneSide::left; }

  // Side and width of the group, visibility of each pane.
  void saveState(Profile& profile) const;
  void loadState(Profile& profile);

  RECT captionRect() const;
  RECT closeButtonRect() const;
  RECT splitterRect() const;
  RECT contentRect() const;
  std::vector<RECT> tabRects() const;
  // Fixed caption colours; without them the caption follows the look.
  void setColors(COLORREF caption, COLORREF captionText);

  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void layoutPanes();
  void paint(HDC dc);
  void updateVisibility();
  std::vector<DockPane*> panes_;
  DockPane* active_ = nullptr;
  int width_ = 160;
  bool dragging_ = false;
  int dragStartX_ = 0, dragStartWidth_ = 0;
  COLORREF caption_ = RGB(10, 36, 106), captionText_ = RGB(255, 255, 255);
  bool fixedColors_ = false;
};

// Opens a popup of commands at a screen point: the items' states come from
// the route's update handlers first; the chosen command goes down the
// route. Returns the chosen id or 0.
UINT trackCommandMenu(HMENU popup, HWND owner, POINT at, const std::vector<CommandTarget*>& route);

}  // namespace fw
