// Stroking: dashes, hairlines and stroke outlines.
#include "engine/raster/splash/SplashRasterStroke.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/base/ThreadExit.h"
#include "engine/raster/splash/SplashCoverageRuns.h"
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

namespace {
thread_local int64_t piecesDrawn = 0;
thread_local int64_t coverageRunRows = 0;
thread_local int64_t hairlineDirectRows = 0;
thread_local int generalOnly = 0;

// One edge of a stroke piece in anti-aliasing sub-pixels, with what the span
// scanner derives from it: the sub-rows it gives a crossing on and, for a
// horizontal or vertical edge, the fixed column range f0 .. f1 of that
// crossing (f0 > f1 for the others). Eighty bytes: a stroke can have a
// quarter of a million of them.
struct PieceEdge {
  double x0, y0, dxdy, lo, hi;
  double invDxdy;  // 1 / dxdy for steep edges, to estimate column changes
  int sTop, sBottom;
  int f0, f1;
  // Lines cacheLine .. constUntil - 1 all cross in column cacheF; for a
  // steep edge line constUntil crosses in column nextF when that line is
  // still on the edge.
  int cacheLine, cacheF, constUntil, nextF;
};
static_assert(sizeof(PieceEdge) == 80, "edge size");

inline bool fixedEdge(const PieceEdge& e) { return e.f0 <= e.f1; }
// Less than an eighth of a sub-pixel across per line.
inline bool steepEdge(const PieceEdge& e) { return std::fabs(e.dxdy) < 0.125; }

// Runs of equal coverage worked out for a piece's row: one full run and up
// to eleven edge pixels.
constexpr int maxPlanRuns = 12;
// Runs kept per piece (its own, and its joined runs with the next piece)
// while they do not change: the usual row has three, and rows of more are
// worked out again, so that a stroke of many pieces keeps little per piece.
constexpr int keptRuns = 4;
// Runs collected for one row before they are drawn: a row of more is drawn
// in parts (groups share no pixel), so the buffer does not grow with the
// number of pieces.
constexpr int rowRunsCap = 512;

// The fields every row reads come first, so that they share a cache line.
struct Piece {
  int first, last;  // edges first .. last - 1
  int sTop, sBottom;
  int a, b;       // device columns touched on the current row; a > b for none
  int sameUntil;  // rows starting below this sub-row repeat the runs
  // The runs below as pixels of equal coverage (kept in the scratch run
  // buffer, see PieceScratch): planN of them, -1 when they would make too
  // many, -2 while not worked out.
  int planN;
  // Counts the changes of the runs, so that the joined runs of this piece
  // and the next one (pairWith) can be kept while neither changes: pairN of
  // them, worked out at the two versions pairVersion.
  int64_t version;
  int pairWith, pairN;
  int64_t pairVersion[2];
  // Its runs inside the clip's sub-pixel columns (ca >= cb: none).
  int ca[4], cb[4];
  int sa[4], sb[4];     // its sub-pixel run on each sub-row (sa >= sb: none)
  int least, greatest;  // the scanner's span bounds from this piece
  int setLo, setHi;     // sub-pixels its runs cover
};

// floor for values well inside int (segment coordinates are bounded), without
// a library call.
inline int floorInt(double v) {
  const int i = (int)v;
  return i - (v < i);
}

// Sets bits a .. b - 1 (b > a) of one sub-row held as 64-bit words, bit 0
// of the row in the top bit of word 0. The words after the first are
// written without a test for the common runs of up to 64 bits, so the
// array has one word to spare.
inline void orSpan(uint64_t* w, int a, int b) {
  const int w0 = a >> 6, w1 = (b - 1) >> 6;
  const uint64_t head = ~uint64_t(0) >> (a & 63);
  const uint64_t tail = ~((~uint64_t(0) >> ((b - 1) & 63)) >> 1);
  const bool one = w0 == w1;
  w[w0] |= one ? head & tail : head;
  w[w0 + 1] |= one ? 0 : w1 == w0 + 1 ? tail : ~uint64_t(0);
  if (w1 > w0 + 1) {
    for (int k = w0 + 2; k < w1; ++k) w[k] = ~uint64_t(0);
    w[w1] |= tail;
  }
}

// Stores words from .. to of a sub-row into its bytes in the buffer row
// (rowLen bytes) and clears them.
inline void storeWords(uint64_t* w, int from, int to, uint8_t* row, int rowLen) {
  for (int k = from; k <= to; ++k) {
    const uint64_t v = w[k];
    w[k] = 0;
    const int at = 8 * k;
    if (at + 8 <= rowLen) {
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      const uint64_t be = __builtin_bswap64(v);
      std::memcpy(row + at, &be, 8);
#else
      for (int j = 0; j < 8; ++j) row[at + j] = (uint8_t)(v >> (56 - 8 * j));
#endif
    } else {
      for (int j = 0; at + j < rowLen; ++j) row[at + j] = (uint8_t)(v >> (56 - 8 * j));
    }
  }
}

// The crossing of a sloped edge with sub-row line yd, as the scanner works it
// out: the same expression, clamped to the edge's own columns in the same
// way (a slope that overflowed, giving NaN, lands on the lower bound).
inline double lineX(const PieceEdge& e, double yd) {
  double x = e.x0 + (yd - e.y0) * e.dxdy;
  x = x > e.lo ? x : e.lo;
  return x < e.hi ? x : e.hi;
}

// The first line after L whose crossing is not in column f (the column at
// L), or a line past the edge's last sub-row when there is none. Starts
// from the line where the edge meets the next column and settles it with
// the exact expression, which is monotonic in the line.
int nextColumnChange(const PieceEdge& e, int L, int f, int* nextF) {
  const int cap = e.sBottom + 2;
  if (L + 1 >= cap) return cap;
  const double target = e.dxdy > 0 ? f + 1.0 : (double)f;
  const double est = e.y0 + (target - e.x0) * e.invDxdy;
  // Usually the line after est: one look back and one ahead settle it.
  int l;
  if (!(est < cap))
    l = cap;
  else if (!(est > L + 1))
    l = L + 1;
  else
    l = (int)est + 1;
  if (l > L + 1 && l < cap) {
    // Both lines at once.
    const int before = floorInt(lineX(e, (double)(l - 1))), at = floorInt(lineX(e, (double)l));
    if (before == f && at != f) {
      *nextF = at;
      return l;
    }
  }
  while (l > L + 1 && floorInt(lineX(e, (double)(l - 1))) != f) --l;
  for (; l < cap; ++l) {
    const int g = floorInt(lineX(e, (double)l));
    if (g != f) {
      *nextF = g;
      break;
    }
  }
  return l;
}

// Widens lo4 / hi4 (sub-rows r0 .. r0 + 3) by the columns the edge touches
// on those of them it reaches.
void addEdgeRows(const PieceEdge& e, int r0, int* lo4, int* hi4) {
  const int s0 = std::max(e.sTop, r0), s1 = std::min(e.sBottom, r0 + 3);
  if (fixedEdge(e)) {
    for (int s = s0; s <= s1; ++s) {
      lo4[s - r0] = std::min(lo4[s - r0], e.f0);
      hi4[s - r0] = std::max(hi4[s - r0], e.f1);
    }
    return;
  }
  int prev = floorInt(lineX(e, (double)s0));
  for (int s = s0; s <= s1; ++s) {
    const int nxt = floorInt(lineX(e, (double)(s + 1)));
    lo4[s - r0] = std::min(lo4[s - r0], std::min(prev, nxt));
    hi4[s - r0] = std::max(hi4[s - r0], std::max(prev, nxt));
    prev = nxt;
  }
}

// Checks that the segments first .. last - 1 form one closed loop whose
// coverage on any sub-row is one run, and reports its turning direction:
// +1 or -1 for a convex loop, 0 for a loop that lies within a band a quarter
// sub-pixel either side of a line (its crossings on a sub-row leave no
// column between them, whichever way it turns). False for anything else.
bool convexLoop(const SplashFlatSegment* seg, int first, int last, int* turn) {
  *turn = 0;
  for (int k = first; k < last; ++k) {
    const SplashFlatSegment& s = seg[k];
    const SplashFlatSegment& t = seg[k + 1 < last ? k + 1 : first];
    if (s.x1 != t.x0 || s.y1 != t.y0) return false;
  }
  // The band test, against the line of the longest segment.
  int longest = first;
  double longest2 = -1;
  for (int k = first; k < last; ++k) {
    const double dx = seg[k].x1 - seg[k].x0, dy = seg[k].y1 - seg[k].y0;
    if (dx * dx + dy * dy > longest2) {
      longest2 = dx * dx + dy * dy;
      longest = k;
    }
  }
  if (longest2 == 0) return true;
  {
    const double ux = seg[longest].x1 - seg[longest].x0, uy = seg[longest].y1 - seg[longest].y0;
    const double band = 0.25 * std::sqrt(longest2);
    bool thin = true;
    for (int k = first; k < last && thin; ++k) {
      const double d = (seg[k].x0 - seg[longest].x0) * uy - (seg[k].y0 - seg[longest].y0) * ux;
      thin = std::fabs(d) < band;
    }
    if (thin) return true;
  }
  int pos = 0, neg = 0, reversals = 0, yTurns = 0;
  double pdx = 0, pdy = 0, fdx = 0, fdy = 0;
  int firstYSign = 0, lastYSign = 0;
  bool havePrev = false;
  // A turn this small against the lengths is rounding in points computed
  // apart that lie on one line (the sides of a projecting cap and its
  // segment): it counts as straight.
  auto addTurn = [&](double ax, double ay, double bx, double by) {
    const double cross = ax * by - ay * bx;
    const double p = (ax * ax + ay * ay) * (bx * bx + by * by);
    // Squared, without the root, while nothing underflows.
    const bool straight = p > 1e-250 ? cross * cross <= 1e-24 * p : std::fabs(cross) <= 1e-12 * std::sqrt(p);
    if (straight) {
      if (ax * bx + ay * by < 0) ++reversals;
    } else if (cross > 0) {
      ++pos;
    } else {
      ++neg;
    }
  };
  for (int k = first; k < last; ++k) {
    const double dx = seg[k].x1 - seg[k].x0, dy = seg[k].y1 - seg[k].y0;
    if (dx == 0 && dy == 0) continue;
    if (havePrev) {
      addTurn(pdx, pdy, dx, dy);
    } else {
      fdx = dx;
      fdy = dy;
    }
    havePrev = true;
    pdx = dx;
    pdy = dy;
    const int ys = dy > 0 ? 1 : dy < 0 ? -1 : 0;
    if (ys) {
      if (!firstYSign) firstYSign = ys;
      if (lastYSign && ys != lastYSign) ++yTurns;
      lastYSign = ys;
    }
  }
  addTurn(pdx, pdy, fdx, fdy);
  if (firstYSign && lastYSign != firstYSign) ++yTurns;
  // Turns all one way and the direction of travel in y changing at most
  // twice: one convex loop, not one that winds round twice.
  if ((pos && neg) || reversals || yTurns > 2 || !(pos || neg)) return false;
  *turn = pos ? 1 : -1;
  return true;
}

// The pixels of a row covered by one sub-pixel run a[i] .. b[i] - 1 on each
// sub-row i (a[i] >= b[i]: none), as runs of equal coverage left to right,
// pixels of no coverage left out. The pixels between the last run start and
// the first run end are whole; the others are counted. Returns the number
// of runs, or -1 when there would be more than maxPlanRuns. out has room
// for maxPlanRuns.
int coverageRunsCounted(const int* a, const int* b, SplashCoverageRun* out) {
  int minA = INT_MAX, maxA = INT_MIN, minB = INT_MAX, maxB = INT_MIN;
  bool all = true;
  for (int i = 0; i < 4; ++i) {
    if (a[i] >= b[i]) {
      all = false;
      continue;
    }
    minA = std::min(minA, a[i]);
    maxA = std::max(maxA, a[i]);
    minB = std::min(minB, b[i]);
    maxB = std::max(maxB, b[i]);
  }
  if (minA == INT_MAX) return 0;
  const int xs = minA >> 2, xe = (maxB - 1) >> 2;
  int fullFrom = xe + 1, fullTo = xe;
  if (all && ((maxA + 3) >> 2) <= (minB >> 2) - 1) {
    fullFrom = (maxA + 3) >> 2;
    fullTo = (minB >> 2) - 1;
  }
  const int edgePixels = (xe - xs + 1) - (fullTo - fullFrom + 1);
  if (edgePixels > maxPlanRuns - 1) return -1;
  int n = 0;
  auto add = [&](int x, int len, int t) {
    if (n > 0 && out[n - 1].t == t && out[n - 1].x + out[n - 1].n == x) {
      out[n - 1].n += len;
    } else {
      out[n].x = x;
      out[n].n = len;
      out[n].t = t;
      ++n;
    }
  };
  auto clamp4 = [](int v) { return v < 0 ? 0 : v > 4 ? 4 : v; };
  auto edgePixel = [&](int x) {
    const int l = 4 * x, r = l + 4;
    int t = 0;
    for (int i = 0; i < 4; ++i) t += clamp4(std::min(b[i], r) - std::max(a[i], l));
    if (t > 0) add(x, 1, t);
  };
  const int leftEnd = fullFrom <= fullTo ? fullFrom - 1 : xe;
  for (int x = xs; x <= leftEnd; ++x) edgePixel(x);
  if (fullFrom <= fullTo) {
    add(fullFrom, fullTo - fullFrom + 1, 16);
    for (int x = fullTo + 1; x <= xe; ++x) edgePixel(x);
  }
  return n;
}

// The same, with the usual row of a steep piece worked out directly: every
// sub-row's run starts in one pixel and ends in a later one, so each side
// has at most one edge pixel, covered from the starts to its right end (or
// from its left end to the ends). With copy, the runs are stored there too
// (stored twice rather than copied: a copy read back at once from the
// stores just made waits for them).
inline int coverageRuns(const int* a, const int* b, SplashCoverageRun* out, SplashCoverageRun* copy = nullptr) {
  const int a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
  const int b0 = b[0], b1 = b[1], b2 = b[2], b3 = b[3];
  const int minA = std::min(std::min(a0, a1), std::min(a2, a3));
  const int maxA = std::max(std::max(a0, a1), std::max(a2, a3));
  const int minB = std::min(std::min(b0, b1), std::min(b2, b3));
  const int maxB = std::max(std::max(b0, b1), std::max(b2, b3));
  const int xs = minA >> 2, xe = (maxB - 1) >> 2;
  const bool all = (a0 < b0) & (a1 < b1) & (a2 < b2) & (a3 < b3);
  if (all & (xs == xe)) {
    // All in one pixel (a thin upright line).
    out[0].x = xs;
    out[0].n = 1;
    out[0].t = b0 + b1 + b2 + b3 - a0 - a1 - a2 - a3;
    if (copy) copy[0] = out[0];
    return 1;
  }
  if (!(all & ((maxA >> 2) == xs) & (((minB - 1) >> 2) == xe))) {
    const int n = coverageRunsCounted(a, b, out);
    if (copy && n <= keptRuns)
      for (int k = 0; k < n; ++k) copy[k] = out[k];
    return n;
  }
  const int sumA = (a0 & 3) + (a1 & 3) + (a2 & 3) + (a3 & 3);
  const int sumB = b0 + b1 + b2 + b3 - 16 * xe;
  // Written in place, kept by the count: left pixel, whole run, right pixel.
  const int n0 = sumA > 0;
  const int from = xs + n0, to = sumB < 16 ? xe - 1 : xe;
  const int n1 = n0 + (from <= to);
  auto put = [&](SplashCoverageRun* o) {
    o[0].x = xs;
    o[0].n = 1;
    o[0].t = 16 - sumA;
    o[n0].x = from;
    o[n0].n = to - from + 1;
    o[n0].t = 16;
    o[n1].x = xe;
    o[n1].n = 1;
    o[n1].t = sumB;
  };
  put(out);
  if (copy) put(copy);
  return n1 + (sumB < 16);
}

// Works out the piece's runs on the four sub-rows r0 .. r0 + 3 (clamped to
// the buffer as the scanner clamps its spans) and until which sub-row they
// stay the same: while no edge starts or ends and every edge running
// through the row keeps one column, later rows repeat them.
void computePieceRow(Piece& pc, PieceEdge* edges, int r0, int bufWidth, int spanLo, int spanHi, bool spansOnly,
                     int64_t& versionClock) {
  // Columns on the four sub-rows: the edges that run through the whole row
  // (the long sides) in registers, the others through addEdgeRows.
  int l0 = INT_MAX, l1 = INT_MAX, l2 = INT_MAX, l3 = INT_MAX;
  int h0 = INT_MIN, h1 = INT_MIN, h2 = INT_MIN, h3 = INT_MIN;
  int lo4[4] = {INT_MAX, INT_MAX, INT_MAX, INT_MAX};
  int hi4[4] = {INT_MIN, INT_MIN, INT_MIN, INT_MIN};
  int same = INT_MAX;
  for (int k = pc.first; k < pc.last; ++k) {
    PieceEdge& e = edges[k];
    if (e.sBottom < r0) continue;
    if (e.sTop > r0 + 3) {
      same = std::min(same, e.sTop - 3);
      continue;
    }
    if (fixedEdge(e) || e.sTop > r0 || e.sBottom < r0 + 3) {
      addEdgeRows(e, r0, lo4, hi4);
      same = r0 + 4;
      continue;
    }
    // Five lines. The crossing moves monotonically with the line, so a
    // steep edge keeps its column for many lines: while the known run of
    // lines with one column covers the row, nothing is worked out.
    int f0, f1, f2, f3, f4;
    if (e.cacheLine <= r0 && e.constUntil > r0 + 4) {
      f0 = f1 = f2 = f3 = f4 = e.cacheF;
    } else if (steepEdge(e) && e.cacheLine <= r0 && e.constUntil > r0 && e.constUntil <= r0 + 4) {
      // A steep edge changes column at most once in five lines (the
      // crossing moves less than five eighths of a column): before
      // constUntil the known column, from it the next one.
      const int c = e.constUntil, a = e.cacheF, b = e.nextF;
      f0 = a;
      f1 = r0 + 1 < c ? a : b;
      f2 = r0 + 2 < c ? a : b;
      f3 = r0 + 3 < c ? a : b;
      f4 = b;
      e.cacheLine = r0 + 4;
      e.cacheF = f4;
      e.constUntil = nextColumnChange(e, r0 + 4, f4, &e.nextF);
    } else {
      f0 = e.cacheLine == r0 ? e.cacheF : floorInt(lineX(e, (double)r0));
      f1 = floorInt(lineX(e, (double)(r0 + 1)));
      f2 = floorInt(lineX(e, (double)(r0 + 2)));
      f3 = floorInt(lineX(e, (double)(r0 + 3)));
      f4 = floorInt(lineX(e, (double)(r0 + 4)));
      e.cacheLine = r0 + 4;
      e.cacheF = f4;
      // Worth looking ahead only for an edge that keeps its column for
      // more than a row or two.
      e.constUntil = steepEdge(e) ? nextColumnChange(e, r0 + 4, f4, &e.nextF) : r0 + 5;
    }
    // Later rows repeat this one while the edge stays in this column and
    // still runs through them.
    if (f0 == f4)
      same = std::min(same, std::min(e.constUntil - 4, e.sBottom - 2));
    else
      same = r0 + 4;
    l0 = std::min(l0, std::min(f0, f1));
    h0 = std::max(h0, std::max(f0, f1));
    l1 = std::min(l1, std::min(f1, f2));
    h1 = std::max(h1, std::max(f1, f2));
    l2 = std::min(l2, std::min(f2, f3));
    h2 = std::max(h2, std::max(f2, f3));
    l3 = std::min(l3, std::min(f3, f4));
    h3 = std::max(h3, std::max(f3, f4));
  }
  lo4[0] = std::min(lo4[0], l0);
  lo4[1] = std::min(lo4[1], l1);
  lo4[2] = std::min(lo4[2], l2);
  lo4[3] = std::min(lo4[3], l3);
  hi4[0] = std::max(hi4[0], h0);
  hi4[1] = std::max(hi4[1], h1);
  hi4[2] = std::max(hi4[2], h2);
  hi4[3] = std::max(hi4[3], h3);
  if (spansOnly) {
    // Rows drawn from the runs need only the clipped runs and the columns.
    int pa = INT_MAX, pb = INT_MIN;
    for (int i = 0; i < 4; ++i) {
      const int a = std::max(lo4[i], 0);
      const int b1 = hi4[i] >= bufWidth ? bufWidth : hi4[i] + 1;
      const bool run = (lo4[i] <= hi4[i]) & (a < b1);
      pa = run ? std::min(pa, a) : pa;
      pb = run ? std::max(pb, b1) : pb;
      pc.ca[i] = run ? std::max(a, spanLo) : 1;
      pc.cb[i] = run ? std::min(b1, spanHi) : 0;
    }
    pc.a = pa < pb ? pa >> 2 : INT_MAX;
    pc.b = pa < pb ? (pb - 1) >> 2 : INT_MIN;
    pc.sameUntil = same;
    pc.version = ++versionClock;
    pc.planN = -2;
    return;
  }
  // Per sub-row without branches: a row with no columns gets the empty run
  // 1 .. 0 and leaves the bounds alone.
  int pa = INT_MAX, pb = INT_MIN, least = bufWidth, greatest = -1;
  for (int i = 0; i < 4; ++i) {
    const bool any = lo4[i] <= hi4[i];
    const int a = std::max(lo4[i], 0);
    const int b1 = hi4[i] >= bufWidth ? bufWidth : hi4[i] + 1;
    const bool run = any & (a < b1);
    const int sa = run ? a : 1, sb = run ? b1 : 0;
    pc.sa[i] = sa;
    pc.sb[i] = sb;
    pa = run ? std::min(pa, a) : pa;
    pb = run ? std::max(pb, b1) : pb;
    least = any ? std::min(least, a) : least;
    greatest = any ? std::max(greatest, b1) : greatest;
    pc.ca[i] = std::max(sa, spanLo);
    pc.cb[i] = std::min(sb, spanHi);
  }
  pc.least = least;
  pc.greatest = greatest;
  if (pa < pb) {
    pc.a = pa >> 2;
    pc.b = (pb - 1) >> 2;
    pc.setLo = pa;
    pc.setHi = pb;
  } else {
    pc.a = INT_MAX;
    pc.b = INT_MIN;
  }
  pc.sameUntil = same;
  pc.version = ++versionClock;
  pc.planN = -2;  // worked out when drawn alone
}

// A piece of a stroke outline between the two passes of fillConvexPieces:
// where its subpath starts in the outline, its sub-rows, and its edges in
// the edge arena when the first pass kept them (first < 0: built again when
// the scan reaches the piece).
struct PieceRef {
  int start;
  int sTop, sBottom;
  int first, count;
};

// The edges of one piece from its flattened segments.
void buildEdges(const SplashFlatSegment* seg, int count, PieceEdge* out) {
  for (int k = 0; k < count; ++k) {
    const SplashFlatSegment& g = seg[k];
    const bool flipped = (g.flags & splashSegFlipped) != 0;
    PieceEdge& e = out[k];
    e.x0 = g.x0;
    e.y0 = g.y0;
    e.dxdy = g.dxdy;
    e.lo = std::min(g.x0, g.x1);
    e.hi = std::max(g.x0, g.x1);
    e.sTop = floorInt(flipped ? g.y1 : g.y0);
    e.sBottom = floorInt(flipped ? g.y0 : g.y1);
    e.cacheLine = INT_MIN;
    e.cacheF = 0;
    e.constUntil = INT_MIN;
    e.nextF = 0;
    e.invDxdy = steepEdge(e) && g.dxdy != 0 ? 1 / g.dxdy : HUGE_VAL;
    if (g.flags & splashSegHorizontal) {
      e.f0 = floorInt(e.lo);
      e.f1 = floorInt(e.hi);
    } else if (g.flags & splashSegVertical) {
      e.f0 = e.f1 = floorInt(g.x0);
    } else {
      e.f0 = 1;
      e.f1 = 0;
    }
  }
}

// Bytes of edges a stroke keeps from its first pass, and as many again for
// the pieces the scan builds anew; more only while more pieces than that
// cross one row. A stroke's working memory does not grow with its length
// beyond a small record per piece and its outline's points.
constexpr int defaultEdgeBudget = 192 * 1024;
thread_local int edgeBudget = defaultEdgeBudget;
thread_local int64_t piecesRebuilt = 0;
thread_local int64_t lastScratchPeak = 0;

// Working arrays of fillConvexPieces, kept per thread between strokes so
// that a stroke does not allocate them afresh; dropped when they grew past
// keepBytes each.
struct PieceScratch {
  static constexpr size_t keepBytes = 128 * 1024;
  std::vector<int> order, active, spans, freeSlots;
  std::vector<PieceRef> refs;
  // Kept pieces' edges, then the arena: edgesCap of them, neither cleared
  // nor copied when it grows past what is used.
  PieceEdge* edges = nullptr;
  size_t edgesCap = 0;
  std::vector<Piece> slots;      // the pieces on the scan, by slot
  std::vector<std::pair<int, int>> moves;
  std::vector<uint64_t> words;
  std::vector<SplashPathPoint> pts;  // the outline in device space
  std::vector<uint8_t> flags;        // its flags, once the outline is freed
  // Runs of coverage: rowRunsCap for the row being drawn, then keptRuns
  // for each slot's own runs and as many for its joined runs with the next
  // piece.
  std::unique_ptr<SplashCoverageRun[]> runs;
  size_t runsCap = 0;
  void clear() {
    for (std::vector<int>* v : {&order, &active, &spans, &freeSlots}) v->clear();
    refs.clear();
    slots.clear();
    moves.clear();
    words.clear();
    pts.clear();
    flags.clear();
  }
  template <typename T>
  static void trimOne(std::vector<T>& v) {
    if (v.capacity() * sizeof(T) > keepBytes) std::vector<T>().swap(v);
  }
  void trim() {
    for (std::vector<int>* v : {&order, &active, &spans, &freeSlots}) trimOne(*v);
    trimOne(refs);
    if (edgesCap * sizeof(PieceEdge) > keepBytes) {
      std::free(edges);
      edges = nullptr;
      edgesCap = 0;
    }
    trimOne(slots);
    trimOne(moves);
    trimOne(words);
    trimOne(pts);
    trimOne(flags);
    if (runsCap * sizeof(SplashCoverageRun) > keepBytes) {
      runs.reset();
      runsCap = 0;
    }
  }
  // Room for n edges, the first used of them kept; false when memory runs
  // out.
  bool reserveEdges(size_t n) {
    if (n <= edgesCap) return true;
    auto* grown = static_cast<PieceEdge*>(std::realloc(edges, n * sizeof(PieceEdge)));
    if (!grown) return false;
    edges = grown;
    edgesCap = n;
    return true;
  }
  ~PieceScratch() { std::free(edges); }
  int64_t workingBytes() const {
    return (int64_t)(edgesCap * sizeof(PieceEdge) + slots.capacity() * sizeof(Piece) +
                     runsCap * sizeof(SplashCoverageRun) + spans.capacity() * sizeof(int) +
                     moves.capacity() * sizeof(moves[0]));
  }
};
thread_local PieceScratch* pieceScratch = nullptr;

// Fills an anti-aliased stroke outline whose pieces (one per subpath) are
// convex loops all turning the same way, or loops within half a sub-pixel
// of a line (which way those turn matters only on sub-pixels their edges
// touch anyway). Under the non-zero rule the coverage of the whole outline
// is then the union of the pieces' coverages, and such a piece covers one
// run of sub-pixels per sub-row: from the leftmost to the rightmost column
// its edges touch there. Rows built from those runs hold the sub-pixels the
// span scanner gives for the whole outline, without sorting and winding the
// crossings of every piece on every sub-row, and each group of pieces that
// share pixels is drawn on its own. Returns false, having drawn nothing,
// when the outline is not of that kind; otherwise the outline is freed (and
// *outlineIn set to null) once it has been checked.
//
// A first pass flattens the pieces one at a time, checks them and notes
// each one's rows, keeping the edges of the first ones up to half the edge
// budget; the scan then builds the others' edges again from the outline's
// device points when it reaches them and reuses their room once they are
// left behind. The stroke stays one fill of the whole outline (each row
// sees every piece that crosses it), while the flattened segments, edges
// and per-piece state of a long path are never all held at once.
bool fillConvexPieces(SplashRasterPath** outlineIn, SplashRasterContext* ctx, int* code) {
  const SplashRasterPath* outline = *outlineIn;
  SplashRasterState* state = ctx->state;
  if (generalOnly || !ctx->vectorAntialias || !ctx->aaBuffer) return false;
  // Pieces wholly outside the clip's box (with a margin for the sub-pixels
  // they touch) add no coverage inside it: they are not flattened at all.
  const SplashClipRegion* clipBox = state->clip;
  const double keepBox[4] = {clipBox->xMin - 2, clipBox->yMin - 2, clipBox->xMax + 2, clipBox->yMax + 2};
  PieceScratch& scratch = pg::threadObject(pieceScratch);
  scratch.clear();
  lastScratchPeak = 0;
  struct Trim {
    PieceScratch& s;
    SplashFlatPath* flat = nullptr;
    ~Trim() {
      lastScratchPeak = std::max(lastScratchPeak, s.workingBytes());
      splashFlatPathFree(flat);
      s.trim();
    }
  } trimAtEnd{scratch};
  if (outline->allocFailed) {
    *code = splashErrNoMemory;
    return true;
  }
  const int n = outline->length;
  std::vector<SplashPathPoint>& pts = scratch.pts;
  size_t edgesUsed = 0;
  std::vector<PieceRef>& refs = scratch.refs;
  bool inBound = true;
  try {
    pts.resize((size_t)n);
  } catch (...) {
    *code = splashErrNoMemory;
    return true;
  }
  SplashFlatPath* flat = trimAtEnd.flat = splashFlatPathCreateEmpty();
  if (!flat || !splashFlatPathDevicePoints(outline, state, pts.data(), &inBound)) {
    *code = splashErrNoMemory;
    return true;
  }
  const size_t keepEdges = std::max<size_t>(16, (size_t)edgeBudget / 2 / sizeof(PieceEdge));
  // The first pass: every piece convex and turning one way, and no slope
  // that overflowed (an edge only a subnormal number high gives crossings
  // the scanner settles in its own way), else the general fill takes the
  // outline; kept pieces that reach past the coordinate bound were pressed
  // onto it and are no longer convex, and go there too.
  bool keeping = true;
  double xMinD = HUGE_VAL, xMaxD = -HUGE_VAL, yMinD = HUGE_VAL, yMaxD = -HUGE_VAL;
  try {
    int orientation = 0, i = 0;
    SplashFlatCursor cursor;
    while (i < n) {
      const int start = i;
      int ended = 0, farKept = 0;
      flat->length = 0;
      i = splashFlatPathAddSubpath(flat, outline->flags, pts.data(), n, i, inBound, state->flatness, 1, keepBox,
                                   &cursor, &ended, &farKept);
      if (farKept) return false;
      if (flat->allocFailed) {
        *code = splashErrNoMemory;
        return true;
      }
      const int count = flat->length;
      if (count == 0) continue;
      splashFlatPathScaleForAA(flat);
      const SplashFlatSegment* seg = flat->segments;
      int turn;
      if (!convexLoop(seg, 0, count, &turn) || (turn && orientation && turn != orientation)) return false;
      if (turn) orientation = turn;
      PieceRef r{start, INT_MAX, INT_MIN, -1, count};
      for (int k = 0; k < count; ++k) {
        const SplashFlatSegment& g = seg[k];
        if (!(g.flags & (splashSegHorizontal | splashSegVertical)) && !std::isfinite(g.dxdy)) return false;
        const bool flipped = (g.flags & splashSegFlipped) != 0;
        r.sTop = std::min(r.sTop, floorInt(flipped ? g.y1 : g.y0));
        r.sBottom = std::max(r.sBottom, floorInt(flipped ? g.y0 : g.y1));
        xMinD = std::min({xMinD, g.x0, g.x1});
        xMaxD = std::max({xMaxD, g.x0, g.x1});
        yMinD = std::min({yMinD, g.y0, g.y1});
        yMaxD = std::max({yMaxD, g.y0, g.y1});
      }
      if (keeping && edgesUsed + (size_t)count <= keepEdges) {
        r.first = (int)edgesUsed;
        const size_t need = edgesUsed + (size_t)count;
        if (need > scratch.edgesCap &&
            !scratch.reserveEdges(std::min(keepEdges, std::max(need, 2 * scratch.edgesCap)))) {
          *code = splashErrNoMemory;
          return true;
        }
        buildEdges(seg, count, scratch.edges + r.first);
        edgesUsed += (size_t)count;
      } else {
        keeping = false;
      }
      refs.push_back(r);
    }
    // Pieces built again need the outline's flags once it is freed.
    if (!keeping) scratch.flags.assign(outline->flags, outline->flags + n);
  } catch (...) {
    *code = splashErrNoMemory;
    return true;
  }
  splashRasterPathFree(*outlineIn);
  *outlineIn = nullptr;
  outline = nullptr;
  if (keeping) PieceScratch::trimOne(pts);
  ++piecesDrawn;
  *code = splashOk;
  if (refs.empty()) return true;
  SplashClipRegion* clip = state->clip;
  int yMin = floorInt(yMinD) / 4, yMax = floorInt(yMaxD) / 4;
  const int clipRes = splashClipRegionTestRect(clip, floorInt(xMinD) / 4, yMin, floorInt(xMaxD) / 4, yMax);
  if (clipRes == splashClipAllOutside) return true;
  yMin = std::max(yMin, clip->yMinI);
  yMax = std::min(yMax, clip->yMaxI);
  SplashPipe pipe;
  splashPipeInit(ctx, 0, state->strokePaint, nullptr, state->strokeAlpha, 1, 0, yMin, &pipe);

  SplashRasterBitmap* aaBuf = ctx->aaBuffer;
  const int bufWidth = aaBuf->width;
  const int rowLen = aaBuf->rowSize;
  // Without clip paths the clip keeps a rectangle of sub-pixel columns and
  // rows are drawn from their runs; clip paths need the bit buffer, and so
  // does a pipe held to its general path.
  const bool useSpans = clip->length == 0 && !splashPipeGeneralOnly();
  int spanLo = 0, spanHi = bufWidth;
  if (clipRes != splashClipAllInside) {
    int left, right;
    splashClipRegionAABounds(clip, bufWidth, &left, &right);
    spanLo = std::max(left, 0);
    spanHi = std::min(right, bufWidth);
  }
  if (!useSpans) std::memset(aaBuf->data, 0, (size_t)rowLen * 4);
  std::vector<int>& order = scratch.order;
  std::vector<int>& active = scratch.active;
  std::vector<int>& spans = scratch.spans;
  std::vector<Piece>& pieces = scratch.slots;
  std::vector<int>& freeSlots = scratch.freeSlots;
  SplashCoverageRun* rowRuns = nullptr;  // rowRunsCap of them
  SplashCoverageRun* plans = nullptr;    // each slot's own
  SplashCoverageRun* pairPlans = nullptr;  // each slot's joined with the next
  // The four sub-rows of the current row as words, one spare word each.
  const int wordsPerRow = ((bufWidth + 63) >> 6) + 1;
  std::vector<uint64_t>& words = scratch.words;
  // Pieces on the scan get slots (the room for their state and runs is
  // reused once they are left behind); the slots grow with the number of
  // pieces that cross one row.
  size_t slotCount = 0;
  // Slots the runs buffer has room for (it may be kept from an earlier
  // stroke with room for more than the slots in use).
  size_t runSlots = 0;
  auto growSlots = [&](size_t want) {
    const size_t cap = std::max(want, 2 * pieces.size());
    pieces.resize(cap);
    if (!useSpans) return;
    spans.resize(cap * 8);
    if (cap <= runSlots) return;
    const size_t oldKind = runSlots * keptRuns;
    const size_t perKind = cap * keptRuns;
    std::unique_ptr<SplashCoverageRun[]> grown(new SplashCoverageRun[rowRunsCap + 2 * perKind]);
    if (oldKind > 0) {
      std::memcpy(grown.get() + rowRunsCap, plans, oldKind * sizeof(SplashCoverageRun));
      std::memcpy(grown.get() + rowRunsCap + perKind, pairPlans, oldKind * sizeof(SplashCoverageRun));
    }
    scratch.runs = std::move(grown);
    scratch.runsCap = rowRunsCap + 2 * perKind;
    runSlots = cap;
    rowRuns = scratch.runs.get();
    plans = rowRuns + rowRunsCap;
    pairPlans = plans + perKind;
  };
  try {
    if (useSpans) {
      const size_t have = scratch.runsCap > rowRunsCap ? (scratch.runsCap - rowRunsCap) / (2 * keptRuns) : 0;
      if (have > 0) {
        runSlots = have;
        rowRuns = scratch.runs.get();
        plans = rowRuns + rowRunsCap;
        pairPlans = plans + have * keptRuns;
      }
    } else {
      words.assign((size_t)wordsPerRow * 4, 0);
    }
    growSlots(std::min<size_t>(std::max<size_t>(refs.size(), 16), 64));
    order.resize(refs.size());
  } catch (...) {
    *code = splashErrNoMemory;
    return true;
  }
  for (size_t i = 0; i < refs.size(); ++i) order[i] = (int)i;
  std::sort(order.begin(), order.end(), [&](int p, int q) { return refs[p].sTop < refs[q].sTop; });
  lastScratchPeak = scratch.workingBytes();
  // Pieces built in the scan go after the kept ones, where the room of
  // pieces left behind is reused: the live ones are moved down when the end
  // is reached, and the arena doubles when they fill half of it.
  const size_t keptEnd = edgesUsed;
  size_t arenaUsed = keptEnd, arenaEnd = keptEnd;
  // Changes of the pieces' runs, counted over the stroke: a slot's pair
  // with the next piece stays valid only while neither changed, whichever
  // piece holds the slots.
  int64_t versionClock = 0;
  // Puts a piece on the scan; false when memory runs out.
  auto join = [&](const PieceRef& r) -> bool {
    int first = r.first;
    if (first < 0) {
      flat->length = 0;
      SplashFlatCursor cursor;
      int ended = 0;
      splashFlatPathAddSubpath(flat, scratch.flags.data(), pts.data(), n, r.start, inBound, state->flatness, 1,
                               keepBox, &cursor, &ended, nullptr);
      if (flat->allocFailed || flat->length != r.count) return false;
      splashFlatPathScaleForAA(flat);
      PieceEdge* edges = scratch.edges;
      if (arenaUsed + (size_t)r.count > arenaEnd) {
        // Move the live built pieces down, in the order they lie.
        scratch.moves.clear();
        for (int sl : active)
          if (pieces[sl].first >= (int)keptEnd) scratch.moves.emplace_back(pieces[sl].first, sl);
        std::sort(scratch.moves.begin(), scratch.moves.end());
        size_t to = keptEnd;
        for (const auto& mv : scratch.moves) {
          Piece& pc = pieces[mv.second];
          const int len = pc.last - pc.first;
          if ((size_t)pc.first != to)
            std::memmove(edges + to, edges + pc.first, (size_t)len * sizeof(PieceEdge));
          pc.first = (int)to;
          pc.last = (int)to + len;
          to += (size_t)len;
        }
        arenaUsed = to;
        const size_t room = arenaEnd - keptEnd, need = arenaUsed - keptEnd + (size_t)r.count;
        if (2 * need > room) {
          arenaEnd = keptEnd + std::max({2 * need, 2 * room, keepEdges});
          if (!scratch.reserveEdges(arenaEnd)) return false;
          edges = scratch.edges;
        }
        lastScratchPeak = std::max(lastScratchPeak, scratch.workingBytes());
      }
      first = (int)arenaUsed;
      buildEdges(flat->segments, r.count, edges + first);
      arenaUsed += (size_t)r.count;
      ++piecesRebuilt;
    }
    int sl;
    if (!freeSlots.empty()) {
      sl = freeSlots.back();
      freeSlots.pop_back();
    } else {
      if (slotCount == pieces.size()) {
        growSlots(slotCount + 1);
        lastScratchPeak = std::max(lastScratchPeak, scratch.workingBytes());
      }
      sl = (int)slotCount++;
    }
    Piece p{};
    p.first = first;
    p.last = first + r.count;
    p.sTop = r.sTop;
    p.sBottom = r.sBottom;
    p.a = 1;
    p.b = 0;
    p.sameUntil = INT_MIN;
    p.planN = -2;
    p.pairWith = -1;
    p.greatest = -1;
    pieces[(size_t)sl] = p;
    active.push_back(sl);
    return true;
  };
  size_t nextPiece = 0;
  for (int y = yMin; y <= yMax; ++y) {
    const int r0 = 4 * y;
    // Pieces leave once below the row and join once they reach it.
    bool moved = false;
    for (; nextPiece < order.size() && refs[order[nextPiece]].sTop <= r0 + 3; ++nextPiece)
      if (refs[order[nextPiece]].sBottom >= r0) {
        bool joined;
        try {
          joined = join(refs[order[nextPiece]]);
        } catch (...) {
          joined = false;
        }
        if (!joined) {
          *code = splashErrNoMemory;
          ctx->aaBufferRow = -1;
          return true;
        }
        moved = true;
      }
    int least = bufWidth, greatest = -1, setLo = INT_MAX, setHi = INT_MIN;
    // Pieces whose runs do not change on this row keep the last row's; the
    // bit buffer and its bounds are kept only where rows are drawn from it.
    size_t kept = 0;
    for (size_t i = 0; i < active.size(); ++i) {
      const int p = active[i];
      Piece& pc = pieces[p];
      if (pc.sBottom < r0) {
        freeSlots.push_back(p);
        continue;
      }
      active[kept++] = p;
      if (r0 >= pc.sameUntil) {
        computePieceRow(pc, scratch.edges, r0, bufWidth, spanLo, spanHi, useSpans, versionClock);
        moved = true;
      }
      if (useSpans) continue;
      for (int i = 0; i < 4; ++i)
        if (pc.sa[i] < pc.sb[i]) orSpan(words.data() + (size_t)i * wordsPerRow, pc.sa[i], pc.sb[i]);
      least = std::min(least, pc.least);
      greatest = std::max(greatest, pc.greatest);
      if (pc.a <= pc.b) {
        setLo = std::min(setLo, pc.setLo);
        setHi = std::max(setHi, pc.setHi);
      }
    }
    active.resize(kept);
    if (active.empty()) {
      if (nextPiece == order.size()) break;
      continue;
    }
    if (!useSpans && greatest < 0) continue;
    // Covered runs left to right: the active list stays nearly in order
    // from row to row, so insertion sort is cheap, and it is needed only
    // where a piece joined or its runs changed.
    for (size_t i = 1; moved && i < active.size(); ++i) {
      const int v = active[i];
      size_t j = i;
      for (; j > 0 && pieces[active[j - 1]].a > pieces[v].a; --j) active[j] = active[j - 1];
      active[j] = v;
    }
    if (useSpans) {
      // Each group of pieces that share pixels is drawn from the union of
      // their sub-pixel runs, one sub-row at a time, kept inside the clip.
      // Groups whose pixels come to a few runs of equal coverage are
      // collected and drawn in one call at the end of the row (groups share
      // no pixel, so the order does not matter); others are drawn at once.
      int rowN = 0;
      bool rowDrawn = false;
      // The joined runs of a group of pieces.
      auto drawJoined = [&](const int* sp, const int* start) {
        if (start[4] == 4 && start[1] == 1 && start[2] == 2 && start[3] == 3) {
          // One run on each sub-row.
          const int a[4] = {sp[0], sp[2], sp[4], sp[6]}, b[4] = {sp[1], sp[3], sp[5], sp[7]};
          const int m = coverageRuns(a, b, rowRuns + rowN);
          if (m >= 0) {
            rowN += m;
            return;
          }
        }
        if (start[4] > 0) splashRasterDrawAASpans(ctx, &pipe, y, sp, start);
      };
      // One piece: its runs as they are.
      auto drawAlone = [&](int p) {
        Piece& pc = pieces[p];
        SplashCoverageRun* plan = plans + (size_t)p * keptRuns;
        if (pc.planN == -2 || pc.planN == -3) {
          // Worked out into the row, and kept when few (-3: too many to
          // keep, worked out on every row).
          const int m = coverageRuns(pc.ca, pc.cb, rowRuns + rowN, plan);
          pc.planN = m > keptRuns ? -3 : m;
          if (m >= 0) {
            rowN += m;
            return;
          }
        } else if (pc.planN >= 0) {
          // Three runs (the usual count) as one fixed copy; the row has
          // room for them.
          if (pc.planN <= 3)
            std::memcpy(rowRuns + rowN, plan, 3 * sizeof(SplashCoverageRun));
          else
            std::memcpy(rowRuns + rowN, plan, (size_t)pc.planN * sizeof(SplashCoverageRun));
          rowN += pc.planN;
          return;
        }
        // Too many edge pixels for runs: as spans.
        int own[8], start[5], n = 0;
        for (int i = 0; i < 4; ++i) {
          start[i] = n;
          if (pc.ca[i] < pc.cb[i]) {
            own[2 * n] = pc.ca[i];
            own[2 * n + 1] = pc.cb[i];
            ++n;
          }
        }
        start[4] = n;
        if (n > 0) splashRasterDrawAASpans(ctx, &pipe, y, own, start);
      };
      auto drawGroup = [&](size_t from, size_t to) {
        int local[64];
        int* sp = to - from <= 8 ? local : spans.data();
        int n = 0;
        int start[5];
        if (to == from + 2) {
          // Two pieces: their runs on each sub-row, joined where they meet.
          Piece& p = pieces[active[from]];
          const Piece& q = pieces[active[from + 1]];
          SplashCoverageRun* pairPlan = pairPlans + (size_t)active[from] * keptRuns;
          if (p.pairWith == active[from + 1] && p.pairVersion[0] == p.version && p.pairVersion[1] == q.version) {
            // Neither changed since the last row.
            if (p.pairN <= 3)
              std::memcpy(rowRuns + rowN, pairPlan, 3 * sizeof(SplashCoverageRun));
            else
              std::memcpy(rowRuns + rowN, pairPlan, (size_t)p.pairN * sizeof(SplashCoverageRun));
            rowN += p.pairN;
            return;
          }
          {
            // Usually both have a run on every sub-row and the runs meet:
            // one run each, from the first start to the last end.
            bool meet = true;
            int a[4], b[4];
            for (int i = 0; i < 4; ++i) {
              meet &= (p.ca[i] < p.cb[i]) & (q.ca[i] < q.cb[i]) &
                      (std::max(p.ca[i], q.ca[i]) <= std::min(p.cb[i], q.cb[i]));
              a[i] = std::min(p.ca[i], q.ca[i]);
              b[i] = std::max(p.cb[i], q.cb[i]);
            }
            if (meet) {
              const int m = coverageRuns(a, b, rowRuns + rowN, pairPlan);
              if (m >= 0) {
                p.pairWith = m <= keptRuns ? active[from + 1] : -1;
                p.pairN = m;
                p.pairVersion[0] = p.version;
                p.pairVersion[1] = q.version;
                rowN += m;
                return;
              }
            }
          }
          for (int i = 0; i < 4; ++i) {
            start[i] = n;
            int a = p.ca[i], b = p.cb[i], c = q.ca[i], d = q.cb[i];
            if (a >= b) {
              a = c;
              b = d;
            } else if (c < d) {
              if (c < a) {
                std::swap(a, c);
                std::swap(b, d);
              }
              if (c <= b) {
                b = std::max(b, d);
              } else {
                sp[2 * n] = a;
                sp[2 * n + 1] = b;
                ++n;
                a = c;
                b = d;
              }
            }
            if (a < b) {
              sp[2 * n] = a;
              sp[2 * n + 1] = b;
              ++n;
            }
          }
          start[4] = n;
          drawJoined(sp, start);
          return;
        }
        for (int i = 0; i < 4; ++i) {
          start[i] = n;
          const int first = n;
          for (size_t k = from; k < to; ++k) {
            const Piece& pc = pieces[active[k]];
            const int a = pc.ca[i], b = pc.cb[i];
            if (a >= b) continue;
            int j = n++;
            for (; j > first && sp[2 * (j - 1)] > a; --j) {
              sp[2 * j] = sp[2 * (j - 1)];
              sp[2 * j + 1] = sp[2 * (j - 1) + 1];
            }
            sp[2 * j] = a;
            sp[2 * j + 1] = b;
          }
          // Overlapping or touching runs become one.
          int m = first;
          for (int j = first; j < n; ++j) {
            if (m > first && sp[2 * j] <= sp[2 * (m - 1) + 1]) {
              sp[2 * (m - 1) + 1] = std::max(sp[2 * (m - 1) + 1], sp[2 * j + 1]);
            } else {
              sp[2 * m] = sp[2 * j];
              sp[2 * m + 1] = sp[2 * j + 1];
              ++m;
            }
          }
          n = m;
        }
        start[4] = n;
        drawJoined(sp, start);
      };
      // A piece that shares no pixel with the group so far starts a new
      // one.
      size_t groupStart = 0;
      int groupEnd = 0;
      size_t k = 0;
      auto closeGroup = [&](size_t to) {
        // Room for one group's runs.
        if (rowN > rowRunsCap - maxPlanRuns) {
          splashRasterDrawCoverageRuns(ctx, &pipe, y, rowRuns, rowN);
          rowN = 0;
          rowDrawn = true;
        }
        if (to == groupStart + 1)
          drawAlone(active[groupStart]);
        else
          drawGroup(groupStart, to);
      };
      for (; k < active.size(); ++k) {
        const Piece& pc = pieces[active[k]];
        if (pc.a > pc.b) break;
        if (k > groupStart && pc.a > groupEnd) {
          closeGroup(k);
          groupStart = k;
        }
        groupEnd = k == groupStart ? pc.b : std::max(groupEnd, pc.b);
      }
      if (k > groupStart) closeGroup(k);
      if (rowN > 0) splashRasterDrawCoverageRuns(ctx, &pipe, y, rowRuns, rowN);
      coverageRunRows += rowDrawn || rowN > 0;
      continue;
    }
    if (setLo < setHi)
      for (int i = 0; i < 4; ++i)
        storeWords(words.data() + (size_t)i * wordsPerRow, setLo >> 6, (setHi - 1) >> 6,
                   aaBuf->data + (std::ptrdiff_t)i * rowLen, rowLen);
    int x0 = least / 4, x1 = (greatest - 1) / 4;
    if (clipRes != splashClipAllInside) splashClipRegionMaskAALine(clip, aaBuf, &x0, &x1, y);
    int runA = 0, runB = -1;
    bool open = false;
    auto flush = [&]() {
      const int a = std::max(runA, x0), b = std::min(runB, x1);
      if (a <= b) splashRasterDrawAALine(a, ctx, &pipe, b, y);
    };
    for (int p : active) {
      const Piece& pc = pieces[p];
      if (pc.a > pc.b) break;
      if (open && pc.a <= runB + 1) {
        runB = std::max(runB, pc.b);
        continue;
      }
      if (open) flush();
      runA = pc.a;
      runB = pc.b;
      open = true;
    }
    if (open) flush();
    // Leave the buffer clear for the next row.
    if (setLo < setHi) {
      const int from = (setLo >> 6) * 8, to = std::min(((setHi - 1) >> 6) * 8 + 8, rowLen);
      for (int i = 0; i < 4; ++i) std::memset(aaBuf->data + (std::ptrdiff_t)i * rowLen + from, 0, (size_t)(to - from));
    }
  }
  ctx->aaBufferRow = -1;
  return true;
}
}  // namespace

int64_t splashRasterStrokePieceCount() { return piecesDrawn; }
void splashRasterStrokeSetGeneralOnly(int flag) { generalOnly = flag; }
int64_t splashRasterStrokeHairlineDirectRows() { return hairlineDirectRows; }
int64_t splashRasterStrokeCoverageRunRows() { return coverageRunRows; }
int64_t splashRasterStrokePiecesRebuilt() { return piecesRebuilt; }
int64_t splashRasterStrokePieceScratchPeak() { return lastScratchPeak; }
void splashRasterStrokeSetEdgeBudget(int bytes) { edgeBudget = bytes > 0 ? bytes : defaultEdgeBudget; }

namespace {
thread_local int64_t ringsDrawn = 0;

// The outline of a stroked closed convex polygon whose corners all turn the
// same way by a little (a flattened circle or ellipse, say) as two loops:
// the outer side with the joins, and the inner side between the points
// where consecutive inner edges meet. Filled by the non-zero rule these
// cover what the quadrilaterals and joins cover together: the outer edges
// are theirs point for point, the inner ones lie on theirs, and the edges
// left out (the quadrilaterals' ends and the rest of their inner edges, the
// joins' sides through the path's points) lie inside the covered area. The
// fill then scans a few long chains instead of hundreds of small pieces.
// Null when the path is not of that kind.
SplashRasterPath* convexRingOutline(const SplashRasterContext* ctx, const SplashRasterPath* path) {
  const SplashRasterState* state = ctx->state;
  const int n = path->length - 1;  // segments
  if (n < 3 || path->length > (1 << 16)) return nullptr;
  if (!(path->flags[0] & splashPathFirst) || !(path->flags[0] & splashPathClosed)) return nullptr;
  for (int i = 1; i < n; ++i)
    if (path->flags[i] & (splashPathFirst | splashPathLast)) return nullptr;
  if (!(path->flags[n] & splashPathLast)) return nullptr;
  if (state->lineJoin == splashLineJoinRound || state->strokeAdjust || !(state->lineWidth > 0)) return nullptr;
  const SplashPathPoint* p = path->points;
  if (p[n].x != p[0].x || p[n].y != p[0].y) return nullptr;
  const double w = state->lineWidth / 2;
  // Directions as the outline works them out, and the turn at each corner.
  std::vector<double> dx, dy, len, tanHalf;
  try {
    dx.resize(n);
    dy.resize(n);
    len.resize(n);
    tanHalf.resize(n);
  } catch (...) {
    return nullptr;
  }
  for (int i = 0; i < n; ++i) {
    len[i] = splashRasterDistance(p[i].x, p[i].y, p[i + 1].x, p[i + 1].y);
    if (!(len[i] > 0) || !std::isfinite(len[i])) return nullptr;
    dx[i] = (p[i + 1].x - p[i].x) / len[i];
    dy[i] = (p[i + 1].y - p[i].y) / len[i];
  }
  int sign = 0;
  double turning = 0;
  for (int i = 0; i < n; ++i) {
    const int j = i + 1 < n ? i + 1 : 0;
    const double cross = dx[i] * dy[j] - dy[i] * dx[j], along = dx[i] * dx[j] + dy[i] * dy[j];
    // Each corner turns one way, by less than thirty degrees.
    if (!(along > 0.866) || cross == 0) return nullptr;
    const int sg = cross > 0 ? 1 : -1;
    if (sign && sg != sign) return nullptr;
    sign = sg;
    turning += std::atan2(cross, along);
    tanHalf[i] = std::fabs(cross) / (1 + along);
  }
  // Once round: a convex polygon.
  if (!(std::fabs(std::fabs(turning) - 6.283185307179586) < 1e-6)) return nullptr;
  // Each side keeps a stretch of its inner edge between the corners' cuts,
  // with room to spare, so the inner steps stay inside the overlaps.
  for (int i = 0; i < n; ++i) {
    const double before = tanHalf[i > 0 ? i - 1 : n - 1], after = tanHalf[i];
    if (!(len[i] > 4 * w * (before + after) + 4 * w * 1e-6)) return nullptr;
  }
  SplashRasterPath* out = splashRasterPathCreate();
  if (!out) return nullptr;
  // The side the joins are on: the right one (+wdy, -wdx) where the corners
  // turn with a cross product of 0 or more, as the outline decides.
  const bool right = sign > 0;
  auto sidePoint = [&](double x, double y, double wdx, double wdy, bool r, double* ox, double* oy) {
    if (r) {
      *ox = x + wdy;
      *oy = y - wdx;
    } else {
      *ox = x - wdy;
      *oy = y + wdx;
    }
  };
  // Outer loop: each side, then its join (with the miter point when drawn).
  for (int i = 0; i < n; ++i) {
    const int j = i + 1 < n ? i + 1 : 0;
    const double x0 = p[i].x, y0 = p[i].y, x1 = p[i + 1].x, y1 = p[i + 1].y;
    const double wdx = dx[i] * w, wdy = dy[i] * w;
    double ax, ay, bx, by;
    sidePoint(x0, y0, wdx, wdy, right, &ax, &ay);
    sidePoint(x1, y1, wdx, wdy, right, &bx, &by);
    if (i == 0)
      splashRasterPathMoveTo(out, ax, ay);
    else
      splashRasterPathLineTo(out, ax, ay);
    splashRasterPathLineTo(out, bx, by);
    // The join's miter test, as the outline makes it.
    const double dot = -(dx[i] * dx[j] + dy[i] * dy[j]);
    double miter = 2 / (1 - dot);
    if (miter < 1) miter = 1;
    const double m = std::sqrt(miter - 1);
    if (state->lineJoin == splashLineJoinMiter && std::sqrt(miter) <= state->miterLimit) {
      if (right)
        splashRasterPathLineTo(out, x1 + wdy + wdx * m, y1 - wdx + wdy * m);
      else
        splashRasterPathLineTo(out, x1 - wdy + wdx * m, y1 + wdx + wdy * m);
    }
  }
  splashRasterPathClose(out);
  // Inner loop, the other way round: the inner edges between the points
  // where each meets the next (so that the loop runs in one direction
  // between its top and bottom, and scans as a few long chains).
  std::vector<double> ix, iy;
  try {
    ix.resize(n);
    iy.resize(n);
  } catch (...) {
    splashRasterPathFree(out);
    return nullptr;
  }
  for (int i = 0; i < n; ++i) {
    const int j = i + 1 < n ? i + 1 : 0;
    double a0x, a0y, a1x, a1y, b0x, b0y, b1x, b1y;
    sidePoint(p[i].x, p[i].y, dx[i] * w, dy[i] * w, !right, &a0x, &a0y);
    sidePoint(p[i + 1].x, p[i + 1].y, dx[i] * w, dy[i] * w, !right, &a1x, &a1y);
    sidePoint(p[j].x, p[j].y, dx[j] * w, dy[j] * w, !right, &b0x, &b0y);
    sidePoint(p[j + 1].x, p[j + 1].y, dx[j] * w, dy[j] * w, !right, &b1x, &b1y);
    const double ex = a1x - a0x, ey = a1y - a0y, fx = b1x - b0x, fy = b1y - b0y;
    const double den = ex * fy - ey * fx;
    const double t = ((b0x - a0x) * fy - (b0y - a0y) * fx) / den;
    const double u = ((b0x - a0x) * ey - (b0y - a0y) * ex) / den;
    // Both edges cross well inside themselves, as the lengths above allow.
    if (!(t > 0.5 && t < 1) || !(u > 0 && u < 0.5)) {
      splashRasterPathFree(out);
      return nullptr;
    }
    ix[i] = a0x + t * ex;
    iy[i] = a0y + t * ey;
  }
  splashRasterPathMoveTo(out, ix[n - 1], iy[n - 1]);
  for (int i = n - 2; i >= 0; --i) splashRasterPathLineTo(out, ix[i], iy[i]);
  splashRasterPathClose(out);
  // Points pressed onto the coordinate bound would change the edges.
  for (int i = 0; i < out->length; ++i) {
    double x, y;
    splashRasterTransform(state, &x, &y, out->points[i].x, out->points[i].y);
    if (!(std::fabs(x) < splashCoordLimit / 2 && std::fabs(y) < splashCoordLimit / 2)) {
      splashRasterPathFree(out);
      return nullptr;
    }
  }
  if (out->allocFailed) {
    splashRasterPathFree(out);
    return nullptr;
  }
  return out;
}
}  // namespace

int64_t splashRasterStrokeRingCount() { return ringsDrawn; }

int splashRasterStrokeWide(const SplashRasterPath* path, SplashRasterContext* ctx) {
  if (!generalOnly && ctx->vectorAntialias && ctx->aaBuffer) {
    SplashRasterPath* ring = convexRingOutline(ctx, path);
    if (ring) {
      ++ringsDrawn;
      const int code = splashRasterFillWithPaint(ring, 0, ctx->state->strokeAlpha, ctx->state->strokePaint, ctx);
      splashRasterPathFree(ring);
      return code == splashErrEmptyPath ? splashOk : code;
    }
  }
  SplashRasterPath* outline = splashRasterStrokeOutline(ctx, path, 0);
  if (!outline) return splashErrNoMemory;
  int code;
  if (outline->length == 0 || !fillConvexPieces(&outline, ctx, &code))
    code = splashRasterFillWithPaint(outline, 0, ctx->state->strokeAlpha, ctx->state->strokePaint, ctx);
  splashRasterPathFree(outline);
  // An outline without points (no segments to stroke) draws nothing.
  return code == splashErrEmptyPath ? splashOk : code;
}

// splashFloorToInt without the library call: the same clamp, then the
// floor of a value well inside int.
static inline int floorClamped(double v) {
  if (!(v == v)) return 0;
  v = std::min(std::max(v, -splashCoordLimit), splashCoordLimit);
  const int i = (int)v;
  return i - (v < i);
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
    auto xx = [&](int y) { return floorClamped((y + 1 - y0) * dxdy + x0); };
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
      // Rows strictly between the ends take the line's column there.
      auto xAt = [&](int y) { return floorClamped((y - y0) * dxdy + x0); };
      const SplashRasterBitmap* bm = ctx->bitmap;
      // Drawn straight through the pipe when every pixel lies inside the
      // clip and the bitmap: the columns between the ends are theirs (one
      // column of slack for rounding).
      if (noClip && !generalOnly && std::min(X0, X1) >= 1 && std::max(X0, X1) < bm->width - 1 && yFrom >= 0 &&
          yTo < bm->height && std::fabs(dxdy) <= 1 && std::fabs(x0) < splashCoordLimit &&
          std::fabs(y0) < splashCoordLimit) {
        // Here the column stays within a pixel of the ends' columns, so the
        // clamp of floorClamped never applies. Columns are handed over a
        // block of rows at a time.
        int xs[256];
        for (int from = yFrom; from <= yTo; from += 256) {
          const int to = std::min(yTo, from + 255);
          for (int y = from; y <= to; ++y) {
            int x;
            if (y == Y0) {
              x = X0;
            } else if (y == Y1) {
              x = X1;
            } else {
              const double v = (y - y0) * dxdy + x0;
              const int i = (int)v;
              x = i - (v < i);
            }
            xs[y - from] = x;
          }
          splashRasterDrawPixelColumn(ctx, &pipe, from, to - from + 1, xs, 1);
        }
        hairlineDirectRows += yTo - yFrom + 1;
      } else {
        for (int y = yFrom; y <= yTo; ++y) {
          const int x = y == Y0 ? X0 : y == Y1 ? X1 : xAt(y);
          splashRasterDrawPixel(y, ctx, &pipe, x, noClip);
        }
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
