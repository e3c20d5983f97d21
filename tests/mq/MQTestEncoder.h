#pragma once
// The MQ arithmetic encoder, for tests only: makes the code bytes that the
// decoder under test reads back, with the integer and symbol-identifier
// procedures mirrored on the encoding side.
#include <cstdint>
#include <vector>

#include "engine/raster/mq/MQArithDecoder.h"

class MQTestEncoder {
 public:
  MQTestEncoder() { reset(); }

  void reset() {
    out.clear();
    a = 0x8000;
    c = 0;
    ct = 12;
    // The byte before the first output byte; never written out.
    b = 0;
    started = false;
  }

  // Contexts are plain byte tables laid out like MQContextStats.
  void encode(int d, uint32_t cx, std::vector<uint8_t>& stats) {
    uint8_t s = stats[cx];
    int i = s >> 1, mps = s & 1;
    const MQStateEntry& e = mqStateTable[i];
    uint32_t qe = e.qe >> 16;
    if (d == mps) {
      a -= qe;
      if ((a & 0x8000) == 0) {
        if (a < qe)
          a = qe;
        else
          c += qe;
        stats[cx] = uint8_t((e.nmps << 1) | mps);
        renorm();
      } else {
        c += qe;
      }
    } else {
      a -= qe;
      if (a < qe)
        c += qe;
      else
        a = qe;
      stats[cx] = uint8_t((e.nlps << 1) | (e.switchFlag ? 1 - mps : mps));
      renorm();
    }
  }

  // Flushes and appends the terminating marker 0xFF 0xAC.
  std::vector<uint8_t> finish() {
    uint32_t tempc = c + a;
    c |= 0xFFFF;
    if (c >= tempc) c -= 0x8000;
    c <<= ct;
    byteOut();
    c <<= ct;
    byteOut();
    if (started) out.push_back(b);
    if (!out.empty() && out.back() == 0xFF) out.pop_back();
    out.push_back(0xFF);
    out.push_back(0xAC);
    std::vector<uint8_t> r = out;
    reset();
    return r;
  }

  // Integer procedure: v, or out of band when oob is set. Contexts are 512.
  void encodeInteger(int64_t v, std::vector<uint8_t>& stats, bool oob = false) {
    prev = 1;
    int s = 0;
    uint64_t mag;
    if (oob) {
      s = 1;
      mag = 0;
    } else if (v < 0) {
      s = 1;
      mag = uint64_t(-v);
    } else {
      mag = uint64_t(v);
    }
    intBit(s, stats);
    static const struct {
      int prefixOnes, bits;
      uint64_t offset;
    } ranges[] = {{0, 2, 0}, {1, 4, 4}, {2, 6, 20}, {3, 8, 84}, {4, 12, 340}, {5, 32, 4436}};
    int r = 0;
    while (r < 5 && mag >= ranges[r + 1].offset) ++r;
    for (int k = 0; k < ranges[r].prefixOnes; ++k) intBit(1, stats);
    if (ranges[r].prefixOnes < 5) intBit(0, stats);
    uint64_t val = mag - ranges[r].offset;
    for (int k = ranges[r].bits - 1; k >= 0; --k) intBit(int((val >> k) & 1), stats);
  }

  void encodeSymbolId(uint32_t id, uint32_t codeLen, std::vector<uint8_t>& stats) {
    uint32_t p = 1;
    for (int k = int(codeLen) - 1; k >= 0; --k) {
      int d = int((id >> k) & 1);
      encode(d, p, stats);
      p = (p << 1) | uint32_t(d);
    }
  }

 private:
  void intBit(int d, std::vector<uint8_t>& stats) {
    encode(d, prev, stats);
    if (prev < 0x100)
      prev = (prev << 1) | uint32_t(d);
    else
      prev = (((prev << 1) | uint32_t(d)) & 0x1FF) | 0x100;
  }

  void renorm() {
    do {
      a <<= 1;
      c <<= 1;
      if (--ct == 0) byteOut();
    } while ((a & 0x8000) == 0);
  }

  void emit(uint8_t nb) {
    if (started) out.push_back(b);
    started = true;
    b = nb;
  }

  void byteOut() {
    if (b == 0xFF && started) {
      emit(uint8_t(c >> 20));
      c &= 0xFFFFF;
      ct = 7;
    } else if (c < 0x8000000) {
      emit(uint8_t(c >> 19));
      c &= 0x7FFFF;
      ct = 8;
    } else {
      ++b;  // carry into the byte not yet written out
      if (b == 0xFF) {
        c &= 0x7FFFFFF;
        emit(uint8_t(c >> 20));
        c &= 0xFFFFF;
        ct = 7;
      } else {
        emit(uint8_t(c >> 19));
        c &= 0x7FFFF;
        ct = 8;
      }
    }
  }

  std::vector<uint8_t> out;
  uint32_t a, c;
  int ct;
  uint32_t b;
  bool started;
  uint32_t prev = 1;
};
