// Classic tables are read from their bytes when they hold plain rows and by
// the parser otherwise; every layout of the same table gives the same
// entries, and none of these needs the rebuild.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/object/PdfObject.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/object/XrefTable.h"
#include "engine/core/base/GString.h"

namespace {

const int kObjects = 500;  // 20-byte rows: a table of 10 KB, past one read block

struct Row {
  long offset;
  int gen;
  char kind;
};

// A file of kObjects objects (1 the catalog) whose table is written by
// writeTable from the rows (row 0 the free head).
std::string makeFile(const std::function<std::string(const std::vector<Row>&)>& writeTable) {
  std::string out = "%PDF-1.4\n";
  std::vector<Row> rows{{0, 65535, 'f'}};
  for (int n = 1; n < kObjects; ++n) {
    rows.push_back(Row{(long)out.size(), 0, 'n'});
    out += std::to_string(n) + " 0 obj\n" +
           (n == 1 ? std::string("<< /Type /Catalog >>") : "(object " + std::to_string(n) + ")") + "\nendobj\n";
  }
  size_t xref = out.size();
  out += writeTable(rows);
  out += "trailer\n<< /Size " + std::to_string(kObjects) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) +
         "\n%%EOF\n";
  return out;
}

std::string rowsText(const std::vector<Row>& rows, size_t from, size_t to, const char* format) {
  std::string s;
  char line[64];
  for (size_t i = from; i < to; ++i) {
    std::snprintf(line, sizeof line, format, rows[i].offset, rows[i].gen, rows[i].kind);
    s += line;
  }
  return s;
}

std::function<std::string(const std::vector<Row>&)> oneSection(const char* format) {
  return [format](const std::vector<Row>& rows) {
    return "xref\n0 " + std::to_string(rows.size()) + "\n" + rowsText(rows, 0, rows.size(), format);
  };
}

struct Opened {
  std::string data;
  MemStream stream;
  XrefTable xref;
  explicit Opened(std::string d)
      : data(std::move(d)),
        stream(reinterpret_cast<const uint8_t*>(data.data()), 0, (int64_t)data.size(), nullptr),
        xref(&stream) {}
};

TEST(XrefRows, EveryLayoutGivesTheSameEntries) {
  const struct {
    const char* name;
    std::function<std::string(const std::vector<Row>&)> table;
  } layouts[] = {
      {"space and line feed", oneSection("%010ld %05d %c \n")},
      {"carriage return and line feed", oneSection("%010ld %05d %c\r\n")},
      {"space and carriage return", oneSection("%010ld %05d %c \r")},
      {"nineteen-byte rows", oneSection("%010ld %05d %c\n")},
      {"short numbers and wide gaps", oneSection("  %ld   %d\t%c\n")},
      {"two subsections",
       [](const std::vector<Row>& rows) {
         return "xref\n0 200\n" + rowsText(rows, 0, 200, "%010ld %05d %c \n") + "200 " +
                std::to_string(rows.size() - 200) + "\n" + rowsText(rows, 200, rows.size(), "%010ld %05d %c \n");
       }},
      {"a comment between rows",
       [](const std::vector<Row>& rows) {
         return "xref\n0 " + std::to_string(rows.size()) + "\n" + rowsText(rows, 0, 300, "%010ld %05d %c \n") +
                "% written by hand\n" + rowsText(rows, 300, rows.size(), "%010ld %05d %c \n");
       }},
      {"first subsection numbered from 1",
       [](const std::vector<Row>& rows) {
         return "xref\n1 " + std::to_string(rows.size()) + "\n" + rowsText(rows, 0, rows.size(), "%010ld %05d %c \n");
       }},
  };
  Opened reference(makeFile(layouts[0].table));
  ASSERT_TRUE(reference.xref.isOk());
  ASSERT_FALSE(reference.xref.wasRebuilt());
  ASSERT_GE(reference.xref.entryCount(), kObjects);
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.name);
    Opened o(makeFile(layout.table));
    ASSERT_TRUE(o.xref.isOk());
    EXPECT_FALSE(o.xref.wasRebuilt());
    EXPECT_EQ(o.xref.rootNum(), 1);
    ASSERT_GE(o.xref.entryCount(), kObjects);
    for (int n = 0; n < kObjects; ++n) {
      const XrefEntry* a = reference.xref.entry(n);
      const XrefEntry* b = o.xref.entry(n);
      ASSERT_TRUE(a && b) << n;
      ASSERT_EQ(a->offset, b->offset) << n;
      ASSERT_EQ(a->gen, b->gen) << n;
      ASSERT_EQ(a->type, b->type) << n;
    }
    PdfObject last;
    o.xref.fetch(kObjects - 1, 0, &last);
    ASSERT_TRUE(last.isString());
    EXPECT_EQ(std::string(last.stringValue()->cString()), "object " + std::to_string(kObjects - 1));
    last.release();
  }
}

// Offsets beyond 31 bits are read as the parser reads them (the low 32
// bits); the head of the free list is the usual place for such a number.
TEST(XrefRows, WideOffsetInTheFreeHead) {
  Opened o(makeFile([](const std::vector<Row>& rows) {
    return "xref\n0 " + std::to_string(rows.size()) + "\n4294967295 65535 f \n" +
           rowsText(rows, 1, rows.size(), "%010ld %05d %c \n");
  }));
  ASSERT_TRUE(o.xref.isOk());
  EXPECT_FALSE(o.xref.wasRebuilt());
  EXPECT_EQ(o.xref.entry(0)->offset, 4294967295);
  EXPECT_EQ(o.xref.entry(0)->type, xrefEntryFree);
  EXPECT_EQ(o.xref.entry(kObjects - 1)->type, xrefEntryUncompressed);
}

}  // namespace
