#include "viewer/control/PageLayout.h"

#include <algorithm>

#include "engine/front/PDFFile.h"
#include "viewer/control/DocRecord.h"

namespace viewctl {

int32_t renderRotation(const DocRecord& r) { return r.rotation; }

namespace {

// The page's size in points (zoom 72) with every rotation applied.
bool pagePointSize(DocRecord& r, int32_t page, int32_t* width, int32_t* height) {
  if (!r.validPage((uint64_t)(int64_t)page)) return false;
  int w = 0, h = 0;
  if (!r.document->getPageSizeAtDpi(page, &w, &h, 72.0, true)) return false;
  if (r.rotation % 180 != 0) std::swap(w, h);
  *width = w;
  *height = h;
  return true;
}

}  // namespace

bool pagePixelSize(DocRecord& r, int32_t page, int32_t* width, int32_t* height) {
  if (!r.validPage((uint64_t)(int64_t)page) || !(r.zoom > 0)) return false;
  int w = 0, h = 0;
  if (!r.document->getPageSizeAtDpi(page, &w, &h, r.zoom, true)) return false;
  if (r.rotation % 180 != 0) std::swap(w, h);
  *width = w;
  *height = h;
  return true;
}

bool computePageLayout(DocRecord& r) {
  int n = r.pageCount();
  if (n <= 0 || (int)r.pageSlots.size() != n) return false;
  bool ok = true;
  for (int i = 0; i < n; ++i) {
    PageSlot& s = r.pageSlots[(size_t)i];
    s.x = s.y = 0;
    if (!pagePixelSize(r, i + 1, &s.width, &s.height)) {
      s.width = s.height = 0;
      ok = false;
    }
  }
  return ok;
}

ControlPoint viewportOrigin(DocRecord& r, int32_t clientWidth, int32_t clientHeight) {
  ControlPoint o{pageMargin, pageMargin};
  if (r.currentPage >= 1 && (size_t)r.currentPage <= r.pageSlots.size()) {
    int32_t w = r.pageSlots[(size_t)r.currentPage - 1].width;
    if (clientWidth > w + 2 * pageMargin) o.x = (clientWidth - w) / 2;
  }
  return o;
}

float zoomForMode(DocRecord& r, int32_t page, int32_t mode, int32_t clientWidth, int32_t clientHeight) {
  if (mode == -1) return 72.0f;
  int32_t w = 0, h = 0;
  if (!pagePointSize(r, page, &w, &h) || w <= 0 || h <= 0) return 0.0f;
  double availW = std::max<int32_t>(clientWidth - 2 * pageMargin, 1);
  double availH = std::max<int32_t>(clientHeight - 2 * pageMargin, 1);
  double byWidth = availW * 72.0 / w, byHeight = availH * 72.0 / h;
  double z = mode == -2 ? byWidth : mode == -4 ? byHeight : std::min(byWidth, byHeight);
  return (float)std::clamp(z, (double)minZoom, (double)maxZoom);
}

}  // namespace viewctl
