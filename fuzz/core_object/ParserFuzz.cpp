// Parses arbitrary bytes as PDF objects with streams allowed. The fake
// cross-reference table answers every fetch by parsing the same bytes at an
// offset taken from the object number, so nested parsers, stream lengths
// given by reference and the shared depth limit are all exercised.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/core/object/PdfObject.h"
#include "engine/core/object/PdfParser.h"
#include "engine/core/object/PdfTokenizer.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/object/XrefTable.h"

namespace {

class SelfXref : public XrefTable {
 public:
  SelfXref(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  PdfObject* fetch(int num, int gen, PdfObject* out) override {
    if (size_ == 0 || num < 0 || ++fetches_ > 64) return out->makeNull();
    int64_t offset = static_cast<int64_t>(num) % static_cast<int64_t>(size_);
    Stream* s = new MemStream(data_, offset, static_cast<int64_t>(size_) - offset, nullptr);
    PdfParser p(this, new PdfTokenizer(this, s), true);
    return p.readObject(out);
  }

  bool getStreamEnd(int64_t start, int64_t* end) override {
    // Pretend a recorded end sits 16 bytes on when the data is long enough.
    if (size_ > 64 && (size_ & 1)) {
      *end = start + 16;
      return true;
    }
    return false;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  int fetches_ = 0;
};

void touch(const PdfObject& o, int depth) {
  if (depth > 40) return;
  if (o.isArray()) {
    for (int i = 0; i < o.arrayCount(); ++i) touch(*o.arrayValue()->itemAt(i), depth + 1);
  } else if (o.isDict()) {
    PdfObject v;
    for (int i = 0; i < o.dictCount(); ++i) {
      o.dictValueAt(i, &v);
      v.release();
    }
  } else if (o.isStream()) {
    Stream* s = o.streamValue();
    s->rewind();
    uint8_t buf[512];
    int64_t total = 0;
    int n;
    while ((n = s->readBlock(buf, sizeof buf)) > 0 && total < (1 << 20)) total += n;
    s->finish();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint8_t kEmpty[1] = {0};
  if (!data) data = kEmpty;
  SelfXref xref(data, size);
  Stream* s = new MemStream(data, 0, static_cast<int64_t>(size), nullptr);
  PdfParser parser(&xref, new PdfTokenizer(&xref, s), true);
  const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  for (int i = 0; i < 256; ++i) {
    PdfObject o;
    // Every fourth object is read as if encrypted, alternating RC4 and AES.
    if (i % 4 == 3)
      parser.readObject(&o, key, (i & 4) ? cryptAES : cryptRC4, 16, i, 0);
    else
      parser.readObject(&o);
    bool end = o.isEOF();
    touch(o, 0);
    o.release();
    if (end) break;
  }
  return 0;
}
