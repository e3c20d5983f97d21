// Path conversion, destination safety, usable names, wildcards and volume names.
#include <gtest/gtest.h>

#include "archive/EntryExtractor.h"
#include "archive/PathNames.h"

using namespace arc;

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
  EXPECT_EQ(convertPath(std::u16string(u"..\\..\\\u00e9.txt")), u"\u00e9.txt");
}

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
  EXPECT_EQ(EntryExtractor::destinationFor(u"D\\", u"..\\nul.txt"), u"D\\_nul.txt");
}

TEST(PathNames, UsableNames) {
  EXPECT_FALSE(isUsableName("a?b"));
  std::string s = "a?b";
  makeUsableName(s, false);
  EXPECT_EQ(s, "a_b");
  EXPECT_FALSE(isUsableName("caf\xE9"));
  s = "caf\xE9<x>";
  makeUsableName(s, true);
  EXPECT_EQ(s, "caf__x_");
  EXPECT_TRUE(isUsableName("C:\\dir\\f.txt"));
  EXPECT_FALSE(isUsableName("dir\\f:stream"));
  EXPECT_FALSE(isUsableName(""));
}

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
  for (const auto& c : cases) EXPECT_EQ(firstVolumeCandidate(c.in, c.newNumbering), c.out) << c.in;
  // A later volume's next name leads back to the first.
  EXPECT_EQ(firstVolumeCandidate(nextVolumeName("a.part1.zpa", false), true), "a.part1.zpa");
  EXPECT_EQ(firstVolumeCandidate(nextVolumeName(nextVolumeName("a.zpa", true), true), false), "a.zpa");
}
