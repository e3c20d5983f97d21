// Opens the input as a document and runs the text paths of the front door:
// the text export of the first pages to a scratch file and the reading-order
// words of page 1 on the kept text device.
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/core/textmap/EngineSettings.h"
#include "engine/front/PDFFile.h"
#include "engine/output/TextPageModel.h"
#include "tests/support/ScratchFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static EngineSettings* settings = [] {
    EngineSettings* s = new EngineSettings();
    theEngineSettings = s;
    return s;
  }();
  (void)settings;
  std::string path = writeScratchFile("textexport", data, size);
  if (path.empty()) return 0;
  std::string out = path + ".txt";
  PDFFile file;
  if (file.open(path.c_str(), nullptr, nullptr)) {
    int last = file.pageCount() < 3 ? file.pageCount() : 3;
    file.exportPages(out.c_str(), PDFFile::exportKindText, 1, last, nullptr, nullptr, nullptr, nullptr);
    if (file.startRendering(255, 255, 255)) {
      delete file.collectPageWords(1, 36, 90);
    }
  }
  file.close();
  std::remove(out.c_str());
  std::remove(path.c_str());
  return 0;
}
