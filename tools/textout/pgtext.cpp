// pgtext: the text of pages of a PDF file to a text file (or "-" for the
// standard output) through PDFFile's text export, in content order, as
// UTF-16LE with a byte-order mark per page or through a text encoding.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "engine/core/base/GString.h"
#include "engine/core/document/PdfDocument.h"
#include "engine/core/object/XrefTable.h"
#include "engine/core/textmap/CodeToCidMap.h"
#include "engine/core/textmap/EngineSettings.h"
#include "engine/core/textmap/UnicodeOutputMap.h"
#include "engine/front/PDFFile.h"
#include "engine/front/PageDrawing.h"
#include "engine/graphics/GfxGraphicsState.h"
#include "engine/graphics/GfxObjectUtil.h"
#include "engine/graphics/font/GfxFont.h"
#include "engine/output/TextOutputDev.h"
#include "engine/output/TextPageModel.h"
#include "tools/render/ToolSettings.h"

namespace {

void usage() {
  fprintf(stderr,
          "usage: pgtext [-f first] [-l last] [-enc name] [-cmaps dir] [-langdata dir] [-opw password]\n"
          "              [-upw password] [-q] [-words | -glyphs] file.pdf output.txt\n"
          "Without -enc the text is UTF-16LE, each page starting with FF FE; -enc Latin1 (or\n"
          "another encoding name, such as UTF-8) writes through that encoding instead.\n"
          "-cmaps names a folder holding Adobe's CMap collections (Adobe-Japan1-7/CMap ...),\n"
          "-langdata the generated language data (ToUnicode/Cid/<collection>).\n"
          "-words writes the words of the kept text device in reading order instead, as UTF-8,\n"
          "one line of text a line (a word that does not continue the line before starts one).\n"
          "-glyphs writes, for each page and font, what kind of font it is and the characters\n"
          "its glyphs gave (UTF-8), with the glyph names or codes that gave none, for the\n"
          "corpus comparison of extracted text (tools/corpus/textcheck.py).\n");
}

void putUtf8(std::string& out, uint32_t c) {
  uint8_t buf[4];
  out.append(reinterpret_cast<const char*>(buf), encodeUtf8(c, buf, 4));
}

// The reading-order words of pages first..last, for checking the order of
// real documents by eye; 0 on success.
int writeWords(PDFFile& file, int first, int last, const char* path) {
  // Rendering is started before the output is opened, so when it fails the function returns 1 and
  // no output file has been created.
  if (!file.startRendering(255, 255, 255)) return 1;
  FILE* f = strcmp(path, "-") ? fopen(path, "wb") : stdout;
  if (!f) return 1;
  for (int p = first; p <= last; ++p) {
    // Words come back in the list's own order, which the loop below keeps; a null list still gives
    // the page its closing separator.
    TextModelWordList* list = file.collectPageWords(p, 72, 0);
    std::string out;
    const TextModelWord* prev = nullptr;
    for (int i = 0; list && i < list->count(); ++i) {
      const TextModelWord* w = list->at(i);
      if (prev) {
        // A word continues the line when it has the same rotation, a baseline within half the
        // previous font size and a gap above -0.2 font sizes. With a previous size of 10 and
        // baselines 100 and 103, the difference 3 is under 5, so a gap of -1 joins the words with
        // a space. A gap of -3, an overlap beyond -2, starts a new line.
        bool sameLine = w->rotation == prev->rotation && std::fabs(w->baseline - prev->baseline) < 0.5 * prev->fontSize &&
                        prev->gapTo(w) > -0.2 * prev->fontSize;
        out += sameLine ? " " : "\n";
      }
      for (uint32_t c : w->text) putUtf8(out, c);
      prev = w;
    }
    delete list;
    // Each page ends with a newline, a form feed and another newline, even when it has no words.
    out += "\n\f\n";
    fwrite(out.data(), 1, out.size(), f);
  }
  // Success needs a clean flush and no stream error. Only a file the function opened is closed,
  // and its close result counts too.
  bool ok = fflush(f) == 0 && !ferror(f);
  if (f != stdout) ok = fclose(f) == 0 && ok;
  return ok ? 0 : 1;
}

// What the text device receives, per font of a page: the Unicode values of
// its glyphs and the glyphs that had none.
class GlyphTallyDev : public TextOutputDev {
public:
  GlyphTallyDev() : TextOutputDev(nullptr, false, true, false) {}
  struct Tally {
    const GfxFont* font = nullptr;
    long glyphs = 0;
    std::string chars;                       // UTF-8
    std::map<std::string, long> unmapped;    // glyph name or code
  };
  std::map<std::string, Tally> fonts;  // by font id

  // Tallies are cleared at each page start, so after a page is drawn, fonts holds only that page's
  // fonts.
  void beginPage(int pageNum, GfxGraphicsState* state) override {
    fonts.clear();
    TextOutputDev::beginPage(pageNum, state);
  }
  void drawCharacter(GfxGraphicsState* state, double x, double y, double dx, double dy, double originX,
                     double originY, int code, int nBytes, const uint32_t* unicode, int unicodeCount) override {
    const GfxFont* font = state->font;
    char id[48];
    // The key is the font's object number and generation, such as "12.0", or "-1.-1" for a glyph
    // drawn with no font. All font-less glyphs therefore share one tally.
    snprintf(id, sizeof id, "%d.%d", font ? font->idNum() : -1, font ? font->idGen() : -1);
    Tally& t = fonts[id];
    t.font = font;
    ++t.glyphs;
    for (int i = 0; i < unicodeCount; ++i)
      if (unicode[i] >= 0x20 && unicode[i] != 0x7f) putUtf8(t.chars, unicode[i]);
    // A glyph is recorded as unmapped only when it produced no Unicode value at all. A simple font
    // keys it by the encoding's name for the low byte of the code, or "#" plus the code when there
    // is no name, for example "#65". CID fonts and glyphs with no font are keyed "cid" plus the
    // code.
    if (unicodeCount == 0) {
      std::string key;
      if (font && !font->isCIDFont()) {
        const char* n = static_cast<const Gfx8BitFont*>(font)->encodingNames()[code & 0xff];
        key = n ? n : "#" + std::to_string(code);
      } else {
        key = "cid" + std::to_string(code);
      }
      ++t.unmapped[key];
    }
    // The base device still receives every glyph unchanged.
    TextOutputDev::drawCharacter(state, x, y, dx, dy, originX, originY, code, nBytes, unicode, unicodeCount);
  }
};

const char* programKindName(int type) {
  static const char* const names[] = {"other",    "Type1",    "Type1C",  "Type1C-OT", "Type3",     "TrueType",
                                      "TrueType-OT", "CIDType0", "CIDType0C", "CIDType0C-OT", "CIDType2",
                                      "CIDType2-OT"};
  // Values 0 to 11 index the table; any other value gives "?".
  return type >= 0 && type < 12 ? names[type] : "?";
}

// The font's situation as words: program kind, where its program is, where
// its encoding comes from and whether its dictionary (as fetched by its
// object number; a direct dictionary says "dict?") carries a ToUnicode map.
std::string fontSituation(const GfxFont* font, PdfObject* dict) {
  if (!font) return "no-font";
  std::string s = programKindName(font->type());
  s += font->hasEmbeddedFont() ? " embedded" : font->externalFontFile() ? " external" : " not-embedded";
  if (font->isSymbolic()) s += " symbolic";
  // dict is dereferenced without a null check, so callers must pass an object; anything that is
  // not a dictionary gives "dict?" and skips the ToUnicode and encoding details.
  if (!dict->isDict()) {
    s += " dict?";
  } else {
    ScopedObject tu, enc;
    dict->dictLookup("ToUnicode", tu.get());
    s += tu->isStream() ? " tounicode" : " no-tounicode";
    dict->dictLookup("Encoding", enc.get());
    if (font->isCIDFont()) {
      const CodeToCidMap* cmap = static_cast<const GfxCIDFont*>(font)->cmap();
      s += " cmap=";
      s += cmap && cmap->cmapName() ? cmap->cmapName()->cString() : "?";
      const GString* coll = static_cast<const GfxCIDFont*>(font)->collectionName();
      s += " ";
      s += coll ? coll->cString() : "?";
    } else {
      if (enc->isName()) {
        s += " enc=";
        s += enc->nameValue();
      } else if (enc->isDict()) {
        ScopedObject base, diffs;
        enc->dictLookup("BaseEncoding", base.get());
        enc->dictLookup("Differences", diffs.get());
        s += " enc=";
        s += base->isName() ? base->nameValue() : "none";
        if (diffs->isArray()) s += "+differences";
      } else {
        s += " enc=none";
      }
      // Only the two builtin kinds add a word; every other kind adds nothing.
      switch (font->encodingKind()) {
        case fontEncodingBuiltin: s += " builtin"; break;
        case fontEncodingBuiltinWithDifferences: s += " builtin+differences"; break;
        default: break;
      }
    }
  }
  return s;
}

// The -glyphs listing of pages first..last; 0 on success.
int writeGlyphs(const char* in, const char* opw, const char* upw, int first, int last, const char* path) {
  GString* owner = opw ? new GString(opw) : nullptr;
  GString* user = upw ? new GString(upw) : nullptr;
  PdfDocument doc(new GString(in), owner, user, nullptr);
  delete owner;
  delete user;
  if (!doc.isOk()) {
    fprintf(stderr, "pgtext: cannot open %s\n", in);
    return 1;
  }
  FILE* f = strcmp(path, "-") ? fopen(path, "wb") : stdout;
  if (!f) return 1;
  // Out-of-range limits widen to the whole document. On a 5-page file, -f 0 -l 0 gives pages 1 to
  // 5. If first ends up beyond last, nothing is listed, but the output is still created.
  if (last < 1 || last > doc.pageCount()) last = doc.pageCount();
  if (first < 1) first = 1;
  GlyphTallyDev dev;
  for (int p = first; p <= last; ++p) {
    // One device is reused for every page; its fonts map is read right after each page is drawn.
    drawPage(doc.pageAt(p), &dev, 72, 72, 0, false, true, false, doc.catalog(), nullptr, nullptr);
    for (const auto& [id, t] : dev.fonts) {
      // The names a reader may know the font by: BaseFont, the dictionary's
      // Name (Type 3 fonts), the resource tag.
      std::string name = t.font && t.font->baseFontName() ? t.font->baseFontName()->cString() : "";
      ScopedObject dict;
      if (t.font) {
        ScopedObject n;
        if (t.font->idGen() < 100000) doc.xref()->fetch(t.font->idNum(), t.font->idGen(), dict.get());
        if (dict->isDict() && dict->dictLookup("Name", n.get())->isName()) name += std::string("|") + n->nameValue();
        if (t.font->tag()) name += std::string("|") + t.font->tag()->cString();
      }
      std::string unmapped;
      // Unmapped keys come out sorted because they sit in a std::map, for example "#65*1 a*3".
      for (const auto& [key, n] : t.unmapped) unmapped += (unmapped.empty() ? "" : " ") + key + "*" + std::to_string(n);
      // Each line has tab-separated columns: page, font id, the names joined by "|", the font
      // situation, the glyph count, the characters, and the unmapped glyphs.
      fprintf(f, "%d\t%s\t%s\t%s\t%ld\t%s\t%s\n", p, id.c_str(), name.c_str(),
              fontSituation(t.font, dict.get()).c_str(), t.glyphs, t.chars.c_str(), unmapped.c_str());
    }
  }
  bool ok = fflush(f) == 0 && !ferror(f);
  if (f != stdout) ok = fclose(f) == 0 && ok;
  return ok ? 0 : 1;
}

void addToUnicodeFiles(EngineSettings* s, const std::string& dir) {
  std::error_code ec;
  // The error_code overload makes a missing folder yield no entries instead of throwing. Each
  // entry is registered with its file name as the collection name.
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(dir) / "ToUnicode" / "Cid", ec)) {
    GString coll(e.path().filename().string().c_str()), file(e.path().string().c_str());
    s->setCIDToUnicodeFile(&coll, &file);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1, last = 0;
  const char* enc = nullptr;
  const char* opw = nullptr;
  const char* upw = nullptr;
  const char* cmaps = nullptr;
  const char* langdata = nullptr;
  bool quiet = false, words = false, glyphs = false;
  int i = 1;
  // Options are read while an argument starts with "-" and is longer than "-", so a lone "-" is
  // taken as a file name. An option that needs a value but comes last falls through to usage.
  for (; i < argc && argv[i][0] == '-' && argv[i][1]; ++i) {
    std::string a = argv[i];
    bool hasValue = i + 1 < argc;
    if (a == "-q") quiet = true;
    else if (a == "-words") words = true;
    else if (a == "-glyphs") glyphs = true;
    else if (a == "-f" && hasValue) first = atoi(argv[++i]);
    else if (a == "-l" && hasValue) last = atoi(argv[++i]);
    else if (a == "-enc" && hasValue) enc = argv[++i];
    else if (a == "-cmaps" && hasValue) cmaps = argv[++i];
    else if (a == "-langdata" && hasValue) langdata = argv[++i];
    else if (a == "-opw" && hasValue) opw = argv[++i];
    else if (a == "-upw" && hasValue) upw = argv[++i];
    else {
      usage();
      return 99;
    }
  }
  // Exactly two arguments must remain after the options, the input and the output; anything else
  // exits with 99.
  if (argc - i != 2) {
    usage();
    return 99;
  }
  const char* in = argv[i];
  const char* out = argv[i + 1];
  EngineSettings* settings = new EngineSettings();
  // The settings are installed globally before any document is opened, and they are cleared and
  // deleted only after all output is done.
  theEngineSettings = settings;
  if (enc) {
    settings->setTextUnicode(0);
    settings->setTextEncoding(enc);
  }
  if (cmaps) pgtool::addCMapDirs(settings, cmaps);
  if (langdata) addToUnicodeFiles(settings, langdata);

  int rc = 0;
  // -glyphs takes precedence over -words. It opens the file through PdfDocument, not PDFFile, and
  // gives 1 when opening or writing fails.
  if (glyphs) {
    rc = writeGlyphs(in, opw, upw, first, last, out);
  } else {
    PDFFile file;
    // The timing includes opening the file as well as the export.
    auto t0 = std::chrono::steady_clock::now();
    if (!file.open(in, opw, upw)) {
      std::string why = file.lastOpenErrorText();
      fprintf(stderr, "pgtext: cannot open %s%s%s\n", in, why.empty() ? "" : ": ", why.c_str());
      rc = 1;
    } else {
      int pages = file.pageCount();
      if (last < 1 || last > pages) last = pages;
      if (first < 1) first = 1;
      int result = words ? writeWords(file, first, last, out)
                         : file.exportPages(out, PDFFile::exportKindText, first, last, nullptr, nullptr, nullptr,
                                            nullptr);
      double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      if (result != 0) {
        fprintf(stderr, "pgtext: text export of pages %d-%d to %s failed (%d)\n", first, last, out, result);
        rc = 2;
      } else if (!quiet && strcmp(out, "-") != 0) {
        int n = last - first + 1;
        fprintf(stderr, "%d page(s) in %.2f ms (%.1f pages per second)\n", n, ms, ms > 0 ? n * 1000.0 / ms : 0.0);
      }
    }
  }
  theEngineSettings = nullptr;
  delete settings;
  return rc;
}
