/*
 * Turns the control's mouse events (client pixels) into tool actions, page turning, wheel zoom and
 * link clicks, all sharing the control-wide ControlState. detectHover fills hoverPage,
 * hoverAnnotKind and hoverText on each move; a set hoverPage then sends the next left button down
 * to clickLink instead of a tool. A tool drag runs from handleLeftButtonDown (dragActive, mouse
 * capture, a start value in dragRect) through dragMove on each move to handleLeftButtonUp, which
 * finishes it per tool. Handlers that look up pages call layOut first, so pageAt tests fresh
 * slots. A snapshot leaves an inverted flash and a timer; endSnapshotFlash inverts it back and
 * re-enables input.
 */
#include "viewer/control/ViewTools.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/textmap/EngineSettings.h"
#include "engine/front/PDFFile.h"
#include "viewer/control/ControlMessages.h"
#include "viewer/control/ControlState.h"
#include "viewer/control/HandleApi.h"
#include "viewer/control/DocRecord.h"
#include "viewer/control/LinkHandling.h"
#include "viewer/control/PageLayout.h"
#include "viewer/control/ViewHost.h"
#include "viewer/control/ViewScroll.h"
#include "viewer/control/ViewSelection.h"

namespace viewctl {

namespace {

constexpr size_t hoverTextUnits = 256;  // 255 and the terminator

// The snapshot's flashed rectangle (client pixels).
ControlRect flashRect{0, 0, 0, 0};

// Bit 0 of autoScroll means auto scrolling runs; the rubber-band tools then skip their drag work.
bool autoScrolling(const DocRecord& r) { return r.autoScroll & 1; }
// Ctrl must be the only bit, so Ctrl with Shift or a mouse button bit does not count.
bool exactlyCtrl(uint32_t keys) { return keys == keyControl; }

// A drag from (50,80) back to (10,20) becomes {10,20,50,80}, whatever direction the pointer went.
ControlRect normalised(ControlRect rc) {
  if (rc.left > rc.right) std::swap(rc.left, rc.right);
  if (rc.top > rc.bottom) std::swap(rc.top, rc.bottom);
  return rc;
}

// Half-open: a point on x + width belongs to the next slot, not to this one.
bool slotContains(const PageSlot& s, int32_t x, int32_t y) {
  return x >= s.x && x < s.x + s.width && y >= s.y && y < s.y + s.height;
}

// The first page from currentPage to lastVisiblePage whose slot holds the
// layout point; 0 none.
int32_t pageAt(const DocRecord& r, int32_t lx, int32_t ly) {
  // The range is at least currentPage itself, and the scan starts at 1 when currentPage is 0; it
  // stops at the first page validPage refuses.
  int32_t last = std::max(r.lastVisiblePage, r.currentPage);
  for (int32_t p = std::max(r.currentPage, 1); p <= last && r.validPage((uint64_t)p); ++p)
    if (slotContains(r.pageSlots[(size_t)p - 1], lx, ly)) return p;
  return 0;
}

// Lays the pages out and refreshes the visible range; false without a
// layout.
bool layOut(ViewHost& host, DocRecord& r) {
  LayoutExtent e;
  if (!computePageLayout(r, r.currentPage, &e)) return false;
  refreshVisiblePages(host, r);
  // A single page that is not continuous shows one page only, so pageAt must not test the others.
  if ((r.layoutFlags & 3) == layoutSinglePage && !(r.layoutFlags & layoutContinuous))
    r.lastVisiblePage = r.currentPage;
  return true;
}

// Sets a bar and scrolls the window by the change the host reports.
void setBarBy(ViewHost& host, DocRecord& r, int bar, int64_t pos) {
  ScrollBarState s;
  if (!host.getScrollBar(r.window, bar, &s)) return;
  // The highest position a bar with this page size reaches: min 0, max 999, page 200 gives 800; a
  // page of 0 counts as 1.
  int32_t end = std::max(s.min, s.max - std::max(s.page, 1) + 1);
  int32_t old = s.pos;
  s.pos = (int32_t)std::clamp<int64_t>(pos, s.min, end);
  int32_t now = host.setScrollBar(r.window, bar, s, true);
  // The window moves by old minus new, opposite to the bar, so the content follows.
  if (bar == scrollHorizontal)
    host.scrollWindow(r.window, old - now, 0);
  else
    host.scrollWindow(r.window, 0, old - now);
}

// 0 when the bar is hidden or cannot be read, so callers treat it as unscrolled.
int32_t barPos(ViewHost& host, DocRecord& r, int bar) {
  ScrollBarState s;
  bool shown = bar == scrollHorizontal ? r.hScrollShown : r.vScrollShown;
  if (!shown || !host.getScrollBar(r.window, bar, &s)) return 0;
  return s.pos;
}

// Asks the engine for the text in a zero-size rectangle at the page point; the settings choose
// 16-bit or byte text, 16-bit when there are no settings.
std::u16string textUnder(DocRecord& r, int32_t page, int32_t px, int32_t py) {
  bool unicode = theEngineSettings ? theEngineSettings->textUnicode.load() != 0 : true;
  uint16_t buffer[hoverTextUnits] = {};
  int got = r.document->getTextInRect(page, r.zoom, renderRotation(r), px, py, px, py, true, false, buffer,
                                      (int)hoverTextUnits);
  std::u16string out;
  if (got <= 0) return out;
  if (unicode) {
    // At most 255 units, up to the first zero.
    for (size_t i = 0; i < hoverTextUnits - 1 && buffer[i]; ++i) out.push_back((char16_t)buffer[i]);
  } else {
    // Byte text fills the same buffer: up to 255 bytes, each widened to one unit.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(buffer);
    for (size_t i = 0; i < hoverTextUnits - 1 && bytes[i]; ++i) out.push_back((char16_t)bytes[i]);
  }
  // The word ends its line: the line end is not part of it.
  while (!out.empty() && (out.back() == u'\r' || out.back() == u'\n' || out.back() == u' ')) out.pop_back();
  return out;
}

// Page text as an address for the shell; non-ASCII text is refused.
std::string asciiOf(const std::u16string& text) {
  // Any zero or any unit above 0x7E gives an empty result, so no address is opened for that text.
  std::string out;
  for (char16_t c : text) {
    if (c == 0 || c > 0x7E) return std::string();
    out.push_back((char)c);
  }
  return out;
}

// Page pixels are client minus origin minus slot: origin (-100,-40), slot at (20,30) and a click
// at (300,200) give (380,210).
void clickLink(ViewHost& host, DocRecord& r, int32_t x, int32_t y) {
  ControlState& st = controlState();
  int32_t p = st.hoverPage;
  if (!r.validPage((uint64_t)(int64_t)p)) return;
  ControlPoint o = clientOrigin(host, r);
  const PageSlot& s = r.pageSlots[(size_t)p - 1];
  int32_t px = x - o.x - s.x, py = y - o.y - s.y;
  LinkContext context{&host, &r};
  DocHandle h = r.document;
  {
    EngineCallScope call;
    int handled = h->clickAt(p, r.zoom, renderRotation(r), px, py, &linkCallbackTable, &context);
    // The parent closed the document to open another file in its place:
    // the record is gone.
    if (documentClosing(h)) return;
    // The engine took the click as a link: nothing more is done.
    if (handled) {
      host.setCursor(cursorArrow);
      return;
    }
  }
  // No engine link, but the hovered text read as a web address: it goes to the shell, or nothing
  // when it maps to no address.
  if (!st.hoverText.empty()) {
    std::string address = webAddressForShell(asciiOf(st.hoverText), true);
    if (!address.empty()) host.openWebAddress(address);
    return;
  }
  int kind = r.document->getAnnotKindAt(PagePoint{p, r.zoom, renderRotation(r), px, py});
  // Kinds 1 and 19 keep the cursor that hoverCursor gave; anything else gets the arrow.
  if (kind != 1 && kind != 19) host.setCursor(cursorArrow);
}

// Kind 1 shows the link cursor; for kind 19 the field type chooses, 0 link and 1 text beam, and
// any other type leaves the cursor.
void hoverCursor(ViewHost& host, DocRecord& r, int32_t x, int32_t y) {
  ControlState& st = controlState();
  if (st.hoverAnnotKind == 1) {
    host.setCursor(cursorLink);
    return;
  }
  if (st.hoverAnnotKind != 19 || !r.validPage((uint64_t)(int64_t)st.hoverPage)) return;
  ControlPoint o = clientOrigin(host, r);
  const PageSlot& s = r.pageSlots[(size_t)st.hoverPage - 1];
  int type = r.document->getWidgetFieldTypeAt(
      PagePoint{st.hoverPage, r.zoom, renderRotation(r), x - o.x - s.x, y - o.y - s.y});
  if (type == 0) host.setCursor(cursorLink);
  if (type == 1) host.setCursor(cursorTextBeam);
}

// Full screen always shows its own cursor; other modes than normal leave the cursor as it is.
void toolCursor(ViewHost& host, DocRecord& r, uint32_t keys) {
  if (r.displayMode == displayFullScreen) {
    host.setCursor(cursorFullScreen);
    return;
  }
  if (r.displayMode != displayNormal) return;
  switch (r.tool) {
    case toolHand: host.setCursor(controlState().dragActive ? cursorClosedHand : cursorOpenHand); break;
    case toolMarquee: host.setCursor(exactlyCtrl(keys) ? cursorZoomOut : cursorZoomIn); break;
    case toolDynamicZoom: host.setCursor(cursorDynamicZoom); break;
    default: host.setCursor(cursorArrow); break;
  }
}

// One drag step for the active tool.
void dragMove(ViewHost& host, DocRecord& r, int32_t x, int32_t y) {
  ControlState& st = controlState();
  switch (r.tool) {
    case toolHand: {
      int32_t before = largestVisiblePage(host, r);
      // For the hand, dragRect holds the start point in left/top and the bar positions at the
      // start in right/bottom: bars (0,300), start y 50, pointer now at y 20 give 300+50-20 = 330.
      if (r.hScrollShown) setBarBy(host, r, scrollHorizontal, (int64_t)st.dragRect.right + st.dragRect.left - x);
      if (r.vScrollShown) setBarBy(host, r, scrollVertical, (int64_t)st.dragRect.bottom + st.dragRect.top - y);
      int32_t after = largestVisiblePage(host, r);
      if (after != before) notifyParentPage(host, r, after);
      break;
    }
    case toolDynamicZoom: {
      // One dot per inch per pixel moved up; dragRect.bottom holds the last y.
      r.zoomMode = 0;
      // Zoom 100 with last y 200 and now 190 gives 110, clamped to the limits.
      r.zoom = std::clamp(r.zoom + (float)(st.dragRect.bottom - y), minZoom, maxZoom);
      int32_t before = largestVisiblePage(host, r);
      refreshControlView(host, r);
      ScrollBarState s;
      int32_t cw = 0, ch = 0;
      host.clientSize(r.window, &cw, &ch);
      if (r.hScrollShown && cw > 0 && host.getScrollBar(r.window, scrollHorizontal, &s)) {
        // The horizontal bar goes to the start point's share of the client width times the scroll
        // range; the vertical bar is left alone.
        setBarBy(host, r, scrollHorizontal, (int64_t)(s.max - s.min - s.page) * st.dragRect.left / cw);
        int32_t after = largestVisiblePage(host, r);
        if (after != before) notifyParentPage(host, r, after);
        host.notifyParent(r.window, notifyScroll, 0);
      }
      // Only the distance since the last move counts next time.
      st.dragRect.bottom = y;
      break;
    }
    case toolSelectText:
    case toolMarquee:
    case toolSnapshot:
      if (autoScrolling(r)) break;
      // Drawing the XOR focus rectangle again erases the old one; the second call draws the new
      // one, so the calls stay in pairs.
      host.drawFocusRect(r.window, st.dragRect);
      st.dragRect.right = x;
      st.dragRect.bottom = y;
      host.drawFocusRect(r.window, st.dragRect);
      break;
  }
}

// dragRect (client pixels) normalised and moved into layout pixels.
ControlRect dragInLayout(ViewHost& host, DocRecord& r) {
  ControlPoint o = clientOrigin(host, r);
  ControlRect d = normalised(controlState().dragRect);
  return ControlRect{d.left - o.x, d.top - o.y, d.right - o.x, d.bottom - o.y};
}

// The marquee's zoom as the whole number that message 1029 takes, within
// the interactive limits (4.5 itself is no whole number: 5).
MessageLParam wholeZoom(float zoom) {
  // Truncates: 137.6 gives 137.
  return (MessageLParam)std::clamp((int32_t)zoom, (int32_t)std::ceil(minZoom), (int32_t)maxZoom);
}

void marqueeUp(ViewHost& host, DocRecord& r, uint32_t keys) {
  ControlState& st = controlState();
  // Erases the rubber band before dragRect is changed.
  host.drawFocusRect(r.window, st.dragRect);
  ControlRect d = normalised(st.dragRect);
  // Under a pixel wide or tall is a click: one step in (1.25) or, with Ctrl alone, out (0.8), sent
  // as a go-to-page of the largest visible page.
  if (d.right - d.left < 1 || d.bottom - d.top < 1) {
    // A click zooms by one step.
    r.zoomMode = 0;
    int32_t page = largestVisiblePage(host, r);
    float zoom = exactlyCtrl(keys) ? std::max(r.zoom * 0.8f, minZoom) : std::min(r.zoom * 1.25f, maxZoom);
    handleControlMessage(host, r.window, msgGoToPage, (MessageWParam)page, wholeZoom(zoom));
    st.dragRect = ControlRect{0, 0, 0, 0};
    return;
  }
  int32_t cw = 0, ch = 0;
  host.clientSize(r.window, &cw, &ch);
  // Never a zoom above the highest: the rectangle is widened (rounded up)
  // to the window's size at that zoom.
  if ((double)cw * r.zoom / (d.right - d.left) > maxZoom)
    d.right = d.left + (int32_t)std::ceil(r.zoom / maxZoom * cw);
  if ((double)ch * r.zoom / (d.bottom - d.top) > maxZoom)
    d.bottom = d.top + (int32_t)std::ceil(r.zoom / maxZoom * ch);
  st.dragRect = d;
  ControlRect l = dragInLayout(host, r);
  // The page under the box's top-left corner decides.
  int32_t page = pageAt(r, l.left, l.top);
  // Cleared before the return, so a box off every page leaves no drag behind.
  st.dragRect = ControlRect{0, 0, 0, 0};
  if (!page) return;
  const PageSlot& s = r.pageSlots[(size_t)page - 1];
  // The box in that page's pixels, passed by address with the zoom-to-rect message.
  ControlRect px{l.left - s.x, l.top - s.y, l.right - s.x, l.bottom - s.y};
  if (exactlyCtrl(keys))
    handleControlMessage(host, r.window, msgGoToPage, (MessageWParam)page, wholeZoom(std::max(r.zoom * 0.8f, minZoom)));
  else
    handleControlMessage(host, r.window, msgZoomToRect, (MessageWParam)page, reinterpret_cast<MessageLParam>(&px));
  notifyParentPage(host, r, page);
}

}  // namespace

void detectHover(ViewHost& host, DocRecord& r, int32_t x, int32_t y) {
  ControlState& st = controlState();
  // Cleared first, so every early return leaves no hover.
  st.hoverPage = 0;
  st.hoverAnnotKind = -1;
  st.hoverText.clear();
  ControlPoint o = clientOrigin(host, r);
  int32_t p = pageAt(r, x - o.x, y - o.y);
  if (!p) return;
  const PageSlot& s = r.pageSlots[(size_t)p - 1];
  PagePoint at{p, r.zoom, renderRotation(r), x - o.x - s.x, y - o.y - s.y};
  int kind = r.document->getAnnotKindAt(at);
  // Kind -1 is no annotation: text under the pointer that looks like a web address is treated as a
  // link (kind 1) and kept.
  if (kind == -1) {
    st.hoverText = textUnder(r, p, at.x, at.y);
    if (looksLikeWebAddress(st.hoverText))
      kind = 1;
    else
      st.hoverText.clear();
  }
  st.hoverAnnotKind = kind;
  // hoverPage is set only as linkOptions allow: bit 2 for addresses in the text, linkCodeAllowed
  // for link annotations, bit 4 for kind 19.
  if (kind == 1) {
    if (!st.hoverText.empty()) {
      if (r.linkOptions & 2) st.hoverPage = p;
    } else if (linkCodeAllowed(r.document->getLinkCursorAt(at), r.linkOptions)) {
      st.hoverPage = p;
    }
  } else if (kind == 19 && (r.linkOptions & 4)) {
    st.hoverPage = p;
  }
}

void handleMouseMove(ViewHost& host, DocRecord& r, int32_t x, int32_t y, uint32_t keys) {
  ControlState& st = controlState();
  // During a drag nothing is hovered: only the tool's cursor and the drag step.
  if (st.dragActive) {
    toolCursor(host, r, keys);
    dragMove(host, r, x, y);
    return;
  }
  if (!layOut(host, r)) return;
  detectHover(host, r, x, y);
  if (st.hoverPage)
    hoverCursor(host, r, x, y);
  else
    toolCursor(host, r, keys);
}

void handleLeftButtonDown(ViewHost& host, DocRecord& r, int32_t x, int32_t y, uint32_t) {
  ControlState& st = controlState();
  if (!layOut(host, r)) return;
  // The hover found by the last move takes the click from every tool.
  if (st.hoverPage) {
    clickLink(host, r, x, y);
    return;
  }
  if (r.displayMode == displayFullScreen) {
    // Left click in full screen turns to the next page and stops at the last.
    if (r.currentPage < r.pageCount()) {
      ++r.currentPage;
      refreshControlView(host, r);
      // The parent follows the page, so that its page keys go on from it.
      notifyParentPage(host, r, r.currentPage);
    }
    return;
  }
  if (r.displayMode != displayNormal) return;
  // Set before the tool switch, also when auto scrolling leaves the tool's case empty.
  st.dragActive = true;
  host.captureMouse(r.window, true);
  switch (r.tool) {
    case toolHand:
      // Pointer in left/top, bar positions in right/bottom, as dragMove reads them.
      st.dragRect = ControlRect{x, y, barPos(host, r, scrollHorizontal), barPos(host, r, scrollVertical)};
      host.setCursor(cursorClosedHand);
      break;
    case toolMarquee:
      if (autoScrolling(r)) break;
      st.dragRect = ControlRect{x, y, x, y};
      host.drawFocusRect(r.window, st.dragRect);
      break;
    case toolDynamicZoom:
      st.dragRect = ControlRect{x, y, x, y};
      break;
    case toolSelectText:
    case toolSnapshot: {
      if (autoScrolling(r)) break;
      st.dragRect = ControlRect{x, y, x, y};
      // The old highlight is XOR-removed only when its page is visible; -1 (every page selected)
      // needs a full repaint once the selections are cleared.
      if (r.selectionPage >= r.currentPage && r.selectionPage <= r.lastVisiblePage)
        highlightSelection(host, r, r.selectionPage);
      bool everyPage = r.selectionPage == -1;
      r.clearPageSelections();
      if (everyPage) host.invalidate(r.window);
      ControlPoint o = clientOrigin(host, r);
      // The page under the pointer becomes the selection page; off the pages it stays as it was.
      if (int32_t p = pageAt(r, x - o.x, y - o.y)) r.selectionPage = p;
      host.drawFocusRect(r.window, st.dragRect);
      break;
    }
  }
}

void handleLeftButtonUp(ViewHost& host, DocRecord& r, int32_t x, int32_t y, uint32_t keys) {
  ControlState& st = controlState();
  // The click over a link was handled on button down.
  if (st.hoverPage) return;
  host.captureMouse(r.window, false);
  bool wasDragging = st.dragActive;
  // Cleared before the mode check, so a drag ends in any mode.
  st.dragActive = false;
  if (r.displayMode != displayNormal || !wasDragging) return;
  switch (r.tool) {
    case toolHand: {
      // The visible range is recomputed once at the end of the drag, and the parent hears of a
      // page change.
      int32_t before = r.currentPage;
      refreshVisiblePages(host, r);
      if (r.currentPage != before) notifyParentPage(host, r, r.currentPage);
      host.notifyParent(r.window, notifyScroll, 1);
      st.dragRect = ControlRect{0, 0, 0, 0};
      host.setCursor(cursorOpenHand);
      break;
    }
    case toolMarquee:
      if (!autoScrolling(r)) marqueeUp(host, r, keys);
      break;
    case toolDynamicZoom:
      st.dragRect = ControlRect{0, 0, 0, 0};
      break;
    case toolSnapshot: {
      if (autoScrolling(r)) break;
      host.drawFocusRect(r.window, st.dragRect);
      // The client rectangle is kept for the flash while dragRect holds the layout rectangle;
      // input stays off until timer 130 calls endSnapshotFlash.
      ControlRect client = normalised(st.dragRect);
      ControlRect l = dragInLayout(host, r);
      st.dragRect = l;
      if (r.selectionPage > 0 && copyAreaToClipboard(host, r, l)) {
        flashRect = client;
        host.invertRect(r.window, flashRect);
        host.setTimer(r.window, snapshotFlashTimer, snapshotFlashMilliseconds);
        host.enableInput(r.window, false);
      } else {
        st.dragRect = ControlRect{0, 0, 0, 0};
      }
      break;
    }
    case toolSelectText: {
      if (autoScrolling(r)) break;
      host.drawFocusRect(r.window, st.dragRect);
      // The release point is the final corner, which the last move may not have reached.
      st.dragRect.right = x;
      st.dragRect.bottom = y;
      ControlRect l = dragInLayout(host, r);
      st.dragRect = l;
      // Text is selected only on a visible page.
      if (r.selectionPage >= r.currentPage && r.selectionPage <= r.lastVisiblePage && r.selectionPage > 0)
        selectTextInRect(host, r, r.selectionPage, l, true);
      break;
    }
  }
}

void handleRightButtonDown(ViewHost& host, DocRecord& r) {
  if (!layOut(host, r)) return;
  if (r.displayMode == displayFullScreen && r.currentPage > 1) {
    --r.currentPage;
    refreshControlView(host, r);
    notifyParentPage(host, r, r.currentPage);
  }
}

void handleWheelZoom(ViewHost& host, DocRecord& r, int32_t delta, int32_t x, int32_t y) {
  if (r.displayMode != displayNormal || !layOut(host, r)) return;
  ControlPoint o = clientOrigin(host, r);
  int32_t lx = x - o.x, ly = y - o.y;
  int32_t page = pageAt(r, lx, ly);
  // Read before the zoom changes the bars.
  int32_t remembered[2] = {barPos(host, r, scrollHorizontal), barPos(host, r, scrollVertical)};
  bool zoomIn = delta > 0;
  r.zoomMode = 0;
  r.zoom = std::clamp(r.zoom * (zoomIn ? 1.25f : 0.8f), minZoom, maxZoom);
  refreshControlView(host, r);
  if (page) {
    // The point under the pointer stays there.
    int32_t point[2] = {lx, ly};
    bool shown[2] = {r.hScrollShown != 0, r.vScrollShown != 0};
    for (int bar = 0; bar < 2; ++bar) {
      if (!shown[bar]) continue;
      // Zooming in by 1.25 moves the bar by a quarter of the layout point, out by 0.8 back by a
      // fifth: point y 400 with bar 1000 gives 1100 going in.
      int64_t change = zoomIn ? (int64_t)(point[bar] * 0.25) : -(int64_t)(point[bar] * 0.2);
      setBarBy(host, r, bar, remembered[bar] + change);
      host.notifyParent(r.window, notifyScroll, bar == scrollHorizontal ? 0 : 1);
    }
  }
  // Sent on every wheel zoom, also without a page under the pointer.
  notifyParentPage(host, r, largestVisiblePage(host, r));
}

void endSnapshotFlash(ViewHost& host, DocRecord& r) {
  // Inverting the same rectangle again restores its pixels, so flashRect must still hold the
  // snapshot's client rectangle.
  host.invertRect(r.window, flashRect);
  controlState().dragRect = ControlRect{0, 0, 0, 0};
  host.enableInput(r.window, true);
  host.killTimer(r.window, snapshotFlashTimer);
}

}  // namespace viewctl
