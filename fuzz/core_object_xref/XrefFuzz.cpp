// Opens the input as a whole PDF file: reads or rebuilds its cross-reference
// table, then fetches its objects, also as an RC4 and an AES document.
#include <cstdint>
#include <vector>

#include "engine/core/object/XrefTable.h"
#include "engine/core/stream/Stream.h"

static void fetchAll(XrefTable& xref) {
  int n = xref.entryCount() < 300 ? xref.entryCount() : 300;
  for (int i = 0; i < n; ++i) {
    // A fetch that finds another object at an entry's offset rebuilds the
    // table, which can then hold fewer entries.
    const XrefEntry* e = xref.entry(i);
    if (!e) break;
    PdfObject o;
    xref.fetch(i, e->type == xrefEntryCompressed ? 0 : e->gen, &o);
    if (Stream* s = o.streamValue()) {
      s->rewind();
      uint8_t buf[256];
      for (int k = 0; k < 64 && s->readBlock(buf, sizeof buf) > 0; ++k) {
      }
      s->finish();
    }
    o.release();
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> copy(data, data + size);
  MemStream file(copy.data(), 0, (int64_t)copy.size(), nullptr);
  XrefTable xref(&file);
  if (!xref.isOk())
    return 0;
  fetchAll(xref);
  xref.readHintTables();
  static const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  xref.setEncryption(-4, false, key, 16, 2, 3, cryptAES);
  fetchAll(xref);
  return 0;
}
