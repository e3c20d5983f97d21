// The mouse: the five tools (hand, select text, marquee zoom, dynamic zoom,
// snapshot), page turning in full screen, zooming by wheel, what lies under
// the pointer (links, web addresses in the text, form fields) and clicks
// on it. Positions are client pixels; keys are the MK_ bits of the
// message (1 left button, 2 right button, 4 Shift, 8 Ctrl).
#pragma once

#include "viewer/control/ControlTypes.h"

namespace viewctl {

class ViewHost;
struct DocRecord;

enum ToolKind : uint16_t { toolHand = 1, toolSelectText = 2, toolMarquee = 3, toolDynamicZoom = 4, toolSnapshot = 5 };
enum MouseKey : uint32_t { keyLeftButton = 1, keyRightButton = 2, keyShift = 4, keyControl = 8 };

constexpr uint32_t snapshotFlashTimer = 130;
constexpr uint32_t snapshotFlashMilliseconds = 200;

void handleMouseMove(ViewHost& host, DocRecord& r, int32_t x, int32_t y, uint32_t keys);
void handleLeftButtonDown(ViewHost& host, DocRecord& r, int32_t x, int32_t y, uint32_t keys);
void handleLeftButtonUp(ViewHost& host, DocRecord& r, int32_t x, int32_t y, uint32_t keys);
void handleRightButtonDown(ViewHost& host, DocRecord& r);
// The wheel's zoom (dynamic zoom tool or Ctrl held); x, y in client pixels.
void handleWheelZoom(ViewHost& host, DocRecord& r, int32_t delta, int32_t x, int32_t y);
// Timer 130: the end of a snapshot's flash.
void endSnapshotFlash(ViewHost& host, DocRecord& r);
// Finds what lies under the pointer (client pixels) and sets the hover state.
void detectHover(ViewHost& host, DocRecord& r, int32_t x, int32_t y);

}  // namespace viewctl
