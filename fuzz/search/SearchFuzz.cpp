// Searches a document for queries taken from the input. Layout: a flag byte
// (bit 0 case sensitive, 1 whole word, 2 backward, 3 continue from the last
// hit, 4-5 the rotation, 6 content order, 7 physical layout), a query length n (at most 63), n 16-bit code
// points (little-endian), a dpi byte, then the document. The first four code
// points, read as signed 16-bit values, are also a device rectangle for the
// line and word rectangles.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/textmap/EngineSettings.h"
#include "engine/front/PDFFile.h"
#include "tests/support/ScratchFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static EngineSettings* settings = [] {
    EngineSettings* s = new EngineSettings();
    theEngineSettings = s;
    return s;
  }();
  (void)settings;
  if (size < 3) return 0;
  const uint8_t flags = data[0];
  const size_t n = data[1] & 63;
  if (size < 3 + 2 * n) return 0;
  std::vector<uint32_t> query;
  for (size_t i = 0; i < n; ++i) query.push_back(data[2 + 2 * i] | (uint32_t)data[3 + 2 * i] << 8);
  query.push_back(0);
  const double dpi = 18 + data[2 + 2 * n] % 128;
  const size_t head = 3 + 2 * n;
  std::string path = writeScratchFile("textsearch", data + head, size - head);
  if (path.empty()) return 0;
  PDFFile file;
  if (file.open(path.c_str(), nullptr, nullptr) && file.startRendering(255, 255, 255)) {
    const int pages = file.pageCount() < 2 ? file.pageCount() : 2;
    for (int page = 1; page <= pages; ++page) {
      int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
      if (flags & 8) x1 = 1;
      int r[4] = {0, 0, 0, 0};
      for (size_t i = 0; i < 4 && i < n; ++i) r[i] = (int16_t)query[i];
      const int rotation = 90 * ((flags >> 4) & 3);
      file.enumTextRects(page, dpi, rotation, r[0], r[1], r[2], r[3], [](int, int, int, int, int, void*) {}, nullptr);
      file.enumWordRects(page, dpi, rotation, r[0], r[1], r[2], r[3], (int)n, flags & 4,
                         [](int, double, double, double, double, void*) {}, nullptr);
      char16_t text[64];
      file.getTextInRect(page, dpi, rotation, r[0], r[1], r[2], r[3], flags & 64, flags & 128, text, 64);
      for (int k = 0; k < 4; ++k) {
        if (!file.searchText(page, dpi, 90 * ((flags >> 4) & 3), query.data(), &x1, &y1, &x2, &y2, flags & 1,
                             flags & 2, !(flags & 4)))
          break;
      }
    }
  }
  file.close();
  std::remove(path.c_str());
  return 0;
}
