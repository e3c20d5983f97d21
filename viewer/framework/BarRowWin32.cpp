/*
 * Shows a frame's bars on screen from a BarDockLayout. BarRow is itself the top docking strip and
 * creates three Strip windows for bottom, left and right, which hand their messages back to it.
 * Each added bar gets an Item found by its dock id. layoutBars lays out every side with extents
 * measured from the bar windows and moves the windows into their strips, while floating bars sit
 * in MiniFrame windows. Dragging a gripper runs a modal loop that asks dropTarget and dropRect
 * where the bar lands, draws an outline, then docks or floats it. saveState and loadState keep
 * placements and user toolbars in the profile, and createRow must come first, since layoutBars
 * does nothing without a window.
 */
#include <windowsx.h>

#include <algorithm>
#include <cstdlib>

#include "viewer/framework/CommandIds.h"
#include "viewer/framework/MiniFrame.h"
#include "viewer/framework/Profile.h"
#include "viewer/framework/Toolbar.h"

namespace fw {

namespace {
// Depth a row adds around its bars (half on each side).
constexpr int rowMargin = 4;
// The floating width of a bar in one line.
constexpr int oneLine = 1 << 20;

// A bar the user has not hidden: its own style, not whether the frame is
// on the screen (a frame being destroyed is hidden before its bars are
// saved, and one being made is not shown yet while its bars are laid out).
bool dockBarShown(HWND w) { return w && (GetWindowLongPtrA(w, GWL_STYLE) & WS_VISIBLE) != 0; }

DockableBar::Shape shapeOfSide(BarSide side) {
  return isVerticalSide(side) ? DockableBar::Shape::vertical : DockableBar::Shape::horizontal;
}

RECT screenRectOf(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  return r;
}

// The frame of a rectangle that shows where a dragged bar would go: a
// popup with a hollow region, so it covers nothing inside.
class DragOutline {
 public:
  // The outline lives for one drag as a local of trackDrag, so its window goes away when the drag
  // ends.
  ~DragOutline() {
    if (w_) DestroyWindow(w_);
  }
  // The window is made on first use. An unchanged, visible rect is skipped to avoid flicker on
  // every mouse move. The region is the rect minus a 3-pixel inset, so only a 3-pixel frame is
  // drawn; max(3, ...) keeps the inner rect from turning inside out on tiny sizes.
  void show(const RECT& r) {
    if (!w_)
      w_ = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, "STATIC", "", WS_POPUP | SS_GRAYRECT, 0,
                           0, 0, 0, nullptr, nullptr, moduleHandle(), nullptr);
    if (!w_) return;
    if (EqualRect(&r, &shown_) && IsWindowVisible(w_)) return;
    shown_ = r;
    int width = r.right - r.left, height = r.bottom - r.top;
    HRGN outer = CreateRectRgn(0, 0, width, height);
    HRGN inner = CreateRectRgn(3, 3, std::max(3, width - 3), std::max(3, height - 3));
    CombineRgn(outer, outer, inner, RGN_DIFF);
    DeleteObject(inner);
    SetWindowPos(w_, HWND_TOPMOST, r.left, r.top, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    SetWindowRgn(w_, outer, TRUE);  // the window owns the region now
  }

 private:
  HWND w_ = nullptr;
  RECT shown_{};
};
}  // namespace

// One per added bar. mini is made on the first float and only hidden when the bar docks again, so
// it is reused. floatAt also serves a later double-click, which floats the bar there again.
struct BarRow::Item {
  DockableBar* bar = nullptr;
  ToolBar* toolbar = nullptr;
  bool ownRow = false;
  bool floating = false;
  std::unique_ptr<MiniFrame> mini;
  POINT floatAt{};     // the floating content's top left on the screen
  int floatWidth = 0;  // its lines' width; 0: one line
};

class BarRow::Strip : public ControlBar {
 public:
  explicit Strip(BarRow* site) : site_(site) {}
  // The side is converted by its number, so DockSide and BarSide must number the sides alike.
  int thickness(int length) const override { return site_->sideThickness((BarSide)(int)side_, length); }
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    bool handled = false;
    LRESULT r = site_->stripMessage(this, msg, wParam, lParam, &handled);
    return handled ? r : defaultProc(msg, wParam, lParam);
  }

 private:
  BarRow* site_;
};

BarRow::BarRow() = default;

BarRow::~BarRow() {
  // Floating windows go first; bars still in them come back to the site.
  for (auto& it : items_)
    if (it->mini && it->mini->hwnd()) it->mini->destroy();
}

// The top side is this window itself, and strips_ holds bottom, left and right in that order,
// matching the side-1 index strip() uses. On a failed create, false is returned and the strips
// made so far stay registered.
bool BarRow::createRow(FrameWindow* frame) {
  side_ = DockSide::top;
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  if (!create(0, nullptr, "", style, 0, 0, 0, 0, frame->hwnd(), nullptr)) return false;
  frame->addBar(this);
  const DockSide sides[3] = {DockSide::bottom, DockSide::left, DockSide::right};
  for (int i = 0; i < 3; ++i) {
    strips_[i] = std::make_unique<Strip>(this);
    strips_[i]->setSide(sides[i]);
    if (!strips_[i]->create(0, nullptr, "", style, 0, 0, 0, 0, frame->hwnd(), nullptr)) return false;
    frame->addBar(strips_[i].get());
  }
  return true;
}

ControlBar* BarRow::strip(BarSide side) const {
  if (side == BarSide::top) return const_cast<BarRow*>(this);
  return strips_[(int)side - 1].get();
}

BarSide BarRow::sideOf(const ControlBar* s) const { return (BarSide)(int)s->side(); }

HWND BarRow::stripWindow(BarSide side) const {
  ControlBar* s = strip(side);
  return s ? s->hwnd() : nullptr;
}

// A linear search by dock id. Callbacks keep only the id and look the item up each time, so after
// a bar is removed they find nothing rather than a freed Item.
BarRow::Item* BarRow::item(UINT id) const {
  for (const auto& it : items_)
    if (it->bar->dockId() == id) return it.get();
  return nullptr;
}

// bars_ holds each toolbar once, for the context menu, notifications and saving; addDockable
// itself ignores a bar already added.
void BarRow::addToolbar(ToolBar* bar) {
  if (std::find(bars_.begin(), bars_.end(), bar) == bars_.end()) bars_.push_back(bar);
  addDockable(bar);
}

void BarRow::removeToolbar(ToolBar* bar) {
  bars_.erase(std::remove(bars_.begin(), bars_.end(), bar), bars_.end());
  removeDockable(bar);
}

// Top rows are counted from the outermost while each holds an own-row bar. Example: rows [menu
// (own)] and [tb1] give ownRows 1, so a toolbar joins tb1's row, while an own-row bar gets a new
// row 1 and pushes tb1's row to 2.
void BarRow::addDockable(DockableBar* bar, bool ownRow) {
  if (item(bar->dockId())) return;
  auto it = std::make_unique<Item>();
  it->bar = bar;
  it->toolbar = dynamic_cast<ToolBar*>(bar);
  it->ownRow = ownRow;
  HWND w = bar->dockWindow();
  if (w && hwnd_ && GetParent(w) != hwnd_) SetParent(w, hwnd_);
  // Bars of their own row come before the others at the top; the others
  // join the first row that holds none.
  int ownRows = 0;
  for (const auto& row : dock_.rows(BarSide::top)) {
    bool own = false;
    for (const auto& e : row)
      if (Item* i = item(e.id)) own = own || i->ownRow;
    if (!own) break;
    ++ownRows;
  }
  // The item goes in before docking, so extentOf finds it when layoutBars measures the new bar.
  items_.push_back(std::move(it));
  if (ownRow)
    dock_.dock(bar->dockId(), BarSide::top, ownRows, true, 0);
  else
    dock_.append(bar->dockId(), BarSide::top, ownRows);
  layoutBars();
}

void BarRow::removeDockable(DockableBar* bar) {
  auto found = std::find_if(items_.begin(), items_.end(), [bar](const std::unique_ptr<Item>& i) { return i->bar == bar; });
  if (found == items_.end()) return;
  std::unique_ptr<Item> it = std::move(*found);
  items_.erase(found);
  dock_.remove(bar->dockId());
  HWND w = bar->dockWindow();
  // The window is moved back to the top strip before the Item, and its floating window with it, is
  // released, so the bar window is no longer a child of that window.
  if (w && IsWindow(w) && hwnd_ && GetParent(w) != hwnd_) SetParent(w, hwnd_);
  it.reset();
  layoutBars();
}

ToolBar* BarRow::toolbarById(UINT id) const {
  for (ToolBar* b : bars_)
    if (b->barId() == id) return b;
  return nullptr;
}

// The length includes the gripper drawn before the bar, and the depth includes rowMargin. Example:
// a horizontal 200x22 bar gives length 200 + gripperSize and depth 26.
BarExtent BarRow::dockedExtent(const DockableBar& bar, bool vertical) {
  SIZE s = bar.dockSize(vertical ? DockableBar::Shape::vertical : DockableBar::Shape::horizontal, 0);
  if (vertical) return {(int)s.cy + gripperSize, (int)s.cx + rowMargin};
  return {(int)s.cx + gripperSize, (int)s.cy + rowMargin};
}

// Unknown, floating and hidden bars measure 0, so the layout leaves them out and gives them no
// room.
BarExtent BarRow::extentOf(UINT id, bool vertical) const {
  Item* it = item(id);
  if (!it || it->floating || !dockBarShown(it->bar->dockWindow())) return {};
  return dockedExtent(*it->bar, vertical);
}

// The function captures this, so it must not outlive the BarRow.
BarDockLayout::ExtentOf BarRow::extentFn() const {
  return [this](uint32_t id, bool vertical) { return extentOf(id, vertical); };
}

int BarRow::sideThickness(BarSide side, int length) const {
  return dock_.layoutSide(side, length, extentFn()).thickness;
}

int BarRow::thickness(int length) const { return sideThickness(BarSide::top, length); }

// A floating bar with no width of its own gets oneLine, a width wide enough for every button in
// one line. A docked bar not found in dock_ keeps the top side and so the horizontal shape.
void BarRow::shapeFor(Item& it) {
  if (it.floating) {
    it.bar->setDockShape(DockableBar::Shape::floating, it.floatWidth > 0 ? it.floatWidth : oneLine);
    return;
  }
  BarSide side = BarSide::top;
  dock_.find(it.bar->dockId(), &side, nullptr, nullptr);
  it.bar->setDockShape(shapeOfSide(side), 0);
}

// inLayout_ stops a nested pass: reparenting and moving windows can send WM_SIZE to a strip, whose
// handler calls this again. A strip whose current thickness differs from the laid-out one makes
// the frame recalculate its layout.
void BarRow::layoutBars() {
  if (!hwnd_ || inLayout_) return;
  inLayout_ = true;
  bool thicknessChanged = false;
  for (int s = 0; s < 4; ++s) {
    BarSide side = (BarSide)s;
    ControlBar* st = strip(side);
    if (!st || !st->hwnd()) continue;
    RECT rc = st->clientRect();
    bool vertical = isVerticalSide(side);
    int length = vertical ? rc.bottom : rc.right;
    BarDockLayout::SideLayout lay = dock_.layoutSide(side, length, extentFn());
    for (const BarDockLayout::Placed& p : lay.bars) {
      Item* it = item(p.id);
      if (!it) continue;
      HWND w = it->bar->dockWindow();
      if (GetParent(w) != st->hwnd()) SetParent(w, st->hwnd());
      SIZE sz = it->bar->dockSize(shapeOfSide(side), 0);
      int x = 0, y = 0, inset = rowMargin / 2;
      switch (side) {
        // Bar windows start after their gripper, since along includes it, and sit half the row
        // margin inside the row. Bottom and right count across from the far edge. Example: bottom
        // 60, across 0 and depth 26 put y at 36.
        case BarSide::top: x = p.along + gripperSize, y = p.across + inset; break;
        case BarSide::bottom: x = p.along + gripperSize, y = rc.bottom - p.across - p.depth + inset; break;
        case BarSide::left: x = p.across + inset, y = p.along + gripperSize; break;
        case BarSide::right: x = rc.right - p.across - p.depth + inset, y = p.along + gripperSize; break;
      }
      RECT was;
      GetWindowRect(w, &was);
      // The current position in strip coordinates is compared first, so unchanged bars are not
      // moved or repainted.
      MapWindowPoints(nullptr, st->hwnd(), reinterpret_cast<POINT*>(&was), 2);
      if (was.left != x || was.top != y || was.right - was.left != sz.cx || was.bottom - was.top != sz.cy) {
        // A bar that moves is painted whole: the bits the system would copy
        // include what covered its part outside the row (a short frame's
        // status bar), and its edit boxes would keep them.
        SetWindowPos(w, nullptr, x, y, sz.cx, sz.cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
        RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
      }
    }
    // The whole strip is repainted because grippers are drawn in its background erase.
    InvalidateRect(st->hwnd(), nullptr, TRUE);
    int across = vertical ? rc.right : rc.bottom;
    // A strip with no length yet has not been sized, so its thickness is not compared.
    if (length > 0 && across != lay.thickness) thicknessChanged = true;
  }
  for (auto& it : items_)
    if (it->floating) placeFloating(*it);
  inLayout_ = false;
  if (thicknessChanged && frame_) frame_->recalcLayout();
}

// The floating window's content area is made to fit the bar's floating size, and then the bar
// window is put inside it.
void BarRow::placeFloating(Item& it) {
  if (!it.floating || !it.mini || !it.mini->hwnd()) return;
  HWND w = it.bar->dockWindow();
  if (GetParent(w) != it.mini->hwnd()) SetParent(w, it.mini->hwnd());
  SIZE s = it.bar->dockSize(DockableBar::Shape::floating, it.floatWidth > 0 ? it.floatWidth : oneLine);
  RECT c = it.mini->contentRect();
  if (c.right - c.left != s.cx || c.bottom - c.top != s.cy) {
    bool was = inLayout_;
    inLayout_ = true;  // no second pass from the window's new size
    it.mini->setContentSize(s.cx, s.cy);
    inLayout_ = was;
    c = it.mini->contentRect();
  }
  SetWindowPos(w, nullptr, c.left, c.top, s.cx, s.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The floating window is owned by the frame, or by the strip's parent when there is no frame. If
// creation fails, mini is left null for floatBar to detect.
void BarRow::createMiniFor(Item& it) {
  UINT id = it.bar->dockId();
  it.mini = std::make_unique<MiniFrame>();
  SIZE s = it.bar->dockSize(DockableBar::Shape::floating, it.floatWidth > 0 ? it.floatWidth : oneLine);
  RECT content{it.floatAt.x, it.floatAt.y, it.floatAt.x + s.cx, it.floatAt.y + s.cy};
  if (!it.mini->createMini(frame_ ? frame_->hwnd() : GetParent(hwnd_), it.bar->dockTitle(), content, false)) {
    it.mini.reset();
    return;
  }
  MiniFrame::Callbacks cb;
  // The grab is the pointer's place in the bar window, and started is true so that the outline
  // shows at once.
  cb.dragStart = [this, id](POINT screen, POINT) {
    Item* i = item(id);
    if (!i) return false;
    RECT bar = screenRectOf(i->bar->dockWindow());
    trackDrag(*i, screen, {screen.x - bar.left, screen.y - bar.top}, true);
    return true;
  };
  cb.captionDoubleClick = [this, id] { dockBack(id); };
  if (it.bar->dockClosable())
    cb.close = [this, id] { showToolbar(id, false); };
  else
    it.mini->setClosable(false);
  // Sizes caused by the layout's own setContentSize are ignored; a user's resize becomes the bar's
  // floating width and rewraps its buttons.
  cb.resized = [this, id](int width, int) {
    Item* i = item(id);
    if (inLayout_ || !i || !i->floating) return;
    i->floatWidth = width;
    shapeFor(*i);
    placeFloating(*i);
  };
  // The border snaps to whole lines of buttons; dragging the top or the
  // bottom edge trades width for lines.
  cb.sizing = [this, id](SIZE& content, int edge) {
    Item* i = item(id);
    if (!i) return;
    DockableBar* bar = i->bar;
    // Starting from the one-line width, the width shrinks in 4-pixel steps until the bar is at
    // least as tall as asked. For side edges, the asked width is snapped to what the bar takes at
    // that width.
    if (edge == WMSZ_TOP || edge == WMSZ_BOTTOM) {
      SIZE whole = bar->dockSize(DockableBar::Shape::floating, oneLine);
      for (int w = whole.cx; w > 0; w -= 4) {
        SIZE s = bar->dockSize(DockableBar::Shape::floating, w);
        if (s.cy >= content.cy || w <= 4) {
          content = s;
          return;
        }
      }
    }
    content = bar->dockSize(DockableBar::Shape::floating, content.cx);
  };
  cb.destroying = [this, id] {
    // The frame is going: the bar stays the site's until it is saved.
    Item* i = item(id);
    if (!i || !hwnd_) return;
    HWND w = i->bar->dockWindow();
    if (w && IsWindow(w)) SetParent(w, hwnd_);
  };
  cb.contextMenu = [this](POINT screen) { showContextMenu(screen); };
  it.mini->setCallbacks(cb);
}

// The dock_ entry is kept while floating, so docking back returns the bar to its row. The shape is
// set before the window is made so its size is the floating one. If the window cannot be made, the
// bar goes back to docked.
void BarRow::floatBar(UINT id, POINT at) {
  Item* it = item(id);
  if (!it) return;
  if (!dock_.contains(id)) dock_.append(id);
  it->floating = true;
  it->floatAt = at;
  shapeFor(*it);
  if (!it->mini) createMiniFor(*it);
  if (!it->mini) {
    it->floating = false;
    shapeFor(*it);
    return;
  }
  HWND w = it->bar->dockWindow();
  SetParent(w, it->mini->hwnd());
  it->mini->moveContentTo(at);
  placeFloating(*it);
  // A hidden bar floats in a hidden window; showToolbar shows both later.
  if (dockBarShown(w)) {
    ShowWindow(it->mini->hwnd(), SW_SHOWNA);
    UpdateWindow(it->mini->hwnd());
  }
  layoutBars();
  if (frame_) frame_->recalcLayout();
}

void BarRow::dockBar(UINT id, BarSide side, int row, bool newRow, int offset) {
  Item* it = item(id);
  if (!it) return;
  // drop settles offsets and inserts the bar among the shown bars by its offset before the windows
  // are moved.
  dock_.drop(id, side, row, newRow, offset, extentFn());
  placeDocked(*it, side);
}

// The floating window is hidden, not destroyed, for reuse. The bar is reparented to its strip
// before its shape changes.
void BarRow::placeDocked(Item& it, BarSide side) {
  if (it.floating) {
    it.floating = false;
    if (it.mini && it.mini->hwnd()) ShowWindow(it.mini->hwnd(), SW_HIDE);
    SetParent(it.bar->dockWindow(), strip(side)->hwnd());
  }
  shapeFor(it);
  layoutBars();
  if (frame_) frame_->recalcLayout();
}

// The floating position is kept first, so a later double-click floats the bar there again. Offsets
// are settled, then the bar is docked at its kept row and offset; if it alone held that row,
// dock's renumbering brings it back to the same place.
void BarRow::dockBack(UINT id) {
  Item* it = item(id);
  if (!it || !it->floating) return;
  BarSide side = BarSide::top;
  int row = 0, offset = 0;
  if (!dock_.find(id, &side, &row, &offset)) {
    dock_.append(id);
    dock_.find(id, &side, &row, &offset);
  }
  if (it->mini && it->mini->hwnd()) {
    RECT c = it->mini->contentRect();
    MapWindowPoints(it->mini->hwnd(), nullptr, reinterpret_cast<POINT*>(&c), 1);
    it->floatAt = {c.left, c.top};
  }
  // Back where it was, among the bars as they are now.
  dock_.settle(extentFn());
  dock_.dock(id, side, row, false, offset);
  placeDocked(*it, side);
}

bool BarRow::isFloating(UINT id) const {
  Item* it = item(id);
  return it && it->floating;
}

bool BarRow::dockedAt(UINT id, BarSide* side, int* row) const {
  Item* it = item(id);
  return it && !it->floating && dock_.find(id, side, row, nullptr);
}

MiniFrame* BarRow::floatingWindow(UINT id) const {
  Item* it = item(id);
  return it && it->floating ? it->mini.get() : nullptr;
}

// A hidden bar measures 0, so relaying the sides closes its gap.
void BarRow::showToolbar(UINT id, bool visible) {
  Item* it = item(id);
  if (!it) return;
  ShowWindow(it->bar->dockWindow(), visible ? SW_SHOWNA : SW_HIDE);
  if (it->floating && it->mini && it->mini->hwnd()) ShowWindow(it->mini->hwnd(), visible ? SW_SHOWNA : SW_HIDE);
  layoutBars();
  if (frame_) frame_->recalcLayout();
}

bool BarRow::toolbarVisible(UINT id) const {
  Item* it = item(id);
  return it && dockBarShown(it->bar->dockWindow());
}

// Toolbars update themselves; other docked items are updated only when they are ControlBars.
void BarRow::idleUpdate(FrameWindow* target) {
  for (ToolBar* b : bars_) b->idleUpdate(target);
  // Other bars of the frame (the menu bar) docked or floating here.
  for (const auto& it : items_)
    if (!it->toolbar)
      if (auto* bar = dynamic_cast<ControlBar*>(it->bar)) bar->idleUpdate(target);
}

// The area spans from the left strip's left edge to the right strip's right edge and from the top
// strip's top to the bottom strip's bottom. Each side's row depths come from laying it out at its
// strip's current length.
DockGeometry BarRow::geometry() const {
  DockGeometry g;
  RECT top = screenRectOf(stripWindow(BarSide::top)), bottom = screenRectOf(stripWindow(BarSide::bottom));
  RECT left = screenRectOf(stripWindow(BarSide::left)), right = screenRectOf(stripWindow(BarSide::right));
  g.left = left.left;
  g.top = top.top;
  g.right = right.right;
  g.bottom = bottom.bottom;
  for (int s = 0; s < 4; ++s) {
    RECT r = screenRectOf(stripWindow((BarSide)s));
    int length = isVerticalSide((BarSide)s) ? r.bottom - r.top : r.right - r.left;
    g.rowDepths[s] = dock_.layoutSide((BarSide)s, length, extentFn()).rowDepths;
  }
  return g;
}

RECT BarRow::dropRect(const Item& it, const DropTarget& t, POINT p, POINT grab) const {
  if (t.floating) {
    SIZE s = it.bar->dockSize(DockableBar::Shape::floating, it.floatWidth > 0 ? it.floatWidth : oneLine);
    // The grab is clamped into the bar's floating size so the pointer stays over the content; the
    // 4-pixel border and caption match what floatBar subtracts.
    int gx = std::clamp((int)grab.x, 0, std::max(0, (int)s.cx - 1)), gy = std::clamp((int)grab.y, 0, std::max(0, (int)s.cy - 1));
    RECT content{p.x - gx, p.y - gy, p.x - gx + s.cx, p.y - gy + s.cy};
    // The floating window around it: border and caption.
    return {content.left - 4, content.top - 4 - MiniFrame::captionHeight, content.right + 4, content.bottom + 4};
  }
  // Where the drop puts it: the side laid out with the bar dropped there.
  const UINT id = it.bar->dockId();
  // The dragged bar is given its docked sizes even while it is floating or hidden, where extentOf
  // would give 0 and leave it out of the trial layout.
  const BarExtent h = dockedExtent(*it.bar, false), v = dockedExtent(*it.bar, true);
  auto extent = [&](uint32_t bar, bool vertical) { return bar == id ? (vertical ? v : h) : extentOf(bar, vertical); };
  // The drop is tried on a copy, so the real layout is untouched until the button is released.
  BarDockLayout after = dock_;
  after.drop(id, t.side, t.row, t.newRow, t.offset, extent);
  RECT sr = screenRectOf(stripWindow(t.side));
  const bool vertical = isVerticalSide(t.side);
  int sideLength = vertical ? sr.bottom - sr.top : sr.right - sr.left;
  BarDockLayout::SideLayout lay = after.layoutSide(t.side, sideLength, extent);
  auto placed = std::find_if(lay.bars.begin(), lay.bars.end(), [id](const BarDockLayout::Placed& p) { return p.id == id; });
  if (placed == lay.bars.end()) return {};
  int along = placed->along, across = placed->across, length = placed->length, depth = placed->depth;
  switch (t.side) {
    case BarSide::top: return {sr.left + along, sr.top + across, sr.left + along + length, sr.top + across + depth};
    case BarSide::bottom:
      return {sr.left + along, sr.bottom - across - depth, sr.left + along + length, sr.bottom - across};
    case BarSide::left: return {sr.left + across, sr.top + along, sr.left + across + depth, sr.top + along + length};
    case BarSide::right:
      return {sr.right - across - depth, sr.top + along, sr.right - across, sr.top + along + length};
  }
  return {};
}

void BarRow::trackDrag(Item& it, POINT start, POINT grab, bool started) {
  if (!hwnd_) return;
  UINT id = it.bar->dockId();
  // Where the pointer holds the bar along a horizontal and a vertical
  // side: on its gripper when the bar turns.
  DockableBar::Shape shape = it.floating ? DockableBar::Shape::floating : shapeOfSide([&] {
    BarSide side = BarSide::top;
    dock_.find(id, &side, nullptr, nullptr);
    return side;
  }());
  // Layout positions include the gripper, so the grab along a horizontal side adds gripperSize.
  // When the bar turns to the other shape, the pointer is put mid-gripper. Example: a horizontal
  // bar grabbed at x 50 gives grabH 50 + gripperSize and grabV gripperSize / 2.
  int grabH = shape == DockableBar::Shape::vertical ? gripperSize / 2 : grab.x + gripperSize;
  int grabV = shape == DockableBar::Shape::vertical ? grab.y + gripperSize : gripperSize / 2;
  POINT floatGrab = grab;
  // A vertical bar turns into a floating one of another shape, so the grab is limited to 8 pixels
  // to keep the pointer near the window's corner.
  if (shape == DockableBar::Shape::vertical) floatGrab = {std::min<LONG>(grab.x, 8), std::min<LONG>(grab.y, 8)};
  // Capture on the top strip keeps mouse messages coming to this loop while the pointer is
  // anywhere on the screen.
  SetCapture(hwnd_);
  DragOutline outline;
  bool moved = started, done = false, cancelled = false;
  DropTarget target;
  POINT last = start;
  // The geometry is rebuilt on every update, since rows may have changed.
  auto update = [&](POINT p) {
    last = p;
    bool ctrl = GetKeyState(VK_CONTROL) < 0;
    target = dropTarget(geometry(), {(int)p.x, (int)p.y}, grabH, grabV, ctrl);
    outline.show(dropRect(it, target, p, floatGrab));
  };
  if (moved) update(start);
  while (!done && GetCapture() == hwnd_) {
    MSG m;
    // WM_QUIT is posted again so the outer message loop also ends.
    if (!GetMessageA(&m, nullptr, 0, 0)) {
      PostQuitMessage((int)m.wParam);
      cancelled = true;
      break;
    }
    switch (m.message) {
      case WM_MOUSEMOVE: {
        POINT p = m.pt;
        // A press becomes a drag only past the system drag distance; a click that does not move
        // changes nothing.
        if (!moved && std::abs(p.x - start.x) <= GetSystemMetrics(SM_CXDRAG) &&
            std::abs(p.y - start.y) <= GetSystemMetrics(SM_CYDRAG))
          break;
        moved = true;
        update(p);
        break;
      }
      case WM_LBUTTONUP:
        last = m.pt;
        done = true;
        break;
      case WM_RBUTTONDOWN:
        cancelled = done = true;
        break;
      case WM_KEYDOWN:
      case WM_KEYUP:
        if (m.wParam == VK_ESCAPE) {
          cancelled = done = true;
        } else if (m.wParam == VK_CONTROL && moved) {
          update(last);
        }
        break;
      default:
        TranslateMessage(&m);
        DispatchMessageA(&m);
        break;
    }
  }
  if (GetCapture() == hwnd_) ReleaseCapture();
  // Only a finished, uncancelled drag that moved is applied, after the target is computed once
  // more at the release point.
  if (!done || cancelled || !moved) return;
  update(last);
  if (target.floating) {
    RECT r = dropRect(it, target, last, floatGrab);
    // floatBar takes the content's corner, so the border and caption are taken off the outline
    // rect.
    floatBar(id, {r.left + 4, r.top + 4 + MiniFrame::captionHeight});
  } else {
    dockBar(id, target.side, target.row, target.newRow, target.offset);
  }
}

// Only the gripper band hits: gripperSize before a horizontal bar's left edge or above a vertical
// bar's top edge, for shown bars docked in this strip.
BarRow::Item* BarRow::itemAt(ControlBar* st, POINT client, RECT* gripper) const {
  BarSide side = sideOf(st);
  for (const auto& it : items_) {
    BarSide s;
    if (it->floating || !dock_.find(it->bar->dockId(), &s, nullptr, nullptr) || s != side) continue;
    HWND w = it->bar->dockWindow();
    if (!dockBarShown(w) || GetParent(w) != st->hwnd()) continue;
    RECT r = screenRectOf(w);
    MapWindowPoints(nullptr, st->hwnd(), reinterpret_cast<POINT*>(&r), 2);
    RECT g = isVerticalSide(side) ? RECT{r.left, r.top - gripperSize, r.right, r.top}
                                  : RECT{r.left - gripperSize, r.top, r.left, r.bottom};
    if (PtInRect(&g, client)) {
      if (gripper) *gripper = g;
      return it.get();
    }
  }
  return nullptr;
}

void BarRow::drawGrippers(ControlBar* st, HDC dc) {
  RECT rc = st->clientRect();
  FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
  COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
  BarSide side = sideOf(st);
  for (const auto& it : items_) {
    HWND w = it->bar->dockWindow();
    if (it->floating || !IsWindowVisible(w) || GetParent(w) != st->hwnd()) continue;
    RECT r = screenRectOf(w);
    MapWindowPoints(nullptr, st->hwnd(), reinterpret_cast<POINT*>(&r), 2);
    // Two dotted lines before each bar, across it.
    if (isVerticalSide(side)) {
      for (int x = r.left + 3; x < r.right - 3; x += 3) {
        SetPixel(dc, x, r.top - 6, shadow);
        SetPixel(dc, x + 1, r.top - 4, shadow);
      }
    } else {
      for (int y = r.top + 3; y < r.bottom - 3; y += 3) {
        SetPixel(dc, r.left - 6, y, shadow);
        SetPixel(dc, r.left - 4, y + 1, shadow);
      }
    }
  }
}

// Each toolbar is a checked or unchecked item whose command is its bar id. The first toolbar
// offering a customize command adds it after a separator. tracker_, when set, replaces
// TrackPopupMenu.
void BarRow::showContextMenu(POINT screen) {
  HMENU m = CreatePopupMenu();
  uint32_t customize = 0;
  std::string customizeText;
  for (ToolBar* b : bars_) {
    AppendMenuA(m, MF_STRING | (dockBarShown(b->hwnd()) ? MF_CHECKED : 0), b->barId(), b->title().c_str());
    if (!customize && b->customizeCommand()) {
      customize = b->customizeCommand();
      customizeText = b->customizeText();
    }
  }
  if (customize) {
    AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(m, MF_STRING, customize, customizeText.c_str());
  }
  UINT chosen = tracker_ ? tracker_(m, hwnd_, screen)
                         : (UINT)TrackPopupMenu(m, TPM_RETURNCMD | TPM_NONOTIFY, screen.x, screen.y, 0, hwnd_, nullptr);
  DestroyMenu(m);
  if (!chosen) return;
  // A chosen toolbar id toggles that bar; any other id goes to the frame as a command.
  if (ToolBar* b = toolbarById(chosen)) {
    showToolbar(chosen, !dockBarShown(b->hwnd()));
  } else if (frame_) {
    frame_->routeCommandId(chosen);
  }
}

// The first free id in the user range is taken. Returns nullptr when the range is full or creation
// fails; owned_ keeps the toolbar alive.
ToolBar* BarRow::createUserToolbar(const std::string& name) {
  for (UINT id = wid::userToolbarFirst; id <= wid::userToolbarLast; ++id) {
    if (toolbarById(id)) continue;
    auto bar = std::make_unique<ToolBar>();
    bar->userToolbar_ = true;
    if (!bar->createBar(this, id, {}, name)) return nullptr;
    ToolBar* raw = bar.get();
    owned_.push_back(std::move(bar));
    if (frame_) frame_->onUserToolbarCreated(raw);
    return raw;
  }
  return nullptr;
}

// User toolbar names are saved and their ids joined with commas into one list. A place is written
// for every item, toolbars or not; row, offset and width are clamped to the limits load checks, so
// a saved place reads back.
void BarRow::saveState(Profile& profile) const {
  std::string users;
  for (ToolBar* b : bars_) {
    b->save(profile);
    if (b->isUserToolbar()) {
      profile.writeString("Toolbar-" + std::to_string(b->barId()), "Name", b->title());
      users += (users.empty() ? "" : ",") + std::to_string(b->barId());
    }
  }
  profile.writeString("Toolbars", "User", users);
  for (const auto& it : items_) {
    UINT id = it->bar->dockId();
    HWND w = it->bar->dockWindow();
    BarPlacement p;
    BarSide side = BarSide::top;
    int row = 0, offset = 0;
    if (dock_.find(id, &side, &row, &offset)) {
      p.side = side;
      p.row = std::min(row, BarPlacement::maxRow);
      p.offset = std::min(offset, BarPlacement::maxOffset);
    }
    p.floating = it->floating;
    if (it->floating) {
      // The floating window's live position wins over floatAt, which may be older.
      POINT at = it->floatAt;
      if (it->mini && it->mini->hwnd()) {
        RECT c = it->mini->contentRect();
        MapWindowPoints(it->mini->hwnd(), nullptr, reinterpret_cast<POINT*>(&c), 1);
        at = {c.left, c.top};
      }
      SIZE s = it->bar->dockSize(DockableBar::Shape::floating, it->floatWidth > 0 ? it->floatWidth : oneLine);
      p.floatX = at.x;
      p.floatY = at.y;
      p.floatWidth = std::clamp((int)s.cx, BarPlacement::minFloatWidth, BarPlacement::maxFloatWidth);
    }
    p.visible = dockBarShown(w);
    p.save(profile, id);
  }
}

void BarRow::loadState(Profile& profile) {
  ToolbarLayout users;
  // The comma list is read with ToolbarLayout's text parser. Ids outside the user range, or of
  // existing toolbars, are skipped.
  if (users.fromText(profile.getString("Toolbars", "User")))
    for (uint32_t id : users.buttons()) {
      if (id < wid::userToolbarFirst || id > wid::userToolbarLast || toolbarById(id)) continue;
      auto bar = std::make_unique<ToolBar>();
      bar->userToolbar_ = true;
      std::string name = profile.getString("Toolbar-" + std::to_string(id), "Name", "Custom");
      if (!bar->createBar(this, id, {}, name)) continue;
      owned_.push_back(std::move(bar));
    }
  for (ToolBar* b : bars_) b->load(profile);
  struct Saved {
    Item* item;
    BarPlacement place;
  };
  std::vector<Saved> saved;
  for (const auto& it : items_) {
    UINT id = it->bar->dockId();
    BarPlacement p;
    if (BarPlacement::load(profile, id, &p)) {
      saved.push_back({it.get(), p});
    } else {
      // No place kept (or a broken one): where the program puts it.
      int visible = profile.getInt("Toolbar-" + std::to_string(id), "Visible", 1);
      // Without a kept place, the bar stays where the program put it, but "Visible" still applies,
      // except that a bar that cannot be closed is always shown.
      ShowWindow(it->bar->dockWindow(), visible || !it->bar->dockClosable() ? SW_SHOWNA : SW_HIDE);
    }
  }
  // The rows of each side again, in their saved order, after the rows of
  // bars without a kept place.
  for (const Saved& s : saved) {
    dock_.remove(s.item->bar->dockId());
    // Bars are docked first; those saved as floating are floated again below, after the sides are
    // laid out.
    s.item->floating = false;
  }
  std::stable_sort(saved.begin(), saved.end(), [](const Saved& a, const Saved& b) {
    if (a.place.side != b.place.side) return (int)a.place.side < (int)b.place.side;
    if (a.place.row != b.place.row) return a.place.row < b.place.row;
    return a.place.offset < b.place.offset;
  });
  int lastSide = -1, lastRow = -1, row = 0;
  for (const Saved& s : saved) {
    if ((int)s.place.side != lastSide)
      row = -1;
    // Saved row numbers are closed up per side. Example: saved rows 0, 3, 3 and 7 on one side are
    // docked as rows 0, 1, 1 and 2.
    if ((int)s.place.side != lastSide || s.place.row != lastRow) ++row;
    lastSide = (int)s.place.side;
    lastRow = s.place.row;
    dock_.dock(s.item->bar->dockId(), s.place.side, row, false, s.place.offset);
    // A bar that cannot be closed (the menu bar) is never hidden.
    bool visible = s.place.visible || !s.item->bar->dockClosable();
    ShowWindow(s.item->bar->dockWindow(), visible ? SW_SHOWNA : SW_HIDE);
  }
  for (const auto& it : items_) shapeFor(*it);
  layoutBars();
  // Floating bars, brought onto the screen.
  std::vector<FramePlacement::Box> areas = screenWorkAreas();
  for (const Saved& s : saved) {
    if (!s.place.floating) continue;
    Item& it = *s.item;
    it.floatWidth = s.place.floatWidth;
    it.bar->setDockShape(DockableBar::Shape::floating, it.floatWidth);
    SIZE size = it.bar->dockSize(DockableBar::Shape::floating, it.floatWidth);
    const int border = 4, top = border + MiniFrame::captionHeight;
    // The box is the whole floating window, with border and caption, so that all of it is brought
    // onto a work area.
    FramePlacement::Box box{s.place.floatX - border, s.place.floatY - top, s.place.floatX + (int)size.cx + border,
                            s.place.floatY + (int)size.cy + border};
    box = FramePlacement::onScreen(box, areas);
    // Wider than the work area it lands on: its buttons wrap into lines
    // that fit, and it comes on again at its new size.
    int room = box.right - box.left - 2 * border;
    if (room < size.cx) {
      // Example: content 900 wide with 600 of room sets floatWidth 600; the bar rewraps, is
      // measured again and is placed on the screen once more.
      it.floatWidth = std::max(room, 1);
      it.bar->setDockShape(DockableBar::Shape::floating, it.floatWidth);
      size = it.bar->dockSize(DockableBar::Shape::floating, it.floatWidth);
      box.right = box.left + (int)size.cx + 2 * border;
      box.bottom = box.top + (int)size.cy + top + border;
      box = FramePlacement::onScreen(box, areas);
    }
    floatBar(it.bar->dockId(), {box.left + border, box.top + top});
  }
  if (frame_) frame_->recalcLayout();
}

// This is shared by the top window and the three strips. Commands go to the frame; notifications
// go first to the toolbar that sent them. Unhandled messages are reported back for default
// handling.
LRESULT BarRow::stripMessage(ControlBar* st, UINT msg, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = true;
  switch (msg) {
    case WM_COMMAND:
      if (frame_) return SendMessageA(frame_->hwnd(), msg, wParam, lParam);
      break;
    case WM_NOTIFY: {
      auto* h = reinterpret_cast<NMHDR*>(lParam);
      for (ToolBar* b : bars_) {
        LRESULT result = 0;
        if (b->hwnd() == h->hwndFrom && b->onNotify(h, result)) return result;
      }
      if (frame_) return SendMessageA(frame_->hwnd(), msg, wParam, lParam);
      break;
    }
    case WM_SIZE:
      layoutBars();
      return 0;
    case WM_CONTEXTMENU: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      showContextMenu(p);
      return 0;
    }
    case WM_ERASEBKGND:
      // Returning 1 tells the system the background is erased, since the grippers are painted with
      // it.
      drawGrippers(st, reinterpret_cast<HDC>(wParam));
      return 1;
    case WM_SETCURSOR: {
      POINT p;
      GetCursorPos(&p);
      ScreenToClient(st->hwnd(), &p);
      // The move cursor shows only over a gripper, not over the bar windows themselves.
      if (reinterpret_cast<HWND>(wParam) == st->hwnd() && itemAt(st, p, nullptr)) {
        SetCursor(LoadCursorA(nullptr, IDC_SIZEALL));
        return TRUE;
      }
      break;
    }
    case WM_LBUTTONDOWN: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (Item* it = itemAt(st, p, nullptr)) {
        POINT screen = p;
        ClientToScreen(st->hwnd(), &screen);
        RECT bar = screenRectOf(it->bar->dockWindow());
        // started is false, so the drag begins only once the pointer leaves the drag distance.
        trackDrag(*it, screen, {screen.x - bar.left, screen.y - bar.top}, false);
      }
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (Item* it = itemAt(st, p, nullptr)) {
        // Floats where it is: the bar's content stays under the pointer.
        RECT bar = screenRectOf(it->bar->dockWindow());
        UINT id = it->bar->dockId();
        // A bar that floated before returns to its last floating place; otherwise it floats with
        // its content at the bar's current screen position.
        if (it->floatAt.x || it->floatAt.y)
          floatBar(id, it->floatAt);
        else
          floatBar(id, {bar.left, bar.top});
      }
      return 0;
    }
    default:
      break;
  }
  *handled = false;
  return 0;
}

LRESULT BarRow::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  bool handled = false;
  LRESULT r = stripMessage(this, msg, wParam, lParam, &handled);
  return handled ? r : defaultProc(msg, wParam, lParam);
}

}  // namespace fw
