/*
 * Finds, keeps, shows and copies a record's text selection. Selected rectangles live per page in
 * pageSlots[].selectionRects as the engine reports them; toPagePixels turns them into page pixels
 * for the current zoom and rotation, and adding the slot's offset and clientOrigin gives client
 * pixels for the XOR highlight and for scrolling. selectionPage names the page the selection is
 * on, or -1 for select all, which selectAllOnPaint fills in page by page. selectionArea caches the
 * last searched page-pixel rectangle with its zoom and rotation for copying.
 * handleSelectionMessage serves the eight messages isSelectionMessage accepts; rejected
 * permissions and parameters set the control's last error through failWith.
 */
#include "viewer/control/ViewSelection.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "engine/core/textmap/EngineSettings.h"
#include "engine/front/PDFFile.h"
#include "viewer/control/ControlMessages.h"
#include "viewer/control/ControlState.h"
#include "viewer/control/DocRecord.h"
#include "viewer/control/PageLayout.h"
#include "viewer/control/ViewHost.h"
#include "viewer/control/ViewScroll.h"

namespace viewctl {

namespace {

// More rectangles than any page has lines or words: the rest is dropped.
constexpr int maxCollectedRects = 1 << 20;

MessageResult failWith(uint32_t code, MessageResult result) {
  setControlLastError(code);
  return result;
}

// Without engine settings text is taken as Unicode, two bytes per character; with them the
// textUnicode setting decides.
bool unicodeText() { return theEngineSettings ? theEngineSettings->textUnicode.load() != 0 : true; }

void putRect(std::vector<ControlRect>& rects, int index, ControlRect rc) {
  // Indexes outside 0 .. 2^20 - 1 are dropped; a gap left by an index past the end is filled with
  // empty rectangles.
  if (index < 0 || index >= maxCollectedRects) return;
  if ((size_t)index >= rects.size()) rects.resize((size_t)index + 1, ControlRect{0, 0, 0, 0});
  rects[(size_t)index] = rc;
}

// Callback for enumTextRects: data is the std::vector<ControlRect> passed beside it.
void collectTextRect(int index, int x1, int y1, int x2, int y2, void* data) {
  putRect(*static_cast<std::vector<ControlRect>*>(data), index, ControlRect{x1, y1, x2, y2});
}

int32_t toInt(double v) {
  // v == v is false only for NaN, which becomes 0; other values are clamped to the int32 range
  // before the cast, so 1e12 gives 2147483647.
  if (!(v == v)) return 0;
  return (int32_t)std::clamp(v, (double)INT32_MIN, (double)INT32_MAX);
}

// Callback for enumWordRects; each double corner goes through toInt.
void collectWordRect(int index, double x1, double y1, double x2, double y2, void* data) {
  putRect(*static_cast<std::vector<ControlRect>*>(data), index,
          ControlRect{toInt(x1), toInt(y1), toInt(x2), toInt(y2)});
}

ControlRect ordered(ControlRect rc) {
  if (rc.left > rc.right) std::swap(rc.left, rc.right);
  if (rc.top > rc.bottom) std::swap(rc.top, rc.bottom);
  return rc;
}

// A user-space rectangle in page pixels, put in order; false without page.
bool toPagePixels(DocRecord& r, int32_t page, const ControlRect& user, ControlRect* out) {
  // ordered makes left <= right and top <= bottom whatever corner order the engine returns.
  int a = 0, b = 0, c = 0, d = 0;
  if (!r.document->userRectToDevice(page, r.zoom, renderRotation(r), user.left, user.top, user.right, user.bottom, &a,
                                    &b, &c, &d))
    return false;
  *out = ordered(ControlRect{a, b, c, d});
  return true;
}

// The text of a page-pixel rectangle with its terminator, in the engine's
// text form; empty when there is none.
std::vector<uint8_t> textIn(DocRecord& r, int32_t page, double dpi, int rotation, const ControlRect& rc) {
  // The first call, with no buffer, gives the size with the terminator; one character or less
  // means only the terminator. The second passes the capacity in characters, and its count, taken
  // as bytes, sizes the result.
  int need =
      r.document->getTextInRect(page, dpi, rotation, rc.left, rc.top, rc.right, rc.bottom, true, false, nullptr, 0);
  int charSize = unicodeText() ? 2 : 1;
  if (need <= charSize) return {};
  std::vector<uint8_t> text((size_t)need, 0);
  int got = r.document->getTextInRect(page, dpi, rotation, rc.left, rc.top, rc.right, rc.bottom, true, false,
                                      text.data(), need / charSize);
  if (got <= 0) return {};
  text.resize((size_t)got);
  return text;  // without the terminator
}

// Reading-order text follows every word with a space: the one before a
// line end is dropped.
void dropSpacesBeforeLineEnds(std::vector<uint8_t>& text, int charSize) {
  // Two bytes little-endian per unit for Unicode text, else one byte.
  auto unit = [&](size_t i) {
    return charSize == 2 ? (uint32_t)text[i] | (uint32_t)text[i + 1] << 8 : (uint32_t)text[i];
  };
  size_t out = 0;
  const size_t step = (size_t)charSize;
  // Compacts in place, out never passing i; a space is dropped only when the next unit is CR or
  // LF, so 'a', space, CR, LF keeps 'a', CR, LF. A trailing odd byte of 2-byte text is dropped by
  // the final resize.
  for (size_t i = 0; i + step <= text.size(); i += step) {
    bool lineEnd = i + 2 * step <= text.size() && (unit(i + step) == 0x0D || unit(i + step) == 0x0A);
    if (unit(i) == 0x20 && lineEnd) continue;
    for (size_t k = 0; k < step; ++k) text[out++] = text[i + k];
  }
  text.resize(out);
}

MessageResult copyText(ViewHost& host, DocRecord& r, MessageWParam progressMsg, MessageLParam progressWindow) {
  int charSize = unicodeText() ? 2 : 1;
  std::vector<uint8_t> all;
  // Select all: the joined text's bytes; one page: its bytes with the
  // terminator.
  MessageResult length = 0;
  // Progress goes out only with both message and window given: the page number after each page,
  // then 0 at the end.
  bool progress = progressMsg && progressWindow;
  if (r.selectionPage == -1) {
    int32_t n = r.pageCount();
    for (int32_t page = 1; page <= n; ++page) {
      int w = 0, h = 0;
      // Each page is read whole at 72 dpi, unrotated; a page whose size cannot be had adds no text
      // but still gets its progress message.
      if (r.document->getPageSizeAtDpi(page, &w, &h, 72.0, false)) {
        std::vector<uint8_t> t = textIn(r, page, 72.0, 0, ControlRect{0, 0, w, h});
        all.insert(all.end(), t.begin(), t.end());
      }
      if (progress)
        host.sendMessage(reinterpret_cast<WindowRef>(progressWindow), (uint32_t)progressMsg, (uintptr_t)page, 0);
    }
    if (progress) host.sendMessage(reinterpret_cast<WindowRef>(progressWindow), (uint32_t)progressMsg, 0, 0);
    length = (MessageResult)all.size();
  } else {
    int32_t p = r.selectionPage;
    // Without a valid page holding rectangles the result is 0 and the clipboard is left alone.
    if (!r.validPage((uint64_t)(int64_t)p) || r.pageSlots[(size_t)p - 1].selectionRects.empty()) return 0;
    // The area of the highlight while the view is as it was; its text in
    // reading order, through the same tests as the highlighted lines.
    ControlRect rc;
    const auto& a = r.selectionArea;
    // The cached area is reused only when page, zoom and rotation all match; otherwise the stored
    // bounds are converted anew.
    if (a.page == p && a.zoom == r.zoom && a.rotation == renderRotation(r))
      rc = a.pixels;
    else if (!toPagePixels(r, p, r.selectionBounds, &rc))
      return 0;
    // The size with the terminator: 1 or less (no 8-bit text, or a
    // failure) is the result, and the clipboard is left alone.
    int need = r.document->getTextInRect(p, r.zoom, renderRotation(r), rc.left, rc.top, rc.right, rc.bottom, false,
                                         false, nullptr, 0);
    if (need <= 1) return need;
    all.assign((size_t)need, 0);
    int got = r.document->getTextInRect(p, r.zoom, renderRotation(r), rc.left, rc.top, rc.right, rc.bottom, false,
                                        false, all.data(), need / charSize);
    // got is clamped to 0 .. need before the resize; a negative count leaves no text.
    all.resize((size_t)std::clamp(got, 0, need));
    dropSpacesBeforeLineEnds(all, charSize);
    length = (MessageResult)all.size() + charSize;
  }
  // Both paths get the terminator here before the text goes to the clipboard.
  all.insert(all.end(), (size_t)charSize, 0);
  // -1 when the host cannot set the clipboard.
  if (!host.setClipboardText(r.window, all, charSize == 2)) return -1;
  return length;
}

MessageResult selectionBoundsMessage(DocRecord& r, MessageLParam lParam) {
  // Left and top start at INT32_MAX and right and bottom at 0, so with no selection the caller
  // gets {INT32_MAX, INT32_MAX, 0, 0}.
  ControlRect b{INT32_MAX, INT32_MAX, 0, 0};
  if (r.selectionPage > 0 && r.validPage((uint64_t)r.selectionPage)) {
    for (const ControlRect& rc : r.pageSlots[(size_t)r.selectionPage - 1].selectionRects) {
      b.left = std::min(b.left, rc.left);
      b.top = std::min(b.top, rc.top);
      b.right = std::max(b.right, rc.right);
      b.bottom = std::max(b.bottom, rc.bottom);
    }
  }
  *reinterpret_cast<ControlRect*>(lParam) = b;
  // The result is the selection page, -1 in select-all mode.
  return r.selectionPage;
}

MessageResult selectRectMessage(ViewHost& host, DocRecord& r, int32_t page, const ControlRect& user) {
  // The old selection goes and selectionPage is set before the conversion, so a failing conversion
  // still leaves that page with an empty selection.
  r.clearPageSelections();
  r.selectionPage = page;
  ControlRect px;
  if (!toPagePixels(r, page, user, &px)) return 0;
  clientOrigin(host, r);  // lays the pages out
  const PageSlot& s = r.pageSlots[(size_t)page - 1];
  // Page pixels plus the slot's offset are layout pixels, the form selectTextInRect and the drag
  // rectangle take.
  ControlRect area{px.left + s.x, px.top + s.y, px.right + s.x, px.bottom + s.y};
  controlState().dragRect = area;
  selectTextInRect(host, r, page, area, false);
  // Copying reads the bounds: they are the rectangle asked for.
  r.selectionBounds = ordered(user);
  return 0;
}

MessageResult selectedTextMessage(DocRecord& r, MessageWParam size, MessageLParam lParam) {
  int charSize = unicodeText() ? 2 : 1;
  // Not even the terminator fits.
  if (size < (MessageWParam)charSize) return failWith(errInvalidParameter, 0);
  int32_t p = r.selectionPage;
  if (!r.validPage((uint64_t)(int64_t)p)) return 0;
  std::vector<uint8_t> all;
  for (const ControlRect& user : r.pageSlots[(size_t)p - 1].selectionRects) {
    ControlRect rc;
    if (!toPagePixels(r, p, user, &rc)) continue;
    // Each rectangle's text is read along its middle row as a zero-height rectangle; the pieces
    // join with nothing between them.
    int32_t middle = (int32_t)(((int64_t)rc.top + rc.bottom) / 2);
    std::vector<uint8_t> t = textIn(r, p, r.zoom, renderRotation(r), ControlRect{rc.left, middle, rc.right, middle});
    all.insert(all.end(), t.begin(), t.end());
  }
  if (all.empty()) return 0;
  uint8_t* out = reinterpret_cast<uint8_t*>(lParam);
  std::memset(out, 0, (size_t)size);
  // Whole characters only, then the terminator.
  size_t room = ((size_t)size - (size_t)charSize) / (size_t)charSize * (size_t)charSize;
  size_t n = std::min(all.size(), room);
  std::memcpy(out, all.data(), n);
  std::memset(out + n, 0, (size_t)charSize);
  return (MessageResult)(n + (size_t)charSize);
}

// Neighbours on one line become one rectangle.
void mergeLineNeighbours(std::vector<ControlRect>& rects) {
  // i stays put after a merge so the widened rectangle meets the next one; only the first one's
  // left and right grow. Example: {10, 100, 50, 112} and {55, 101, 90, 112} become {10, 100, 90,
  // 112}.
  for (size_t i = 0; i + 1 < rects.size();) {
    ControlRect& a = rects[i];
    const ControlRect& b = rects[i + 1];
    if (std::abs(a.top - b.top) < 2 || std::abs(a.bottom - b.bottom) < 2) {
      a.left = std::min(a.left, b.left);
      a.right = std::max(a.right, b.right);
      rects.erase(rects.begin() + (ptrdiff_t)i + 1);
    } else {
      ++i;
    }
  }
}

MessageResult extendSelectionMessage(DocRecord& r, MessageWParam bits, MessageLParam words) {
  int32_t p = r.selectionPage;
  if (!r.validPage((uint64_t)(int64_t)p)) return 0;
  std::vector<ControlRect>& rects = r.pageSlots[(size_t)p - 1].selectionRects;
  if (rects.empty()) return 0;
  // The word count is kept within 0 .. 2^20; with 0 no words are looked for, yet the rectangles
  // are still merged.
  int n = (int)std::clamp<int64_t>((int64_t)words, 0, maxCollectedRects);
  auto wordsBeside = [&](const ControlRect& user, bool backwards) {
    std::vector<ControlRect> found;
    ControlRect rc;
    // Words are looked for from the middle row of the first or last selected rectangle, backwards
    // or forwards.
    if (n > 0 && toPagePixels(r, p, user, &rc)) {
      int32_t middle = (int32_t)(((int64_t)rc.top + rc.bottom) / 2);
      r.document->enumWordRects(p, r.zoom, renderRotation(r), rc.left, middle, rc.right, middle, n, backwards,
                                collectWordRect, &found);
    }
    return found;
  };
  // Bit 1 adds words before the selection and bit 2 words after it; both may be set in one call.
  if (bits & 1) {
    std::vector<ControlRect> before = wordsBeside(rects.front(), true);
    // The engine reports the nearest word first: reading order is the reverse.
    std::reverse(before.begin(), before.end());
    rects.insert(rects.begin(), before.begin(), before.end());
  }
  if (bits & 2) {
    std::vector<ControlRect> after = wordsBeside(rects.back(), false);
    rects.insert(rects.end(), after.begin(), after.end());
  }
  mergeLineNeighbours(rects);
  // The count after merging.
  return (MessageResult)rects.size();
}

}  // namespace

// Takes area in layout pixels, makes the page's text rectangles inside it the page's selection and
// returns their number, or the engine's count when that is 0 or less.
int selectTextInRect(ViewHost& host, DocRecord& r, int32_t page, const ControlRect& area, bool highlight) {
  if (!r.validPage((uint64_t)(int64_t)page)) return 0;
  ControlPoint slotAt{r.pageSlots[(size_t)page - 1].x, r.pageSlots[(size_t)page - 1].y};
  ControlRect px = ordered(
      ControlRect{area.left - slotAt.x, area.top - slotAt.y, area.right - slotAt.x, area.bottom - slotAt.y});
  std::vector<ControlRect> rects;
  int count = r.document->enumTextRects(page, r.zoom, renderRotation(r), px.left, px.top, px.right, px.bottom,
                                        collectTextRect, &rects);
  // With highlight, the current selections on the visible pages are XORed again before they
  // change, which removes the old highlight from the screen.
  if (highlight)
    for (int32_t p = std::max(r.currentPage, 1); p <= r.lastVisiblePage && r.validPage((uint64_t)p); ++p)
      highlightSelection(host, r, p);
  PageSlot& slot = r.pageSlots[(size_t)page - 1];
  // Nothing found: the drag rectangle, the page's rectangles and, for this page, the cached area
  // are cleared.
  if (count <= 0) {
    controlState().dragRect = ControlRect{0, 0, 0, 0};
    slot.selectionRects.clear();
    if (r.selectionArea.page == page) r.selectionArea.page = 0;
    return count;
  }
  // Entries the callback left past the engine's count are cut off.
  rects.resize(std::min(rects.size(), (size_t)count));
  slot.selectionRects = std::move(rects);
  // The page-pixel area is kept with its zoom and rotation for copyText.
  r.selectionArea.page = page;
  r.selectionArea.pixels = px;
  r.selectionArea.zoom = r.zoom;
  r.selectionArea.rotation = renderRotation(r);
  if (highlight) {
    highlightSelection(host, r, page);
    r.selectionPage = page;
    // selectionBounds changes here only with highlight and a successful conversion;
    // selectRectMessage sets it itself.
    double a = 0, b = 0, c = 0, d = 0;
    if (r.document->deviceRectToUser(page, r.zoom, renderRotation(r), px.left, px.top, px.right, px.bottom, &a, &b, &c,
                                     &d))
      r.selectionBounds = ordered(ControlRect{toInt(a), toInt(b), toInt(c), toInt(d)});
  }
  return (int)slot.selectionRects.size();
}

std::vector<ControlRect> selectionClientRects(ViewHost& host, DocRecord& r, int32_t page) {
  std::vector<ControlRect> out;
  // Empty for an invalid page or one without selection; rectangles that fail to convert are
  // skipped.
  if (!r.validPage((uint64_t)(int64_t)page) || r.pageSlots[(size_t)page - 1].selectionRects.empty()) return out;
  ControlPoint o = clientOrigin(host, r);
  const PageSlot& s = r.pageSlots[(size_t)page - 1];
  for (const ControlRect& user : s.selectionRects) {
    ControlRect px;
    if (!toPagePixels(r, page, user, &px)) continue;
    // Page pixels plus the slot's offset give layout pixels, plus the client origin client pixels.
    out.push_back(ControlRect{px.left + s.x + o.x, px.top + s.y + o.y, px.right + s.x + o.x, px.bottom + s.y + o.y});
  }
  return out;
}

void highlightSelection(ViewHost& host, DocRecord& r, int32_t page) {
  std::vector<ControlRect> rects = selectionClientRects(host, r, page);
  // XOR: calling it twice for the same page and view takes the highlight off again.
  if (!rects.empty()) host.xorHighlight(r.window, rects);
}

void scrollToSelection(ViewHost& host, DocRecord& r, int32_t page) {
  std::vector<ControlRect> rects = selectionClientRects(host, r, page);
  if (rects.empty()) return;
  ControlRect first = rects.front();
  int32_t moved[2] = {0, 0};
  int32_t* shown[2] = {&r.hScrollShown, &r.vScrollShown};
  for (int bar = 0; bar < 2; ++bar) {
    ScrollBarState s;
    if (!*shown[bar] || !host.getScrollBar(r.window, bar, &s)) continue;
    int32_t old = s.pos;
    // Adding the first rectangle's left and top moves it to the client area's top-left corner, as
    // far as the bar allows. Example: top 700 at position 1200 asks for 1900; a bar ending at 1800
    // moves 600, leaving the rectangle at top 100.
    s.pos = (int32_t)std::clamp<int64_t>((int64_t)s.pos + (bar == scrollHorizontal ? first.left : first.top),
                                         INT32_MIN, INT32_MAX);
    // moved is what the bar really took, so the dialog is kept off the rectangle's actual new
    // place.
    moved[bar] = host.setScrollBar(r.window, bar, s, true) - old;
  }
  host.invalidate(r.window);
  WindowRef dialog = controlState().findDialogWindow.load();
  if (dialog) {
    ControlRect after{first.left - moved[0], first.top - moved[1], first.right - moved[0], first.bottom - moved[1]};
    host.moveFindDialogOff(dialog, r.window, after);
  }
}

bool copyAreaToClipboard(ViewHost& host, DocRecord& r, const ControlRect& area) {
  int32_t p = r.selectionPage;
  if (!r.validPage((uint64_t)(int64_t)p)) return false;
  clientOrigin(host, r);  // lays the pages out
  const PageSlot& s = r.pageSlots[(size_t)p - 1];
  // Only the part on the page is drawn.
  int32_t left = std::max(area.left - s.x, 0), top = std::max(area.top - s.y, 0);
  // Area is in layout pixels; subtracting the slot's offset gives page pixels, clipped to the
  // page. Example: area left 50 with the slot at x 100 starts at page pixel 0.
  int32_t right = std::min(area.right - s.x, s.width), bottom = std::min(area.bottom - s.y, s.height);
  if (left >= right || top >= bottom) return false;
  // Renders only that slice at the view's zoom both ways; the engine's raster bitmap then holds it
  // for the clipboard.
  if (!r.document->renderPageSlice(p, left, top, right - left, bottom - top, renderRotation(r), r.zoom, r.zoom,
                                   outputPurposeView, nullptr, nullptr))
    return false;
  SplashRasterBitmap* bmp = r.document->rasterBitmap(false);
  return bmp && host.setClipboardBitmap(r.window, bmp);
}

void selectAllOnPaint(ViewHost& host, DocRecord& r, int32_t page) {
  // Acts only in select-all mode, for a valid page that has no rectangles yet and a positive size;
  // the whole slot is selected without highlight.
  if (r.selectionPage != -1 || !r.validPage((uint64_t)(int64_t)page)) return;
  const PageSlot& s = r.pageSlots[(size_t)page - 1];
  if (!s.selectionRects.empty() || s.width <= 0 || s.height <= 0) return;
  selectTextInRect(host, r, page, ControlRect{s.x, s.y, s.x + s.width, s.y + s.height}, false);
}

bool isSelectionMessage(uint32_t msg) {
  switch (msg) {
    case msgHasSelection: case msgSelectAll: case msgCopyText: case msgSelectionBounds: case msgSelectRect:
    case msgShowSelection: case msgSelectedText: case msgExtendSelection:
      return true;
  }
  return false;
}

MessageResult handleSelectionMessage(ViewHost& host, DocRecord& r, uint32_t msg, MessageWParam wParam,
                                     MessageLParam lParam) {
  switch (msg) {
    case msgHasSelection:
      // Without copy permission -1 with errNoCopyPermission; otherwise 1 when any page has
      // selected rectangles.
      if (!r.document->canCopy()) return failWith(errNoCopyPermission, -1);
      for (const PageSlot& s : r.pageSlots)
        if (!s.selectionRects.empty()) return 1;
      return 0;
    case msgSelectAll:
      if (!r.document->canCopy()) return failWith(errNoCopyPermission, 0);
      r.clearPageSelections();
      // A non-zero wParam enters select-all mode; zero only clears the selection.
      if (wParam) r.selectionPage = -1;
      host.invalidate(r.window);
      return 1;
    case msgCopyText:
      if (!r.document->canCopy()) return failWith(errNoCopyPermission, -1);
      // wParam is the progress message and lParam its window, used only in select-all mode.
      return copyText(host, r, wParam, lParam);
    case msgSelectionBounds:
      if (!lParam) return failWith(errInvalidParameter, 0);
      // lParam points to the ControlRect that receives the bounds.
      return selectionBoundsMessage(r, lParam);
    case msgSelectRect:
      // wParam is the page and lParam points to the user-space rectangle.
      if (!r.validPage(wParam)) return failWith(errBadPage, -1);
      if (!lParam) return failWith(errInvalidParameter, -1);
      return selectRectMessage(host, r, (int32_t)wParam, *reinterpret_cast<const ControlRect*>(lParam));
    case msgShowSelection: {
      int32_t p = r.selectionPage;
      if (!r.validPage((uint64_t)(int64_t)p)) return 0;
      // A wParam other than the current page first goes to the selection page at the current zoom,
      // truncated to an integer.
      if ((int32_t)(uint32_t)wParam != r.currentPage)
        handleControlMessage(host, r.window, msgGoToPage, (MessageWParam)p, (MessageLParam)(int32_t)r.zoom);
      highlightSelection(host, r, p);
      scrollToSelection(host, r, p);
      return 0;
    }
    case msgSelectedText:
      // wParam is the buffer's size in bytes and lParam the buffer.
      if (!lParam || wParam == 0) return failWith(errInvalidParameter, 0);
      return selectedTextMessage(r, wParam, lParam);
    case msgExtendSelection:
      // wParam holds the direction bits and lParam the word count.
      return extendSelectionMessage(r, wParam, lParam);
  }
  return 0;
}

}  // namespace viewctl
