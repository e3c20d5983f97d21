// The version-29 LZ decoder: round trips through our packer, a bit stream
// worked out by hand, and damaged block headers.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ArchiveTestSupport.h"
#include "VmAssembler.h"
#include "archive/ArchiveApi.h"
#include "archive/ArchiveEntryReader.h"
#include "archive/Crc32.h"
#include "tools/arcpack/ArchiveWriter.h"

using namespace arctest;
using arcpack::ArchiveWriter;

namespace {

std::string writeArchive(ArchiveWriter& w, const std::string& name) {
  std::string path = (scratch("lz_" + name) / "a.zpa").string();
  EXPECT_TRUE(w.writeTo(path));
  return path;
}

std::vector<uint8_t> unpack(const std::string& path, const std::string& entry, int32_t* result = nullptr) {
  std::vector<uint8_t> out;
  int32_t r = arc::readArchiveEntry(path, entry, out);
  if (result) *result = r;
  return out;
}

// "0101..." to bytes, most significant bit first, zero-padded.
std::vector<uint8_t> bitsToBytes(const std::string& bits) {
  std::vector<uint8_t> out((bits.size() + 7) / 8, 0);
  size_t n = 0;
  for (char c : bits) {
    if (c != '0' && c != '1') continue;
    if (c == '1') out[n / 8] |= uint8_t(0x80 >> (n % 8));
    ++n;
  }
  out.resize((n + 7) / 8);
  return out;
}

uint32_t crcOf(const std::string& s) { return ~arc::crc32Update(0xFFFFFFFF, s.data(), s.size()); }

}  // namespace

TEST(LzDecoder, RoundTripsThroughOurPacker) {
  std::vector<uint8_t> runs(50000, 'x');
  for (size_t i = 0; i < runs.size(); i += 997) runs[i] = 'y';
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    arcpack::EncoderOptions opt;
  } cases[] = {
      {"empty", {}, {}},
      {"one", bytes("Q"), {}},
      {"text", bytes("abracadabra, abracadabra! abracadabra."), {}},
      {"runs", runs, {}},
      {"noise", noise(70000, 1), {}},
      {"wordy", wordy(300000, 2), {}},
      {"smallblocks", wordy(100000, 3), {}},
      {"plainblocks", wordy(100000, 4), {}},
      {"nocache", wordy(100000, 5), {}},
  };
  cases[6].opt.tokensPerBlock = 1000;
  cases[7].opt.tokensPerBlock = 3000;
  cases[7].opt.deltaTables = false;
  cases[8].opt.useCacheMatches = false;
  cases[8].opt.useShortMatches = false;
  cases[8].opt.useLowDistRepeat = false;
  for (const Case& c : cases) {
    ArchiveWriter w(false, c.opt);
    w.addFile("data.bin", c.data);
    std::string path = writeArchive(w, c.name);
    int32_t r = -1;
    std::vector<uint8_t> got = unpack(path, "data.bin", &r);
    EXPECT_EQ(r, 0) << c.name;
    EXPECT_TRUE(got == c.data) << c.name << ": " << got.size() << " of " << c.data.size();
  }
}

TEST(LzDecoder, EverySymbolKindIsUsedAndDecodes) {
  arcpack::EncoderOptions opt;
  opt.tokensPerBlock = 5000;
  ArchiveWriter w(false, opt);
  // Copies from far distances that share their low four bits feed the
  // low-distance repeat symbol; wordy text gives the other kinds.
  std::vector<uint8_t> data = wordy(200000, 7);
  std::vector<uint8_t> tail = noise(65536, 8);
  data.insert(data.end(), tail.begin(), tail.end());
  std::mt19937 rng(9);
  for (uint32_t i = 0; i < 40; ++i) {
    size_t dist = 20000 + 16 * 37 * i;
    size_t from = data.size() - dist;
    for (size_t k = 0; k < 40; ++k) data.push_back(data[from + k]);
    data.push_back(uint8_t(rng()));
  }
  w.addFile("kinds.bin", data);
  const arcpack::EncoderStats& s = w.stats();
  EXPECT_GT(s.literals, 0u);
  EXPECT_GT(s.repeatLast, 0u);
  EXPECT_GT(s.cacheMatches, 0u);
  EXPECT_GT(s.shortMatches, 0u);
  EXPECT_GT(s.longMatches, 0u);
  EXPECT_GT(s.lowRepeats, 0u);
  EXPECT_GT(s.deltaHeaders, 0u);
  std::string path = writeArchive(w, "kinds");
  EXPECT_TRUE(unpack(path, "kinds.bin") == data);
}

TEST(LzDecoder, WindowWrapsPastFourMegabytes) {
  // Repeats at distances close to the window size, across the wrap.
  std::vector<uint8_t> data = wordy(5u << 20, 11);
  std::vector<uint8_t> head(data.begin(), data.begin() + 100000);
  std::copy(head.begin(), head.end(), data.begin() + (4u << 20) + 500);
  ArchiveWriter w;
  w.addFile("big.bin", data);
  std::string path = writeArchive(w, "wrap");
  int32_t r = -1;
  std::vector<uint8_t> got = unpack(path, "big.bin", &r);
  EXPECT_EQ(r, 0);
  EXPECT_TRUE(got == data);
}

TEST(LzDecoder, SolidEntriesContinueTheStream) {
  std::vector<std::vector<uint8_t>> parts = {wordy(40000, 21), wordy(30000, 21), wordy(20000, 22)};
  ArchiveWriter w(true);
  w.addFile("p0", parts[0]);
  w.addFile("p1", parts[1], ArchiveWriter::Method::Lz, true);  // p2 starts without a block header
  w.addFile("p2", parts[2]);
  std::string path = writeArchive(w, "solid");
  Collector c;
  ArchiveHandle* h = open(path, 1);
  ASSERT_NE(h, nullptr);
  setArchiveDataCallback(h, collect, reinterpret_cast<intptr_t>(&c));
  ArchiveEntryHeader e;
  ASSERT_EQ(readNextArchiveEntry(h, &e), 0);
  EXPECT_EQ(extractArchiveEntry(h, 0, nullptr, nullptr), 0);  // decoded, not delivered
  EXPECT_TRUE(c.blocks.empty());
  for (int i = 1; i < 3; ++i) {
    ASSERT_EQ(readNextArchiveEntry(h, &e), 0);
    EXPECT_EQ(e.flags & 0x10u, 0x10u);
    c.blocks.clear();
    EXPECT_EQ(extractArchiveEntry(h, 1, nullptr, nullptr), 0) << i;
    std::string d = c.data();
    EXPECT_TRUE(std::vector<uint8_t>(d.begin(), d.end()) == parts[size_t(i)]) << i;
  }
  closeArchive(h);
}

TEST(LzDecoder, HandMadeStream) {
  // Main code: 'a' 00, 'b' 01, 256 10, 263 11 (all length 2); other tables empty.
  // Pre-code: 0 00, 2 01, 18 10, 19 11.
  const std::string header =
      "0 0"                                            // LZ block, fresh lengths
      "0010 0000 0010 1111 1101 0010 0010"             // pre lengths 2,0,2, 15 zeros, 2,2
      "11 1010110"                                     // 19: 97 zeros
      "01 01"                                          // 'a', 'b': length 2
      "11 1111111  11 0001000"                         // 19: 138 zeros, 19: 19 zeros
      "01"                                             // 256: 2
      "10 011"                                         // 18: 6 zeros
      "01"                                             // 263: 2
      "11 1111111  00 00";                             // 19: 138 zeros, two more zeros
  const std::string body =
      "00 01"      // a b
      "11 01"      // short match, distance 2: "ab"
      "11 00"      // short match, distance 1: "bb"
      "10 0 1";    // end of block, end of entry, new tables next
  ArchiveWriter w;
  w.addPacked("hand.txt", bitsToBytes(header + body), 6, crcOf("ababbb"));
  // Declared shorter than the stream decodes: exactly the declared bytes come out.
  w.addPacked("short.txt", bitsToBytes(header + body), 4, crcOf("abab"));
  // A repeat of the preceding length as the very first code length fails the header.
  const std::string badHeader =
      "0 0"
      "1111 1110 0001 1111 0001"  // 16 zeros, symbol 16 of length 1, 3 zeros
      "0 000";                    // symbol 16 first
  w.addPacked("bad.txt", bitsToBytes(badHeader + std::string(64, '0')), 1, crcOf("x"));
  std::string path = writeArchive(w, "hand");
  int32_t r = -1;
  std::vector<uint8_t> got = unpack(path, "hand.txt", &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(std::string(got.begin(), got.end()), "ababbb");
  got = unpack(path, "short.txt", &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(std::string(got.begin(), got.end()), "abab");
  Collector c;
  ArchiveHandle* h = open(path, 1);
  setArchiveDataCallback(h, collect, reinterpret_cast<intptr_t>(&c));
  ArchiveEntryHeader e;
  for (int skip = 0; skip < 2; ++skip) {
    ASSERT_EQ(readNextArchiveEntry(h, &e), 0);
    extractArchiveEntry(h, 0, nullptr, nullptr);
  }
  ASSERT_EQ(readNextArchiveEntry(h, &e), 0);
  EXPECT_STREQ(e.fileName, "bad.txt");
  EXPECT_EQ(extractArchiveEntry(h, 1, nullptr, nullptr), 12);
  EXPECT_EQ(c.data(), "");
  closeArchive(h);
}

TEST(LzDecoder, DamagedStreamsFailTheirCrcCleanly) {
  std::vector<uint8_t> data = wordy(60000, 31);
  ArchiveWriter w;
  w.addFile("d.bin", data);
  std::vector<uint8_t> arcBytes = w.finish();
  std::mt19937 rng(5);
  size_t dataStart = arcBytes.size() - 7;  // before the end block
  for (int trial = 0; trial < 30; ++trial) {
    std::vector<uint8_t> broken = arcBytes;
    // Flip bytes inside the packed data only (headers stay valid).
    for (int k = 0; k < 3; ++k) broken[60 + rng() % (dataStart - 60)] ^= uint8_t(1 + rng() % 255);
    std::string path = (scratch("lz_damaged") / "d.zpa").string();
    writeFile(path, std::string(broken.begin(), broken.end()));
    int32_t r = -1;
    std::vector<uint8_t> got = unpack(path, "d.bin", &r);
    if (got == data) continue;  // a flip in padding can be harmless
    EXPECT_EQ(r, 12) << trial;
  }
}

TEST(LzDecoder, FilterRecordRunsItsProgramOnTheBlock) {
  // A delta filter, as an interpreted program, over the whole entry: the
  // packed stream holds the deltas, the entry's CRC is of the original.
  std::vector<uint8_t> original(30000);
  for (size_t i = 0; i < original.size(); ++i) original[i] = uint8_t((i / 3) * (1 + i % 3));
  const uint32_t channels = 3;
  std::vector<uint8_t> deltas = deltaEncode(original, channels);
  std::vector<uint8_t> record = deltaFilterRecord(uint32_t(original.size()), channels);

  ArchiveWriter w;
  w.addFiltered("filtered.bin", deltas, original, record);
  w.addFile("after.txt", bytes("plain entry after the filtered one\n"));
  std::string path = writeArchive(w, "filter");
  int32_t r = -1;
  std::vector<uint8_t> got = unpack(path, "filtered.bin", &r);
  EXPECT_EQ(r, 0);
  EXPECT_TRUE(got == original);
  EXPECT_EQ(unpack(path, "after.txt"), bytes("plain entry after the filtered one\n"));

  // A record naming filter 1026 (number field 1027) is refused: the run ends
  // and the entry fails its CRC.
  BitSink b2;
  b2.number(1027);
  b2.number(0);
  std::vector<uint8_t> badRecord;
  badRecord.push_back(uint8_t(0x80 | (b2.out.size() - 1)));
  for (uint8_t b : b2.out) badRecord.push_back(b);
  ArchiveWriter w2;
  w2.addFiltered("refused.bin", deltas, original, badRecord);
  path = writeArchive(w2, "filter_refused");
  got = unpack(path, "refused.bin", &r);
  EXPECT_EQ(r, 12);
}

TEST(DataArchive, HoldsTheStandardFont) {
  std::string path = std::string(PG_BINARY_DIR) + "/data/PagoraData.zpa";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "the data archive is made in native builds only";
  int32_t r = -1;
  std::vector<uint8_t> font = unpack(path, "fonts\\D050000L.PFB", &r);
  EXPECT_EQ(r, 0);
  // A PFB file: three segments and the end mark around the font's bytes.
  std::string raw = readFile(PG_D050000L_FONT);
  ASSERT_EQ(font.size(), raw.size() + 3 * 6 + 2);
  EXPECT_EQ(font[0], 0x80);
  EXPECT_EQ(font[1], 1);
  uint32_t n1 = uint32_t(font[2] | font[3] << 8 | font[4] << 16 | font[5] << 24);
  EXPECT_EQ(std::string(font.begin() + 6, font.begin() + 6 + n1), raw.substr(0, n1));
  EXPECT_NE(raw.substr(0, n1).find("eexec"), std::string::npos);
  EXPECT_EQ(font[6 + n1], 0x80);
  EXPECT_EQ(font[7 + n1], 2);
  EXPECT_EQ(font[font.size() - 2], 0x80);
  EXPECT_EQ(font[font.size() - 1], 3);
}

TEST(Decoder20, HandMadeStreams) {
  // LZ block. Pre-code: 0 00, 2 01, 17 10, 18 11. Main code: 'a' 00, 'b' 01,
  // 256 (repeat the last match) 10, 261 (short match) 11.
  const std::string lz =
      "0 0"                                                     // not audio, fresh lengths
      "0010 0000 0010 0000 0000 0000 0000 0000 0000 0000"       // pre lengths 0-9
      "0000 0000 0000 0000 0000 0000 0000 0010 0010"            // pre lengths 10-18
      "11 1010110"                                              // 18: 97 zeros
      "01 01"                                                   // 'a', 'b': 2
      "11 1111111  11 0001000"                                  // 18: 138 zeros, 18: 19 zeros
      "01"                                                      // 256: 2
      "10 001"                                                  // 17: 4 zeros
      "01"                                                      // 261: 2
      "11 1100101"                                              // 18: 112 zeros
      "00 01  11 01  10";  // a b, short match distance 2, repeat it: "ababab"
  // Audio block, one channel. Pre-code: 1 0, 18 1. Audio code: delta 0 0, delta 1 1.
  const std::string audio =
      "1 0 00"                                                   // audio, fresh, 1 channel
      "0000 0001 0000 0000 0000 0000 0000 0000 0000 0000"        // pre lengths 0-9
      "0000 0000 0000 0000 0000 0000 0000 0000 0001"             // pre lengths 10-18
      "0 0"                                                      // deltas 0 and 1: length 1
      "1 1111111  1 1101010"                                     // 138 + 117 zeros
      "1 0 1 1";  // predicted bytes FF FF FE FD
  ArchiveWriter w;
  w.addPacked("lz20.txt", bitsToBytes(lz), 6, crcOf("ababab"), 0x33, 20);
  w.addPacked("audio20.bin", bitsToBytes(audio), 4, crcOf("\xFF\xFF\xFE\xFD"), 0x33, 26);
  std::string path = writeArchive(w, "v20");
  int32_t r = -1;
  std::vector<uint8_t> got = unpack(path, "lz20.txt", &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(std::string(got.begin(), got.end()), "ababab");
  got = unpack(path, "audio20.bin", &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(got, (std::vector<uint8_t>{0xFF, 0xFF, 0xFE, 0xFD}));
}

TEST(Decoder15, HandMadeLiterals) {
  // Flags byte: HF2 place 1 ("00001") holds 0xFF, so the next flag bits are
  // 1: literals while the weights are equal. Literals with HF1: place 65
  // ("11100101") is 'A', 66 ("11100110") 'B'; after both promotions 'A' sits
  // at place 0 ("00000").
  const std::string bits = "00001  11100101  11100110  00000";
  ArchiveWriter w;
  w.addPacked("v15.txt", bitsToBytes(bits), 3, crcOf("ABA"), 0x33, 15);
  std::string path = writeArchive(w, "v15");
  int32_t r = -1;
  std::vector<uint8_t> got = unpack(path, "v15.txt", &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(std::string(got.begin(), got.end()), "ABA");
}
