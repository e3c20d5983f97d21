// A scripted window system for the portable message tests: fixed client
// outer sizes (no border; bars of 16 pixels take client space), scroll
// bars that limit their position and show or hide themselves when set like
// the system's, a parent per window,
// and a log of notifications, timers and window scrolls.
#pragma once

#include <algorithm>
#include <map>
#include <mutex>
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
  // As the system's bars: a change of range, page or position shows a bar
  // whose range scrolls; a change of range or page hides one whose range
  // does not.
  int32_t setScrollBar(viewctl::WindowRef, int bar, const viewctl::ScrollBarState& s, bool) override {
    const viewctl::ScrollBarState was = bars[bar];
    bars[bar] = s;
    int32_t end = std::max(s.min, s.max - std::max(s.page, 1) + 1);
    bars[bar].pos = std::clamp(s.pos, s.min, end);
    const bool params = s.min != was.min || s.max != was.max || s.page != was.page;
    const bool scrolls = s.min < s.max - std::max(s.page - 1, 0);
    if (scrolls && (params || bars[bar].pos != was.pos)) barShown[bar] = true;
    if (!scrolls && params) barShown[bar] = false;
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

  // Window messages, also from the find thread.
  struct Message {
    viewctl::WindowRef target;
    uint32_t msg;
    uintptr_t wp;
    intptr_t lp;
    bool posted;
  };
  std::mutex messageLock;
  std::vector<Message> messages;
  intptr_t sendMessage(viewctl::WindowRef t, uint32_t msg, uintptr_t wp, intptr_t lp) override {
    std::lock_guard<std::mutex> hold(messageLock);
    messages.push_back({t, msg, wp, lp, false});
    return 0;
  }
  void postMessage(viewctl::WindowRef t, uint32_t msg, uintptr_t wp, intptr_t lp) override {
    std::lock_guard<std::mutex> hold(messageLock);
    messages.push_back({t, msg, wp, lp, true});
  }
  std::vector<Message> takeMessages() {
    std::lock_guard<std::mutex> hold(messageLock);
    std::vector<Message> out;
    out.swap(messages);
    return out;
  }
  viewctl::WindowRef topLevelOf(viewctl::WindowRef w) override { return parents.count(w) ? parents[w] : w; }
  bool topLevelEnabled = true;
  void enableTopLevel(viewctl::WindowRef, bool enable) override { topLevelEnabled = enable; }
  // The clipboard's text (with its terminator) and pictures put there.
  std::vector<uint8_t> clipboard;
  bool clipboardUnicode = false;
  int clipboardPictures = 0;
  int pictureWidth = 0, pictureHeight = 0;
  bool clipboardWorks = true;
  bool setClipboardText(viewctl::WindowRef, const std::vector<uint8_t>& bytes, bool unicode) override {
    if (!clipboardWorks) return false;
    clipboard = bytes;
    clipboardUnicode = unicode;
    return true;
  }
  bool setClipboardBitmap(viewctl::WindowRef, const SplashRasterBitmap* bmp) override;
  // XOR highlights drawn on the screen, one entry per call.
  std::vector<std::vector<viewctl::ControlRect>> highlights;
  void xorHighlight(viewctl::WindowRef, const std::vector<viewctl::ControlRect>& rects) override {
    highlights.push_back(rects);
  }
  std::vector<viewctl::ControlRect> focusRects;
  void drawFocusRect(viewctl::WindowRef, const viewctl::ControlRect& rc) override { focusRects.push_back(rc); }
  int cursor = -1;
  void setCursor(int c) override { cursor = c; }
};

#include "engine/raster/splash/SplashRasterBitmap.h"
#include "viewer/control/ControlMessages.h"

// A parent that reads the control's zoom back at each page notice, as the
// application's view does (message 1032): the zoom its zoom box shows.
struct ZoomReadingHost : FakeViewHost {
  int32_t zoomRead = 0;
  intptr_t notifyParent(viewctl::WindowRef w, uint32_t code, intptr_t value) override {
    if (code == viewctl::notifyPage) zoomRead = (int32_t)viewctl::handleControlMessage(*this, w, viewctl::msgGetZoom, 0, 0);
    return FakeViewHost::notifyParent(w, code, value);
  }
};

inline bool FakeViewHost::setClipboardBitmap(viewctl::WindowRef, const SplashRasterBitmap* bmp) {
  if (!clipboardWorks || !bmp) return false;
  ++clipboardPictures;
  pictureWidth = bmp->width;
  pictureHeight = bmp->height;
  return true;
}
