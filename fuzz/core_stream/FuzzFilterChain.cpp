// A stream dictionary built from the first bytes (filter names, parameter
// values), applied to the rest of the input.
#include "engine/core/object/PdfObject.h"
#include "engine/core/stream/Stream.h"
#include "fuzz/core_stream/FuzzStreamUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* names[8] = {"AHx", "A85", "LZW", "RL", "Fl", "DCT", "Unknown", "FlateDecode"};
  if (size < 4) return 0;
  // Builds 0 to 4 filters. Each name index takes three bits of data[1] starting at bit 2*i, so the
  // bits overlap. For example, 0x1B gives 3 ("RL") and then 6 ("Unknown").
  int count = data[0] % 5;
  PdfObject dict, filters, params;
  dict.makeDict(nullptr);
  filters.makeArray(nullptr);
  params.makeArray(nullptr);
  for (int i = 0; i < count; ++i) {
    PdfObject n, p, v;
    n.makeName(names[(data[1] >> (i * 2)) & 7]);
    filters.arrayAppend(&n);
    p.makeDict(nullptr);
    // Predictor ranges from -300 to 1485, so negative and out-of-range values are included.
    // Columns ranges from 1 to 256.
    v.makeInt(int(data[2]) * 7 - 300);
    p.dictAppend("Predictor", &v);
    v.makeInt(int(data[3]) + 1);
    p.dictAppend("Columns", &v);
    params.arrayAppend(&p);
  }
  dict.dictAppend("Filter", &filters);
  dict.dictAppend("DecodeParms", &params);
  // The filtered data starts after the four header bytes.
  Stream* s = Stream::addFilters(new MemStream(data, 4, int64_t(size) - 4, nullptr), &dict);
  fuzzDecodeTwice(s);
  delete s;
  dict.release();
  return 0;
}
