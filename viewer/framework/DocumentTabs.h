// The tab row of an MDI frame in tabbed mode: one tab per child frame in
// the frame's order, flat or in the three-dimensional notebook style
// (slanted tabs overlapping, the active one in front), in the look's
// colours or each document's own, a close button on the active tab and a
// document menu at the right edge. Windows only.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "viewer/framework/TabLayout.h"
#include "viewer/framework/Window.h"

namespace fw {

class MdiFrame;

struct TabColors {
  COLORREF background = RGB(171, 171, 171);
  COLORREF tab = RGB(212, 208, 200);
  COLORREF activeTab = RGB(255, 255, 255);
  COLORREF text = RGB(0, 0, 0);
  COLORREF border = RGB(128, 128, 128);
};

class DocumentTabs : public Window {
 public:
  static constexpr int height = 24;
  static constexpr int menuButtonWidth = 18;
  enum HitKind { hitNone, hitTab, hitClose, hitMenu };
  struct Hit {
    HitKind kind = hitNone;
    int index = -1;
  };

  DocumentTabs(MdiFrame* frame, bool closeOnActive, bool documentMenu);
  bool createTabs(HWND parent);
  void refresh();
  // TabLayout's style; automatic colours give each document's tab a
  // colour of its own from TabColorAssigner's palette.
  void setStyle(int style, bool autoColors);
  int style() const { return style_; }
  // Fixed colours; without them the tabs follow the look in use.
  void setColors(const TabColors& c);
  TabColors colors() const;
  // The fill of a tab: its own colour with automatic colours, else the
  // look's active or inactive tab colour.
  COLORREF tabColor(int index) const;
  // Tab rectangles in client coordinates, in tab order (notebook tabs
  // overlap: a rectangle bounds its slanted outline).
  std::vector<RECT> tabRects() const;
  std::vector<TabShape> tabShapes() const;
  RECT closeRect(int index) const;
  RECT menuRect() const;
  Hit hitTest(int x, int y) const;
  // The document menu: one item per tab, the active one checked; the
  // chosen tab's frame becomes active.
  void showDocumentMenu();
  // How the document menu is shown: the default is TrackPopupMenu
  // returning the chosen item (tests put their own choice here).
  using MenuTracker = std::function<UINT(HMENU menu, HWND owner, POINT at)>;
  void setMenuTracker(MenuTracker t) { tracker_ = std::move(t); }

  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void paint(HDC dc);
  int activeIndex() const;
  MdiFrame* frame_;
  bool closeOnActive_, documentMenu_;
  int style_ = TabLayout::flatStyle;
  bool autoColors_ = false;
  mutable TabColorAssigner assigner_;
  TabColors colors_;
  bool fixedColors_ = false;
  MenuTracker tracker_;
};

}  // namespace fw
