// One-dimensional inverse wavelets against forward transforms written here
// from the lifting equations: every length and start parity, including the
// short signals whose symmetric extension folds more than once.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/raster/jpx/JpxStages.h"

namespace {

// Periodic symmetric extension of a signal of n samples at relative index k.
int mirror(int k, int n) {
  if (n == 1) return 0;
  int p = 2 * (n - 1);
  int m = ((k % p) + p) % p;
  return m >= n ? p - m : m;
}

// Forward reversible 5-3 of x (signal indices i0 ..), interleaved in place.
std::vector<int32_t> forward53(const std::vector<int32_t>& x, int i0) {
  int n = int(x.size());
  auto at = [&](const std::vector<int32_t>& v, int i) { return v[size_t(mirror(i - i0, n))]; };
  std::vector<int32_t> y = x;
  if (n == 1) {
    if (i0 & 1) y[0] = 2 * x[0];
    return y;
  }
  // High-pass at odd indices, then low-pass at even ones from the new highs.
  std::vector<int32_t> hi = x;
  for (int i = i0; i < i0 + n; ++i) {
    if (i & 1) hi[size_t(i - i0)] = at(x, i) - int32_t(std::floor((at(x, i - 1) + at(x, i + 1)) / 2.0));
  }
  for (int i = i0; i < i0 + n; ++i) {
    y[size_t(i - i0)] = hi[size_t(i - i0)];
    if (!(i & 1)) y[size_t(i - i0)] = at(x, i) + int32_t(std::floor((at(hi, i - 1) + at(hi, i + 1) + 2) / 4.0));
  }
  return y;
}

TEST(JpxWavelet, Inverse53UndoesTheForwardTransform) {
  std::mt19937 rnd(7);
  for (int n = 1; n <= 12; ++n) {
    for (int i0 = 0; i0 < 4; ++i0) {
      std::vector<int32_t> x(static_cast<size_t>(n));
      for (int32_t& v : x) v = int32_t(rnd() % 511) - 255;
      std::vector<int32_t> y = forward53(x, i0);
      jpx::inverse53(y.data(), n, i0);
      EXPECT_EQ(y, x) << "n " << n << " i0 " << i0;
    }
  }
}

TEST(JpxWavelet, SingleSampleAtAnOddIndexIsHalved) {
  int32_t v = 84;
  jpx::inverse53(&v, 1, 3);
  EXPECT_EQ(v, 42);
  v = 84;
  jpx::inverse53(&v, 1, 2);
  EXPECT_EQ(v, 84);
  float f = 10.0f;
  jpx::inverse97(&f, 1, 1);
  EXPECT_FLOAT_EQ(f, 5.0f);
}

// Forward 9-7 with the usual lifting constants and scaling.
std::vector<float> forward97(const std::vector<float>& x, int i0) {
  const double a = -1.586134342059924, b = -0.052980118572961, g = 0.882911075530934, d = 0.443506852043971,
               k = 1.230174104914001;
  int n = int(x.size());
  std::vector<double> v(x.begin(), x.end());
  auto at = [&](int i) { return v[size_t(mirror(i - i0, n))]; };
  auto step = [&](int parity, double c) {
    std::vector<double> w = v;
    for (int i = i0; i < i0 + n; ++i) {
      if ((i & 1) == parity) w[size_t(i - i0)] = v[size_t(i - i0)] + c * (at(i - 1) + at(i + 1));
    }
    v = w;
  };
  step(1, a);
  step(0, b);
  step(1, g);
  step(0, d);
  std::vector<float> y(static_cast<size_t>(n));
  for (int i = i0; i < i0 + n; ++i) y[size_t(i - i0)] = float((i & 1) ? v[size_t(i - i0)] * k : v[size_t(i - i0)] / k);
  return y;
}

TEST(JpxWavelet, Inverse97UndoesTheForwardTransform) {
  std::mt19937 rnd(9);
  for (int n = 2; n <= 12; ++n) {
    for (int i0 = 0; i0 < 4; ++i0) {
      std::vector<float> x(static_cast<size_t>(n));
      for (float& v : x) v = float(int(rnd() % 511) - 255);
      std::vector<float> y = forward97(x, i0);
      jpx::inverse97(y.data(), n, i0);
      for (int i = 0; i < n; ++i) EXPECT_NEAR(y[size_t(i)], x[size_t(i)], 0.01) << "n " << n << " i0 " << i0 << " at " << i;
    }
  }
}

}  // namespace
