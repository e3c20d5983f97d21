// What a paint of the control's window draws, worked out without the
// window system: the visible pages, where they lie in the client area and
// the slice of each that must be rendered; and the rendering of one slice.
#pragma once

#include <cstdint>
#include <vector>

#include "viewer/control/ControlTypes.h"

struct SplashRasterBitmap;

namespace viewctl {

class ViewHost;
struct DocRecord;

struct PagePaint {
  int32_t page = 0;
  ControlRect client{0, 0, 0, 0};  // the whole page in client pixels
  ControlRect slice{0, 0, 0, 0};   // its part inside the paint area, in page pixels; empty: nothing to render
};

struct PaintPlan {
  ControlPoint origin{0, 0};  // client position of layout pixel (0, 0)
  std::vector<PagePaint> pages;  // the pages that meet the paint area, in order
};

// The plan for painting 'area' (client pixels) of r's window. In two-up
// and continuous layouts it first sets currentPage and lastVisiblePage
// from what shows.
PaintPlan planPaint(ViewHost& host, DocRecord& r, const ControlRect& area);

// Renders a planned slice (telling the slice hook first); the engine's
// raster bitmap, or null when nothing was rendered.
SplashRasterBitmap* renderPlannedSlice(DocRecord& r, const PagePaint& p);

}  // namespace viewctl
