// The vector forms of the JPEG decoder's transform and colour conversion
// must give the very bytes of the portable forms, which the decoder tests
// compare with djpeg.
#include "engine/core/stream/DCTKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

#if defined(__SSE2__)

// Blocks of every kind the decoder meets: DC only, sparse low bands, dense
// noise, and extremes that drive the clamps (largest coefficients with the
// largest steps, alternating signs).
std::vector<std::vector<int16_t>> testBlocks() {
  std::vector<std::vector<int16_t>> blocks;
  std::mt19937 rng(7);
  for (int dc : {-32768, -2048, -1, 0, 1, 1023, 32767}) {
    std::vector<int16_t> b(64, 0);
    b[0] = int16_t(dc);
    blocks.push_back(b);
  }
  for (int i = 0; i < 2000; ++i) {
    std::vector<int16_t> b(64, 0);
    int kind = i % 4;
    for (int k = 0; k < 64; ++k) {
      if (kind == 0 && (k % 8 > 2 || k / 8 > 2)) continue;         // low band only
      if (kind == 1 && rng() % 4 != 0) continue;                    // sparse
      int range = kind == 3 ? 65536 : (kind == 2 ? 512 : 128);     // 3: anything
      b[size_t(k)] = int16_t(int(rng() % uint32_t(range)) - range / 2);
    }
    blocks.push_back(b);
  }
  std::vector<int16_t> alt(64);
  for (int k = 0; k < 64; ++k) alt[size_t(k)] = int16_t((k + k / 8) % 2 ? 32767 : -32768);
  blocks.push_back(alt);
  return blocks;
}

std::vector<std::vector<int16_t>> testQuants() {
  std::vector<std::vector<int16_t>> q;
  q.push_back(std::vector<int16_t>(64, 1));
  std::vector<int16_t> ramp(64);
  for (int k = 0; k < 64; ++k) ramp[size_t(k)] = int16_t(2 + k * 3);
  q.push_back(ramp);
  q.push_back(std::vector<int16_t>(64, dct::maxQuant));
  return q;
}

TEST(DCTKernels, VectorTransformGivesTheScalarBytes) {
  auto quants = testQuants();
  int n = 0;
  for (const auto& block : testBlocks()) {
    for (const auto& quant : quants) {
      // Rows of 11 bytes: the transform writes 8 of each and leaves the rest.
      std::vector<uint8_t> a(8 * 11, 0xA5), b(8 * 11, 0xA5);
      dct::idctScalar(block.data(), quant.data(), a.data(), 11);
      dct::idctSSE2(block.data(), quant.data(), b.data(), 11);
      ASSERT_EQ(a, b) << "block " << n;
#if defined(__GNUC__)
      if (dct::haveAVX2()) {
        std::vector<uint8_t> c(8 * 11, 0xA5);
        dct::idctAVX2(block.data(), quant.data(), c.data(), 11);
        ASSERT_EQ(a, c) << "AVX2, block " << n;
      }
#endif
    }
    ++n;
  }
}

// The paired layout of dequantised coefficients gives the bytes of the
// natural layout with its steps, in every form.
TEST(DCTKernels, PairedLayoutGivesTheBytesOfTheNaturalLayout) {
  auto quants = testQuants();
  int n = 0;
  for (const auto& block : testBlocks()) {
    for (const auto& quant : quants) {
      int16_t pairs[64];
      bool acSeen = false;
      for (int r = 0; r < 8; ++r) {
        for (int k = 0; k < 8; ++k) {
          int v = block[size_t(r * 8 + k)] * quant[size_t(r * 8 + k)];
          v = v < -dct::maxCoef ? -dct::maxCoef : (v > dct::maxCoef ? dct::maxCoef : v);
          pairs[dct::pairPos(r, k)] = int16_t(v);
          if (r + k > 0 && v != 0) acSeen = true;
        }
      }
      std::vector<uint8_t> want(8 * 11, 0xA5);
      dct::idctScalar(block.data(), quant.data(), want.data(), 11);
      std::vector<uint8_t> got(8 * 11, 0xA5);
      dct::idctPairsScalar(pairs, got.data(), 11);
      ASSERT_EQ(want, got) << "scalar, block " << n;
      std::fill(got.begin(), got.end(), 0xA5);
      dct::idctPairsSSE2(pairs, got.data(), 11);
      ASSERT_EQ(want, got) << "SSE2, block " << n;
#if defined(__GNUC__)
      if (dct::haveAVX2()) {
        std::fill(got.begin(), got.end(), 0xA5);
        dct::idctPairsAVX2(pairs, got.data(), 11);
        ASSERT_EQ(want, got) << "AVX2, block " << n;
      }
#endif
      if (!acSeen) {
        std::fill(got.begin(), got.end(), 0xA5);
        dct::idctFlat(pairs[0], got.data(), 11);
        ASSERT_EQ(want, got) << "flat, block " << n;
      }
    }
    ++n;
  }
}

TEST(DCTKernels, VectorColourConversionGivesTheScalarBytes) {
  // Every Cb, Cr pair with a few lumas, at widths around the vector step,
  // chroma at full and at half width.
  std::vector<uint8_t> y, cb, cr;
  for (int c = 0; c < 65536; ++c) {
    cb.push_back(uint8_t(c & 0xFF));
    cr.push_back(uint8_t(c >> 8));
    y.push_back(uint8_t((c * 37) & 0xFF));
    y.push_back(uint8_t(c % 3 == 0 ? 0 : (c % 3 == 1 ? 255 : 128)));
  }
  for (bool half : {false, true}) {
    for (int width : {1, 15, 16, 17, 31, 32, 33, 47, 50, 63, 64, 65, 65536}) {
      std::vector<uint8_t> a(size_t(width) * 3 + 4, 0x5A), b(a);
      dct::yccRowScalar(y.data(), cb.data(), cr.data(), half, width, a.data());
      dct::yccRowSSE2(y.data(), cb.data(), cr.data(), half, width, b.data());
      a.resize(size_t(width) * 3);
      b.resize(size_t(width) * 3);
      ASSERT_EQ(a, b) << "width " << width << (half ? " half" : " full");
      // Two rows over one chroma row, written back to back as the decoder
      // lays them out: neither may spill into the other.
      std::vector<uint8_t> pair(size_t(width) * 6, 0x5A), second(size_t(width) * 3 + 4, 0x5A);
      dct::yccRowScalar(y.data() + 1, cb.data(), cr.data(), half, width, second.data());
      second.resize(size_t(width) * 3);
      dct::yccRowPairSSE2(y.data(), y.data() + 1, cb.data(), cr.data(), half, width, pair.data(),
                          pair.data() + size_t(width) * 3);
      ASSERT_EQ(std::vector<uint8_t>(pair.begin(), pair.begin() + long(width) * 3), a) << "pair, first row " << width;
      ASSERT_EQ(std::vector<uint8_t>(pair.begin() + long(width) * 3, pair.end()), second)
          << "pair, second row " << width;
#if defined(__GNUC__)
      if (dct::haveAVX2()) {
        std::vector<uint8_t> c(size_t(width) * 3 + 4, 0x5A);
        dct::yccRowAVX2(y.data(), cb.data(), cr.data(), half, width, c.data());
        c.resize(size_t(width) * 3);
        ASSERT_EQ(a, c) << "AVX2, width " << width << (half ? " half" : " full");
        std::vector<uint8_t> pair2(size_t(width) * 6, 0x5A);
        dct::yccRowPairAVX2(y.data(), y.data() + 1, cb.data(), cr.data(), half, width, pair2.data(),
                            pair2.data() + size_t(width) * 3);
        ASSERT_EQ(pair, pair2) << "AVX2 pair, width " << width << (half ? " half" : " full");
      }
#endif
    }
  }
}

#endif

}  // namespace
