// PostScript output: font resources. Every font of the pages' resources is
// defined once during the document set-up under the name /F<num>_<gen>
// that the text operators select.
//
// Until the font programs are embedded, each font is a re-encoded copy of
// the resident standard font nearest to its descriptor (fixed pitch, serif,
// bold, italic), so text prints legibly at its own widths.
#include <cstdio>
#include <cstring>

#include "engine/core/base/GString.h"
#include "engine/core/object/PdfObject.h"
#include "engine/graphics/GfxObjectUtil.h"
#include "engine/graphics/font/GfxFont.h"
#include "engine/output/postscript/PSOutputDev.h"

namespace {

const char* residentFontFor(const GfxFont* font) {
  static const char* const names[3][4] = {
      {"Helvetica", "Helvetica-Oblique", "Helvetica-Bold", "Helvetica-BoldOblique"},
      {"Times-Roman", "Times-Italic", "Times-Bold", "Times-BoldItalic"},
      {"Courier", "Courier-Oblique", "Courier-Bold", "Courier-BoldOblique"}};
  int family = font->isFixedPitch() ? 2 : font->isSerif() ? 1 : 0;
  const GString* name = font->name();
  if (name) {
    const char* n = name->cString();
    if (std::strstr(n, "Courier") || std::strstr(n, "Mono")) family = 2;
    else if (std::strstr(n, "Helvetica") || std::strstr(n, "Arial") || std::strstr(n, "Sans")) family = 0;
    else if (std::strstr(n, "Times")) family = 1;
  }
  bool bold = font->isBold(), italic = font->isItalic();
  if (name) {
    const char* n = name->cString();
    bold = bold || std::strstr(n, "Bold") || std::strstr(n, "Black") || std::strstr(n, "Heavy");
    italic = italic || std::strstr(n, "Italic") || std::strstr(n, "Oblique");
  }
  return names[family][(bold ? 2 : 0) + (italic ? 1 : 0)];
}

}  // namespace

void PSOutputDev::setupFonts(PdfDict* resources) {
  ScopedObject fontDictRaw, fontDict;
  resources->lookupRaw("Font", fontDictRaw.get());
  resources->lookup("Font", fontDict.get());
  if (!fontDict->isDict()) return;
  PdfRef ref{-1, -1};
  if (fontDictRaw->isRef()) ref = fontDictRaw->refValue();
  FontDictionary fonts(xref, fontDictRaw->isRef() ? &ref : nullptr, fontDict->dictValue());
  for (int i = 0; i < fonts.count(); ++i) {
    GfxFont* font = fonts.font(i);
    if (!font) continue;
    const std::pair<int, int> id(font->idNum(), font->idGen());
    bool done = false;
    for (const auto& f : fontsDefined) done = done || f == id;
    if (done) continue;
    fontsDefined.push_back(id);
    if (font->isCIDFont()) {
      // A copy under the font's name keeps the text operators working;
      // its two-byte codes show as pairs of resident glyphs.
      printFormatted("/F{0:d}_{1:d} /{2:s} 0 _mfu\n", id.first, id.second, residentFontFor(font));
      continue;
    }
    printFormatted("/F{0:d}_{1:d} /{2:s} 1 1\n", id.first, id.second, residentFontFor(font));
    // The font's own encoding names, so each code shows its glyph.
    const char* const* enc = static_cast<Gfx8BitFont*>(font)->encodingNames();
    printText("[");
    for (int c = 0; c < 256; ++c) {
      if (c % 8 == 0) printText("\n");
      printChar('/');
      printPsName(enc && enc[c] ? enc[c] : ".notdef");
      printChar(' ');
    }
    printText("]\n_mf\n");
  }
}

const uint16_t* PSOutputDev::fontGlyphMap(GfxFont*) {
  // Resident substitutes keep every code.
  return nullptr;
}
