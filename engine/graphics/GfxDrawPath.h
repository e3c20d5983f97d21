#pragma once
// The current path of the graphics state: subpaths of points in user space.

#include <vector>

class GfxDrawSubpath {
public:
  GfxDrawSubpath(double x, double y);
  GfxDrawSubpath* copy() const { return new GfxDrawSubpath(*this); }

  void lineTo(double x, double y);
  void curveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  // Adds the start point unless the subpath already ends there.
  void close();

  int pointCount() const { return (int)xs.size(); }
  double x(int i) const { return xs[i]; }
  double y(int i) const { return ys[i]; }
  // 1 for the two control points of a Bezier segment.
  int curveFlag(int i) const { return flags[i]; }
  bool isClosed() const { return closed; }
  double lastX() const { return xs.back(); }
  double lastY() const { return ys.back(); }

private:
  void append(double x, double y, int flag);
  std::vector<double> xs, ys;
  std::vector<int> flags;
  bool closed = false;
};

class GfxDrawPath {
public:
  GfxDrawPath() = default;
  ~GfxDrawPath();
  GfxDrawPath(const GfxDrawPath&) = delete;
  GfxDrawPath& operator=(const GfxDrawPath&) = delete;

  // Only records the point; the subpath starts with the next segment.
  void moveTo(double x, double y);
  // These three need a current point (a pending move or a subpath).
  void lineTo(double x, double y);
  void curveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  void closePath();
  static GfxDrawPath* copyFrom(const GfxDrawPath* path);

  bool hasCurrentPoint() const { return justMoved || !subpaths.empty(); }
  int subpathCount() const { return (int)subpaths.size(); }
  GfxDrawSubpath* subpath(int i) const { return subpaths[i]; }
  bool isJustMoved() const { return justMoved; }
  double firstPointX() const { return firstX; }
  double firstPointY() const { return firstY; }

private:
  void startPending();
  void startAfterClose();
  bool justMoved = false;
  double firstX = 0, firstY = 0;
  std::vector<GfxDrawSubpath*> subpaths;
};
