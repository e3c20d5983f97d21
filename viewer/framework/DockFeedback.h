// The docking panes' helper windows: the strip of auto-hidden pane tabs
// on an edge, and what a drag shows (smart-docking markers in the look's
// colours, the outline of where the group would land). Windows only.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "viewer/framework/PaneDock.h"
#include "viewer/framework/Window.h"

namespace fw {

class DockManager;

class AutoHideStrip : public Window {
 public:
  AutoHideStrip(DockManager* dock, DockEdge edge) : dock_(dock), edge_(edge) {}
  DockEdge edge() const { return edge_; }
  // Tabs in client coordinates.
  void setTabs(const std::vector<PaneDockLayout::StripTab>& tabs) {
    tabs_ = tabs;
    if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
  }
  const std::vector<PaneDockLayout::StripTab>& tabs() const { return tabs_; }
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void paint(HDC dc);
  const PaneDockLayout::StripTab* tabAt(POINT client) const;
  DockManager* dock_;
  DockEdge edge_;
  std::vector<PaneDockLayout::StripTab> tabs_;
};

// The windows of a drag: markers (screen rectangles, one may be lit) and
// an outline. Hidden again when it goes.
class DockFeedback {
 public:
  DockFeedback();
  ~DockFeedback();
  struct Marker {
    RECT rect;
    int kind;  // 0 left, 1 right, 2 top, 3 bottom, 4 tabs
    bool lit;
  };
  void showMarkers(const std::vector<Marker>& markers);
  // An empty rectangle hides the outline.
  void showOutline(const RECT& rect);
  void hide();
  // The marker windows shown now.
  static std::vector<HWND> shownMarkers();

 private:
  std::vector<HWND> markers_;
  HWND outline_ = nullptr;
  RECT outlineRect_{};
};

}  // namespace fw
