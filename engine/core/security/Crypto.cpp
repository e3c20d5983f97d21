/*
 * Implements the ciphers the security code calls: an MD5 block transform inside a streaming
 * context that buffers partial 64-byte blocks, an RC4 key schedule and keystream step, AES-128 key
 * expansion with single-block encryption and decryption, and a volatile wipe. MD5 needs md5Begin,
 * any number of md5Update calls, then md5Finish, which also wipes the context. rc4Init must run on
 * a state before rc4Next uses it. aesExpandDecryptKey fills the reversed round keys that
 * aesDecryptBlock reads. The MixColumns products come from tables built at compile time with a
 * bitwise field multiply.
 */
#include "engine/core/security/Crypto.h"

#include <cstring>

// ---------------------------------------------------------------- MD5

namespace {

// Callers pass n from the shift table, 4 to 23, so 32 - n never reaches 32 and both shifts stay
// defined.
inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

const uint32_t kMd5Sine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

const int kMd5Shift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                           5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                           4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                           6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// Mixes one 64-byte block into the four state words; the 64 steps form four rounds of 16, each
// with its own boolean function and its own order of reading the message words.
void md5Block(uint32_t state[4], const uint8_t block[64]) {
  uint32_t m[16];
  // Message words are loaded little-endian: bytes 01 02 03 04 give 0x04030201.
  for (int i = 0; i < 16; ++i)
    m[i] = (uint32_t)block[4 * i] | ((uint32_t)block[4 * i + 1] << 8) | ((uint32_t)block[4 * i + 2] << 16) |
           ((uint32_t)block[4 * i + 3] << 24);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      // g picks the message word: step 16 reads word 81 & 15 = 1, and step 17 reads word 86 & 15 =
      // 6.
      g = (5 * i + 1) & 15;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) & 15;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) & 15;
    }
    // The four registers rotate one place each step, and only b takes the new sum; after all 64
    // steps they are added into the state rather than stored over it.
    uint32_t t = d;
    d = c;
    c = b;
    b = b + rotl(a + f + kMd5Sine[i] + m[g], kMd5Shift[i]);
    a = t;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

void md5Begin(Md5Context* ctx) {
  ctx->state[0] = 0x67452301;
  ctx->state[1] = 0xefcdab89;
  ctx->state[2] = 0x98badcfe;
  ctx->state[3] = 0x10325476;
  ctx->bitCount = 0;
}

void md5Update(Md5Context* ctx, const uint8_t* data, size_t length) {
  // The count of bytes waiting in the buffer is read from the running bit count before it grows:
  // after 70 bytes in total, 6 are buffered.
  size_t used = (size_t)((ctx->bitCount >> 3) & 63);
  ctx->bitCount += (uint64_t)length << 3;
  while (length > 0) {
    size_t take = 64 - used < length ? 64 - used : length;
    memcpy(ctx->buffer + used, data, take);
    used += take;
    data += take;
    length -= take;
    // Only full blocks are hashed; a tail shorter than 64 bytes stays in buffer for the next
    // update or for md5Finish.
    if (used == 64) {
      md5Block(ctx->state, ctx->buffer);
      used = 0;
    }
  }
}

void md5Finish(Md5Context* ctx, uint8_t digest[16]) {
  // The length is captured before padding because the md5Update calls below add the padding to
  // bitCount as well.
  uint64_t bits = ctx->bitCount;
  uint8_t pad[72] = {0x80};
  size_t used = (size_t)((bits >> 3) & 63);
  // Padding brings the buffer to 56 bytes so that the 8 length bytes end a block: 10 bytes
  // buffered take 46 pad bytes, and 60 take 60, spilling into a second block. At most 64 are
  // needed, within pad's 72.
  size_t padLen = used < 56 ? 56 - used : 120 - used;
  uint8_t lenBytes[8];
  for (int i = 0; i < 8; ++i)
    lenBytes[i] = (uint8_t)(bits >> (8 * i));
  md5Update(ctx, pad, padLen);
  md5Update(ctx, lenBytes, 8);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      digest[4 * i + j] = (uint8_t)(ctx->state[i] >> (8 * j));
  // The context is zeroed, so md5Begin must run again before it is reused.
  secureWipe(ctx, sizeof(*ctx));
}

void md5Digest(const uint8_t* message, size_t length, uint8_t digest[16]) {
  Md5Context ctx;
  md5Begin(&ctx);
  md5Update(&ctx, message, length);
  md5Finish(&ctx, digest);
}

// ---------------------------------------------------------------- RC4

void rc4Init(uint8_t state[256], const uint8_t* key, int keyLength) {
  // Starts from the identity permutation, then swaps each position i with j, which accumulates
  // state[i] and key byte i modulo keyLength; a 5-byte key repeats every 5 positions.
  for (int i = 0; i < 256; ++i)
    state[i] = (uint8_t)i;
  if (keyLength < 1)
    return;  // no key bytes: identity permutation rather than a division by 0
  uint8_t j = 0;
  for (int i = 0; i < 256; ++i) {
    j = (uint8_t)(j + state[i] + key[i % keyLength]);
    uint8_t t = state[i];
    state[i] = state[j];
    state[j] = t;
  }
}

// XORing with the keystream byte makes decryption the same call as encryption; x and y must be 0
// after rc4Init for the keystream to start at its first byte.
uint8_t rc4Next(uint8_t state[256], uint8_t* x, uint8_t* y, uint8_t in) {
  *x = (uint8_t)(*x + 1);
  *y = (uint8_t)(*y + state[*x]);
  uint8_t t = state[*x];
  state[*x] = state[*y];
  state[*y] = t;
  return in ^ state[(uint8_t)(state[*x] + state[*y])];
}

// ---------------------------------------------------------------- AES-128

namespace {

constexpr uint8_t kSbox[256] = {
    0x63, 0x7c, 0x77, 0x7b, 0xf2, 0x6b, 0x6f, 0xc5, 0x30, 0x01, 0x67, 0x2b, 0xfe, 0xd7, 0xab, 0x76, 0xca, 0x82, 0xc9,
    0x7d, 0xfa, 0x59, 0x47, 0xf0, 0xad, 0xd4, 0xa2, 0xaf, 0x9c, 0xa4, 0x72, 0xc0, 0xb7, 0xfd, 0x93, 0x26, 0x36, 0x3f,
    0xf7, 0xcc, 0x34, 0xa5, 0xe5, 0xf1, 0x71, 0xd8, 0x31, 0x15, 0x04, 0xc7, 0x23, 0xc3, 0x18, 0x96, 0x05, 0x9a, 0x07,
    0x12, 0x80, 0xe2, 0xeb, 0x27, 0xb2, 0x75, 0x09, 0x83, 0x2c, 0x1a, 0x1b, 0x6e, 0x5a, 0xa0, 0x52, 0x3b, 0xd6, 0xb3,
    0x29, 0xe3, 0x2f, 0x84, 0x53, 0xd1, 0x00, 0xed, 0x20, 0xfc, 0xb1, 0x5b, 0x6a, 0xcb, 0xbe, 0x39, 0x4a, 0x4c, 0x58,
    0xcf, 0xd0, 0xef, 0xaa, 0xfb, 0x43, 0x4d, 0x33, 0x85, 0x45, 0xf9, 0x02, 0x7f, 0x50, 0x3c, 0x9f, 0xa8, 0x51, 0xa3,
    0x40, 0x8f, 0x92, 0x9d, 0x38, 0xf5, 0xbc, 0xb6, 0xda, 0x21, 0x10, 0xff, 0xf3, 0xd2, 0xcd, 0x0c, 0x13, 0xec, 0x5f,
    0x97, 0x44, 0x17, 0xc4, 0xa7, 0x7e, 0x3d, 0x64, 0x5d, 0x19, 0x73, 0x60, 0x81, 0x4f, 0xdc, 0x22, 0x2a, 0x90, 0x88,
    0x46, 0xee, 0xb8, 0x14, 0xde, 0x5e, 0x0b, 0xdb, 0xe0, 0x32, 0x3a, 0x0a, 0x49, 0x06, 0x24, 0x5c, 0xc2, 0xd3, 0xac,
    0x62, 0x91, 0x95, 0xe4, 0x79, 0xe7, 0xc8, 0x37, 0x6d, 0x8d, 0xd5, 0x4e, 0xa9, 0x6c, 0x56, 0xf4, 0xea, 0x65, 0x7a,
    0xae, 0x08, 0xba, 0x78, 0x25, 0x2e, 0x1c, 0xa6, 0xb4, 0xc6, 0xe8, 0xdd, 0x74, 0x1f, 0x4b, 0xbd, 0x8b, 0x8a, 0x70,
    0x3e, 0xb5, 0x66, 0x48, 0x03, 0xf6, 0x0e, 0x61, 0x35, 0x57, 0xb9, 0x86, 0xc1, 0x1d, 0x9e, 0xe1, 0xf8, 0x98, 0x11,
    0x69, 0xd9, 0x8e, 0x94, 0x9b, 0x1e, 0x87, 0xe9, 0xce, 0x55, 0x28, 0xdf, 0x8c, 0xa1, 0x89, 0x0d, 0xbf, 0xe6, 0x42,
    0x68, 0x41, 0x99, 0x2d, 0x0f, 0xb0, 0x54, 0xbb, 0x16};

struct InvSbox {
  uint8_t t[256];
  // Built at compile time by writing each index at the position of its substitution, so
  // kInvSbox.t[kSbox[i]] == i for every i.
  constexpr InvSbox() : t() {
    for (int i = 0; i < 256; ++i)
      t[kSbox[i]] = (uint8_t)i;
  }
};
constexpr InvSbox kInvSbox;

// Doubles a field element, reducing by 0x1b when the high bit shifts out: xtime(0x80) is 0x1b.
inline uint8_t xtime(uint8_t x) { return (uint8_t)((x << 1) ^ ((x & 0x80) ? 0x1b : 0)); }

// Used only to fill the tables at compile time: for each set bit of b it adds in a, which is
// doubled at every step.
constexpr uint8_t gmulSlow(uint8_t a, uint8_t b) {
  uint8_t r = 0;
  while (b) {
    if (b & 1)
      r ^= a;
    a = (uint8_t)((a << 1) ^ ((a & 0x80) ? 0x1b : 0));
    b >>= 1;
  }
  return r;
}

// Products by the MixColumns constants, as tables: decryption of large
// streams spends its time here.
struct MulTables {
  uint8_t m[6][256];  // by 2, 3, 9, 11, 13, 14
  constexpr MulTables() : m() {
    const uint8_t factors[6] = {2, 3, 9, 11, 13, 14};
    for (int f = 0; f < 6; ++f)
      for (int i = 0; i < 256; ++i)
        m[f][i] = gmulSlow((uint8_t)i, factors[f]);
  }
};
constexpr MulTables kMul;

// Callers pass only 2, 3, 9, 11, 13 and 14; any other factor reads the table for 14.
inline uint8_t gmul(uint8_t a, uint8_t b) {
  switch (b) {
    case 2: return kMul.m[0][a];
    case 3: return kMul.m[1][a];
    case 9: return kMul.m[2][a];
    case 11: return kMul.m[3][a];
    case 13: return kMul.m[4][a];
    default: return kMul.m[5][a];
  }
}

// Forward key expansion: 11 round keys in encryption order.
void expandKey(const uint8_t key[16], uint8_t rk[11][16]) {
  // Round key 0 is the key itself. Each later key starts from the previous key's last word,
  // rotated by one byte, substituted and XORed with rcon in its first byte; each following word
  // XORs the word before it in the new key.
  memcpy(rk[0], key, 16);
  uint8_t rcon = 1;
  for (int r = 1; r <= 10; ++r) {
    const uint8_t* p = rk[r - 1];
    uint8_t t[4] = {kSbox[p[13]], kSbox[p[14]], kSbox[p[15]], kSbox[p[12]]};
    t[0] ^= rcon;
    // rcon doubles in the field each round, so rounds 1 to 10 use 0x01 through 0x80, then 0x1b and
    // 0x36.
    rcon = xtime(rcon);
    for (int i = 0; i < 4; ++i)
      rk[r][i] = p[i] ^ t[i];
    for (int i = 4; i < 16; ++i)
      rk[r][i] = p[i] ^ rk[r][i - 4];
  }
}

inline void addRoundKey(uint8_t s[16], const uint8_t k[16]) {
  for (int i = 0; i < 16; ++i)
    s[i] ^= k[i];
}

}  // namespace

// Stores the encryption round keys in reverse so that aesDecryptBlock walks roundKeys from 0
// upward; the temporary schedule is wiped.
void aesExpandDecryptKey(AesDecryptKey* out, const uint8_t key[16]) {
  uint8_t rk[11][16];
  expandKey(key, rk);
  for (int r = 0; r <= 10; ++r)
    memcpy(out->roundKeys[r], rk[10 - r], 16);
  secureWipe(rk, sizeof(rk));
}

void aesDecryptBlock(const AesDecryptKey* key, uint8_t s[16]) {
  // State is column-major: byte i is row i % 4, column i / 4.
  addRoundKey(s, key->roundKeys[0]);
  // The round key is removed before InvMixColumns because the keys come unchanged from the forward
  // schedule; each InvMixColumns undoes the MixColumns of the encryption round whose key was just
  // removed. Round 10 removes key 0 and so has none.
  for (int round = 1; round <= 10; ++round) {
    // InvShiftRows
    uint8_t t[16];
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r)
        t[4 * ((c + r) & 3) + r] = s[4 * c + r];
    // InvSubBytes
    for (int i = 0; i < 16; ++i)
      s[i] = kInvSbox.t[t[i]];
    addRoundKey(s, key->roundKeys[round]);
    if (round < 10) {
      // InvMixColumns
      for (int c = 0; c < 4; ++c) {
        uint8_t* col = s + 4 * c;
        uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
        col[0] = gmul(a0, 14) ^ gmul(a1, 11) ^ gmul(a2, 13) ^ gmul(a3, 9);
        col[1] = gmul(a0, 9) ^ gmul(a1, 14) ^ gmul(a2, 11) ^ gmul(a3, 13);
        col[2] = gmul(a0, 13) ^ gmul(a1, 9) ^ gmul(a2, 14) ^ gmul(a3, 11);
        col[3] = gmul(a0, 11) ^ gmul(a1, 13) ^ gmul(a2, 9) ^ gmul(a3, 14);
      }
    }
  }
}

// Expands the key again on every call and wipes the schedule before it returns.
void aesEncryptBlock(const uint8_t key[16], uint8_t s[16]) {
  uint8_t rk[11][16];
  expandKey(key, rk);
  addRoundKey(s, rk[0]);
  for (int round = 1; round <= 10; ++round) {
    uint8_t t[16];
    // SubBytes writes into t so that ShiftRows can write back into s without overwriting bytes it
    // still has to read; row r of column c takes its byte from column (c + r) & 3.
    for (int i = 0; i < 16; ++i)
      t[i] = kSbox[s[i]];
    // ShiftRows
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r)
        s[4 * c + r] = t[4 * ((c + r) & 3) + r];
    // Each column is multiplied by 2, 3, 1, 1 in rotating positions; the last round leaves this
    // out.
    if (round < 10) {
      for (int c = 0; c < 4; ++c) {
        uint8_t* col = s + 4 * c;
        uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
        col[0] = gmul(a0, 2) ^ gmul(a1, 3) ^ a2 ^ a3;
        col[1] = a0 ^ gmul(a1, 2) ^ gmul(a2, 3) ^ a3;
        col[2] = a0 ^ a1 ^ gmul(a2, 2) ^ gmul(a3, 3);
        col[3] = gmul(a0, 3) ^ a1 ^ a2 ^ gmul(a3, 2);
      }
    }
    addRoundKey(s, rk[round]);
  }
  secureWipe(rk, sizeof(rk));
}

void secureWipe(void* p, size_t n) {
  volatile uint8_t* v = static_cast<volatile uint8_t*>(p);
  while (n--)
    *v++ = 0;
}
