// Stroking: dashes, hairlines and stroke outlines.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/raster/splash/SplashPipe.h"
#include "engine/raster/splash/SplashRaster.h"

namespace {
// A dash pattern finer than this many pieces per path is stroked solid: it
// would look solid anyway and could otherwise cost without bound.
constexpr double maxDashPieces = 1 << 16;
}

double splashRasterDistance(double x0, double y0, double x1, double y1) {
  double dx = x1 - x0, dy = y1 - y0;
  return std::sqrt(dx * dx + dy * dy);
}

static SplashRasterPath* copyPath(const SplashRasterPath* path) {
  SplashRasterPath* out = splashRasterPathCreate();
  if (!out) return nullptr;
  if (splashRasterPathAppend(out, path) != splashOk || out->allocFailed) {
    splashRasterPathFree(out);
    return nullptr;
  }
  return out;
}

SplashRasterPath* splashRasterMakeDashedPath(SplashRasterContext* ctx, const SplashRasterPath* path) {
  const SplashRasterState* state = ctx->state;
  const int n = state->lineDashLength;
  const double* d = state->lineDash;
  // Entries that are negative or not finite, or a pattern with no length,
  // make the dash unusable: stroke solid.
  double total = 0;
  bool valid = n >= 1 && d && std::isfinite(state->lineDashPhase);
  for (int k = 0; valid && k < n; ++k) {
    if (!std::isfinite(d[k]) || d[k] < 0) valid = false;
    total += d[k];
  }
  if (!valid || !(total > 0) || !std::isfinite(total)) return copyPath(path);
  double pathLength = 0;
  for (int k = 1; k < path->length; ++k) {
    if (path->flags[k] & splashPathFirst) continue;
    double len = splashRasterDistance(path->points[k - 1].x, path->points[k - 1].y, path->points[k].x, path->points[k].y);
    if (len >= 0) pathLength += len;  // skips NaN, keeps infinity
  }
  double estimate = (pathLength / total + 1) * n + path->length;
  if (!(estimate <= maxDashPieces)) return copyPath(path);

  double phase = state->lineDashPhase;
  phase -= std::floor(phase / total) * total;
  bool onStart = true;
  int iStart = 0;
  for (int guard = 0; guard < n && phase >= d[iStart]; ++guard) {
    phase -= d[iStart];
    onStart = !onStart;
    iStart = (iStart + 1) % n;
  }

  SplashRasterPath* out = splashRasterPathCreate();
  if (!out) return nullptr;
  int64_t advances = 0;
  const int64_t maxAdvances = (int64_t)maxDashPieces * 2;
  int k = 0;
  while (k < path->length && advances <= maxAdvances) {
    // Subpath k .. e.
    int e = k;
    while (e + 1 < path->length && !(path->flags[e] & splashPathLast)) ++e;
    if (e > k) {
      bool on = onStart;
      int i = iStart;
      double remaining = d[i] - phase;
      bool newPiece = true;
      for (int s = k; s < e && advances <= maxAdvances; ++s) {
        double x0 = path->points[s].x, y0 = path->points[s].y;
        const double x1 = path->points[s + 1].x, y1 = path->points[s + 1].y;
        double len = splashRasterDistance(x0, y0, x1, y1);
        while (len > 0 && advances <= maxAdvances) {
          bool advance = false;
          if (remaining >= len) {
            if (on) {
              if (newPiece) {
                splashRasterPathMoveTo(out, x0, y0);
                newPiece = false;
              }
              splashRasterPathLineTo(out, x1, y1);
            }
            remaining -= len;
            len = 0;
            advance = remaining == 0;
          } else {
            double t = remaining / len;
            double sx = x0 + t * (x1 - x0), sy = y0 + t * (y1 - y0);
            if (on) {
              if (newPiece) {
                splashRasterPathMoveTo(out, x0, y0);
                newPiece = false;
              }
              splashRasterPathLineTo(out, sx, sy);
            }
            len -= remaining;
            x0 = sx;
            y0 = sy;
            advance = true;
          }
          if (advance) {
            i = (i + 1) % n;
            remaining = d[i];
            on = !on;
            newPiece = true;
            ++advances;
          }
        }
      }
    }
    k = e + 1;
  }
  if (out->allocFailed) {
    splashRasterPathFree(out);
    return nullptr;
  }
  return out;
}

// A flattened (and, with a dash, dashed) copy of the path, or null.
static SplashRasterPath* flattenAndDash(SplashRasterContext* ctx, const SplashRasterPath* path) {
  SplashRasterPath* flat = splashRasterFlattenPath(ctx->state, ctx->state->flatness, path);
  if (!flat) return nullptr;
  if (ctx->state->lineDashLength >= 1) {
    SplashRasterPath* dashed = splashRasterMakeDashedPath(ctx, flat);
    splashRasterPathFree(flat);
    flat = dashed;
  }
  return flat;
}

int splashRasterStrokePath(SplashRasterContext* ctx, const SplashRasterPath* path) {
  if (path->length == 0) return splashErrEmptyPath;
  SplashRasterPath* flat = flattenAndDash(ctx, path);
  if (!flat) return splashErrNoMemory;
  int code = ctx->state->lineWidth == 0 ? splashRasterStrokeNarrow(flat, ctx) : splashRasterStrokeWide(flat, ctx);
  splashRasterPathFree(flat);
  return code;
}

int splashRasterStrokeWide(const SplashRasterPath* path, SplashRasterContext* ctx) {
  SplashRasterPath* outline = splashRasterStrokeOutline(ctx, path, 0);
  if (!outline) return splashErrNoMemory;
  int code = splashRasterFillWithPaint(outline, 0, ctx->state->strokeAlpha, ctx->state->strokePaint, ctx);
  splashRasterPathFree(outline);
  // An outline without points (no segments to stroke) draws nothing.
  return code == splashErrEmptyPath ? splashOk : code;
}

int splashRasterStrokeNarrow(const SplashRasterPath* path, SplashRasterContext* ctx) {
  SplashRasterState* state = ctx->state;
  SplashClipRegion* clip = state->clip;
  SplashFlatPath* flat = splashFlatPathCreate(path, state, state->flatness, 0);
  if (!flat) return splashErrNoMemory;
  SplashPipe pipe;
  splashPipeInit(ctx, 0, state->strokePaint, nullptr, state->strokeAlpha, 0, 0, 0, &pipe);
  // Draws x0..x1 of row y, narrowed to the clip's columns first.
  auto span = [&](int x0, int x1, int y, int noClip) {
    if (x0 > x1) std::swap(x0, x1);
    x0 = std::max(x0, clip->xMinI);
    x1 = std::min(x1, clip->xMaxI);
    if (x0 <= x1) splashRasterDrawSpan(ctx, &pipe, x0, x1, y, noClip);
  };
  for (int si = 0; si < flat->length; ++si) {
    const SplashFlatSegment& seg = flat->segments[si];
    double x0 = seg.x0, y0 = seg.y0, x1 = seg.x1, y1 = seg.y1;
    int X0 = splashFloorToInt(x0), Y0 = splashFloorToInt(y0), X1 = splashFloorToInt(x1), Y1 = splashFloorToInt(y1);
    if (Y0 == Y1) {
      if (X0 > X1) std::swap(X0, X1);
      int res = splashClipRegionTestSpan(clip, X0, X1, Y0);
      if (res != splashClipAllOutside) span(X0, X1, Y0, res == splashClipAllInside);
      continue;
    }
    if (Y0 > Y1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
      std::swap(X0, X1);
      std::swap(Y0, Y1);
    }
    int res = splashClipRegionTestRect(clip, std::min(X0, X1), Y0, std::max(X0, X1), Y1);
    if (res == splashClipAllOutside) continue;
    const int noClip = res == splashClipAllInside;
    const double dxdy = seg.dxdy;
    // Only rows inside the clip are walked, however far apart the ends are.
    const int yFrom = std::max(Y0, clip->yMinI), yTo = std::min(Y1, clip->yMaxI);
    auto xx = [&](int y) { return splashFloorToInt((y + 1 - y0) * dxdy + x0); };
    if (std::fabs(dxdy) > 1) {
      const bool right = x1 - x0 > 0;
      for (int y = yFrom; y <= yTo; ++y) {
        int a, b;
        if (y == Y0) {
          if (right) {
            a = X0;
            b = std::max(X0, xx(Y0) - 1);
          } else {
            a = std::min(xx(Y0) + 1, X0);
            b = X0;
          }
        } else if (y == Y1) {
          if (right) {
            a = xx(Y1 - 1);
            b = std::max(xx(Y1 - 1), X1);
          } else {
            a = X1;
            b = std::max(xx(Y1 - 1), X1);
          }
        } else if (right) {
          a = xx(y - 1);
          b = xx(y) - 1;
        } else {
          a = xx(y) + 1;
          b = xx(y - 1);
        }
        span(a, b, y, noClip);
      }
    } else {
      for (int y = yFrom; y <= yTo; ++y) {
        int x;
        if (y == Y0)
          x = X0;
        else if (y == Y1)
          x = X1;
        else
          x = splashFloorToInt((y - y0) * dxdy + x0);
        splashRasterDrawPixel(y, ctx, &pipe, x, noClip);
      }
    }
  }
  splashFlatPathFree(flat);
  return splashOk;
}

namespace {
// Output point indices of one stroked segment, for stroke-adjust hints.
struct SegPoints {
  int l0, r0, r1, l1, c, j, e;
};
}  // namespace

SplashRasterPath* splashRasterStrokeOutline(SplashRasterContext* ctx, const SplashRasterPath* pathIn, int flatten) {
  const SplashRasterState* state = ctx->state;
  SplashRasterPath* owned = nullptr;
  const SplashRasterPath* path = pathIn;
  if (flatten) {
    owned = flattenAndDash(ctx, pathIn);
    if (!owned) return nullptr;
    path = owned;
  }
  SplashRasterPath* out = splashRasterPathCreate();
  if (!out) {
    splashRasterPathFree(owned);
    return nullptr;
  }
  const double k = 0.55228475;
  const double w = state->lineWidth / 2;
  const double c = 0.276142375 * state->lineWidth;
  const SplashPathPoint* p = path->points;
  const int n = path->length;
  int subStart = 0, seg = 0;
  bool closed = false;
  SegPoints first{}, prev1{}, prev2{}, cur{};
  for (int i = 0; i + 1 < n; ++i) {
    if (path->flags[i] & splashPathLast) continue;
    if (path->flags[i] & splashPathFirst) {
      subStart = i;
      closed = (path->flags[i] & splashPathClosed) != 0;
      seg = 0;
    }
    const bool isFirst = (path->flags[i] & splashPathFirst) != 0;
    const bool isLast = (path->flags[i + 1] & splashPathLast) != 0;
    const double x0 = p[i].x, y0 = p[i].y, x1 = p[i + 1].x, y1 = p[i + 1].y;
    double d = splashRasterDistance(x0, y0, x1, y1);
    double dx = 0, dy = 1;
    if (d != 0) {
      dx = (x1 - x0) / d;
      dy = (y1 - y0) / d;
    }
    const double wdx = dx * w, wdy = dy * w;

    cur.l0 = out->length;
    splashRasterPathMoveTo(out, x0 - wdy, y0 + wdx);
    bool roundStart = false;
    if (isFirst && !closed) {
      if (state->lineCap == splashLineCapRound) {
        splashRasterPathCurveTo(out, x0 - wdy - k * wdx, y0 + wdx - k * wdy, x0 - wdx - k * wdy, y0 - wdy + k * wdx,
                                x0 - wdx, y0 - wdy);
        splashRasterPathCurveTo(out, x0 - wdx + k * wdy, y0 - wdy - k * wdx, x0 + wdy - k * wdx, y0 - wdx - k * wdy,
                                x0 + wdy, y0 - wdx);
        roundStart = true;
      } else if (state->lineCap == splashLineCapProjecting) {
        splashRasterPathLineTo(out, x0 - wdy - wdx, y0 + wdx - wdy);
        splashRasterPathLineTo(out, x0 + wdy - wdx, y0 - wdx - wdy);
      }
    }
    if (!roundStart) splashRasterPathLineTo(out, x0 + wdy, y0 - wdx);
    cur.r0 = out->length - 1;
    splashRasterPathLineTo(out, x1 + wdy, y1 - wdx);
    cur.r1 = out->length - 1;
    bool roundEnd = false;
    if (isLast && !closed) {
      if (state->lineCap == splashLineCapRound) {
        splashRasterPathCurveTo(out, x1 + wdy + k * wdx, y1 - wdx + k * wdy, x1 + wdx + k * wdy, y1 + wdy - k * wdx,
                                x1 + wdx, y1 + wdy);
        splashRasterPathCurveTo(out, x1 + wdx - k * wdy, y1 + wdy + k * wdx, x1 - wdy + k * wdx, y1 + wdx + k * wdy,
                                x1 - wdy, y1 + wdx);
        roundEnd = true;
      } else if (state->lineCap == splashLineCapProjecting) {
        splashRasterPathLineTo(out, x1 + wdy + wdx, y1 - wdx + wdy);
        splashRasterPathLineTo(out, x1 - wdy + wdx, y1 + wdx + wdy);
      }
    }
    if (!roundEnd) splashRasterPathLineTo(out, x1 - wdy, y1 + wdx);
    cur.l1 = out->length - 1;
    cur.c = cur.l1 + 1;
    splashRasterPathClose(out);

    cur.j = out->length;
    if (!isLast || closed) {
      double nx0, ny0, nx1, ny1;
      if (isLast) {
        nx0 = p[subStart].x;
        ny0 = p[subStart].y;
        nx1 = p[subStart + 1].x;
        ny1 = p[subStart + 1].y;
      } else {
        nx0 = x1;
        ny0 = y1;
        nx1 = p[i + 2].x;
        ny1 = p[i + 2].y;
      }
      double dn = splashRasterDistance(nx0, ny0, nx1, ny1);
      double dxn = 0, dyn = 1;
      if (dn != 0) {
        dxn = (nx1 - nx0) / dn;
        dyn = (ny1 - ny0) / dn;
      }
      const double wdxn = dxn * w, wdyn = dyn * w;
      const double dot = -(dx * dxn + dy * dyn);
      const double cross = dx * dyn - dy * dxn;
      double miter, m;
      if (dot > 0.99999) {
        m = 0;
        miter = (state->miterLimit + 1) * (state->miterLimit + 1);
      } else {
        miter = 2 / (1 - dot);
        if (miter < 1) miter = 1;
        m = std::sqrt(miter - 1);
      }
      if (state->lineJoin == splashLineJoinRound) {
        splashRasterPathMoveTo(out, x1 + w, y1);
        splashRasterPathCurveTo(out, x1 + w, y1 + c, x1 + c, y1 + w, x1, y1 + w);
        splashRasterPathCurveTo(out, x1 - c, y1 + w, x1 - w, y1 + c, x1 - w, y1);
        splashRasterPathCurveTo(out, x1 - w, y1 - c, x1 - c, y1 - w, x1, y1 - w);
        splashRasterPathCurveTo(out, x1 + c, y1 - w, x1 + w, y1 - c, x1 + w, y1);
      } else {
        const bool drawMiter = state->lineJoin == splashLineJoinMiter && std::sqrt(miter) <= state->miterLimit;
        splashRasterPathMoveTo(out, x1, y1);
        if (cross < 0) {
          splashRasterPathLineTo(out, x1 - wdyn, y1 + wdxn);
          if (drawMiter) splashRasterPathLineTo(out, x1 - wdy + wdx * m, y1 + wdx + wdy * m);
          splashRasterPathLineTo(out, x1 - wdy, y1 + wdx);
        } else {
          splashRasterPathLineTo(out, x1 + wdy, y1 - wdx);
          if (drawMiter) splashRasterPathLineTo(out, x1 + wdy + wdx * m, y1 - wdx + wdy * m);
          splashRasterPathLineTo(out, x1 + wdyn, y1 - wdxn);
        }
      }
      splashRasterPathClose(out);
    }
    cur.e = out->length - 1;

    if (state->strokeAdjust) {
      auto hint = [&](const SegPoints& s, int from, int to) { splashRasterPathAddHint(out, s.r0, s.l1, from, to); };
      if (seg == 0) first = cur;
      if (seg >= 1) {
        if (seg >= 2) hint(prev1, prev2.r1, prev2.l1);
        hint(prev1, seg == 1 ? first.l0 : prev2.j, cur.r0);
        hint(prev1, cur.c, cur.c);
      }
      if (isLast) {
        if (seg >= 2) hint(cur, prev1.r1, prev1.l1);
        hint(cur, seg <= 1 ? first.l0 : prev1.j, cur.e);
        if (closed) {
          hint(cur, first.l0, first.r0);
          hint(cur, first.c, first.c);
          hint(first, cur.r1, cur.l1);
          hint(first, cur.j, cur.e);
        }
      }
    }
    prev2 = prev1;
    prev1 = cur;
    ++seg;
  }
  splashRasterPathFree(owned);
  if (out->allocFailed) {
    splashRasterPathFree(out);
    return nullptr;
  }
  return out;
}
