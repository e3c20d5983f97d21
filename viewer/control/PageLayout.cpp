#include "viewer/control/PageLayout.h"

#include <algorithm>

#include "engine/front/PDFFile.h"
#include "viewer/control/DocRecord.h"

namespace viewctl {

int32_t renderRotation(const DocRecord& r) { return r.rotation; }

bool pagePixelSize(DocRecord& r, int32_t page, int32_t* width, int32_t* height) {
  if (!r.validPage((uint64_t)(int64_t)page) || !(r.zoom > 0)) return false;
  int w = 0, h = 0;
  if (!r.document->getPageSizeAtDpi(page, &w, &h, r.zoom, true)) return false;
  if (r.rotation % 180 != 0) std::swap(w, h);
  *width = w;
  *height = h;
  return true;
}

namespace {

int32_t verticalGap(const DocRecord& r) { return (r.layoutFlags & layoutVerticalGap) ? 6 : 1; }
int32_t horizontalGap(const DocRecord& r) { return (r.layoutFlags & layoutHorizontalGap) ? 6 : 1; }

// A layout position in the slots' 32 bits. Only a layout that the zoom
// bound below has not yet brought within maxLayoutSide is ever cut.
int32_t slotValue(int64_t v) { return (int32_t)std::clamp<int64_t>(v, INT32_MIN, INT32_MAX); }

// The extent while it is laid out: sums of pages can pass 32 bits.
struct Extent64 {
  int64_t width = 0, height = 0;
};

// Sets a slot to its page's size at (x, y); false (and an empty slot) when
// the page has no size.
bool place(DocRecord& r, int32_t page, int64_t x, int64_t y) {
  PageSlot& s = r.pageSlots[(size_t)page - 1];
  s.x = slotValue(x);
  s.y = slotValue(y);
  if (pagePixelSize(r, page, &s.width, &s.height)) return true;
  s.width = s.height = 0;
  return false;
}

int singleContinuous(DocRecord& r, Extent64* e) {
  int32_t n = (int32_t)r.pageSlots.size(), gap = verticalGap(r);
  int64_t y = 0;
  int32_t w = 0;
  int ok = 1;
  for (int32_t i = 1; i <= n; ++i) {
    if (!place(r, i, 0, y)) ok = 0;
    const PageSlot& s = r.pageSlots[(size_t)i - 1];
    y += (int64_t)s.height + gap;
    w = std::max(w, s.width);
  }
  e->width = w;
  e->height = y - gap;
  for (PageSlot& s : r.pageSlots) s.x = (w - s.width) / 2;
  return ok;
}

int singleFlipped(DocRecord& r, int32_t page, Extent64* e) {
  if (!r.validPage((uint64_t)(int64_t)page)) return 0;
  // Only the page shown has an area: slots of pages shown before would
  // otherwise still count as visible and be painted under it.
  for (PageSlot& s : r.pageSlots) s.x = s.y = s.width = s.height = 0;
  bool ok = place(r, page, 0, 0);
  const PageSlot& s = r.pageSlots[(size_t)page - 1];
  e->width = s.width;
  e->height = s.height;
  return ok ? 1 : 0;
}

// The shorter page of a pair moves down by half the difference.
void alignPair(PageSlot& a, PageSlot& b) {
  if (a.height < b.height) a.y = slotValue((int64_t)a.y + (b.height - a.height) / 2);
  else if (b.height < a.height) b.y = slotValue((int64_t)b.y + (a.height - b.height) / 2);
}

int twoUpFlipped(DocRecord& r, int32_t p, Extent64* e) {
  int32_t n = (int32_t)r.pageSlots.size();
  if (p < 1 || p > n) return 0;
  bool firstAlone = r.layoutFlags & layoutFirstAlone;
  int32_t a = firstAlone ? ((p % 2 == 1 && p >= 3) ? p - 1 : p) : (p % 2 == 0 ? p - 1 : p);
  for (PageSlot& s : r.pageSlots) s.x = s.y = s.width = s.height = 0;
  int32_t gap = horizontalGap(r), h = 0;
  int64_t w = 0;
  bool ok = true;
  bool withPartner = a + 1 <= n && !(firstAlone && a == 1);
  for (int32_t page = a; page <= (withPartner ? a + 1 : a); ++page) {
    ok = place(r, page, w, 0);
    const PageSlot& s = r.pageSlots[(size_t)page - 1];
    w += (int64_t)s.width + gap;
    h = std::max(h, s.height);
  }
  w -= gap;
  // Only a page that is actually shown beside page a is aligned with it.
  if (withPartner) alignPair(r.pageSlots[(size_t)a - 1], r.pageSlots[(size_t)a]);
  e->width = w;
  e->height = h;
  return ok ? 1 : 0;
}

int twoUpContinuous(DocRecord& r, Extent64* e) {
  int32_t n = (int32_t)r.pageSlots.size(), gv = verticalGap(r), gh = horizontalGap(r);
  bool firstAlone = r.layoutFlags & layoutFirstAlone;
  int64_t h = 0, w = 0;
  int ok = 1;
  int32_t k = 1;
  if (firstAlone) {
    // Page 1 stands where a right-hand page would.
    int ew = 0, eh = 0;
    if (!r.document->getPageSizeAtDpi(1, &ew, &eh, r.zoom, true)) ok = 0;
    if (!place(r, 1, (int64_t)gv + ew, 0)) ok = 0;
    const PageSlot& s = r.pageSlots[0];
    h = (int64_t)s.height + gv;
    w = (int64_t)s.x + s.width;
    k = 2;
  }
  int32_t lastPairLeft = 0;
  bool anyPair = false;
  for (; k + 1 <= n; k += 2) {
    if (!place(r, k, 0, h)) ok = 0;
    PageSlot& left = r.pageSlots[(size_t)k - 1];
    if (!place(r, k + 1, (int64_t)gh + left.width, h)) ok = 0;
    PageSlot& right = r.pageSlots[(size_t)k];
    h += (int64_t)gv + std::max(left.height, right.height);
    w = std::max(w, (int64_t)right.x + right.width);
    lastPairLeft = k;
    anyPair = true;
  }
  int32_t single = k <= n ? k : 0;
  if (single) {
    if (!place(r, single, 0, h)) ok = 0;
    const PageSlot& s = r.pageSlots[(size_t)single - 1];
    h += (int64_t)gv + s.height;
    w = std::max<int64_t>(w, s.width);
  }
  h -= gv;
  auto moveRight = [](PageSlot& s, int64_t by) { s.x = slotValue(s.x + by); };
  if (firstAlone && n >= 2)
    moveRight(r.pageSlots[0], (w - ((int64_t)r.pageSlots[0].width + r.pageSlots[1].width + gv)) / 2);
  int64_t c = 0;
  for (int32_t a = firstAlone ? 2 : 1; anyPair && a <= lastPairLeft; a += 2) {
    PageSlot& left = r.pageSlots[(size_t)a - 1];
    PageSlot& right = r.pageSlots[(size_t)a];
    c = (w - ((int64_t)left.width + right.width + gv)) / 2;
    moveRight(left, c);
    moveRight(right, c);
    alignPair(left, right);
  }
  if (single) moveRight(r.pageSlots[(size_t)single - 1], c);
  e->width = w;
  e->height = std::max<int64_t>(h, 0);
  return ok;
}

// The layout for the flags at the record's zoom, without the bound.
int layOut(DocRecord& r, int32_t page, Extent64* e) {
  *e = Extent64{};
  int32_t n = r.pageCount();
  if (n <= 0 || (int32_t)r.pageSlots.size() != n) return 0;
  uint16_t kind = r.layoutFlags & 3;
  bool continuous = r.layoutFlags & layoutContinuous;
  if (kind == layoutSinglePage) return continuous ? singleContinuous(r, e) : singleFlipped(r, page, e);
  if (kind != layoutTwoUp) return 0;
  if (n == 1) {
    // A one-page document in two-up is laid out like a single page.
    uint16_t saved = r.layoutFlags;
    r.layoutFlags = (uint16_t)((saved & ~(3 | layoutContinuous)) | layoutSinglePage);
    int res = singleFlipped(r, r.currentPage >= 1 ? r.currentPage : 1, e);
    r.layoutFlags = saved;
    return res;
  }
  return continuous ? twoUpContinuous(r, e) : twoUpFlipped(r, page, e);
}

bool withinBound(const Extent64& e) { return e.width <= maxLayoutSide && e.height <= maxLayoutSide; }

}  // namespace

int computePageLayout(DocRecord& r, int32_t page, LayoutExtent* extent) {
  LayoutExtent local;
  LayoutExtent* out = extent ? extent : &local;
  *out = LayoutExtent{};
  Extent64 e;
  int res = layOut(r, page, &e);
  if (!withinBound(e)) {
    // A zoom whose layout fits: the layout at 72 dots per inch, each page
    // up to a pixel larger than its truncated size, grows at most in
    // proportion to the zoom (its gaps do not grow).
    const float asked = r.zoom;
    r.zoom = 72.0f;
    Extent64 at72;
    layOut(r, page, &at72);
    double side = (double)std::max(at72.width, at72.height) + r.pageCount();
    r.zoom = (float)std::min<double>(asked, 72.0 * (double)maxLayoutSide / std::max(side, 1.0));
    res = layOut(r, page, &e);
    // Page sizes too large for the engine to tell at 72 dots per inch:
    // smaller zooms until the layout fits, else no layout.
    for (int tries = 0; !withinBound(e) && tries < 64; ++tries) {
      r.zoom *= 0.5f;
      res = layOut(r, page, &e);
    }
    if (!withinBound(e)) {
      for (PageSlot& s : r.pageSlots) s.x = s.y = s.width = s.height = 0;
      return 0;
    }
    // Closer to the bound: the fitting layout scaled up to it (less what a
    // float's rounding could add), when that fits too.
    const float fits = r.zoom;
    const double fitSide = (double)std::max(e.width, e.height);
    const float closer =
        fitSide > 0 ? (float)std::min<double>(asked, fits * (double)maxLayoutSide / fitSide * (1 - 1e-6)) : fits;
    if (closer > fits) {
      r.zoom = closer;
      Extent64 c;
      int cres = layOut(r, page, &c);
      if (withinBound(c)) {
        e = c;
        res = cres;
      } else {
        r.zoom = fits;
        res = layOut(r, page, &e);
      }
    }
  }
  out->width = (int32_t)e.width;
  out->height = (int32_t)e.height;
  return res;
}

namespace {

// The extent at zoom 72 (the record's zoom restored), optionally without
// the continuous flag.
LayoutExtent extentAt72(DocRecord& r, bool flipped) {
  float zoom = r.zoom;
  uint16_t flags = r.layoutFlags;
  r.zoom = 72.0f;
  if (flipped) r.layoutFlags = (uint16_t)(flags & ~layoutContinuous);
  LayoutExtent e;
  computePageLayout(r, r.currentPage, &e);
  r.zoom = zoom;
  r.layoutFlags = flags;
  return e;
}

}  // namespace

void computeFitZoom(DocRecord& r, const WindowMetrics& m) {
  if (r.zoomMode >= -1 || r.zoomMode < -4) return;
  double aw = m.outerWidth - 2 * (layoutMargin + m.borderWidth);
  double ah = m.outerHeight - 2 * (layoutMargin + m.borderHeight);
  bool continuous = r.layoutFlags & layoutContinuous;
  bool twoUp = (r.layoutFlags & 3) == layoutTwoUp;
  LayoutExtent e72 = extentAt72(r, false);
  double w72 = e72.width, h72 = e72.height;
  if (twoUp && (r.layoutFlags & layoutHorizontalGap)) {
    aw -= 6;
    w72 -= 6;
  }
  double fw72 = w72, fh72 = h72;  // fit page and fit height measure the current page or pair
  if (continuous) {
    LayoutExtent f = extentAt72(r, true);
    fw72 = f.width;
    fh72 = f.height;
  }
  if (w72 <= 0 || h72 <= 0 || fw72 <= 0 || fh72 <= 0) return;
  auto byWidth = [&](double width72) { return aw * 72.0 / width72; };
  // Continuous two-up fits the pages' width.
  auto fitPage = [&]() {
    return continuous && twoUp ? byWidth(w72) : std::min(aw * 72.0 / fw72, ah * 72.0 / fh72);
  };
  auto compute = [&]() {
    switch (r.zoomMode) {
      case -4: r.zoom = (float)(ah * 72.0 / fh72); break;
      case -3: r.zoom = (float)fitPage(); break;
      default: r.zoom = (float)byWidth(w72); break;
    }
  };
  compute();
  LayoutExtent e;
  computePageLayout(r, r.currentPage, &e);
  if (ah < e.height) {
    aw -= m.vBarWidth;
    if (r.zoomMode != -4) compute();
  }
  if (aw < e.width) {
    ah -= m.hBarHeight;
    if (r.zoomMode != -2) compute();
  }
  // A window smaller than its margins would give no zoom at all.
  if (!(r.zoom > 0)) r.zoom = minZoom;
}

ScrollNeeds scrollBarNeeds(const WindowMetrics& m, LayoutExtent extent) {
  ScrollNeeds n;
  int32_t sw = m.outerWidth - 2 * m.borderWidth, sh = m.outerHeight - 2 * m.borderHeight;
  n.canvasWidth = extent.width + 2 * layoutMargin;
  n.canvasHeight = extent.height + 2 * layoutMargin;
  n.horizontal = sw < n.canvasWidth;
  n.vertical = sh < n.canvasHeight;
  if (n.vertical) {
    sw -= m.vBarWidth;
    n.horizontal = sw < n.canvasWidth;
  }
  if (n.horizontal) {
    sh -= m.hBarHeight;
    n.vertical = sh < n.canvasHeight;
  }
  n.pageWidth = sw;
  n.pageHeight = sh;
  return n;
}

ControlPoint layoutOrigin(LayoutExtent extent, int32_t clientWidth, int32_t clientHeight, int32_t hPos,
                          int32_t vPos) {
  int32_t x = hPos >= 0 ? -hPos : 0, y = vPos >= 0 ? -vPos : 0;
  int32_t cw = extent.width + 2 * layoutMargin, ch = extent.height + 2 * layoutMargin;
  if (cw < clientWidth) x += (clientWidth - cw) / 2;
  if (ch < clientHeight) y += (clientHeight - ch) / 2;
  return ControlPoint{x + layoutMargin, y + layoutMargin};
}

namespace {

bool intersects(const PageSlot& s, const ControlRect& v) {
  return s.width > 0 && s.height > 0 && s.x < v.right && v.left < s.x + s.width && s.y < v.bottom &&
         v.top < s.y + s.height;
}

int64_t overlapArea(const PageSlot& s, const ControlRect& v) {
  int64_t w = (int64_t)std::min(s.x + s.width, v.right) - std::max(s.x, v.left);
  int64_t h = (int64_t)std::min(s.y + s.height, v.bottom) - std::max(s.y, v.top);
  return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

void visiblePageRange(const DocRecord& r, const ControlRect& view, int32_t* first, int32_t* last) {
  int32_t f = 0, l = 0;
  int32_t n = (int32_t)r.pageSlots.size();
  for (int32_t i = 0; i < n; ++i) {
    bool hit = intersects(r.pageSlots[(size_t)i], view);
    if (!f) {
      if (hit) {
        f = i + 1;
        if (!last) break;
      }
    } else if (hit) {
      l = i + 1;
    } else if (f + 3 < i) {
      break;
    }
  }
  *first = f;
  if (last) *last = l ? l : f;
}

int32_t largestVisiblePage(const DocRecord& r, const ControlRect& view) {
  if ((r.layoutFlags & 3) == layoutSinglePage && !(r.layoutFlags & layoutContinuous)) return r.currentPage;
  int32_t best = r.currentPage;
  int64_t bestArea = 0;
  int32_t n = (int32_t)r.pageSlots.size();
  for (int32_t p = std::max(r.currentPage, 1); p <= std::min(r.lastVisiblePage, n); ++p) {
    int64_t a = overlapArea(r.pageSlots[(size_t)p - 1], view);
    if (a > bestArea) {
      bestArea = a;
      best = p;
    }
  }
  return best;
}

}  // namespace viewctl
