// The PostScript-output encoders: exact outputs and round trips through the
// matching decoders.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "engine/core/stream/Encoders.h"
#include "engine/core/stream/SimpleDecoders.h"
#include "tests/core_stream/StreamTestUtil.h"

namespace {

template <typename Enc>
std::string encode(const Bytes& in) {
  MemStream src(in.data(), 0, int64_t(in.size()), nullptr);
  Enc e(&src);
  Bytes out = readAll(&e);
  return std::string(out.begin(), out.end());
}

TEST(Encoders, FixedLength) {
  Bytes ten = bytesOf("0123456789");
  MemStream src(ten.data(), 0, 10, nullptr);
  FixedLengthEncoder three(&src, 3);
  three.rewind();
  EXPECT_EQ('0', three.peekByte());  // peeking does not count
  EXPECT_EQ(bytesOf("012"), readAll(&three));
  FixedLengthEncoder all(&src, -1);
  EXPECT_EQ(ten, readAll(&all));
}

TEST(Encoders, ASCIIHex) {
  EXPECT_EQ("00ab>", encode<ASCIIHexEncoder>({0x00, 0xAB}));
  EXPECT_EQ(">", encode<ASCIIHexEncoder>({}));
  std::string forty = encode<ASCIIHexEncoder>(Bytes(40, 0x5A));
  std::string line;
  for (int i = 0; i < 32; ++i) line += "5a";
  EXPECT_EQ(line + "\n" + line.substr(0, 16) + ">", forty);
}

TEST(Encoders, ASCII85) {
  EXPECT_EQ("z~>", encode<ASCII85Encoder>({0, 0, 0, 0}));
  EXPECT_EQ("!!~>", encode<ASCII85Encoder>({0}));
  EXPECT_EQ("~>", encode<ASCII85Encoder>({}));
  EXPECT_EQ("9jqo^~>", encode<ASCII85Encoder>(bytesOf("Man ")));
  EXPECT_EQ("9jqo~>", encode<ASCII85Encoder>(bytesOf("Man")));
  // 13 full groups make 65 characters: a newline follows the 65th.
  std::string long85 = encode<ASCII85Encoder>(Bytes(56, 0xFF));
  EXPECT_EQ('\n', long85[65]);
  EXPECT_EQ(65 + 1 + 5 + 2, int(long85.size()));
  // A line never starts with '%' (0D000000 encodes as "%..."): a space
  // goes first, at the start and after a line break; inside a line it
  // stays as it is. The decoder reads the same bytes back.
  const Bytes percent = {0x0D, 0, 0, 0};
  EXPECT_EQ(" %", encode<ASCII85Encoder>(percent).substr(0, 2));
  Bytes lines(56, 0xFF);
  for (int i = 0; i < 4; ++i) lines[52 + i] = percent[i];
  const std::string spaced = encode<ASCII85Encoder>(lines);
  EXPECT_EQ("\n %0-A.~>", spaced.substr(65));
  EXPECT_EQ('%', encode<ASCII85Encoder>({0xFF, 0xFF, 0xFF, 0xFF, 0x0D, 0, 0, 0})[5]);
  MemStream src(lines.data(), 0, int64_t(lines.size()), nullptr);
  ASCII85Stream back(new ASCII85Encoder(&src));
  EXPECT_EQ(lines, readAll(&back));
}

TEST(Encoders, RunLength) {
  auto rle = [](const Bytes& b) {
    std::string s = encode<RunLengthEncoder>(b);
    return Bytes(s.begin(), s.end());
  };
  EXPECT_EQ(Bytes({254, 'A', 1, 'B', 'C'}), rle(bytesOf("AAABC")));
  EXPECT_EQ(Bytes({0, 'X'}), rle(bytesOf("X")));
  EXPECT_EQ(Bytes({0, 'X', 255, 'Y'}), rle(bytesOf("XYY")));
  EXPECT_EQ(Bytes({129, 'Z', 0, 'Z'}), rle(Bytes(129, 'Z')));
  Bytes distinct;
  for (int i = 0; i < 200; ++i) distinct.push_back(uint8_t(i));
  Bytes got = rle(distinct);
  ASSERT_EQ(size_t(1 + 128 + 1 + 72), got.size());
  EXPECT_EQ(127, got[0]);
  EXPECT_EQ(71, got[129]);
}

TEST(Encoders, RoundTripsThroughTheDecoders) {
  std::mt19937 rng(7);
  std::vector<Bytes> inputs = {{}, {0}, {0, 0, 0, 0}, bytesOf("AAAB"), Bytes(300, 9), fixture("binary.bin")};
  for (int n : {1, 2, 3, 5, 127, 128, 129, 1000}) {
    Bytes b;
    for (int i = 0; i < n; ++i) b.push_back(uint8_t(rng() % (i % 3 ? 256 : 2)));
    inputs.push_back(b);
  }
  for (const Bytes& in : inputs) {
    MemStream src(in.data(), 0, int64_t(in.size()), nullptr);
    // Encoders leave non-encoder sources alone, so the decoders on top are
    // given the encoders to own.
    ASCIIHexStream hex(new ASCIIHexEncoder(&src));
    EXPECT_EQ(in, readAll(&hex)) << in.size();
    ASCII85Stream a85(new ASCII85Encoder(&src));
    EXPECT_EQ(in, readAll(&a85)) << in.size();
    RunLengthStream rl(new RunLengthEncoder(&src));
    EXPECT_EQ(in, readAll(&rl)) << in.size();
    // Stacked encoders own each other; the decoders own the top encoder.
    RunLengthStream stacked(new ASCII85Stream(new ASCII85Encoder(new RunLengthEncoder(&src))));
    EXPECT_EQ(in, readAll(&stacked)) << in.size();
  }
}

TEST(Encoders, OwnOnlyEncoderSources) {
  Bytes data = bytesOf("abc");
  auto* src = new MemStream(data.data(), 0, 3, nullptr);
  {
    ASCIIHexEncoder top(new RunLengthEncoder(src));  // deletes the RunLengthEncoder, not src
    EXPECT_TRUE(top.isEncodingFilter());
    EXPECT_EQ(streamOther, top.streamKind());
    EXPECT_EQ(nullptr, top.psFilterText(3, ""));
  }
  EXPECT_EQ(bytesOf("abc"), readAll(src));  // still alive (ASan would object otherwise)
  delete src;
}

}  // namespace
