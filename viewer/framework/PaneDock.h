// Where a frame's docking panes are, without windows: groups of panes
// (shown as tabs) docked in bands along the four sides of a frame, each
// band split along its length between its groups, floating in windows of
// their own, or auto-hidden as tabs on an edge. Lays the groups, their
// splitters and the edge strips out in a client rectangle, answers where
// a dragged group would land (the smart-docking markers and the plain
// outline), and keeps the whole in a short text that is checked when read
// back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fw {

struct DockBox {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool empty() const { return right <= left || bottom <= top; }
  bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  bool operator==(const DockBox& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

enum class DockEdge { left = 0, right = 1, top = 2, bottom = 3 };
inline bool isVertical(DockEdge e) { return e == DockEdge::left || e == DockEdge::right; }

enum class GroupMode { docked = 0, floating = 1, autoHide = 2 };

// One tab group.
struct DockGroup {
  int id = 0;
  std::vector<uint32_t> panes;  // tab order
  uint32_t active = 0;
  GroupMode mode = GroupMode::docked;
  DockEdge edge = DockEdge::left;  // docked and auto-hidden groups
  int band = 0;                    // docked: 0 is the band at the frame's edge
  int order = 0;                   // docked: place along the band
  int thickness = 160;             // across the edge (the band's, or the slid-out pane's)
  int weight = 100;                // docked: share of the band's length
  DockBox floatRect;               // where the group floats (screen)
};

// Where a dragged group would go.
struct DockTarget {
  enum Kind {
    none,       // nowhere (the drag is cancelled)
    floatAt,    // a floating window at `rect`
    frameEdge,  // a new band at the frame's edge
    viewEdge,   // a new band next to the view
    groupSide,  // beside group `group`, on its `edge` side
    groupTabs,  // a tab of group `group`
  };
  Kind kind = none;
  DockEdge edge = DockEdge::left;
  int group = 0;
  DockBox rect;  // floatAt
  bool operator==(const DockTarget& o) const {
    return kind == o.kind && (kind == none || kind == floatAt || kind == groupTabs || edge == o.edge) &&
           ((kind != groupSide && kind != groupTabs) || group == o.group) && (kind != floatAt || rect == o.rect);
  }
};

// A marker of smart docking and the target it stands for.
struct DockMarker {
  DockBox rect;
  DockTarget target;
  bool centre = false;  // the diamond's middle (tabs)
};

class PaneDockLayout {
 public:
  static constexpr int splitter = 4;
  static constexpr int stripThickness = 24;
  static constexpr int minThickness = 40;
  static constexpr int maxThickness = 2000;
  static constexpr int minView = 40;
  static constexpr int markerSize = 32;
  static constexpr int maxGroups = 64;

  // What the layout gives each shown docked group: its rectangle (with
  // its splitters), the splitter on its inner side (towards the view) and
  // the one after it along the band (empty for the band's last group).
  struct Placed {
    int group = 0;
    DockBox rect, bandSplitter, lengthSplitter;
  };
  struct StripTab {
    int group = 0;
    uint32_t pane = 0;
    DockBox rect;
  };
  struct Strip {
    DockEdge edge = DockEdge::left;
    DockBox rect;
    std::vector<StripTab> tabs;
  };
  struct Arrangement {
    std::vector<Placed> docked;
    std::vector<Strip> strips;
    DockBox dockArea;  // the client less the auto-hide strips
    DockBox view;      // what is left for the view
    const Placed* find(int group) const;
  };

  // Panes and groups.
  int addGroup(const std::vector<uint32_t>& panes, DockEdge edge, int thickness);
  const std::vector<DockGroup>& groups() const { return groups_; }
  const DockGroup* group(int id) const;
  DockGroup* group(int id);
  int groupOf(uint32_t pane) const;
  bool hasPane(uint32_t pane) const { return groupOf(pane) != 0; }
  void setActive(uint32_t pane);
  bool paneVisible(uint32_t pane) const;
  void setPaneVisible(uint32_t pane, bool visible);
  // Panes of a group that are shown, in tab order.
  std::vector<uint32_t> visiblePanes(int group) const;
  bool groupShown(int group) const { return !visiblePanes(group).empty(); }
  // The active pane, or the first visible one when it is hidden.
  uint32_t shownPane(int group) const;

  // Moves a group (a whole tab group) to a target. A floating target
  // needs its rectangle. Returns the group the panes are in afterwards
  // (another when they joined a tab group), 0 when nothing moved.
  int move(int group, const DockTarget& target);
  // Takes one pane out of its group into a group of its own that floats
  // at rect; the new group's id (the pane's group itself when it is alone).
  int detach(uint32_t pane, const DockBox& rect);
  // Auto-hide on (the group becomes tabs on its edge) or off (it docks
  // again on that edge, at the frame's side).
  void setAutoHide(int group, bool on);
  // A floating group back to where it was last docked (or the left edge).
  void dockBack(int group);

  // Sizes: a band's thickness, the share of a group and its next one
  // along a band (delta pixels moved from the next one to it).
  void setBandThickness(DockEdge edge, int band, int thickness);
  void resizeAlong(int group, int delta, int bandLength);
  void setFloatRect(int group, const DockBox& rect);

  // Lays the shown groups out in client; tabLength gives a strip tab's
  // length for a pane (icon and title).
  Arrangement arrange(const DockBox& client, const std::function<int(uint32_t)>& tabLength) const;
  // Where an auto-hidden group slides out over the view.
  DockBox slideRect(int group, const Arrangement& a) const;

  // Smart docking: the four markers at the dock area's edges and the
  // diamond over the group under the pointer (or the view when it is
  // over no group); the dragged group gets no diamond.
  std::vector<DockMarker> markers(const Arrangement& a, int x, int y, int dragged) const;
  static const DockMarker* hitMarker(const std::vector<DockMarker>& markers, int x, int y);
  // The plain outline's rule: near an edge of the dock area docks there,
  // over a group's caption joins its tabs, over a group near one of its
  // edges docks beside it; anywhere else floats at floatRect.
  DockTarget outlineTarget(const Arrangement& a, int x, int y, int dragged, int captionHeight,
                           const DockBox& floatRect) const;
  // Where the dragged group would be once the target is applied (in the
  // same coordinates as client; the float rectangle as it is).
  DockBox previewRect(int dragged, const DockTarget& target, const DockBox& client,
                      const std::function<int(uint32_t)>& tabLength) const;

  // The text kept in the profile.
  std::string toText() const;
  // Reads a kept text for the panes given (ids), checking everything: an
  // unknown or repeated pane, a number out of range or a broken line
  // rejects the whole text (false, nothing changed). Panes the text does
  // not name are added to the first group. Float rectangles are brought
  // into the nearest of the work areas.
  bool fromText(const std::string& text, const std::vector<uint32_t>& knownPanes,
                const std::vector<DockBox>& workAreas);
  // A rectangle moved (and shrunk) into the work area it overlaps most.
  static DockBox onScreen(const DockBox& rect, const std::vector<DockBox>& workAreas);

 private:
  void normalize();
  int newId();
  std::vector<DockGroup> groups_;
  std::vector<uint32_t> hidden_;
  // Per group: where it was last docked (for dockBack).
  struct LastDock {
    int group;
    DockEdge edge;
    int thickness;
  };
  std::vector<LastDock> lastDock_;
  int nextId_ = 1;
};

}  // namespace fw
