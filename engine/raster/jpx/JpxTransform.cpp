// Inverse wavelet transforms (5-3 on integers, 9-7 on floats) and the
// per-tile component transform with level shift and clipping.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/raster/jpx/JpxStages.h"

namespace jpx {

namespace {

constexpr int kMargin = 4;  // extension on each side; enough for the 9-7 steps

// Periodic symmetric extension: the signal index that position k (relative
// to the first sample, may lie outside 0..n-1) mirrors to.
inline int mirror(int k, int n) {
  if (n == 1) return 0;
  int p = 2 * (n - 1);
  int m = k % p;
  if (m < 0) m += p;
  return m >= n ? p - m : m;
}

// Damaged data can push coefficients to the ends of the range; they wrap
// there (well defined, and garbage in garbage out) rather than overflow.
inline int32_t wrapAdd(int32_t a, int64_t b) { return int32_t(uint32_t(a) + uint32_t(uint64_t(b))); }
inline int32_t wrapSub(int32_t a, int64_t b) { return int32_t(uint32_t(a) - uint32_t(uint64_t(b))); }

// buf holds n rows of S lanes after kMargin rows of room; fills the margins.
template <typename T, int S>
void extend(T* buf, int n) {
  T* x = buf + kMargin * S;
  for (int k = -kMargin; k < 0; ++k) {
    const T* src = x + mirror(k, n) * S;
    for (int l = 0; l < S; ++l) x[k * S + l] = src[l];
  }
  for (int k = n; k < n + kMargin; ++k) {
    const T* src = x + mirror(k, n) * S;
    for (int l = 0; l < S; ++l) x[k * S + l] = src[l];
  }
}

// In-place inverse transforms of n >= 1 rows of S lanes (rows at buf +
// kMargin * S on), the first row at signal index i0.
template <int S>
void lift53(int32_t* buf, int n, int i0) {
  int32_t* x = buf + kMargin * S;
  if (n == 1) {
    if (i0 & 1) {
      for (int l = 0; l < S; ++l) x[l] /= 2;
    }
    return;
  }
  extend<int32_t, S>(buf, n);
  int odd = i0 & 1;  // relative rows with (i0 + k) even are low-pass
  // Low-pass rows in [-1, n], from their high-pass neighbours.
  for (int k = odd ? -1 : 0; k <= n; k += 2) {
    int32_t* c = x + k * S;
    const int32_t* a = c - S;
    const int32_t* b = c + S;
    for (int l = 0; l < S; ++l) c[l] = wrapSub(c[l], (int64_t(a[l]) + b[l] + 2) >> 2);
  }
  // High-pass rows in [0, n).
  for (int k = odd ? 0 : 1; k < n; k += 2) {
    int32_t* c = x + k * S;
    const int32_t* a = c - S;
    const int32_t* b = c + S;
    for (int l = 0; l < S; ++l) c[l] = wrapAdd(c[l], (int64_t(a[l]) + b[l]) >> 1);
  }
}

constexpr float kK = 1.230174104914001f;
constexpr float kInvK = 0.812893066115961f;  // 1 / K
constexpr float kDelta = 0.443506852043971f;
constexpr float kGamma = 0.882911075530934f;
constexpr float kBeta = 0.052980118572961f;
constexpr float kAlpha = 1.586134342059924f;

template <int S>
void lift97(float* buf, int n, int i0) {
  float* x = buf + kMargin * S;
  if (n == 1) {
    if (i0 & 1) {
      for (int l = 0; l < S; ++l) x[l] *= 0.5f;
    }
    return;
  }
  extend<float, S>(buf, n);
  // Relative row k is low-pass when (i0 + k) is even.
  int lowStart = (i0 & 1) ? -3 : -4;   // first low-pass row at or after -4
  int highStart = (i0 & 1) ? -4 : -3;  // first high-pass row at or after -4
  for (int k = lowStart; k < n + kMargin; k += 2) {
    for (int l = 0; l < S; ++l) x[k * S + l] *= kK;
  }
  for (int k = highStart; k < n + kMargin; k += 2) {
    for (int l = 0; l < S; ++l) x[k * S + l] *= kInvK;
  }
  auto step = [&](int first, int last, float coef) {
    // Rows first, first + 2, ... <= last: x += coef * (above + below).
    for (int k = first; k <= last; k += 2) {
      float* c = x + k * S;
      const float* a = c - S;
      const float* b = c + S;
      for (int l = 0; l < S; ++l) c[l] += coef * (a[l] + b[l]);
    }
  };
  // Each step needs one more row of its neighbours on each side than the next.
  auto firstOf = [&](int from, bool low) {
    bool isLow = ((i0 + from) & 1) == 0;
    return isLow == low ? from : from + 1;
  };
  step(firstOf(-3, true), n + 2, -kDelta);
  step(firstOf(-2, false), n + 1, -kGamma);
  step(firstOf(-1, true), n, kBeta);
  step(firstOf(0, false), n - 1, kAlpha);
}

// Interleaves low part lo[0..nLow) and high part hi[0..) (each lane stride
// apart in the source) into rows of the work buffer by signal-index parity.
template <typename T, int S>
void interleaveColumns(T* work, const T* plane, int32_t stride, int x, int n, int nLow, int i0) {
  T* out = work + kMargin * S;
  int odd = i0 & 1;
  for (int k = 0; k < n; ++k) {
    bool low = ((k + odd) & 1) == 0;
    int src = low ? (k + odd) / 2 - odd : nLow + (k + odd) / 2;
    const T* p = plane + size_t(src) * size_t(stride) + size_t(x);
    for (int l = 0; l < S; ++l) out[k * S + l] = p[l];
  }
}

template <typename T, int S>
void storeColumns(const T* work, T* plane, int32_t stride, int x, int n) {
  const T* in = work + kMargin * S;
  for (int k = 0; k < n; ++k) {
    T* p = plane + size_t(k) * size_t(stride) + size_t(x);
    for (int l = 0; l < S; ++l) p[l] = in[k * S + l];
  }
}

template <typename T, int S>
void liftRows(T* buf, int n, int i0);
template <>
void liftRows<int32_t, 1>(int32_t* buf, int n, int i0) { lift53<1>(buf, n, i0); }
template <>
void liftRows<int32_t, 16>(int32_t* buf, int n, int i0) { lift53<16>(buf, n, i0); }
template <>
void liftRows<float, 1>(float* buf, int n, int i0) { lift97<1>(buf, n, i0); }
template <>
void liftRows<float, 16>(float* buf, int n, int i0) { lift97<16>(buf, n, i0); }

template <typename T>
void inverseLevels(TileComponent& tc, T* plane) {
  int32_t stride = tc.width();
  int nl = tc.cs.levels;
  if (nl == 0 || stride == 0 || tc.height() == 0) return;
  int32_t maxSide = std::max(tc.width(), tc.height());
  std::vector<T> work(size_t(maxSide + 2 * kMargin) * 16);
  for (int r = 1; r <= nl; ++r) {
    const Resolution& res = tc.res[size_t(r)];
    const Resolution& low = tc.res[size_t(r) - 1];
    int rw = res.x1 - res.x0, rh = res.y1 - res.y0;
    int lw = low.x1 - low.x0, lh = low.y1 - low.y0;
    if (rw <= 0 || rh <= 0) continue;
    // Rows: interleave columns of the low and high halves, transform.
    for (int y = 0; y < rh; ++y) {
      T* row = plane + size_t(y) * size_t(stride);
      T* out = work.data() + kMargin;
      int odd = res.x0 & 1;
      for (int k = 0; k < rw; ++k) {
        bool isLow = ((k + odd) & 1) == 0;
        out[k] = isLow ? row[(k + odd) / 2 - odd] : row[lw + (k + odd) / 2];
      }
      liftRows<T, 1>(work.data(), rw, res.x0);
      std::copy(out, out + rw, row);
    }
    // Columns, sixteen at a time.
    int x = 0;
    for (; x + 16 <= rw; x += 16) {
      interleaveColumns<T, 16>(work.data(), plane, stride, x, rh, lh, res.y0);
      liftRows<T, 16>(work.data(), rh, res.y0);
      storeColumns<T, 16>(work.data(), plane, stride, x, rh);
    }
    for (; x < rw; ++x) {
      interleaveColumns<T, 1>(work.data(), plane, stride, x, rh, lh, res.y0);
      liftRows<T, 1>(work.data(), rh, res.y0);
      storeColumns<T, 1>(work.data(), plane, stride, x, rh);
    }
  }
}

}  // namespace

void inverse53(int32_t* x, int n, int i0) {
  if (n <= 0) return;
  std::vector<int32_t> buf(size_t(n + 2 * kMargin));
  std::copy(x, x + n, buf.begin() + kMargin);
  lift53<1>(buf.data(), n, i0);
  std::copy(buf.begin() + kMargin, buf.begin() + kMargin + n, x);
}

void inverse97(float* x, int n, int i0) {
  if (n <= 0) return;
  std::vector<float> buf(size_t(n + 2 * kMargin));
  std::copy(x, x + n, buf.begin() + kMargin);
  lift97<1>(buf.data(), n, i0);
  std::copy(buf.begin() + kMargin, buf.begin() + kMargin + n, x);
}

void inverseWavelet(TileComponent& tc) {
  if (tc.cs.wavelet == 1) {
    inverseLevels<int32_t>(tc, tc.samples.data());
  } else {
    inverseLevels<float>(tc, tc.fsamples.data());
  }
}

bool finishTile(Tile& t, const Image& img, const char** why) {
  size_t nc = t.comps.size();
  if (t.mct) {
    if (nc < 3) {
      *why = "component transform with fewer than 3 components";
      return false;
    }
    const TileComponent &c0 = t.comps[0], &c1 = t.comps[1], &c2 = t.comps[2];
    for (int k = 1; k < 3; ++k) {
      const TileComponent& ck = t.comps[size_t(k)];
      if (ck.x0 != c0.x0 || ck.y0 != c0.y0 || ck.x1 != c0.x1 || ck.y1 != c0.y1 ||
          img.comps[size_t(k)].dx != img.comps[0].dx || img.comps[size_t(k)].dy != img.comps[0].dy) {
        *why = "component transform over components of different sizes";
        return false;
      }
      if (ck.cs.wavelet != c0.cs.wavelet) {
        *why = "component transform over components with different wavelets";
        return false;
      }
    }
    size_t n = size_t(c0.width()) * size_t(c0.height());
    if (c0.cs.wavelet == 1) {
      int32_t* y0 = t.comps[0].samples.data();
      int32_t* y1 = t.comps[1].samples.data();
      int32_t* y2 = t.comps[2].samples.data();
      for (size_t i = 0; i < n; ++i) {
        int32_t g = wrapSub(y0[i], (int64_t(y1[i]) + y2[i]) >> 2);
        int32_t r = wrapAdd(y2[i], g), b = wrapAdd(y1[i], g);
        y0[i] = r;
        y1[i] = g;
        y2[i] = b;
      }
    } else {
      float* y0 = t.comps[0].fsamples.data();
      float* y1 = t.comps[1].fsamples.data();
      float* y2 = t.comps[2].fsamples.data();
      for (size_t i = 0; i < n; ++i) {
        float r = y0[i] + 1.402f * y2[i];
        float g = y0[i] - 0.34413f * y1[i] - 0.71414f * y2[i];
        float b = y0[i] + 1.772f * y1[i];
        y0[i] = r;
        y1[i] = g;
        y2[i] = b;
      }
    }
    (void)c1;
    (void)c2;
  }
  for (size_t c = 0; c < nc; ++c) {
    TileComponent& tc = t.comps[c];
    const ComponentInfo& ci = img.comps[c];
    int p = ci.precision;
    int64_t lo = ci.isSigned ? -(int64_t(1) << (p - 1)) : 0;
    int64_t hi = ci.isSigned ? (int64_t(1) << (p - 1)) - 1 : (int64_t(1) << p) - 1;
    int64_t shift = ci.isSigned ? 0 : int64_t(1) << (p - 1);
    // Planes keep at most 31 bits: deeper samples lose their lowest bits.
    int drop = p > 31 ? p - 31 : 0;
    size_t n = size_t(tc.width()) * size_t(tc.height());
    if (tc.cs.wavelet == 1) {
      int32_t* s = tc.samples.data();
      for (size_t i = 0; i < n; ++i) {
        int64_t v = std::clamp<int64_t>(int64_t(s[i]) + shift, lo, hi);
        s[i] = int32_t(v >> drop);
      }
    } else {
      float* f = tc.fsamples.data();
      for (size_t i = 0; i < n; ++i) {
        double d = std::floor(double(f[i]) + 0.5);
        // Damaged data can drive the transforms to infinities and NaNs.
        d = std::isnan(d) ? 0.0 : std::clamp(d, -9.0e18, 9.0e18);
        int64_t v = std::clamp<int64_t>(int64_t(d) + shift, lo, hi);
        f[i] = float(v >> drop);
      }
    }
  }
  return true;
}

}  // namespace jpx
