// What the document-properties pages show, as tables: security lines by
// the handle API's bits, font entries by the font listing's flags.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "viewer/app/PropertyTexts.h"

using namespace pgapp;

namespace {

std::map<int, std::string> propsShownLines(int32_t s, int32_t p) {
  std::map<int, std::string> out;
  for (const SecurityLine& l : securityLines(s, p))
    if (l.shown) out[l.control] = l.text;
  return out;
}

TEST(PropertyTextsTest, SecurityLinesByEncryptionAndPermissions) {
  // No encryption, everything allowed (what the handle API gives a plain
  // document).
  std::map<int, std::string> plain = propsShownLines(0, 0x4 | 0x8 | 0x10 | 0x20 | 0x100 | 0x200 | 0x400);
  EXPECT_EQ((std::map<int, std::string>{{1035, "No"}, {1036, "No"}, {1045, "No"}, {1037, "No"}, {1038, "Allowed"},
                                        {1044, "High"}, {1039, "Allowed"}, {1040, "Allowed"}, {1041, "Allowed"},
                                        {1042, "Allowed"}, {1043, "Allowed"}}),
            plain);
  const struct {
    int32_t security;
    const char* level;
  } levels[] = {{0x10 | 0x100, "40-bit RC4"}, {0x10 | 0x200, "128-bit RC4"}, {0x20 | 0x200, "128-bit AES"},
                {0x20 | 0x100, "40-bit AES"},  {0x1, "128-bit AES"},          {0x3 | 0x10 | 0x200, "128-bit RC4"}};
  for (const auto& c : levels) {
    std::map<int, std::string> l = propsShownLines(c.security, 0x4);
    EXPECT_EQ(c.level, l[1037]) << c.security;
    EXPECT_EQ("Password Security", l[1045]);
  }
  // One password or permission bit a row, so that each line is seen to read
  // its own bit: the lines of an encrypted document that allows nothing,
  // then what the row's bits change (the resolution line shows only while
  // printing is allowed).
  const std::map<int, std::string> nothing = {{1035, "No"},          {1036, "No"},          {1045, "Password Security"},
                                              {1037, "128-bit AES"}, {1038, "Not Allowed"}, {1039, "Not Allowed"},
                                              {1040, "Not Allowed"}, {1041, "Not Allowed"}, {1042, "Not Allowed"},
                                              {1043, "Not Allowed"}};
  const struct {
    int32_t security, permissions;
    std::map<int, std::string> changed;
  } rows[] = {
      {0x1, 0, {{1035, "Yes"}}},
      {0x2, 0, {{1036, "Yes"}}},
      {0x1 | 0x2, 0, {{1035, "Yes"}, {1036, "Yes"}}},
      {0x1, 0x4, {{1035, "Yes"}, {1038, "Allowed"}, {1044, "High"}}},
      {0x1, 0x4 | 0x800, {{1035, "Yes"}, {1038, "Allowed"}, {1044, "Low"}}},
      {0x1, 0x800, {{1035, "Yes"}}},
      {0x1, 0x8, {{1035, "Yes"}, {1039, "Allowed"}}},
      {0x1, 0x10, {{1035, "Yes"}, {1040, "Allowed"}}},
      {0x1, 0x20, {{1035, "Yes"}, {1041, "Allowed"}}},
      {0x1, 0x100, {{1035, "Yes"}, {1042, "Allowed"}}},
      {0x1, 0x400, {{1035, "Yes"}, {1043, "Allowed"}}},
      // Accessibility is not shown.
      {0x1, 0x200, {{1035, "Yes"}}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "security " << r.security << ", permissions " << r.permissions);
    std::map<int, std::string> want = nothing;
    for (const auto& c : r.changed) want[c.first] = c.second;
    EXPECT_EQ(want, propsShownLines(r.security, r.permissions));
  }
  EXPECT_EQ(11u, securityLines(0, 0).size());
}

TEST(PropertyTextsTest, FontEntries) {
  const struct {
    const char* name;
    int flags;
    const char* file;
    int kind;
    const char* title;
    int image;
    std::vector<std::string> lines;
  } cases[] = {
      {"Arial", 0x2 | 0x4 | 0x8 | 0x100, nullptr, 0, "Arial (Embedded Subset)", 0,
       {"Type: TrueType", "Encoding: Ansi"}},
      {"Sub", 0x1 | 0x8, nullptr, 0, "Sub (Subset)", 1, {"Type: Type1", "Encoding: "}},
      {"Helvetica", 0x1 | 0x800, "n019003l", 1, "Helvetica", 1,
       {"Type: Type1", "Encoding: Built-in", "Actual Font: n019003l", "Actual Font Type: Type1"}},
      {"MSMincho", 0x2 | 0x10 | 0x200, "msmincho", 0x12, "MSMincho", 0,
       {"Type: TrueType (CID)", "Encoding: Identity-H", "Actual Font: msmincho", "Actual Font Type: TrueType"}},
      {"Emb", 0x1 | 0x4, "", 0, "Emb (Embedded)", 1, {"Type: Type1", "Encoding: "}},
      // The first encoding bit in table order wins.
      {"Many", 0x1 | 0x400 | 0x1000, nullptr, 0, "Many", 1, {"Type: Type1", "Encoding: Identity-V"}},
      {"Custom", 0x2 | 0x1000, nullptr, 0, "Custom", 0, {"Type: TrueType", "Encoding: Custom"}},
      // A Type 3 font has neither kind bit; its lines are still there.
      {"T3", 0x4 | 0x1000, nullptr, 0, "T3 (Embedded)", 0, {"Type: Type3", "Encoding: Custom"}},
      {"Odd", 0x2, "oddfile", 0, "Odd", 0,
       {"Type: TrueType", "Encoding: ", "Actual Font: oddfile", "Actual Font Type: Unknown"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FontEntryText e = describeFont(c.name, c.flags, c.file, c.kind);
    EXPECT_EQ(c.title, e.title);
    EXPECT_EQ(c.image, e.image);
    EXPECT_EQ(c.lines, e.lines);
  }
}

TEST(PropertyTextsTest, DescriptionAndProgressTexts) {
  EXPECT_EQ("8.50 x 11.00 in", pageSizeInches(612, 792));
  EXPECT_EQ("4.17 x 2.78 in", pageSizeInches(300, 200));
  EXPECT_EQ("1.4", pdfVersionText(1.4));
  EXPECT_EQ("1.6", pdfVersionText(1.6));
  EXPECT_EQ("Gathering font information... (40%)", fontProgressText("Gathering font information...", 2, 5));
  EXPECT_EQ("x (100%)", fontProgressText("x", 400, 400));
  EXPECT_EQ("x (0%)", fontProgressText("x", 1, 0));
}

}  // namespace
