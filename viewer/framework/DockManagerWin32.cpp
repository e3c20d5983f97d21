// The docking panes of one frame as windows: group windows made and
// placed as the layout says, floating windows, auto-hide strips and the
// slid-out pane, the drag with its markers or outline, the kept layout.
#include <algorithm>

#include "viewer/framework/DockFeedback.h"
#include "viewer/framework/DockPane.h"
#include "viewer/framework/LookManager.h"
#include "viewer/framework/MiniFrame.h"
#include "viewer/framework/Profile.h"
#include "viewer/framework/Toolbar.h"

namespace fw {

namespace {

// Convert between RECT and DockBox field by field.
DockBox box(const RECT& r) { return {(int)r.left, (int)r.top, (int)r.right, (int)r.bottom}; }
RECT rect(const DockBox& b) { return {b.left, b.top, b.right, b.bottom}; }

// Appends each monitor's work area; returning TRUE continues the enumeration.
BOOL CALLBACK collectWork(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  if (GetMonitorInfoA(monitor, &mi)) reinterpret_cast<std::vector<DockBox>*>(data)->push_back(box(mi.rcWork));
  return TRUE;
}

// Used to pull floating rectangles onto a screen.
std::vector<DockBox> workAreas() {
  std::vector<DockBox> areas;
  EnumDisplayMonitors(nullptr, nullptr, collectWork, reinterpret_cast<LPARAM>(&areas));
  return areas;
}

// A strip or splitter in the window at r, in the window's coordinates.
RECT relative(const DockBox& b, const DockBox& r) {
  // An empty box stays empty rather than becoming an offset rectangle, so a missing splitter stays
  // absent.
  if (b.empty()) return RECT{};
  return {b.left - r.left, b.top - r.top, b.right - r.left, b.bottom - r.top};
}

// The splitter on the inner side of a group slid out from an edge.
DockBox innerSplitter(DockEdge e, const DockBox& r) {
  // A band one splitter thick along the side facing away from the edge, such as the right side of
  // a group that slides from the left.
  const int s = PaneDockLayout::splitter;
  switch (e) {
    case DockEdge::left: return {r.right - s, r.top, r.right, r.bottom};
    case DockEdge::right: return {r.left, r.top, r.left + s, r.bottom};
    case DockEdge::top: return {r.left, r.bottom - s, r.right, r.bottom};
    case DockEdge::bottom: return {r.left, r.top, r.right, r.top + s};
  }
  return {};
}

// Id of the timer started on the slid-out group's window and killed by slideIn.
constexpr UINT_PTR slideTimer = 1;

}  // namespace

DockManager::DockManager() = default;

// Floating windows still open are destroyed before the maps release their objects.
DockManager::~DockManager() {
  for (auto& f : floats_)
    if (f.second->hwnd()) f.second->destroy();
}

// Registers itself as the frame's pane site; a null frame makes it return false.
bool DockManager::create(MdiChildFrame* frame) {
  frame_ = frame;
  if (frame) frame->setPaneSite(this);
  return frame != nullptr;
}

// A pane already registered is not added again.
void DockManager::registerPane(DockPane* pane) {
  if (std::find(panes_.begin(), panes_.end(), pane) == panes_.end()) panes_.push_back(pane);
}

// Adds the group to the layout by pane id and creates its windows at once through sync; returns
// the layout's group id.
int DockManager::addGroup(const std::vector<DockPane*>& panes, DockEdge edge, int thickness) {
  std::vector<uint32_t> ids;
  for (DockPane* p : panes) ids.push_back(p->paneId());
  int id = layout_.addGroup(ids, edge, thickness);
  sync();
  return id;
}

DockPane* DockManager::pane(uint32_t id) const {
  // Linear search over the registered panes; null for an unknown id.
  for (DockPane* p : panes_)
    if (p->paneId() == id) return p;
  return nullptr;
}

PaneGroup* DockManager::groupWindow(int group) const {
  auto it = groups_.find(group);
  return it == groups_.end() ? nullptr : it->second.get();
}

MiniFrame* DockManager::floatingWindow(int group) const {
  auto it = floats_.find(group);
  return it == floats_.end() ? nullptr : it->second.get();
}

// Indexed by the edge's value; null until arrangeDocked first needs a strip on that edge.
AutoHideStrip* DockManager::strip(DockEdge edge) const { return strips_[(int)edge].get(); }

bool DockManager::smartDocking() const { return currentLook().smartDocking; }

// Measures the title in the stock GUI font on the screen DC and adds 20 before it and 10 after, so
// a 50-pixel title gives 80. An unknown id gets 60.
int DockManager::tabLength(uint32_t id) const {
  DockPane* p = pane(id);
  if (!p) return 60;
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SIZE sz{};
  GetTextExtentPoint32A(dc, p->title().c_str(), (int)p->title().size(), &sz);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return 20 + sz.cx + 10;
}

// Hiding a pane slides its group in when nothing in the group remains shown. Showing a pane makes
// it active and pulls a floating group's rectangle onto a screen. After sync has made the windows,
// an auto-hidden group is slid out with focus.
void DockManager::showPane(DockPane* p, bool visible) {
  uint32_t id = p->paneId();
  int g = layout_.groupOf(id);
  layout_.setPaneVisible(id, visible);
  if (!visible) {
    if (slid_ == g && !layout_.groupShown(g)) slideIn();
    sync();
    return;
  }
  layout_.setActive(id);
  // Where it can be seen: a floating window on a screen, an auto-hidden
  // group slid out.
  if (DockGroup* m = layout_.group(g))
    if (m->mode == GroupMode::floating) m->floatRect = PaneDockLayout::onScreen(m->floatRect, workAreas());
  sync();
  if (const DockGroup* m = layout_.group(g))
    if (m->mode == GroupMode::autoHide) slideOut(g, true);
}

void DockManager::activatePane(DockPane* p) {
  layout_.setActive(p->paneId());
  sync();
}

// Brings the windows in line with layout_ in passes. It creates a PaneGroup for each new group,
// reparents each pane window into its group's window, and retires the windows of vanished groups.
// It then creates, places or removes each group's floating MiniFrame, slides back a group that can
// no longer be slid out, and has the frame recalculate its layout. Does nothing without a frame
// window or once the frame is going.
void DockManager::sync() {
  if (!frame_ || !frame_->hwnd() || frameGoing_) return;
  HWND fw = frame_->hwnd();
  for (const DockGroup& g : layout_.groups()) {
    if (groups_.count(g.id)) continue;
    auto w = std::make_unique<PaneGroup>(this, g.id);
    // A failed creation leaves the group without a window, and the next sync tries again.
    if (!w->create(0, nullptr, "", WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, 0, 0, fw, nullptr)) continue;
    groups_[g.id] = std::move(w);
  }
  for (DockPane* p : panes_) {
    PaneGroup* w = groupWindow(layout_.groupOf(p->paneId()));
    if (w && p->hwnd() && GetParent(p->hwnd()) != w->hwnd()) SetParent(p->hwnd(), w->hwnd());
  }
  // Windows of groups that are gone (their panes moved out above). The
  // drag that emptied a group may run inside its window: the object goes
  // at the next idle pass.
  for (auto it = groups_.begin(); it != groups_.end();) {
    if (layout_.group(it->first)) {
      ++it;
      continue;
    }
    // A retired group can no longer be the slid-out one.
    if (slid_ == it->first) slid_ = 0;
    auto f = floats_.find(it->first);
    if (f != floats_.end()) {
      // The group window goes back to the frame before its MiniFrame is destroyed, so it is not
      // destroyed along with its parent.
      SetParent(it->second->hwnd(), fw);
      f->second->destroy();
      // Objects are kept in the retired lists rather than freed; idleUpdate clears them when no
      // drag runs.
      retiredFloats_.push_back(std::move(f->second));
      floats_.erase(f);
    }
    it->second->destroy();
    retiredGroups_.push_back(std::move(it->second));
    it = groups_.erase(it);
  }
  // Floating windows are owned by the frame's top-level window.
  HWND owner = GetAncestor(fw, GA_ROOT);
  bool active = frame_->isActive();
  for (const DockGroup& g : layout_.groups()) {
    PaneGroup* w = groupWindow(g.id);
    if (!w) continue;
    auto f = floats_.find(g.id);
    if (g.mode == GroupMode::floating) {
      MiniFrame* m = f == floats_.end() ? nullptr : f->second.get();
      if (!m) {
        auto mf = std::make_unique<MiniFrame>();
        if (!mf->createMini(owner, "", rect(g.floatRect))) continue;
        mf->setKeyTarget(fw);  // the document's keys, as in a docked pane
        int id = g.id;
        MiniFrame::Callbacks c;
        // Each callback captures the group id, not a pointer, and looks its windows up again,
        // since sync may replace or retire them.
        c.dragStart = [this, id](POINT screen, POINT grab) {
          MiniFrame* mm = floatingWindow(id);
          RECT wr{};
          if (mm) GetWindowRect(mm->hwnd(), &wr);
          // Pane id 0 drags the whole group, and the float's window size lets it move with the
          // pointer.
          runDrag(id, 0, screen, grab, SIZE{wr.right - wr.left, wr.bottom - wr.top});
          return true;
        };
        c.captionDoubleClick = [this, id] { dockBack(id); };
        c.close = [this, id] {
          // Hides the group's visible panes; the float is then hidden by the same sync, because
          // the group is no longer shown.
          for (uint32_t p : layout_.visiblePanes(id)) layout_.setPaneVisible(p, false);
          sync();
        };
        c.resized = [this, id](int, int) {
          MiniFrame* mm = floatingWindow(id);
          PaneGroup* gw = groupWindow(id);
          if (!mm || !gw) return;
          RECT wr, cr = mm->contentRect();
          GetWindowRect(mm->hwnd(), &wr);
          // The layout keeps the new screen rectangle, so a later sync does not move the window
          // back.
          layout_.setFloatRect(id, box(wr));
          MoveWindow(gw->hwnd(), cr.left, cr.top, cr.right - cr.left, cr.bottom - cr.top, TRUE);
        };
        c.destroying = [this, id] {
          // Its owner goes first: the panes come back to their frame.
          PaneGroup* gw = groupWindow(id);
          if (gw && gw->hwnd() && frame_ && frame_->hwnd()) {
            ShowWindow(gw->hwnd(), SW_HIDE);
            SetParent(gw->hwnd(), frame_->hwnd());
          }
        };
        mf->setCallbacks(std::move(c));
        m = mf.get();
        floats_[g.id] = std::move(mf);
      }
      if (GetParent(w->hwnd()) != m->hwnd()) SetParent(w->hwnd(), m->hwnd());
      // A floating group shows no caption or splitters of its own.
      w->captionShown_ = false;
      w->setSplitters(RECT{}, RECT{});
      DockPane* shown = pane(layout_.shownPane(g.id));
      m->setTitle(shown ? shown->title() : std::string());
      RECT wr;
      GetWindowRect(m->hwnd(), &wr);
      RECT want = rect(g.floatRect);
      if (!EqualRect(&wr, &want))
        SetWindowPos(m->hwnd(), nullptr, want.left, want.top, want.right - want.left, want.bottom - want.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      RECT cr = m->contentRect();
      MoveWindow(w->hwnd(), cr.left, cr.top, cr.right - cr.left, cr.bottom - cr.top, TRUE);
      ShowWindow(w->hwnd(), SW_SHOW);
      // A float is shown only while its document frame is active, and is shown without taking
      // activation.
      bool show = layout_.groupShown(g.id) && active;
      if (show != (IsWindowVisible(m->hwnd()) != FALSE)) ShowWindow(m->hwnd(), show ? SW_SHOWNOACTIVATE : SW_HIDE);
    } else {
      // A group that stopped floating gets its window back from the MiniFrame before the float is
      // destroyed and retired.
      if (f != floats_.end()) {
        ShowWindow(w->hwnd(), SW_HIDE);
        SetParent(w->hwnd(), fw);
        f->second->destroy();
        retiredFloats_.push_back(std::move(f->second));
        floats_.erase(f);
      }
      w->captionShown_ = true;
    }
    w->layoutPanes();
    InvalidateRect(w->hwnd(), nullptr, TRUE);
  }
  // A slid-out group that is gone, no longer auto-hidden, or has nothing shown slides back in.
  if (slid_) {
    const DockGroup* g = layout_.group(slid_);
    if (!g || g->mode != GroupMode::autoHide || !layout_.groupShown(slid_)) slideIn();
  }
  frame_->recalcLayout();
}

// Places docked groups and strips in the frame's area and returns what is left for the view.
// Groups in the arrangement get their rectangles and splitters, and the slid-out auto-hide group
// is placed at its slide rectangle. Every other group window parented to the frame is hidden,
// while floating groups and windows parented elsewhere are skipped. One strip window per edge is
// made on demand and hidden while its edge has no strip.
RECT DockManager::arrangeDocked(const RECT& area) {
  // Kept so that runDrag can arrange its copy of the layout in the same area.
  lastArea_ = area;
  arranged_ = layout_.arrange(box(area), [this](uint32_t p) { return tabLength(p); });
  for (auto& gw : groups_) {
    const DockGroup* g = layout_.group(gw.first);
    PaneGroup* w = gw.second.get();
    if (!g || !w->hwnd() || g->mode == GroupMode::floating || GetParent(w->hwnd()) != frame_->hwnd()) continue;
    if (const PaneDockLayout::Placed* p = arranged_.find(g->id)) {
      w->setSplitters(relative(p->bandSplitter, p->rect), relative(p->lengthSplitter, p->rect));
      SetWindowPos(w->hwnd(), nullptr, p->rect.left, p->rect.top, p->rect.width(), p->rect.height(),
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
      w->layoutPanes();
      InvalidateRect(w->hwnd(), nullptr, TRUE);
    } else if (g->mode == GroupMode::autoHide && slid_ == g->id) {
      DockBox r = layout_.slideRect(g->id, arranged_);
      w->setSplitters(relative(innerSplitter(g->edge, r), r), RECT{});
      SetWindowPos(w->hwnd(), HWND_TOP, r.left, r.top, r.width(), r.height(), SWP_NOACTIVATE | SWP_SHOWWINDOW);
      w->layoutPanes();
    } else {
      ShowWindow(w->hwnd(), SW_HIDE);
    }
  }
  for (int e = 0; e < 4; ++e) {
    const PaneDockLayout::Strip* s = nullptr;
    for (const PaneDockLayout::Strip& st : arranged_.strips)
      if ((int)st.edge == e) s = &st;
    if (!s) {
      if (strips_[e] && strips_[e]->hwnd()) ShowWindow(strips_[e]->hwnd(), SW_HIDE);
      continue;
    }
    if (!strips_[e]) {
      strips_[e] = std::make_unique<AutoHideStrip>(this, (DockEdge)e);
      strips_[e]->create(0, nullptr, "", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0, frame_->hwnd(), nullptr);
    }
    std::vector<PaneDockLayout::StripTab> tabs = s->tabs;
    // Tabs are moved into the strip's own client coordinates, as AutoHideStrip expects.
    for (PaneDockLayout::StripTab& t : tabs) t.rect = box(relative(t.rect, s->rect));
    strips_[e]->setTabs(tabs);
    SetWindowPos(strips_[e]->hwnd(), nullptr, s->rect.left, s->rect.top, s->rect.width(), s->rect.height(),
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  }
  return rect(arranged_.view);
}

// Retired objects are freed here, but never during a drag.
void DockManager::idleUpdate() {
  if (!dragging_) {
    retiredGroups_.clear();
    retiredFloats_.clear();
  }
  bool active = frame_ && frame_->isActive();
  for (auto& gw : groups_) {
    PaneGroup* w = gw.second.get();
    if (!w->hwnd()) continue;
    MiniFrame* m = floatingWindow(gw.first);
    if (m && m->hwnd()) {
      // Floating panes show with their document window only.
      bool show = active && layout_.groupShown(gw.first);
      if (show != (IsWindowVisible(m->hwnd()) != FALSE)) ShowWindow(m->hwnd(), show ? SW_SHOWNOACTIVATE : SW_HIDE);
    }
    if (!IsWindowVisible(w->hwnd())) continue;
    // Only the active pane of a visible group updates, and its toolbar is updated against the
    // frame.
    if (DockPane* p = w->activePane()) {
      p->onIdleUpdate();
      if (ToolBar* tb = p->paneToolBar()) tb->idleUpdate(frame_);
    }
  }
}

// ---------------------------------------------------------------- user's moves

void DockManager::moveGroup(int group, const DockTarget& target) {
  // A slid-out group is slid in first, so its window is not left over the view after the move.
  if (slid_ == group) slideIn();
  layout_.move(group, target);
  sync();
}

// Uses the group's last float rectangle. Failing that, it takes the current window rectangle,
// clamps it to 120 to 400 wide and 120 to 500 high, and offsets it 20 down and right, so a 600x80
// docked group floats as 400x120. The result is pulled onto a work area.
void DockManager::floatGroup(int group) {
  PaneGroup* w = groupWindow(group);
  const DockGroup* g = layout_.group(group);
  if (!w || !g) return;
  DockBox r = g->floatRect;
  if (r.empty()) {
    RECT wr;
    GetWindowRect(w->hwnd(), &wr);
    r = box(wr);
    r.right = r.left + std::clamp(r.width(), 120, 400);
    r.bottom = r.top + std::clamp(r.height(), 120, 500);
    r.left += 20, r.right += 20, r.top += 20, r.bottom += 20;
  }
  DockTarget t;
  t.kind = DockTarget::floatAt;
  t.rect = PaneDockLayout::onScreen(r, workAreas());
  moveGroup(group, t);
}

// Slid in first so the window is not left showing when the group's mode changes.
void DockManager::setAutoHide(int group, bool on) {
  if (slid_ == group) slideIn();
  layout_.setAutoHide(group, on);
  sync();
}

void DockManager::dockBack(int group) {
  layout_.dockBack(group);
  sync();
}

// Only an auto-hidden group with something shown slides out, and any other slid-out group is slid
// in first. A newly slid group is drawn at three growing sizes, 15 ms apart, before taking its
// full rectangle. A 100 ms timer is then started on its window.
void DockManager::slideOut(int group, bool focus) {
  const DockGroup* g = layout_.group(group);
  PaneGroup* w = groupWindow(group);
  if (!g || !w || g->mode != GroupMode::autoHide || !layout_.groupShown(group)) return;
  if (slid_ && slid_ != group) slideIn();
  DockBox r = layout_.slideRect(group, arranged_);
  w->setSplitters(relative(innerSplitter(g->edge, r), r), RECT{});
  if (slid_ != group) {
    // Out from the edge in a few steps.
    for (int step = 1; step < 4; ++step) {
      DockBox s = r;
      // Left and right groups grow in width, top and bottom ones in height: a 200-pixel left group
      // shows 50, 100 and 150, then 200.
      int part = (isVertical(g->edge) ? r.width() : r.height()) * step / 4;
      switch (g->edge) {
        case DockEdge::left: s.right = s.left + part; break;
        case DockEdge::right: s.left = s.right - part; break;
        case DockEdge::top: s.bottom = s.top + part; break;
        case DockEdge::bottom: s.top = s.bottom - part; break;
      }
      SetWindowPos(w->hwnd(), HWND_TOP, s.left, s.top, s.width(), s.height(), SWP_NOACTIVATE | SWP_SHOWWINDOW);
      UpdateWindow(w->hwnd());
      Sleep(15);
    }
  }
  // Set only after the animation, so the test above still saw the previous value.
  slid_ = group;
  SetWindowPos(w->hwnd(), HWND_TOP, r.left, r.top, r.width(), r.height(), SWP_NOACTIVATE | SWP_SHOWWINDOW);
  w->layoutPanes();
  InvalidateRect(w->hwnd(), nullptr, TRUE);
  SetTimer(w->hwnd(), slideTimer, 100, nullptr);
  if (focus)
    if (DockPane* p = w->activePane()) {
      // Focus goes to the pane's first child other than its toolbar, or to the pane itself when
      // there is no such child.
      HWND c = GetWindow(p->hwnd(), GW_CHILD);
      // The pane's content rather than its toolbar.
      if (p->paneToolBar() && c == p->paneToolBar()->hwnd()) c = GetWindow(c, GW_HWNDNEXT);
      SetFocus(c ? c : p->hwnd());
    }
}

// slid_ is cleared even when the window is gone. The window is hidden only while its group is
// still auto-hidden, and focus inside it moves to the frame's active view.
void DockManager::slideIn() {
  if (!slid_) return;
  PaneGroup* w = groupWindow(slid_);
  const DockGroup* g = layout_.group(slid_);
  slid_ = 0;
  if (!w || !w->hwnd()) return;
  KillTimer(w->hwnd(), slideTimer);
  if (g && g->mode == GroupMode::autoHide) {
    HWND focus = GetFocus();
    bool hadFocus = focus && (focus == w->hwnd() || IsChild(w->hwnd(), focus));
    ShowWindow(w->hwnd(), SW_HIDE);
    if (hadFocus && frame_ && frame_->activeView()) SetFocus(frame_->activeView()->hwnd());
  }
}

// Slides in only when no drag runs, the splitter is not captured, the pointer is over neither the
// window nor its strip tab, and focus is outside the group.
void DockManager::checkSlide() {
  if (!slid_ || dragging_) return;
  PaneGroup* w = groupWindow(slid_);
  if (!w || !w->hwnd()) return;
  if (GetCapture() == w->hwnd()) return;  // its splitter is being dragged
  POINT p;
  GetCursorPos(&p);
  RECT wr;
  GetWindowRect(w->hwnd(), &wr);
  if (PtInRect(&wr, p)) return;
  const DockGroup* g = layout_.group(slid_);
  if (g)
    if (AutoHideStrip* s = strip(g->edge))
      if (s->hwnd()) {
        POINT c = p;
        // Strip tabs are in strip client coordinates, so the pointer is converted first.
        ScreenToClient(s->hwnd(), &c);
        for (const PaneDockLayout::StripTab& t : s->tabs())
          if (t.group == slid_ && t.rect.contains(c.x, c.y)) return;
      }
  HWND focus = GetFocus();
  if (focus && (focus == w->hwnd() || IsChild(w->hwnd(), focus))) return;
  slideIn();
}

// ---------------------------------------------------------------- the drag

void DockManager::runDrag(int gid, uint32_t paneId, POINT at, POINT grab, SIZE size) {
  // Runs the drag in its own message loop. A floating group moves its MiniFrame with the pointer,
  // while a tab drag or a docked group shows an outline instead. The target is found on a copy, so
  // layout_ changes only at the drop. Escape, the right button, lost capture or WM_QUIT cancel the
  // drag. grab is the pointer's offset in the dragged rectangle, and size is that rectangle's
  // size.
  const DockGroup* g = layout_.group(gid);
  PaneGroup* gw = groupWindow(gid);
  // Ignored while another drag runs, or without the frame, the group or its window.
  if (dragging_ || !frame_ || !frame_->hwnd() || !g || !gw) return;
  // Dragging the tab of a lone pane drags its whole group.
  if (paneId && g->panes.size() < 2) paneId = 0;
  if (slid_) slideIn();
  // A floating group moves with the pointer; anything else leaves an
  // outline where it would go.
  MiniFrame* mini = paneId ? nullptr : floatingWindow(gid);
  HWND capture = mini ? mini->hwnd() : gw->hwnd();
  HWND fw = frame_->hwnd();
  RECT startRect{};
  if (mini) GetWindowRect(mini->hwnd(), &startRect);
  // The drag works on a copy in which a pane dragged by its tab has left
  // its group already.
  PaneDockLayout work = layout_;
  // A tab drag follows the new group that detach returns in the copy; otherwise the group itself
  // is followed.
  int dragged = paneId ? work.detach(paneId, DockBox{0, 0, size.cx, size.cy}) : gid;
  const DockBox client = box(lastArea_);
  auto tl = [this](uint32_t p) { return tabLength(p); };
  // Arranged once, since the copy does not change during the drag.
  const PaneDockLayout::Arrangement a = work.arrange(client, tl);
  const bool smart = smartDocking();
  DockFeedback feedback;
  DockTarget target;
  auto update = [&](POINT p) {
    // The screen rectangle the dragged window would take: a pointer at (500,300) with grab (10,5)
    // and size 200x150 gives (490,295)-(690,445).
    RECT fr{p.x - grab.x, p.y - grab.y, p.x - grab.x + size.cx, p.y - grab.y + size.cy};
    if (mini) SetWindowPos(mini->hwnd(), nullptr, fr.left, fr.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    POINT c = p;
    ScreenToClient(fw, &c);
    DockTarget t;
    t.kind = DockTarget::floatAt;
    t.rect = box(fr);
    std::vector<DockFeedback::Marker> shown;
    if (smart) {
      // Markers come in frame client coordinates and are mapped to the screen for display; the hit
      // marker is lit and its target used.
      std::vector<DockMarker> ms = work.markers(a, c.x, c.y, dragged);
      const DockMarker* hit = PaneDockLayout::hitMarker(ms, c.x, c.y);
      if (hit) t = hit->target;
      for (const DockMarker& m : ms) {
        RECT r = rect(m.rect);
        MapWindowPoints(fw, nullptr, reinterpret_cast<POINT*>(&r), 2);
        // A centre marker shows kind 4; the others use their target edge's value as their kind.
        shown.push_back({r, m.centre ? 4 : (int)m.target.edge, hit == &m});
      }
    } else {
      t = work.outlineTarget(a, c.x, c.y, dragged, PaneGroup::captionHeight, box(fr));
    }
    target = t;
    feedback.showMarkers(shown);
    RECT outline{};
    // A docking target previews where the group would land. A float target outlines fr only when
    // no MiniFrame is already following the pointer.
    if (t.kind != DockTarget::floatAt) {
      outline = rect(work.previewRect(dragged, t, client, tl));
      MapWindowPoints(fw, nullptr, reinterpret_cast<POINT*>(&outline), 2);
    } else if (!mini) {
      outline = fr;
    }
    feedback.showOutline(outline);
  };
  // dragging_ keeps idleUpdate from freeing retired windows and checkSlide from sliding while the
  // loop runs.
  dragging_ = true;
  SetCapture(capture);
  update(at);
  bool cancelled = false;
  for (bool done = false; !done;) {
    MSG m;
    // WM_QUIT is posted again so that the outer loop still ends, and the drag counts as cancelled.
    if (!GetMessageA(&m, nullptr, 0, 0)) {
      PostQuitMessage((int)m.wParam);
      cancelled = true;
      break;
    }
    // Losing capture to anything else cancels the drag.
    if (GetCapture() != capture) {
      cancelled = true;
      break;
    }
    switch (m.message) {
      case WM_MOUSEMOVE:
        update(m.pt);
        break;
      case WM_LBUTTONUP:
        update(m.pt);
        done = true;
        break;
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        if (m.wParam == VK_ESCAPE) cancelled = done = true;
        break;
      case WM_RBUTTONDOWN:
        cancelled = done = true;
        break;
      // Key releases, characters and extra left presses are swallowed; other messages, such as
      // paint and timers, are dispatched as usual.
      case WM_KEYUP:
      case WM_SYSKEYUP:
      case WM_CHAR:
      case WM_LBUTTONDOWN:
        break;
      default:
        TranslateMessage(&m);
        DispatchMessageA(&m);
        break;
    }
  }
  // Capture is released only if it is still held, and the feedback is hidden before the layout
  // changes.
  if (GetCapture() == capture) ReleaseCapture();
  feedback.hide();
  dragging_ = false;
  if (cancelled) {
    // A cancelled floating drag puts the window back where it started.
    if (mini && mini->hwnd())
      SetWindowPos(mini->hwnd(), nullptr, startRect.left, startRect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  if (paneId) {
    // The pane leaves its group in the real layout only now. A float drop uses the dropped
    // rectangle; otherwise the new group is moved to the target.
    int moved = layout_.detach(paneId, target.kind == DockTarget::floatAt ? target.rect : DockBox{0, 0, size.cx, size.cy});
    if (target.kind != DockTarget::floatAt) layout_.move(moved, target);
    else layout_.setFloatRect(moved, target.rect);
  } else {
    layout_.move(gid, target);
  }
  sync();
  if (mini && layout_.group(gid) && layout_.group(gid)->mode == GroupMode::floating) {
    // Dropped where no marker was: it stays where it was let go.
    RECT wr;
    if (MiniFrame* still = floatingWindow(gid)) {
      GetWindowRect(still->hwnd(), &wr);
      layout_.setFloatRect(gid, box(wr));
    }
  }
}

// ---------------------------------------------------------------- the kept layout

void DockManager::saveState(Profile& profile, const std::string& section) const {
  // The whole layout is kept as one text value under the key Layout.
  profile.writeString(section, "Layout", layout_.toText());
}

// Only a non-empty value that parses against the registered pane ids and current work areas
// replaces the layout. Parsing into a copy leaves layout_ unchanged on failure.
bool DockManager::loadState(Profile& profile, const std::string& section) {
  std::string text = profile.getString(section, "Layout");
  if (text.empty()) return false;
  std::vector<uint32_t> known;
  for (DockPane* p : panes_) known.push_back(p->paneId());
  PaneDockLayout read = layout_;
  if (!read.fromText(text, known, workAreas())) return false;
  layout_ = read;
  sync();
  return true;
}

// The slid-out group goes in, and frameGoing_ stops every later sync. Each float's group window
// then returns to the frame before the float is destroyed.
void DockManager::frameDestroying() {
  slideIn();
  frameGoing_ = true;
  // Floating groups come home, so that their panes go with the frame.
  for (auto& f : floats_) {
    PaneGroup* w = groupWindow(f.first);
    if (w && w->hwnd() && frame_ && frame_->hwnd()) {
      ShowWindow(w->hwnd(), SW_HIDE);
      SetParent(w->hwnd(), frame_->hwnd());
    }
    if (f.second->hwnd()) f.second->destroy();
  }
}

}  // namespace fw
