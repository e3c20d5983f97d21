#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/raster/mq/MQContextStats.h"

// The MQ arithmetic decoder (the coder shared by JBIG2 and JPEG 2000) with
// the integer and symbol-identifier procedures of JBIG2.
//
// Code bytes come from a memory range set with setData(); the decoder never
// owns it. Reading past the end of the range, or past the byte limit when
// the limit is on, delivers 0xFF bytes, so decoding never fails: it goes on
// with 1-bits and the caller decides when the data was too short.
class MQArithDecoder {
 public:
  MQArithDecoder();
  // Reads nothing: the bytes may be gone by now.
  ~MQArithDecoder() = default;
  MQArithDecoder(const MQArithDecoder&) = delete;
  MQArithDecoder& operator=(const MQArithDecoder&) = delete;

  // The code bytes; resets the read position and nBytesRead.
  void setData(const uint8_t* data, size_t len);
  // Position of the next byte the decoder will take from the range.
  size_t position() const { return pos; }
  // Byte limit: `limit` more bytes may be read before 0xFF substitutes.
  void setLimit(int limit) {
    dataLen = limit;
    limitStream = 1;
  }
  void clearLimit() { limitStream = 0; }
  int getBytesRead() const { return nBytesRead; }
  void resetBytesRead() { nBytesRead = 0; }

  // Starts decoding at the current position (INITDEC).
  void begin();
  // One decision in context cx of `stats`; the context's state adapts.
  // cx must be below stats.size.
  inline int decodeDecision(uint32_t cx, MQContextStats* stats);
  // One decision in context prev, then prev updated as the integer
  // procedure wants.
  int decodeIntegerBit(MQContextStats* stats);
  // The integer procedure: true with the value, false for out of band.
  // A value outside the int range gives false and sets rangeError().
  bool decodeInteger(int* value, MQContextStats* stats);
  // The symbol-identifier procedure over codeLen bits (codeLen <= 31).
  uint32_t decodeSymbolId(uint32_t codeLen, MQContextStats* stats);
  // Continues a limited decoder with `limit` more bytes of data.
  void resume(int limit);
  // Consumes the rest of the limited data; the last byte is kept for the
  // next read after resume().
  void drainLimit();
  void finish() { drainLimit(); }

  // Bytes fed as 0xFF because the data (or the limit) had ended, or were
  // not read at a marker: a caller can tell data that ran dry long ago.
  int fillBytes() const { return fillCount; }

  // True once decodeInteger met a value that does not fit an int; cleared
  // by begin().
  bool rangeError() const { return rangeErr; }

  // Registers, public for the tests that walk the decoder through the
  // standard's corner cases.
  int buf0, buf1;
  uint32_t c, a;
  int ct;
  uint32_t prev;
  int nBytesRead;
  int dataLen;
  int limitStream;
  int readBuf;

 private:
  int nextByte();
  void fetchByte();
  // Shifts until a's top bit is set, a byte at a time where ct allows (a is
  // never 0 here: it holds Qe or more).
  void renormalise() {
    int s = __builtin_clz(a);
    while (s > 0) {
      if (ct == 0) fetchByte();
      int n = s < ct ? s : ct;
      a <<= n;
      c <<= n;
      ct -= n;
      s -= n;
    }
  }
  int decodeSlow(uint32_t cx, MQContextStats* stats, uint32_t qe);

  const uint8_t* data;
  size_t dataSize;
  size_t pos;
  bool rangeErr;
  int fillCount = 0;
};

// Probability estimation table: Qe (shifted left 16), next state after an
// MPS, next state after an LPS, and whether an LPS flips the MPS.
struct MQStateEntry {
  uint32_t qe;
  uint8_t nmps, nlps, switchFlag;
};
extern const MQStateEntry mqStateTable[47];

inline int MQArithDecoder::decodeDecision(uint32_t cx, MQContextStats* stats) {
  uint8_t s = stats->cxTab[cx];
  uint32_t qe = mqStateTable[s >> 1].qe;
  a -= qe;
  // Common case: the MPS with no renormalisation; the context is untouched.
  if (c < a && (a & 0x80000000u)) return s & 1;
  return decodeSlow(cx, stats, qe);
}
