// The handle interface over fixtures made by tools/arcgen/arcgen.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

#include "ArchiveTestSupport.h"
#include "archive/ArchiveApi.h"
#include "archive/ArchiveEntryReader.h"
#include "archive/Archive.h"
#include "archive/EntryExtractor.h"
#include "archive/StreamFiles.h"
#include "archive/Volume.h"
#include "tools/arcpack/ArchiveWriter.h"

using namespace arctest;
namespace fs = std::filesystem;

namespace {

const std::string kHello = "Hello, archive!\n";

struct Handle {
  ArchiveHandle* h;
  Collector c;
  Handle(const std::string& name, uint32_t mode = 1) : h(open(fixture(name), mode)) {
    if (h) setArchiveDataCallback(h, collect, reinterpret_cast<intptr_t>(&c));
  }
  ~Handle() {
    if (h) closeArchive(h);
  }
  // Reads entries until the named one; the result of the last read.
  int32_t seekTo(const std::string& name, ArchiveEntryHeader* e) {
    for (;;) {
      int32_t r = readNextArchiveEntry(h, e);
      if (r != 0 || name == e->fileName) return r;
      extractArchiveEntry(h, 0, nullptr, nullptr);
    }
  }
  int32_t test(const std::string& name) {
    ArchiveEntryHeader e;
    int32_t r = seekTo(name, &e);
    if (r != 0) return 1000 + r;
    c.blocks.clear();
    return extractArchiveEntry(h, 1, nullptr, nullptr);
  }
};

}  // namespace

TEST(Reader, ListsEntriesWithTheirFieldsAndStopsAtTheEnd) {
  Handle a("stored.zpa", 0);
  ASSERT_NE(a.h, nullptr);
  ArchiveEntryHeader e;
  ASSERT_EQ(readNextArchiveEntry(a.h, &e), 0);
  EXPECT_STREQ(e.fileName, "hello.txt");
  EXPECT_EQ(e.unpackedSize, kHello.size());
  EXPECT_EQ(e.packedSize, kHello.size());
  EXPECT_EQ(e.method, 0x30u);
  EXPECT_EQ(e.unpackVersion, 29u);
  EXPECT_EQ(e.hostOs, 2u);
  EXPECT_EQ(std::string(e.archiveName), fixture("stored.zpa"));
  ASSERT_EQ(readNextArchiveEntry(a.h, &e), 0);  // not acted on: skipped by the next read
  EXPECT_STREQ(e.fileName, "docs");
  EXPECT_EQ(e.flags & 0xE0u, 0xE0u);
  EXPECT_EQ(readNextArchiveEntry(a.h, &e), 0);
  EXPECT_STREQ(e.fileName, "docs\\big.bin");
  EXPECT_EQ(readNextArchiveEntry(a.h, &e), 0);
  EXPECT_STREQ(e.fileName, "docs\\empty.txt");
  EXPECT_EQ(readNextArchiveEntry(a.h, &e), 10);
  EXPECT_EQ(readNextArchiveEntry(a.h, &e), 10);
}

TEST(Reader, TestDeliversDataInOrderInBlocksOfAtMost64K) {
  Handle a("stored.zpa");
  ASSERT_EQ(a.test("docs\\big.bin"), 0);
  ASSERT_EQ(a.c.blocks.size(), 2u);
  EXPECT_EQ(a.c.blocks[0].size(), 65536u);
  EXPECT_EQ(a.c.data(), bigPattern());
  EXPECT_EQ(a.test("docs\\empty.txt"), 0);
  EXPECT_EQ(a.c.data(), "");
  ArchiveEntryHeader e;
  EXPECT_EQ(readNextArchiveEntry(a.h, &e), 10);
}

TEST(Reader, DirectoryEntryTestsEmptyAndExtractsAsFolder) {
  fs::path out = scratch("dirs");
  Handle a("stored.zpa");
  EXPECT_EQ(a.test("docs"), 0);
  EXPECT_TRUE(a.c.blocks.empty());
  Handle b("stored.zpa");
  ArchiveEntryHeader e;
  ASSERT_EQ(b.seekTo("docs", &e), 0);
  std::string folder = (out / "x" / "y").string();
  EXPECT_EQ(extractArchiveEntry(b.h, 2, folder.c_str(), nullptr), 0);
  EXPECT_TRUE(fs::is_directory(out / "x" / "y" / "docs"));
}

TEST(Reader, ExtractsFilesReplacingExistingOnes) {
  fs::path out = scratch("extract");
  fs::create_directories(out / "docs");
  writeFile(out / "hello.txt", "old content that is longer than the new one");
  Handle a("stored.zpa");
  std::string folder = out.string();
  ArchiveEntryHeader e;
  int n = 0;
  while (readNextArchiveEntry(a.h, &e) == 0) {
    EXPECT_EQ(extractArchiveEntry(a.h, 2, folder.c_str(), nullptr), 0) << e.fileName;
    ++n;
  }
  EXPECT_EQ(n, 4);
  EXPECT_EQ(readFile(out / "hello.txt"), kHello);
  EXPECT_EQ(readFile(out / "docs" / "big.bin"), bigPattern());
  EXPECT_TRUE(fs::exists(out / "docs" / "empty.txt"));
  EXPECT_EQ(fs::file_size(out / "docs" / "empty.txt"), 0u);
  // Data went to the callback as well.
  EXPECT_EQ(a.c.data(), kHello + bigPattern());
}

TEST(Reader, DestinationNameIsTheWholeOutputPath) {
  fs::path out = scratch("destname");
  std::string target = (out / "updater.tmp.exe").string();
  writeFile(target, "previous");
  Handle a("stored.zpa");
  ArchiveEntryHeader e;
  ASSERT_EQ(readNextArchiveEntry(a.h, &e), 0);
  EXPECT_EQ(extractArchiveEntry(a.h, 2, nullptr, target.c_str()), 0);
  EXPECT_EQ(readFile(target), kHello);
  // With a destination name, a test does nothing with the entry.
  ASSERT_EQ(readNextArchiveEntry(a.h, &e), 0);
  a.c.blocks.clear();
  EXPECT_EQ(extractArchiveEntry(a.h, 1, nullptr, target.c_str()), 0);
  EXPECT_TRUE(a.c.blocks.empty());
  EXPECT_EQ(readFile(target), kHello);
}

TEST(Reader, CrcFailureGives12AndLeavesNoFile) {
  fs::path out = scratch("badcrc");
  Handle a("badcrc.zpa");
  EXPECT_EQ(a.test("bad.txt"), 12);
  Handle b("badcrc.zpa");
  ArchiveEntryHeader e;
  ASSERT_EQ(readNextArchiveEntry(b.h, &e), 0);
  std::string folder = out.string();
  EXPECT_EQ(extractArchiveEntry(b.h, 2, folder.c_str(), nullptr), 12);
  EXPECT_FALSE(fs::exists(out / "bad.txt"));
  EXPECT_EQ(readNextArchiveEntry(b.h, &e), 10);
}

TEST(Reader, CallbackStopEnds21AndDeletesTheOutput) {
  fs::path out = scratch("stop");
  Handle a("stored.zpa");
  a.c.stopAfterBlocks = 1;
  ArchiveEntryHeader e;
  ASSERT_EQ(a.seekTo("docs\\big.bin", &e), 0);
  std::string folder = out.string();
  EXPECT_EQ(extractArchiveEntry(a.h, 2, folder.c_str(), nullptr), 21);
  EXPECT_FALSE(fs::exists(out / "docs" / "big.bin"));
}

TEST(Reader, UnpackVersionsAndSpecialNames) {
  struct {
    const char* archive;
    const char* entry;
    int32_t result;
    const char* data;  // expected delivered data, or null for none
  } cases[] = {
      {"versions.zpa", "v12.txt", 14, ""},
      {"versions.zpa", "v37.txt", 14, ""},
      {"versions.zpa", "v17.txt", 12, ""},       // a version without a decoder produces nothing
      {"versions.zpa", "v17empty.txt", 0, ""},
      {"special.zpa", "__rar_x.txt", 0, ""},     // never tested or extracted
      {"special.zpa", "label", 0, ""},
      {"special.zpa", "after.txt", 0, "Hello, archive!\n"},
      {"old.zpa", "OLD.TXT", 0, "old layout data\n"},
      {"old.zpa", "OLDBAD.TXT", 12, nullptr},
      {"old.zpa", "V10.TXT", 14, ""},
      {"unicode.zpa", "ascii-wide.txt", 0, "usable ascii\n"},
  };
  for (const auto& c : cases) {
    Handle a(c.archive);
    ASSERT_NE(a.h, nullptr) << c.archive;
    EXPECT_EQ(a.test(c.entry), c.result) << c.archive << " " << c.entry;
    if (c.data) {
      EXPECT_EQ(a.c.data(), c.data) << c.entry;
    }
  }
}

// The version check comes before the decision to extract: it also answers
// an entry that the call would not extract, and a hidden one of a solid
// archive, which is still decoded for the entries after it.
TEST(Reader, UnpackVersionOutsideTheRangeGives14WithoutExtracting) {
  fs::path out = scratch("versions");
  std::string name = (out / "v12.out").string();
  {
    Handle a("versions.zpa");
    ArchiveEntryHeader e;
    ASSERT_EQ(a.seekTo("v12.txt", &e), 0);
    EXPECT_EQ(extractArchiveEntry(a.h, 1, nullptr, name.c_str()), 14);
    ASSERT_EQ(readNextArchiveEntry(a.h, &e), 0);
    EXPECT_STREQ(e.fileName, "v37.txt");
    EXPECT_EQ(extractArchiveEntry(a.h, 1, nullptr, name.c_str()), 14);
  }
  EXPECT_FALSE(fs::exists(name));
  for (int32_t operation : {0, 1}) {
    Handle s("solidversions.zpa");
    ArchiveEntryHeader e;
    ASSERT_EQ(readNextArchiveEntry(s.h, &e), 0);
    EXPECT_STREQ(e.fileName, "__rar_v37.txt");
    EXPECT_EQ(extractArchiveEntry(s.h, operation, nullptr, nullptr), 14) << operation;
    EXPECT_TRUE(s.c.blocks.empty());
    EXPECT_EQ(s.test("after.txt"), 0);
    EXPECT_EQ(s.c.data(), kHello);
  }
}

TEST(Reader, UnknownSizeEntryReadsAsZeroWithHighPart) {
  Handle a("special.zpa", 0);
  ArchiveEntryHeader e;
  ASSERT_EQ(a.seekTo("big4g.bin", &e), 0);
  EXPECT_EQ(e.unpackedSize, 0u);
}

TEST(Reader, ListModeAlwaysSkips) {
  fs::path out = scratch("listmode");
  Handle a("stored.zpa", 0);
  ArchiveEntryHeader e;
  ASSERT_EQ(readNextArchiveEntry(a.h, &e), 0);
  std::string folder = out.string();
  EXPECT_EQ(extractArchiveEntry(a.h, 2, folder.c_str(), nullptr), 0);
  EXPECT_FALSE(fs::exists(out / "hello.txt"));
  EXPECT_TRUE(a.c.blocks.empty());
  ASSERT_EQ(readNextArchiveEntry(a.h, &e), 0);
  EXPECT_STREQ(e.fileName, "docs");
}

TEST(Reader, SolidSkipDecodesWithoutDeliveringData) {
  Handle a("solid.zpa");
  ArchiveEntryHeader e;
  ASSERT_EQ(readNextArchiveEntry(a.h, &e), 0);
  EXPECT_EQ(extractArchiveEntry(a.h, 0, nullptr, nullptr), 0);
  EXPECT_TRUE(a.c.blocks.empty());
  ASSERT_EQ(readNextArchiveEntry(a.h, &e), 0);
  EXPECT_STREQ(e.fileName, "b.txt");
  EXPECT_EQ(extractArchiveEntry(a.h, 1, nullptr, nullptr), 0);
  EXPECT_EQ(a.c.data(), "second solid entry\n");
}

TEST(Reader, OpenResults) {
  fs::path dir = scratch("open");
  std::string arc = readFile(fixture("stored.zpa"));
  writeFile(dir / "near.bin", std::string(524272 - 7, 'x') + std::string(7, 'y') + arc);
  writeFile(dir / "far.bin", std::string(524272 + 7, 'x') + arc);
  writeFile(dir / "oldfake.bin", "ab" + std::string("zpa^") + std::string(60, '\0'));
  struct {
    std::string path;
    int32_t result;
  } cases[] = {
      {fixture("notarchive.bin"), 13}, {fixture("badmain.zpa"), 13},     {fixture("encver.zpa"), 14},
      {fixture("missing.zpa"), 15},    {fixture("sfx.zpa"), 0},          {(dir / "near.bin").string(), 0},
      {(dir / "far.bin").string(), 13}, {(dir / "oldfake.bin").string(), 13}, {fixture("old.zpa"), 0},
  };
  for (const auto& c : cases) {
    int32_t r = -1;
    ArchiveHandle* h = open(c.path, 1, &r);
    EXPECT_EQ(r, c.result) << c.path;
    EXPECT_EQ(h != nullptr, c.result == 0) << c.path;
    if (h) {
      ArchiveEntryHeader e;
      EXPECT_EQ(readNextArchiveEntry(h, &e), 0) << c.path;
      closeArchive(h);
    }
  }
  EXPECT_EQ(closeArchive(nullptr), 17);
}

TEST(Reader, DamagedHeaders) {
  // A file block with a wrong CRC is still listed, but its fields cannot be
  // trusted: testing or extracting it reports damage and delivers nothing.
  for (int32_t op : {1, 2}) {
    Handle a("badhead.zpa");
    ArchiveEntryHeader e;
    ASSERT_EQ(readNextArchiveEntry(a.h, &e), 0);
    EXPECT_STREQ(e.fileName, "hello.txt");
    fs::path dir = scratch("badhead");
    EXPECT_EQ(extractArchiveEntry(a.h, op, dir.string().c_str(), nullptr), 12) << op;
    EXPECT_TRUE(a.c.blocks.empty()) << op;
    EXPECT_FALSE(fs::exists(dir / "hello.txt")) << op;
    EXPECT_EQ(readNextArchiveEntry(a.h, &e), 12) << op;
  }
  struct {
    const char* archive;
    int32_t second;  // result of the read after the first entry
  } cases[] = {{"headsize5.zpa", 12}, {"truncprefix.zpa", 12}, {"noend.zpa", 10}};
  for (const auto& c : cases) {
    Handle h(c.archive);
    ArchiveEntryHeader e;
    ASSERT_EQ(readNextArchiveEntry(h.h, &e), 0) << c.archive;
    EXPECT_EQ(extractArchiveEntry(h.h, 1, nullptr, nullptr), 0) << c.archive;
    EXPECT_EQ(readNextArchiveEntry(h.h, &e), c.second) << c.archive;
  }
}

TEST(Reader, Comments) {
  struct {
    const char* archive;
    const char* text;
  } cases[] = {{"comment.zpa", "Archive comment text"},
               {"oldcomment.zpa", "old style comment"},
               {"old.zpa", "old layout comment"},
               {"stored.zpa", nullptr}};
  for (const auto& c : cases) {
    char buf[64];
    std::memset(buf, 'Z', sizeof buf);
    ArchiveOpenRecord rec{};
    std::string path = fixture(c.archive);
    rec.archiveName = path.c_str();
    rec.commentBuffer = buf;
    rec.commentBufferSize = sizeof buf;
    ArchiveHandle* h = openArchive(&rec);
    ASSERT_NE(h, nullptr) << c.archive;
    if (c.text) {
      EXPECT_EQ(rec.commentState, 1u);
      EXPECT_EQ(rec.commentSize, std::strlen(c.text) + 1);
      EXPECT_STREQ(buf, c.text);
    } else {
      EXPECT_EQ(rec.commentState, 0u);
      EXPECT_EQ(rec.commentSize, 0u);
    }
    // The comment read leaves the position for the first entry.
    ArchiveEntryHeader e;
    EXPECT_EQ(readNextArchiveEntry(h, &e), 0) << c.archive;
    closeArchive(h);
  }
  char small[5];
  std::memset(small, 'Z', sizeof small);
  ArchiveOpenRecord rec{};
  std::string path = fixture("comment.zpa");
  rec.archiveName = path.c_str();
  rec.commentBuffer = small;
  rec.commentBufferSize = sizeof small;
  ArchiveHandle* h = openArchive(&rec);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(rec.commentState, 20u);
  EXPECT_EQ(rec.commentSize, 5u);
  EXPECT_EQ(std::string(small, 5), "ArchZ");  // size - 1 bytes, no terminator
  closeArchive(h);
}

TEST(Reader, UnicodeNamesExtractUnderTheirWideNames) {
  fs::path out = scratch("unicode");
  Handle a("unicode.zpa");
  std::string folder = out.string();
  ArchiveEntryHeader e;
  std::vector<std::string> names;
  while (readNextArchiveEntry(a.h, &e) == 0) {
    names.push_back(e.fileName);
    EXPECT_EQ(extractArchiveEntry(a.h, 2, folder.c_str(), nullptr), 0) << e.fileName;
  }
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], "na?ve.txt");
  EXPECT_EQ(readFile(out / fs::path(u"na\u00efve\u4e2d.txt")), "encoded name\n");
  EXPECT_EQ(readFile(out / "ascii-wide.txt"), "usable ascii\n");
  EXPECT_EQ(readFile(out / fs::path(u"\u00e9t\u00e9.txt")), "utf-8 name\n");
}

TEST(Reader, EncryptedEntries) {
  struct {
    const char* password;
    int32_t result;
    bool data;
  } cases[] = {{"pw", 0, true}, {"wrong", 12, false}, {"\x01", 22, false}, {"", 22, false}};
  for (const auto& c : cases) {
    Handle a("encrypted.zpa");
    a.c.password = c.password;
    EXPECT_EQ(a.test("secret.txt"), c.result) << c.password;
    if (c.data) {
      EXPECT_EQ(a.c.data(), "top secret data, not a multiple of 16");
    }
    EXPECT_EQ(a.c.passwordAsks, 1);
    // The next entry is still reachable.
    ArchiveEntryHeader e;
    EXPECT_EQ(readNextArchiveEntry(a.h, &e), 0) << c.password;
    EXPECT_STREQ(e.fileName, "old.txt");
  }
  // The password given once serves the whole archive: an entry under
  // another password fails its check and nothing asks again.
  Handle d("twopw.zpa");
  d.c.password = "one";
  EXPECT_EQ(d.test("one.txt"), 0);
  EXPECT_EQ(d.c.data(), "under the first password\n");
  d.c.password = "two";
  EXPECT_EQ(d.test("two.txt"), 12);
  EXPECT_EQ(d.test("three.txt"), 12);
  EXPECT_EQ(d.c.passwordAsks, 1);
  // A 2.0 entry whose data is not under our 2.0 cipher with that password
  // fails its check.
  Handle b("encrypted.zpa");
  b.c.password = "pw";
  EXPECT_EQ(b.test("old.txt"), 12);
}

TEST(Reader, EncryptedHeaders) {
  Handle a("encheaders.zpa");
  a.c.password = "hdrpw";
  EXPECT_EQ(a.test("hidden.txt"), 0);
  EXPECT_EQ(a.c.data(), "behind encrypted headers\n");
  ArchiveEntryHeader e;
  EXPECT_EQ(readNextArchiveEntry(a.h, &e), 10);
  EXPECT_EQ(a.c.passwordAsks, 1);
  // The password refused, or no callback to ask: the read ends with 21 and
  // the archive is closed.
  {
    Handle b("encheaders.zpa");
    b.c.password = "\x01";
    EXPECT_EQ(readNextArchiveEntry(b.h, &e), 21);
    EXPECT_EQ(b.c.passwordAsks, 1);
    EXPECT_EQ(readNextArchiveEntry(b.h, &e), 10);
    EXPECT_EQ(b.c.passwordAsks, 1);
    ArchiveHandle* h = open(fixture("encheaders.zpa"), 1);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(readNextArchiveEntry(h, &e), 21);
    EXPECT_EQ(closeArchive(h), 0);
  }
  // An empty password is an answer: it keys nothing, so the header reads
  // as damaged; so does a wrong one.
  for (const char* pw : {"", "not it"}) {
    Handle w("encheaders.zpa");
    w.c.password = pw;
    EXPECT_EQ(readNextArchiveEntry(w.h, &e), 12) << pw;
    EXPECT_EQ(w.c.passwordAsks, 1) << pw;
  }
  // An entry that fails its check keeps the password for the headers and
  // entries after it.
  Handle f("encheadersbad.zpa");
  f.c.password = "hdrpw";
  EXPECT_EQ(f.test("bad.txt"), 12);
  f.c.password = "\x01";  // a second question would be refused
  EXPECT_EQ(f.test("good.txt"), 0);
  EXPECT_EQ(f.c.data(), "intact under the header password\n");
  EXPECT_EQ(f.c.passwordAsks, 1);
}

TEST(Reader, VolumesAreCrossed) {
  Handle list("multi.zpa", 0);
  std::vector<std::string> names;
  ArchiveEntryHeader e;
  while (readNextArchiveEntry(list.h, &e) == 0) names.push_back(e.fileName);
  EXPECT_EQ(names, (std::vector<std::string>{"first.txt", "split.bin", "last.txt"}));
  EXPECT_EQ(list.c.volumeNotifies, 1);

  Handle a("multi.zpa");
  EXPECT_EQ(a.test("split.bin"), 0);
  EXPECT_EQ(a.c.data(), bigPattern());
  EXPECT_EQ(a.test("last.txt"), 0);
  EXPECT_EQ(a.c.data(), "in the second volume\n");
}

// Opened directly, a later volume's first entry is the rest of a file begun
// in an earlier volume: it cannot be tested or extracted, which is an error,
// not an empty success; the entries after it read normally.
TEST(Reader, LaterVolumeOpenedDirectly) {
  for (int32_t op : {1, 2}) {
    Handle a("multi.z00");
    ArchiveEntryHeader e;
    ASSERT_EQ(readNextArchiveEntry(a.h, &e), 0);
    EXPECT_STREQ(e.fileName, "split.bin");
    fs::path dir = scratch("latervolume");
    EXPECT_EQ(extractArchiveEntry(a.h, op, dir.string().c_str(), nullptr), 12) << op;
    EXPECT_TRUE(a.c.blocks.empty());
    EXPECT_FALSE(fs::exists(dir / "split.bin")) << op;
    EXPECT_EQ(a.test("last.txt"), 0);
    EXPECT_EQ(a.c.data(), "in the second volume\n");
  }
}

// Skipping a file that continues in the next volume stops at its continued
// piece there, which is listed again; acting on it reports the error too.
TEST(Reader, ContinuedPieceAfterASkipIsAnError) {
  Handle a("multi.zpa");
  ASSERT_EQ(a.test("first.txt"), 0);
  ArchiveEntryHeader e;
  ASSERT_EQ(readNextArchiveEntry(a.h, &e), 0);
  ASSERT_STREQ(e.fileName, "split.bin");
  EXPECT_EQ(extractArchiveEntry(a.h, 0, nullptr, nullptr), 0);
  ASSERT_EQ(readNextArchiveEntry(a.h, &e), 0);
  EXPECT_STREQ(e.fileName, "split.bin");
  EXPECT_NE(e.flags & 0x0001u, 0u);
  a.c.blocks.clear();
  EXPECT_EQ(extractArchiveEntry(a.h, 1, nullptr, nullptr), 12);
  EXPECT_TRUE(a.c.blocks.empty());
  EXPECT_EQ(a.test("last.txt"), 0);
  EXPECT_EQ(a.c.data(), "in the second volume\n");
}

// A next-volume name that does not change (no digits to count up) means no
// next volume: the read ends with 15 instead of reading the volume again.
TEST(Reader, VolumeNameWithoutDigitsHasNoNextVolume) {
  Handle a("nodigit.zpa");
  ArchiveEntryHeader e;
  ASSERT_EQ(readNextArchiveEntry(a.h, &e), 0);
  EXPECT_STREQ(e.fileName, "first.txt");
  EXPECT_EQ(readNextArchiveEntry(a.h, &e), 15);
  EXPECT_EQ(a.c.volumeNotifies, 0);
}

TEST(Reader, MissingNextVolumeGives15AndStays) {
  Handle a("lonely.zpa");
  ArchiveEntryHeader e;
  ASSERT_EQ(readNextArchiveEntry(a.h, &e), 0);
  EXPECT_EQ(extractArchiveEntry(a.h, 1, nullptr, nullptr), 0);
  EXPECT_EQ(readNextArchiveEntry(a.h, &e), 15);
  EXPECT_EQ(a.c.volumeAsks, 1);
  setArchiveDataCallback(a.h, nullptr, 0);
  EXPECT_EQ(readNextArchiveEntry(a.h, &e), 15);
}

TEST(Reader, FirstVolumeNameSearchesAnyExtension) {
  fs::path dir = scratch("firstvolume");
  auto volume = [&](const std::string& name, uint16_t mainFlags) {
    arcpack::WriterOptions o;
    o.mainFlags = mainFlags;
    arcpack::ArchiveWriter w(o);
    w.addFile("part.txt", {'p'}, arcpack::ArchiveWriter::Method::Stored);
    ASSERT_TRUE(w.writeTo((dir / name).string()));
  };
  const uint16_t kVolume = 0x0001, kFirst = 0x0100, kNewNumbering = 0x0010;
  volume("set.part2.zpa", kVolume | kNewNumbering);
  writeFile(dir / "set.part1.aaa", "not an archive");
  volume("set.part1.bak", kVolume | kNewNumbering);  // a later volume under another name
  volume("set.part1.exe", kVolume | kNewNumbering | kFirst);
  std::string later = (dir / "set.part2.zpa").string();
  EXPECT_EQ(arc::firstVolumeName(later, true), (dir / "set.part1.exe").string());
  // A file of the made name is taken as it is.
  writeFile(dir / "set.part1.zpa", "");
  EXPECT_EQ(arc::firstVolumeName(later, true), (dir / "set.part1.zpa").string());
  // Old numbering; and nothing that qualifies gives the made name.
  volume("old.z03", kVolume);
  volume("old.sfx", kVolume | kFirst);
  EXPECT_EQ(arc::firstVolumeName((dir / "old.z03").string(), false), (dir / "old.sfx").string());
  volume("lone.z01", kVolume);
  EXPECT_EQ(arc::firstVolumeName((dir / "lone.z01").string(), false), (dir / "lone.zpa").string());
  // The older layout: a volume whose first entry continues from the one
  // before is no first volume either.
  writeFile(dir / "older.z01", readFile(fixture("oldnext.z01")));
  EXPECT_EQ(arc::firstVolumeName((dir / "older.z01").string(), false), (dir / "older.zpa").string());
}

TEST(Reader, NtfsStreamsFollowTheirFile) {
  const std::string kStream = "data of the stream";
  arcpack::ArchiveWriter w;
  w.setFileAttributes(0x21);  // read-only: taken off for the stream's write, then put back
  w.addFile("f.txt", {'f', '\n'}, arcpack::ArchiveWriter::Method::Stored);
  w.addService("STM", utf16le(u":meta"), std::vector<uint8_t>(kStream.begin(), kStream.end()));
  w.addService("STM", utf16le(u":bad*name"), {'x'});  // a name no file system takes
  w.addService("STM", utf16le(u"nocolon"), {'y'});    // ignored
  w.setFileAttributes(0x20);
  w.addFile("g.txt", {'g', '\n'}, arcpack::ArchiveWriter::Method::Stored);
  fs::path dir = scratch("streams");
  std::string path = (dir / "s.zpa").string();
  ASSERT_TRUE(w.writeTo(path));
  fs::path out = dir / "out";
  fs::create_directories(out);
  std::string folder = out.string();

  uint64_t before = arc::streamWriteAttempts();
  ArchiveHandle* h = open(path, 1);
  ASSERT_NE(h, nullptr);
  ArchiveEntryHeader e;
  std::vector<std::string> names;
  while (readNextArchiveEntry(h, &e) == 0) {
    names.push_back(e.fileName);
    EXPECT_EQ(extractArchiveEntry(h, 2, folder.c_str(), nullptr), 0) << e.fileName;
  }
  closeArchive(h);
  EXPECT_EQ(names, (std::vector<std::string>{"f.txt", "g.txt"}));
  // The file and the extraction are intact whatever became of the streams.
  EXPECT_EQ(readFile(out / "f.txt"), "f\n");
  EXPECT_EQ(readFile(out / "g.txt"), "g\n");
  EXPECT_EQ(fs::last_write_time(out / "f.txt"), fs::last_write_time(out / "g.txt"));
  EXPECT_EQ(fs::status(out / "f.txt").permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_NE(fs::status(out / "g.txt").permissions() & fs::perms::owner_write, fs::perms::none);
#ifdef _WIN32
  // Both named streams are tried; the good one reads back through the
  // file's name (Wine keeps it as a file of that name beside the file).
  EXPECT_EQ(arc::streamWriteAttempts() - before, 2u);
  EXPECT_EQ(readFile(out / "f.txt:meta"), kStream);
  EXPECT_FALSE(fs::exists(out / "f.txt:bad*name"));
#else
  // No named streams here: nothing is tried and nothing else is written.
  EXPECT_EQ(arc::streamWriteAttempts() - before, 0u);
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(out)) files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"f.txt", "g.txt"}));
#endif
  fs::permissions(out / "f.txt", fs::perms::owner_write, fs::perm_options::add);
}

namespace {

// Streams kept the way NTFS keeps them: writing one changes the file's own
// modification and access times, and a read-only file takes none.
class NtfsLikeStreams : public arc::StreamFiles {
public:
  std::map<std::u16string, std::string> streams;
  bool hasNamedStreams() override { return true; }
  bool writeStream(const std::u16string& path, arc::Archive& arc, arc::FileRegistry*) override {
    size_t colon = path.rfind(u':');
    arc::fsys::Path file{std::string(), path.substr(0, colon)};
    uint32_t attributes = getAttributes(file);
    std::vector<uint8_t> data;
    if (attributes == 0xFFFFFFFF || (attributes & 0x01) || !arc.readServiceData(data)) return false;
    streams[path.substr(colon)] = std::string(data.begin(), data.end());
    arc::fsys::FileTimes t;
    if (!getTimes(file, t)) return false;
    t.modified += 1000000000000;  // 1000 s, or a day in Windows' units
    t.accessed += 1000000000000;
    return setTimes(file, t);
  }
};

struct StreamFilesInstalled {
  explicit StreamFilesInstalled(arc::StreamFiles* f) { arc::setStreamFiles(f); }
  ~StreamFilesInstalled() { arc::setStreamFiles(nullptr); }
};

}  // namespace

// Where the file system keeps streams, a stream's write touches its file:
// the file's times (and its read-only attribute) are put back afterwards.
TEST(Reader, NtfsStreamLeavesItsFileAsExtracted) {
  arcpack::ArchiveWriter w;
  w.setFileAttributes(0x21);
  w.addFile("f.txt", {'f', '\n'}, arcpack::ArchiveWriter::Method::Stored);
  w.addService("STM", utf16le(u":meta"), bytes("data of the stream"));
  w.setFileAttributes(0x20);
  w.addFile("g.txt", {'g', '\n'}, arcpack::ArchiveWriter::Method::Stored);
  fs::path dir = scratch("streamtimes");
  std::string path = (dir / "s.zpa").string();
  ASSERT_TRUE(w.writeTo(path));
  fs::path out = dir / "out";
  fs::create_directories(out);
  std::string folder = out.string();
  NtfsLikeStreams streams;
  {
    StreamFilesInstalled installed(&streams);
    ArchiveHandle* h = open(path, 1);
    ASSERT_NE(h, nullptr);
    ArchiveEntryHeader e;
    while (readNextArchiveEntry(h, &e) == 0) EXPECT_EQ(extractArchiveEntry(h, 2, folder.c_str(), nullptr), 0);
    closeArchive(h);
  }
  EXPECT_EQ(streams.streams, (std::map<std::u16string, std::string>{{u":meta", "data of the stream"}}));
  EXPECT_EQ(fs::last_write_time(out / "f.txt"), fs::last_write_time(out / "g.txt"));
  EXPECT_EQ(fs::status(out / "f.txt").permissions() & fs::perms::owner_write, fs::perms::none);
  fs::permissions(out / "f.txt", fs::perms::owner_write, fs::perm_options::add);
}

TEST(Reader, ExtractionNeverLeavesTheDestination) {
  fs::path root = scratch("unsafe");
  fs::path dest = root / "dest";
  fs::create_directories(dest);
  Handle a("unsafe.zpa");
  std::string folder = dest.string();
  ArchiveEntryHeader e;
  int entries = 0;
  while (readNextArchiveEntry(a.h, &e) == 0) {
    extractArchiveEntry(a.h, 2, folder.c_str(), nullptr);
    ++entries;
  }
  EXPECT_EQ(entries, 11);
  // Nothing outside the destination, and the expected safe names inside it.
  for (const auto& p : fs::recursive_directory_iterator(root)) {
    auto rel = fs::relative(p.path(), dest);
    EXPECT_FALSE(rel.empty() || *rel.begin() == "..") << p.path();
  }
  for (const char* n : {"evil1.txt", "evil2.txt", "evil3.txt", "evil4.txt", "evil5.txt", "_CON", "evil6.txt",
                        "b.txt"})
    EXPECT_TRUE(fs::exists(dest / n)) << n;
  EXPECT_TRUE(fs::exists(dest / "sub" / "_aux.txt"));
  EXPECT_TRUE(fs::exists(dest / "sub" / "x.txt"));
}

#ifndef _WIN32
TEST(Reader, LinkInsideTheDestinationIsNotFollowed) {
  fs::path root = scratch("link");
  fs::create_directories(root / "dest");
  fs::create_directories(root / "outside");
  fs::create_directory_symlink(root / "outside", root / "dest" / "docs");
  Handle a("stored.zpa");
  ArchiveEntryHeader e;
  ASSERT_EQ(a.seekTo("docs\\big.bin", &e), 0);
  std::string folder = (root / "dest").string();
  EXPECT_EQ(extractArchiveEntry(a.h, 2, folder.c_str(), nullptr), 16);
  EXPECT_FALSE(fs::exists(root / "outside" / "big.bin"));
  // A link at the file name itself is not written through either.
  fs::create_symlink(root / "outside" / "target.txt", root / "dest" / "hello.txt");
  Handle b("stored.zpa");
  ASSERT_EQ(readNextArchiveEntry(b.h, &e), 0);
  EXPECT_EQ(extractArchiveEntry(b.h, 2, folder.c_str(), nullptr), 16);
  EXPECT_FALSE(fs::exists(root / "outside" / "target.txt"));
}

TEST(Reader, WriteFailureGives19AndDeletesThePartialFile) {
  fs::path out = scratch("writefail");
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  Handle a("stored.zpa");
  ArchiveEntryHeader e;
  ASSERT_EQ(a.seekTo("docs\\big.bin", &e), 0);
  struct rlimit lim = old;
  lim.rlim_cur = 40000;
  setrlimit(RLIMIT_FSIZE, &lim);
  std::string target = (out / "big.bin").string();
  int32_t r = extractArchiveEntry(a.h, 2, nullptr, target.c_str());
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(r, 19);
  EXPECT_FALSE(fs::exists(target));
}
#endif

TEST(Reader, HandlesAreIndependent) {
  // An error raised in one handle leaves the other's files alone.
  Handle a("stored.zpa");
  Handle b("stored.zpa");
  b.c.stopAfterBlocks = 0;
  EXPECT_EQ(b.test("hello.txt"), 21);
  EXPECT_EQ(a.test("docs\\big.bin"), 0);
  EXPECT_EQ(a.c.data(), bigPattern());
}

TEST(EntryReader, ReadsByNameIgnoringCase) {
  std::vector<uint8_t> out;
  EXPECT_EQ(arc::readArchiveEntry(fixture("stored.zpa"), "DOCS\\BIG.BIN", out), 0);
  EXPECT_EQ(std::string(out.begin(), out.end()), bigPattern());
  EXPECT_EQ(arc::readArchiveEntry(fixture("stored.zpa"), "docs\\none", out), 10);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(arc::readArchiveEntry(fixture("badcrc.zpa"), "bad.txt", out), 12);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(arc::readArchiveEntry(fixture("notarchive.bin"), "x", out), 13);
  // A copy that fails its CRC is passed over for a good one of the same
  // name further on; alone, its failure is the result.
  EXPECT_EQ(arc::readArchiveEntry(fixture("twocopies.zpa"), "maps\\twice.txt", out), 0);
  EXPECT_EQ(std::string(out.begin(), out.end()), "the good second copy\n");
  EXPECT_EQ(arc::readArchiveEntry(fixture("twocopies.zpa"), "OTHER.TXT", out), 0);
  EXPECT_EQ(std::string(out.begin(), out.end()), "Hello, archive!\n");
  std::string a, n;
  EXPECT_TRUE(arc::splitArchiveEntryName("C:\\data\\x.zpa ext:CMap\\Identity-H", a, n));
  EXPECT_EQ(a, "C:\\data\\x.zpa");
  EXPECT_EQ(n, "CMap\\Identity-H");
  EXPECT_FALSE(arc::splitArchiveEntryName("plain.pdf", a, n));
}
