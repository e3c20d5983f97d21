// What the portable message handling needs of the window system. The
// Windows build implements it over HWNDs; tests use a scripted fake.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "viewer/control/ControlTypes.h"
#include "viewer/control/PageLayout.h"

struct SplashRasterBitmap;

namespace viewctl {

struct DocRecord;
struct FindJob;

// Pointer shapes the control shows.
enum ControlCursor : int {
  cursorArrow = 0,
  cursorLink = 2,
  cursorOpenHand = 3,
  cursorFullScreen = 4,
  cursorClosedHand = 5,
  cursorZoomIn = 6,
  cursorZoomOut = 7,
  cursorDynamicZoom = 8,
  cursorTextBeam = 9,
};

enum ScrollBarKind : int { scrollHorizontal = 0, scrollVertical = 1 };

// A scroll bar's range, page size and position (the position runs from
// min to max - page + 1).
struct ScrollBarState {
  int32_t min = 0, max = 0, page = 0, pos = 0;
};

class ViewHost {
 public:
  virtual ~ViewHost() = default;
  // The window's parent (none for a top-level window).
  virtual WindowRef parentOf(WindowRef w) = 0;
  // The client area's size in pixels; false when the window is gone.
  virtual bool clientSize(WindowRef w, int32_t* cx, int32_t* cy) = 0;
  // Outer size, border and scroll bar sizes; false when the window is gone.
  virtual bool windowMetrics(WindowRef w, WindowMetrics* m) = 0;
  // A bar's state; false when the window has none.
  virtual bool getScrollBar(WindowRef w, int bar, ScrollBarState* s) = 0;
  // Sets a bar's range, page and position (limited to the range); returns
  // the position the bar took.
  virtual int32_t setScrollBar(WindowRef w, int bar, const ScrollBarState& s, bool redraw) = 0;
  virtual void showScrollBar(WindowRef w, int bar, bool show) = 0;
  // Moves the client area's contents by (dx, dy) and paints what came into
  // view at once.
  virtual void scrollWindow(WindowRef w, int32_t dx, int32_t dy) = 0;
  // Asks for a repaint of the whole window.
  virtual void invalidate(WindowRef w) = 0;
  // Sends a notification to the window's parent; returns its reply.
  virtual intptr_t notifyParent(WindowRef w, uint32_t code, intptr_t value) = 0;
  virtual void setTimer(WindowRef w, uint32_t id, uint32_t milliseconds) = 0;
  // Opens a checked http or https address with the system shell.
  virtual void openWebAddress(const std::string& address) = 0;
  virtual void killTimer(WindowRef w, uint32_t id) = 0;

  // Mouse tools, selection, clipboard and find. The defaults do nothing.
  virtual void setCursor(int /*cursor*/) {}
  virtual void captureMouse(WindowRef /*w*/, bool /*capture*/) {}
  // XOR focus rectangle (client pixels); drawing it twice removes it.
  virtual void drawFocusRect(WindowRef /*w*/, const ControlRect& /*rc*/) {}
  // XORs the highlight colour over the union of the rectangles (client
  // pixels) on the screen.
  virtual void xorHighlight(WindowRef /*w*/, const std::vector<ControlRect>& /*rects*/) {}
  // Inverts a rectangle (client pixels) on the screen.
  virtual void invertRect(WindowRef /*w*/, const ControlRect& /*rc*/) {}
  virtual void enableInput(WindowRef /*w*/, bool /*enable*/) {}
  // Enables or disables the window's top-level ancestor.
  virtual void enableTopLevel(WindowRef /*w*/, bool /*enable*/) {}
  virtual WindowRef topLevelOf(WindowRef w) { return w; }
  // Puts text (with its terminator) on the clipboard as Unicode or 8-bit
  // text; false when the clipboard cannot be had.
  virtual bool setClipboardText(WindowRef /*w*/, const std::vector<uint8_t>& /*bytes*/, bool /*unicode*/) {
    return false;
  }
  // Puts the engine's bitmap on the clipboard as a picture.
  virtual bool setClipboardBitmap(WindowRef /*w*/, const SplashRasterBitmap* /*bmp*/) { return false; }
  // Window messages; both may be called from the find thread.
  virtual intptr_t sendMessage(WindowRef /*target*/, uint32_t /*msg*/, uintptr_t /*wp*/, intptr_t /*lp*/) { return 0; }
  virtual void postMessage(WindowRef /*target*/, uint32_t /*msg*/, uintptr_t /*wp*/, intptr_t /*lp*/) {}
  // Whether the Esc key is down now (asked by the find thread).
  virtual bool escapeDown() { return false; }
  // Waits for the find thread to end, answering the messages it sends
  // meanwhile.
  virtual void waitForFind(FindJob& job);
  // Shows the modal Find dialog for the control window w.
  virtual void runFindDialog(WindowRef /*w*/) {}
  // The Find dialog: a hit (enable its buttons, take the focus), a Cancel
  // command posted to it, and moving it off a hit (client pixels of w).
  virtual void findDialogHit(WindowRef /*dialog*/) {}
  virtual void findDialogCancel(WindowRef /*dialog*/) {}
  virtual void moveFindDialogOff(WindowRef /*dialog*/, WindowRef /*w*/, const ControlRect& /*rc*/) {}
  // Runs one print command for the record (dialog or quick print, the
  // printing dialog, the job). False, with the last error set, when no
  // printer could be had; a cancelled dialog is no failure.
  virtual bool printDocument(DocRecord& /*r*/, const char* /*range*/, uint16_t /*printFlags*/) {
    setControlLastError(errPrinterSetup);
    return false;
  }
};

// A host without windows: no parent, no client area, nothing to show.
class NullViewHost : public ViewHost {
 public:
  WindowRef parentOf(WindowRef) override { return nullptr; }
  bool clientSize(WindowRef, int32_t* cx, int32_t* cy) override {
    *cx = *cy = 0;
    return false;
  }
  bool windowMetrics(WindowRef, WindowMetrics* m) override {
    *m = WindowMetrics{};
    return false;
  }
  bool getScrollBar(WindowRef, int, ScrollBarState* s) override {
    *s = ScrollBarState{};
    return false;
  }
  int32_t setScrollBar(WindowRef, int, const ScrollBarState&, bool) override { return 0; }
  void showScrollBar(WindowRef, int, bool) override {}
  void scrollWindow(WindowRef, int32_t, int32_t) override {}
  void invalidate(WindowRef) override {}
  intptr_t notifyParent(WindowRef, uint32_t, intptr_t) override { return 0; }
  void setTimer(WindowRef, uint32_t, uint32_t) override {}
  void openWebAddress(const std::string&) override {}
  void killTimer(WindowRef, uint32_t) override {}
};

}  // namespace viewctl
