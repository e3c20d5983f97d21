/*
 * Keeps a record's scroll bars, client origin and visible pages in step with the page layout, and
 * turns bar requests, wheel turns and auto-scroll ticks into bar positions and window scrolls. The
 * layout is computed by computePageLayout for the current page. clientOrigin derives the layout's
 * client position from the bars' present positions, so the helpers built on it see whatever
 * updateScrollBars and the scroll handlers last set. Scrolls that change the largest visible page
 * tell the parent the new page, and bar moves and page turns also send notifyScroll. The shared
 * flag scrollBarBusy keeps updateScrollBars from running inside itself.
 */
#include "viewer/control/ViewScroll.h"

#include <algorithm>
#include <limits>

#include "viewer/control/ControlMessages.h"
#include "viewer/control/ControlState.h"
#include "viewer/control/DocRecord.h"
#include "viewer/control/ViewHost.h"

namespace viewctl {

namespace {

bool continuousLayout(const DocRecord& r) { return r.layoutFlags & layoutContinuous; }
// Only the low two bits name the arrangement; other flag bits, such as layoutContinuous, can be
// set beside it.
bool twoUpLayout(const DocRecord& r) { return (r.layoutFlags & 3) == layoutTwoUp; }
// The bar's highest position.
int32_t barEnd(const ScrollBarState& s) { return std::max(s.min, s.max - std::max(s.page, 1) + 1); }

}  // namespace

// The extent is computed anew on each call; nothing is cached between calls.
LayoutExtent currentExtent(DocRecord& r) {
  LayoutExtent e;
  computePageLayout(r, r.currentPage, &e);
  return e;
}

void updateScrollBars(ViewHost& host, DocRecord& r) {
  ControlState& st = controlState();
  // A call made while one is running returns at once without touching either bar; the flag is
  // cleared only at the end, so both bars are settled before another call can act.
  if (st.scrollBarBusy) return;
  st.scrollBarBusy = true;
  WindowMetrics m;
  host.windowMetrics(r.window, &m);
  ScrollNeeds need = scrollBarNeeds(m, currentExtent(r));
  bool wanted[2] = {need.horizontal, need.vertical};
  int32_t* shown[2] = {&r.hScrollShown, &r.vScrollShown};
  int32_t canvas[2] = {need.canvasWidth, need.canvasHeight};
  int32_t page[2] = {need.pageWidth, need.pageHeight};
  bool changed[2];
  for (int bar = 0; bar < 2; ++bar) {
    // changed is true only when a bar flips between hidden and shown; the record's shown flag is
    // brought up to date at once so later reads agree.
    changed[bar] = (*shown[bar] != 0) != wanted[bar];
    *shown[bar] = wanted[bar] ? 1 : 0;
    // A bar that is not wanted keeps its old range and is only hidden below.
    if (!wanted[bar]) continue;
    ScrollBarState s;
    host.getScrollBar(r.window, bar, &s);
    ScrollBarState was = s;
    s.min = 0;
    s.max = canvas[bar];
    s.page = std::max(page[bar], 0);
    // The position is capped at the canvas size here, and setScrollBar then limits it to the bar's
    // range: canvas 1500, page 600 and an old position 1400 give a stored 1400 that the host
    // brings down to 901.
    s.pos = std::min(s.pos, canvas[bar]);
    // A bar whose range or page changed is drawn again as well: after a
    // resize the system has already painted it with the old values.
    bool moved = s.min != was.min || s.max != was.max || s.page != was.page || s.pos != was.pos;
    host.setScrollBar(r.window, bar, s, changed[bar] || moved);
  }
  // Showing or hiding comes after both bars hold their new values, so a bar that appears does so
  // with its new range and page.
  for (int bar = 0; bar < 2; ++bar)
    if (changed[bar]) host.showScrollBar(r.window, bar, wanted[bar]);
  st.scrollBarBusy = false;
}

ControlPoint clientOrigin(ViewHost& host, DocRecord& r) {
  int32_t cw = 0, ch = 0;
  host.clientSize(r.window, &cw, &ch);
  ScrollBarState h, v;
  int32_t hPos = -1, vPos = -1;
  // A hidden bar, or one the host cannot read, is passed to layoutOrigin as position -1.
  if (r.hScrollShown && host.getScrollBar(r.window, scrollHorizontal, &h)) hPos = h.pos;
  if (r.vScrollShown && host.getScrollBar(r.window, scrollVertical, &v)) vPos = v.pos;
  return layoutOrigin(currentExtent(r), cw, ch, hPos, vPos);
}

ControlRect clientInLayout(ViewHost& host, DocRecord& r) {
  int32_t cw = 0, ch = 0;
  host.clientSize(r.window, &cw, &ch);
  ControlPoint o = clientOrigin(host, r);
  // Example: origin (-100, -300) with an 800 x 600 client area gives the layout rectangle {100,
  // 300, 900, 900}.
  return ControlRect{-o.x, -o.y, cw - o.x, ch - o.y};
}

void refreshVisiblePages(ViewHost& host, DocRecord& r) {
  // Single-page layouts keep currentPage as page turns set it.
  if (!twoUpLayout(r) && !continuousLayout(r)) return;
  ControlRect view = clientInLayout(host, r);
  int32_t first = 0, last = 0;
  visiblePageRange(r, view, &first, &last);
  // first 0 means no page shows; both fields then keep their values.
  if (!first) return;
  r.currentPage = first;
  r.lastVisiblePage = last;
}

int32_t largestVisiblePage(ViewHost& host, DocRecord& r) {
  ControlRect view = clientInLayout(host, r);
  return largestVisiblePage(r, view);
}

ViewAnchor captureAnchor(ViewHost& host, DocRecord& r) {
  ViewAnchor a;
  // Slot positions are used only when they were made with the present layout flags and rotation; a
  // zoom of 0, below 0 or NaN also yields no anchor.
  if (r.layoutFlags != r.positionedFlags || r.rotation != r.positionedRotation || !(r.zoom > 0)) return a;
  int32_t cw = 0, ch = 0;
  host.clientSize(r.window, &cw, &ch);
  if (cw <= 0 || ch <= 0) return a;
  ControlPoint o = clientOrigin(host, r);
  ControlRect view{-o.x, -o.y, cw - o.x, ch - o.y};
  int32_t first = 0, last = 0;
  visiblePageRange(r, view, &first, &last);
  if (!first) return a;
  int32_t page = first;
  int64_t best = -1;
  // Picks the page with the largest overlap with the view: areas are 64-bit because width times
  // height can pass 32 bits, best starts at -1 so a page with no overlap still counts, and on a
  // tie the earlier page stays.
  for (int32_t p = first; p <= last; ++p) {
    const PageSlot& s = r.pageSlots[(size_t)p - 1];
    int64_t w = (int64_t)std::min(s.x + s.width, view.right) - std::max(s.x, view.left);
    int64_t h = (int64_t)std::min(s.y + s.height, view.bottom) - std::max(s.y, view.top);
    int64_t area = w > 0 && h > 0 ? w * h : 0;
    if (area > best) {
      best = area;
      page = p;
    }
  }
  const PageSlot& s = r.pageSlots[(size_t)page - 1];
  if (s.width <= 0 || s.height <= 0) return a;
  int32_t left = o.x + s.x, top = o.y + s.y;
  a.page = page;
  // Example: client width 800 with page left 100 and width 600 gives clientX 400 and fx 0.5; a
  // page top at -250 with height 1000 gives clientY 0 and fy 0.25, while a top at 120 gives
  // clientY 120 and fy 0.
  a.clientX = std::clamp(cw / 2, left, left + s.width);
  a.clientY = std::clamp(0, top, top + s.height);
  a.fx = (double)(a.clientX - left) / s.width;
  a.fy = (double)(a.clientY - top) / s.height;
  return a;
}

void restoreAnchor(ViewHost& host, DocRecord& r, const ViewAnchor& a) {
  if (a.page < 1 || (size_t)a.page > r.pageSlots.size()) return;
  ControlPoint o = clientOrigin(host, r);
  const PageSlot& s = r.pageSlots[(size_t)a.page - 1];
  // Where the same share of the page falls in the new layout; each bar moves by the difference.
  // Example: the point now lands at y 900 but showed at 0, so the vertical position grows by 900,
  // limited to the bar's range.
  int32_t at[2] = {o.x + s.x + (int32_t)(a.fx * s.width), o.y + s.y + (int32_t)(a.fy * s.height)};
  int32_t want[2] = {a.clientX, a.clientY};
  bool shown[2] = {r.hScrollShown != 0, r.vScrollShown != 0};
  for (int bar = 0; bar < 2; ++bar) {
    ScrollBarState b;
    if (!shown[bar] || !host.getScrollBar(r.window, bar, &b)) continue;
    int64_t pos = (int64_t)b.pos + at[bar] - want[bar];
    b.pos = (int32_t)std::clamp<int64_t>(pos, b.min, barEnd(b));
    host.setScrollBar(r.window, bar, b, true);
  }
  // The whole window is repainted rather than scrolled, since both bars may have moved.
  host.invalidate(r.window);
}

namespace {

int32_t lineStep(const DocRecord& r, int bar) {
  // Steps are 30 points across and 60 points down, scaled by zoom/72: at zoom 144 a horizontal
  // step is 60 pixels. With auto-scroll bit 1 set a vertical step is 2 pixels.
  if (bar == scrollHorizontal) return (int32_t)(r.zoom * 30.0f / 72.0f);
  if (r.autoScroll & 1) return 2;
  return (int32_t)(r.zoom * 60.0f / 72.0f);
}

}  // namespace

void handleScrollRequest(ViewHost& host, DocRecord& r, int bar, int request, int32_t trackPos) {
  if (bar == scrollHorizontal ? !r.hScrollShown : !r.vScrollShown) return;
  ScrollBarState s;
  if (!host.getScrollBar(r.window, bar, &s)) return;
  int64_t pos = s.pos;
  int32_t step = lineStep(r, bar);
  switch (request) {
    // Line up stops at 0 here and skips the range clamp below.
    case scrollLineUp: pos = std::max<int64_t>(pos - step, 0); break;
    case scrollLineDown: pos += step; break;
    case scrollPageUp:
    case scrollPageDown:
      // In a continuous vertical layout a page request moves by the distance between two slot
      // tops, counted from the largest visible page; two-up without a horizontal bar moves two
      // pages. Example: from page 3 to 4 with slot tops 2000 and 2900 adds 900.
      if (bar == scrollVertical && continuousLayout(r)) {
        int32_t from = largestVisiblePage(host, r);
        int32_t n = std::max(r.pageCount(), 1);
        int32_t to = request == scrollPageDown ? std::min(from + 1, n) : std::max(from - 1, 1);
        if (twoUpLayout(r) && !r.hScrollShown)
          to = request == scrollPageDown ? std::min(from + 2, n) : std::max(from - 2, 1);
        if (from >= 1 && to >= 1)
          pos += (int64_t)r.pageSlots[(size_t)to - 1].y - r.pageSlots[(size_t)from - 1].y;
      } else {
        // Outside that case a page request moves only one line step.
        pos += request == scrollPageDown ? step : -step;
      }
      break;
    case scrollThumbTrack: pos = trackPos; break;
    case scrollTop: pos = 0; break;
    // The largest int32 is brought down to barEnd by the clamp below.
    case scrollBottom: pos = std::numeric_limits<int32_t>::max(); break;
    // Thumb position, end and unknown requests change nothing.
    default: return;
  }
  if (request != scrollLineUp) pos = std::clamp<int64_t>(pos, s.min, barEnd(s));
  // No scroll and no notification when the position stays, as for line down at the bar's end.
  if (pos == s.pos) return;
  int32_t before = largestVisiblePage(host, r);
  int32_t old = s.pos;
  s.pos = (int32_t)pos;
  // The window scrolls by what the bar really moved, old - now: a move down by 60 shifts the
  // contents up by 60.
  int32_t now = host.setScrollBar(r.window, bar, s, true);
  if (bar == scrollHorizontal)
    host.scrollWindow(r.window, old - now, 0);
  else
    host.scrollWindow(r.window, 0, old - now);
  int32_t after = largestVisiblePage(host, r);
  // Horizontally the largest visible page can change only in two-up; thumb tracking reports the
  // page on every move.
  bool pageShown = bar == scrollHorizontal ? twoUpLayout(r) : (twoUpLayout(r) || continuousLayout(r));
  if (pageShown && (after != before || request == scrollThumbTrack)) notifyParentPage(host, r, after);
  host.notifyParent(r.window, notifyScroll, bar == scrollHorizontal ? 0 : 1);
}

bool handleWheelScroll(ViewHost& host, DocRecord& r, int32_t delta, bool ctrlDown) {
  // Returns false without scrolling in normal mode with tool 4 or Ctrl held, and in display modes
  // other than normal and full screen.
  if (r.displayMode == displayNormal && (r.tool == 4 || ctrlDown)) return false;
  if (r.displayMode != displayNormal && r.displayMode != displayFullScreen) return false;
  bool down = delta <= 0;
  int32_t pageBefore = r.currentPage;
  int32_t largestBefore = largestVisiblePage(host, r);
  if (continuousLayout(r)) {
    handleScrollRequest(host, r, scrollVertical, down ? scrollLineDown : scrollLineUp, 0);
  } else {
    // Outside continuous layouts the wheel first scrolls within the shown pages and turns the page
    // by the low two flag bits only once the bar is at its end or missing; canvas >= s.max asks
    // that the bar's max not exceed the layout's height with both margins.
    int32_t step = r.layoutFlags & 3;
    int32_t n = r.pageCount();
    ScrollBarState s;
    bool bar = r.vScrollShown && host.getScrollBar(r.window, scrollVertical, &s);
    int32_t canvas = currentExtent(r).height + 2 * layoutMargin;
    if (down) {
      if (bar && s.pos < barEnd(s) && canvas >= s.max)
        handleScrollRequest(host, r, scrollVertical, scrollLineDown, 0);
      else if (r.currentPage + step <= n)
        r.currentPage += step;
    } else {
      // With the first page alone in two-up, going back from page 2 lands on page 1, as 2 is not
      // above the step of 2.
      if (bar && s.pos > s.min && canvas >= s.max)
        handleScrollRequest(host, r, scrollVertical, scrollLineUp, 0);
      else if (r.currentPage > step)
        r.currentPage -= step;
      else if (twoUpLayout(r) && (r.layoutFlags & layoutFirstAlone) && r.currentPage == 2)
        r.currentPage = 1;
    }
  }
  bool flipped = r.currentPage != pageBefore;
  if (flipped) {
    refreshControlView(host, r);
    ScrollBarState s;
    if (!continuousLayout(r) && r.vScrollShown && host.getScrollBar(r.window, scrollVertical, &s)) {
      // A forward turn shows the new page from its top, a backward one from its bottom; the host
      // limits the largest int32 to the bar's range.
      s.pos = r.currentPage > pageBefore ? 0 : std::numeric_limits<int32_t>::max();
      host.setScrollBar(r.window, scrollVertical, s, true);
    }
  }
  // Told once the page is laid out: the zoom the parent reads back then (a
  // fit mode's, computed for the new page) is the one drawn.
  int32_t largestAfter = largestVisiblePage(host, r);
  if (largestAfter != largestBefore) notifyParentPage(host, r, largestAfter);
  // Plain scrolls were reported by handleScrollRequest already; only a page turn sends
  // notifyScroll here.
  if (flipped) host.notifyParent(r.window, notifyScroll, 1);
  return true;
}

// autoScroll bits as read here: 0x80 marks the first tick, 4 an upward run, and 2 lets a downward
// run turn at the last page's end.
void autoScrollTick(ViewHost& host, DocRecord& r) {
  ScrollBarState s;
  host.getScrollBar(r.window, scrollVertical, &s);
  // Without a vertical bar the position and range are taken as 0.
  if (!r.vScrollShown) s = ScrollBarState{};
  int32_t p = largestVisiblePage(host, r);
  int32_t canvas = currentExtent(r).height + 2 * layoutMargin;
  bool firstTick = r.autoScroll & 0x80;
  bool up = r.autoScroll & 4;
  auto turn = [&](uint16_t direction) {
    r.autoScroll = direction;
    if (firstTick) {
      r.autoScroll |= 1;  // started at the end: run the other way
    } else {
      // A turn after the first tick hands msgAutoScroll with -2 to the control and reports a
      // scroll to the parent.
      handleControlMessage(host, r.window, msgAutoScroll, (MessageWParam)(intptr_t)-2, 0);
      host.notifyParent(r.window, notifyScroll, 1);
    }
  };
  // At the top of page 1 going up the run turns downward; at the end of the last page going down
  // with bit 2 set it turns upward; anything else takes one wheel step in the run's direction.
  if (p == 1 && s.pos == 0 && up) {
    turn(2);
  } else if (p != r.pageCount() || (canvas >= s.max && s.pos < barEnd(s)) || up || !(r.autoScroll & 2)) {
    handleWheelScroll(host, r, up ? 1 : -1, false);
  } else {
    turn(4);
  }
  // Cleared after each tick, so only the first one turns without sending msgAutoScroll.
  r.autoScroll &= (uint16_t)~0x80;
}

}  // namespace viewctl
