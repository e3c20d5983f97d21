// Curve subdivision shared by the user-space and device-space flatteners.
#pragma once

namespace splash_detail {
// Pieces of the curve live over an index range 0..1024; piece p ends at
// next[p]. Halving stops at single-index pieces, so a curve gives at most
// 1024 lines whatever its coordinates (NaN and huge values included).
constexpr int curveMaxSplits = 1024;
}  // namespace splash_detail

// Calls emit(xs, ys, xe, ye) for each flat piece in order. When matrix is
// not null, the flatness test measures distances after mapping by it.
// With keepBox (x0, y0, x1, y1, in the curve's own coordinates) a piece
// whose control points all lie on one side of the box is emitted as its
// chord at once: the piece and its chord enclose no point of the box, so
// every winding number inside the box stays as it was, while a huge curve
// that only grazes the box costs a few pieces instead of 1024.
template <typename Emit>
void splashCurveSubdivide(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3,
                          double flatness2, const double* matrix, Emit emit, const double* keepBox = nullptr) {
  using splash_detail::curveMaxSplits;
  double cx[curveMaxSplits + 1][3];
  double cy[curveMaxSplits + 1][3];
  int next[curveMaxSplits + 1];
  int p1 = 0, p2 = curveMaxSplits;
  cx[p1][0] = x0; cy[p1][0] = y0;
  cx[p1][1] = x1; cy[p1][1] = y1;
  cx[p1][2] = x2; cy[p1][2] = y2;
  cx[p2][0] = x3; cy[p2][0] = y3;
  next[p1] = p2;
  while (p1 < curveMaxSplits) {
    double xl0 = cx[p1][0], yl0 = cy[p1][0];
    double xx1 = cx[p1][1], yy1 = cy[p1][1];
    double xx2 = cx[p1][2], yy2 = cy[p1][2];
    p2 = next[p1];
    double xr3 = cx[p2][0], yr3 = cy[p2][0];
    double mx = (xl0 + xr3) * 0.5, my = (yl0 + yr3) * 0.5;
    double ax1 = xx1, ay1 = yy1, ax2 = xx2, ay2 = yy2, amx = mx, amy = my;
    if (matrix) {
      const double* m = matrix;
      ax1 = m[0] * xx1 + m[2] * yy1 + m[4];
      ay1 = m[1] * xx1 + m[3] * yy1 + m[5];
      ax2 = m[0] * xx2 + m[2] * yy2 + m[4];
      ay2 = m[1] * xx2 + m[3] * yy2 + m[5];
      amx = m[0] * mx + m[2] * my + m[4];
      amy = m[1] * mx + m[3] * my + m[5];
    }
    double dx = ax1 - amx, dy = ay1 - amy;
    double d1 = dx * dx + dy * dy;
    dx = ax2 - amx;
    dy = ay2 - amy;
    double d2 = dx * dx + dy * dy;
    // The box test only matters for pieces that are not flat already.
    if (p2 - p1 == 1 || (d1 <= flatness2 && d2 <= flatness2) ||
        (keepBox && ((xl0 < keepBox[0] && xx1 < keepBox[0] && xx2 < keepBox[0] && xr3 < keepBox[0]) ||
                     (xl0 > keepBox[2] && xx1 > keepBox[2] && xx2 > keepBox[2] && xr3 > keepBox[2]) ||
                     (yl0 < keepBox[1] && yy1 < keepBox[1] && yy2 < keepBox[1] && yr3 < keepBox[1]) ||
                     (yl0 > keepBox[3] && yy1 > keepBox[3] && yy2 > keepBox[3] && yr3 > keepBox[3])))) {
      emit(xl0, yl0, xr3, yr3);
      p1 = p2;
    } else {
      double xl1 = (xl0 + xx1) * 0.5, yl1 = (yl0 + yy1) * 0.5;
      double xh = (xx1 + xx2) * 0.5, yh = (yy1 + yy2) * 0.5;
      double xl2 = (xl1 + xh) * 0.5, yl2 = (yl1 + yh) * 0.5;
      double xr2 = (xx2 + xr3) * 0.5, yr2 = (yy2 + yr3) * 0.5;
      double xr1 = (xh + xr2) * 0.5, yr1 = (yh + yr2) * 0.5;
      double xr0 = (xl2 + xr1) * 0.5, yr0 = (yl2 + yr1) * 0.5;
      int p3 = (p1 + p2) / 2;
      cx[p1][1] = xl1; cy[p1][1] = yl1;
      cx[p1][2] = xl2; cy[p1][2] = yl2;
      next[p1] = p3;
      cx[p3][0] = xr0; cy[p3][0] = yr0;
      cx[p3][1] = xr1; cy[p3][1] = yr1;
      cx[p3][2] = xr2; cy[p3][2] = yr2;
      next[p3] = p2;
    }
  }
}
