// Entries of the older codings and ciphers, written by our packer: the 1.5
// and 2.0 codings, the 1.3, 1.5 and 2.0 ciphers, the old 1.x layout, solid
// and not, and packed archive comments; and known answers, fixed bytes that
// the packer only frames.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "ArchiveTestSupport.h"
#include "archive/ArchiveApi.h"
#include "archive/CodePage.h"
#include "archive/Crc32.h"
#include "archive/EntryCipher.h"
#include "archive/OldCiphers.h"
#include "tools/arcpack/ArchiveWriter.h"
#include "tools/arcpack/OldEncryptor.h"

using namespace arctest;
using arcpack::ArchiveWriter;
using arcpack::WriterOptions;
namespace fs = std::filesystem;

namespace {

// Random bytes with a few short copies: long literal runs (the 1.5 coding's
// run mode) broken by short near matches.
std::vector<uint8_t> noisy(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out;
  while (out.size() < size) {
    if (out.size() > 100 && rng() % 29 == 0) {
      size_t from = out.size() - 1 - rng() % 90;
      size_t n = 3 + rng() % 2;
      for (size_t k = 0; k < n; ++k) out.push_back(out[from + k]);
    } else {
      out.push_back(uint8_t(rng()));
    }
  }
  out.resize(size);
  return out;
}

// Content whose copies lie more than 32 KB back (the 1.5 coding's far matches).
std::vector<uint8_t> farCopies(uint32_t seed) {
  std::vector<uint8_t> out = noisy(40000, seed);
  std::vector<uint8_t> again(out.begin() + 100, out.begin() + 5000);
  out.insert(out.end(), again.begin(), again.end());
  return out;
}

struct Entry {
  std::string name;
  std::vector<uint8_t> data;
};

// Fixed-width records: the same copy again and again (repeats of the last match).
std::vector<uint8_t> records() {
  std::string s;
  char buf[16];
  for (int i = 0; i < 3000; ++i) {
    std::snprintf(buf, sizeof buf, "id=%04d|", i);
    s += buf;
  }
  return bytes(s);
}

std::vector<Entry> entrySet() {
  return {{"short.txt", bytes("old ciphers, old codings\n")},
          {"empty.txt", {}},
          {"words.txt", wordy(60000, 3)},
          {"records.txt", records()},
          {"noise.bin", noisy(6000, 4)},
          {"far.bin", farCopies(5)}};
}

struct Opened {
  ArchiveHandle* h = nullptr;
  Collector c;
  explicit Opened(const std::string& path) {
    h = open(path, 1);
    if (h) setArchiveDataCallback(h, collect, reinterpret_cast<intptr_t>(&c));
  }
  ~Opened() {
    if (h) closeArchive(h);
  }
  // Tests the named entry (skipping the ones before it); 1000 + the read's
  // result when it is not found.
  int32_t test(const std::string& name) {
    ArchiveEntryHeader e;
    for (;;) {
      int32_t r = readNextArchiveEntry(h, &e);
      if (r != 0) return 1000 + r;
      if (name == e.fileName) break;
      extractArchiveEntry(h, 0, nullptr, nullptr);
    }
    c.blocks.clear();
    return extractArchiveEntry(h, 1, nullptr, nullptr);
  }
};

struct Layout {
  const char* label;
  bool oldLayout;
  uint8_t version;
};
const Layout kLayouts[] = {
    {"old layout", true, 13},  {"version 13", false, 13}, {"version 15", false, 15},
    {"version 20", false, 20}, {"version 26", false, 26},
};

std::string writeArchive(const Layout& l, bool solid, ArchiveWriter::Method method, const std::string& password,
                         const std::vector<Entry>& entries, const std::string& tag) {
  WriterOptions o;
  o.oldLayout = l.oldLayout;
  o.unpVer = l.version;
  o.solid = solid;
  ArchiveWriter w(o);
  w.setPassword(password);
  for (const Entry& e : entries) w.addFile(e.name, e.data, method);
  std::string path = (scratch("old_" + tag) / "a.zpa").string();
  EXPECT_TRUE(w.writeTo(path));
  return path;
}

}  // namespace

TEST(OldEntries, RightPasswordGivesTheBytesInEveryLayoutAndCoding) {
  const std::vector<Entry> entries = entrySet();
  for (const Layout& l : kLayouts) {
    for (bool solid : {false, true}) {
      for (auto method : {ArchiveWriter::Method::Stored, ArchiveWriter::Method::Lz}) {
        for (const char* password : {"", "secret"}) {
          std::string label = std::string(l.label) + (solid ? " solid" : "") +
                              (method == ArchiveWriter::Method::Lz ? " coded" : " stored") +
                              (*password ? " encrypted" : "");
          std::string path = writeArchive(l, solid, method, password, entries, "all");
          // Every entry in turn, as the packer's own check reads them.
          Opened a(path);
          ASSERT_NE(a.h, nullptr) << label;
          a.c.password = password;
          for (const Entry& e : entries) {
            EXPECT_EQ(a.test(e.name), 0) << label << ": " << e.name;
            EXPECT_TRUE(a.c.data() == std::string(e.data.begin(), e.data.end())) << label << ": " << e.name;
          }
          EXPECT_EQ(a.c.passwordAsks, *password ? 1 : 0) << label;
          // The last entry alone: the ones before it are skipped (and in a
          // solid archive decoded without delivering anything).
          Opened b(path);
          b.c.password = password;
          EXPECT_EQ(b.test("far.bin"), 0) << label;
          EXPECT_TRUE(b.c.data() == std::string(entries.back().data.begin(), entries.back().data.end())) << label;
        }
      }
    }
  }
}

TEST(OldEntries, ExtractedFilesCarryTheirBytes) {
  const std::vector<Entry> entries = entrySet();
  for (const Layout& l : kLayouts) {
    std::string path = writeArchive(l, true, ArchiveWriter::Method::Lz, "pw", entries, "files");
    fs::path out = scratch("old_files_out");
    Opened a(path);
    a.c.password = "pw";
    std::string folder = out.string();
    ArchiveEntryHeader e;
    while (readNextArchiveEntry(a.h, &e) == 0) EXPECT_EQ(extractArchiveEntry(a.h, 2, folder.c_str(), nullptr), 0);
    for (const Entry& x : entries)
      EXPECT_TRUE(readFile(out / x.name) == std::string(x.data.begin(), x.data.end())) << l.label << ": " << x.name;
  }
}

TEST(OldEntries, WrongPasswordFailsTheChecksumAndLeavesNoFile) {
  const std::vector<Entry> entries = entrySet();
  for (const Layout& l : kLayouts) {
    for (auto method : {ArchiveWriter::Method::Stored, ArchiveWriter::Method::Lz}) {
      std::string path = writeArchive(l, false, method, "secret", entries, "wrong");
      Opened a(path);
      a.c.password = "secreT";
      EXPECT_EQ(a.test("words.txt"), 12) << l.label;
      fs::path out = scratch("old_wrong_out");
      Opened b(path);
      b.c.password = "not it";
      ArchiveEntryHeader e;
      while (readNextArchiveEntry(b.h, &e) == 0 && std::string(e.fileName) != "short.txt")
        extractArchiveEntry(b.h, 0, nullptr, nullptr);
      std::string folder = out.string();
      EXPECT_EQ(extractArchiveEntry(b.h, 2, folder.c_str(), nullptr), 12) << l.label;
      EXPECT_FALSE(fs::exists(out / "short.txt")) << l.label;
    }
  }
}

TEST(OldEntries, EmptyPasswordIsAskedForAndRefused) {
  const std::vector<Entry> entries = entrySet();
  for (const Layout& l : kLayouts) {
    std::string path = writeArchive(l, false, ArchiveWriter::Method::Lz, "secret", entries, "empty");
    for (const char* answer : {"", "\x01"}) {
      Opened a(path);
      a.c.password = answer;
      EXPECT_EQ(a.test("short.txt"), 22) << l.label;
      EXPECT_EQ(a.c.passwordAsks, 1) << l.label;
      EXPECT_TRUE(a.c.blocks.empty()) << l.label;
    }
    // Without a callback there is no one to ask.
    ArchiveHandle* h = open(path, 1);
    ASSERT_NE(h, nullptr);
    ArchiveEntryHeader e;
    ASSERT_EQ(readNextArchiveEntry(h, &e), 0);
    EXPECT_EQ(extractArchiveEntry(h, 1, nullptr, nullptr), 22) << l.label;
    closeArchive(h);
  }
}

// An entry that no mask matches is still decoded in a solid archive, so the
// entries after it can be: an encrypted one asks for the password like any
// other, and without one gives 22.
TEST(OldEntries, HiddenEntryOfASolidArchiveIsDecipheredForTheOnesAfterIt) {
  const std::vector<uint8_t> text = wordy(20000, 21);
  std::vector<uint8_t> next = text;  // mostly copies of the hidden entry's bytes
  next.insert(next.begin(), {'n', 'e', 'x', 't'});
  WriterOptions o;
  o.unpVer = 20;
  o.solid = true;
  ArchiveWriter w(o);
  w.setPassword("pw");
  w.addFile("__rar_hidden.txt", text);
  w.addFile("next.txt", next);
  std::string path = (scratch("old_hidden") / "a.zpa").string();
  ASSERT_TRUE(w.writeTo(path));
  for (int32_t operation : {0, 1}) {
    Opened a(path);
    a.c.password = "pw";
    ArchiveEntryHeader e;
    ASSERT_EQ(readNextArchiveEntry(a.h, &e), 0);
    ASSERT_STREQ(e.fileName, "__rar_hidden.txt");
    EXPECT_EQ(extractArchiveEntry(a.h, operation, nullptr, nullptr), 0) << operation;
    EXPECT_EQ(a.c.passwordAsks, 1) << operation;
    EXPECT_TRUE(a.c.blocks.empty());
    EXPECT_EQ(a.test("next.txt"), 0) << operation;
    EXPECT_TRUE(a.c.data() == std::string(next.begin(), next.end())) << operation;
    EXPECT_EQ(a.c.passwordAsks, 1) << operation;
  }
  for (const char* answer : {"", "\x01"}) {
    Opened a(path);
    a.c.password = answer;
    ArchiveEntryHeader e;
    ASSERT_EQ(readNextArchiveEntry(a.h, &e), 0);
    EXPECT_EQ(extractArchiveEntry(a.h, 0, nullptr, nullptr), 22);
    EXPECT_EQ(a.c.passwordAsks, 1);
  }
}

TEST(OldEntries, OnePasswordKeysTheOldCiphersOnce) {
  const std::vector<Entry> entries = entrySet();
  std::string path = writeArchive(kLayouts[3], false, ArchiveWriter::Method::Lz, "keyed once", entries, "once");
  Opened a(path);
  a.c.password = "keyed once";
  uint64_t before = arc::oldKeySetupCount();
  for (const Entry& e : entries) EXPECT_EQ(a.test(e.name), 0) << e.name;
  EXPECT_EQ(arc::oldKeySetupCount() - before, 1u);
}

TEST(OldEntries, EveryItemOfTheOldCodingsIsWrittenAndRead) {
  // The packers' statistics show that the round trips above used each kind
  // of item the decoders know.
  WriterOptions o15;
  o15.unpVer = 15;
  o15.solid = true;
  ArchiveWriter w15(o15);
  WriterOptions o20;
  o20.unpVer = 20;
  o20.solid = true;
  ArchiveWriter w20(o20);
  for (const Entry& e : entrySet()) {
    w15.addFile(e.name, e.data);
    w20.addFile(e.name, e.data);
  }
  const arcpack::Encoder15Stats& s = w15.stats15();
  EXPECT_GT(s.literals, 0u);
  EXPECT_GT(s.runLiterals, 0u);
  EXPECT_GT(s.runMatches, 0u);
  EXPECT_GT(s.runEnds, 0u);
  EXPECT_GT(s.shortMatches, 0u);
  EXPECT_GT(s.storeMatches, 0u);
  EXPECT_GT(s.repeats, 0u);
  EXPECT_GT(s.farMatches, 0u);
  EXPECT_GT(s.switchFlips, 0u);
  EXPECT_GT(s.longMatches, 0u);
  const arcpack::Encoder20Stats& t = w20.stats20();
  EXPECT_GT(t.literals, 0u);
  EXPECT_GT(t.repeats, 0u);
  EXPECT_GT(t.storeMatches, 0u);
  EXPECT_GT(t.shortMatches, 0u);
  EXPECT_GT(t.longMatches, 0u);
  EXPECT_EQ(t.tableSets, 5u);  // six entries; the empty solid one brings none
}

TEST(OldCiphers, BlockCipherRoundTripsAndFollowsTheCipherText) {
  arc::OldKeys k;
  k.setPassword("block");
  arc::Cipher20 enc = k.c20, dec = k.c20;
  std::vector<uint8_t> plain(64);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = uint8_t(i * 37);
  std::vector<uint8_t> c = plain;
  for (size_t i = 0; i < c.size(); i += 16) enc.encryptBlock(c.data() + i);
  EXPECT_NE(c, plain);
  // Equal plain blocks give different cipher blocks: the key words follow.
  std::vector<uint8_t> same(32, 0x55);
  arc::Cipher20 e2 = k.c20;
  e2.encryptBlock(same.data());
  e2.encryptBlock(same.data() + 16);
  EXPECT_NE(std::memcmp(same.data(), same.data() + 16, 16), 0);
  for (size_t i = 0; i < c.size(); i += 16) dec.decryptBlock(c.data() + i);
  EXPECT_EQ(c, plain);
  // Another password, or the OEM form of a different byte, gives other keys.
  arc::OldKeys k2;
  k2.setPassword("blocK");
  EXPECT_NE(std::memcmp(k.c20.key, k2.c20.key, sizeof k.c20.key), 0);
  EXPECT_NE(std::memcmp(k.c15.key, k2.c15.key, sizeof k.c15.key), 0);
}

TEST(OldCiphers, ByteCiphersInvertAndCommentsUseTheirOwnStart) {
  for (int version : {13, 15}) {
    std::vector<uint8_t> plain = wordy(1000, 9);
    std::vector<uint8_t> data = plain;
    arcpack::OldEncryptor("byte", version).encrypt(data);
    EXPECT_NE(data, plain);
    arc::EntryCipher c;
    c.initFromPassword("byte", nullptr, true, false);
    EXPECT_EQ(c.kind(), arc::EntryCipher::Kind::Old);
    // In pieces of any size: the running keys carry over.
    c.decryptOld(data.data(), 7, version == 13 ? arc::EntryCipher::kOld13 : arc::EntryCipher::kOld15);
    c.decryptOld(data.data() + 7, data.size() - 7, version == 13 ? arc::EntryCipher::kOld13 : arc::EntryCipher::kOld15);
    EXPECT_EQ(data, plain) << version;
  }
  std::vector<uint8_t> plain = bytes("comment text");
  std::vector<uint8_t> data = plain;
  arcpack::OldEncryptor::forComment().encrypt(data);
  std::vector<uint8_t> asEntry = plain;
  arcpack::OldEncryptor("", 13).encrypt(asEntry);  // an empty password's sums are all 0
  EXPECT_NE(data, asEntry);
  arc::EntryCipher c;
  c.initOldComment();
  c.decryptOld(data.data(), data.size(), arc::EntryCipher::kOld13);
  EXPECT_EQ(data, plain);
}

namespace {

struct CommentRead {
  uint32_t state = 0, size = 0;
  std::string text;
  int32_t firstEntry = -1;
};

CommentRead readComment(const std::string& path, size_t bufferSize) {
  CommentRead r;
  std::vector<char> buf(bufferSize, 'Z');
  ArchiveOpenRecord rec{};
  rec.archiveName = path.c_str();
  rec.openMode = 1;
  rec.commentBuffer = buf.data();
  rec.commentBufferSize = uint32_t(buf.size());
  ArchiveHandle* h = openArchive(&rec);
  if (!h) return r;
  r.state = rec.commentState;
  r.size = rec.commentSize;
  r.text.assign(buf.data(), r.size ? r.size - 1 : 0);
  // The comment read leaves the position for the first entry.
  ArchiveEntryHeader e;
  r.firstEntry = readNextArchiveEntry(h, &e);
  closeArchive(h);
  return r;
}

arcpack::ArchiveComment comment(const std::string& text, bool packed, uint8_t codeVersion, uint8_t unpVer,
                                uint8_t method, bool badCrc) {
  arcpack::ArchiveComment c;
  c.text = text;
  c.packed = packed;
  c.codeVersion = codeVersion;
  c.unpVer = unpVer;
  c.method = method;
  c.badCrc = badCrc;
  return c;
}

}  // namespace

TEST(PackedComments, DecodeAndCheckTheirCrc) {
  const std::vector<uint8_t> words = wordy(3000, 11);
  const std::string text(words.begin(), words.end());
  struct Case {
    const char* label;
    bool oldLayout;
    arcpack::ArchiveComment comment;
    bool expected;
  } cases[] = {
      {"stored", false, comment(text, false, 29, 0, 0x30, false), true},
      {"1.5 coding", false, comment(text, true, 15, 0, 0x33, false), true},
      {"2.0 coding", false, comment(text, true, 20, 0, 0x33, false), true},
      {"2.0 coding as 26", false, comment(text, true, 20, 26, 0x33, false), true},
      {"LZ coding", false, comment(text, true, 29, 0, 0x33, false), true},
      {"LZ coding as 36, method 5", false, comment(text, true, 29, 36, 0x35, false), true},
      {"old layout, stored", true, comment(text, false, 15, 0, 0x30, false), true},
      {"old layout, coded and enciphered", true, comment(text, true, 15, 0, 0x33, false), true},
      {"bad CRC", false, comment(text, true, 29, 0, 0x33, true), false},
      {"stored, bad CRC", false, comment(text, false, 29, 0, 0x30, true), false},
      {"version 14", false, comment(text, true, 15, 14, 0x33, false), false},
      {"version 37", false, comment(text, true, 29, 37, 0x33, false), false},
      {"version 17, which nothing decodes", false, comment(text, true, 15, 17, 0x33, false), false},
      {"method 6", false, comment(text, true, 29, 0, 0x36, false), false},
  };
  for (const Case& c : cases) {
    WriterOptions o;
    o.oldLayout = c.oldLayout;
    ArchiveWriter w(o);
    w.setComment(c.comment);
    w.addFile("after.txt", bytes("the entry after the comment\n"), ArchiveWriter::Method::Stored);
    std::string path = (scratch("comment") / "c.zpa").string();
    ASSERT_TRUE(w.writeTo(path));
    CommentRead r = readComment(path, 4096);
    EXPECT_EQ(r.firstEntry, 0) << c.label;
    if (c.expected) {
      EXPECT_EQ(r.state, 1u) << c.label;
      EXPECT_EQ(r.size, text.size() + 1) << c.label;
      EXPECT_TRUE(r.text == text) << c.label;
    } else {
      EXPECT_EQ(r.state, 0u) << c.label;
      EXPECT_EQ(r.size, 0u) << c.label;
    }
  }
  // A packed comment cut to a small buffer.
  ArchiveWriter w;
  w.setComment(comment(text, true, 29, 0, 0x33, false));
  std::string path = (scratch("comment_cut") / "c.zpa").string();
  ASSERT_TRUE(w.writeTo(path));
  CommentRead r = readComment(path, 100);
  EXPECT_EQ(r.state, 20u);
  EXPECT_EQ(r.size, 100u);
  EXPECT_EQ(r.text, text.substr(0, 99));
}

namespace {

std::vector<uint8_t> unhex(const std::string& s) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < s.size(); i += 2) out.push_back(uint8_t(std::stoul(s.substr(i, 2), nullptr, 16)));
  return out;
}

// Known answers: encrypted bytes as our ciphers made them when this test was
// written (once, by the packer of that day), and the text they decrypt to.
// Archives written since hold such bytes and must keep opening, so these
// stay as they are: a change to a cipher's fixed values, rounds or key
// set-up fails here, where the round trips above, whose packer shares them,
// see nothing.
// The password's second byte is "a" with diaeresis in the ANSI code page
// (E4). The 1.3 and 1.5 ciphers key from the bytes as given; the 2.0 cipher
// keys from the OEM form, 84 in the code pages 437 and 850.
const char kAnsiPassword[] = "p\xE4ss";
const char kOemPassword[] = "p\x84ss";

struct KnownEntry {
  const char* name;
  uint8_t version;
  const char* text;
  const char* encrypted;
};
const KnownEntry kKnownEntries[] = {
    {"v13.txt", 13, "Known answer of the 1.3 cipher.\n",
     "b35938327de7761c42dc94ec38771c9f23dbc682034a095b49160f4b36c363f1"},
    {"v15.txt", 15, "Known answer of the 1.5 cipher.\n",
     "42e5247425f09fae66d0a9f729a74c819028c0920d96a7cc16ac98050163058a"},
    {"v20.txt", 20, "Known answer of the 2.0 cipher, three blocks long.\n",
     "f77b2858d575ac3ed1f889b791dc184511a22b9eb1f75f2ed03c0d0780682133"
     "f8acb91a4bc9509a14fc3bd99fefccf3b28efddccea6e81b44f1c697415d48a8"},
    {"v26.txt", 26, "The 2.0 cipher serves version 26 too.\n",
     "06d9c0cc6d166289779b496039221176c704fbf4cfcacf4b077a972fc6765ca8eb9b80006f0bbe75e434a98ea078b836"},
};
// An old-layout entry (the 1.3 cipher, the 16-bit checksum) and the old
// layout's comment: coded with the 1.5 coding, then enciphered from the
// comment cipher's fixed start.
const char kOldEntryText[] = "Old layout, the 1.3 cipher.\n";
const char kOldEntryEncrypted[] = "b7572ddb7b288e1d44d95b9a8c701b9fe0a19482358546a34b1fcded";
const char kPackedCommentText[] =
    "A packed comment of the older layout, coded and enciphered; coded, enciphered, and read back.\n";
const char kPackedComment[] =
    "831388abf6d14ad15475f48e7a9263122deeb4ad83719cb70ed1aba5bd1c8341"
    "ce438a1a635e01b6ef23d53d33aa325daab882033973d6354bcf55b9e91551b4"
    "e24ee09ef1cf7d93231c";

// What the caller gives for an entry: the ANSI password. Off Windows there
// are no code pages (the OEM form is the bytes as given), so there the
// 2.0 entries are read with the OEM bytes themselves.
std::string passwordFor(uint8_t version) {
#ifdef _WIN32
  (void)version;
  return kAnsiPassword;
#else
  return version >= 20 ? kOemPassword : kAnsiPassword;
#endif
}

}  // namespace

TEST(OldCiphers, StoredBytesGiveTheirKnownText) {
  std::string oem = kAnsiPassword;
  arc::ansiToOem(oem);
#ifdef _WIN32
  ASSERT_EQ(oem, kOemPassword) << "the known answers were made for OEM code page 437 or 850";
#else
  ASSERT_EQ(oem, kAnsiPassword);
#endif
  // The archives only frame the fixed bytes: nothing here is encrypted.
  ArchiveWriter w;
  for (const KnownEntry& k : kKnownEntries) {
    const std::string text = k.text;
    w.addPacked(k.name, unhex(k.encrypted), text.size(), ~arc::crc32Update(0xFFFFFFFF, text.data(), text.size()),
                0x30, k.version, true);
  }
  std::string path = (scratch("known") / "k.zpa").string();
  ASSERT_TRUE(w.writeTo(path));
  for (const KnownEntry& k : kKnownEntries) {
    Opened a(path);
    a.c.password = passwordFor(k.version);
    EXPECT_EQ(a.test(k.name), 0) << k.name;
    EXPECT_EQ(a.c.data(), k.text) << k.name;
  }

  WriterOptions o;
  o.oldLayout = true;
  ArchiveWriter old(o);
  arcpack::ArchiveComment c;
  c.text = kPackedCommentText;  // gives the unpacked length only
  c.packed = true;
  c.packedData = unhex(kPackedComment);
  old.setComment(c);
  const std::string text = kOldEntryText;
  old.addPacked("OLD.TXT", unhex(kOldEntryEncrypted), text.size(), arc::oldChecksum16(0, text.data(), text.size()),
                0x30, 13, true);
  std::string oldPath = (scratch("known_old") / "o.zpa").string();
  ASSERT_TRUE(old.writeTo(oldPath));
  CommentRead r = readComment(oldPath, 4096);
  EXPECT_EQ(r.state, 1u);
  EXPECT_EQ(r.text, kPackedCommentText);
  Opened a(oldPath);
  a.c.password = kAnsiPassword;
  EXPECT_EQ(a.test("OLD.TXT"), 0);
  EXPECT_EQ(a.c.data(), text);
}
