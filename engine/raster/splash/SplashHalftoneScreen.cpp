/*
 * Builds the threshold matrices of halftone screens and the parameter records that describe them.
 * splashHalftoneScreenCreate checks the parameters and settles the matrix side, allocates the
 * screen and a zeroed matrix with calloc, and fills it with the dispersed, clustered or stochastic
 * routine. It then passes every cell through the gamma curve and clamps it between the black and
 * white thresholds. The smallest and largest results are kept for the quick exits in
 * splashHalftoneScreenTest. Copy and Free use malloc and free, so screens from Create and from
 * Copy are released the same way.
 */
#include "engine/raster/splash/SplashHalftoneScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/raster/splash/SplashTypes.h"

// The smallest dispersed screen with an identity gamma; Create rounds the side 2 to a 2 x 2
// matrix.
SplashHalftoneParams splashHalftoneDefaultParams() {
  SplashHalftoneParams p;
  p.kind = splashScreenDispersed;
  p.size = 2;
  p.dotRadius = 2;
  p.gamma = 1.0;
  p.blackThreshold = 0.0;
  p.whiteThreshold = 1.0;
  return p;
}

SplashHalftoneParams splashHalftoneParamsForDevice(int settingsKind, int size, int dotRadius, double gamma,
                                                  double blackThreshold, double whiteThreshold, double hDPI,
                                                  double vDPI) {
  SplashHalftoneParams p;
  p.gamma = gamma;
  p.blackThreshold = blackThreshold;
  p.whiteThreshold = whiteThreshold;
  p.dotRadius = dotRadius;
  int defaultSize;
  switch (settingsKind) {
    case 1: p.kind = splashScreenDispersed; defaultSize = 4; break;
    case 2: p.kind = splashScreenClustered; defaultSize = 10; break;
    case 3: p.kind = splashScreenStochasticClustered; defaultSize = 100; break;
    default:
      if (hDPI > 299.9 && vDPI > 299.9) {
        p.kind = splashScreenStochasticClustered;
        defaultSize = 100;
      } else {
        p.kind = splashScreenDispersed;
        defaultSize = 4;
      }
      break;
  }
  // Only a negative size takes the default, so a size of 0 goes on to Create, which refuses it for
  // dispersed screens and raises it to 2 for clustered ones.
  p.size = size < 0 ? defaultSize : size;
  if (p.kind == splashScreenStochasticClustered && dotRadius < 0) p.dotRadius = 2;
  return p;
}

// The side s must be a power of two. Each level halves d and quadruples off, and the cell reached
// when d is 0 maps val in 1 .. s*s onto 1 .. 255. For s = 2 the cells are filled in the order
// (1,1)=1, (0,0)=85, (0,1)=170, (1,0)=255.
static void fillDispersed(uint8_t* m, int s, int i, int j, int val, int d, int off) {
  if (d == 0) {
    m[i * s + j] = (uint8_t)(1 + (254 * (val - 1)) / (s * s - 1));
    return;
  }
  fillDispersed(m, s, i, j, val, d / 2, 4 * off);
  fillDispersed(m, s, (i + d) % s, (j + d) % s, val + off, d / 2, 4 * off);
  fillDispersed(m, s, (i + d) % s, j, val + 2 * off, d / 2, 4 * off);
  fillDispersed(m, s, (i + 2 * d) % s, (j + d) % s, val + 3 * off, d / 2, 4 * off);
}

void splashHalftoneFillDispersed(uint8_t* matrix, int size) {
  fillDispersed(matrix, size, size / 2, size / 2, 1, size / 2, 1);
}

void splashHalftoneFillClustered(uint8_t* matrix, int size) {
  int h = size / 2;
  // Distances are kept only for the left h columns. Each right-half cell gets its rank through its
  // partner in the left half.
  std::vector<double> dist((size_t)size * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < h; ++x) {
      double u, w;
      // Each left-half cell measures its squared distance from a corner of its half-tile, chosen
      // by which triangle of the quarter it lies in.
      if (x + y < h - 1) {
        u = x + 0.5;
        w = y + 0.5;
      } else {
        u = x + 0.5 - h;
        w = y + 0.5 - h;
      }
      dist[(size_t)y * h + x] = u * u + w * w;
    }
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < h; ++x) {
      double u, w;
      if (x < y) {
        u = x + 0.5;
        w = y + 0.5 - h;
      } else {
        u = x + 0.5 - h;
        w = y + 0.5;
      }
      dist[(size_t)(h + y) * h + x] = u * u + w * w;
    }
  }
  // Ranks run from 0 to size*size - 1 and map onto 1 .. 255, so no assigned cell is ever 0. That
  // matters because 0 marks an unassigned cell, which is why Create must pass a zeroed matrix.
  int64_t cells = (int64_t)size * size - 1;
  // Each pass takes the unassigned left-half cell farthest from its corner, the first in row order
  // on ties. It gives that cell rank 2i and the cell h columns right and h rows away (wrapping)
  // rank 2i + 1. The size*h passes cover every cell.
  for (int i = 0; i < size * h; ++i) {
    int bx = 0, by = 0;
    double best = -1;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < h; ++x) {
        if (matrix[y * size + x] == 0 && dist[(size_t)y * h + x] > best) {
          best = dist[(size_t)y * h + x];
          bx = x;
          by = y;
        }
      }
    }
    matrix[by * size + bx] = (uint8_t)(1 + (254 * (int64_t)(2 * i)) / cells);
    int py = by < h ? by + h : by - h;
    matrix[py * size + bx + h] = (uint8_t)(1 + (254 * (int64_t)(2 * i + 1)) / cells);
  }
}

// Squared distance on a torus of side size. For size 10, x 1 against 9 gives dx 2, not 8.
int splashHalftoneWrapDistance(int x0, int y0, int x1, int y1, int size) {
  int dx = std::abs(x0 - x1);
  if (size - dx < dx) dx = size - dx;
  int dy = std::abs(y0 - y1);
  if (size - dy < dy) dy = size - dy;
  return dx * dx + dy * dy;
}

namespace {
// The screen's own linear congruential generator, so that building a screen
// neither depends on nor disturbs the run-time library's generator.
struct ScreenRandom {
  uint32_t state;
  int next() {
    state = state * 214013u + 2531011u;
    // Keeps 15 bits, so results lie in 0 .. 32767.
    return (int)((state >> 16) & 0x7FFF);
  }
};
}  // namespace

int splashHalftoneFillStochastic(uint8_t* matrix, int size, int r) {
  if (size < 2 || r < 1) return splashErrNoMemory;
  int n = size * size;
  // The fixed seed makes the same parameters always give the same matrix.
  ScreenRandom rng{123};
  std::vector<int> cx, cy, grid, owner, ownerDist;
  std::vector<uint8_t> tmpl;
  struct Cell {
    int dist;
    int index;
  };
  std::vector<Cell> region;
  std::vector<int> dotX, dotY;
  try {
    cx.resize(n);
    cy.resize(n);
    grid.assign(n, 0);
    owner.assign(n, 0);
    ownerDist.assign(n, 0);
    tmpl.assign((size_t)(r + 1) * (r + 1), 0);
    dotX.reserve(32);
    dotY.reserve(32);
  } catch (...) {
    return splashErrNoMemory;
  }
  for (int y = 0, i = 0; y < size; ++y)
    for (int x = 0; x < size; ++x, ++i) {
      cx[i] = x;
      cy[i] = y;
    }
  // The shuffle draws j from i .. n - 1 because q is below 32768. The 64-bit product avoids int
  // overflow once n exceeds 65536 / 2.
  for (int i = 0; i < n; ++i) {
    int q = rng.next();
    int j = i + (int)(((int64_t)q * (n - i)) / 32768);
    std::swap(cx[i], cx[j]);
    std::swap(cy[i], cy[j]);
  }
  // Marks the first-quadrant offsets (a, b) with a*b <= r*r. The loop below mirrors them into all
  // four quadrants around a dot.
  for (int b = 0; b <= r; ++b)
    for (int a = 0; a <= r; ++a) tmpl[(size_t)b * (r + 1) + a] = (a * b <= r * r) ? 1 : 0;
  // Cells are visited in shuffled order. Each cell not yet marked becomes a dot and marks its
  // neighbourhood, so no two dots share a cell, and dotAt below holds at most one dot per cell.
  for (int i = 0; i < n; ++i) {
    int x = cx[i], y = cy[i];
    if (grid[y * size + x]) continue;
    dotX.push_back(x);
    dotY.push_back(y);
    for (int b = 0; b <= r; ++b) {
      for (int a = 0; a <= r; ++a) {
        if (!tmpl[(size_t)b * (r + 1) + a]) continue;
        int xp = (x + a) % size, xm = (size + x - a % size) % size;
        int yp = (y + b) % size, ym = (size + y - b % size) % size;
        grid[yp * size + xp] = 1;
        grid[yp * size + xm] = 1;
        grid[ym * size + xp] = 1;
        grid[ym * size + xm] = 1;
      }
    }
  }
  int dots = (int)dotX.size();
  // Each cell's nearest dot, ties to the dot placed first. Every cell lies
  // within r both ways of a dot (the dots' squares cover the screen), so
  // the nearest is at most r * sqrt(2) away: a window of dots around the
  // cell holds it and every dot as near, unless the window is larger than
  // the list of dots.
  const int w = (3 * r) / 2 + 1;
  // The window is used only when it has fewer cells than there are dots; otherwise a scan of every
  // dot is cheaper.
  const bool windowed = (int64_t)(2 * w + 1) * (2 * w + 1) < dots;
  std::vector<int> dotAt;
  if (windowed) {
    try {
      dotAt.assign(n, -1);
    } catch (...) {
      return splashErrNoMemory;
    }
    for (int k = 0; k < dots; ++k) dotAt[dotY[k] * size + dotX[k]] = k;
  }
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Starting from dot 0 keeps the lower index on ties in both searches. The window uses k <
      // best, and the full scan keeps the first strict minimum.
      int best = 0, bestDist = splashHalftoneWrapDistance(x, y, dotX[0], dotY[0], size);
      if (windowed) {
        for (int dy = -w; dy <= w; ++dy) {
          // The double modulo keeps negative offsets inside 0 .. size - 1.
          const int yy = ((y + dy) % size + size) % size;
          for (int dx = -w; dx <= w; ++dx) {
            const int k = dotAt[yy * size + ((x + dx) % size + size) % size];
            if (k < 0) continue;
            const int d = splashHalftoneWrapDistance(x, y, dotX[k], dotY[k], size);
            if (d < bestDist || (d == bestDist && k < best)) {
              bestDist = d;
              best = k;
            }
          }
        }
      } else {
        for (int k = 1; k < dots; ++k) {
          int d = splashHalftoneWrapDistance(x, y, dotX[k], dotY[k], size);
          if (d < bestDist) {
            bestDist = d;
            best = k;
          }
        }
      }
      owner[y * size + x] = best;
      ownerDist[y * size + x] = bestDist;
    }
  }
  // Group the cells by dot (row order within each dot), then number each
  // region from its centre outwards.
  std::vector<int> start(dots + 1, 0), order(n);
  // A counting sort by owner. After the prefix sums, start[k] is where dot k's cells begin in
  // order.
  for (int i = 0; i < n; ++i) ++start[owner[i] + 1];
  for (int k = 0; k < dots; ++k) start[k + 1] += start[k];
  std::vector<int> fill(start.begin(), start.end() - 1);
  for (int i = 0; i < n; ++i) order[fill[owner[i]]++] = i;
  for (int k = 0; k < dots; ++k) {
    int m = start[k + 1] - start[k];
    region.clear();
    for (int j = start[k]; j < start[k + 1]; ++j) region.push_back({ownerDist[order[j]], order[j]});
    // A stable sort, so cells at equal distance keep row order.
    std::stable_sort(region.begin(), region.end(), [](const Cell& a, const Cell& b) { return a.dist < b.dist; });
    // The nearest cell gets 255 and the farthest 1. For m = 3 the values are 255, 128 and 1, and a
    // one-cell region gets 255.
    for (int j = 0; j < m; ++j)
      matrix[region[j].index] = (uint8_t)(m == 1 ? 255 : 255 - (254 * j) / (m - 1));
  }
  return splashOk;
}

SplashHalftoneScreen* splashHalftoneScreenCreate(const SplashHalftoneParams* params) {
  SplashHalftoneParams p = params ? *params : splashHalftoneDefaultParams();
  int size;
  switch (p.kind) {
    case splashScreenDispersed:
      if (p.size < 2 || p.size > splashMaxScreenSize) return nullptr;
      // Rounds up to a power of two for fillDispersed, for example 5 to 8.
      for (size = 1; size < p.size; size <<= 1) {
      }
      break;
    case splashScreenClustered:
      if (p.size > splashMaxScreenSize) return nullptr;
      // Clustered fill needs an even side. An odd size drops by one, and anything below 2,
      // negatives included, becomes 2.
      size = p.size & ~1;
      if (size < 2) size = 2;
      break;
    case splashScreenStochasticClustered:
      if (p.dotRadius < 1 || p.dotRadius > splashMaxStochasticScreenSize / 2 ||
          p.size > splashMaxStochasticScreenSize)
        return nullptr;
      // The side is at least one dot's diameter. For example, size 100 with radius 2 stays 100.
      size = std::max(p.size, 2 * p.dotRadius);
      break;
    default: return nullptr;
  }
  auto* screen = static_cast<SplashHalftoneScreen*>(std::calloc(1, sizeof(SplashHalftoneScreen)));
  if (!screen) return nullptr;
  screen->size = size;
  // calloc's zeroes are what fillClustered reads as unassigned cells.
  screen->matrix = static_cast<uint8_t*>(std::calloc((size_t)size * size, 1));
  if (!screen->matrix) {
    std::free(screen);
    return nullptr;
  }
  switch (p.kind) {
    case splashScreenDispersed: splashHalftoneFillDispersed(screen->matrix, size); break;
    case splashScreenClustered: splashHalftoneFillClustered(screen->matrix, size); break;
    default:
      if (splashHalftoneFillStochastic(screen->matrix, size, p.dotRadius) != splashOk) {
        splashHalftoneScreenFree(screen);
        return nullptr;
      }
      break;
  }
  // Rounds to the nearest byte and clamps to 0 .. 255, with NaN mapped to 0.
  auto toByte = [](double v) -> int {
    double f = std::floor(v * 255 + 0.5);
    if (!(f >= 0)) f = 0;  // also NaN
    if (f > 255) f = 255;
    return (int)f;
  };
  int black = toByte(p.blackThreshold);
  // Raised to 1 so every cell is at least 1, and a value of 0 always tests black.
  if (black == 0) black = 1;
  int white = toByte(p.whiteThreshold);
  int minValue = 255, maxValue = 0;
  for (int i = 0; i < size * size; ++i) {
    // With gamma 2, a cell of 128 becomes (128/255)^2 * 255, which is about 64.
    int t = toByte(std::pow(screen->matrix[i] / 255.0, p.gamma));
    if (t < black)
      t = black;
    else if (t >= white)
      t = white;
    screen->matrix[i] = (uint8_t)t;
    // Both bounds from every cell: a first cell holding the largest value
    // must still become maxValue.
    minValue = std::min(minValue, t);
    maxValue = std::max(maxValue, t);
  }
  // splashHalftoneScreenTest answers without the matrix for values below minValue or at or above
  // maxValue.
  screen->minValue = (uint8_t)minValue;
  screen->maxValue = (uint8_t)maxValue;
  return screen;
}

SplashHalftoneScreen* splashHalftoneScreenCopy(const SplashHalftoneScreen* screen) {
  if (!screen) return nullptr;
  auto* copy = static_cast<SplashHalftoneScreen*>(std::malloc(sizeof(SplashHalftoneScreen)));
  if (!copy) return nullptr;
  *copy = *screen;
  size_t n = (size_t)screen->size * screen->size;
  copy->matrix = static_cast<uint8_t*>(std::malloc(n));
  if (!copy->matrix) {
    std::free(copy);
    return nullptr;
  }
  std::memcpy(copy->matrix, screen->matrix, n);
  return copy;
}

int splashHalftoneScreenFree(SplashHalftoneScreen* screen) {
  // Returns 0 for a null screen and 1 once one is released.
  if (!screen) return 0;
  std::free(screen->matrix);
  std::free(screen);
  return 1;
}
