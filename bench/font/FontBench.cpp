// Glyphs per second through showString into a device that draws nothing
// (a simple font and an Identity-H CID font, character by character and as
// whole strings), and the font set-up of a page with 20 embedded fonts:
// built from scratch, and taken from the document's cache as every later
// slice of the page takes it. The read of an embedded font program at two
// sizes: bytes per second should not fall as the program grows.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "engine/core/textmap/EngineSettings.h"
#include "engine/core/base/GString.h"
#include "engine/graphics/ContentInterpreter.h"
#include "engine/graphics/font/FontCache.h"
#include "engine/graphics/font/GfxFont.h"
#include "tests/graphics/ObjectText.h"

namespace {

class NullOutputDev : public OutputDev {
public:
  explicit NullOutputDev(bool charByChar) : charByChar(charByChar) {}
  bool isTopDown() override { return true; }
  bool wantsCharByChar() override { return charByChar; }
  bool runsType3Glyphs() override { return true; }
  bool charByChar;
};

EngineSettings* settings() {
  static EngineSettings* s = [] {
    EngineSettings* e = new EngineSettings();
    theEngineSettings = e;
    return e;
  }();
  return s;
}

const PdfRect kBox{0, 0, 612, 792};

// Parses dictText against a fresh ObjectTextXref, builds the font from it, installs it at size 10
// with word space 1, and times one showString of the whole text per iteration. Items processed are
// iterations times glyphsPerString, so the rate is glyphs per second. That count is trusted from
// the caller, not measured.
void showStrings(benchmark::State& st, const char* dictText, const std::string& text, int glyphsPerString,
                 bool charByChar) {
  settings();
  ObjectTextXref xref;
  PdfObject dict;
  parseObjectText(dictText, &dict, &xref);
  // font is declared before ci, so it is destroyed after the interpreter whose graphics state
  // points at it through state->font.
  std::unique_ptr<GfxFont> font(GfxFont::createFromDict(&xref, "F", 1, 0, dict.dictValue()));
  NullOutputDev dev(charByChar);
  ContentInterpreter ci(&xref, &dev, 1, nullptr, 72, 72, &kBox, nullptr, 0, 7, nullptr, nullptr);
  GfxGraphicsState* state = ci.graphicsState();
  state->font = font.get();
  state->fontSize = 10;
  state->wordSpace = 1;
  GString s(text.data(), (int)text.size());
  for (auto _ : st) {
    // The pen goes back to the origin before every run, so each string starts at the same place
    // and curX does not grow across iterations. DoNotOptimize on curX keeps the advance from being
    // optimised away.
    state->curX = state->curY = 0;
    ci.showString(&s);
    benchmark::DoNotOptimize(state->curX);
  }
  st.SetItemsProcessed(st.iterations() * glyphsPerString);
  // The parsed dictionary is released by an explicit call while xref is still alive.
  dict.release();
}

// The 45-byte sentence is appended until the text reaches 1000 bytes (23 copies, 1035 bytes), then
// cut to exactly 1000 one-byte codes, one per counted glyph.
std::string latinText() {
  std::string t;
  while (t.size() < 1000) t += "The quick brown fox jumps over the lazy dog. ";
  return t.substr(0, 1000);
}

// Makes 1000 two-byte codes, 2000 bytes in all, read as one CID each under Identity-H. The high
// byte cycles 0x30..0x36 and the low byte is i*37 mod 256. For example, i=1 gives 0x31 0x25, which
// is CID 12581. All CIDs fall in 12288..14079, so some hit the /W entries and the rest take /DW
// 1000.
std::string cidText() {
  std::string t;
  for (int i = 0; i < 1000; ++i) {
    t += (char)(0x30 + (i % 7));
    t += (char)(i * 37 % 256);
  }
  return t;
}

const char* kSimple = "<< /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
// /W gives CIDs 12288..12290 their own widths, 12300..13000 width 550, 13500..13501 their own
// widths, and 14000..14300 width 800.
const char* kCid =
    "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [ << /Subtype /CIDFontType2 /CIDSystemInfo << "
    "/Registry (Adobe) /Ordering (Identity) >> /DW 1000 /W [ 12288 [500 600 700] 12300 13000 550 13500 [400 450] "
    "14000 14300 800 ] >> ] >>";

void BM_ShowStringSimple(benchmark::State& st) { showStrings(st, kSimple, latinText(), 1000, st.range(0)); }
void BM_ShowStringCid(benchmark::State& st) { showStrings(st, kCid, cidText(), 1000, st.range(0)); }
// Each font runs with charByChar 1 and then 0; st.range(0) becomes the bool.
BENCHMARK(BM_ShowStringSimple)->Arg(1)->Arg(0)->ArgName("charByChar");
BENCHMARK(BM_ShowStringCid)->Arg(1)->Arg(0)->ArgName("charByChar");

// A page whose Font dictionary names 20 fonts with embedded programs: ten
// Type 1 programs read for their encodings, ten TrueType fonts with widths
// and ToUnicode CMaps.
void definePage(ObjectTextXref& xref, std::string* fontDict) {
  // A cleartext Type 1 header whose Encoding maps codes 33..126 to /g<code>, ending at eexec.
  // Object 100 is shared by all ten Type 1 fonts.
  std::string type1 =
      "<< >> rawstream (%!PS-AdobeFont-1.0: Prog\n/FontName /Prog def\n/Encoding 256 array\n"
      "0 1 255 {1 index exch /.notdef put} for\n";
  for (int c = 33; c < 127; ++c) type1 += "dup " + std::to_string(c) + " /g" + std::to_string(c) + " put\n";
  type1 += "readonly def\ncurrentfile eexec\n)";
  xref.define(100, type1);
  // A ToUnicode CMap with a one-byte code space and 95 bfchar pairs for codes 32..126, each
  // mapping to code + 0x100. For example, code 0x41 maps to <0141>.
  std::string cmap = "<< >> rawstream (1 begincodespacerange <00> <FF> endcodespacerange 95 beginbfchar ";
  for (int c = 32; c < 127; ++c) {
    char buf[32];
    snprintf(buf, sizeof buf, "<%02X> <%04X> ", c, c + 0x100);
    cmap += buf;
  }
  cmap += "endbfchar)";
  xref.define(101, cmap);
  // A short stream shared as FontFile2 by all ten TrueType fonts.
  xref.define(102, "<< >> stream <00010000>");
  std::string widths = "[";
  // 95 widths, 432..526, one for each code from FirstChar 32 to LastChar 126.
  for (int c = 32; c < 127; ++c) widths += std::to_string(400 + c) + " ";
  widths += "]";
  *fontDict = "<<";
  // Font objects are 10..29, named F0..F19. The first ten are Type 1 on object 100; the last ten
  // are TrueType on objects 101 and 102.
  for (int i = 0; i < 20; ++i) {
    int num = 10 + i;
    if (i < 10)
      xref.define(num, "<< /Subtype /Type1 /BaseFont /Prog" + std::to_string(i) + " /FirstChar 32 /LastChar 126 "
                           "/Widths " + widths + " /FontDescriptor << /Flags 32 /FontFile 100 0 R >> >>");
    else
      xref.define(num, "<< /Subtype /TrueType /BaseFont /Tt" + std::to_string(i) + " /Encoding /WinAnsiEncoding "
                           "/FirstChar 32 /LastChar 126 /Widths " + widths +
                           " /ToUnicode 101 0 R /FontDescriptor << /Flags 32 /FontFile2 102 0 R >> >>");
    *fontDict += " /F" + std::to_string(i) + " " + std::to_string(num) + " 0 R";
  }
  *fontDict += " >>";
}

void BM_FontSetup20(benchmark::State& st) {
  settings();
  const bool cached = st.range(0) != 0;
  ObjectTextXref xref;
  std::string dictText;
  definePage(xref, &dictText);
  PdfObject dict;
  parseObjectText(dictText, &dict, &xref);
  PdfRef ref{5, 0};
  FontCache cache;
  for (auto _ : st) {
    // A new FontDictionary is built each iteration. With cached set, every iteration gets the same
    // FontCache, which lives across the loop; otherwise none is passed.
    FontDictionary fd(&xref, &ref, dict.dictValue(), cached ? &cache : nullptr);
    benchmark::DoNotOptimize(fd.find("F19"));
  }
  // 20 fonts are set up per iteration.
  st.SetItemsProcessed(st.iterations() * 20);
  dict.release();
}
BENCHMARK(BM_FontSetup20)->Arg(0)->Arg(1)->ArgName("cached");

void BM_ReadEmbeddedFontFile(benchmark::State& st) {
  settings();
  const int64_t size = st.range(0);
  ObjectTextXref xref;
  std::string hex;
  // Each program byte is two hex digits: the first from (i*7)&15, the second from (i>>4)&15. For
  // example, i=3 gives "50", so a 1 MiB program is 2 MiB of text.
  hex.reserve((size_t)size * 2);
  static const char digits[] = "0123456789ABCDEF";
  for (int64_t i = 0; i < size; ++i) {
    hex += digits[(i * 7) & 15];
    hex += digits[(i >> 4) & 15];
  }
  xref.define(20, "<< >> stream <" + hex + ">");
  PdfObject dict;
  parseObjectText("<< /Subtype /TrueType /BaseFont /Big /FontDescriptor << /FontFile2 20 0 R >> >>", &dict, &xref);
  std::unique_ptr<GfxFont> font(GfxFont::createFromDict(&xref, "F", 1, 0, dict.dictValue()));
  for (auto _ : st) {
    int len = 0;
    // The returned buffer is owned by bytes and freed with delete[] at the end of each iteration.
    // A length other than size stops the benchmark with an error.
    std::unique_ptr<uint8_t[]> bytes(font->readEmbeddedFontFile(&xref, &len));
    if (len != size) st.SkipWithError("the program was not read whole");
  }
  st.SetBytesProcessed(st.iterations() * size);
  dict.release();
}
// The programs are 1 MiB and 8 MiB.
BENCHMARK(BM_ReadEmbeddedFontFile)->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
