// The single-page layout: the current page alone, centred horizontally,
// a margin above it. Two-up and continuous layouts come with scrolling.
#pragma once

#include <cstdint>

#include "viewer/control/ControlTypes.h"

namespace viewctl {

struct DocRecord;

// Gap around a page in client pixels.
constexpr int32_t pageMargin = 8;
// Limits of the zoom in dots per inch.
constexpr float minZoom = 4.5f;
constexpr float maxZoom = 1152.0f;

// The rotation in degrees at which the engine draws a page: the view's
// rotation, added by the engine to the page's own.
int32_t renderRotation(const DocRecord& r);
// The page's pixel size at the record's zoom and rotation; false when the
// engine has no such page.
bool pagePixelSize(DocRecord& r, int32_t page, int32_t* width, int32_t* height);
// Fills every page slot (position 0, 0 and the page's size); false when a
// page has no size.
bool computePageLayout(DocRecord& r);
// Where layout pixel (0, 0) of the current page lies in the client area.
ControlPoint viewportOrigin(DocRecord& r, int32_t clientWidth, int32_t clientHeight);
// The zoom of a zoom mode (-1 actual size, -2 fit width, -3 fit page,
// -4 fit height) for the page in a client area, within the zoom limits;
// 0 when the page has no size.
float zoomForMode(DocRecord& r, int32_t page, int32_t mode, int32_t clientWidth, int32_t clientHeight);

}  // namespace viewctl
