// The selection of a record: text rectangles per page in page user space,
// made from a rectangle of the layout, shown by an XOR highlight, copied
// as text or as a picture, and the selection messages.
#pragma once

#include <vector>

#include "viewer/control/ControlTypes.h"

namespace viewctl {

class ViewHost;
struct DocRecord;

// Selects the text of page p inside 'area' (layout pixels); with highlight
// the shown highlights are replaced and the page becomes the selection.
// Returns the number of rectangles.
int selectTextInRect(ViewHost& host, DocRecord& r, int32_t page, const ControlRect& area, bool highlight);
// The page's selection rectangles in client pixels.
std::vector<ControlRect> selectionClientRects(ViewHost& host, DocRecord& r, int32_t page);
// XORs the page's selection on the screen (shows or removes it).
void highlightSelection(ViewHost& host, DocRecord& r, int32_t page);
// Scrolls the page's first selection rectangle to the window's top-left
// corner as far as the bars allow.
void scrollToSelection(ViewHost& host, DocRecord& r, int32_t page);
// Puts the picture of 'area' (layout pixels) of the selection page on the
// clipboard; false when nothing was copied.
bool copyAreaToClipboard(ViewHost& host, DocRecord& r, const ControlRect& area);
// Painting of a page while every page is selected: collects its text
// rectangles when it has none yet.
void selectAllOnPaint(ViewHost& host, DocRecord& r, int32_t page);

// Messages 1033, 1034, 1035, 1052, 1053, 1054, 1055 and 1056.
bool isSelectionMessage(uint32_t msg);
MessageResult handleSelectionMessage(ViewHost& host, DocRecord& r, uint32_t msg, MessageWParam wParam,
                                     MessageLParam lParam);

}  // namespace viewctl
