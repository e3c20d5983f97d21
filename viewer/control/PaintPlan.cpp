/*
 * Turns a paint area into per-page work for the control's window. planPaint refreshes the visible
 * pages and finds where the layout's origin lies in the client area. It maps the area into layout
 * pixels, takes the visible page range, and records each page's client rectangle and the part of
 * it to render, in page pixels. renderPlannedSlice then renders one such slice through the engine
 * at the record's zoom and rotation.
 */
#include "viewer/control/PaintPlan.h"

#include <algorithm>

#include "engine/front/PDFFile.h"
#include "viewer/control/ControlState.h"
#include "viewer/control/DocRecord.h"
#include "viewer/control/PageLayout.h"
#include "viewer/control/ViewScroll.h"

namespace viewctl {

PaintPlan planPaint(ViewHost& host, DocRecord& r, const ControlRect& area) {
  PaintPlan plan;
  // A zoom that is zero, negative or NaN fails this test, as does a layout with no slots, so the
  // slots are never indexed without a layout.
  if (!(r.zoom > 0) || r.pageSlots.empty()) return plan;
  refreshVisiblePages(host, r);
  plan.origin = clientOrigin(host, r);
  const ControlPoint o = plan.origin;
  ControlRect view{area.left - o.x, area.top - o.y, area.right - o.x, area.bottom - o.y};
  int32_t first = 0, last = 0;
  visiblePageRange(r, view, &first, &last);
  for (int32_t page = first; first && page <= last; ++page) {
    const PageSlot& s = r.pageSlots[(size_t)page - 1];
    PagePaint p;
    p.page = page;
    p.client = ControlRect{o.x + s.x, o.y + s.y, o.x + s.x + s.width, o.y + s.y + s.height};
    // Only what must be repainted is rendered: a page at the highest zoom
    // would not fit in memory whole, and a scroll by a few pixels renders
    // only the strip that came into view.
    int32_t left = std::max(0, area.left - p.client.left);
    // Example: a page at client left 100 painted from area left 40 gives slice left 0; an area
    // right of 300 with a page width of 500 gives slice right 200.
    int32_t top = std::max(0, area.top - p.client.top);
    int32_t right = std::min(s.width, area.right - p.client.left);
    int32_t bottom = std::min(s.height, area.bottom - p.client.top);
    if (left < right && top < bottom) p.slice = ControlRect{left, top, right, bottom};
    plan.pages.push_back(p);
  }
  return plan;
}

SplashRasterBitmap* renderPlannedSlice(DocRecord& r, const PagePaint& p) {
  const ControlRect& sl = p.slice;
  if (sl.left >= sl.right || sl.top >= sl.bottom) return nullptr;
  ControlState& st = controlState();
  if (st.sliceRenderHook) st.sliceRenderHook(st.sliceRenderHookData, p.page, sl);
  if (!r.document->renderPageSlice(p.page, sl.left, sl.top, sl.right - sl.left, sl.bottom - sl.top, renderRotation(r),
                                   r.zoom, r.zoom, outputPurposeView, nullptr, nullptr))
    return nullptr;
  return r.document->rasterBitmap(false);
}

}  // namespace viewctl
