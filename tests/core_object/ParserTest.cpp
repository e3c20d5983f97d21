#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include <cstdio>

#include "engine/core/source/DataSource.h"
#include "engine/core/object/PdfParser.h"
#include "engine/core/object/PdfTokenizer.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/base/GString.h"
#include "tests/core_object/ObjectTestSupport.h"

namespace {

// Every object up to the end, described and joined with " | ".
std::string objects(const std::string& text, XrefTable* xref = nullptr, bool allowStreams = true) {
  std::unique_ptr<PdfParser> p(parserFor(text, xref, allowStreams));
  std::string out;
  for (int guard = 0; guard < 1000; ++guard) {
    PdfObject o;
    p->readObject(&o);
    if (o.isEOF()) break;
    if (!out.empty()) out += " | ";
    out += o.isStream() ? "stream:" + readAll(o) : describe(o);
    o.release();
  }
  EXPECT_EQ(PdfParser::currentDepth(), 0);
  return out;
}

// Levels of array or dictionary nesting (an empty container counts 1).
int nesting(const PdfObject& o) {
  int deepest = 0;
  if (o.isArray()) {
    for (int i = 0; i < o.arrayCount(); ++i) deepest = std::max(deepest, nesting(*o.arrayValue()->itemAt(i)));
    return deepest + 1;
  }
  if (o.isDict()) {
    for (int i = 0; i < o.dictCount(); ++i) deepest = std::max(deepest, nesting(*o.dictValue()->entryValueAt(i)));
    return deepest + 1;
  }
  return 0;
}

std::string nestedArrays(int n) { return std::string(n, '[') + "1" + std::string(n, ']'); }

struct ParseCase {
  std::string input;
  std::string expected;
};

TEST(Parser, ObjectsAndReferences) {
  const ParseCase cases[] = {
      {"1 0 R", "ref:1 0"},
      {"1 0 S", "int:1 | int:0 | cmd:S"},
      {"1 0", "int:1 | int:0"},
      {"1 R", "int:1 | cmd:R"},
      {"4294967297 0 R", "ref:1 0"},
      {"[1 2 0 R /a (s) true]", "[1 2 0 R /a (s) true]"},
      {"[1 2", "[1 2]"},
      {"<< /A 1 /B [2] >>", "<< /A 1 /B [2] >>"},
      {"<< 1 /A 2 (x) /B /C >>", "<< /A 2 /B /C >>"},
      {"<< /A 1 /B", "<< /A 1 >>"},
      {"<< /A >> 5", "<< /A >> >>"},
      {"<< /A ) /B 2 >>", "<< >> | name:B | int:2 | cmd:>>"},
      {"] >> endobj", "cmd:] | cmd:>> | cmd:endobj"},
  };
  for (const ParseCase& c : cases) EXPECT_EQ(objects(c.input), c.expected) << c.input;
}

TEST(Parser, NestingLimit) {
  const struct {
    int levels;
    int expected;
  } cases[] = {{31, 31}, {32, 32}, {33, 32}, {200, 32}};
  for (const auto& c : cases) {
    std::unique_ptr<PdfParser> p(parserFor(nestedArrays(c.levels)));
    PdfObject o;
    p->readObject(&o);
    EXPECT_EQ(nesting(o), c.expected) << c.levels;
    o.release();
    EXPECT_EQ(PdfParser::currentDepth(), 0);
  }
  // The array started at depth 32 comes back empty.
  std::unique_ptr<PdfParser> p(parserFor(std::string(32, '[') + "7" + std::string(32, ']')));
  PdfObject o;
  p->readObject(&o);
  const PdfObject* inner = &o;
  for (int i = 0; i < 31; ++i) inner = inner->arrayValue()->itemAt(0);
  EXPECT_EQ(inner->arrayCount(), 0);
  o.release();

  std::string dicts;
  for (int i = 0; i < 100; ++i) dicts += "<< /K ";
  dicts += "1";
  for (int i = 0; i < 100; ++i) dicts += " >>";
  std::unique_ptr<PdfParser> pd(parserFor(dicts));
  pd->readObject(&o);
  EXPECT_EQ(nesting(o), 32);
  o.release();

  // What lies beyond the limit is passed over whole: the enclosing objects
  // keep their step, and the keys after a too deep value stay theirs.
  EXPECT_EQ(objects("<< /Deep " + nestedArrays(40) + " /Pages 2 0 R >> 9"),
            "<< /Deep " + std::string(30, '[') + "[]" + std::string(30, ']') + " /Pages 2 0 R >> | int:9");
  EXPECT_EQ(objects(std::string(31, '[') + "[1 << /A [2] >> [3]] 4" + std::string(31, ']') + " 9"),
            std::string(31, '[') + "[] 4" + std::string(31, ']') + " | int:9");
}

// A parser started inside another (a fetched stream length) shares the
// thread's depth; a parser on another thread has its own.
class NestingXref : public FakeXref {
 public:
  int fetchedNesting = -1;
  int otherThreadNesting = -1;
  PdfObject* fetch(int num, int gen, PdfObject* out) override {
    std::unique_ptr<PdfParser> p(parserFor(nestedArrays(60)));
    PdfObject deep;
    p->readObject(&deep);
    fetchedNesting = nesting(deep);
    deep.release();
    std::thread t([this] {
      std::unique_ptr<PdfParser> q(parserFor(nestedArrays(60)));
      PdfObject o;
      q->readObject(&o);
      otherThreadNesting = nesting(o);
      o.release();
    });
    t.join();
    return out->makeInt(3);
  }
};

TEST(Parser, DepthIsPerThreadAndSharedByNestedParsers) {
  NestingXref xref;
  // The stream dictionary is read at depth 1; the fetch parses at depth 2.
  EXPECT_EQ(objects("<< /Length 9 0 R >> stream\nabc\nendstream", &xref), "stream:abc");
  EXPECT_EQ(xref.fetchedNesting, 32 - 1);
  EXPECT_EQ(xref.otherThreadNesting, 32);
}

TEST(Parser, StreamLengths) {
  const std::string tail = "\nendstream\n7";
  const ParseCase cases[] = {
      {"<< /Length 5 >> stream\nhello" + tail, "stream:hello | int:7"},
      {"<< /Length 5 >>stream\r\nhello" + tail, "stream:hello | int:7"},
      {"<< /Length 0 >> stream\n\nendstream 7", "stream: | int:7"},
      // A wrong length (too short, too long, negative): the data ends
      // before the first "endstream" after the start.
      {"<< /Length 2 >> stream\nhello" + tail, "stream:hello | int:7"},
      {"<< /Length 1000 >> stream\nhello" + tail, "stream:hello | int:7"},
      {"<< /Length 2147483647 >> stream\nhello" + tail, "stream:hello | int:7"},
      {"<< /Length -5 >> stream\nhello" + tail, "stream:hello | int:7"},
      {"<< /Length 3 >> stream\r\nhello\r\nendstream 7", "stream:hello | int:7"},
      {"<< /Length 3 >> stream\nhello\rendstream 7", "stream:hello | int:7"},
      {"<< /Length 3 >> stream\nhelloendstream 7", "stream:hello | int:7"},
      // No keyword at all: 5000 more bytes, never more than the data holds.
      {"<< /Length 1 >> stream\nhello 7", "stream:hello 7"},
      {"<< /Length -2147483648 >> stream\nhi", "stream:hi"},
      {"<< /Length 99999999999 >> stream\nhi", "stream:hi"},
      // Nothing after the keyword: no stream to take the data from.
      {"<< /Length 3 >> stream", "error | cmd:>> | cmd:stream"},
      // No usable length: read up to "endstream" too, or to the end.
      {"<< >> stream\nhello" + tail, "stream:hello | int:7"},
      {"<< /Length 5.0 >> stream\nhello" + tail, "stream:hello | int:7"},
      {"<< /Length /Five >> stream\nhello" + tail, "stream:hello | int:7"},
      {"<< >> stream\nhello 7", "stream:hello 7"},
      // The keyword split over a block boundary of the search.
      {"<< >> stream\n" + std::string(4100, 'x') + tail, "stream:" + std::string(4100, 'x') + " | int:7"},
  };
  for (const ParseCase& c : cases) EXPECT_EQ(objects(c.input), c.expected) << c.input;

  // Only a whole object becomes a stream; a nested dictionary stays one.
  EXPECT_EQ(objects("[<< /Length 3 >> stream\nabc\nendstream] 1"),
            "[<< /Length 3 >> stream abc endstream] | int:1");
  EXPECT_EQ(objects("<< /A << /Length 3 >> stream\nabc\nendstream >> 1"),
            "<< /A << /Length 3 >> >> | int:1");

  // Without streams the dictionary and the keyword come out as they are.
  EXPECT_EQ(objects("<< /Length 5 >> stream\nhello", nullptr, false),
            "<< /Length 5 >> | cmd:stream | cmd:hello");
}

TEST(Parser, StreamLengthFromXref) {
  FakeXref xref;
  xref.objects[{8, 0}] = "5";
  EXPECT_EQ(objects("<< /Length 8 0 R >> stream\nhello\nendstream 1", &xref), "stream:hello | int:1");
  EXPECT_EQ(objects("<< /Length 8 1 R >> stream\nhello\nendstream 1", &xref), "stream:hello | int:1");

  // A stream end recorded by the table overrides the stated length; one
  // that is not at an "endstream" is no better than a wrong length.
  std::string text = "<< /Length 1 >> stream\nhello world\nendstream";
  xref.streamEnds = {static_cast<int64_t>(text.find(" world"))};
  EXPECT_EQ(objects(text, &xref), "stream:hello world");
  xref.streamEnds = {static_cast<int64_t>(text.find("\nendstream"))};
  EXPECT_EQ(objects(text, &xref), "stream:hello world");
}

// An object whose nested dictionaries each end in "stream" with a length
// given by reference to the object itself: fetches stay a short chain.
TEST(Parser, SelfReferentialLengthsDoNotMultiply) {
  FakeXref xref;
  const std::string inner = "<< /Length 1 0 R >> stream\nx\nendstream";
  xref.objects[{1, 0}] = "<< /A " + inner + " /B " + inner + " /C " + inner + " /Length 1 0 R >> stream\nx\nendstream";
  PdfObject o;
  std::unique_ptr<PdfParser> p(parserFor(xref.objects[{1, 0}], &xref));
  p->readObject(&o);
  o.release();
  EXPECT_LE(xref.fetches, PdfParser::kMaxDepth);
  EXPECT_EQ(PdfParser::currentDepth(), 0);
}

TEST(Parser, StreamDictionaryAndFilters) {
  std::unique_ptr<PdfParser> p(parserFor("<< /Length 8 /Filter /ASCIIHexDecode /Type /X >> stream\n4142 43>\nendstream"));
  PdfObject o;
  p->readObject(&o);
  ASSERT_TRUE(o.isStream());
  EXPECT_EQ(readAll(o), "ABC");
  PdfDict* d = o.streamDictValue();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->hasType("X"));
  o.release();
}

TEST(Parser, DecryptsStringsAndStreams) {
  const uint8_t fileKey[5] = {1, 2, 3, 4, 5};
  // RC4 of "secret text" under the key of object 7, generation 0.
  const std::string cipherHex = "8fb2b11368eadc11dfc526";
  std::string cipher;
  for (size_t i = 0; i < cipherHex.size(); i += 2) cipher += static_cast<char>(std::stoi(cipherHex.substr(i, 2), nullptr, 16));

  std::unique_ptr<PdfParser> p(parserFor("[<" + cipherHex + "> << /S <" + cipherHex + "> >>]"));
  PdfObject o;
  p->readObject(&o, fileKey, cryptRC4, 5, 7, 0);
  EXPECT_EQ(dumpText(o), "[(secret text) << /S (secret text) >>]");
  o.release();

  std::unique_ptr<PdfParser> s(parserFor("<< /Length 11 >> stream\n" + cipher + "\nendstream"));
  s->readObject(&o, fileKey, cryptRC4, 5, 7, 0);
  EXPECT_EQ(readAll(o), "secret text");
  o.release();

  // Without a key the bytes stay as stored.
  EXPECT_EQ(objects("<" + cipherHex + ">"), "str:" + cipher);
}

// After "ID" the parser takes one whitespace byte and no further tokens, so
// an image reader can take the data straight from the stream.
TEST(Parser, InlineImageData) {
  std::unique_ptr<PdfParser> p(parserFor("BI /W 1 ID x)y\x01 EI Q"));
  std::string seen;
  PdfObject o;
  for (int i = 0; i < 4; ++i) {
    p->readObject(&o);
    seen += describe(o) + " ";
    o.release();
  }
  EXPECT_EQ(seen, "cmd:BI name:W int:1 cmd:ID ");
  Stream* s = p->currentStream();
  ASSERT_NE(s, nullptr);
  std::string data;
  for (int i = 0; i < 4; ++i) data += static_cast<char>(s->readByte());
  EXPECT_EQ(data, "x)y\x01");
  p->readObject(&o);
  EXPECT_EQ(describe(o), "cmd:EI");
  o.release();
  p->readObject(&o);
  EXPECT_EQ(describe(o), "cmd:Q");
  o.release();
}

// Over a file, as the cross-reference table parses objects: an oversized
// length stops at "endstream", and the stream reads from its offset.
TEST(Parser, StreamOverFile) {
  const std::string path = std::string(PG_BINARY_DIR) + "/core_objects_stream_file.bin";
  const std::string text = "junk 5 0 obj << /Length 999 >> stream\nabc\nendstream endobj";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  DataSource src;
  ASSERT_EQ(src.open(path.c_str(), "rb"), 1);
  {
    FileStream whole(&src, 0, false, 0, nullptr);
    BaseStream* sub = whole.openSubrange(5, false, 0, nullptr);
    PdfParser p(nullptr, new PdfTokenizer(nullptr, sub), true);
    PdfObject o;
    EXPECT_EQ(describe(*p.readObject(&o)), "int:5");
    EXPECT_EQ(describe(*p.readObject(&o)), "int:0");
    EXPECT_EQ(describe(*p.readObject(&o)), "cmd:obj");
    o.release();
    p.readObject(&o);
    ASSERT_TRUE(o.isStream());
    EXPECT_EQ(readAll(o), "abc");
    o.release();
  }
  src.close();
  std::remove(path.c_str());
}

}  // namespace
