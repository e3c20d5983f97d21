/*
 * Keys and runs the three pre-2.9 entry ciphers. OldKeys::setPassword trims the password and keys
 * all three from it, the 2.0 cipher from its OEM code-page form. Cipher13 and Cipher15 give one
 * key byte per data byte from a small state that each call advances, so bytes must pass through
 * them in stream order. Cipher20 works on 16-byte blocks and folds each block's cipher text into
 * its key words, so blocks must be decrypted in the order they were encrypted.
 */
#include "archive/OldCiphers.h"

#include <cstring>
#include <vector>

#include "archive/CodePage.h"
#include "archive/Crc32.h"

namespace arc {

namespace {

constexpr size_t kMaxPassword = 127;

inline uint8_t rotl8(uint8_t v, int n) { return uint8_t(v << n | v >> (8 - n)); }
inline uint16_t rotl16(uint16_t v, int n) { return uint16_t(v << n | v >> (16 - n)); }
inline uint16_t rotr16(uint16_t v, int n) { return uint16_t(v >> n | v << (16 - n)); }
// A shift count of 0 would shift a 32-bit value by 32, which is undefined; the calls use 1, 5, 11
// and 17.
inline uint32_t rotl32(uint32_t v, int n) { return v << n | v >> (32 - n); }

inline uint32_t load32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void store32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Starting sums of old-layout comments: the bytes of "CMT".
constexpr uint8_t kCommentSums[3] = {'C', 'M', 'T'};
// Added to the first key word for each byte (the golden ratio's 16 bits).
constexpr uint16_t kAddend15 = 0x9E37;
// Start key words of the 2.0 cipher: the first fraction words of pi.
constexpr uint32_t kStart20[4] = {0x243F6A88, 0x85A308D3, 0x13198A2E, 0x03707344};
constexpr int kRounds20 = 32;

}  // namespace

void Cipher13::setPassword(const std::string& password) {
  // sum adds each byte, mix XORs it in, and turn adds it and then rotates left by one bit.
  sum = mix = turn = 0;
  for (unsigned char c : password) {
    sum = uint8_t(sum + c);
    mix = uint8_t(mix ^ c);
    turn = rotl8(uint8_t(turn + c), 1);
  }
}

void Cipher13::setCommentStart() {
  sum = kCommentSums[0];
  mix = kCommentSums[1];
  turn = kCommentSums[2];
}

uint8_t Cipher13::next() {
  // The +1 keeps even an all-zero state moving.
  sum = uint8_t(sum + mix + 1);
  mix = uint8_t(mix ^ rotl8(turn, 3));
  turn = uint8_t(turn + sum);
  return uint8_t(sum ^ turn);
}

void Cipher15::setPassword(const std::string& password) {
  // Words 0 and 1 are the two halves of the password's CRC; words 2 and 3 mix each byte with its
  // CRC-32 table entry.
  uint32_t crc = crc32Update(0xFFFFFFFF, password.data(), password.size());
  key[0] = uint16_t(crc);
  key[1] = uint16_t(crc >> 16);
  key[2] = key[3] = 0;
  for (unsigned char c : password) {
    uint32_t t = crc32TableEntry(c);
    key[2] = rotl16(uint16_t(key[2] ^ c ^ uint16_t(t)), 1);
    key[3] = uint16_t(key[3] + c + uint16_t(t >> 16));
  }
}

uint8_t Cipher15::next() {
  // key[0] steps by a fixed addend, and a table lookup indexed by its high byte and key[3] chains
  // the other words, so each byte returned depends on every earlier call.
  key[0] = uint16_t(key[0] + kAddend15);
  uint32_t t = crc32TableEntry(uint8_t((key[0] >> 8) ^ key[3]));
  key[1] = uint16_t(key[1] ^ uint16_t(t));
  key[2] = rotl16(uint16_t(key[2] + uint16_t(t >> 16)), 3);
  key[3] = uint16_t(rotr16(uint16_t(key[3] ^ key[1]), 1) + key[2]);
  return uint8_t(key[0] ^ (key[1] >> 8) ^ key[3]);
}

uint32_t Cipher20::substitute(uint32_t v) const {
  return uint32_t(subst[v & 0xFF]) | uint32_t(subst[(v >> 8) & 0xFF]) << 8 | uint32_t(subst[(v >> 16) & 0xFF]) << 16 |
         uint32_t(subst[v >> 24]) << 24;
}

// One Feistel round: the left pair takes functions of the right pair.
void Cipher20::round(uint32_t& a, uint32_t& b, uint32_t c, uint32_t d, int i) const {
  // Only a and b change while c and d feed both functions, so running the round again with the
  // same c, d and i cancels it through XOR.
  a ^= rotl32(substitute((c + rotl32(d, 11)) ^ key[i & 3]), 5);
  b ^= substitute((d ^ rotl32(c, 17)) + key[(i + 1) & 3] + uint32_t(i));
}

void Cipher20::followCipherText(const uint8_t block[16]) {
  for (int j = 0; j < 16; ++j) key[j & 3] = rotl32(key[j & 3], 1) ^ crc32TableEntry(block[j]);
}

void Cipher20::encryptBlock(uint8_t block[16]) {
  uint32_t a = load32(block) ^ key[0], b = load32(block + 4) ^ key[1];
  uint32_t c = load32(block + 8) ^ key[2], d = load32(block + 12) ^ key[3];
  for (int i = 0; i < kRounds20; ++i) {
    round(a, b, c, d, i);
    std::swap(a, c);
    std::swap(b, d);
  }
  store32(block, a ^ key[2]);
  store32(block + 4, b ^ key[3]);
  store32(block + 8, c ^ key[0]);
  store32(block + 12, d ^ key[1]);
  followCipherText(block);
}

void Cipher20::decryptBlock(uint8_t block[16]) {
  uint8_t cipherText[16];
  std::memcpy(cipherText, block, 16);
  // Removes the crossed output whitening, then runs the rounds from 31 down with the swap first,
  // undoing encrypt's round-then-swap order; the cipher text is saved beforehand because the key
  // words must follow it, not the plain text.
  uint32_t a = load32(block) ^ key[2], b = load32(block + 4) ^ key[3];
  uint32_t c = load32(block + 8) ^ key[0], d = load32(block + 12) ^ key[1];
  for (int i = kRounds20 - 1; i >= 0; --i) {
    std::swap(a, c);
    std::swap(b, d);
    round(a, b, c, d, i);
  }
  store32(block, a ^ key[0]);
  store32(block + 4, b ^ key[1]);
  store32(block + 8, c ^ key[2]);
  store32(block + 12, d ^ key[3]);
  followCipherText(cipherText);
}

void Cipher20::setPassword(const std::string& oemPassword) {
  std::memcpy(key, kStart20, sizeof key);
  // The starting table: i * 167 + 91 runs through every byte once.
  for (int i = 0; i < 256; ++i) subst[i] = uint8_t(i * 167 + 91);
  size_t n = oemPassword.size();
  // 256 passes over the password two bytes at a time, each pair swapping two entries chosen
  // through the CRC-32 table; swaps keep subst a permutation, and an odd last byte pairs with 0.
  for (int pass = 0; pass < 256; ++pass) {
    for (size_t i = 0; i < n; i += 2) {
      uint8_t x = uint8_t(oemPassword[i]);
      uint8_t y = i + 1 < n ? uint8_t(oemPassword[i + 1]) : 0;
      uint8_t p = uint8_t(crc32TableEntry(uint8_t(x + pass)));
      uint8_t q = uint8_t(crc32TableEntry(uint8_t(y - pass)) >> 8);
      std::swap(subst[p], subst[q]);
    }
  }
  // Encrypting the zero-padded password, for example 5 bytes padded to one 16-byte block, only
  // advances the key words; the output is then wiped.
  std::vector<uint8_t> text(oemPassword.begin(), oemPassword.end());
  text.resize((n + 15) & ~size_t(15), 0);
  for (size_t i = 0; i < text.size(); i += 16) encryptBlock(text.data() + i);
  std::fill(text.begin(), text.end(), uint8_t(0));
}

void OldKeys::setPassword(const std::string& passwordIn) {
  // At most 127 bytes are used, cut short at an embedded NUL.
  std::string password = passwordIn.substr(0, kMaxPassword);
  size_t z = password.find('\0');
  if (z != std::string::npos) password.resize(z);
  c13.setPassword(password);
  c15.setPassword(password);
  std::string oem = password;
  ansiToOem(oem);
  c20.setPassword(oem);
  std::fill(password.begin(), password.end(), '\0');
  std::fill(oem.begin(), oem.end(), '\0');
}

}  // namespace arc
