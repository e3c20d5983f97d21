// Font dictionaries and the text shown with them: the input is the text of
// a font dictionary, a NUL byte, then content run with the font selected.
// Each font is decoded directly and through the text operators, drawn
// character by character and as whole strings.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "engine/core/textmap/EngineSettings.h"
#include "engine/graphics/ContentInterpreter.h"
#include "engine/graphics/GfxColorSpace.h"
#include "engine/graphics/GfxDrawPath.h"
#include "engine/graphics/GfxGraphicsState.h"
#include "engine/graphics/font/GfxFont.h"
#include "tests/graphics/ObjectText.h"

namespace {

// Draws nothing, but hands glyphs painted with a pattern back to the
// interpreter as boxes, as the raster device hands back their outlines.
class NullOutputDev : public OutputDev {
public:
  // charByChar is what wantsCharByChar reports, so the same content can be run both ways.
  explicit NullOutputDev(bool charByChar) : charByChar(charByChar) {}
  // Frees an outline that was built but never taken.
  ~NullOutputDev() override { delete patternText; }
  bool isTopDown() override { return true; }
  bool wantsCharByChar() override { return charByChar; }
  bool runsType3Glyphs() override { return true; }
  // Records a glyph only when its fill or its stroke uses a pattern colour space; other glyphs
  // leave no trace.
  void drawCharacter(GfxGraphicsState* state, double x, double y, double dx, double dy, double, double, int, int,
                     const uint32_t*, int) override {
    const int mode = state->renderMode;
    // Modes 0, 2, 4 and 6 fill; mode 2 both fills and strokes.
    const bool fills = mode == 0 || mode == 2 || mode == 4 || mode == 6;
    // (mode & 3) of 1 or 2 means stroking, that is modes 1, 2, 5 and 6; modes 3 and 7 neither fill
    // nor stroke.
    const bool strokes = mode >= 0 && mode <= 7 && ((mode & 3) == 1 || (mode & 3) == 2);
    if (!(fills && state->getFillColorSpace()->kind() == csPattern) &&
        !(strokes && state->getStrokeColorSpace()->kind() == csPattern))
      return;
    // Each glyph adds a closed three-point shape: x = 10, dx = 5 gives (10, y), (15, y), (15, y +
    // 1).
    if (!patternText) patternText = new GfxDrawPath();
    patternText->moveTo(x, y);
    patternText->lineTo(x + dx, y + dy);
    patternText->lineTo(x + dx, y + dy + 1);
    patternText->closePath();
  }
  // Hands ownership to the caller and clears the field, so the destructor cannot free the path
  // twice and the next glyph starts a new one.
  GfxDrawPath* takePatternTextOutline(GfxGraphicsState*) override {
    GfxDrawPath* p = patternText;
    patternText = nullptr;
    return p;
  }
  bool charByChar;
  GfxDrawPath* patternText = nullptr;
};

// Objects a fuzzed dictionary can reach by reference.
const struct {
  int num;
  const char* text;
} kObjects[] = {
    {5, "<< >> rawstream (1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfrange <20> <7E> <0020> "
        "endbfrange 1 beginbfchar <0041> <00660069> endbfchar)"},
    {6, "<< >> rawstream (500 0 d0 0 0 m 10 10 l S q Q Q BT /F 1 Tf (aa) Tj ET)"},
    {7, "<< >> stream <000100020003ff>"},
    {8, "<< /Subtype /Type1C >> stream <0001>"},
    {10, "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 /Resources << >> >> "
         "rawstream (0 0 2 2 re f)"},
    {11, "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 9 0] /Function "
         "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >>"},
};

// Created once per process and published through theEngineSettings before any font code runs.
EngineSettings* settings() {
  static EngineSettings* s = [] {
    EngineSettings* e = new EngineSettings();
    theEngineSettings = e;
    return e;
  }();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Inputs over 64 KiB are skipped.
  if (size > (1 << 16)) return 0;
  // Settings are created even when the input turns out empty.
  settings();
  if (size == 0) return 0;
  // Splits at the first NUL: "abc\0(x) Tj" gives dictionary "abc" and text "(x) Tj"; with no NUL,
  // the whole input is the dictionary and the text is empty.
  const uint8_t* nul = static_cast<const uint8_t*>(memchr(data, 0, size));
  size_t dictLen = nul ? (size_t)(nul - data) : size;
  std::string dictText(reinterpret_cast<const char*>(data), dictLen);
  std::string text = nul ? std::string(reinterpret_cast<const char*>(nul + 1), size - dictLen - 1) : std::string();

  std::unique_ptr<ObjectTextXref> xref(new ObjectTextXref());
  for (const auto& o : kObjects) xref->define(o.num, o.text);
  // If object 9 cannot be defined, nothing else runs.
  if (!xref->define(9, dictText)) return 0;

  PdfObject dict;
  xref->fetch(9, 0, &dict);
  if (dict.isDict()) {
    std::unique_ptr<GfxFont> font(GfxFont::createFromDict(xref.get(), "F", 9, 0, dict.dictValue()));
    if (font && font->isOk()) {
      const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
      int len = (int)text.size(), pos = 0;
      int code, uLen;
      uint32_t u[8];
      double dx, dy, ox, oy;
      // Stops at the end of the text, or as soon as nextChar takes no bytes; otherwise pos would
      // not advance and the loop would never end.
      while (pos < len) {
        int n = font->nextChar(p + pos, len - pos, &code, u, 8, &uLen, &dx, &dy, &ox, &oy);
        if (n <= 0) break;
        pos += n;
      }
      // Only non-CID fonts are cast to Gfx8BitFont to fetch the glyph procedure for 'a'.
      if (!font->isCIDFont()) {
        PdfObject proc;
        static_cast<Gfx8BitFont*>(font.get())->charProc('a', &proc);
        proc.release();
      }
      int fileLen = 0;
      // The returned buffer is freed with delete[] without being used.
      delete[] font->readEmbeddedFontFile(xref.get(), &fileLen);
    }
  }
  dict.release();

  PdfObject resources, content;
  // /F names object 9, and /T and /S name the patterns, so text can be painted with either
  // pattern.
  parseObjectText("<< /Font << /F 9 0 R >> /Pattern << /T 10 0 R /S 11 0 R >> >>", &resources, xref.get());
  // The text runs inside BT ... ET with the font at size 10.
  if (parseContentStream("BT /F 10 Tf " + text + " ET", &content)) {
    const PdfRect box{0, 0, 612, 792};
    // The same content runs twice, once drawn character by character and once as whole strings.
    for (bool charByChar : {true, false}) {
      NullOutputDev dev(charByChar);
      ContentInterpreter ci(xref.get(), &dev, 1, resources.dictValue(), 72, 72, &box, &box, 0, 7, nullptr, nullptr);
      ci.runContents(&content, true);
    }
  }
  content.release();
  resources.release();
  return 0;
}
