// A scripted window system for the portable message tests: fixed client
// outer sizes (no border; bars of 16 pixels take client space), scroll
// bars that limit their position like the system's, a parent per window,
// and a log of notifications, timers and window scrolls.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "viewer/control/ViewHost.h"

struct FakeViewHost : viewctl::ViewHost {
  struct Notice {
    viewctl::WindowRef window;
    uint32_t code;
    intptr_t value;
  };
  int32_t width = 600, height = 800;  // outer size
  static constexpr int32_t barSize = 16;
  viewctl::ScrollBarState bars[2];
  bool barShown[2] = {false, false};
  std::vector<std::pair<int32_t, int32_t>> scrolls;
  std::map<viewctl::WindowRef, viewctl::WindowRef> parents;
  std::vector<Notice> notices;
  std::map<uint32_t, uint32_t> timers;
  int invalidations = 0;
  intptr_t reply = 0;

  viewctl::WindowRef parentOf(viewctl::WindowRef w) override { return parents[w]; }
  bool clientSize(viewctl::WindowRef, int32_t* cx, int32_t* cy) override {
    *cx = width - (barShown[1] ? barSize : 0);
    *cy = height - (barShown[0] ? barSize : 0);
    return true;
  }
  bool windowMetrics(viewctl::WindowRef, viewctl::WindowMetrics* m) override {
    *m = viewctl::WindowMetrics{width, height, 0, 0, barSize, barSize};
    return true;
  }
  bool getScrollBar(viewctl::WindowRef, int bar, viewctl::ScrollBarState* s) override {
    *s = bars[bar];
    return true;
  }
  int32_t setScrollBar(viewctl::WindowRef, int bar, const viewctl::ScrollBarState& s, bool) override {
    bars[bar] = s;
    int32_t end = std::max(s.min, s.max - std::max(s.page, 1) + 1);
    bars[bar].pos = std::clamp(s.pos, s.min, end);
    return bars[bar].pos;
  }
  void showScrollBar(viewctl::WindowRef, int bar, bool show) override { barShown[bar] = show; }
  void scrollWindow(viewctl::WindowRef, int32_t dx, int32_t dy) override { scrolls.push_back({dx, dy}); }
  void invalidate(viewctl::WindowRef) override { ++invalidations; }
  intptr_t notifyParent(viewctl::WindowRef w, uint32_t code, intptr_t value) override {
    notices.push_back({w, code, value});
    return reply;
  }
  void setTimer(viewctl::WindowRef, uint32_t id, uint32_t ms) override { timers[id] = ms; }
  std::vector<std::string> opened;  // addresses handed to the shell
  void openWebAddress(const std::string& a) override { opened.push_back(a); }
  void killTimer(viewctl::WindowRef, uint32_t id) override { timers.erase(id); }
};
