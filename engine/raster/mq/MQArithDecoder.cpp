/*
 * Decodes MQ arithmetic-coded decisions from a byte buffer. The registers c (code) and a
 * (interval) drive each decision; fetchByte feeds c one byte at a time, undoing 0xFF bit stuffing
 * and stopping at markers; nextByte supplies those bytes. Each adaptive context is a byte holding
 * state index times two plus its MPS, and the mqNext tables move it on. setData and then begin
 * must come before any decision. In limit mode, dataLen bounds what may be read, bytes past it
 * come back as 0xFF, and resume later replays the real ones.
 */
#include "engine/raster/mq/MQArithDecoder.h"

#include <climits>

#define MQ_ENTRY(qe, nmps, nlps, sw) {uint32_t(qe) << 16, nmps, nlps, sw}
// Each entry holds Qe in the top half of a 32-bit word to match a = 0x80000000, the next state
// after an MPS, the next state after an LPS, and whether an LPS swaps the MPS.
const MQStateEntry mqStateTable[47] = {
    MQ_ENTRY(0x5601, 1, 1, 1),   MQ_ENTRY(0x3401, 2, 6, 0),   MQ_ENTRY(0x1801, 3, 9, 0),
    MQ_ENTRY(0x0AC1, 4, 12, 0),  MQ_ENTRY(0x0521, 5, 29, 0),  MQ_ENTRY(0x0221, 38, 33, 0),
    MQ_ENTRY(0x5601, 7, 6, 1),   MQ_ENTRY(0x5401, 8, 14, 0),  MQ_ENTRY(0x4801, 9, 14, 0),
    MQ_ENTRY(0x3801, 10, 14, 0), MQ_ENTRY(0x3001, 11, 17, 0), MQ_ENTRY(0x2401, 12, 18, 0),
    MQ_ENTRY(0x1C01, 13, 20, 0), MQ_ENTRY(0x1601, 29, 21, 0), MQ_ENTRY(0x5601, 15, 14, 1),
    MQ_ENTRY(0x5401, 16, 14, 0), MQ_ENTRY(0x5101, 17, 15, 0), MQ_ENTRY(0x4801, 18, 16, 0),
    MQ_ENTRY(0x3801, 19, 17, 0), MQ_ENTRY(0x3401, 20, 18, 0), MQ_ENTRY(0x3001, 21, 19, 0),
    MQ_ENTRY(0x2801, 22, 19, 0), MQ_ENTRY(0x2401, 23, 20, 0), MQ_ENTRY(0x2201, 24, 21, 0),
    MQ_ENTRY(0x1C01, 25, 22, 0), MQ_ENTRY(0x1801, 26, 23, 0), MQ_ENTRY(0x1601, 27, 24, 0),
    MQ_ENTRY(0x1401, 28, 25, 0), MQ_ENTRY(0x1201, 29, 26, 0), MQ_ENTRY(0x1101, 30, 27, 0),
    MQ_ENTRY(0x0AC1, 31, 28, 0), MQ_ENTRY(0x09C1, 32, 29, 0), MQ_ENTRY(0x08A1, 33, 30, 0),
    MQ_ENTRY(0x0521, 34, 31, 0), MQ_ENTRY(0x0441, 35, 32, 0), MQ_ENTRY(0x02A1, 36, 33, 0),
    MQ_ENTRY(0x0221, 37, 34, 0), MQ_ENTRY(0x0141, 38, 35, 0), MQ_ENTRY(0x0111, 39, 36, 0),
    MQ_ENTRY(0x0085, 40, 37, 0), MQ_ENTRY(0x0049, 41, 38, 0), MQ_ENTRY(0x0025, 42, 39, 0),
    MQ_ENTRY(0x0015, 43, 40, 0), MQ_ENTRY(0x0009, 44, 41, 0), MQ_ENTRY(0x0005, 45, 42, 0),
    MQ_ENTRY(0x0001, 45, 43, 0), MQ_ENTRY(0x5601, 46, 46, 0),
};
#undef MQ_ENTRY

MQArithDecoder::MQArithDecoder()
    : buf0(0), buf1(0), c(0), a(0), ct(0), prev(0), nBytesRead(0), dataLen(0), limitStream(0),
      readBuf(-1), data(nullptr), dataSize(0), pos(0), rangeErr(false) {}

void MQArithDecoder::setData(const uint8_t* d, size_t len) {
  data = d;
  dataSize = d ? len : 0;
  pos = 0;
  fillCount = 0;
  nBytesRead = 0;
  readBuf = -1;
}

// A byte parked in readBuf is returned first. Otherwise each read spends one unit of dataLen, and
// once dataLen is used up the read returns 0xFF without touching data; fillCount counts these
// substitutes.
int MQArithDecoder::nextByte() {
  if (limitStream) {
    if (readBuf >= 0) {
      int b = readBuf;
      readBuf = -1;
      return b;
    }
    --dataLen;
    if (dataLen < 0) {
      if (fillCount < INT_MAX) ++fillCount;
      return 0xFF;
    }
  }
  ++nBytesRead;
  if (pos < dataSize) return data[pos++];
  if (fillCount < INT_MAX) ++fillCount;
  return 0xFF;
}

// c holds the complement of the code bits: 0xFF00 - (b << 8) equals (b ^ 0xFF) << 8, so b = 0x3A
// adds 0xC500. A byte after 0xFF carries 7 bits, hence the shift of 9 and ct = 7; a byte above
// 0x8F in that position is a marker.
void MQArithDecoder::fetchByte() {
  if (buf0 == 0xFF) {
    if (buf1 > 0x8F) {
      // A marker: with a limit the bytes are consumed as data would be;
      // without one nothing more is read and 1-bits are fed.
      if (limitStream) {
        buf0 = buf1;
        buf1 = nextByte();
        c += 0xFF00 - (uint32_t(buf0) << 8);
      } else if (fillCount < INT_MAX) {
        ++fillCount;
      }
      ct = 8;
    } else {
      buf0 = buf1;
      buf1 = nextByte();
      c += 0xFE00 - (uint32_t(buf0) << 9);
      ct = 7;
    }
  } else {
    buf0 = buf1;
    buf1 = nextByte();
    c += 0xFF00 - (uint32_t(buf0) << 8);
    ct = 8;
  }
}

void MQArithDecoder::begin() {
  rangeErr = false;
  buf0 = nextByte();
  buf1 = nextByte();
  c = uint32_t(buf0 ^ 0xFF) << 16;
  fetchByte();
  c <<= 7;
  ct -= 7;
  a = 0x80000000u;
}

namespace {

// The context byte that follows each context byte (state index x 2 + MPS)
// after an MPS and after an LPS decision, the SWITCH flip included.
struct MQNextTables {
  // Example: state 0 has its switch flag set and next-LPS state 1, so afterLps[0] = 1 * 2 + 1 = 3.
  uint8_t afterMps[94], afterLps[94];
  MQNextTables() {
    for (int s = 0; s < 94; ++s) {
      const MQStateEntry& e = mqStateTable[s >> 1];
      int mps = s & 1;
      afterMps[s] = uint8_t((e.nmps << 1) | mps);
      afterLps[s] = uint8_t((e.nlps << 1) | (e.switchFlag ? 1 - mps : mps));
    }
  }
};
const MQNextTables mqNext;

}  // namespace

int MQArithDecoder::decodeSlow(uint32_t cx, MQContextStats* stats, uint32_t qe) {
  uint8_t s = stats->cxTab[cx];
  // c < a (a's top bit clear, decodeDecision returned otherwise): the
  // interval stays a; else the code lies in the Qe part. Either way the
  // decision is the LPS exactly when the conditional exchange swaps the
  // sub-intervals, i.e. when (c < a) equals (a < qe).
  bool lower = c < a;
  bool lps = lower == (a < qe);
  if (!lower) {
    c -= a;
    a = qe;
  }
  stats->cxTab[cx] = lps ? mqNext.afterLps[s] : mqNext.afterMps[s];
  renormalise();
  return (s & 1) ^ int(lps);
}

int MQArithDecoder::decodeIntegerBit(MQContextStats* stats) {
  int d = decodeDecision(prev, stats);
  // Below 0x100 the context is the whole bit path so far. After that, bit 8 stays set and only the
  // last eight bits are kept: 0x1A5 followed by a 1 gives 0x14B.
  if (prev < 0x100)
    prev = (prev << 1) | uint32_t(d);
  else
    prev = (((prev << 1) | uint32_t(d)) & 0x1FF) | 0x100;
  return d;
}

bool MQArithDecoder::decodeInteger(int* value, MQContextStats* stats) {
  prev = 1;
  int s = decodeIntegerBit(stats);
  int bits;
  int64_t offset;
  // A prefix of up to five 1-bits selects the range: 0..3, 4..19, 20..83, 84..339, 340..4435, and
  // from 4436 on with 32 value bits.
  if (!decodeIntegerBit(stats)) {
    bits = 2;
    offset = 0;
  } else if (!decodeIntegerBit(stats)) {
    bits = 4;
    offset = 4;
  } else if (!decodeIntegerBit(stats)) {
    bits = 6;
    offset = 20;
  } else if (!decodeIntegerBit(stats)) {
    bits = 8;
    offset = 84;
  } else if (!decodeIntegerBit(stats)) {
    bits = 12;
    offset = 340;
  } else {
    bits = 32;
    offset = 4436;
  }
  // 32 value bits plus the offset do not fit 32 bits: sum in 64.
  int64_t v = 0;
  for (int k = 0; k < bits; ++k) v = (v << 1) | decodeIntegerBit(stats);
  v += offset;
  // A negative sign with value 0 returns false without setting rangeErr, which distinguishes it
  // from an out-of-range value.
  if (s && v == 0) return false;
  if (v > INT_MAX) {
    rangeErr = true;
    return false;
  }
  *value = s ? -int(v) : int(v);
  return true;
}

uint32_t MQArithDecoder::decodeSymbolId(uint32_t codeLen, MQContextStats* stats) {
  if (codeLen > 31) codeLen = 31;
  prev = 1;
  for (uint32_t k = 0; k < codeLen; ++k) prev = (prev << 1) | uint32_t(decodeDecision(prev, stats));
  // Removes the leading 1: codeLen 3 with bits 1, 0, 1 leaves 13, so the result is 5.
  return prev - (uint32_t(1) << codeLen);
}

void MQArithDecoder::resume(int limit) {
  if (dataLen >= 0) {
    dataLen = limit;
  } else if (dataLen == -1) {
    dataLen = limit;
    buf1 = nextByte();
  } else {
    // Code bits already fed from 0xFF substitutes are replayed from the new
    // data.
    int k = (-dataLen - 1) * 8 - ct;
    dataLen = limit;
    uint32_t cAdd = 0;
    bool prevFF = false;
    while (k > 0) {
      buf0 = nextByte();
      int n;
      if (prevFF) {
        cAdd += 0xFE00 - (uint32_t(buf0) << 9);
        n = 7;
      } else {
        cAdd += 0xFF00 - (uint32_t(buf0) << 8);
        n = 8;
      }
      prevFF = buf0 == 0xFF;
      if (k > n) {
        cAdd <<= n;
        k -= n;
      } else {
        cAdd <<= k;
        ct = n - k;
        k = 0;
      }
    }
    c += cAdd;
    buf1 = nextByte();
  }
}

void MQArithDecoder::drainLimit() {
  if (!limitStream) return;
  // Clearing readBuf first makes each nextByte decrement dataLen. The last byte read stays in
  // readBuf and is returned next.
  while (dataLen > 0) {
    readBuf = -1;
    readBuf = nextByte();
  }
}
