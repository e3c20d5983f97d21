// Path conversion, destination safety, usable names, wildcards and volume names.
#include <gtest/gtest.h>

#include "ArchiveTestSupport.h"
#include "archive/CodePage.h"
#include "archive/EntryExtractor.h"
#include "archive/PathNames.h"
#include "archive/ShortNameFix.h"

using namespace arc;

// Each case expects convertPath to drop parent references, drive prefixes, server and share
// prefixes and leading separators, and to accept forward slashes too; e.g. "a\\..\\b\\..\\c.txt"
// loses both "x\\.." pairs and keeps "c.txt", while "C:..\\D:\\f" loses both drive parts and keeps
// "f".
TEST(PathNames, ConvertPathDropsWhatLeadsOut) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"..\\..\\x.txt", "x.txt"},
      {"C:\\dir\\f", "dir\\f"},
      {"\\\\server\\share\\f", "f"},
      {"..", ""},
      {"a\\..\\b\\..\\c.txt", "c.txt"},
      {"\\abs\\f", "abs\\f"},
      {"./../.\\f", "f"},
      {"C:..\\D:\\f", "f"},
      {"plain\\name.txt", "plain\\name.txt"},
      {"a/../b", "b"},
  };
  for (const auto& c : cases) EXPECT_EQ(convertPath(std::string(c.in)), c.out) << c.in;
  // The UTF-16 overload is expected to strip the same way and keep a non-ASCII character intact.
  EXPECT_EQ(convertPath(std::u16string(u"..\\..\\\u00e9.txt")), u"\u00e9.txt");
}

// destinationFor is expected to join the folder and entry with one backslash and to prefix "_" to
// device names such as CON, aux and com1, with or without an extension; "console.txt" is kept
// because only the exact device name counts. A colon in the first component drops what precedes
// it, a later one becomes "_", and components of dots and spaces vanish.
TEST(PathNames, DestinationStaysUnderTheFolder) {
  // The destination is the folder followed by a relative, harmless path.
  struct {
    const char* entry;
    const char* dest;  // "" when nothing usable is left
  } cases[] = {
      {"..\\..\\evil.txt", "D\\evil.txt"},
      {"C:\\evil.txt", "D\\evil.txt"},
      {"\\\\srv\\share\\evil.txt", "D\\evil.txt"},
      {"\\evil.txt", "D\\evil.txt"},
      {".. \\evil.txt", "D\\evil.txt"},
      {"sub\\...\\x.txt", "D\\sub\\x.txt"},
      {"sub\\. .\\x.txt", "D\\sub\\x.txt"},
      {"CON", "D\\_CON"},
      {"sub\\aux.txt", "D\\sub\\_aux.txt"},
      {"com1", "D\\_com1"},
      {"a:b.txt", "D\\b.txt"},
      {"dir\\a:b", "D\\dir\\a_b"},
      {"..", ""},
      {"...", ""},
      {"ok\\file.txt", "D\\ok\\file.txt"},
      {"console.txt", "D\\console.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(EntryExtractor::destinationFor("D", c.entry), c.dest) << c.entry;
  // A folder that already ends in a backslash gets no second one, so "D\\" with "..\\nul.txt"
  // gives "D\\_nul.txt".
  EXPECT_EQ(EntryExtractor::destinationFor(u"D\\", u"..\\nul.txt"), u"D\\_nul.txt");
}

// With true as its second argument, makeUsableName also replaces the non-ASCII byte 0xE9:
// "caf\xE9<x>" becomes "caf__x_", one "_" each for 0xE9, '<' and '>'.
TEST(PathNames, UsableNames) {
  EXPECT_FALSE(isUsableName("a?b"));
  std::string s = "a?b";
  makeUsableName(s, false);
  EXPECT_EQ(s, "a_b");
  EXPECT_FALSE(isUsableName("caf\xE9"));
  s = "caf\xE9<x>";
  makeUsableName(s, true);
  EXPECT_EQ(s, "caf__x_");
  // A colon is accepted as the drive part at the start but refused later in the path, and an empty
  // name is refused.
  EXPECT_TRUE(isUsableName("C:\\dir\\f.txt"));
  EXPECT_FALSE(isUsableName("dir\\f:stream"));
  EXPECT_FALSE(isUsableName(""));
}

// These cases expect matching to ignore case, "*" to cross backslashes, "*." to match only names
// without a dot, a folder mask to match everything below it, and any component starting "__rar_"
// to be refused even by "*".
TEST(PathNames, WildcardsInWildSubPathMode) {
  struct {
    const char* mask;
    const char* name;
    bool match;
  } cases[] = {
      {"*.txt", "A.TXT", true},
      {"*.txt", "a.txt.bak", false},
      {"*.txt", "a.b.txt", true},
      {"*", "dir\\sub\\file", true},
      {"*", "__rar_x", false},
      {"*", "dir\\__RAR_y.txt", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"*.", "name", true},
      {"*.", "name.txt", false},
      {"name.", "name", true},
      {"*.*", "anything", true},
      {"dir", "dir\\file.txt", true},
      {"dir\\*.txt", "dir\\x.txt", true},
      {"dir\\*.txt", "other\\x.txt", false},
      {"d*\\x.txt", "dir\\x.txt", true},
      {"docs\\big.bin", "DOCS\\BIG.BIN", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(wildcardMatch(c.mask, c.name, MatchMode::WildSubPath), c.match) << c.mask << " " << c.name;
}

// Old naming turns any extension into z00 and counts up two digits, so "y99" rolls to "z00"; a
// name with no extension gets ".z00" appended. New naming increments the first part number and
// keeps its digit width until it overflows: "part09" gives "part10", "part99" gives "part100", and
// "part2of5" gives "part3of5".
TEST(PathNames, NextVolumeNames) {
  struct {
    const char* in;
    bool old;
    const char* out;
  } cases[] = {
      {"a.zpa", true, "a.z00"},     {"a.z09", true, "a.z10"},          {"a.y99", true, "a.z00"},
      {"a.exe", true, "a.z00"},     {"dir\\a", true, "dir\\a.z00"},    {"a.part1.zpa", false, "a.part2.zpa"},
      {"a.part99.zpa", false, "a.part100.zpa"}, {"a.part09.zpa", false, "a.part10.zpa"},
      {"name.part2of5.zpa", false, "name.part3of5.zpa"},
  };
  for (const auto& c : cases) EXPECT_EQ(nextVolumeName(c.in, c.old), c.out) << c.in;
}

// New numbering resets the number to 1, padded to its old width: "part10" gives "part01",
// "part100" gives "part001", and a bare trailing number counts too, as in "set42" to "set01". Old
// numbering turns any extension back into ".zpa" and adds it when there is none.
TEST(PathNames, FirstVolumeNames) {
  struct {
    const char* in;
    bool newNumbering;
    const char* out;
  } cases[] = {
      {"a.part07.zpa", true, "a.part01.zpa"},
      {"a.part2.zpa", true, "a.part1.zpa"},
      {"a.part10.zpa", true, "a.part01.zpa"},
      {"dir\\a.part100.zpa", true, "dir\\a.part001.zpa"},
      {"name.part2of5.zpa", true, "name.part1of5.zpa"},
      {"set42.zpa", true, "set01.zpa"},
      {"plain.zpa", true, "plain.zpa"},
      {"a.z05", false, "a.zpa"},
      {"dir\\a.z99", false, "dir\\a.zpa"},
      {"a.zpa", false, "a.zpa"},
      {"noext", false, "noext.zpa"},
  };
  // Two round trips: stepping forward from the first volume and asking for the first volume again
  // must land back on the name we began with.
  for (const auto& c : cases) EXPECT_EQ(firstVolumeCandidate(c.in, c.newNumbering), c.out) << c.in;
  // A later volume's next name leads back to the first.
  EXPECT_EQ(firstVolumeCandidate(nextVolumeName("a.part1.zpa", false), true), "a.part1.zpa");
  EXPECT_EQ(firstVolumeCandidate(nextVolumeName(nextVolumeName("a.zpa", true), true), false), "a.zpa");
}

// A stream name must start with ':' and name something; otherwise the path is empty. A bare
// relative file gets ".\\" in front so "a:meta" is not read as drive A, and the name stops at the
// first zero character.
TEST(PathNames, StreamPathsAndTheNamesThatAreIgnored) {
  struct {
    std::u16string file, name, path;
  } cases[] = {
      {u"C:\\out\\f.txt", u":meta", u"C:\\out\\f.txt:meta"},
      {u"a", u":meta", u".\\a:meta"},                             // not a drive
      {u"f.txt", u":..\\..\\up", u"f.txt:up"},                    // the name's path is converted
      {u"f.txt", u":meta:$DATA", u"f.txt:meta:$DATA"},
      {u"f.txt", std::u16string(u":meta\0rest", 10), u"f.txt:meta"},  // ends at a zero
      {u"f.txt", u"meta", u""},                                      // no ":"
      {u"f.txt", u":", u""},                                         // names nothing
      {u"f.txt", u"", u""},
      {std::u16string(1014, u'x'), u":0123456789", std::u16string(1014, u'x') + u":0123456789"},  // 1025
      {std::u16string(1014, u'x'), u":01234567890", u""},                                        // 1026
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> d = arctest::utf16le(c.name);
    EXPECT_TRUE(streamPath(c.file, d.data(), d.size()) == c.path) << wideToUtf8(c.name);
  }
  // An odd last byte is no character.
  std::vector<uint8_t> odd = arctest::utf16le(u":ab");
  // The trailing byte 'c' cannot form a UTF-16 character on its own, so it is dropped.
  odd.push_back('c');
  EXPECT_TRUE(streamPath(u"f", odd.data(), odd.size()) == u".\\f:ab");
}

namespace {

// A folder of files with long and short names. Windows gives a file the
// first free "~n" short name whenever it gets a name; Wine derives the short
// name from the long one, so a file keeps it when moved back.
class FakeFolder : public ShortNameOps {
public:
  // An empty shortName means the name already fits 8.3 and has no separate short form.
  struct FileEntry {
    std::string longName, shortName, content;
  };
  // derived selects Wine-style hashed short names; false selects Windows-style first-free "~n".
  explicit FakeFolder(bool derived) : derived_(derived) {}
  // The short name is computed before the push, so in Windows mode the search sees only the files
  // already present.
  void add(const std::string& name, const std::string& content) {
    files_.push_back({name, shortFor(name), content});
  }
  // A file's own name wins over another's short name.
  FileEntry* lookup(const std::string& name) {
    for (FileEntry& f : files_)
      if (equalIgnoringCase(f.longName, name)) return &f;
    for (FileEntry& f : files_)
      if (!f.shortName.empty() && equalIgnoringCase(f.shortName, name)) return &f;
    return nullptr;
  }
  bool find(const fsys::Path& p, std::string& longName, std::string& shortName) override {
    FileEntry* f = lookup(namePart(p.name));
    if (!f) return false;
    longName = f->longName;
    shortName = f->shortName;
    return true;
  }
  bool exists(const fsys::Path& p) override { return lookup(namePart(p.name)) != nullptr; }
  // Every attempt is logged before any check, so failed moves appear in the log too.
  bool move(const fsys::Path& from, const fsys::Path& to) override {
    log.push_back(namePart(from.name) + ">" + namePart(to.name));
    // The countdown fails exactly one move, the one where it reaches zero, and changes nothing;
    // later moves succeed again. With 2, the first move succeeds and the second fails; zero or
    // below never fails.
    if (failMoves > 0 && --failMoves == 0) return false;
    FileEntry* f = lookup(namePart(from.name));
    // The move is refused if the target name, long or short, is already taken.
    if (!f || lookup(namePart(to.name))) return false;
    f->longName = namePart(to.name);
    // The old short name is cleared first so that shortFor's search does not see the file's own
    // old name as taken.
    f->shortName.clear();
    f->shortName = shortFor(f->longName);  // the first free "~n" on Windows
    return true;
  }
  bool createPlaceholder(const fsys::Path& p) override {
    if (lookup(namePart(p.name))) return false;
    add(namePart(p.name), "");
    return true;
  }
  // The index is the pointer's offset into files_, since lookup returns a pointer into that
  // vector.
  bool remove(const fsys::Path& p) override {
    FileEntry* f = lookup(namePart(p.name));
    if (!f) return false;
    files_.erase(files_.begin() + (f - files_.data()));
    return true;
  }
  size_t count() const { return files_.size(); }
  std::vector<std::string> log;
  int failMoves = 0;  // the n-th move from now fails

private:
  // 8.3 names need no short form; others get BASE~N.EXT.
  std::string shortFor(const std::string& name) const {
    size_t dot = name.rfind('.');
    std::string base = name.substr(0, dot), ext = dot == std::string::npos ? "" : name.substr(dot);
    if (base.size() <= 8 && ext.size() <= 4 && name == upper(name)) return std::string();
    // The derived form hashes the whole long name into two letters, so the same long name always
    // gets the same short name, even after a move and back.
    if (derived_) {
      unsigned h = 0;
      for (char c : name) h = h * 31 + unsigned(c);
      return upper(base.substr(0, 4)) + "~" + std::string(1, char('A' + h % 26)) + std::string(1, char('A' + h / 26 % 26)) +
             upper(ext.substr(0, 4));
    }
    // n climbs until lookup finds the name free; e.g. "LongFileName.txt" gets "LONGFI~1.TXT" in an
    // empty folder.
    for (int n = 1;; ++n) {
      std::string s = upper(base.substr(0, 6)) + "~" + std::to_string(n) + upper(ext.substr(0, 4));
      if (!lookup(s)) return s;
    }
  }
  static std::string upper(std::string s) {
    for (char& c : s) c = upperAnsi(c);
    return s;
  }
  // The const overload reuses the non-const search, which changes nothing.
  FileEntry* lookup(const std::string& name) const { return const_cast<FakeFolder*>(this)->lookup(name); }
  bool derived_;
  std::vector<FileEntry> files_;
};

// The folder prefix and the empty second member make a plausible output path.
fsys::Path in(const std::string& name) { return fsys::Path{"out\\" + name, {}}; }

}  // namespace

TEST(ShortNameFix, DecidesOnTheShortNameOnly) {
  // Only a request that equals the short name, ignoring case, but not the long name counts; a file
  // with no short name never does.
  EXPECT_TRUE(matchesOnlyShortName("LONGFI~1.TXT", "LongFileName.txt", "LONGFI~1.TXT"));
  EXPECT_TRUE(matchesOnlyShortName("longfi~1.txt", "LongFileName.txt", "LONGFI~1.TXT"));
  EXPECT_FALSE(matchesOnlyShortName("LongFileName.txt", "LongFileName.txt", "LONGFI~1.TXT"));
  EXPECT_FALSE(matchesOnlyShortName("SHORT.TXT", "SHORT.TXT", ""));
  EXPECT_FALSE(matchesOnlyShortName("short.txt", "short.txt", "SHORT.TXT"));  // the same name in two cases
  EXPECT_FALSE(matchesOnlyShortName("OTHER~1.TXT", "LongFileName.txt", "LONGFI~1.TXT"));
  // The temporary names at index 0, at index 1 and at the last index are pinned here.
  EXPECT_EQ(shortNameFixTempName(0), "rtmp0");
  EXPECT_EQ(shortNameFixTempName(1), "rtmp123");
  EXPECT_EQ(shortNameFixTempName(kShortNameFixTempNames - 1), "rtmp9963");
}

TEST(ShortNameFix, FreesTheNameWhereTheFileGetsANewShortName) {
  FakeFolder f(false);
  f.add("LongFileName.txt", "keep");
  // rtmp0 is taken, so the fix must fall back to the next temporary name, as the log shows.
  f.add("rtmp0", "someone else's");
  ASSERT_STREQ(f.lookup("LONGFI~1.TXT")->longName.c_str(), "LongFileName.txt");
  EXPECT_EQ(fixShortName(in("LONGFI~1.TXT"), f, true), ShortNameFixResult::Freed);
  // Moved aside to the first free temporary name and back.
  EXPECT_EQ(f.log, (std::vector<std::string>{"LongFileName.txt>rtmp123", "rtmp123>LongFileName.txt"}));
  EXPECT_EQ(f.lookup("LONGFI~1.TXT"), nullptr);
  EXPECT_EQ(f.lookup("LongFileName.txt")->content, "keep");
  // shortFor gives the first free "~n", so "~2" means "~1" was still taken at the moment of the
  // move back.
  EXPECT_EQ(f.lookup("LongFileName.txt")->shortName, "LONGFI~2.TXT");
  EXPECT_EQ(f.count(), 2u);
}

// With derived short names, moving aside and back restores the same short name, so the name cannot
// be freed: with keep a placeholder file named after it holds it (Held), without it the file keeps
// the name (StillTaken).
TEST(ShortNameFix, HoldsTheNameWhereTheShortNameFollowsTheLongOne) {
  for (bool keep : {true, false}) {
    FakeFolder f(true);
    f.add("LongFileName.txt", "keep");
    std::string shortName = f.lookup("LongFileName.txt")->shortName;
    EXPECT_EQ(fixShortName(in(shortName), f, keep),
              keep ? ShortNameFixResult::Held : ShortNameFixResult::StillTaken);
    EXPECT_EQ(f.lookup("LongFileName.txt")->content, "keep");
    FakeFolder::FileEntry* held = f.lookup(shortName);
    ASSERT_NE(held, nullptr);
    if (keep) {
      EXPECT_EQ(held->longName, shortName);  // the placeholder, an empty file of its own
      EXPECT_EQ(held->content, "");
      EXPECT_EQ(f.count(), 2u);
    } else {
      EXPECT_EQ(held->longName, "LongFileName.txt");
      EXPECT_EQ(f.count(), 1u);
    }
  }
}

TEST(ShortNameFix, DoesNothingWhenItCannot) {
  {  // the name is the file's own
    FakeFolder f(false);
    f.add("LongFileName.txt", "keep");
    EXPECT_EQ(fixShortName(in("longfilename.TXT"), f, true), ShortNameFixResult::None);
    EXPECT_TRUE(f.log.empty());
  }
  {  // no file, or one without a short name
    FakeFolder f(false);
    f.add("SHORT.TXT", "keep");
    EXPECT_EQ(fixShortName(in("SHORT.TXT"), f, true), ShortNameFixResult::None);
    EXPECT_EQ(fixShortName(in("NONE~1.TXT"), f, true), ShortNameFixResult::None);
    EXPECT_TRUE(f.log.empty());
  }
  {  // no free temporary name
    FakeFolder f(false);
    f.add("LongFileName.txt", "keep");
    // Every temporary name is occupied, so no move is tried at all.
    for (int i = 0; i < kShortNameFixTempNames; ++i) f.add(shortNameFixTempName(i), "");
    EXPECT_EQ(fixShortName(in("LONGFI~1.TXT"), f, true), ShortNameFixResult::None);
    EXPECT_TRUE(f.log.empty());
  }
  {  // the move aside fails
    FakeFolder f(false);
    f.add("LongFileName.txt", "keep");
    // The first move fails, so the file keeps its name and no placeholder is left behind.
    f.failMoves = 1;
    EXPECT_EQ(fixShortName(in("LONGFI~1.TXT"), f, true), ShortNameFixResult::None);
    EXPECT_EQ(f.lookup("LONGFI~1.TXT")->longName, "LongFileName.txt");
    EXPECT_EQ(f.count(), 1u);
  }
  {  // the move back fails once: the placeholder goes and the file comes back
    FakeFolder f(false);
    f.add("LongFileName.txt", "keep");
    // The second move fails; because the countdown has run out, later moves succeed, which lets
    // the file get back its long name.
    f.failMoves = 2;
    EXPECT_EQ(fixShortName(in("LONGFI~1.TXT"), f, true), ShortNameFixResult::None);
    EXPECT_EQ(f.lookup("LongFileName.txt")->content, "keep");
    EXPECT_EQ(f.lookup("rtmp0"), nullptr);
    EXPECT_EQ(f.count(), 1u);
  }
}
