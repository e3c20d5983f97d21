/*
 * Provides the carry-less-multiply CRC-32 path on x86 builds with GCC-style compilers, and
 * elsewhere a stub whose availability check is false. crc32Fold keeps four 128-bit lanes over
 * 64-byte steps, folds them into one lane, and takes further 16-byte pieces. It then reduces the
 * 128 bits to the 32-bit register by Barrett reduction. Callers must check crc32FoldAvailable
 * first and pass at least 64 bytes in a multiple of 16.
 */
#include "archive/Crc32Fold.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <immintrin.h>
#define PG_CRC_FOLD 1
#endif

namespace arc {

#ifdef PG_CRC_FOLD

bool crc32FoldAvailable() {
  // The processor check runs once; its result is kept in a function-local static.
  static const bool has = [] {
    __builtin_cpu_init();
    // Both features are needed: PCLMULQDQ for the multiplies and SSE4.1 for _mm_extract_epi32.
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  }();
  return has;
}

namespace {

// One 128-bit lane folded over the next 16 bytes.
__attribute__((target("pclmul,sse4.1"))) inline __m128i fold(__m128i x, __m128i next, __m128i k) {
  // Multiplies the lane's low and high 64-bit halves by the two constants and XORs in the next 16
  // bytes, carrying the lane's contribution 128 bits forward.
  __m128i l = _mm_clmulepi64_si128(x, k, 0x00), h = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(l, h), next);
}

}  // namespace

// Folding constants of the reflected polynomial 0xEDB88320: x^(512+32),
// x^(512-32) mod P for four lanes, x^(128+32), x^(128-32) for one lane,
// x^64 for the last 64 bits, and P with its Barrett quotient.
__attribute__((target("pclmul,sse4.1"))) uint32_t crc32Fold(uint32_t crc, const uint8_t* p, size_t size) {
  const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
  const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
  const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
  const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
  const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);

  __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
  __m128i x4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
  // The incoming register goes into the low 32 bits of the first lane, as the table path XORs it
  // into the first four bytes.
  x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(int(crc)));
  p += 64;
  size -= 64;
  // Each pass moves all four lanes 512 bits forward and adds the next 64 bytes.
  while (size >= 64) {
    __m128i l1 = _mm_clmulepi64_si128(x1, k1k2, 0x00), h1 = _mm_clmulepi64_si128(x1, k1k2, 0x11);
    __m128i l2 = _mm_clmulepi64_si128(x2, k1k2, 0x00), h2 = _mm_clmulepi64_si128(x2, k1k2, 0x11);
    __m128i l3 = _mm_clmulepi64_si128(x3, k1k2, 0x00), h3 = _mm_clmulepi64_si128(x3, k1k2, 0x11);
    __m128i l4 = _mm_clmulepi64_si128(x4, k1k2, 0x00), h4 = _mm_clmulepi64_si128(x4, k1k2, 0x11);
    x1 = _mm_xor_si128(_mm_xor_si128(l1, h1), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    x2 = _mm_xor_si128(_mm_xor_si128(l2, h2), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
    x3 = _mm_xor_si128(_mm_xor_si128(l3, h3), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)));
    x4 = _mm_xor_si128(_mm_xor_si128(l4, h4), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)));
    p += 64;
    size -= 64;
  }
  // Lanes 2 to 4 are folded into lane 1 in stream order, using the one-lane constants.
  x1 = fold(x1, x2, k3k4);
  x1 = fold(x1, x3, k3k4);
  x1 = fold(x1, x4, k3k4);
  // The remaining 16-byte pieces are folded one at a time; since size is a multiple of 16, nothing
  // is left over.
  while (size >= 16) {
    x1 = fold(x1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), k3k4);
    p += 16;
    size -= 16;
  }
  // 128 bits to 64, then to 32 by Barrett reduction.
  x2 = _mm_clmulepi64_si128(x1, k3k4, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
  x2 = _mm_srli_si128(x1, 4);
  x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00);
  x1 = _mm_xor_si128(x1, x2);
  x2 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
  x2 = _mm_clmulepi64_si128(_mm_and_si128(x2, low32), poly, 0x00);
  x1 = _mm_xor_si128(x1, x2);
  return uint32_t(_mm_extract_epi32(x1, 1));
}

#else

bool crc32FoldAvailable() { return false; }
// The stub returns the register unchanged; crc32Update does not reach it, because availability is
// false here.
uint32_t crc32Fold(uint32_t crc, const uint8_t*, size_t) { return crc; }

#endif

}  // namespace arc
