#include "engine/graphics/GfxDrawPath.h"

#include <cstddef>

namespace {
// Arrays start with room for this many entries and then grow
// geometrically: fixed steps would copy a long path over and over.
constexpr size_t initialRoom = 16;
}  // namespace

GfxDrawSubpath::GfxDrawSubpath(double x, double y) {
  xs.reserve(initialRoom);
  ys.reserve(initialRoom);
  flags.reserve(initialRoom);
  append(x, y, 0);
}

void GfxDrawSubpath::append(double x, double y, int flag) {
  xs.push_back(x);
  ys.push_back(y);
  flags.push_back(flag);
}

void GfxDrawSubpath::lineTo(double x, double y) { append(x, y, 0); }

void GfxDrawSubpath::curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  append(x1, y1, 1);
  append(x2, y2, 1);
  append(x3, y3, 0);
}

void GfxDrawSubpath::close() {
  if (xs.front() != xs.back() || ys.front() != ys.back()) append(xs.front(), ys.front(), 0);
  closed = true;
}

GfxDrawPath::~GfxDrawPath() {
  for (GfxDrawSubpath* s : subpaths) delete s;
}

void GfxDrawPath::moveTo(double x, double y) {
  justMoved = true;
  firstX = x;
  firstY = y;
}

void GfxDrawPath::startPending() {
  if (!justMoved) return;
  if (subpaths.empty()) subpaths.reserve(initialRoom);
  subpaths.push_back(new GfxDrawSubpath(firstX, firstY));
  justMoved = false;
}

// A segment after a close starts a new subpath at the closed one's start
// (its last point): joining the closed subpath would put a line join where
// the new segment needs a cap.
void GfxDrawPath::startAfterClose() {
  if (!subpaths.empty() && subpaths.back()->isClosed()) {
    GfxDrawSubpath* closed = subpaths.back();
    subpaths.push_back(new GfxDrawSubpath(closed->lastX(), closed->lastY()));
  }
}

void GfxDrawPath::lineTo(double x, double y) {
  startPending();
  startAfterClose();
  if (!subpaths.empty()) subpaths.back()->lineTo(x, y);
}

void GfxDrawPath::curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  startPending();
  startAfterClose();
  if (!subpaths.empty()) subpaths.back()->curveTo(x1, y1, x2, y2, x3, y3);
}

void GfxDrawPath::closePath() {
  startPending();
  if (!subpaths.empty()) subpaths.back()->close();
}

GfxDrawPath* GfxDrawPath::copyFrom(const GfxDrawPath* path) {
  GfxDrawPath* p = new GfxDrawPath();
  p->justMoved = path->justMoved;
  p->firstX = path->firstX;
  p->firstY = path->firstY;
  p->subpaths.reserve(path->subpaths.capacity());
  for (GfxDrawSubpath* s : path->subpaths) p->subpaths.push_back(s->copy());
  return p;
}
