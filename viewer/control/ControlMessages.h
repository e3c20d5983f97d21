// The control messages 1025 to 1057 and 1281 of a "ZPdfView" window,
// independent of the window system. Every message checks its arguments
// before it acts: a missing record gives 7004, a missing pointer or a
// degenerate rectangle 87, a bad page 7005, each with the message's
// failure result.
#pragma once

#include "viewer/control/ControlTypes.h"

namespace viewctl {

class ViewHost;
struct DocRecord;

// True for the message numbers handled here.
bool isControlMessage(uint32_t msg);
// Handles one control message for window w.
MessageResult handleControlMessage(ViewHost& host, WindowRef w, uint32_t msg, MessageWParam wParam,
                                   MessageLParam lParam);

// Detaches whatever record window w shows (message 1026's work); returns
// the handle, or none when no record was attached. A search it stops
// reports the current page when pageToFind is set, else 0.
DocHandle detachWindow(ViewHost& host, WindowRef w, bool pageToFind = false);
// Applies the zoom mode, lays the pages out again and repaints.
void refreshControlView(ViewHost& host, DocRecord& r);
// The render abort check of printing: true while a print cancel is pending
// (the job clears it when it ends).
int printCancelCheck(void* record);
// Sends the page notification; the parent's reply as a signed 16-bit value.
int notifyParentPage(ViewHost& host, DocRecord& r, int32_t page);

}  // namespace viewctl
