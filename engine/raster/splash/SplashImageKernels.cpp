// Every public kernel has one shape: the widest variant the level allows
// does what it can and returns how much, the next narrower one goes on
// from there, and a plain loop finishes the rest.
#include "engine/raster/splash/SplashImageKernels.h"

#include <atomic>
#include <cstring>

#if defined(__GNUC__) && defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#define PG_IMAGE_X86 1
#include <immintrin.h>
#endif

namespace {

int detectedLevel() {
#ifdef PG_IMAGE_X86
  static const int level = __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw") ? 3
                           : __builtin_cpu_supports("avx2")                                            ? 2
                           : __builtin_cpu_supports("ssse3")                                           ? 1
                                                                                                       : 0;
  return level;
#else
  return 0;
#endif
}

std::atomic<int> requestedLevel{3};

inline int kernelLevel() {
  const int r = requestedLevel.load(std::memory_order_relaxed), d = detectedLevel();
  return r < d ? r : d;
}

#ifdef PG_IMAGE_X86

// Byte p of 21 three-byte pixels, first and third bytes swapped.
struct SwapOrder {
  alignas(64) uint8_t index[64];
  constexpr SwapOrder() : index() {
    for (int p = 0; p < 64; ++p) index[p] = (uint8_t)(p == 63 ? 63 : p % 3 == 0 ? p + 2 : p % 3 == 1 ? p : p - 2);
  }
};
constexpr SwapOrder swapOrder;

// Twenty-one pixels (63 bytes) per byte permutation. Whole 64-byte steps
// while the load stays within the pixels (the 64th byte stored is the one
// loaded, rewritten by the next step), then the rest under a mask, so that
// nothing past the pixels is read or written (masked stores are slow on
// some processors, so only the last step uses one).
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) size_t reverseTriplesVbmi(uint8_t* d, const uint8_t* s,
                                                                                 size_t n) {
  const __m512i perm = _mm512_load_si512(swapOrder.index);
  size_t i = 0;
  for (; i + 22 <= n; i += 21) {
    const __m512i v = _mm512_loadu_si512(s + 3 * i);
    _mm512_storeu_si512(d + 3 * i, _mm512_maskz_permutexvar_epi8(~__mmask64{0}, perm, v));
  }
  for (; i < n; i += 21) {
    const size_t left = n - i < 21 ? n - i : 21;
    const __mmask64 k = (~uint64_t{0}) >> (64 - 3 * left);
    const __m512i v = _mm512_maskz_loadu_epi8(k, s + 3 * i);
    _mm512_mask_storeu_epi8(d + 3 * i, k, _mm512_maskz_permutexvar_epi8(~__mmask64{0}, perm, v));
  }
  return n;
}

// Byte p of a pixel with its first and third byte swapped, 21 times over.
struct FillOrder {
  alignas(64) uint8_t index[64];
  constexpr FillOrder() : index() {
    for (int p = 0; p < 64; ++p) index[p] = (uint8_t)(2 - p % 3);
  }
};
constexpr FillOrder fillOrder;

// The runs of one row in one call: calls per run cost as much as the
// stores of short runs.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void reverseRunsVbmi(uint8_t* d, const uint8_t* s,
                                                                            const SplashImageRun* runs, size_t n) {
  for (size_t r = 0; r < n; ++r) {
    const SplashImageRun& run = runs[r];
    uint8_t* dp = d + 3 * run.first;
    const uint8_t* sp = s + 3 * run.src;
    if (!run.repeat) {
      reverseTriplesVbmi(dp, sp, (size_t)run.count);
      continue;
    }
    const __m512i v =
        _mm512_maskz_permutexvar_epi8(~__mmask64{0}, _mm512_load_si512(fillOrder.index), _mm512_maskz_loadu_epi8(0x7, sp));
    size_t i = 0;
    const size_t cnt = (size_t)run.count;
    for (; i + 22 <= cnt; i += 21) _mm512_storeu_si512(dp + 3 * i, v);
    const size_t left = cnt - i;
    _mm512_mask_storeu_epi8(dp + 3 * i, (~uint64_t{0}) >> (64 - 3 * left), v);
  }
}

// Five pixels per shuffle (the sixteenth byte stored is rewritten by the
// next step).
__attribute__((target("ssse3"))) size_t reverseTriplesSsse3(uint8_t* d, const uint8_t* s, size_t n) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
  size_t i = 0;
  for (; i + 6 <= n; i += 5) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * i), _mm_shuffle_epi8(a, order));
  }
  return i;
}

// The quotient of x <= 255 * 255 by 255 is (x + 1 + (x >> 8)) >> 8 exactly.
__attribute__((target("avx2"))) size_t mixBytesAvx2(uint8_t* d, const uint8_t* s, const uint8_t* a, size_t n) {
  const __m256i full = _mm256_set1_epi16(255), one = _mm256_set1_epi16(1);
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256i d16 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i)));
    const __m256i s16 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
    const __m256i a16 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)));
    const __m256i x =
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(full, a16), d16), _mm256_mullo_epi16(a16, s16));
    const __m256i q = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(x, one), _mm256_srli_epi16(x, 8)), 8);
    const __m128i packed = _mm_packus_epi16(_mm256_castsi256_si128(q), _mm256_extracti128_si256(q, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), packed);
  }
  return i;
}

size_t mixBytesSse2(uint8_t* d, const uint8_t* s, const uint8_t* a, size_t n) {
  const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255), one = _mm_set1_epi16(1);
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i av = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    __m128i half[2];
    for (int k = 0; k < 2; ++k) {
      const __m128i d16 = k ? _mm_unpackhi_epi8(dv, zero) : _mm_unpacklo_epi8(dv, zero);
      const __m128i s16 = k ? _mm_unpackhi_epi8(sv, zero) : _mm_unpacklo_epi8(sv, zero);
      const __m128i a16 = k ? _mm_unpackhi_epi8(av, zero) : _mm_unpacklo_epi8(av, zero);
      const __m128i x = _mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(full, a16), d16), _mm_mullo_epi16(a16, s16));
      half[k] = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8)), 8);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(half[0], half[1]));
  }
  return i;
}

__attribute__((target("ssse3"))) size_t tripleBytesSsse3(uint8_t* d, const uint8_t* s, size_t n) {
  const __m128i m0 = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
  const __m128i m1 = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
  const __m128i m2 = _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * i), _mm_shuffle_epi8(v, m0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * i + 16), _mm_shuffle_epi8(v, m1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * i + 32), _mm_shuffle_epi8(v, m2));
  }
  return i;
}

// Transposes of three-byte pixels in tiles of four columns by four rows:
// each column's four pixels widened to 32 bits with one shuffle (which
// also swaps bytes and reverses the order as asked), a 4 x 4 transpose of
// 32-bit lanes, and each row narrowed back to twelve bytes. Rows are
// stored sixteen bytes at a time, left to right, so each store's last
// four bytes are rewritten by the next; the last tile of a row stores
// exactly twelve. Returns the rows done (a multiple of 4); only columns
// below cols & ~3 are done.
__attribute__((target("ssse3"))) int64_t transposeTriplesSsse3(uint8_t* d, std::ptrdiff_t dStride, const uint8_t* s,
                                                               std::ptrdiff_t sStride, int cols, int64_t rows, int dir,
                                                               bool swap) {
  const int tiles = cols / 4;
  if (tiles == 0) return 0;
  const int b0 = swap ? 2 : 0, b2 = swap ? 0 : 2;
  alignas(16) int8_t widen[16];
  for (int k = 0; k < 4; ++k) {
    const int px = dir > 0 ? k : 3 - k;  // loaded pixel that goes to row k
    widen[4 * k] = (int8_t)(3 * px + b0);
    widen[4 * k + 1] = (int8_t)(3 * px + 1);
    widen[4 * k + 2] = (int8_t)(3 * px + b2);
    widen[4 * k + 3] = -1;
  }
  const __m128i wmask = _mm_load_si128(reinterpret_cast<const __m128i*>(widen));
  const __m128i nmask = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  int64_t r0 = 0;
  for (; r0 + 4 <= rows; r0 += 4) {
    const std::ptrdiff_t at = 3 * (std::ptrdiff_t)(dir > 0 ? r0 : rows - 4 - r0);
    uint8_t* row0 = d + (std::ptrdiff_t)r0 * dStride;
    for (int tile = 0; tile < tiles; ++tile) {
      const uint8_t* c = s + (std::ptrdiff_t)(4 * tile) * sStride + at;
      const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c)), wmask);
      const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c + sStride)), wmask);
      const __m128i e = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 2 * sStride)), wmask);
      const __m128i f = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 3 * sStride)), wmask);
      const __m128i ab0 = _mm_unpacklo_epi32(a, b), ab1 = _mm_unpackhi_epi32(a, b);
      const __m128i ef0 = _mm_unpacklo_epi32(e, f), ef1 = _mm_unpackhi_epi32(e, f);
      const __m128i out[4] = {_mm_shuffle_epi8(_mm_unpacklo_epi64(ab0, ef0), nmask),
                              _mm_shuffle_epi8(_mm_unpackhi_epi64(ab0, ef0), nmask),
                              _mm_shuffle_epi8(_mm_unpacklo_epi64(ab1, ef1), nmask),
                              _mm_shuffle_epi8(_mm_unpackhi_epi64(ab1, ef1), nmask)};
      uint8_t* o = row0 + 12 * tile;
      if (tile + 1 < tiles) {
        for (int k = 0; k < 4; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(o + k * dStride), out[k]);
      } else {
        for (int k = 0; k < 4; ++k) {
          _mm_storel_epi64(reinterpret_cast<__m128i*>(o + k * dStride), out[k]);
          const uint32_t last = (uint32_t)_mm_cvtsi128_si32(_mm_srli_si128(out[k], 8));
          std::memcpy(o + k * dStride + 8, &last, 4);
        }
      }
    }
  }
  return r0;
}

#ifdef __x86_64__
// The compiler's headers leave the unused lanes of some of these
// intrinsics undefined on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// Byte tables of the 16 x 16 transpose: widen[dir < 0][swap] puts pixel k
// (15 - k when reversed) of 48 loaded bytes in 32-bit lane k, bytes
// swapped as asked; narrow packs sixteen lanes back to 48 bytes.
struct TransposeTables {
  alignas(64) uint8_t widen[2][2][64];
  alignas(64) uint8_t narrow[64];
  constexpr TransposeTables() : widen(), narrow() {
    for (int r = 0; r < 2; ++r)
      for (int sw = 0; sw < 2; ++sw)
        for (int k = 0; k < 16; ++k) {
          const int px = r ? 15 - k : k;
          widen[r][sw][4 * k] = (uint8_t)(3 * px + (sw ? 2 : 0));
          widen[r][sw][4 * k + 1] = (uint8_t)(3 * px + 1);
          widen[r][sw][4 * k + 2] = (uint8_t)(3 * px + (sw ? 0 : 2));
          widen[r][sw][4 * k + 3] = 0;
        }
    for (int p = 0; p < 64; ++p) narrow[p] = (uint8_t)(p < 48 ? 4 * (p / 3) + p % 3 : 0);
  }
};
constexpr TransposeTables transposeTables;

// Three-byte pixels in tiles of sixteen columns by sixteen rows: each
// column's sixteen pixels widened to 32-bit lanes with one byte
// permutation, a 16 x 16 transpose of the lanes in four rounds, and each
// row narrowed back to 48 bytes. Stores as the 4 x 4 variant. Returns the
// rows done (a multiple of 16); only columns below cols & ~15 are done.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int64_t transposeTriplesAvx512(
    uint8_t* d, std::ptrdiff_t dStride, const uint8_t* s, std::ptrdiff_t sStride, int cols, int64_t rows, int dir,
    bool swap) {
  const int tiles = cols / 16;
  if (tiles == 0) return 0;
  const __m512i widen = _mm512_load_si512(transposeTables.widen[dir < 0][swap]);
  const __m512i narrow = _mm512_load_si512(transposeTables.narrow);
  const __mmask64 all = ~__mmask64{0};
  int64_t r0 = 0;
  for (; r0 + 16 <= rows; r0 += 16) {
    const std::ptrdiff_t at = 3 * (std::ptrdiff_t)(dir > 0 ? r0 : rows - 16 - r0);
    uint8_t* row0 = d + (std::ptrdiff_t)r0 * dStride;
    for (int tile = 0; tile < tiles; ++tile) {
      const uint8_t* c = s + (std::ptrdiff_t)(16 * tile) * sStride + at;
      __m512i v[16], t[16];
#pragma GCC unroll 16
      for (int q = 0; q < 16; ++q)
        v[q] = _mm512_maskz_permutexvar_epi8(all, widen, _mm512_loadu_si512(c + q * sStride));
#pragma GCC unroll 16
      for (int q = 0; q < 8; ++q) {
        t[2 * q] = _mm512_unpacklo_epi32(v[2 * q], v[2 * q + 1]);
        t[2 * q + 1] = _mm512_unpackhi_epi32(v[2 * q], v[2 * q + 1]);
      }
#pragma GCC unroll 16
      for (int q = 0; q < 4; ++q) {
        v[4 * q] = _mm512_unpacklo_epi64(t[4 * q], t[4 * q + 2]);
        v[4 * q + 1] = _mm512_unpackhi_epi64(t[4 * q], t[4 * q + 2]);
        v[4 * q + 2] = _mm512_unpacklo_epi64(t[4 * q + 1], t[4 * q + 3]);
        v[4 * q + 3] = _mm512_unpackhi_epi64(t[4 * q + 1], t[4 * q + 3]);
      }
#pragma GCC unroll 16
      for (int q = 0; q < 8; ++q) {
        const int j = (q / 4) * 8 + q % 4;
        t[j] = _mm512_shuffle_i32x4(v[j], v[j + 4], 0x88);
        t[j + 4] = _mm512_shuffle_i32x4(v[j], v[j + 4], 0xDD);
      }
      // Vector q now holds row q, columns in order.
#pragma GCC unroll 16
      for (int q = 0; q < 8; ++q) {
        v[q] = _mm512_shuffle_i32x4(t[q], t[q + 8], 0x88);
        v[q + 8] = _mm512_shuffle_i32x4(t[q], t[q + 8], 0xDD);
      }
      uint8_t* o = row0 + 48 * tile;
#pragma GCC unroll 16
      for (int q = 0; q < 16; ++q) {
        const __m512i px = _mm512_maskz_permutexvar_epi8(all, narrow, v[q]);
        uint8_t* out = o + q * dStride;
        if (tile + 1 < tiles) {
          _mm512_storeu_si512(out, px);
        } else {
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm512_castsi512_si256(px));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), _mm512_extracti32x4_epi32(px, 2));
        }
      }
    }
  }
  return r0;
}
#pragma GCC diagnostic pop
#endif

// Bytes in tiles of sixteen columns by sixteen rows: four rounds of
// interleaving. Returns the rows done (a multiple of 16); only columns
// below cols & ~15 are done.
template <bool kReverse>
int64_t transposeBytesSse2(uint8_t* d, std::ptrdiff_t dStride, const uint8_t* s, std::ptrdiff_t sStride, int cols,
                           int64_t rows) {
  const int tiles = cols / 16;
  if (tiles == 0) return 0;
  int64_t r0 = 0;
  for (; r0 + 16 <= rows; r0 += 16) {
    const std::ptrdiff_t at = kReverse ? (std::ptrdiff_t)(rows - 16 - r0) : (std::ptrdiff_t)r0;
    for (int tile = 0; tile < tiles; ++tile) {
      const uint8_t* c = s + (std::ptrdiff_t)(16 * tile) * sStride + at;
      __m128i v[16], w[16];
#pragma GCC unroll 16
      for (int q = 0; q < 16; ++q) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + q * sStride));
        if (kReverse) {
          // Sixteen bytes in reverse order: dwords, then words, then bytes.
          x = _mm_shuffle_epi32(x, 0x1B);
          x = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xB1), 0xB1);
          x = _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
        }
        v[q] = x;
      }
      // Each round interleaves pairs of vectors; after four, vector q
      // holds the row whose index is q's four bits reversed, columns in
      // order.
#pragma GCC unroll 16
      for (int q = 0; q < 8; ++q) {
        w[q] = _mm_unpacklo_epi8(v[2 * q], v[2 * q + 1]);
        w[q + 8] = _mm_unpackhi_epi8(v[2 * q], v[2 * q + 1]);
      }
#pragma GCC unroll 16
      for (int q = 0; q < 8; ++q) {
        v[q] = _mm_unpacklo_epi16(w[2 * q], w[2 * q + 1]);
        v[q + 8] = _mm_unpackhi_epi16(w[2 * q], w[2 * q + 1]);
      }
#pragma GCC unroll 16
      for (int q = 0; q < 8; ++q) {
        w[q] = _mm_unpacklo_epi32(v[2 * q], v[2 * q + 1]);
        w[q + 8] = _mm_unpackhi_epi32(v[2 * q], v[2 * q + 1]);
      }
#pragma GCC unroll 16
      for (int q = 0; q < 8; ++q) {
        v[q] = _mm_unpacklo_epi64(w[2 * q], w[2 * q + 1]);
        v[q + 8] = _mm_unpackhi_epi64(w[2 * q], w[2 * q + 1]);
      }
#pragma GCC unroll 16
      for (int q = 0; q < 16; ++q) {
        const int r = ((q & 1) << 3) | ((q & 2) << 1) | ((q & 4) >> 1) | ((q & 8) >> 3);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + (r0 + r) * dStride + 16 * tile), v[q]);
      }
    }
  }
  return r0;
}

#endif

void transposePlain(uint8_t* d, std::ptrdiff_t dStride, const uint8_t* s, std::ptrdiff_t sStride, int c0, int c1,
                    int64_t r0, int64_t r1, int64_t rows, int bpp, int dir, bool swap) {
  if (c0 >= c1) return;
  const int b0 = swap ? 2 : 0, b2 = swap ? 0 : 2;
  for (int64_t r = r0; r < r1; ++r) {
    uint8_t* o = d + (std::ptrdiff_t)r * dStride;
    const std::ptrdiff_t at = (std::ptrdiff_t)bpp * (dir > 0 ? r : rows - 1 - r);
    if (bpp == 1) {
      for (int t = c0; t < c1; ++t) o[t] = s[t * sStride + at];
      continue;
    }
    for (int t = c0; t < c1; ++t) {
      const uint8_t* p = s + t * sStride + at;
      o[3 * t] = p[b0];
      o[3 * t + 1] = p[1];
      o[3 * t + 2] = p[b2];
    }
  }
}

}  // namespace

int splashImageKernelLevel() { return kernelLevel(); }

void splashImageSetKernelLevel(int level) { requestedLevel.store(level < 0 ? 0 : level, std::memory_order_relaxed); }

void splashImageReverseTriples(uint8_t* d, const uint8_t* s, size_t n) {
  size_t i = 0;
#ifdef PG_IMAGE_X86
  const int level = kernelLevel();
  if (level >= 3)
    i = reverseTriplesVbmi(d, s, n);
  else if (level >= 1)
    i = reverseTriplesSsse3(d, s, n);
#endif
  for (; i < n; ++i) {
    d[3 * i] = s[3 * i + 2];
    d[3 * i + 1] = s[3 * i + 1];
    d[3 * i + 2] = s[3 * i];
  }
}

SplashImageTriplesKernel splashImageReverseTriplesKernel() {
#ifdef PG_IMAGE_X86
  // The widest variant finishes every row itself.
  if (kernelLevel() >= 3) return reverseTriplesVbmi;
#endif
  return [](uint8_t* d, const uint8_t* s, size_t n) {
    splashImageReverseTriples(d, s, n);
    return n;
  };
}

void splashImageReverseRuns(uint8_t* d, const uint8_t* s, const SplashImageRun* runs, size_t n) {
#ifdef PG_IMAGE_X86
  if (kernelLevel() >= 3) {
    reverseRunsVbmi(d, s, runs, n);
    return;
  }
#endif
  for (size_t r = 0; r < n; ++r) {
    const SplashImageRun& run = runs[r];
    uint8_t* dp = d + 3 * run.first;
    const uint8_t* sp = s + 3 * run.src;
    if (!run.repeat) {
      splashImageReverseTriples(dp, sp, (size_t)run.count);
      continue;
    }
    uint8_t px[24];
    for (int t = 0; t < 24; t += 3) {
      px[t] = sp[2];
      px[t + 1] = sp[1];
      px[t + 2] = sp[0];
    }
    int64_t t = 0;
    for (; t + 8 <= run.count; t += 8, dp += 24) std::memcpy(dp, px, 24);
    std::memcpy(dp, px, (size_t)(run.count - t) * 3);
  }
}

void splashImageMixBytes(uint8_t* d, const uint8_t* s, const uint8_t* a, size_t n) {
  size_t i = 0;
#ifdef PG_IMAGE_X86
  if (kernelLevel() >= 2) i = mixBytesAvx2(d, s, a, n);
  i += mixBytesSse2(d + i, s + i, a + i, n - i);
#endif
  for (; i < n; ++i) d[i] = (uint8_t)(((255 - a[i]) * d[i] + a[i] * s[i]) / 255);
}

void splashImageTripleBytes(uint8_t* d, const uint8_t* s, size_t n) {
  size_t i = 0;
#ifdef PG_IMAGE_X86
  if (kernelLevel() >= 1) i = tripleBytesSsse3(d, s, n);
#endif
  for (; i < n; ++i) d[3 * i] = d[3 * i + 1] = d[3 * i + 2] = s[i];
}

namespace {

// The widest variant does the tiles it can from the top left; the strip
// to their right and the rows below go to the next narrower one.
void transposeWith(int variant, uint8_t* d, std::ptrdiff_t dStride, const uint8_t* s, std::ptrdiff_t sStride,
                   int cols, int64_t rows, int bpp, int dir, bool swap) {
  int64_t doneRows = 0;
  int doneCols = 0, narrower = 0;
#ifdef PG_IMAGE_X86
#ifdef __x86_64__
  if (variant >= 3 && bpp == 3) {
    doneRows = transposeTriplesAvx512(d, dStride, s, sStride, cols, rows, dir, swap);
    doneCols = cols & ~15;
    narrower = 1;
  } else
#endif
  if (variant >= 1 && bpp == 3) {
    doneRows = transposeTriplesSsse3(d, dStride, s, sStride, cols, rows, dir, swap);
    doneCols = cols & ~3;
  } else if (bpp == 1) {
    doneRows = dir > 0 ? transposeBytesSse2<false>(d, dStride, s, sStride, cols, rows)
                       : transposeBytesSse2<true>(d, dStride, s, sStride, cols, rows);
    doneCols = cols & ~15;
  }
#endif
  if (doneRows == 0 || doneCols == 0) {
    transposePlain(d, dStride, s, sStride, 0, cols, 0, rows, rows, bpp, dir, swap);
    return;
  }
  // Rows r0 .. r1 - 1 and columns c0 .. c1 - 1 as a transpose of their own.
  auto part = [&](int64_t r0, int64_t r1, int c0, int c1) {
    if (r0 >= r1 || c0 >= c1) return;
    transposeWith(narrower, d + (std::ptrdiff_t)r0 * dStride + (std::ptrdiff_t)c0 * bpp, dStride,
                  s + (std::ptrdiff_t)c0 * sStride + (std::ptrdiff_t)bpp * (dir > 0 ? r0 : rows - r1), sStride,
                  c1 - c0, r1 - r0, bpp, dir, swap);
  };
  part(0, doneRows, doneCols, cols);
  part(doneRows, rows, 0, cols);
}

}  // namespace

void splashImageTranspose(uint8_t* d, std::ptrdiff_t dStride, const uint8_t* s, std::ptrdiff_t sStride, int cols,
                          int64_t rows, int bpp, int dir, bool swap) {
  transposeWith(kernelLevel(), d, dStride, s, sStride, cols, rows, bpp, dir, swap);
}
