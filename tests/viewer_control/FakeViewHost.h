// A scripted window system for the portable message tests: fixed client
// sizes, a parent per window, and a log of notifications and timers.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "viewer/control/ViewHost.h"

struct FakeViewHost : viewctl::ViewHost {
  struct Notice {
    viewctl::WindowRef window;
    uint32_t code;
    intptr_t value;
  };
  int32_t width = 600, height = 800;
  std::map<viewctl::WindowRef, viewctl::WindowRef> parents;
  std::vector<Notice> notices;
  std::map<uint32_t, uint32_t> timers;
  int invalidations = 0;
  intptr_t reply = 0;

  viewctl::WindowRef parentOf(viewctl::WindowRef w) override { return parents[w]; }
  bool clientSize(viewctl::WindowRef, int32_t* cx, int32_t* cy) override {
    *cx = width;
    *cy = height;
    return true;
  }
  void updateScrollBars(viewctl::DocRecord&) override {}
  void invalidate(viewctl::WindowRef) override { ++invalidations; }
  intptr_t notifyParent(viewctl::WindowRef w, uint32_t code, intptr_t value) override {
    notices.push_back({w, code, value});
    return reply;
  }
  void setTimer(viewctl::WindowRef, uint32_t id, uint32_t ms) override { timers[id] = ms; }
  void killTimer(viewctl::WindowRef, uint32_t id) override { timers.erase(id); }
};
