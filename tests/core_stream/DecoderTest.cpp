// ASCIIHex, ASCII85, LZW and RunLength decoders and the filter chain.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/stream/FilterChain.h"
#include "engine/core/stream/FlateStream.h"
#include "engine/core/object/PdfObject.h"
#include "engine/core/stream/SimpleDecoders.h"
#include "engine/core/base/GString.h"
#include "tests/core_stream/StreamTestUtil.h"

namespace {

// A decoder over a memory copy of data; the returned holder keeps both alive.
struct Chain {
  Bytes data;
  std::unique_ptr<Stream> top;
  MemStream* base() { return new MemStream(data.data(), 0, int64_t(data.size()), nullptr); }
};

template <typename Make>
Bytes decode(const Bytes& input, Make make) {
  Chain c;
  c.data = input;
  c.top.reset(make(c.base()));
  return readAll(c.top.get());
}

Bytes hex(const std::string& s) { return decode(bytesOf(s), [](Stream* b) { return new ASCIIHexStream(b); }); }
Bytes a85(const std::string& s) { return decode(bytesOf(s), [](Stream* b) { return new ASCII85Stream(b); }); }
Bytes rl(const Bytes& b) { return decode(b, [](Stream* s) { return new RunLengthStream(s); }); }
Bytes lzw(const Bytes& b, int early) {
  return decode(b, [early](Stream* s) { return new LZWStream(s, 1, 1, 1, 8, early); });
}

TEST(ASCIIHex, Cases) {
  struct Case {
    const char* in;
    Bytes out;
  } cases[] = {
      {"6162 6>", {0x61, 0x62, 0x60}},
      {"6G>", {0x60}},
      {"G6>", {0x06}},  // a bad first digit counts as 0
      {" 4 1\n4a >", {0x41, 0x4A}},
      {">", {}},
      {"41", {0x41, 0x00}},  // no ">": the end of the source makes one last 0 byte
      {"414", {0x41, 0x40}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, hex(c.in)) << c.in;
}

TEST(ASCII85, Cases) {
  struct Case {
    const char* in;
    Bytes out;
  } cases[] = {
      {"z~>", {0, 0, 0, 0}},
      {"9jqo^z9jqo^~>", {'M', 'a', 'n', ' ', 0, 0, 0, 0, 'M', 'a', 'n', ' '}},
      {"!!~>", {0}},
      {"9jqo^", {'M', 'a', 'n', ' '}},  // no "~": the full group is delivered
      {"9j q\no^~>", {'M', 'a', 'n', ' '}},
      {"9jqo^!~>", {'M', 'a', 'n', ' '}},  // a lone last digit gives nothing
      {"~>", {}},
      {"9jqo", {'M', 'a', 'n'}},  // short final group: k - 1 bytes
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, a85(c.in)) << c.in;
}

TEST(ASCII85, MatchesPythonsEncoder) {
  Bytes encoded = fixture("binary.a85");
  EXPECT_EQ(prefix(fixture("binary.bin"), 3001), a85(std::string(encoded.begin(), encoded.end())));
}

TEST(RunLength, Cases) {
  EXPECT_EQ(bytesOf("ABCxxx"), rl({2, 'A', 'B', 'C', 254, 'x', 128, 'y'}));
  EXPECT_EQ(Bytes({'A', 255, 255}), rl({2, 'A'}));  // bytes missing at the end count as 255
  EXPECT_EQ(Bytes(128, 7), rl({129, 7}));
  EXPECT_EQ(Bytes(), rl({128, 1, 2}));
}

TEST(LZW, MatchesTheFixtures) {
  Bytes text = fixture("text.bin");
  EXPECT_EQ(prefix(text, 30000), lzw(fixture("text_ec1.lzw"), 1));
  EXPECT_EQ(prefix(text, 30000), lzw(fixture("text_ec0.lzw"), 0));
  // libtiff writes early-change codes.
  EXPECT_EQ(prefix(fixture("binary.bin"), 25600), lzw(fixture("binary_tiff.lzw"), 1));
  // The wrong early-change setting goes astray once codes widen.
  EXPECT_NE(prefix(text, 30000), lzw(fixture("text_ec0.lzw"), 1));
}

// Packs codes of the given widths, most significant bit first.
Bytes packCodes(std::initializer_list<std::pair<int, int>> codes) {
  Bytes out;
  uint32_t acc = 0;
  int n = 0;
  for (auto [code, width] : codes) {
    acc = (acc << width) | uint32_t(code);
    n += width;
    while (n >= 8) {
      n -= 8;
      out.push_back(uint8_t(acc >> n));
    }
  }
  if (n) out.push_back(uint8_t(acc << (8 - n)));
  return out;
}

TEST(LZW, CodeEdgeCases) {
  // KwKwK: a code equal to the next free code repeats the previous string
  // plus its first byte.
  EXPECT_EQ(bytesOf("aaa"), lzw(packCodes({{256, 9}, {'a', 9}, {258, 9}, {257, 9}}), 1));
  // Right after a clear there is no previous string: the data ends there.
  EXPECT_EQ(Bytes(), lzw(packCodes({{256, 9}, {258, 9}, {'a', 9}, {257, 9}}), 1));
  EXPECT_EQ(bytesOf("ab"), lzw(packCodes({{'a', 9}, {'b', 9}, {256, 9}, {258, 9}, {'c', 9}}), 1));
  // A code beyond the next free one ends the data.
  EXPECT_EQ(bytesOf("a"), lzw(packCodes({{'a', 9}, {300, 9}, {'b', 9}}), 1));
  // Codes before the first clear work too; the end of data ends the stream.
  EXPECT_EQ(bytesOf("xyxy"), lzw(packCodes({{'x', 9}, {'y', 9}, {258, 9}}), 1));
}

TEST(LZW, WidthSwitchesOneCodeLaterWithoutEarlyChange) {
  // 253 literal codes take the next free code from 258 to 510 (the first
  // literal adds no entry). With EarlyChange 1 the switch to 10 bits comes
  // when the next code reaches 511, with 0 when it reaches 512.
  auto build = [](int early) {
    Bytes out;
    uint32_t acc = 0;
    int n = 0;
    auto emit = [&](int code, int width) {
      acc = (acc << width) | uint32_t(code);
      n += width;
      while (n >= 8) {
        n -= 8;
        out.push_back(uint8_t(acc >> n));
      }
    };
    int next = 258;
    bool first = true;
    int width = 9;
    for (int i = 0; i < 260; ++i) {
      emit(i & 0xff, width);
      if (!first) ++next;
      first = false;
      if (next + early == 512) width = 10;
    }
    emit(257, width);
    if (n) out.push_back(uint8_t(acc << (8 - n)));
    return out;
  };
  Bytes expect;
  for (int i = 0; i < 260; ++i) expect.push_back(uint8_t(i));
  EXPECT_EQ(expect, lzw(build(1), 1));
  EXPECT_EQ(expect, lzw(build(0), 0));
  EXPECT_NE(expect, lzw(build(0), 1));
}

// A dictionary object built from key/value pairs given as PDF names or ints.
struct Dict {
  PdfObject obj;
  Dict() { obj.makeDict(nullptr); }
  Dict(const Dict&) = delete;
  ~Dict() { obj.release(); }
  // Hands the dictionary over (this one is left empty).
  PdfObject take() {
    PdfObject out;
    obj.moveTo(&out);
    return out;
  }
  Dict& name(const char* key, const char* value) {
    PdfObject v;
    v.makeName(value);
    obj.dictAppend(key, &v);
    return *this;
  }
  Dict& integer(const char* key, int value) {
    PdfObject v;
    v.makeInt(value);
    obj.dictAppend(key, &v);
    return *this;
  }
  Dict& names(const char* key, std::initializer_list<const char*> values) {
    PdfObject a;
    a.makeArray(nullptr);
    for (const char* s : values) {
      PdfObject v;
      v.makeName(s);
      a.arrayAppend(&v);
    }
    obj.dictAppend(key, &a);
    return *this;
  }
  Dict& move(const char* key, PdfObject* v) {
    obj.dictAppend(key, v);
    return *this;
  }
};

// Filter kinds from the top of the chain down to (not including) the base.
std::vector<int> kinds(Stream* s) {
  std::vector<int> out;
  for (; s && s->wrappedStream(); s = s->wrappedStream()) out.push_back(s->streamKind());
  return out;
}

TEST(FilterChain, NamesArraysAndFallbacks) {
  Bytes data = bytesOf("4142>");
  struct Case {
    const char* what;
    PdfObject dict;
    std::vector<int> kinds;
  };
  std::vector<Case> cases;
  cases.push_back({"Filter name", Dict().name("Filter", "ASCIIHexDecode").take(), {streamASCIIHex}});
  cases.push_back({"F when no Filter", Dict().name("F", "AHx").take(), {streamASCIIHex}});
  cases.push_back({"Filter wins over F", Dict().name("F", "RL").name("Filter", "A85").take(), {streamASCII85}});
  cases.push_back({"array: first decodes first", Dict().names("Filter", {"AHx", "Fl"}).take(), {streamFlate, streamASCIIHex}});
  cases.push_back({"short names", Dict().names("Filter", {"A85", "LZW", "RL", "Fl"}).take(),
                   {streamFlate, streamRunLength, streamLZW, streamASCII85}});
  cases.push_back({"lower-case is unknown", Dict().name("Filter", "ahx").take(), {streamOther}});
  cases.push_back({"crypt filter is unknown", Dict().name("Filter", "Crypt").take(), {streamOther}});
  cases.push_back({"image decoders not installed", Dict().names("Filter", {"JBIG2Decode", "JPXDecode"}).take(),
                   {streamOther, streamOther}});
  cases.push_back({"fax and DCT built in", Dict().names("Filter", {"CCF", "DCTDecode"}).take(),
                   {streamDCT, streamCCITTFax}});
  cases.push_back({"no filter", Dict().integer("Length", 3).take(), {}});
  cases.push_back({"not a name", Dict().integer("Filter", 3).take(), {}});
  {
    PdfObject arr;
    arr.makeArray(nullptr);
    PdfObject v;
    v.makeName("AHx");
    arr.arrayAppend(&v);
    v.makeInt(7);
    arr.arrayAppend(&v);
    cases.push_back({"non-name element", Dict().move("Filter", &arr).take(), {streamOther, streamASCIIHex}});
  }
  for (Case& c : cases) {
    std::unique_ptr<Stream> s(Stream::addFilters(new MemStream(data.data(), 0, 5, nullptr), &c.dict));
    EXPECT_EQ(c.kinds, kinds(s.get())) << c.what;
    EXPECT_EQ(streamOther, s->rootStream()->streamKind()) << c.what;
    c.dict.release();
  }
}

TEST(FilterChain, ParametersApplyByPositionAndType) {
  // zlib data of two "Up" rows of 2 bytes, each with its type byte:
  // 2 1 2, 2 1 1 -> 1 2, 2 3 (Python: zlib.compress(bytes([2, 1, 2, 2, 1, 1]))).
  Bytes z = {0x78, 0x9c, 0x63, 0x62, 0x64, 0x62, 0x62, 0x64, 0x04, 0x00, 0x00, 0x28, 0x00, 0x0a};
  auto run = [&](Dict& d) {
    std::unique_ptr<Stream> s(Stream::addFilters(new MemStream(z.data(), 0, int64_t(z.size()), nullptr), &d.obj));
    return readAll(s.get());
  };
  Dict params;
  params.integer("Predictor", 12).integer("Columns", 2);
  {
    Dict d;
    d.name("Filter", "FlateDecode");
    PdfObject p;
    params.obj.copyTo(&p);
    d.move("DecodeParms", &p);
    EXPECT_EQ(Bytes({1, 2, 2, 3}), run(d));
  }
  {
    // Parameters in an array apply to the filter at the same position; a
    // lone dictionary with a filter array applies to none of them.
    Dict d;
    d.names("Filter", {"FlateDecode"});
    PdfObject p;
    params.obj.copyTo(&p);
    d.move("DP", &p);
    EXPECT_EQ(Bytes({2, 1, 2, 2, 1, 1}), run(d));
  }
  {
    Dict d;
    d.names("Filter", {"FlateDecode"});
    PdfObject arr, p;
    arr.makeArray(nullptr);
    params.obj.copyTo(&p);
    arr.arrayAppend(&p);
    d.move("DecodeParms", &arr);
    EXPECT_EQ(Bytes({1, 2, 2, 3}), run(d));
  }
  {
    // A real where an integer belongs falls back to the default.
    Dict d;
    d.name("Filter", "FlateDecode");
    PdfObject p, v;
    p.makeDict(nullptr);
    v.makeReal(12.0);
    p.dictAppend("Predictor", &v);
    d.move("DecodeParms", &p);
    EXPECT_EQ(Bytes({2, 1, 2, 2, 1, 1}), run(d));
  }
}

TEST(FilterChain, LongChainsYieldNothing) {
  Dict d;
  std::vector<const char*> many(40, "AHx");
  PdfObject arr;
  arr.makeArray(nullptr);
  for (const char* n : many) {
    PdfObject v;
    v.makeName(n);
    arr.arrayAppend(&v);
  }
  d.move("Filter", &arr);
  Bytes data = bytesOf("41>");
  std::unique_ptr<Stream> s(Stream::addFilters(new MemStream(data.data(), 0, 3, nullptr), &d.obj));
  EXPECT_EQ(Bytes(), readAll(s.get()));
  EXPECT_EQ(17u, kinds(s.get()).size());
}

TEST(FilterChain, PluggedMakersAreCalledWithTheirParameters) {
  static int seenK = 0;
  FilterMaker builtIn = filterMaker(PluggedFilter::CCITTFax);
  ASSERT_NE(nullptr, builtIn);
  setFilterMaker(PluggedFilter::CCITTFax, [](Stream* src, PdfObject* params) -> Stream* {
    seenK = filterParamInt(params, "K", 0);
    return new ASCIIHexStream(src);
  });
  Dict d;
  d.name("Filter", "CCF");
  PdfObject p, v;
  p.makeDict(nullptr);
  v.makeInt(-1);
  p.dictAppend("K", &v);
  d.move("DecodeParms", &p);
  Bytes data = bytesOf("41>");
  std::unique_ptr<Stream> s(Stream::addFilters(new MemStream(data.data(), 0, 3, nullptr), &d.obj));
  setFilterMaker(PluggedFilter::CCITTFax, builtIn);
  EXPECT_EQ(-1, seenK);
  EXPECT_EQ(Bytes({0x41}), readAll(s.get()));
}

TEST(FilterChain, PostScriptFilterTexts) {
  Bytes data = bytesOf("x");
  auto text = [&](Stream* s, int level) {
    std::unique_ptr<Stream> top(s);
    std::unique_ptr<GString> t(top->psFilterText(level, "  "));
    return t ? std::string(t->cString()) : std::string("<null>");
  };
  auto mem = [&] { return new MemStream(data.data(), 0, 1, nullptr); };
  EXPECT_EQ("  /ASCIIHexDecode filter\n", text(new ASCIIHexStream(mem()), 2));
  EXPECT_EQ("<null>", text(new ASCIIHexStream(mem()), 1));
  EXPECT_EQ("  /ASCII85Decode filter\n  /RunLengthDecode filter\n",
            text(new RunLengthStream(new ASCII85Stream(mem())), 2));
  EXPECT_EQ("  << >> /LZWDecode filter\n", text(new LZWStream(mem(), 1, 1, 1, 8, 1), 2));
  EXPECT_EQ("  << /EarlyChange 0 >> /LZWDecode filter\n", text(new LZWStream(mem(), 1, 1, 1, 8, 0), 2));
  EXPECT_EQ("<null>", text(new LZWStream(mem(), 2, 1, 1, 8, 1), 5));
  EXPECT_EQ("  << >> /FlateDecode filter\n", text(new FlateStream(mem(), 1, 1, 1, 8), 4));
  EXPECT_EQ("<null>", text(new FlateStream(mem(), 1, 1, 1, 8), 3));  // level 2 has no FlateDecode
  EXPECT_EQ("<null>", text(new FlateStream(mem(), 10, 1, 1, 8), 5));
  EXPECT_EQ("<null>", text(new ASCIIHexStream(new EOFStream(mem())), 2));
}

}  // namespace
