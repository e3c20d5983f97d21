#include "engine/raster/jbig2/JBIG2Bitmap.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/base/GMem.h"

void JBIG2Budget::spend(int64_t n) {
  // The segment that asks too much is left out; later ones may still fit.
  if (n < 0 || n > maxWork - work) throw JBIG2Abandon();
  work += n;
}

void JBIG2Budget::charge(int64_t bytes) {
  if (bytes > maxBitmapBytes || bytes > maxLiveBytes - liveBytes) throw JBIG2Abandon();
  liveBytes += bytes;
}

JBIG2Bitmap::JBIG2Bitmap(uint32_t segNum, int wA, int hA, JBIG2Budget* budget)
    : JBIG2Segment(segNum), w(wA), h(hA), line(0), data(nullptr), budget_(nullptr), charged_(0) {
  allocate(budget);
}

JBIG2Bitmap::JBIG2Bitmap(uint32_t segNum, const JBIG2Bitmap& other)
    : JBIG2Segment(segNum), w(other.w), h(other.h), line(0), data(nullptr), budget_(nullptr), charged_(0) {
  allocate(other.budget_);
  std::memcpy(data, other.data, size_t(int64_t(h) * line));
}

void JBIG2Bitmap::allocate(JBIG2Budget* budget) {
  // The same limits the engine's allocator enforces, checked here so that a
  // size from the file never overflows the row arithmetic.
  if (w <= 0 || h <= 0 || w > 0x7FFFFFF8) throw GMemException();
  line = (w + 7) >> 3;
  int64_t bytes = int64_t(h) * line + 1;
  // Past the budget the segment is left out; the allocator's own limit
  // (an allocation failure for the whole stream) only applies within it.
  if (budget && bytes > budget->maxBitmapBytes) throw JBIG2Abandon();
  if (h >= 0x7FFFFFFE / line) throw GMemException();
  if (budget) {
    budget->charge(bytes);
    budget_ = budget;
    charged_ = bytes;
  }
  // calloc: fresh pages come zeroed without a pass over them. Freed with
  // checkedFree like the engine's other allocations (both are free()).
  data = static_cast<uint8_t*>(std::calloc(size_t(bytes), 1));
  if (!data) {
    if (budget_) budget_->release(charged_);
    throw GMemException();
  }
}

JBIG2Bitmap::~JBIG2Bitmap() {
  checkedFree(data);
  if (budget_) budget_->release(charged_);
}

void JBIG2Bitmap::fillZero() { std::memset(data, 0, size_t(int64_t(h) * line)); }
void JBIG2Bitmap::fillOne() { std::memset(data, 0xFF, size_t(int64_t(h) * line)); }

void JBIG2Bitmap::copyRow(int a, int b) {
  if (a < 0 || a >= h) return;
  if (b < 0 || b >= h)
    std::memset(row(a), 0, size_t(line));
  else
    std::memcpy(row(a), row(b), size_t(line));
}

JBIG2Bitmap* JBIG2Bitmap::extractRegion(int x, int y, int wA, int hA, JBIG2Budget* budget) const {
  JBIG2Bitmap* r = new JBIG2Bitmap(0, wA, hA, budget);
  // Row by row through composite's clipping: REPLACE of the shifted source.
  r->compositeAt(*this, -int64_t(x), -int64_t(y), 4);
  // REPLACE leaves pixels outside this bitmap as they were: 0.
  return r;
}

void JBIG2Bitmap::growHeight(int newH, int pixel) {
  if (newH <= h || newH >= 0x7FFFFFFE / line) return;
  int64_t bytes = int64_t(newH) * line + 1;
  if (budget_) {
    budget_->charge(bytes - charged_);
    charged_ = bytes;
  }
  data = static_cast<uint8_t*>(checkedRealloc(data, int(bytes)));
  std::memset(data + int64_t(h) * line, pixel ? 0xFF : 0x00, size_t(int64_t(newH - h) * line));
  h = newH;
  data[int64_t(h) * line] = 0;
}

void JBIG2Bitmap::composite(const JBIG2Bitmap& src, int x, int y, int op) {
  if (y == INT32_MIN) return;
  compositeAt(src, x, y, op);
}

namespace {

template <int Op>
inline uint8_t combine(uint8_t d, uint8_t v) {
  switch (Op) {
    case 0: return uint8_t(d | v);
    case 1: return uint8_t(d & v);
    case 2: return uint8_t(d ^ v);
    case 3: return uint8_t(~(d ^ v));
    default: return v;
  }
}

// n whole destination bytes from source bytes s[0..n] at bit offset shift;
// every source byte read lies inside the source row (the caller's clipping).
template <int Op>
void combineRun(uint8_t* d, const uint8_t* s, int64_t n, int shift) {
  if (shift == 0) {
    for (int64_t i = 0; i < n; ++i) d[i] = combine<Op>(d[i], s[i]);
  } else {
    for (int64_t i = 0; i < n; ++i)
      d[i] = combine<Op>(d[i], uint8_t((uint32_t(s[i]) << shift) | (uint32_t(s[i + 1]) >> (8 - shift))));
  }
}

}  // namespace

void JBIG2Bitmap::compositeAt(const JBIG2Bitmap& src, int64_t x, int64_t y, int op) {
  if (op < 0 || op > 4) return;
  int64_t y0 = y < 0 ? -int64_t(y) : 0;
  int64_t y1 = int64_t(src.h);
  if (int64_t(h) - y < y1) y1 = int64_t(h) - y;
  int64_t x0 = x < 0 ? 0 : x;
  int64_t x1 = int64_t(x) + src.w;
  if (x1 > w) x1 = w;
  if (y0 >= y1 || x0 >= x1) return;
  // Destination bytes db0..db1 (inclusive) are touched; the source bit that
  // lands on the first bit of destination byte db is column 8 * db - x, so
  // within a row every destination byte reads its 8 source bits at the same
  // offset from a byte boundary.
  const int64_t db0 = x0 >> 3, db1 = (x1 - 1) >> 3;
  const uint8_t firstMask = uint8_t(0xFF >> (x0 & 7));
  const uint8_t lastMask = uint8_t(0xFF << (7 - ((x1 - 1) & 7)));
  const int64_t shift = ((-x) % 8 + 8) % 8;  // source bit offset
  // The 8 source bits of destination byte db; columns outside the source
  // read 0.
  auto sourceByte = [&](const uint8_t* s, int64_t db) {
    const int64_t sc = db * 8 - x;
    const int64_t sb = (sc - shift) >> 3;  // floor(sc / 8)
    uint32_t hi = (sb >= 0 && sb < src.line) ? s[sb] : 0;
    uint32_t lo = (sb + 1 >= 0 && sb + 1 < src.line) ? s[sb + 1] : 0;
    return uint8_t((((hi << 8) | lo) << shift) >> 8);
  };
  auto edge = [&](uint8_t* d, const uint8_t* s, int64_t db, uint8_t mask) {
    uint8_t v = sourceByte(s, db), old = d[db], res;
    switch (op) {
      case 0: res = old | v; break;
      case 1: res = old & v; break;
      case 2: res = old ^ v; break;
      case 3: res = uint8_t(~(old ^ v)); break;
      default: res = v; break;
    }
    d[db] = uint8_t((old & ~mask) | (res & mask));
  };
  // Bytes between the first and the last take all 8 bits from inside the
  // source: a plain loop per operator.
  const int64_t inner = db1 - db0 - 1;
  const int64_t innerSrc = ((db0 + 1) * 8 - x - shift) >> 3;
  for (int64_t sy = y0; sy < y1; ++sy) {
    const uint8_t* s = src.row(int(sy));
    uint8_t* d = row(int(sy + y));
    if (db0 == db1) {
      edge(d, s, db0, uint8_t(firstMask & lastMask));
      continue;
    }
    edge(d, s, db0, firstMask);
    if (inner > 0) {
      uint8_t* dd = d + db0 + 1;
      const uint8_t* ss = s + innerSrc;
      switch (op) {
        case 0: combineRun<0>(dd, ss, inner, int(shift)); break;
        case 1: combineRun<1>(dd, ss, inner, int(shift)); break;
        case 2: combineRun<2>(dd, ss, inner, int(shift)); break;
        case 3: combineRun<3>(dd, ss, inner, int(shift)); break;
        default: combineRun<4>(dd, ss, inner, int(shift)); break;
      }
    }
    edge(d, s, db1, lastMask);
  }
}
