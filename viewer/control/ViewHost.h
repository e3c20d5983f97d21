// What the portable message handling needs of the window system. The
// Windows build implements it over HWNDs; tests use a scripted fake.
#pragma once

#include <cstdint>
#include <string>

#include "viewer/control/ControlTypes.h"
#include "viewer/control/PageLayout.h"

namespace viewctl {

struct DocRecord;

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
