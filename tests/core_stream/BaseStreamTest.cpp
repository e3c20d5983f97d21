// File, memory and embedded streams, the shared readLine/skipBytes, the
// predictors and the image pixel reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "engine/core/source/DataSource.h"
#include "engine/core/stream/FlateStream.h"
#include "engine/core/stream/ImagePixelReader.h"
#include "engine/core/object/PdfObject.h"
#include "engine/core/stream/PredictorState.h"
#include "engine/core/stream/SimpleDecoders.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/base/GString.h"
#include "tests/core_stream/StreamTestUtil.h"

namespace {

// A temporary file with the given bytes, opened as a DataSource.
class TempFile {
 public:
  explicit TempFile(const Bytes& data) {
    GString* name = nullptr;
    DataSource writer;
    EXPECT_EQ(1, openTempDataSource(&name, &writer, "wb", ".bin"));
    path_ = name->cString();
    delete name;
    writer.write(data.data(), int(data.size()));
    writer.close();
    EXPECT_EQ(1, source.open(path_.c_str(), "rb"));
  }
  ~TempFile() {
    source.close();
    std::remove(path_.c_str());
  }
  DataSource source;

 private:
  std::string path_;
};

Bytes counting(int n) {
  Bytes b;
  for (int i = 0; i < n; ++i) b.push_back(uint8_t(i * 7 + 3));
  return b;
}

TEST(FileStream, LimitedLengthsAndFills) {
  Bytes data = counting(1000);
  TempFile f(data);
  {
    FileStream empty(&f.source, 10, true, 0, nullptr);
    empty.rewind();
    EXPECT_EQ(-1, empty.readByte());
  }
  FileStream s(&f.source, 100, true, 300, nullptr);
  Bytes got = readAll(&s);
  EXPECT_EQ(Bytes(data.begin() + 100, data.begin() + 400), got);
  EXPECT_EQ(400, s.position());
  EXPECT_EQ(-1, s.readByte());
  // Block reads cross the 256-byte fills.
  EXPECT_EQ(Bytes(data.begin() + 100, data.begin() + 400), readAllBlocks(&s, 77));
  s.finish();

  FileStream all(&f.source, 0, false, 0, nullptr);
  EXPECT_EQ(data, readAll(&all));
}

TEST(FileStream, FinishGoesBackAndRewindTwiceKeepsTheFirstPosition) {
  Bytes data = counting(500);
  TempFile f(data);
  ASSERT_EQ(1, f.source.seek(123, 0));
  {
    FileStream s(&f.source, 10, true, 20, nullptr);
    s.rewind();
    s.readByte();
    s.rewind();  // a second rewind before finish
    EXPECT_EQ(data[10], s.readByte());
    s.finish();
  }
  EXPECT_EQ(123, f.source.tell());
}

TEST(FileStream, SeekFromTheEnd) {
  TempFile f(counting(100));
  FileStream s(&f.source, 0, false, 0, nullptr);
  s.rewind();
  struct Case {
    int64_t pos;
    int dir;
    int64_t expect;
  } cases[] = {{10, -1, 90}, {1000, -1, 0}, {0, -1, 100}, {42, 0, 42}};
  for (const Case& c : cases) {
    s.seekTo(c.pos, c.dir);
    EXPECT_EQ(c.expect, s.position()) << c.pos << " " << c.dir;
  }
  s.seekTo(90, 0);
  EXPECT_EQ(counting(100)[90], s.readByte());
  s.shiftStart(INT64_MAX);  // no overflow; the stream is simply past the data
  EXPECT_EQ(INT64_MAX, s.startOffset());
  s.finish();
}

TEST(MemStream, PositionsAndSeeksStayInsideTheRange) {
  Bytes data = counting(40);
  MemStream s(data.data(), 10, 5, nullptr);
  s.rewind();
  EXPECT_EQ(10, s.position());
  s.seekTo(3, 0);
  EXPECT_EQ(10, s.position());
  s.seekTo(2, -1);
  EXPECT_EQ(13, s.position());
  s.seekTo(100, 0);
  EXPECT_EQ(15, s.position());
  EXPECT_EQ(-1, s.readByte());
  EXPECT_EQ(Bytes(data.begin() + 10, data.begin() + 15), readAll(&s));
}

TEST(MemStream, SubrangesAreClampedToTheParent) {
  Bytes data = counting(40);
  MemStream s(data.data(), 10, 20, nullptr);
  struct Case {
    int64_t start, length;
    bool limited;
    size_t from, to;
  } cases[] = {{12, 5, true, 12, 17}, {12, 100, true, 12, 30}, {12, 5, false, 12, 30},
               {25, -4, true, 25, 30}, {50, 5, true, 30, 30}};
  for (const Case& c : cases) {
    std::unique_ptr<BaseStream> sub(s.openSubrange(c.start, c.limited, c.length, nullptr));
    ASSERT_TRUE(sub);
    EXPECT_EQ(Bytes(data.begin() + long(c.from), data.begin() + long(c.to)), readAll(sub.get())) << c.start;
  }
}

TEST(MemStream, HugeOffsetsDoNotOverflow) {
  // Positions only; nothing is read from the (small) buffer.
  Bytes data = counting(4);
  MemStream s(data.data(), INT64_MAX - 2, INT64_MAX, nullptr);
  s.seekTo(0, -1);
  EXPECT_EQ(INT64_MAX, s.position());
  s.seekTo(INT64_MAX, -1);
  EXPECT_EQ(INT64_MAX - 2, s.position());
  s.shiftStart(INT64_MAX);
  EXPECT_EQ(INT64_MAX, s.startOffset());
  std::unique_ptr<BaseStream> sub(s.openSubrange(INT64_MAX - 1, true, INT64_MAX, nullptr));
  EXPECT_EQ(INT64_MAX - 1, sub->startOffset());
  sub->seekTo(INT64_MAX, 0);
  EXPECT_EQ(INT64_MAX, sub->position());
}

TEST(MemStream, StartShiftsNeverMakeTheLengthNegative) {
  Bytes data = counting(40);
  struct Case {
    int64_t delta;
    size_t from, to;
  } cases[] = {{3, 13, 15}, {5, 15, 15}, {9, 15, 15}, {-4, 6, 15}, {-100, 0, 15}};
  for (const Case& c : cases) {
    MemStream s(data.data(), 10, 5, nullptr);
    s.shiftStart(c.delta);
    EXPECT_EQ(int64_t(c.from), s.startOffset()) << c.delta;
    EXPECT_EQ(Bytes(data.begin() + long(c.from), data.begin() + long(c.to)), readAll(&s)) << c.delta;
  }
}

TEST(BaseStream, TakesOverItsDictionary) {
  Bytes data = counting(4);
  PdfObject dict;
  dict.makeDict(nullptr);
  PdfObject v;
  v.makeInt(4);
  dict.dictAppend("Length", &v);
  MemStream s(data.data(), 0, 4, &dict);
  EXPECT_TRUE(dict.isNone());
  ASSERT_NE(nullptr, s.streamDict());
  PdfObject len;
  s.streamDict()->lookup("Length", &len);
  EXPECT_EQ(4, len.intValue());
  len.release();
  // A filter answers with its root's dictionary.
  ASCIIHexStream hex(new MemStream(data.data(), 0, 4, nullptr));
  EXPECT_EQ(nullptr, hex.streamDict());
}

TEST(EmbedStream, LimitedAndUnlimited) {
  Bytes data = bytesOf("abcdefgh");
  MemStream outer(data.data(), 0, 8, nullptr);
  outer.rewind();
  outer.readByte();
  EmbedStream limited(&outer, nullptr, true, 3);
  EXPECT_EQ('b', limited.peekByte());
  EXPECT_EQ(bytesOf("bcd"), readAll(&limited));
  EXPECT_EQ('e', outer.readByte());  // the enclosing stream goes on from there
  EmbedStream open(&outer, nullptr, false, 0);
  EXPECT_EQ(bytesOf("fgh"), readAll(&open));
  EXPECT_EQ(nullptr, open.openSubrange(0, true, 1, nullptr));
  EXPECT_EQ(streamOther, open.streamKind());
}

TEST(Stream, ReadLineCases) {
  struct Case {
    const char* data;
    int size;
    std::vector<std::string> lines;
  } cases[] = {
      {"A\r\nB", 80, {"A", "B"}},
      {"one\ntwo\rthree\r\n", 80, {"one", "two", "three"}},
      {"abcdefg", 4, {"abc", "def", "g"}},
      {"\n\nx", 80, {"", "", "x"}},
  };
  for (const Case& c : cases) {
    Bytes data = bytesOf(c.data);
    MemStream s(data.data(), 0, int64_t(data.size()), nullptr);
    s.rewind();
    char buf[80];
    std::vector<std::string> got;
    while (char* line = s.readLine(buf, c.size)) got.push_back(line);
    EXPECT_EQ(c.lines, got) << c.data;
  }
  Bytes one = bytesOf("x");
  MemStream s(one.data(), 0, 1, nullptr);
  s.rewind();
  char buf[4] = "zzz";
  EXPECT_EQ(buf, s.readLine(buf, 1));
  EXPECT_STREQ("", buf);
}

TEST(Stream, SkipBytesCountsWhatWasThere) {
  Bytes data = counting(10000);
  MemStream s(data.data(), 0, 10000, nullptr);
  s.rewind();
  EXPECT_EQ(0, s.skipBytes(0));
  EXPECT_EQ(5000, s.skipBytes(5000));
  EXPECT_EQ(data[5000], s.readByte());
  EXPECT_EQ(4999, s.skipBytes(9000));
}

// A decoder source that hands out raw bytes through readRawByte, like the
// LZW and Flate filters do for their predictors.
class RawBytes : public MemStream {
 public:
  explicit RawBytes(const Bytes& b) : MemStream(b.data(), 0, int64_t(b.size()), nullptr) {}
  int readRawByte() override { return readByte(); }
};

Bytes predict(const Bytes& raw, int predictor, int width, int comps, int bits) {
  RawBytes src(raw);
  src.rewind();
  PredictorState p(&src, predictor, width, comps, bits);
  EXPECT_TRUE(p.isOk());
  Bytes out;
  int c;
  while ((c = p.readByte()) >= 0) out.push_back(uint8_t(c));
  return out;
}

TEST(Predictor, PngRowTypes) {
  // Two rows of 4 one-byte pixels, each with its PNG type byte.
  struct Case {
    const char* name;
    Bytes raw;
    Bytes expect;
  } cases[] = {
      {"none", {0, 1, 2, 3, 4, 0, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"sub", {1, 1, 1, 1, 1, 1, 10, 0, 0, 255}, {1, 2, 3, 4, 10, 10, 10, 9}},
      {"up", {0, 1, 2, 3, 4, 2, 1, 1, 1, 1}, {1, 2, 3, 4, 2, 3, 4, 5}},
      {"average", {0, 10, 20, 30, 40, 3, 1, 1, 1, 1}, {10, 20, 30, 40, 6, 14, 23, 32}},
      {"paeth", {0, 10, 20, 30, 40, 4, 1, 1, 1, 1}, {10, 20, 30, 40, 11, 21, 31, 41}},
      {"unknown type copies", {0, 1, 2, 3, 4, 7, 9, 9, 9, 9}, {1, 2, 3, 4, 9, 9, 9, 9}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expect, predict(c.raw, 15, 4, 1, 8)) << c.name;
}

TEST(Predictor, PaethUsesTheUpperLeftOfTheSameComponent) {
  // Two-component pixels: the upper-left neighbour lies two bytes back.
  Bytes raw = {0, 10, 50, 20, 60, 4, 5, 5, 5, 5};
  // Row 2: pixel 0 has left 0, up (10,50), upper-left 0 -> up wins.
  // pixel 1: left (15,55), up (20,60), upper-left (10,50) -> p = 25,65 -> up (20,60).
  EXPECT_EQ(Bytes({10, 50, 20, 60, 15, 55, 25, 65}), predict(raw, 14, 2, 2, 8));
}

TEST(Predictor, TiffHorizontalDifferencing) {
  EXPECT_EQ(Bytes({10, 20, 30, 11, 21, 31}), predict({10, 20, 30, 1, 1, 1}, 2, 2, 3, 8));
  EXPECT_EQ(Bytes({0xFF}), predict({0x80}, 2, 8, 1, 1));
  // 4-bit samples: 1, +2, +3, +15 (mod 16) -> 1, 3, 6, 5.
  EXPECT_EQ(Bytes({0x13, 0x65}), predict({0x12, 0x3F}, 2, 4, 1, 4));
  // 16-bit samples are big-endian values: 0x00FF + 0x0001 = 0x0100.
  EXPECT_EQ(Bytes({0x00, 0xFF, 0x01, 0x00}), predict({0x00, 0xFF, 0x00, 0x01}, 2, 2, 1, 16));
  // 2-bit, 3 samples: the two low bits of the byte hold no sample and keep their input.
  EXPECT_EQ(Bytes({0x6B}), predict({0x53}, 2, 3, 1, 2));
}

TEST(Predictor, ShortRowsAndLimits) {
  // The second row ends early: it is still delivered, its tail keeps the
  // previous row's bytes.
  EXPECT_EQ(Bytes({1, 2, 3, 4, 5, 2, 3, 4}), predict({0, 1, 2, 3, 4, 0, 5}, 15, 4, 1, 8));
  RawBytes src(Bytes{1, 2});
  struct Case {
    int width, comps, bits;
  } bad[] = {{0, 1, 8}, {4, 33, 8}, {4, 1, 17}, {4, 0, 8}, {2147483647, 1, 8}, {1 << 28, 1, 16}};
  for (const Case& c : bad) EXPECT_FALSE(PredictorState(&src, 2, c.width, c.comps, c.bits).isOk()) << c.width;
}

TEST(Predictor, A33ComponentPredictorIsDroppedAndRawBytesComeThrough) {
  Bytes data = fixture("text_l6.zlib");
  Bytes text = fixture("text.bin");
  FlateStream s(new MemStream(data.data(), 0, int64_t(data.size()), nullptr), 12, 4, 33, 8);
  EXPECT_EQ(text, readAll(&s));
}

TEST(Predictor, ARewoundFilterDecodesTheSameAgain) {
  // Rows of "Up" differences: a predictor that kept its old row after the
  // rewind would add the last row of the first pass to the first row.
  Bytes raw;
  for (int row = 0; row < 5; ++row) {
    raw.push_back(2);
    for (int i = 0; i < 6; ++i) raw.push_back(uint8_t(row + i + 1));
  }
  // An LZW code stream of literals only carries the raw rows unchanged.
  Bytes lzw;
  uint32_t acc = 0;
  int n = 0;
  auto emit = [&](int code) {
    acc = (acc << 9) | uint32_t(code);
    n += 9;
    while (n >= 8) {
      n -= 8;
      lzw.push_back(uint8_t(acc >> n));
    }
  };
  emit(256);
  for (uint8_t b : raw) emit(b);  // a new entry per code, no widening below 512
  emit(257);
  if (n) lzw.push_back(uint8_t(acc << (8 - n)));
  LZWStream s(new MemStream(lzw.data(), 0, int64_t(lzw.size()), nullptr), 12, 6, 1, 8, 1);
  Bytes first = readAll(&s);
  Bytes second = readAll(&s);
  ASSERT_EQ(30u, first.size());
  EXPECT_EQ(first, second);
  EXPECT_EQ(1, first[0]);
  EXPECT_EQ(1 + 2, first[6]);
}

TEST(ImagePixelReader, UnpacksSampleSizes) {
  struct Case {
    int width, comps, bits;
    Bytes data;
    Bytes row;
  } cases[] = {
      {10, 1, 1, {0xA5, 0xC0}, {1, 0, 1, 0, 0, 1, 0, 1, 1, 1}},
      {3, 1, 2, {0x1B}, {0, 1, 2}},
      {2, 2, 4, {0x12, 0xAF}, {1, 2, 10, 15}},
      {3, 1, 8, {7, 8}, {7, 8, 255}},  // a missing byte counts as 255
      {2, 1, 3, {0xFF}, {7, 7}},
      {3, 1, 16, {0x12, 0x34, 0xAB, 0xCD, 0x80}, {0x12, 0xAB, 0x80}},  // high bytes kept
  };
  for (const Case& c : cases) {
    MemStream s(c.data.data(), 0, int64_t(c.data.size()), nullptr);
    ImagePixelReader r(&s, c.width, c.comps, c.bits);
    r.reset();
    uint8_t* row = r.readLine();
    ASSERT_NE(nullptr, row);
    EXPECT_EQ(c.row, Bytes(row, row + c.width * c.comps)) << c.bits;
  }
  Bytes rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  MemStream s(rgb.data(), 0, 9, nullptr);
  ImagePixelReader r(&s, 2, 3, 8);
  r.reset();
  uint8_t px[3];
  ASSERT_EQ(1, r.nextPixel(px));
  ASSERT_EQ(1, r.nextPixel(px));
  EXPECT_EQ(Bytes({4, 5, 6}), Bytes(px, px + 3));
  ASSERT_EQ(1, r.nextPixel(px));  // the next row
  EXPECT_EQ(Bytes({7, 8, 9}), Bytes(px, px + 3));
  EXPECT_FALSE(ImagePixelReader(&s, 2, 3, 12).isOk());
  EXPECT_FALSE(ImagePixelReader(&s, 0x7fffffff, 3, 8).isOk());
}

// 8-bit and 1-bit rows are read in blocks: a source that hands out two
// bytes a call still fills whole rows, and rows past the end of the data
// read as 255 (1-bit: all ones).
TEST(ImagePixelReader, RowsFromShortBlocks) {
  struct Trickle : MemStream {
    using MemStream::MemStream;
    int readBlock(uint8_t* buf, int n) override { return MemStream::readBlock(buf, n < 2 ? n : 2); }
  };
  Bytes data = {1, 2, 3, 4, 5, 6, 7};
  Trickle s(data.data(), 0, int64_t(data.size()), nullptr);
  ImagePixelReader r(&s, 5, 1, 8);
  r.reset();
  const Bytes rows[] = {{1, 2, 3, 4, 5}, {6, 7, 255, 255, 255}, {255, 255, 255, 255, 255}};
  for (const Bytes& want : rows) {
    uint8_t* row = r.readLine();
    ASSERT_NE(nullptr, row);
    EXPECT_EQ(want, Bytes(row, row + 5));
  }
  // 1 bit, 20 samples a row (3 bytes): 5 bytes make a row and two thirds.
  Bytes bits = {0xA5, 0x0F, 0xC3, 0x81, 0x7E};
  Trickle b(bits.data(), 0, int64_t(bits.size()), nullptr);
  ImagePixelReader r1(&b, 20, 1, 1);
  r1.reset();
  auto unpack = [](std::initializer_list<int> bytes) {
    Bytes out;
    for (int c : bytes)
      for (int k = 7; k >= 0; --k) out.push_back(uint8_t((c >> k) & 1));
    out.resize(20);
    return out;
  };
  const Bytes bitRows[] = {unpack({0xA5, 0x0F, 0xC3}), unpack({0x81, 0x7E, 0xFF}), unpack({0xFF, 0xFF, 0xFF})};
  for (const Bytes& want : bitRows) {
    uint8_t* row = r1.readLine();
    ASSERT_NE(nullptr, row);
    EXPECT_EQ(want, Bytes(row, row + 20));
  }
}

}  // namespace
