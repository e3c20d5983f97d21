// PPMd blocks of version-29 streams: round trips through our PPMd encoder
// (which drives the reader's own model), a model that fills its memory and
// restarts, blocks mixed with LZ blocks in one entry, solid continuation,
// filter records in PPMd form, and block headers worked out by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "ArchiveTestSupport.h"
#include "VmAssembler.h"
#include "archive/ArchiveApi.h"
#include "archive/ArchiveEntryReader.h"
#include "archive/Crc32.h"
#include "archive/PpmdHeap.h"
#include "tools/arcpack/ArchiveWriter.h"
#include "tools/arcpack/LzEncoder.h"
#include "tools/arcpack/PpmdEncoder.h"

using namespace arctest;
using arcpack::ArchiveWriter;
using arcpack::PpmdBlockOptions;
using arcpack::PpmdEncoder;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes pdfWords(size_t size, uint32_t seed) {
  static const char* words[] = {"stream ", "object ", "page ", "font\n", "glyph ", "width ", "matrix, ", "dict "};
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < size) {
    std::string w = rng() % 6 == 0 ? std::to_string(rng() % 100000) + " " : words[rng() % 8];
    out.insert(out.end(), w.begin(), w.end());
  }
  out.resize(size);
  return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

uint32_t crcOf(const Bytes& d) { return ~arc::crc32Update(0xFFFFFFFF, d.data(), d.size()); }

// One PPMd block holding data, ending the entry.
Bytes ppmdEntry(PpmdEncoder& enc, const Bytes& data, const PpmdBlockOptions& o, bool matches = true) {
  Bytes out;
  enc.startBlock(out, o);
  enc.encode(data.data(), data.size(), matches);
  enc.endBlock(PpmdEncoder::BlockEnd::EntryEnd);
  return out;
}

std::string writeArchive(ArchiveWriter& w, const std::string& name) {
  std::string path = (scratch("ppmd_" + name) / "a.zpa").string();
  EXPECT_TRUE(w.writeTo(path));
  return path;
}

Bytes unpack(const std::string& path, const std::string& entry, int32_t* result) {
  Bytes out;
  *result = arc::readArchiveEntry(path, entry, out);
  return out;
}

PpmdBlockOptions block(int order, int megabytes, int escape = -1) {
  PpmdBlockOptions o;
  o.order = order;
  o.megabytes = megabytes;
  o.newEscape = escape;
  return o;
}

}  // namespace

TEST(Ppmd, RoundTripsThroughOurEncoder) {
  Bytes escapes(20000);
  for (size_t i = 0; i < escapes.size(); ++i) escapes[i] = uint8_t(i % 3 == 0 ? 2 : 'a' + i % 5);
  Bytes runs(60000, 'r');
  for (size_t i = 0; i < runs.size(); i += 331) runs[i] = uint8_t(i);
  Bytes repeated = cat({pdfWords(30000, 3), noise(5000, 4), pdfWords(30000, 3), noise(5000, 4)});
  struct Case {
    const char* name;
    Bytes data;
    PpmdBlockOptions opt;
    bool matches;
    bool expectMatches, expectRuns;
  } cases[] = {
      {"empty", {}, block(6, 1), true, false, false},
      {"one", bytes("Q"), block(6, 1), true, false, false},
      {"text", pdfWords(200000, 1), block(6, 1), false, false, false},
      {"noise", noise(60000, 2), block(2, 1), true, false, false},
      {"order16", pdfWords(80000, 5), block(16, 2), true, false, false},
      {"order19", pdfWords(80000, 6), block(19, 2), true, false, false},
      {"order64", pdfWords(80000, 7), block(64, 8), true, false, false},
      {"escape_chars", escapes, block(4, 1), true, false, false},
      {"new_escape", pdfWords(50000, 8), block(6, 1, 'e'), true, false, false},
      {"runs", runs, block(6, 1), true, false, true},
      {"matches", repeated, block(6, 1), true, true, false},
  };
  for (const Case& c : cases) {
    PpmdEncoder enc;
    Bytes packed = ppmdEntry(enc, c.data, c.opt, c.matches);
    if (c.expectMatches) {
      EXPECT_GT(enc.matchesUsed(), 0u) << c.name;
    }
    if (c.expectRuns) {
      EXPECT_GT(enc.runsUsed(), 0u) << c.name;
    }
    ArchiveWriter w;
    w.addPacked("data.bin", packed, c.data.size(), crcOf(c.data));
    w.addFile("after.txt", bytes("an LZ entry after the PPMd one\n"));
    std::string path = writeArchive(w, c.name);
    int32_t r = -1;
    Bytes got = unpack(path, "data.bin", &r);
    EXPECT_EQ(r, 0) << c.name;
    EXPECT_TRUE(got == c.data) << c.name << ": " << got.size() << " of " << c.data.size();
    EXPECT_EQ(unpack(path, "after.txt", &r), bytes("an LZ entry after the PPMd one\n")) << c.name;
  }
}

TEST(Ppmd, FullHeapRestartsTheModelAndDecodingGoesOn) {
  // The smallest heap and the highest order: every byte of varied data
  // creates contexts, so the memory runs out several times.
  Bytes data = cat({pdfWords(300000, 11), noise(300000, 12), pdfWords(300000, 13), noise(100000, 14)});
  PpmdEncoder enc;
  Bytes packed = ppmdEntry(enc, data, block(64, 1), false);
  EXPECT_GE(enc.modelRestarts(), 3u);
  ArchiveWriter w;
  w.addPacked("full.bin", packed, data.size(), crcOf(data));
  std::string path = writeArchive(w, "full");
  int32_t r = -1;
  Bytes got = unpack(path, "full.bin", &r);
  EXPECT_EQ(r, 0);
  ASSERT_EQ(got.size(), data.size());
  EXPECT_TRUE(got == data);
}

TEST(Ppmd, BlocksMixWithLzBlocksInOneEntry) {
  // LZ -> PPMd -> LZ -> PPMd (model continued) -> LZ, with matches of both
  // kinds reaching into the other kind's bytes.
  Bytes a = pdfWords(70000, 21), b = cat({pdfWords(40000, 22), Bytes(a.begin(), a.begin() + 3000)});
  Bytes c = cat({Bytes(b.begin() + 100, b.begin() + 9000), pdfWords(30000, 23)});
  Bytes d = cat({Bytes(c.begin(), c.begin() + 5000), noise(2000, 24)});
  Bytes e = pdfWords(20000, 25);
  arcpack::LzEncoder lz;
  PpmdEncoder ppmd;
  Bytes packed = lz.encodeSegment(a.data(), a.size(), false);
  ppmd.appendHistory(a.data(), a.size());
  ppmd.startBlock(packed, block(8, 2, 'x'));
  ppmd.encode(b.data(), b.size());
  ppmd.endBlock(PpmdEncoder::BlockEnd::NextBlock);
  lz.appendHistory(b.data(), b.size());
  Bytes part = lz.encodeSegment(c.data(), c.size(), true);
  packed.insert(packed.end(), part.begin(), part.end());
  ppmd.appendHistory(c.data(), c.size());
  PpmdBlockOptions cont;
  cont.restart = false;
  ppmd.startBlock(packed, cont);
  ppmd.encode(d.data(), d.size());
  ppmd.endBlock(PpmdEncoder::BlockEnd::NextBlock);
  lz.appendHistory(d.data(), d.size());
  part = lz.encodeEntry(e.data(), e.size(), true);
  packed.insert(packed.end(), part.begin(), part.end());
  EXPECT_GT(ppmd.matchesUsed(), 0u);

  Bytes all = cat({a, b, c, d, e});
  ArchiveWriter w;
  w.addPacked("mixed.bin", packed, all.size(), crcOf(all));
  std::string path = writeArchive(w, "mixed");
  int32_t r = -1;
  Bytes got = unpack(path, "mixed.bin", &r);
  EXPECT_EQ(r, 0);
  EXPECT_TRUE(got == all) << got.size() << " of " << all.size();
}

TEST(Ppmd, SolidEntriesContinueModelWindowAndEscape) {
  // Entry 1 sets the escape character; entry 2 continues the model without
  // a restart and copies from entry 1; entry 3 is LZ in the same stream.
  Bytes p0 = pdfWords(50000, 31), p1 = cat({Bytes(p0.begin() + 1000, p0.begin() + 6000), pdfWords(20000, 32)});
  Bytes p2 = cat({Bytes(p1.begin(), p1.begin() + 4000), pdfWords(10000, 33)});
  PpmdEncoder enc;
  Bytes e0 = ppmdEntry(enc, p0, block(6, 1, 's'));
  enc.startEntry(true);
  PpmdBlockOptions cont;
  cont.restart = false;
  Bytes e1 = ppmdEntry(enc, p1, cont);
  EXPECT_EQ(enc.escape(), 's');
  EXPECT_GT(enc.matchesUsed(), 0u);
  arcpack::LzEncoder lz;
  lz.appendHistory(p0.data(), p0.size());
  lz.appendHistory(p1.data(), p1.size());
  Bytes e2 = lz.encodeEntry(p2.data(), p2.size(), true);

  ArchiveWriter w(true);
  w.addPacked("p0", e0, p0.size(), crcOf(p0));
  w.addPacked("p1", e1, p1.size(), crcOf(p1));
  w.addPacked("p2", e2, p2.size(), crcOf(p2));
  std::string path = writeArchive(w, "solid");
  Collector col;
  ArchiveHandle* h = open(path, 1);
  ASSERT_NE(h, nullptr);
  setArchiveDataCallback(h, collect, reinterpret_cast<intptr_t>(&col));
  const Bytes* want[] = {&p0, &p1, &p2};
  for (const Bytes* p : want) {
    ArchiveEntryHeader eh;
    ASSERT_EQ(readNextArchiveEntry(h, &eh), 0);
    col.blocks.clear();
    EXPECT_EQ(extractArchiveEntry(h, 1, nullptr, nullptr), 0) << eh.fileName;
    std::string got = col.data();
    EXPECT_TRUE(Bytes(got.begin(), got.end()) == *p) << eh.fileName;
  }
  closeArchive(h);
}

TEST(Ppmd, FilterRecordInPpmdForm) {
  // A delta filter over the whole entry, its record sent as PPMd symbols
  // with a two-byte body length (length code 8).
  Bytes original(20000);
  for (size_t i = 0; i < original.size(); ++i) original[i] = uint8_t((i / 2) * (1 + i % 2));
  const uint32_t channels = 2;
  Bytes deltas = deltaEncode(original, channels);
  Bytes record = deltaFilterRecord(uint32_t(original.size()), channels);

  PpmdEncoder enc;
  Bytes packed;
  enc.startBlock(packed, block(5, 1));
  enc.encodeFilterRecord(record);
  enc.encode(deltas.data(), deltas.size());
  enc.endBlock(PpmdEncoder::BlockEnd::EntryEnd);
  ArchiveWriter w;
  w.addPacked("filtered.bin", packed, original.size(), crcOf(original));
  std::string path = writeArchive(w, "filter");
  int32_t r = -1;
  Bytes got = unpack(path, "filtered.bin", &r);
  EXPECT_EQ(r, 0);
  EXPECT_TRUE(got == original);
}

TEST(Ppmd, BlockHeadersWorkedOutByHand) {
  // A fresh model's root context holds the 256 byte values in order, each
  // with frequency 1 and a total of 257; the range decoder starts with the
  // range 0xFFFFFFFF, so the first symbol is code / (0xFFFFFFFF / 257).
  // The code 65 * 16711935 = 0x40BF40BF decodes 'A'. The stream then runs
  // out; only the declared byte is written.
  const Bytes code = {0x40, 0xBF, 0x40, 0xBF};
  struct Case {
    const char* name;
    Bytes head;
    bool decodes;
  } cases[] = {
      {"restart_order6_8MB", {0xA5, 0x07}, true},
      {"escape_byte_read", {0xE5, 0x00, 0x42}, true},  // the escape byte comes before the code
      {"order19", {0xB0, 0x00}, true},
      {"order64", {0xBF, 0x00}, true},
      {"order1_fails", {0xA0, 0x00}, false},
      {"no_model_yet", {0x85}, false},
  };
  ArchiveWriter w;
  for (const Case& c : cases) w.addPacked(c.name, cat({c.head, code}), 1, crcOf(bytes("A")));
  std::string path = writeArchive(w, "hand");
  for (const Case& c : cases) {
    int32_t r = -1;
    Bytes got = unpack(path, c.name, &r);
    if (c.decodes) {
      EXPECT_EQ(r, 0) << c.name;
      EXPECT_EQ(got, bytes("A")) << c.name;
    } else {
      EXPECT_EQ(r, 12) << c.name;  // nothing decoded: the CRC check fails
    }
  }
}

TEST(Ppmd, DamagedStreamsFailTheirCrcCleanly) {
  Bytes data = cat({pdfWords(40000, 41), noise(3000, 42), pdfWords(10000, 43)});
  PpmdEncoder enc;
  Bytes packed = ppmdEntry(enc, data, block(8, 1));
  std::mt19937 rng(44);
  for (int trial = 0; trial < 40; ++trial) {
    Bytes broken = packed;
    for (int k = 0; k < 2; ++k) broken[2 + rng() % (broken.size() - 2)] ^= uint8_t(1 + rng() % 255);
    ArchiveWriter w;
    w.addPacked("d.bin", broken, data.size(), crcOf(data));
    std::string path = writeArchive(w, "damaged");
    int32_t r = -1;
    Bytes got = unpack(path, "d.bin", &r);
    if (got == data) continue;
    EXPECT_EQ(r, 12) << trial;
  }
}

TEST(Ppmd, PackerWritesPpmdEntries) {
  // Each PPMd entry of our packer starts a fresh model; the escape character
  // is back to 2 at every entry that is not solid.
  Bytes text = pdfWords(40000, 51), twos(5000, 2);
  arcpack::PpmdBlockOptions o;
  o.order = 8;
  o.megabytes = 2;
  o.newEscape = 'e';
  ArchiveWriter w;
  w.setPpmdOptions(o);
  w.addFile("a.txt", text, ArchiveWriter::Method::Ppmd);
  w.addFile("b.bin", twos, ArchiveWriter::Method::Lz);
  o.newEscape = -1;
  w.setPpmdOptions(o);
  w.addFile("c.bin", twos, ArchiveWriter::Method::Ppmd);
  std::string path = writeArchive(w, "packer");
  int32_t r = -1;
  EXPECT_EQ(unpack(path, "a.txt", &r), text);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(unpack(path, "c.bin", &r), twos);
  EXPECT_EQ(r, 0);
  ArchiveWriter solid(true);
  EXPECT_THROW(solid.addFile("a.txt", text, ArchiveWriter::Method::Ppmd), std::invalid_argument);
}

TEST(PpmdHeap, AccountingOfOneMegabyte) {
  // S = 2^20 bytes: the units area takes 12 * 7 * floor(S / 96) = 917,448
  // bytes (76,454 units) at the end, the text area the 131,128 bytes before
  // it. Contexts come from the units area, then from the top of the text
  // area while more than one unit of room is left there: 10,927 more.
  arc::PpmdHeap h;
  ASSERT_TRUE(h.start(1));
  EXPECT_EQ(h.unitsStart - h.text, 131128u);
  EXPECT_EQ(h.end() - h.unitsStart, 917448u);
  std::vector<uint32_t> contexts;
  for (uint32_t c; (c = h.allocContext()) != 0;) contexts.push_back(c);
  EXPECT_EQ(contexts.size(), 76454u + 10927u);
  EXPECT_EQ(h.unitsStart - h.text, 4u);

  // 200 adjacent single units freed. A request for 128 units finds no block
  // that large until the glue counter runs out: it was set to 255 at the
  // first gluing and has since dropped by one for each of the 10,927
  // requests carved from the text area and the one that failed, with a new
  // gluing every 255 carvings, leaving 37. The 38th request glues the
  // freed units and gets its block from them.
  ASSERT_EQ(contexts[1000] - contexts[1199], 199u * arc::PpmdHeap::kUnitSize);
  for (size_t i = 1000; i < 1200; ++i) h.freeUnits(contexts[i], 1);
  int calls = 0;
  uint32_t block = 0;
  while (!block && calls < 300) {
    block = h.allocUnits(128);
    ++calls;
  }
  EXPECT_EQ(calls, 38);
  EXPECT_GE(block, contexts[1199]);
  EXPECT_LE(block + 128 * arc::PpmdHeap::kUnitSize, contexts[1000] + arc::PpmdHeap::kUnitSize);
  // What is left of the 200 units (72) serves smaller requests.
  EXPECT_NE(h.allocUnits(64), 0u);
  EXPECT_EQ(h.allocUnits(128), 0u);
}

TEST(PpmdHeap, SizeClasses) {
  const unsigned want[] = {1, 2, 3, 4, 6, 8, 10, 12, 15, 18, 21, 24, 28, 32, 36};
  for (int i = 0; i < 15; ++i) EXPECT_EQ(arc::PpmdHeap::unitsOfIndex(i), want[i]) << i;
  EXPECT_EQ(arc::PpmdHeap::unitsOfIndex(arc::PpmdHeap::kIndexCount - 1), 128u);
  // A request uses the smallest class that holds it.
  EXPECT_EQ(arc::PpmdHeap::indexOfUnits(5), 4);
  EXPECT_EQ(arc::PpmdHeap::indexOfUnits(13), 8);
  EXPECT_EQ(arc::PpmdHeap::indexOfUnits(128), 37);
  arc::PpmdHeap h;
  EXPECT_FALSE(h.start(0));
  EXPECT_FALSE(h.start(257));
}

TEST(Ppmd, LongestMatchesStayClearOfUnwrittenBytes) {
  // 103 literals, then 287-byte matches (escape + 4, the longest) one after
  // the other, past the 4 MB window's end. The match that starts 270 bytes
  // before the first unwritten byte of the wrapped window would overwrite 17
  // of those bytes if the decoder flushed only within 260 bytes of them; it
  // must flush first.
  Bytes data = noise(101, 61);
  for (uint8_t b : data) ASSERT_TRUE(b != 'x' && b != 'y');  // no matches in the prefix
  const size_t matches = 15000;
  data.reserve(103 + 287 * matches + 2);
  while (data.size() < 103 + 287 * matches) {
    data.push_back('x');
    data.push_back('y');
  }
  PpmdEncoder enc;
  Bytes packed = ppmdEntry(enc, data, block(4, 1));
  EXPECT_GE(enc.matchesUsed(), matches - 1);
  EXPECT_EQ(enc.runsUsed(), 0u);
  ArchiveWriter w;
  w.addPacked("wrap.bin", packed, data.size(), crcOf(data));
  std::string path = writeArchive(w, "wrap");
  int32_t r = -1;
  Bytes got = unpack(path, "wrap.bin", &r);
  EXPECT_EQ(r, 0);
  EXPECT_TRUE(got == data);
}

TEST(Ppmd, BlockFlagsGiveOrderMemoryAndEscape) {
  struct Reader : arc::PpmdByteReader {
    Bytes data;
    size_t pos = 0;
    uint8_t nextByte() override { return pos < data.size() ? data[pos++] : 0; }
  };
  const Bytes code = {0x40, 0xBF, 0x40, 0xBF};
  struct Case {
    Bytes head;
    bool ok;
    int order;
    uint32_t megabytes;
    int escape;  // after the block start, from 2
  } cases[] = {
      {{0xA5, 0x07}, true, 6, 8, 2},        // restart, order 6, 8 MB; escape unchanged
      {{0xB0, 0x00}, true, 19, 1, 2},       // order field 16 gives 19
      {{0xBF, 0xFF}, true, 64, 256, 2},     // field 31 gives 64; memory byte 255 gives 256 MB
      {{0xAF, 0x01}, true, 16, 2, 2},       // field 15 gives 16
      {{0xE1, 0x00, 0x7E}, true, 2, 1, 0x7E},  // new escape character
      {{0xA0, 0x00}, false, 0, 0, 2},       // order 1 frees the model
  };
  for (const Case& c : cases) {
    arc::PpmdModel m;
    Reader in;
    in.data = cat({c.head, code});
    int escape = 2;
    bool ok = m.startBlock(in, escape);
    EXPECT_EQ(ok, c.ok) << int(c.head[0]);
    EXPECT_EQ(escape, c.escape) << int(c.head[0]);
    EXPECT_EQ(in.pos, c.head.size() + 4) << int(c.head[0]);  // header bytes, then four code bytes
    if (!ok) {
      EXPECT_EQ(m.decodeSymbol(in), -1);
      continue;
    }
    EXPECT_EQ(m.maxOrder(), c.order) << int(c.head[0]);
    EXPECT_EQ(m.memorySize(), c.megabytes << 20) << int(c.head[0]);
    EXPECT_EQ(m.decodeSymbol(in), 'A') << int(c.head[0]);
  }
  // A block without restart needs a model: none at first, none after a
  // block of order 1 freed it (such a block fails after its flags byte);
  // the model of an earlier block goes on.
  arc::PpmdModel m;
  Reader in;
  in.data = cat({{0x80}, {0xA5, 0x00}, code, {0x80}, code, {0xA0, 0x00}, code, {0x80}});
  int escape = 2;
  EXPECT_FALSE(m.startBlock(in, escape));
  EXPECT_EQ(in.pos, 1u);
  EXPECT_TRUE(m.startBlock(in, escape));
  EXPECT_TRUE(m.startBlock(in, escape));
  EXPECT_EQ(m.decodeSymbol(in), 'A');
  EXPECT_FALSE(m.startBlock(in, escape));
  EXPECT_FALSE(m.startBlock(in, escape));
  EXPECT_EQ(in.pos, in.data.size());
}
