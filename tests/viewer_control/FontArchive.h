#pragma once
// A data archive made in the test from the build machine's URW fonts
// (fonts-urw-base35), holding the standard-font stand-ins the control copies
// out where the system has no substitute, and a page of text in
// non-embedded Helvetica and Times-Roman.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/PdfTextWriter.h"
#include "tools/arcpack/ArchiveWriter.h"

// Empty when the fonts are missing.
inline std::vector<uint8_t> standardFontArchive() {
  arcpack::ArchiveWriter w;
  const struct {
    const char* entry;
    const char* file;
  } fonts[] = {{"Fonts\\n019003l.pfb", "NimbusSans-Regular.t1"}, {"Fonts\\n021003l.pfb", "NimbusRoman-Regular.t1"}};
  for (const auto& f : fonts) {
    std::ifstream in(std::string(PG_URW_FONTS_DIR) + "/" + f.file, std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.empty() || !arcpack::type1ToPfb(data)) return {};
    w.addFile(f.entry, data);
  }
  return w.finish();
}

// One 300 x 120 point page: a line of Helvetica 24 and a line of
// Times-Roman 24, neither embedded.
inline std::string standardFontPage() {
  PdfTextWriter w;
  w.add("<< /Type /Catalog /Pages 2 0 R >>");
  w.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 120] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> >>");
  const std::string content = "BT /F1 24 Tf 10 70 Td (Helvetica Hx) Tj /F2 24 Tf 0 -45 Td (Times Roman Hx) Tj ET";
  w.add("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>");
  return w.finish();
}
