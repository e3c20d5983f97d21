// Tier-1: the three coding passes of a code-block over the MQ decoder, then
// dequantisation of the decoded magnitudes into the tile-component plane.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/raster/jpx/JpxStages.h"
#include "engine/raster/mq/MQArithDecoder.h"

namespace jpx {

namespace {

// Per-coefficient flag word: significant neighbours, negative direct
// neighbours, the coefficient's own state, and in bits 16..23 the number of
// bit-planes known for it.
constexpr uint32_t kN = 0x01, kS = 0x02, kW = 0x04, kE = 0x08, kNW = 0x10, kNE = 0x20, kSW = 0x40, kSE = 0x80;
// Each sign bit sits four bits above its significance bit, so (fl >> 4) & 0xF0 moves the signs
// into bits 4..7 of the sign-table index, next to the significance bits in 0..3.
constexpr uint32_t kNneg = 0x100, kSneg = 0x200, kWneg = 0x400, kEneg = 0x800;
constexpr uint32_t kSig = 0x1000;
// Set on every coefficient the significance pass codes, whether or not it turns significant;
// refinementPass skips such coefficients, and cleanupPass skips them and clears the bit for the
// next bit-plane.
constexpr uint32_t kVisited = 0x2000;  // coded in this bit-plane's significance pass
constexpr uint32_t kRefined = 0x4000;  // had its first refinement
constexpr uint32_t kNeg = 0x8000;
// Bits 16..23 hold plane + 1 from the last pass that changed the coefficient, which is the number
// of bit-planes its magnitude covers; dequantisation turns this into a shift.
constexpr int kLenShift = 16;

constexpr int kCtxRunLength = 17, kCtxUniform = 18;

struct Tables {
  uint8_t zc[3][256];  // by band kind (0 LL/LH, 1 HL, 2 HH) and neighbour bits
  uint8_t sc[256];     // context | xor bit << 7, by (sig N S W E) | (neg N S W E) << 4
};

// Maps the eight neighbour bits to a zero-coding context 0..8. HL (kind 1) swaps the horizontal
// and vertical counts so it can reuse the LL/LH rule, while HH looks at the diagonals first.
// Example for kind 0: h = 1, v = 0, d = 2 gives context 6.
constexpr int zeroContext(int kind, uint32_t n) {
  int h = ((n & kW) ? 1 : 0) + ((n & kE) ? 1 : 0);
  int v = ((n & kN) ? 1 : 0) + ((n & kS) ? 1 : 0);
  int d = ((n & kNW) ? 1 : 0) + ((n & kNE) ? 1 : 0) + ((n & kSW) ? 1 : 0) + ((n & kSE) ? 1 : 0);
  if (kind == 1) {
    int t = h;
    h = v;
    v = t;
  }
  if (kind == 2) {
    int hv = h + v;
    if (d >= 3) return 8;
    if (d == 2) return hv >= 1 ? 7 : 6;
    if (d == 1) return hv >= 2 ? 5 : hv == 1 ? 4 : 3;
    return hv >= 2 ? 2 : hv;
  }
  if (h == 2) return 8;
  if (h == 1) return v >= 1 ? 7 : d >= 1 ? 6 : 5;
  if (v == 2) return 4;
  if (v == 1) return 3;
  return d >= 2 ? 2 : d;
}

// Each vertical and horizontal neighbour adds +1 when significant and positive and -1 when
// significant and negative, and each sum is clamped to -1..1. Example: W and E both negative give
// h = -2, clamped to -1, with v = 0; that yields context 12 with the XOR bit set, as the
// static_assert checks.
constexpr int signEntry(int i) {
  // i: bits 0-3 significance of N, S, W, E; bits 4-7 their signs.
  auto contrib = [](int sig, int neg) { return sig ? (neg ? -1 : 1) : 0; };
  int v = contrib(i & 1, i & 16) + contrib(i & 2, i & 32);
  int h = contrib(i & 4, i & 64) + contrib(i & 8, i & 128);
  v = v < -1 ? -1 : v > 1 ? 1 : v;
  h = h < -1 ? -1 : h > 1 ? 1 : h;
  int ctx = 0, x = 0;
  if (h == 1) {
    ctx = v == 1 ? 13 : v == 0 ? 12 : 11;
    x = 0;
  } else if (h == 0) {
    ctx = v == 0 ? 9 : 10;
    x = v == -1 ? 1 : 0;
  } else {
    ctx = v == 1 ? 11 : v == 0 ? 12 : 13;
    x = 1;
  }
  return ctx | x << 7;
}

constexpr Tables makeTables() {
  Tables t{};
  for (int k = 0; k < 3; ++k) {
    for (int n = 0; n < 256; ++n) t.zc[k][n] = uint8_t(zeroContext(k, n));
  }
  for (int i = 0; i < 256; ++i) t.sc[i] = uint8_t(signEntry(i));
  return t;
}
constexpr Tables kTables = makeTables();
static_assert(kTables.zc[0][kW | kE] == 8 && kTables.zc[1][kN | kS] == 8 && kTables.zc[2][kNW | kNE | kSW] == 8,
              "zero-coding contexts");
static_assert(kTables.sc[0] == 9 && kTables.sc[kW | kE | 64 | 128] == (12 | 128) && kTables.sc[0xF] == 13,
              "sign contexts");

// Runs the coding passes over one code-block. The flag array has a one-sample border, so
// becomeSignificant can mark all eight neighbours of an edge coefficient without bounds checks;
// the passes never scan the border.
class BlockDecoder {
 public:
  BlockDecoder(uint32_t* flags, uint32_t* mag, int w, int h, int kind, MQArithDecoder& mq, MQContextStats& st)
      : f_(flags), m_(mag), w_(w), h_(h), stride_(w + 2), zc_(kTables.zc[kind]), mq_(mq), st_(st) {}

  void significancePass(int plane);
  void refinementPass(int plane);
  void cleanupPass(int plane);

 private:
  uint32_t* at(int x, int y) { return f_ + (y + 1) * stride_ + (x + 1); }
  int decide(int cx) { return mq_.decodeDecision(uint32_t(cx), &st_); }

  // Makes the coefficient at (x, y) significant with a decoded sign.
  void becomeSignificant(uint32_t* p, int x, int y, int plane) {
    // The sign is decoded in the context its direct neighbours select and then flipped by the
    // table's XOR bit. The magnitude restarts at 1 and gains one bit per later refinement pass.
    uint32_t fl = *p;
    int sc = kTables.sc[(fl & 0xF) | ((fl >> 4) & 0xF0)];
    int neg = decide(sc & 0x7F) ^ (sc >> 7);
    m_[y * w_ + x] = 1;
    *p = (fl & ~(0xFFu << kLenShift)) | kSig | (neg ? kNeg : 0) | uint32_t(plane + 1) << kLenShift;
    // The neighbour above gets kS, the one below kN, and so on; only the four direct neighbours
    // also record the sign.
    int s = stride_;
    p[-s] |= kS | (neg ? kSneg : 0);
    p[s] |= kN | (neg ? kNneg : 0);
    p[-1] |= kE | (neg ? kEneg : 0);
    p[1] |= kW | (neg ? kWneg : 0);
    p[-s - 1] |= kSE;
    p[-s + 1] |= kSW;
    p[s - 1] |= kNE;
    p[s + 1] |= kNW;
  }

  uint32_t* f_;
  uint32_t* m_;
  int w_, h_, stride_;
  const uint8_t* zc_;
  MQArithDecoder& mq_;
  MQContextStats& st_;
};

// Works in stripes of four rows, scanned column by column; it codes only insignificant
// coefficients that have at least one significant neighbour.
void BlockDecoder::significancePass(int plane) {
  for (int y0 = 0; y0 < h_; y0 += 4) {
    int y1 = std::min(y0 + 4, h_);
    for (int x = 0; x < w_; ++x) {
      uint32_t* p = at(x, y0);
      for (int y = y0; y < y1; ++y, p += stride_) {
        uint32_t fl = *p;
        if ((fl & kSig) || !(fl & 0xFF)) continue;
        if (decide(zc_[fl & 0xFF])) {
          becomeSignificant(p, x, y, plane);
        }
        *p |= kVisited;
      }
    }
  }
}

// Codes only coefficients that were significant before this bit-plane. Context 14 is a first
// refinement with no significant neighbour, 15 a first refinement with some, and 16 any later
// refinement.
void BlockDecoder::refinementPass(int plane) {
  for (int y0 = 0; y0 < h_; y0 += 4) {
    int y1 = std::min(y0 + 4, h_);
    for (int x = 0; x < w_; ++x) {
      uint32_t* p = at(x, y0);
      for (int y = y0; y < y1; ++y, p += stride_) {
        uint32_t fl = *p;
        if ((fl & (kSig | kVisited)) != kSig) continue;
        int cx = (fl & kRefined) ? 16 : (fl & 0xFF) ? 15 : 14;
        uint32_t& mag = m_[y * w_ + x];
        mag = mag << 1 | uint32_t(decide(cx));
        *p = (fl & ~(0xFFu << kLenShift)) | kRefined | uint32_t(plane + 1) << kLenShift;
      }
    }
  }
}

// A full four-row column with nothing significant, visited or next to a significant coefficient
// uses run-length mode. A 0 decision leaves all four rows insignificant. Otherwise two uniform
// bits give the first significant row (1 then 0 gives r = 2) and the scan resumes below it. No
// coefficient in such a column carries kVisited, so skipping the clearing loop there loses
// nothing.
void BlockDecoder::cleanupPass(int plane) {
  const uint32_t kBusy = kSig | kVisited | 0xFF;
  for (int y0 = 0; y0 < h_; y0 += 4) {
    int y1 = std::min(y0 + 4, h_);
    for (int x = 0; x < w_; ++x) {
      uint32_t* p = at(x, y0);
      int y = y0;
      if (y1 - y0 == 4 && !(p[0] & kBusy) && !(p[stride_] & kBusy) && !(p[2 * stride_] & kBusy) &&
          !(p[3 * stride_] & kBusy)) {
        if (!decide(kCtxRunLength)) continue;
        int r = decide(kCtxUniform) << 1;
        r |= decide(kCtxUniform);
        y = y0 + r;
        p += r * stride_;
        becomeSignificant(p, x, y, plane);
        ++y;
        p += stride_;
      }
      for (; y < y1; ++y, p += stride_) {
        uint32_t fl = *p;
        if (fl & kVisited) {
          *p = fl & ~kVisited;
          continue;
        }
        if (fl & kSig) continue;
        if (decide(zc_[fl & 0xFF])) becomeSignificant(p, x, y, plane);
      }
    }
  }
}

}  // namespace

void decodeCodeBlock(const uint8_t* data, const CodeBlock& cb, const Subband& band, const BandPlacement& place,
                     TileComponent& tc, Tier1Scratch& scratch) {
  int w = cb.x1 - cb.x0, h = cb.y1 - cb.y0;
  if (w <= 0 || h <= 0) return;
  // Capped at 31 bit-planes so that magnitudes fit in uint32_t; an empty or all-zero block writes
  // nothing to the plane.
  int planes = std::min(band.magBits - int(cb.zeroPlanes), 31);
  if (planes <= 0) return;
  // The first bit-plane has only a cleanup pass and each later one has three. Example: 2 planes
  // allow 4 passes, namely cleanup, significance, refinement, cleanup.
  int passes = std::min(int(cb.passes), 3 * planes - 2);

  // The packets' segments are joined in order into one buffer, because the MQ decoder reads a
  // single stream.
  size_t total = 0;
  for (const Segment& s : cb.segments) total += s.length;
  scratch.bytes.resize(total);
  size_t at = 0;
  for (const Segment& s : cb.segments) {
    std::memcpy(scratch.bytes.data() + at, data + s.offset, s.length);
    at += s.length;
  }
  scratch.flags.assign(size_t(w + 2) * size_t(h + 2), 0);
  scratch.magnitude.assign(size_t(w) * size_t(h), 0);

  MQArithDecoder mq;
  mq.setData(scratch.bytes.data(), scratch.bytes.size());
  MQContextStats stats(19);
  stats.setEntry(0, 4, 0);
  stats.setEntry(kCtxRunLength, 3, 0);
  stats.setEntry(kCtxUniform, 46, 0);
  mq.begin();
  int kind = band.orient == 1 ? 1 : band.orient == 3 ? 2 : 0;
  BlockDecoder dec(scratch.flags.data(), scratch.magnitude.data(), w, h, kind, mq, stats);
  // pass starts at 2 so that the first pass is a cleanup; plane counts finished bit-planes.
  int plane = 0, pass = 2;
  for (int k = 0; k < passes; ++k) {
    if (pass == 0) {
      dec.significancePass(plane);
    } else if (pass == 1) {
      dec.refinementPass(plane);
    } else {
      dec.cleanupPass(plane);
      ++plane;
    }
    pass = pass == 2 ? 0 : pass + 1;
  }

  // Dequantisation into the plane.
  int32_t px = cb.x0 - band.x0 + place.offsetX, py = cb.y0 - band.y0 + place.offsetY;
  int32_t stride = tc.width();
  // Example: shiftBase 10, zeroPlanes 2 and 3 known bit-planes give shift 5, so magnitude m
  // becomes (m << 5) + 16, the middle of the range its unknown low bits allow.
  int shiftTop = place.shiftBase - int(cb.zeroPlanes);  // shift = shiftTop - len
  const uint32_t* fl = scratch.flags.data() + (w + 2) + 1;
  const uint32_t* mag = scratch.magnitude.data();
  bool reversible = tc.cs.wavelet == 1;
  // Applies the same midpoint rule in floats, using a table of the 33 possible scales to save an
  // ldexp per sample.
  if (!reversible && place.quantised) {
    float scale[33];
    for (int len = 0; len <= 32; ++len) scale[len] = std::ldexp(place.stepFactor, shiftTop - len);
    for (int y = 0; y < h; ++y, fl += w + 2, mag += w) {
      float* out = tc.fsamples.data() + size_t(py + y) * size_t(stride) + size_t(px);
      for (int x = 0; x < w; ++x) {
        if (!mag[x]) continue;
        float v = (float(mag[x]) + 0.5f) * scale[(fl[x] >> kLenShift) & 0xFF];
        out[x] = (fl[x] & kNeg) ? -v : v;
      }
    }
    return;
  }
  // Used for reversible components and for unquantised irreversible ones. Shifts are capped at 32,
  // and values are held to INT32_MAX so that the negation and the narrowing both fit.
  for (int y = 0; y < h; ++y, fl += w + 2, mag += w) {
    size_t row = size_t(py + y) * size_t(stride) + size_t(px);
    for (int x = 0; x < w; ++x) {
      if (!mag[x]) continue;
      int shift = shiftTop - int((fl[x] >> kLenShift) & 0xFF);
      int64_t v;
      if (shift >= 1) {
        v = (int64_t(mag[x]) << std::min(shift, 32)) + (int64_t(1) << (std::min(shift, 32) - 1));
      } else {
        v = int64_t(mag[x]) >> std::min(-shift, 32);
      }
      v = std::min<int64_t>(v, INT32_MAX);
      if (place.quantised) v = int64_t(std::min(double(v) * place.stepFactor, double(INT32_MAX)));
      if (fl[x] & kNeg) v = -v;
      if (reversible) {
        tc.samples.data()[row + size_t(x)] = int32_t(v);
      } else {
        tc.fsamples.data()[row + size_t(x)] = float(v);
      }
    }
  }
}

}  // namespace jpx
