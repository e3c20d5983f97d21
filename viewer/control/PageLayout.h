// Where the pages of a record lie: page sizes at the record's zoom and
// rotation, the layouts (single page or two-up, flipped or continuous), the
// zoom of the fit modes, the scroll bars a layout needs, where the layout
// lies in the client area and which pages are visible.
#pragma once

#include <cstdint>

#include "viewer/control/ControlTypes.h"

namespace viewctl {

struct DocRecord;

// Margin around the layout on every side, in pixels.
constexpr int32_t layoutMargin = 6;
// Limits of interactive zooming (wheel, marquee, dynamic zoom) in dots per
// inch.
constexpr float minZoom = 4.5f;
constexpr float maxZoom = 1152.0f;
// The longest side of a layout in pixels: positions and scroll ranges are
// 32-bit, with room for the margins and the window around them.
constexpr int64_t maxLayoutSide = int64_t(1) << 30;

struct LayoutExtent {
  int32_t width = 0, height = 0;
};

// What the fit zooms and the scroll bars need of a window: its outer size,
// the system's border sizes and scroll bar sizes.
struct WindowMetrics {
  int32_t outerWidth = 0, outerHeight = 0;
  int32_t borderWidth = 0, borderHeight = 0;
  int32_t vBarWidth = 0, hBarHeight = 0;
};

// The rotation in degrees at which the engine draws a page: the view's
// rotation, added by the engine to the page's own.
int32_t renderRotation(const DocRecord& r);
// The page's pixel size at the record's zoom with the page's own and the
// view's rotation; false when the engine has no such page.
bool pagePixelSize(DocRecord& r, int32_t page, int32_t* width, int32_t* height);
// Fills the page slots and the extent for the layout flags; page matters
// only in flipped (not continuous) layouts. 0 when the flags name no layout
// (neither or both of single page and two-up) or a page has no size. A zoom
// whose layout would pass maxLayoutSide is lowered to one whose layout
// fits (0 and empty slots when none does).
int computePageLayout(DocRecord& r, int32_t page, LayoutExtent* extent);
// Recomputes the zoom of fit modes -2, -3 and -4 for the window.
void computeFitZoom(DocRecord& r, const WindowMetrics& m);

struct ScrollNeeds {
  bool horizontal = false, vertical = false;
  int32_t pageWidth = 0, pageHeight = 0;  // the bars' page sizes
  int32_t canvasWidth = 0, canvasHeight = 0;
};
// Which bars a layout of the given extent needs in the window.
ScrollNeeds scrollBarNeeds(const WindowMetrics& m, LayoutExtent extent);

// Client position of layout pixel (0, 0): the margin, minus the scroll
// positions (of the bars shown; -1 for a hidden bar), the layout centred
// when it is smaller than the client area.
ControlPoint layoutOrigin(LayoutExtent extent, int32_t clientWidth, int32_t clientHeight, int32_t hPos,
                          int32_t vPos);

// The visible pages (1-based, 0 when none) for a client rectangle in layout
// pixels; the scan stops a few pages after the visible ones.
void visiblePageRange(const DocRecord& r, const ControlRect& view, int32_t* first, int32_t* last);
// The page with the largest visible area among currentPage to
// lastVisiblePage (the earlier on equal areas); currentPage when none shows
// or in flipped single-page layout.
int32_t largestVisiblePage(const DocRecord& r, const ControlRect& view);

}  // namespace viewctl
