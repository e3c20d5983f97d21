#include "engine/raster/jbig2/JBIG2Bitmap.h"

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
  try {
    data = static_cast<uint8_t*>(checkedAlloc(int(bytes)));
  } catch (...) {
    if (budget_) budget_->release(charged_);
    throw;
  }
  std::memset(data, 0, size_t(bytes));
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
  for (int64_t sy = y0; sy < y1; ++sy) {
    const uint8_t* s = src.row(int(sy));
    uint8_t* d = row(int(sy + y));
    for (int64_t db = db0; db <= db1; ++db) {
      // Source column of this byte's first bit, and the 8 bits from there;
      // columns outside the source read 0.
      const int64_t sc = db * 8 - x;
      const int64_t sb = (sc - shift) >> 3;  // floor(sc / 8)
      uint32_t hi = (sb >= 0 && sb < src.line) ? s[sb] : 0;
      uint32_t lo = (sb + 1 >= 0 && sb + 1 < src.line) ? s[sb + 1] : 0;
      uint8_t v = uint8_t((((hi << 8) | lo) << shift) >> 8);
      uint8_t mask = 0xFF;
      if (db == db0) mask &= firstMask;
      if (db == db1) mask &= lastMask;
      uint8_t old = d[db], res;
      switch (op) {
        case 0: res = old | v; break;
        case 1: res = old & v; break;
        case 2: res = old ^ v; break;
        case 3: res = uint8_t(~(old ^ v)); break;
        default: res = v; break;
      }
      d[db] = uint8_t((old & ~mask) | (res & mask));
    }
  }
}
