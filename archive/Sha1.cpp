/*
 * Computes SHA-1 over a stream of bytes: update keeps partial blocks in buffer_ and feeds whole
 * 64-byte blocks to compress. finish pads with 0x80, zeros and the big-endian bit count, copies
 * out h_ and resets. sha1Digest wraps one pass into 20 big-endian bytes. Blocks taken straight
 * from the caller's input may be compressed in place, leaving the last sixteen schedule words in
 * them; blocks gathered in buffer_ never are.
 */
#include "archive/Sha1.h"

#include <cstring>

namespace arc {

namespace {

inline uint32_t rol(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

// Compresses one block. With writeBack the final sixteen schedule words go
// back into the block bytes as little-endian values.
void compress(uint32_t h[5], uint8_t* block, bool writeBack) {
  // Only a rolling window of sixteen schedule words is kept, so after the loop w holds W64..W79,
  // which is what writeBack stores.
  uint32_t w[16];
  for (int i = 0; i < 16; ++i)
    w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 | uint32_t(block[4 * i + 2]) << 8 |
           block[4 * i + 3];
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
  for (int i = 0; i < 80; ++i) {
    uint32_t wi;
    if (i < 16) {
      wi = w[i];
    } else {
      wi = rol(w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ w[i & 15], 1);
      w[i & 15] = wi;
    }
    uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDC;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6;
    }
    uint32_t t = rol(a, 5) + f + e + k + wi;
    e = d;
    d = c;
    c = rol(b, 30);
    b = a;
    a = t;
  }
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
  if (writeBack) {
    for (int i = 0; i < 16; ++i) {
      block[4 * i] = uint8_t(w[i]);
      block[4 * i + 1] = uint8_t(w[i] >> 8);
      block[4 * i + 2] = uint8_t(w[i] >> 16);
      block[4 * i + 3] = uint8_t(w[i] >> 24);
    }
  }
}

}  // namespace

void Sha1State::reset() {
  h_[0] = 0x67452301;
  h_[1] = 0xEFCDAB89;
  h_[2] = 0x98BADCFE;
  h_[3] = 0x10325476;
  h_[4] = 0xC3D2E1F0;
  bytes_ = 0;
  std::memset(buffer_, 0, sizeof buffer_);
}

void Sha1State::update(uint8_t* data, size_t size, bool handsOff) {
  // j is the count of bytes already waiting in buffer_. With j = 60 and size = 10, 4 bytes fill
  // buffer_ and it is compressed; the other 6 bytes wait in buffer_.
  size_t j = size_t(bytes_ & 63);
  bytes_ += size;
  size_t i = 0;
  if (j + size > 63) {
    i = 64 - j;
    std::memcpy(buffer_ + j, data, i);
    compress(h_, buffer_, false);
    // For direct blocks, handsOff compresses a 64-byte copy so the caller's input is left as it
    // was.
    for (; i + 63 < size; i += 64) {
      if (handsOff) {
        uint8_t work[64];
        std::memcpy(work, data + i, 64);
        compress(h_, work, false);
      } else {
        compress(h_, data + i, true);
      }
    }
    j = 0;
  }
  if (size > i) std::memcpy(buffer_ + j, data + i, size - i);
}

void Sha1State::update(const uint8_t* data, size_t size) {
  update(const_cast<uint8_t*>(data), size, true);  // hands off never writes
}

void Sha1State::finish(uint32_t digest[5]) {
  // Taken before padding, because the update calls below raise bytes_.
  uint64_t bits = bytes_ * 8;
  uint8_t pad[72];
  size_t used = size_t(bytes_ & 63);
  // Leaves room for the 8-byte length at the end of a block. With used = 10, 46 bytes pad up to
  // 56. With used = 60, 60 bytes pad up to 120, spilling into a second block.
  size_t padLen = (used < 56 ? 56 - used : 120 - used);
  std::memset(pad, 0, sizeof pad);
  pad[0] = 0x80;
  update(static_cast<const uint8_t*>(pad), padLen);
  uint8_t len[8];
  for (int i = 0; i < 8; ++i) len[i] = uint8_t(bits >> (56 - 8 * i));
  update(static_cast<const uint8_t*>(len), 8);
  for (int i = 0; i < 5; ++i) digest[i] = h_[i];
  reset();
}

void sha1Digest(const void* data, size_t size, uint8_t out[20]) {
  Sha1State s;
  s.update(static_cast<const uint8_t*>(data), size);
  uint32_t d[5];
  s.finish(d);
  for (int i = 0; i < 5; ++i)
    for (int k = 0; k < 4; ++k) out[4 * i + k] = uint8_t(d[i] >> (24 - 8 * k));
}

}  // namespace arc
