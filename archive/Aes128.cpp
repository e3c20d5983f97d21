/*
 * Implements AES-128 decryption with CBC chaining, plus single-block encryption, using lookup
 * tables that are computed from field arithmetic on first use rather than stored. Aes128Decryptor
 * keeps the eleven expanded round keys and a chaining value. setKey and setIv must be called
 * before decryptCbc; both arrays start zeroed.
 */
#include "archive/Aes128.h"

#include <cstring>

namespace arc {

namespace {

// Multiplies by 2 in the AES field. When the top bit shifts out, the result is reduced with 0x1B,
// so xtime(0x80) is 0x1B.
uint8_t xtime(uint8_t x) { return uint8_t((x << 1) ^ ((x & 0x80) ? 0x1B : 0)); }

// Shift-and-add product: each set bit of b adds the current multiple of a. Example gmul(3, 3): r
// becomes 3, a becomes 6, then r ^= 6 gives 5.
uint8_t gmul(uint8_t a, uint8_t b) {
  uint8_t r = 0;
  while (b) {
    if (b & 1) r ^= a;
    a = xtime(a);
    b >>= 1;
  }
  return r;
}

struct AesTables {
  uint8_t sbox[256];
  uint8_t inv[256];
  uint8_t m9[256], m11[256], m13[256], m14[256];
  AesTables() {
    // S-box from the multiplicative inverse and the affine map.
    for (int i = 0; i < 256; ++i) {
      uint8_t x = 0;
      // The inverse is found by trying every nonzero c. Zero has no inverse and keeps x = 0.
      if (i) {
        for (int c = 1; c < 256; ++c)
          if (gmul(uint8_t(i), uint8_t(c)) == 1) {
            x = uint8_t(c);
            break;
          }
      }
      uint8_t s = x;
      for (int r = 1; r <= 4; ++r) s ^= uint8_t((x << r) | (x >> (8 - r)));
      s ^= 0x63;
      sbox[i] = s;
      inv[s] = uint8_t(i);
    }
    for (int i = 0; i < 256; ++i) {
      m9[i] = gmul(uint8_t(i), 9);
      m11[i] = gmul(uint8_t(i), 11);
      m13[i] = gmul(uint8_t(i), 13);
      m14[i] = gmul(uint8_t(i), 14);
    }
  }
};

// This is a function-local static, so the tables are built on the first call and shared by every
// later one.
const AesTables& tables() {
  static const AesTables t;
  return t;
}

// Each round key is built from the previous one. Its first word is the previous first word XORed
// with the S-boxed, one-byte-rotated last word and the round constant, and each later word adds
// the word just produced. rcon doubles each round: 1, 2, ..., 0x80, then 0x1B and 0x36.
void expandKey(const uint8_t key[16], uint8_t rk[11][16]) {
  const AesTables& t = tables();
  std::memcpy(rk[0], key, 16);
  uint8_t rcon = 1;
  for (int r = 1; r <= 10; ++r) {
    const uint8_t* p = rk[r - 1];
    uint8_t tmp[4] = {t.sbox[p[13]], t.sbox[p[14]], t.sbox[p[15]], t.sbox[p[12]]};
    tmp[0] ^= rcon;
    rcon = xtime(rcon);
    for (int i = 0; i < 4; ++i) rk[r][i] = p[i] ^ tmp[i];
    for (int i = 4; i < 16; ++i) rk[r][i] = p[i] ^ rk[r][i - 4];
  }
}

}  // namespace

void Aes128Decryptor::setKey(const uint8_t key[16]) { expandKey(key, roundKeys_); }

void Aes128Decryptor::setIv(const uint8_t iv[16]) { std::memcpy(iv_, iv, 16); }

void Aes128Decryptor::decryptBlock(const uint8_t in[16], uint8_t out[16]) const {
  const AesTables& t = tables();
  uint8_t s[16];
  // Undoes the rounds in reverse: the last round key is applied first, then rounds 9 down to 0.
  // The inverse column mix is skipped after round 0, matching encryption, which skips the mix in
  // its final round.
  for (int i = 0; i < 16; ++i) s[i] = in[i] ^ roundKeys_[10][i];
  for (int round = 9; round >= 0; --round) {
    // Inverse shift rows (column-major state: byte index = 4 * column + row).
    uint8_t u[16];
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) u[4 * ((c + r) & 3) + r] = s[4 * c + r];
    for (int i = 0; i < 16; ++i) s[i] = t.inv[u[i]] ^ roundKeys_[round][i];
    if (round == 0) break;
    for (int c = 0; c < 4; ++c) {
      uint8_t a0 = s[4 * c], a1 = s[4 * c + 1], a2 = s[4 * c + 2], a3 = s[4 * c + 3];
      s[4 * c] = t.m14[a0] ^ t.m11[a1] ^ t.m13[a2] ^ t.m9[a3];
      s[4 * c + 1] = t.m9[a0] ^ t.m14[a1] ^ t.m11[a2] ^ t.m13[a3];
      s[4 * c + 2] = t.m13[a0] ^ t.m9[a1] ^ t.m14[a2] ^ t.m11[a3];
      s[4 * c + 3] = t.m11[a0] ^ t.m13[a1] ^ t.m9[a2] ^ t.m14[a3];
    }
  }
  std::memcpy(out, s, 16);
}

size_t Aes128Decryptor::decryptCbc(uint8_t* buf, size_t size) {
  size_t done = 0;
  for (; done + 16 <= size; done += 16) {
    uint8_t cipher[16], plain[16];
    // The ciphertext is saved before buf is overwritten in place, because it becomes the chaining
    // value for the next block.
    std::memcpy(cipher, buf + done, 16);
    decryptBlock(cipher, plain);
    for (int i = 0; i < 16; ++i) buf[done + i] = plain[i] ^ iv_[i];
    std::memcpy(iv_, cipher, 16);
  }
  return done;
}

void aes128EncryptBlock(const uint8_t key[16], const uint8_t in[16], uint8_t out[16]) {
  const AesTables& t = tables();
  uint8_t rk[11][16];
  // The key is expanded again on every call.
  expandKey(key, rk);
  uint8_t s[16];
  for (int i = 0; i < 16; ++i) s[i] = in[i] ^ rk[0][i];
  for (int round = 1; round <= 10; ++round) {
    uint8_t u[16];
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) u[4 * c + r] = t.sbox[s[4 * ((c + r) & 3) + r]];
    if (round != 10) {
      for (int c = 0; c < 4; ++c) {
        uint8_t a0 = u[4 * c], a1 = u[4 * c + 1], a2 = u[4 * c + 2], a3 = u[4 * c + 3];
        u[4 * c] = gmul(a0, 2) ^ gmul(a1, 3) ^ a2 ^ a3;
        u[4 * c + 1] = a0 ^ gmul(a1, 2) ^ gmul(a2, 3) ^ a3;
        u[4 * c + 2] = a0 ^ a1 ^ gmul(a2, 2) ^ gmul(a3, 3);
        u[4 * c + 3] = gmul(a0, 3) ^ a1 ^ a2 ^ gmul(a3, 2);
      }
    }
    for (int i = 0; i < 16; ++i) s[i] = u[i] ^ rk[round][i];
  }
  std::memcpy(out, s, 16);
}

}  // namespace arc
