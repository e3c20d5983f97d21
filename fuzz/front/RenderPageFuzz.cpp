// Opens the input as a document through the front door and renders its
// first page at a low resolution, then asks the page queries.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/front/PDFFile.h"
#include "tests/support/ScratchFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = writeScratchFile("render", data, size);
  if (path.empty()) return 0;
  PDFFile file;
  if (file.open(path.c_str(), nullptr, nullptr) && file.startRendering(255, 255, 255)) {
    int w = 0, h = 0;
    file.getPageSizeAtDpi(1, &w, &h, 18, true);
    file.renderPageSlice(1, -1, -1, -1, -1, 0, 18, 18, outputPurposeView, nullptr, nullptr);
    std::vector<char> info(docInfoSlotCount * docInfoSlotSize);
    file.getDocInfo(info.data());
    double x, y;
    file.deviceToUser(1, 18, 90, 3, 4, &x, &y);
  }
  file.close();
  std::remove(path.c_str());
  return 0;
}
