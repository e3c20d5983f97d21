#include "engine/core/textmap/StandardFontWidths.h"

#include <cstring>
#include <mutex>

#include "engine/core/base/GMem.h"

namespace {

struct BuiltTable {
  NameCodeEntry* entries;  // writable copy the hash links in place
  NameCodeHash* hash;
};

// The settings object is one per process; a count keeps the tables alive
// while any settings object exists (tests make several in turn).
std::mutex tablesLock;
int tablesUsers = 0;
BuiltTable tables[standardFontCount];

}  // namespace

// A table is built when a font first asks for it: most documents name few
// of the standard fonts without widths, and all fourteen cost a third of a
// megabyte.
void buildStandardFontWidthTables() {
  std::lock_guard<std::mutex> lock(tablesLock);
  ++tablesUsers;
}

void freeStandardFontWidthTables() {
  std::lock_guard<std::mutex> lock(tablesLock);
  if (tablesUsers == 0 || --tablesUsers > 0) return;
  for (BuiltTable& t : tables) {
    delete t.hash;
    checkedFree(t.entries);
    t = BuiltTable{nullptr, nullptr};
  }
}

const NameCodeHash* standardFontWidthTable(int index) {
  if (index < 0 || index >= standardFontCount) return nullptr;
  std::lock_guard<std::mutex> lock(tablesLock);
  if (tablesUsers == 0) return nullptr;
  BuiltTable& t = tables[index];
  if (!t.hash) {
    const StandardFontWidthSource& src = standardFontWidthSources[index];
    NameCodeEntry* e =
        static_cast<NameCodeEntry*>(checkedAllocArray(src.count, static_cast<int>(sizeof(NameCodeEntry))));
    for (int j = 0; j < src.count; ++j) e[j] = NameCodeEntry{standardFontWidthNames + src.widths[j].name, src.widths[j].width, nullptr};
    t.entries = e;
    t.hash = new NameCodeHash(e, src.count);
  }
  return t.hash;
}

const NameCodeHash* standardFontWidthTableFor(const char* fontName) {
  for (int i = 0; i < standardFontCount; ++i)
    if (!std::strcmp(standardFontWidthSources[i].fontName, fontName)) return standardFontWidthTable(i);
  return nullptr;
}
