/*
 * Turns each control message for a window into work on the document record that window shows,
 * found in the shared record list of controlState(). Attach and detach link a record to a window;
 * attach makes a copy when the record is already shown in another window. Most other messages read
 * or replace one record setting and return the previous value. Page and zoom changes go through
 * refreshControlView, which lays the pages out and sets the scroll bars, before the bars are
 * placed on the page's slot. Failures store an error code with setControlLastError and return the
 * message's failure result.
 */
#include "viewer/control/ControlMessages.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

#include "engine/front/PDFFile.h"
#include "viewer/control/ControlState.h"
#include "viewer/control/DocRecord.h"
#include "viewer/control/HandleApi.h"
#include "viewer/control/LinkHandling.h"
#include "viewer/control/PageLayout.h"
#include "viewer/control/PrintLayout.h"
#include "viewer/control/ViewHost.h"
#include "viewer/control/ViewFind.h"
#include "viewer/control/ViewScroll.h"
#include "viewer/control/ViewSelection.h"

namespace viewctl {

namespace {

// Timer id for the auto-scroll message; killTimer must use the same id that setTimer used to stop
// the timer.
constexpr uint32_t autoScrollTimer = 110;

// Signed 32-bit view of a message argument (callers pass ints through the
// pointer-sized arguments).
int32_t asInt(MessageWParam v) { return (int32_t)(uint32_t)v; }
// Both overloads keep the low 32 bits, so a wParam of 0xFFFFFFFF reads as -1, which the -1 checks
// of the rotation and link option messages rely on.
int32_t asInt(MessageLParam v) { return (int32_t)v; }

// Stores the error code for the caller to read and passes the failure result through, so each
// failing branch is a single return.
MessageResult failWith(uint32_t code, MessageResult result) {
  setControlLastError(code);
  return result;
}

// Page wParam limited to the page count: 0 gives 1, above the count (and
// negative numbers, taken as unsigned) the last page.
int32_t limitPage(const DocRecord& r, MessageWParam wParam) {
  // At least 1, so a document with no pages still gives page 1. Example with 5 pages: wParam 9
  // gives 5 and wParam 0 gives 1. A negative page in wParam is a huge unsigned number, so it also
  // gives 5.
  uint64_t n = (uint64_t)std::max(r.pageCount(), 1);
  uint64_t page = wParam;
  if (page == 0) return 1;
  return (int32_t)std::min(page, n);
}

// A scroll position from a point of the layout (within 32 bits).
int32_t slotPosition(double v) { return (int32_t)std::clamp(v, (double)INT32_MIN, (double)INT32_MAX); }

// Only the four right angles pass; callers handle -1 as a read-only request before this check.
bool validRotation(int32_t degrees) { return degrees == 0 || degrees == 90 || degrees == 180 || degrees == 270; }

}  // namespace

void refreshControlView(ViewHost& host, DocRecord& r) {
  // A fit zoom that changes with the window keeps the point shown.
  float before = r.zoom;
  ViewAnchor anchor;
  // Modes -2 to -4 are fit modes. The anchor is captured before computeFitZoom changes the zoom so
  // that restoreAnchor can bring the same point back. Modes 0 and -1 keep the stored zoom.
  if (r.zoomMode < -1) {
    anchor = captureAnchor(host, r);
    WindowMetrics m;
    host.windowMetrics(r.window, &m);
    computeFitZoom(r, m);
  }
  // A zero, negative or NaN zoom falls back to 72, because !(x > 0) is also true for NaN.
  if (!(r.zoom > 0)) r.zoom = 72.0f;
  updateScrollBars(host, r);
  // Restored after the scroll bars are updated for the new zoom, and only when the zoom actually
  // changed.
  if (r.zoom != before) restoreAnchor(host, r, anchor);
  // Records the flags and rotation that the current layout was made with.
  r.positionedFlags = r.layoutFlags;
  r.positionedRotation = r.rotation;
  host.invalidate(r.window);
}

// The record argument is ignored; the cancel flag belongs to the shared control state.
int printCancelCheck(void*) { return controlState().printCancelRequested.load() ? 1 : 0; }

namespace {

MessageResult goToPage(ViewHost& host, DocRecord& r, MessageWParam wParam, int32_t zoomArg) {
  // The page shown before the move is the result, also when the new page has no slot.
  int32_t previous = r.currentPage;
  int32_t page = limitPage(r, wParam);
  // A zoom the caller sets is taken as it is; only a layout too large for
  // the control's coordinates lowers it (computePageLayout).
  if (zoomArg > 0) {
    r.zoomMode = 0;
    r.zoom = (float)zoomArg;
  } else if (zoomArg == -1) {
    r.zoom = 72.0f;
    r.zoomMode = -1;
  } else if (zoomArg >= -4 && zoomArg <= -2) {
    r.zoomMode = zoomArg;
  }
  bool continuous = r.layoutFlags & layoutContinuous;
  // In continuous layout the current page is set only when none is set yet; the scroll positions
  // set below move to the page instead.
  if (!continuous || r.currentPage == 0) r.currentPage = page;
  refreshControlView(host, r);
  // A page without a slot cannot be scrolled to, so only the previous page is returned.
  if ((size_t)page > r.pageSlots.size()) return previous;
  // The page from its top-left corner.
  const PageSlot& slot = r.pageSlots[(size_t)page - 1];
  // The horizontal position is the slot's x in continuous or two-up layout, else 0. The vertical
  // position is the slot's y only in continuous layout. Example: page 3 in continuous layout with
  // its slot at (10, 2400) gives bar positions 10 and 2400.
  int32_t positions[2] = {continuous || (r.layoutFlags & 3) == layoutTwoUp ? slot.x : 0, continuous ? slot.y : 0};
  bool shown[2] = {r.hScrollShown != 0, r.vScrollShown != 0};
  for (int bar = 0; bar < 2; ++bar) {
    ScrollBarState s;
    // Setting a hidden bar would show it again with its old range.
    if (!shown[bar] || !host.getScrollBar(r.window, bar, &s)) continue;
    s.pos = positions[bar];
    host.setScrollBar(r.window, bar, s, true);
  }
  // After the bars move, continuous layout may show other pages, so its visible pages are
  // refreshed.
  if (continuous) refreshVisiblePages(host, r);
  notifyParentPage(host, r, page);
  return previous;
}

MessageResult attach(ViewHost& host, WindowRef w, MessageLParam lParam) {
  ControlState& st = controlState();
  // lParam carries the document handle. An unknown handle fails with errNotOpen and result 0.
  DocRecord* r = st.docs.findByHandle(reinterpret_cast<DocHandle>(lParam));
  if (!r) return failWith(errNotOpen, 0);
  // One window shows one record: a record still attached here goes first.
  if (st.docs.findByWindow(w)) detachWindow(host, w);
  // A record that no window shows is used itself. A record already in a window gets a reset copy
  // linked right after it, and the copy is attached instead.
  if (!r->window) {
    r->currentPage = 1;
  } else {
    DocRecord* copy = makeResetCopy(*r);
    st.docs.insertAfter(r, copy);
    r = copy;
  }
  // Each attach resets the view settings to these defaults, also for a record reused after a
  // detach.
  r->layoutFlags = layoutSinglePage | layoutVerticalGap | layoutHorizontalGap;
  r->displayMode = displayNormal;
  r->autoScroll = 2;
  r->linkOptions = 7;
  r->pageSlots.clear();
  // One slot per page; a negative page count gives none.
  r->pageSlots.resize((size_t)std::max(r->pageCount(), 0));
  r->clearPageSelections();
  r->borderSides = 15;
  r->tool = 1;
  r->window = w;
  r->document->startRendering(255, 255, 255);
  // The bars are set here only when a zoom is already known. Otherwise refreshControlView later
  // sets 72 and then the bars.
  if (r->zoom > 0) updateScrollBars(host, *r);
  return 1;
}

MessageResult pagePointMessage(ViewHost& host, DocRecord& r, uint32_t msg, MessageWParam wParam,
                               MessageLParam lParam) {
  // The point is read from and written back to lParam in place.
  if (!lParam) return failWith(errInvalidParameter, -1);
  if (!r.validPage(wParam)) return failWith(errBadPage, -1);
  int32_t page = asInt(wParam);
  ControlPoint* pt = reinterpret_cast<ControlPoint*>(lParam);
  ControlPoint origin = clientOrigin(host, r);
  const PageSlot& slot = r.pageSlots[(size_t)page - 1];
  // Device coordinates are relative to the page slot, and the slot is relative to the client
  // origin. Both offsets are added going to the client and subtracted coming back. Example: device
  // (30, 40), slot (0, 900) and origin (-5, -800) give client (25, 140).
  if (msg == msgPageToClient) {
    int dx = 0, dy = 0;
    if (!r.document->userToDevice(page, r.zoom, renderRotation(r), pt->x, pt->y, &dx, &dy))
      return failWith(errBadPage, -1);
    pt->x = dx + slot.x + origin.x;
    pt->y = dy + slot.y + origin.y;
  } else {
    double ux = 0, uy = 0;
    if (!r.document->deviceToUser(page, r.zoom, renderRotation(r), pt->x - origin.x - slot.x,
                                  pt->y - origin.y - slot.y, &ux, &uy))
      return failWith(errBadPage, -1);
    // User coordinates are truncated toward zero to fit the integer point.
    pt->x = (int32_t)ux;
    pt->y = (int32_t)uy;
  }
  return 0;
}

MessageResult visiblePart(ViewHost& host, DocRecord& r, MessageWParam wParam, MessageLParam lParam) {
  if (!r.validPage(wParam)) return failWith(errBadPage, -1);
  if (!lParam) return failWith(errInvalidParameter, -1);
  ControlRect* out = reinterpret_cast<ControlRect*>(lParam);
  *out = ControlRect{0, 0, 0, 0};
  int32_t page = asInt(wParam);
  // The client area in layout coordinates, intersected with the page slot below.
  ControlRect v = clientInLayout(host, r);
  const PageSlot& s = r.pageSlots[(size_t)page - 1];
  int32_t left = std::max(s.x, v.left), top = std::max(s.y, v.top);
  int32_t right = std::min(s.x + s.width, v.right), bottom = std::min(s.y + s.height, v.bottom);
  // With no overlap the zeroed rectangle stays and the result is 0. Otherwise the overlap is given
  // relative to the page's top-left corner. Example: slot x 100..700 and client 0..500 give left
  // 0, right 400.
  if (left >= right || top >= bottom) return 0;
  *out = ControlRect{left - s.x, top - s.y, right - s.x, bottom - s.y};
  return 1;
}

MessageResult zoomToRect(ViewHost& host, DocRecord& r, MessageWParam wParam, MessageLParam lParam) {
  if (!r.validPage(wParam)) return failWith(errBadPage, -1);
  if (!lParam) return failWith(errInvalidParameter, -1);
  const ControlRect* rc = reinterpret_cast<const ControlRect*>(lParam);
  int64_t w = (int64_t)rc->right - rc->left, h = (int64_t)rc->bottom - rc->top;
  int32_t cx = 0, cy = 0;
  host.clientSize(r.window, &cx, &cy);
  // An empty or inverted rectangle would ask for an infinite zoom.
  if (w <= 0 || h <= 0 || cx <= 0 || cy <= 0) return failWith(errInvalidParameter, -1);
  // The smaller ratio makes the whole rectangle fit. Example: a 200 by 100 rectangle in an 800 by
  // 600 client gives min(6, 4) = 4, so zoom 100 becomes 400.
  double factor = std::min((double)cy / (double)h, (double)cx / (double)w);
  const float zoomBefore = r.zoom;
  // Beyond a float the layout's bound takes it down.
  r.zoom = (float)std::min((double)r.zoom * factor, (double)FLT_MAX);
  r.zoomMode = 0;
  int32_t page = asInt(wParam);
  if (!(r.layoutFlags & layoutContinuous)) r.currentPage = page;
  // Bar positions before the change, so the window can be scrolled by the difference afterwards; a
  // hidden bar counts as 0.
  int32_t before[2] = {0, 0};
  bool shown[2] = {r.hScrollShown != 0, r.vScrollShown != 0};
  for (int bar = 0; bar < 2; ++bar) {
    ScrollBarState s;
    if (shown[bar] && host.getScrollBar(r.window, bar, &s)) before[bar] = s.pos;
  }
  refreshControlView(host, r);
  // With no slot for the page, the zoom has changed but nothing is scrolled.
  if ((size_t)page > r.pageSlots.size()) return 0;
  // The factor the layout took (lower when its bound lowered the zoom).
  factor = (double)r.zoom / zoomBefore;
  const PageSlot& slot = r.pageSlots[(size_t)page - 1];
  // Each bar goes to the rectangle's corner, scaled by the factor actually taken, plus the slot's
  // position.
  int32_t target[2] = {slotPosition(std::trunc(rc->left * factor) + slot.x),
                       slotPosition(std::trunc(rc->top * factor) + slot.y)};
  bool nowShown[2] = {r.hScrollShown != 0, r.vScrollShown != 0};
  for (int bar = 0; bar < 2; ++bar) {
    ScrollBarState s;
    if (!nowShown[bar] || !host.getScrollBar(r.window, bar, &s)) continue;
    s.pos = target[bar];
    // The window is scrolled by the old position minus the position that setScrollBar reports.
    int32_t now = host.setScrollBar(r.window, bar, s, true);
    if (bar == scrollHorizontal)
      host.scrollWindow(r.window, before[bar] - now, 0);
    else
      host.scrollWindow(r.window, 0, before[bar] - now);
    host.notifyParent(r.window, notifyScroll, bar);
  }
  host.invalidate(r.window);
  notifyParentPage(host, r, page);
  return 0;
}

MessageResult autoScroll(ViewHost& host, DocRecord& r, MessageWParam wParam, MessageLParam lParam) {
  uint32_t v = (uint32_t)wParam;
  // wParam 0 only reads the flags.
  if (v == 0) return r.autoScroll;
  // An odd value turns auto-scroll on: its bits and 0x80 are added, and the timer starts with the
  // interval in lParam, at least 1.
  if (v & 1) {
    r.autoScroll = (uint16_t)(r.autoScroll | v | 0x80);
    host.setTimer(r.window, autoScrollTimer, (uint32_t)std::max<int32_t>(asInt(lParam), 1));
  } else {
    // An even value masks the flags with itself and stops the timer. Example: flags 0x83 with
    // wParam 2 become 0x02.
    r.autoScroll = (uint16_t)(r.autoScroll & v);
    host.killTimer(r.window, autoScrollTimer);
  }
  return 0;
}

}  // namespace

// The range test relies on the attach message being the lowest number and link options the
// highest.
bool isControlMessage(uint32_t msg) { return (msg >= msgAttach && msg <= msgLinkOptions) || msg == msgFindFinished; }

int notifyParentPage(ViewHost& host, DocRecord& r, int32_t page) {
  // Only the reply's low 16 bits are kept, read as signed, so 0xFFFF gives -1.
  return (int16_t)(uint16_t)host.notifyParent(r.window, notifyPage, page);
}

DocHandle detachWindow(ViewHost& host, WindowRef w, bool pageToFind) {
  ControlState& st = controlState();
  DocRecord* r = st.docs.findByWindow(w);
  if (!r) return nullptr;
  // The handle is kept before a copied record is deleted below.
  DocHandle h = r->document;
  // A search still running on this record stops at its next page.
  endFindOnDetach(host, *r, pageToFind);
  r->clearPageSelections();
  r->pageSlots.clear();
  r->pageSlots.shrink_to_fit();
  // Rendering stops only when no other record of the same document is still shown in a window.
  bool shownElsewhere = false;
  for (DocRecord* p = st.docs.head(); p; p = p->next)
    if (p != r && p->document == h && p->window) shownElsewhere = true;
  if (!shownElsewhere) h->stopRendering();
  // Copies made by attach are removed along with their window. The handle is returned only if the
  // copy was found in the list.
  if (r->isCopy) {
    bool listed = st.docs.unlink(r);
    delete r;
    return listed ? h : nullptr;
  }
  // An original record stays in the list without a window, so its handle can be attached again.
  r->window = nullptr;
  return h;
}

MessageResult handleControlMessage(ViewHost& host, WindowRef w, uint32_t msg, MessageWParam wParam,
                                   MessageLParam lParam) {
  ControlState& st = controlState();
  // Attach and color messages need no record in this window.
  if (msg == msgAttach) return attach(host, w, lParam);
  if (msg == msgSetColor) return setControlColor(asInt(wParam), (uint32_t)lParam);
  DocRecord* r = st.docs.findByWindow(w);
  if (msg == msgFindFinished) return handleFindFinished(host, w, wParam, lParam);
  // Without a record, every message fails with errNoDocument: the listed ones return 0, the rest
  // -1.
  if (!r) {
    setControlLastError(errNoDocument);
    switch (msg) {
      case msgDetach: case msgBorderSides: case msgGoToPage: case msgNextPage: case msgPreviousPage:
      case msgGetZoom: case msgSelectAll: case msgTool: case msgLayoutFlags: case msgDisplayMode:
      case msgLargestVisiblePage: case msgSelectionBounds: case msgSelectedText: case msgLinkOptions:
        return 0;
      default:
        return -1;
    }
  }
  switch (msg) {
    case msgDetach:
      // The detached handle is the result. A nonzero lParam asks a stopped search to report the
      // current page.
      return reinterpret_cast<MessageResult>(detachWindow(host, w, lParam != 0));
    case msgBorderSides: {
      uint16_t previous = r->borderSides;
      r->borderSides = (uint16_t)wParam;
      return previous;
    }
    case msgGoToPage:
      return goToPage(host, *r, wParam, asInt(lParam));
    case msgNextPage:
    case msgPreviousPage: {
      int32_t n = std::max(r->pageCount(), 1);
      // Two pages per step in two-up layout when no horizontal bar is shown. The page is only
      // computed, not shown. Example: 5 pages, next from 4 gives 6, clamped to 5.
      int32_t step = (r->layoutFlags & layoutTwoUp) && !r->hScrollShown ? 2 : 1;
      int64_t page = (int64_t)asInt(wParam) + (msg == msgNextPage ? step : -step);
      return (MessageResult)std::clamp<int64_t>(page, 1, n);
    }
    case msgGetZoom:
      // If lParam is set it receives the zoom mode. The zoom itself is returned truncated to an
      // integer.
      if (lParam) *reinterpret_cast<int32_t*>(lParam) = r->zoomMode;
      return (MessageResult)r->zoom;
    case msgHasSelection:
    case msgSelectAll:
    case msgCopyText:
      return handleSelectionMessage(host, *r, msg, wParam, lParam);
    case msgPrint:
      if (!r->document->canPrint()) return failWith(errNoPrintPermission, -1);
      // 0 stands for the default flags (level 2, every font embedded).
      return host.printDocument(*r, reinterpret_cast<const char*>(lParam),
                                (uint16_t)wParam ? (uint16_t)wParam : (uint16_t)printFlagsDefault)
                 ? 0
                 : -1;
    case msgFind: {
      int32_t mode = asInt(wParam);
      // Modes -3 and -2 need a pointer in lParam.
      if ((mode == -3 || mode == -2) && !lParam) return failWith(errInvalidParameter, -1);
      return handleFindMessage(host, *r, wParam, lParam);
    }
    case msgPageToClient:
    case msgClientToPage:
      return pagePointMessage(host, *r, msg, wParam, lParam);
    case msgViewRotation: {
      int32_t previous = r->rotation, v = asInt(wParam);
      // -1 or the current value only reads the rotation. A new one lays out the current page again
      // with the present zoom mode.
      if (v != previous && v != -1) {
        if (!validRotation(v)) return failWith(errInvalidParameter, -1);
        r->rotation = v;
        goToPage(host, *r, (MessageWParam)(uint32_t)r->currentPage, r->zoomMode);
      }
      return previous;
    }
    case msgPageRotation: {
      // The page is limited as in goToPage, so any wParam reads a real page's rotation.
      int32_t page = limitPage(*r, wParam);
      int32_t previous = r->document->getPageRotation(page), v = asInt(lParam);
      if (v != previous && v != -1) {
        if (!validRotation(v)) return failWith(errInvalidParameter, -1);
        r->document->setPageRotation(page, v);
        goToPage(host, *r, (MessageWParam)(uint32_t)page, r->zoomMode);
      }
      return previous;
    }
    case msgLinkAction: {
      if (!lParam) return failWith(errInvalidParameter, -1);
      LinkContext context{&host, r};
      // The scope is held while the engine runs the action. The context passes the host and record
      // to linkEventCallback.
      EngineCallScope call;
      r->document->performAction(r->zoom, renderRotation(*r), reinterpret_cast<AnnotLinkAction*>(lParam),
                                 linkEventCallback, &context);
      return 0;
    }
    case msgOpenAction: {
      DocHandle h = r->document;
      LinkContext context{&host, r};
      {
        EngineCallScope call;
        h->performOpenAction(r->zoom, renderRotation(*r), linkEventCallback, &context);
        // The parent closed the document to open another file in its place.
        if (documentClosing(h)) return 0;
      }
      // A Home key press shows the page from its top. In continuous layout
      // it would scroll to the first page and undo the action's page.
      if (!(r->layoutFlags & layoutContinuous)) {
        handleScrollRequest(host, *r, scrollVertical, scrollTop, 0);
        handleScrollRequest(host, *r, scrollHorizontal, scrollTop, 0);
      }
      return 0;
    }
    case msgTool: {
      uint16_t previous = r->tool;
      // 0 only reads the tool; the same holds for layout flags and display mode below.
      if (wParam) r->tool = (uint16_t)wParam;
      return previous;
    }
    case msgLayoutFlags: {
      uint16_t previous = r->layoutFlags;
      if (wParam) r->layoutFlags = (uint16_t)wParam;
      return previous;
    }
    case msgDisplayMode: {
      uint16_t previous = r->displayMode;
      if (wParam) {
        // Setting a display mode also stores this window's parent in the shared state.
        st.fullScreenParent = host.parentOf(w);
        r->displayMode = (uint16_t)wParam;
      }
      return previous;
    }
    case msgLinkTargetPage:
      if (!lParam) return failWith(errInvalidParameter, -1);
      return r->document->getActionTargetPage(reinterpret_cast<AnnotLinkAction*>(lParam));
    case msgLargestVisiblePage:
      return largestVisiblePage(host, *r);
    case msgVisiblePart:
      return visiblePart(host, *r, wParam, lParam);
    case msgZoomToRect:
      return zoomToRect(host, *r, wParam, lParam);
    case msgAutoScroll:
      return autoScroll(host, *r, wParam, lParam);
    case msgSelectionBounds:
    case msgSelectRect:
    case msgShowSelection:
    case msgSelectedText:
    case msgExtendSelection:
      return handleSelectionMessage(host, *r, msg, wParam, lParam);
    case msgLinkOptions: {
      uint16_t previous = r->linkOptions;
      // -1 only reads; any other value is stored in 16 bits.
      if (asInt(wParam) != -1) r->linkOptions = (uint16_t)wParam;
      return previous;
    }
  }
  // In-range messages without a case give 0.
  return 0;
}

}  // namespace viewctl
