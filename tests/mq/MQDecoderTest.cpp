#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/raster/mq/MQArithDecoder.h"
#include "tests/mq/MQTestEncoder.h"

namespace {

std::vector<int> bitsOf(const std::vector<uint8_t>& bytes) {
  std::vector<int> bits;
  for (uint8_t b : bytes)
    for (int k = 7; k >= 0; --k) bits.push_back((b >> k) & 1);
  return bits;
}

// The coder's published test sequence: 256 decisions in one context and the
// code bytes they make. Checks the state table, the encoder used by every
// other test, and the decoder against an outside reference.
TEST(MQDecoder, PublishedTestSequence) {
  const std::vector<uint8_t> input = {0x00, 0x02, 0x00, 0x51, 0x00, 0x00, 0x00, 0xC0, 0x03, 0x52, 0x87,
                                      0x2A, 0xAA, 0xAA, 0xAA, 0xAA, 0x82, 0xC0, 0x20, 0x00, 0xFC, 0xD7,
                                      0x9E, 0xF6, 0xBF, 0x7F, 0xED, 0x90, 0x4F, 0x46, 0xA3, 0xBF};
  const std::vector<uint8_t> code = {0x84, 0xC7, 0x3B, 0xFC, 0xE1, 0xA1, 0x43, 0x04, 0x02, 0x20,
                                     0x00, 0x00, 0x41, 0x0D, 0xBB, 0x86, 0xF4, 0x31, 0x7F, 0xFF,
                                     0x88, 0xFF, 0x37, 0x47, 0x1A, 0xDB, 0x6A, 0xDF, 0xFF, 0xAC};
  std::vector<int> bits = bitsOf(input);

  MQTestEncoder enc;
  std::vector<uint8_t> encStats(1, 0);
  for (int d : bits) enc.encode(d, 0, encStats);
  EXPECT_EQ(enc.finish(), code);

  MQContextStats stats(1);
  MQArithDecoder dec;
  dec.setData(code.data(), code.size());
  dec.begin();
  for (size_t i = 0; i < bits.size(); ++i) ASSERT_EQ(dec.decodeDecision(0, &stats), bits[i]) << "decision " << i;
}

// Mixed decisions, integers of every length class (and the edges between
// classes), out-of-band values and symbol identifiers in their own context
// tables, encoded then decoded in the same order.
TEST(MQDecoder, RoundTripOfEveryProcedure) {
  std::mt19937 rng(29);
  std::vector<uint8_t> cxEnc(1 << 16, 0), intEnc(512, 0), idEnc(1 << 9, 0);
  const std::vector<int64_t> edges = {0,    1,    3,    4,    19,    20,    83,      84,     339,
                                      340,  4435, 4436, 65535, 1 << 20, INT_MAX, -1, -3, -4,
                                      -4436, -4437, -INT_MAX};
  struct Op {
    int kind;  // 0 decision, 1 integer, 2 out of band, 3 symbol id
    int64_t v;
    uint32_t cx;
  };
  std::vector<Op> ops;
  for (int i = 0; i < 6000; ++i) {
    int kind = int(rng() % 10);
    if (kind < 6) {
      // Skewed bits so that contexts move through many states.
      uint32_t cx = rng() % 64;
      ops.push_back({0, (rng() % 100) < (cx % 10) * 10 ? 1 : 0, cx});
    } else if (kind < 8) {
      ops.push_back({1, edges[rng() % edges.size()], 0});
    } else if (kind < 9) {
      ops.push_back({2, 0, 0});
    } else {
      uint32_t len = rng() % 9;
      ops.push_back({3, int64_t(rng() % (1u << len)), len});
    }
  }
  MQTestEncoder enc;
  for (const Op& op : ops) {
    if (op.kind == 0) enc.encode(int(op.v), op.cx, cxEnc);
    if (op.kind == 1) enc.encodeInteger(op.v, intEnc);
    if (op.kind == 2) enc.encodeInteger(0, intEnc, true);
    if (op.kind == 3) enc.encodeSymbolId(uint32_t(op.v), op.cx, idEnc);
  }
  std::vector<uint8_t> code = enc.finish();

  MQContextStats cx(1 << 16), ints(512), ids(1 << 9);
  MQArithDecoder dec;
  dec.setData(code.data(), code.size());
  dec.begin();
  for (size_t i = 0; i < ops.size(); ++i) {
    const Op& op = ops[i];
    int v = -12345;
    switch (op.kind) {
      case 0: ASSERT_EQ(dec.decodeDecision(op.cx, &cx), op.v) << i; break;
      case 1:
        ASSERT_TRUE(dec.decodeInteger(&v, &ints)) << i;
        ASSERT_EQ(v, op.v) << i;
        break;
      case 2: ASSERT_FALSE(dec.decodeInteger(&v, &ints)) << i; break;
      case 3: ASSERT_EQ(dec.decodeSymbolId(op.cx, &ids), uint32_t(op.v)) << i; break;
    }
  }
  EXPECT_FALSE(dec.rangeError());
  // The code ends in its marker: the decoder stops reading there.
  EXPECT_LE(dec.position(), code.size());
}

// The longest integer class reaches 2^32 - 1 + 4436: values past the int
// range are refused instead of wrapping.
TEST(MQDecoder, IntegerOutsideIntRangeIsAnError) {
  for (int64_t v : {int64_t(INT_MAX) + 1, int64_t(0xFFFFFFFF) + 4436, -(int64_t(INT_MAX) + 2)}) {
    MQTestEncoder enc;
    std::vector<uint8_t> st(512, 0);
    enc.encodeInteger(v, st);
    enc.encodeInteger(7, st);
    std::vector<uint8_t> code = enc.finish();
    MQContextStats ints(512);
    MQArithDecoder dec;
    dec.setData(code.data(), code.size());
    dec.begin();
    int out = 0;
    EXPECT_FALSE(dec.decodeInteger(&out, &ints)) << v;
    EXPECT_TRUE(dec.rangeError()) << v;
  }
}

TEST(MQDecoder, MarkerAtStartFeedsOnesAndReadsNoFurther) {
  const uint8_t data[] = {0xFF, 0xAC, 0x12, 0x34};
  MQArithDecoder dec;
  dec.setData(data, sizeof data);
  dec.begin();
  EXPECT_EQ(dec.getBytesRead(), 2);
  uint32_t c0 = dec.c;
  MQContextStats stats(4);
  for (int i = 0; i < 200; ++i) dec.decodeDecision(i % 4, &stats);
  EXPECT_EQ(dec.getBytesRead(), 2);
  EXPECT_EQ(dec.position(), 2u);
  EXPECT_EQ(c0 & 0xFFFF, 0u);  // nothing was added below the first byte
}

TEST(MQDecoder, ZeroLimitReadsNothing) {
  const uint8_t data[] = {0x00, 0x11};
  MQArithDecoder dec;
  dec.setData(data, sizeof data);
  dec.setLimit(0);
  dec.begin();
  EXPECT_EQ(dec.position(), 0u);
  EXPECT_EQ(dec.buf0, 0xFF);
  EXPECT_EQ(dec.buf1, 0xFF);
  EXPECT_EQ(dec.dataLen, -3);
}

TEST(MQDecoder, IntegerBitSaturatesContextAndSymbolIdOfZeroLength) {
  std::vector<uint8_t> est(512, 0);
  MQTestEncoder enc;
  enc.encode(1, 0x1FF, est);
  enc.encode(1, 0x7F, est);
  std::vector<uint8_t> data = enc.finish();
  MQContextStats stats(512);
  MQArithDecoder dec;
  dec.setData(data.data(), data.size());
  dec.begin();
  dec.prev = 0x1FF;
  EXPECT_EQ(dec.decodeIntegerBit(&stats), 1);
  EXPECT_EQ(dec.prev, 0x1FFu);
  dec.prev = 0x7F;
  EXPECT_EQ(dec.decodeIntegerBit(&stats), 1);
  EXPECT_EQ(dec.prev, 0xFFu);

  size_t before = dec.position();
  uint32_t a = dec.a, c = dec.c;
  EXPECT_EQ(dec.decodeSymbolId(0, &stats), 0u);
  EXPECT_EQ(dec.position(), before);
  EXPECT_EQ(dec.a, a);
  EXPECT_EQ(dec.c, c);
}

// State 46 never adapts: a context byte of 0x5D stays put over many
// decisions of both values.
TEST(MQDecoder, NonAdaptiveStateStays) {
  std::vector<uint8_t> code;
  {
    MQTestEncoder enc;
    std::vector<uint8_t> st(1, 0x5D);
    for (int i = 0; i < 300; ++i) enc.encode(i % 3 == 0, 0, st);
    EXPECT_EQ(st[0], 0x5D);
    code = enc.finish();
  }
  MQContextStats stats(1);
  stats.cxTab[0] = 0x5D;
  MQArithDecoder dec;
  dec.setData(code.data(), code.size());
  dec.begin();
  for (int i = 0; i < 300; ++i) ASSERT_EQ(dec.decodeDecision(0, &stats), i % 3 == 0 ? 1 : 0) << i;
  EXPECT_EQ(stats.cxTab[0], 0x5D);
}

TEST(MQContextStats, EntriesResetAndCopies) {
  MQContextStats s(32);
  s.setEntry(18, 46, 0);
  EXPECT_EQ(s.cxTab[18], 92);
  s.setEntry(3, 5, 1);
  EXPECT_EQ(s.cxTab[3], 11);
  s.setEntry(32, 5, 1);  // out of range: ignored
  std::unique_ptr<MQContextStats> c(s.copy());
  EXPECT_EQ(c->size, 32);
  EXPECT_EQ(c->cxTab[18], 92);
  MQContextStats small(4);
  small.copyFrom(s);
  EXPECT_EQ(small.cxTab[3], 11);
  s.reset();
  for (int k = 0; k < 32; ++k) EXPECT_EQ(s.cxTab[k], 0);
  EXPECT_EQ(c->cxTab[3], 11);
}

TEST(MQDecoder, DrainKeepsLastByteForNextRead) {
  const uint8_t data[] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70};
  MQArithDecoder dec;
  dec.setData(data, sizeof data);
  dec.setLimit(3);
  dec.drainLimit();
  EXPECT_EQ(dec.getBytesRead(), 3);
  EXPECT_EQ(dec.readBuf, 0x30);
  EXPECT_EQ(dec.dataLen, 0);
  // After resume, begin reads the kept byte first, not counted on the
  // limit: 0x30 and 0x40 are taken, the third byte is a substitute.
  dec.resume(1);
  dec.begin();
  EXPECT_EQ(dec.getBytesRead(), 4);
  EXPECT_EQ(dec.buf0, 0x40);
  EXPECT_EQ(dec.buf1, 0xFF);
  EXPECT_EQ(dec.dataLen, -1);
  EXPECT_EQ(dec.c >> 23, uint32_t(0x30 ^ 0xFF));
}

// A limited decoder that runs over its limit, then is resumed with the rest
// of the data, decodes exactly what an unlimited decoder does, wherever the
// data is cut and however far it ran on substitutes first.
TEST(MQDecoder, ResumeReplaysBitsFedFromSubstitutes) {
  std::mt19937 rng(7);
  std::vector<uint8_t> st(16, 0);
  std::vector<int> bits;
  std::vector<uint32_t> cxs;
  MQTestEncoder enc;
  for (int i = 0; i < 1500; ++i) {
    uint32_t cx = rng() % 16;
    int d = (rng() % 16) < cx ? 1 : 0;
    // Runs of ones make 0xFF bytes and stuffing in the code.
    if (i > 700 && i < 900) d = 1, cx = 0;
    enc.encode(d, cx, st);
    bits.push_back(d);
    cxs.push_back(cx);
  }
  std::vector<uint8_t> code = enc.finish();
  int withReplay = 0;
  for (int cut : {1, 2, 5, 17, int(code.size() / 2), int(code.size()) - 3}) {
    for (size_t first = 0; first <= bits.size(); first += 7) {
      MQContextStats stats(16);
      MQArithDecoder dec;
      dec.setData(code.data(), code.size());
      dec.setLimit(cut);
      dec.begin();
      bool fine = true;
      for (size_t i = 0; i < first && fine; ++i) fine = dec.decodeDecision(cxs[i], &stats) == bits[i];
      if (!fine) break;  // past what the cut data can tell
      if (dec.dataLen < -1) ++withReplay;
      // The new limit counts the bytes still allowed from here on.
      int rest = int(code.size()) - cut;
      dec.resume(dec.dataLen > 0 ? dec.dataLen + rest : rest);
      for (size_t i = first; i < bits.size(); ++i)
        ASSERT_EQ(dec.decodeDecision(cxs[i], &stats), bits[i]) << "cut " << cut << " first " << first << " at " << i;
    }
  }
  EXPECT_GT(withReplay, 0);
}

}  // namespace
