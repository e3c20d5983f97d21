// What the portable message handling needs of the window system. The
// Windows build implements it over HWNDs; tests use a scripted fake.
#pragma once

#include <cstdint>

#include "viewer/control/ControlTypes.h"

namespace viewctl {

struct DocRecord;

class ViewHost {
 public:
  virtual ~ViewHost() = default;
  // The window's parent (none for a top-level window).
  virtual WindowRef parentOf(WindowRef w) = 0;
  // The client area's size in pixels; false when the window is gone.
  virtual bool clientSize(WindowRef w, int32_t* cx, int32_t* cy) = 0;
  // Shows or hides the scroll bars for the record's layout.
  virtual void updateScrollBars(DocRecord& r) = 0;
  // Asks for a repaint of the whole window.
  virtual void invalidate(WindowRef w) = 0;
  // Sends a notification to the window's parent; returns its reply.
  virtual intptr_t notifyParent(WindowRef w, uint32_t code, intptr_t value) = 0;
  virtual void setTimer(WindowRef w, uint32_t id, uint32_t milliseconds) = 0;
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
  void updateScrollBars(DocRecord&) override {}
  void invalidate(WindowRef) override {}
  intptr_t notifyParent(WindowRef, uint32_t, intptr_t) override { return 0; }
  void setTimer(WindowRef, uint32_t, uint32_t) override {}
  void killTimer(WindowRef, uint32_t) override {}
};

}  // namespace viewctl
