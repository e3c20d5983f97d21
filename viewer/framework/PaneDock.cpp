/*
 * Keeps the pane layout of a frame: panes sit in groups that are either docked in numbered bands
 * along the four edges, floating in their own rectangles, or folded into auto-hide strips.
 * Mutators such as addGroup, move, detach, setAutoHide and dockBack edit the group list and then
 * call normalize, which drops empty groups and renumbers bands and orders densely per edge.
 * arrange turns the model into rectangles for a client box. markers, hitMarker, outlineTarget and
 * previewRect build on an Arrangement to pick and preview drop targets while a group is dragged.
 * toText and fromText write and read a line-based text form, and fromText replaces the layout only
 * after every line checks out.
 */
#include "viewer/framework/PaneDock.h"

#include <algorithm>
#include <climits>
#include <sstream>

#include "viewer/framework/BarState.h"

namespace fw {

namespace {

// Edge order used by normalize, by arrange and as the index map in outlineTarget: index 0..3 is
// left, right, top, bottom, which matches the distance arrays there. In arrange it also means
// strips and bands on the left and right are cut before those on top and bottom.
constexpr DockEdge kEdges[] = {DockEdge::left, DockEdge::right, DockEdge::top, DockEdge::bottom};

bool contains(const std::vector<uint32_t>& v, uint32_t x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// The side of a group's band that faces the frame's edge.
bool towardsFrame(DockEdge bandEdge, DockEdge side) { return bandEdge == side; }

}  // namespace

// Linear search over the placed groups. It gives null when the group got no rectangle, for example
// because it is not docked, is not shown, or its band was too thin to draw.
const PaneDockLayout::Placed* PaneDockLayout::Arrangement::find(int group) const {
  for (const Placed& p : docked)
    if (p.group == group) return &p;
  return nullptr;
}

// Returns an id above nextId_ and above every existing group id, so ids stay unique even after
// fromText loads groups with arbitrary ids. For example, nextId_ 3 with groups 7 and 2 yields 8
// and leaves nextId_ at 9.
int PaneDockLayout::newId() {
  int id = nextId_;
  for (const DockGroup& g : groups_) id = std::max(id, g.id + 1);
  nextId_ = id + 1;
  return id;
}

int PaneDockLayout::addGroup(const std::vector<uint32_t>& panes, DockEdge edge, int thickness) {
  DockGroup g;
  g.id = newId();
  // Panes that hasPane reports are skipped, and so are repeats within the list, so a pane lives in
  // at most one group.
  for (uint32_t p : panes)
    if (!hasPane(p) && !contains(g.panes, p)) g.panes.push_back(p);
  // With nothing left to add, no group is stored and 0 means failure, though newId has already
  // advanced nextId_.
  if (g.panes.empty()) return 0;
  g.active = g.panes.front();
  g.edge = edge;
  g.band = INT_MAX;  // next to the view
  g.thickness = thickness;
  groups_.push_back(g);
  // normalize sorts the INT_MAX band after every real band and renumbers it to the last, innermost
  // one; it also clamps thickness and weight.
  normalize();
  return g.id;
}

const DockGroup* PaneDockLayout::group(int id) const {
  for (const DockGroup& g : groups_)
    if (g.id == id) return &g;
  return nullptr;
}

DockGroup* PaneDockLayout::group(int id) {
  for (DockGroup& g : groups_)
    if (g.id == id) return &g;
  return nullptr;
}

// Returns 0 when no group holds the pane.
int PaneDockLayout::groupOf(uint32_t pane) const {
  for (const DockGroup& g : groups_)
    if (contains(g.panes, pane)) return g.id;
  return 0;
}

void PaneDockLayout::setActive(uint32_t pane) {
  if (DockGroup* g = group(groupOf(pane))) g->active = pane;
}

bool PaneDockLayout::paneVisible(uint32_t pane) const { return hasPane(pane) && !contains(hidden_, pane); }

void PaneDockLayout::setPaneVisible(uint32_t pane, bool visible) {
  // The pane is removed first, so hiding it twice leaves a single entry and showing it clears
  // every copy.
  hidden_.erase(std::remove(hidden_.begin(), hidden_.end(), pane), hidden_.end());
  if (!visible) hidden_.push_back(pane);
}

// Keeps the group's tab order; an unknown id gives an empty list.
std::vector<uint32_t> PaneDockLayout::visiblePanes(int id) const {
  std::vector<uint32_t> out;
  if (const DockGroup* g = group(id))
    for (uint32_t p : g->panes)
      if (!contains(hidden_, p)) out.push_back(p);
  return out;
}

// Prefers the active pane while it is visible, otherwise the first visible one. It returns 0 when
// the group is unknown or all its panes are hidden.
uint32_t PaneDockLayout::shownPane(int id) const {
  const DockGroup* g = group(id);
  if (!g) return 0;
  std::vector<uint32_t> v = visiblePanes(id);
  if (v.empty()) return 0;
  return contains(v, g->active) ? g->active : v.front();
}

// Must run after edits to groups_. Later code relies on there being no empty groups (panes.front)
// and on dense band numbers 0..n-1 per edge, with orders 0..k-1 inside each band.
void PaneDockLayout::normalize() {
  groups_.erase(std::remove_if(groups_.begin(), groups_.end(), [](const DockGroup& g) { return g.panes.empty(); }),
                groups_.end());
  // Remembered dock spots of groups that no longer exist are dropped, so lastDock_ only refers to
  // live groups.
  lastDock_.erase(std::remove_if(lastDock_.begin(), lastDock_.end(), [this](const LastDock& l) { return !group(l.group); }),
                  lastDock_.end());
  for (DockGroup& g : groups_) {
    if (!contains(g.panes, g.active)) g.active = g.panes.front();
    g.thickness = std::clamp(g.thickness, minThickness, maxThickness);
    g.weight = std::clamp(g.weight, 1, 100000);
  }
  // Per edge, docked groups are sorted by their old band and order, then renumbered, so the
  // sentinels INT_MIN and INT_MAX from move or setAutoHide land first and last. Example: bands
  // {INT_MIN, 0, 0, 2} become {0, 1, 1, 2}.
  for (DockEdge e : kEdges) {
    std::vector<DockGroup*> v;
    for (DockGroup& g : groups_)
      if (g.mode == GroupMode::docked && g.edge == e) v.push_back(&g);
    std::stable_sort(v.begin(), v.end(), [](const DockGroup* a, const DockGroup* b) {
      return a->band != b->band ? a->band < b->band : a->order < b->order;
    });
    int band = -1, prevBand = 0, order = 0, thickness = 0;
    for (DockGroup* g : v) {
      // A new band starts at the first group or when the old band number changes. The first group
      // of each band decides the thickness all of that band shares.
      if (band < 0 || g->band != prevBand) {
        prevBand = g->band;
        ++band;
        order = 0;
        thickness = g->thickness;
      }
      g->band = band;
      g->order = order++;
      g->thickness = thickness;  // one thickness a band
    }
  }
}

// Applies a drop target to a group and returns the id that now holds its panes: the group itself,
// the target group for tabs, or 0 when the move is refused.
int PaneDockLayout::move(int id, const DockTarget& t) {
  DockGroup* g = group(id);
  if (!g || t.kind == DockTarget::none) return 0;
  // A group cannot dock beside or into itself.
  if ((t.kind == DockTarget::groupSide || t.kind == DockTarget::groupTabs) && t.group == id) return 0;
  // Going from docked to floating records the edge and thickness for dockBack, keeping one entry
  // per group.
  if (g->mode == GroupMode::docked && t.kind == DockTarget::floatAt) {
    lastDock_.erase(std::remove_if(lastDock_.begin(), lastDock_.end(), [id](const LastDock& l) { return l.group == id; }),
                    lastDock_.end());
    lastDock_.push_back({id, g->edge, g->thickness});
  }
  switch (t.kind) {
    case DockTarget::floatAt:
      if (t.rect.empty()) return 0;
      g->mode = GroupMode::floating;
      g->floatRect = t.rect;
      break;
    case DockTarget::frameEdge:
    case DockTarget::viewEdge:
      g->mode = GroupMode::docked;
      g->edge = t.edge;
      // Sentinel bands: INT_MIN puts the group outermost against the frame and INT_MAX innermost
      // next to the view; normalize then renumbers them.
      g->band = t.kind == DockTarget::frameEdge ? INT_MIN : INT_MAX;
      g->order = 0;
      g->weight = 100;
      break;
    case DockTarget::groupSide: {
      DockGroup* tg = group(t.group);
      if (!tg || tg->mode != GroupMode::docked) return 0;
      DockEdge e = tg->edge;
      int band = tg->band, order = tg->order;
      g->mode = GroupMode::docked;
      g->edge = e;
      // The drop side runs along the band when its orientation differs from the target's edge, for
      // example dropping on the top side of a group in a left band.
      if (isVertical(e) != isVertical(t.edge)) {
        // Along the band: the two share the target's length.
        bool before = t.edge == DockEdge::top || t.edge == DockEdge::left;
        // Groups at or after the insertion point shift one order up to make room; the dragged
        // group itself is skipped.
        for (DockGroup& o : groups_)
          if (&o != g && o.mode == GroupMode::docked && o.edge == e && o.band == band && o.order >= order + (before ? 0 : 1))
            ++o.order;
        g->band = band;
        g->order = before ? order : order + 1;
        g->thickness = tg->thickness;
        // The target splits its weight: weight 100 gives the newcomer 50 and leaves the target 50,
        // while weight 1 gives each 1.
        g->weight = std::max(1, tg->weight / 2);
        tg->weight = std::max(1, tg->weight - g->weight);
      } else {
        // Across: a band of its own beside the target's.
        int newBand = towardsFrame(e, t.edge) ? band : band + 1;
        for (DockGroup& o : groups_)
          if (&o != g && o.mode == GroupMode::docked && o.edge == e && o.band >= newBand) ++o.band;
        g->band = newBand;
        g->order = 0;
        g->weight = 100;
      }
      break;
    }
    case DockTarget::groupTabs: {
      DockGroup* tg = group(t.group);
      if (!tg) return 0;
      // The pane that was showing in the dragged group becomes the target's active pane.
      uint32_t shown = shownPane(id);
      // Tabs are appended after the target's own. The target may be floating, since only its
      // existence is checked.
      for (uint32_t p : g->panes) tg->panes.push_back(p);
      if (shown) tg->active = shown;
      int target = tg->id;
      // Emptying the dragged group lets normalize delete it, along with its lastDock_ entry.
      g->panes.clear();
      normalize();
      // Returns early with the target's id, because the dragged id no longer exists.
      return target;
    }
    case DockTarget::none:
      return 0;
  }
  normalize();
  return id;
}

int PaneDockLayout::detach(uint32_t pane, const DockBox& rect) {
  int id = groupOf(pane);
  DockGroup* g = group(id);
  if (!g) return 0;
  // A group's only pane takes the whole group along, so the group keeps its id and move records
  // its dock spot.
  if (g->panes.size() == 1) {
    move(id, DockTarget{DockTarget::floatAt, DockEdge::left, 0, rect});
    return id;
  }
  // Otherwise the pane leaves in a new floating group that inherits the source's edge and
  // thickness. Its lastDock_ entry lets dockBack return it to the source's edge.
  DockGroup n;
  n.id = newId();
  n.panes = {pane};
  n.active = pane;
  n.mode = GroupMode::floating;
  n.edge = g->edge;
  n.thickness = g->thickness;
  n.floatRect = rect;
  g->panes.erase(std::remove(g->panes.begin(), g->panes.end(), pane), g->panes.end());
  lastDock_.push_back({n.id, g->edge, g->thickness});
  groups_.push_back(n);
  normalize();
  return n.id;
}

// Only docked groups fold away and only auto-hide groups unfold. Any other combination leaves the
// mode alone but still normalizes.
void PaneDockLayout::setAutoHide(int id, bool on) {
  DockGroup* g = group(id);
  if (!g) return;
  if (on && g->mode == GroupMode::docked) {
    g->mode = GroupMode::autoHide;
  } else if (!on && g->mode == GroupMode::autoHide) {
    g->mode = GroupMode::docked;
    // Unfolding puts the group into a new outermost band on its old edge.
    g->band = INT_MIN;
    g->order = 0;
  }
  normalize();
}

void PaneDockLayout::dockBack(int id) {
  DockGroup* g = group(id);
  if (!g || g->mode != GroupMode::floating) return;
  DockEdge e = DockEdge::left;
  int thickness = g->thickness;
  // The last matching record wins. Without one, the group docks on the left with its current
  // thickness.
  for (const LastDock& l : lastDock_)
    if (l.group == id) e = l.edge, thickness = l.thickness;
  move(id, DockTarget{DockTarget::frameEdge, e, 0, {}});
  // The thickness is set after move, whose normalize has already given the group its own outermost
  // band; the normalize below then clamps it.
  if (DockGroup* d = group(id)) d->thickness = thickness;
  normalize();
}

// Does not call normalize. Only docked groups in exactly that band change, and the thickness is
// clamped.
void PaneDockLayout::setBandThickness(DockEdge edge, int band, int thickness) {
  for (DockGroup& g : groups_)
    if (g.mode == GroupMode::docked && g.edge == edge && g.band == band)
      g.thickness = std::clamp(thickness, minThickness, maxThickness);
}

// Handles a drag of the splitter after a group: delta pixels move between it and the next shown
// group of its band, where bandLength is the band's pixel length. The last group has no next
// neighbour, so nothing moves for it.
void PaneDockLayout::resizeAlong(int id, int delta, int bandLength) {
  const DockGroup* g = group(id);
  if (!g || g->mode != GroupMode::docked || bandLength <= 0) return;
  std::vector<DockGroup*> band;
  for (DockGroup& o : groups_)
    if (o.mode == GroupMode::docked && o.edge == g->edge && o.band == g->band && groupShown(o.id)) band.push_back(&o);
  std::sort(band.begin(), band.end(), [](const DockGroup* a, const DockGroup* b) { return a->order < b->order; });
  long total = 0;
  for (DockGroup* o : band) total += o->weight;
  if (total <= 0) return;
  // Shares become pixels of the band as it is, then two of them move.
  for (DockGroup* o : band) o->weight = std::max(1, (int)((long long)o->weight * bandLength / total));
  // Example: weights 100 and 300 over a 400-pixel band become 100 and 300 pixels, and delta 50
  // then gives 150 and 250. Each of the pair keeps at least low pixels, which is min(minThickness,
  // half their sum).
  for (size_t i = 0; i + 1 < band.size(); ++i) {
    if (band[i]->id != id) continue;
    int sum = band[i]->weight + band[i + 1]->weight;
    int low = std::min(minThickness, sum / 2);
    int first = std::clamp(band[i]->weight + delta, low, sum - low);
    band[i]->weight = std::max(1, first);
    band[i + 1]->weight = std::max(1, sum - first);
  }
}

// An empty rectangle leaves the old float rect in place.
void PaneDockLayout::setFloatRect(int id, const DockBox& rect) {
  if (DockGroup* g = group(id))
    if (!rect.empty()) g->floatRect = rect;
}

// Builds the geometry for a client box in two passes that each shrink rem: auto-hide strips first,
// then docked bands from the outermost in. What is left becomes the view. tabLength gives a strip
// tab's length per pane, and 80 is used when it is empty.
PaneDockLayout::Arrangement PaneDockLayout::arrange(const DockBox& client,
                                                    const std::function<int(uint32_t)>& tabLength) const {
  Arrangement a;
  DockBox rem = client;
  // Auto-hide strips along the edges, the side ones first.
  for (DockEdge e : kEdges) {
    std::vector<const DockGroup*> hidden;
    for (const DockGroup& g : groups_)
      if (g.mode == GroupMode::autoHide && g.edge == e && groupShown(g.id)) hidden.push_back(&g);
    if (hidden.empty()) continue;
    Strip s;
    s.edge = e;
    int t = stripThickness;
    switch (e) {
      case DockEdge::left: s.rect = {rem.left, rem.top, rem.left + t, rem.bottom}; rem.left += t; break;
      case DockEdge::right: s.rect = {rem.right - t, rem.top, rem.right, rem.bottom}; rem.right -= t; break;
      case DockEdge::top: s.rect = {rem.left, rem.top, rem.right, rem.top + t}; rem.top += t; break;
      case DockEdge::bottom: s.rect = {rem.left, rem.bottom - t, rem.right, rem.bottom}; rem.bottom -= t; break;
    }
    // Tabs start 2 pixels in and run along the strip, 2 pixels apart, with 6 more between groups.
    // They are not clipped to the strip's length.
    int at = (isVertical(e) ? s.rect.top : s.rect.left) + 2;
    for (const DockGroup* g : hidden) {
      for (uint32_t p : visiblePanes(g->id)) {
        int len = std::clamp(tabLength ? tabLength(p) : 80, 16, 400);
        StripTab tab{g->id, p, {}};
        if (isVertical(e)) tab.rect = {s.rect.left + 1, at, s.rect.right - 1, at + len};
        else tab.rect = {at, s.rect.top + 1, at + len, s.rect.bottom - 1};
        s.tabs.push_back(tab);
        at += len + 2;
      }
      at += 6;  // groups apart
    }
    a.strips.push_back(s);
  }
  // Strips on opposite edges can meet in a tiny client, so the box is kept at zero size rather
  // than inverted.
  if (rem.right < rem.left) rem.right = rem.left;
  if (rem.bottom < rem.top) rem.bottom = rem.top;
  a.dockArea = rem;
  // Bands: the side bands the whole height, top and bottom between them.
  for (DockEdge e : kEdges) {
    // bands counts up to the highest band number of any docked group, shown or not; empty bands
    // are skipped below.
    int bands = 0;
    for (const DockGroup& g : groups_)
      if (g.mode == GroupMode::docked && g.edge == e) bands = std::max(bands, g.band + 1);
    for (int b = 0; b < bands; ++b) {
      std::vector<const DockGroup*> v;
      for (const DockGroup& g : groups_)
        if (g.mode == GroupMode::docked && g.edge == e && g.band == b && groupShown(g.id)) v.push_back(&g);
      if (v.empty()) continue;
      std::sort(v.begin(), v.end(), [](const DockGroup* x, const DockGroup* y) { return x->order < y->order; });
      int across = isVertical(e) ? rem.width() : rem.height();
      // The view keeps minView pixels; a band never grows past that.
      int t = std::min(v.front()->thickness, across - minView);
      // A band thinner than a splitter plus 8 pixels is not drawn and its groups get no Placed
      // entry. The next band still tries with the same rem.
      if (t < splitter + 8) continue;
      DockBox band;
      switch (e) {
        case DockEdge::left: band = {rem.left, rem.top, rem.left + t, rem.bottom}; rem.left += t; break;
        case DockEdge::right: band = {rem.right - t, rem.top, rem.right, rem.bottom}; rem.right -= t; break;
        case DockEdge::top: band = {rem.left, rem.top, rem.right, rem.top + t}; rem.top += t; break;
        case DockEdge::bottom: band = {rem.left, rem.bottom - t, rem.right, rem.bottom}; rem.bottom -= t; break;
      }
      int length = isVertical(e) ? band.height() : band.width();
      long total = 0;
      for (const DockGroup* g : v) total += g->weight;
      int start = isVertical(e) ? band.top : band.left, used = 0;
      for (size_t i = 0; i < v.size(); ++i) {
        bool last = i + 1 == v.size();
        // Lengths follow the weights and the last group takes the remainder, so rounding leaves no
        // gap. Length 301 with weights 100, 100, 100 gives 100, 100 and 101.
        int len = last ? length - used : (int)((long long)v[i]->weight * length / std::max(1L, total));
        Placed p;
        p.group = v[i]->id;
        if (isVertical(e)) p.rect = {band.left, start + used, band.right, start + used + len};
        else p.rect = {start + used, band.top, start + used + len, band.bottom};
        // The band splitter lies on the side facing the view, for resizing the band's thickness.
        switch (e) {
          case DockEdge::left: p.bandSplitter = {p.rect.right - splitter, p.rect.top, p.rect.right, p.rect.bottom}; break;
          case DockEdge::right: p.bandSplitter = {p.rect.left, p.rect.top, p.rect.left + splitter, p.rect.bottom}; break;
          case DockEdge::top: p.bandSplitter = {p.rect.left, p.rect.bottom - splitter, p.rect.right, p.rect.bottom}; break;
          case DockEdge::bottom: p.bandSplitter = {p.rect.left, p.rect.top, p.rect.right, p.rect.top + splitter}; break;
        }
        // Every group but the last gets a splitter at its far end along the band; resizeAlong
        // works with such a drag.
        if (!last) {
          if (isVertical(e)) p.lengthSplitter = {p.rect.left, p.rect.bottom - splitter, p.rect.right, p.rect.bottom};
          else p.lengthSplitter = {p.rect.right - splitter, p.rect.top, p.rect.right, p.rect.bottom};
        }
        a.docked.push_back(p);
        used += len;
      }
    }
  }
  a.view = rem;
  return a;
}

// Rectangle an auto-hide group slides out to, over the dock area against its edge. The thickness
// is capped so minView pixels remain, but it is not allowed below min(minThickness, across).
DockBox PaneDockLayout::slideRect(int id, const Arrangement& a) const {
  const DockGroup* g = group(id);
  if (!g) return {};
  const DockBox& r = a.dockArea;
  int across = isVertical(g->edge) ? r.width() : r.height();
  int t = std::max(std::min(g->thickness, across - minView), std::min(minThickness, across));
  switch (g->edge) {
    case DockEdge::left: return {r.left, r.top, r.left + t, r.bottom};
    case DockEdge::right: return {r.right - t, r.top, r.right, r.bottom};
    case DockEdge::top: return {r.left, r.top, r.right, r.top + t};
    case DockEdge::bottom: return {r.left, r.bottom - t, r.right, r.bottom};
  }
  return {};
}

std::vector<DockMarker> PaneDockLayout::markers(const Arrangement& a, int x, int y, int dragged) const {
  std::vector<DockMarker> out;
  const DockBox& r = a.dockArea;
  const int m = markerSize, inset = 8;
  // No markers are offered when the dock area cannot fit three marker sizes in either direction.
  if (r.width() < 3 * m || r.height() < 3 * m) return out;
  int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  auto target = [](DockTarget::Kind k, DockEdge e, int g) {
    DockTarget t;
    t.kind = k;
    t.edge = e;
    t.group = g;
    return t;
  };
  // The four frame-edge markers sit inset pixels inside the dock area, each centred on its side.
  out.push_back({{r.left + inset, cy - m / 2, r.left + inset + m, cy + m / 2}, target(DockTarget::frameEdge, DockEdge::left, 0)});
  out.push_back({{r.right - inset - m, cy - m / 2, r.right - inset, cy + m / 2}, target(DockTarget::frameEdge, DockEdge::right, 0)});
  out.push_back({{cx - m / 2, r.top + inset, cx + m / 2, r.top + inset + m}, target(DockTarget::frameEdge, DockEdge::top, 0)});
  out.push_back({{cx - m / 2, r.bottom - inset - m, cx + m / 2, r.bottom - inset}, target(DockTarget::frameEdge, DockEdge::bottom, 0)});
  // The diamond: over the group under the pointer, else over the view.
  const Placed* under = nullptr;
  // When rects overlap, the last placed rect containing the point wins.
  for (const Placed& p : a.docked)
    if (p.rect.contains(x, y)) under = &p;
  // Over the dragged group itself, only the frame markers are offered.
  if (under && under->group == dragged) return out;
  DockBox over = under ? under->rect : a.view;
  if (!under && !a.view.contains(x, y)) return out;
  int dx = (over.left + over.right) / 2, dy = (over.top + over.bottom) / 2;
  DockTarget::Kind side = under ? DockTarget::groupSide : DockTarget::viewEdge;
  int g = under ? under->group : 0;
  // Side markers sit one marker size plus 2 pixels from the centre in each direction. The centre
  // marker, added only over a group, stands for joining its tabs and carries the trailing true
  // flag.
  out.push_back({{dx - m / 2 - m - 2, dy - m / 2, dx - m / 2 - 2, dy + m / 2}, target(side, DockEdge::left, g)});
  out.push_back({{dx + m / 2 + 2, dy - m / 2, dx + m / 2 + m + 2, dy + m / 2}, target(side, DockEdge::right, g)});
  out.push_back({{dx - m / 2, dy - m / 2 - m - 2, dx + m / 2, dy - m / 2 - 2}, target(side, DockEdge::top, g)});
  out.push_back({{dx - m / 2, dy + m / 2 + 2, dx + m / 2, dy + m / 2 + m + 2}, target(side, DockEdge::bottom, g)});
  if (under) out.push_back({{dx - m / 2, dy - m / 2, dx + m / 2, dy + m / 2}, target(DockTarget::groupTabs, DockEdge::left, g), true});
  return out;
}

// Returns null when no marker contains the point.
const DockMarker* PaneDockLayout::hitMarker(const std::vector<DockMarker>& markers, int x, int y) {
  // The diamond lies over the frame markers in a small frame: it wins.
  for (auto it = markers.rbegin(); it != markers.rend(); ++it)
    if (it->rect.contains(x, y)) return &*it;
  return nullptr;
}

// Drop target for dragging without markers, falling back to floating at floatRect. Outside the
// dock area the result always floats.
DockTarget PaneDockLayout::outlineTarget(const Arrangement& a, int x, int y, int dragged, int captionHeight,
                                         const DockBox& floatRect) const {
  DockTarget t;
  t.kind = DockTarget::floatAt;
  t.rect = floatRect;
  const DockBox& r = a.dockArea;
  if (!r.contains(x, y)) return t;
  // Over a docked group its caption and edges decide; the frame's edges
  // elsewhere.
  for (const Placed& p : a.docked) {
    if (!p.rect.contains(x, y) || p.group == dragged) continue;
    t.group = p.group;
    // The top captionHeight pixels of a group mean joining its tabs.
    if (y < p.rect.top + captionHeight) {
      t.kind = DockTarget::groupTabs;
      return t;
    }
    // Distances to the left, right, top and bottom borders. The smallest picks the side in kEdges
    // order, and ties go to the earlier side.
    int e[4] = {x - p.rect.left, p.rect.right - 1 - x, y - p.rect.top, p.rect.bottom - 1 - y};
    int s = 0;
    for (int i = 1; i < 4; ++i)
      if (e[i] < e[s]) s = i;
    t.kind = DockTarget::groupSide;
    t.edge = kEdges[s];
    return t;
  }
  const int nearEdge = stripThickness;
  int d[4] = {x - r.left, r.right - 1 - x, y - r.top, r.bottom - 1 - y};
  int best = 0;
  for (int i = 1; i < 4; ++i)
    if (d[i] < d[best]) best = i;
  // Within stripThickness pixels of a dock area edge, the group docks to the frame there;
  // otherwise it floats.
  if (d[best] < nearEdge) {
    t.kind = DockTarget::frameEdge;
    t.edge = kEdges[best];
  }
  return t;
}

// Rectangle to highlight for a candidate drop. For tabs it is the target's current rect. For
// docking, the move is tried on a copy and arranged, so this layout is untouched. It is empty when
// the group would not be placed.
DockBox PaneDockLayout::previewRect(int dragged, const DockTarget& target, const DockBox& client,
                                    const std::function<int(uint32_t)>& tabLength) const {
  if (target.kind == DockTarget::floatAt) return target.rect;
  if (target.kind == DockTarget::none) return {};
  if (target.kind == DockTarget::groupTabs) {
    Arrangement a = arrange(client, tabLength);
    const Placed* p = a.find(target.group);
    return p ? p->rect : DockBox{};
  }
  PaneDockLayout copy = *this;
  int id = copy.move(dragged, target);
  Arrangement a = copy.arrange(client, tabLength);
  const Placed* p = a.find(id);
  return p ? p->rect : DockBox{};
}

// ---------------------------------------------------------------- the kept text

std::string PaneDockLayout::toText() const {
  std::ostringstream o;
  // fromText checks this header verbatim. Each group line then holds id, mode, edge, band, order,
  // thickness, weight, the float rect's four sides and the active pane, followed by the panes
  // joined by commas.
  o << "PaneLayout 1\n";
  for (const DockGroup& g : groups_) {
    o << "group " << g.id << ' ' << (int)g.mode << ' ' << (int)g.edge << ' ' << g.band << ' ' << g.order << ' '
      << g.thickness << ' ' << g.weight << ' ' << g.floatRect.left << ' ' << g.floatRect.top << ' ' << g.floatRect.right
      << ' ' << g.floatRect.bottom << ' ' << g.active << ' ';
    for (size_t i = 0; i < g.panes.size(); ++i) o << (i ? "," : "") << g.panes[i];
    o << '\n';
  }
  // One "last" line is written per lastDock_ entry. The "hidden" line is written only when some
  // pane is hidden.
  for (const LastDock& l : lastDock_) o << "last " << l.group << ' ' << (int)l.edge << ' ' << l.thickness << '\n';
  if (!hidden_.empty()) {
    o << "hidden ";
    for (size_t i = 0; i < hidden_.size(); ++i) o << (i ? "," : "") << hidden_[i];
    o << '\n';
  }
  return o.str();
}

namespace {

// A line's words split at single blanks; false for a stray character.
bool words(const std::string& line, std::vector<std::string>* out) {
  // Empty words from a leading or doubled blank are rejected, as is a trailing blank; "a b" gives
  // two words, while "a  b" fails.
  out->clear();
  size_t i = 0;
  while (i < line.size()) {
    size_t j = line.find(' ', i);
    if (j == std::string::npos) j = line.size();
    if (j == i) return false;
    out->push_back(line.substr(i, j - i));
    i = j + 1;
    if (j + 1 == line.size()) return false;  // a trailing blank
  }
  return true;
}

// Accepts an optional minus and at most nine digits, so the value always fits a long. A lone
// minus, an empty string or any other character fails, and the result must lie within low..high.
bool number(const std::string& s, long low, long high, long* out) {
  size_t i = s.size() > 0 && s[0] == '-' ? 1 : 0;
  if (i == s.size() || s.size() - i > 9) return false;
  long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  if (s[0] == '-') v = -v;
  if (v < low || v > high) return false;
  *out = v;
  return true;
}

// Reads comma-separated ids, each 1..65535 and at most 64 of them. An empty item from a leading,
// doubled or trailing comma fails, and so does an empty string.
bool idList(const std::string& s, std::vector<uint32_t>* out) {
  out->clear();
  size_t i = 0;
  while (i <= s.size()) {
    size_t j = s.find(',', i);
    if (j == std::string::npos) j = s.size();
    long v;
    if (!number(s.substr(i, j - i), 1, 65535, &v) || out->size() >= 64) return false;
    out->push_back((uint32_t)v);
    i = j + 1;
  }
  return true;
}

}  // namespace

// Builds a fresh layout in n and assigns it only when all checks pass, so any failure returns
// false with this layout unchanged. knownPanes is the full set of panes, and workAreas go to
// onScreen for floating groups.
bool PaneDockLayout::fromText(const std::string& text, const std::vector<uint32_t>& knownPanes,
                              const std::vector<DockBox>& workAreas) {
  // Texts over 65536 characters are refused before any parsing.
  if (text.size() > 65536) return false;
  PaneDockLayout n;
  std::vector<uint32_t> seen;
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != "PaneLayout 1") return false;
  std::vector<std::string> w;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (!words(line, &w)) return false;
    // A group line has 14 words: the keyword, twelve numbers checked against low and high in the
    // order toText writes them, and the pane list.
    if (w[0] == "group" && w.size() == 14) {
      long v[12];
      static const long low[12] = {1, 0, 0, 0, 0, minThickness, 1, -100000, -100000, -100000, -100000, 1};
      static const long high[12] = {100000, 2, 3, 63, 63, maxThickness, 100000, 100000, 100000, 100000, 100000, 65535};
      for (int k = 0; k < 12; ++k)
        if (!number(w[size_t(k) + 1], low[k], high[k], &v[k])) return false;
      DockGroup g;
      g.id = (int)v[0];
      // Duplicate ids and more than maxGroups groups are refused.
      if (n.group(g.id) || (int)n.groups_.size() >= maxGroups) return false;
      g.mode = (GroupMode)v[1];
      g.edge = (DockEdge)v[2];
      g.band = (int)v[3];
      g.order = (int)v[4];
      g.thickness = (int)v[5];
      g.weight = (int)v[6];
      g.floatRect = {(int)v[7], (int)v[8], (int)v[9], (int)v[10]};
      g.active = (uint32_t)v[11];
      if (!idList(w[13], &g.panes)) return false;
      for (uint32_t p : g.panes) {
        // Each pane must be in knownPanes and may appear in only one group across the text.
        if (!contains(knownPanes, p) || contains(seen, p)) return false;
        seen.push_back(p);
      }
      if (!contains(g.panes, g.active)) return false;
      if (g.mode == GroupMode::floating) {
        if (g.floatRect.width() < minThickness || g.floatRect.height() < minThickness) return false;
        // Floating rects of usable size are passed through onScreen against the work areas.
        g.floatRect = onScreen(g.floatRect, workAreas);
      }
      n.groups_.push_back(g);
    } else if (w[0] == "last" && w.size() == 4) {
      long id, edge, thickness;
      if (!number(w[1], 1, 100000, &id) || !number(w[2], 0, 3, &edge) ||
          !number(w[3], minThickness, maxThickness, &thickness) || n.lastDock_.size() >= maxGroups)
        return false;
      // Entries may name groups absent from the text; the final normalize drops them.
      n.lastDock_.push_back({(int)id, (DockEdge)edge, (int)thickness});
    } else if (w[0] == "hidden" && w.size() == 2) {
      // A later hidden line replaces an earlier one. Hidden panes only need to be in knownPanes.
      if (!idList(w[1], &n.hidden_)) return false;
      for (uint32_t p : n.hidden_)
        if (!contains(knownPanes, p)) return false;
    } else {
      return false;
    }
  }
  // At least one group is required, which also gives the leftover known panes below a group to
  // join.
  if (n.groups_.empty()) return false;
  // Panes the text does not know (a newer program) join the first group.
  for (uint32_t p : knownPanes)
    if (!contains(seen, p)) n.groups_.front().panes.push_back(p);
  // normalize renumbers bands and orders read from the text, which may have gaps, and clamps
  // thickness and weight.
  n.normalize();
  *this = n;
  return true;
}

// Converts to FramePlacement's box type and back, leaving the adjustment itself to
// FramePlacement::onScreen.
DockBox PaneDockLayout::onScreen(const DockBox& r, const std::vector<DockBox>& workAreas) {
  std::vector<FramePlacement::Box> areas;
  for (const DockBox& a : workAreas) areas.push_back({a.left, a.top, a.right, a.bottom});
  FramePlacement::Box b = FramePlacement::onScreen({r.left, r.top, r.right, r.bottom}, areas);
  return {b.left, b.top, b.right, b.bottom};
}

}  // namespace fw
