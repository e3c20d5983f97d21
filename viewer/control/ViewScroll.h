// Scrolling of a record's window, independent of the window system: the
// scroll bars for the layout, the client position of the layout, the bar
// requests, the wheel and the auto-scroll ticks.
#pragma once

#include "viewer/control/ControlTypes.h"
#include "viewer/control/PageLayout.h"

namespace viewctl {

class ViewHost;
struct DocRecord;

// Scroll bar requests as the bar messages carry them.
enum ScrollRequest : int {
  scrollLineUp = 0,
  scrollLineDown = 1,
  scrollPageUp = 2,
  scrollPageDown = 3,
  scrollThumbPosition = 4,
  scrollThumbTrack = 5,
  scrollTop = 6,
  scrollBottom = 7,
  scrollEnd = 8,
};

// Shows, hides and sets both bars for the layout of the current page.
void updateScrollBars(ViewHost& host, DocRecord& r);
// The layout's extent for the current page.
LayoutExtent currentExtent(DocRecord& r);
// Client position of layout pixel (0, 0).
ControlPoint clientOrigin(ViewHost& host, DocRecord& r);
// The client area in layout pixels.
ControlRect clientInLayout(ViewHost& host, DocRecord& r);
// Sets currentPage and lastVisiblePage from what shows (two-up and
// continuous layouts; painting does it before each paint).
void refreshVisiblePages(ViewHost& host, DocRecord& r);
// Message 1048's page.
int32_t largestVisiblePage(ViewHost& host, DocRecord& r);
// The point of a page that a change of the fit zoom (a resize) keeps in
// its place: on the page that shows most, the row at the client area's top
// (or the page's top when it starts lower) and the column at its middle
// (or the nearer page edge). Page 0: none (nothing shows, or the flags or
// rotation changed since the positions were set).
struct ViewAnchor {
  int32_t page = 0;
  double fx = 0, fy = 0;        // the point as a share of the page's size
  int32_t clientX = 0, clientY = 0;  // where it shows
};
ViewAnchor captureAnchor(ViewHost& host, DocRecord& r);
// Scrolls so that the anchor's point shows where it did, as far as the
// bars allow.
void restoreAnchor(ViewHost& host, DocRecord& r, const ViewAnchor& a);
// A scroll bar request (bar scrollHorizontal or scrollVertical).
void handleScrollRequest(ViewHost& host, DocRecord& r, int bar, int request, int32_t trackPos);
// The wheel's scrolling: delta <= 0 scrolls down. Returns false when the
// wheel zooms instead (dynamic zoom tool or Ctrl held).
bool handleWheelScroll(ViewHost& host, DocRecord& r, int32_t delta, bool ctrlDown);
// One tick of the auto-scroll timer.
void autoScrollTick(ViewHost& host, DocRecord& r);

}  // namespace viewctl
