// Opens the input as a document and exports its first pages as XML with
// every option (text by characters, fonts, paths, images, font files), then
// lists its fonts. The first byte chooses the options and Unicode output.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/core/textmap/EngineSettings.h"
#include "engine/front/PDFFile.h"
#include "engine/output/XmlOutputDev.h"
#include "tests/support/ScratchFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static EngineSettings* settings = [] {
    EngineSettings* s = new EngineSettings();
    theEngineSettings = s;
    return s;
  }();
  if (size < 1) return 0;
  settings->setXmlOptions(data[0] & 0x7f);
  settings->setTextUnicode((data[0] & 0x80) == 0);
  std::string path = writeScratchFile("xmlexport", data + 1, size - 1);
  if (path.empty()) return 0;
  // The element folder sits beside the XML file.
  const std::filesystem::path dir = path + ".d";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const std::string out = (dir / "out.xml").string();
  PDFFile file;
  if (file.open(path.c_str(), nullptr, nullptr)) {
    const int last = file.pageCount() < 2 ? file.pageCount() : 2;
    file.exportPages(out.c_str(), PDFFile::exportKindXml, 1, last, nullptr, nullptr, nullptr, nullptr);
    file.listFonts(1, last, [](const char*, int, const char*, int, int, void*) { return 0; }, nullptr);
  }
  file.close();
  std::filesystem::remove_all(dir, ec);
  std::remove(path.c_str());
  return 0;
}
