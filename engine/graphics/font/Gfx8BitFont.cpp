/*
 * Holds the standard font tables, their aliases and flag-based substitutes, the rules that read
 * numbers out of glyph names, and the simple-font class Gfx8BitFont. Its constructor resolves the
 * name to a standard font and reads the descriptor and FontMatrix. It then picks a base encoding
 * from the dictionary, the font program, the standard font or a default, applies Differences, and
 * derives code-to-Unicode values from the names before merging the font's ToUnicode. It fills the
 * widths last. enc_ holds one glyph name per code, and encOwned_ marks the names allocated with
 * new[] that the destructor frees; buildCodeToGlyphMap later maps those names to TrueType glyphs.
 */
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/core/textmap/EngineSettings.h"
#include "engine/core/textmap/StandardFontWidths.h"
#include "engine/core/textmap/ToUnicodeTable.h"
#include "engine/core/base/GString.h"
#include "engine/graphics/GfxObjectUtil.h"
#include "engine/graphics/font/FontEncodings.h"
#include "engine/graphics/font/FontProgramCache.h"
#include "engine/graphics/font/GfxFont.h"
#include "engine/graphics/font/StandardFonts.h"
#include "engine/graphics/fontfile/FoFiTrueType.h"
#include "engine/graphics/fontfile/FoFiType1.h"
#include "engine/graphics/fontfile/FoFiType1C.h"

// ------------------------------------------------------- standard fonts

const StandardFontInfo standardFontTable[standardFontCount] = {
    {"Courier", standardEncodingNames, 629, -157, {-23, -250, 715, 805}},
    {"Courier-Bold", standardEncodingNames, 629, -157, {-113, -250, 749, 801}},
    {"Courier-BoldOblique", standardEncodingNames, 629, -157, {-57, -250, 869, 801}},
    {"Courier-Oblique", standardEncodingNames, 629, -157, {-27, -250, 849, 805}},
    {"Helvetica", standardEncodingNames, 718, -207, {-166, -225, 1000, 931}},
    {"Helvetica-Bold", standardEncodingNames, 718, -207, {-170, -228, 1003, 962}},
    {"Helvetica-BoldOblique", standardEncodingNames, 718, -207, {-174, -228, 1114, 962}},
    {"Helvetica-Oblique", standardEncodingNames, 718, -207, {-170, -225, 1116, 931}},
    {"Symbol", symbolEncodingNames, 1010, -293, {-180, -293, 1090, 1010}},
    {"Times-Bold", standardEncodingNames, 683, -217, {-168, -218, 1000, 935}},
    {"Times-BoldItalic", standardEncodingNames, 683, -217, {-200, -218, 996, 921}},
    {"Times-Italic", standardEncodingNames, 683, -217, {-169, -217, 1010, 883}},
    {"Times-Roman", standardEncodingNames, 683, -217, {-168, -218, 1000, 898}},
    {"ZapfDingbats", zapfDingbatsEncodingNames, 820, -143, {-1, -143, 981, 820}},
};

// Sorted by alias in byte order for the bisection.
const StandardFontAlias standardFontAliases[standardFontAliasCount] = {
    {"Arial", "Helvetica"},
    {"Arial,Bold", "Helvetica-Bold"},
    {"Arial,BoldItalic", "Helvetica-BoldOblique"},
    {"Arial,Italic", "Helvetica-Oblique"},
    {"Arial-Bold", "Helvetica-Bold"},
    {"Arial-BoldItalic", "Helvetica-BoldOblique"},
    {"Arial-BoldItalicMT", "Helvetica-BoldOblique"},
    {"Arial-BoldMT", "Helvetica-Bold"},
    {"Arial-Italic", "Helvetica-Oblique"},
    {"Arial-ItalicMT", "Helvetica-Oblique"},
    {"ArialMT", "Helvetica"},
    {"Courier,Bold", "Courier-Bold"},
    {"Courier,BoldItalic", "Courier-BoldOblique"},
    {"Courier,Italic", "Courier-Oblique"},
    {"CourierNew", "Courier"},
    {"CourierNew,Bold", "Courier-Bold"},
    {"CourierNew,BoldItalic", "Courier-BoldOblique"},
    {"CourierNew,Italic", "Courier-Oblique"},
    {"CourierNew-Bold", "Courier-Bold"},
    {"CourierNew-BoldItalic", "Courier-BoldOblique"},
    {"CourierNew-Italic", "Courier-Oblique"},
    {"CourierNewPS-BoldItalicMT", "Courier-BoldOblique"},
    {"CourierNewPS-BoldMT", "Courier-Bold"},
    {"CourierNewPS-ItalicMT", "Courier-Oblique"},
    {"CourierNewPSMT", "Courier"},
    {"Helvetica,Bold", "Helvetica-Bold"},
    {"Helvetica,BoldItalic", "Helvetica-BoldOblique"},
    {"Helvetica,Italic", "Helvetica-Oblique"},
    {"Helvetica-BoldItalic", "Helvetica-BoldOblique"},
    {"Helvetica-Italic", "Helvetica-Oblique"},
    {"Symbol,Bold", "Symbol"},
    {"Symbol,BoldItalic", "Symbol"},
    {"Symbol,Italic", "Symbol"},
    {"TimesNewRoman", "Times-Roman"},
    {"TimesNewRoman,Bold", "Times-Bold"},
    {"TimesNewRoman,BoldItalic", "Times-BoldItalic"},
    {"TimesNewRoman,Italic", "Times-Italic"},
    {"TimesNewRoman-Bold", "Times-Bold"},
    {"TimesNewRoman-BoldItalic", "Times-BoldItalic"},
    {"TimesNewRoman-Italic", "Times-Italic"},
    {"TimesNewRomanPS", "Times-Roman"},
    {"TimesNewRomanPS-Bold", "Times-Bold"},
    {"TimesNewRomanPS-BoldItalic", "Times-BoldItalic"},
    {"TimesNewRomanPS-BoldItalicMT", "Times-BoldItalic"},
    {"TimesNewRomanPS-BoldMT", "Times-Bold"},
    {"TimesNewRomanPS-Italic", "Times-Italic"},
    {"TimesNewRomanPS-ItalicMT", "Times-Italic"},
    {"TimesNewRomanPSMT", "Times-Roman"},
    {"TimesNewRomanPSMT,Bold", "Times-Bold"},
    {"TimesNewRomanPSMT,BoldItalic", "Times-BoldItalic"},
    {"TimesNewRomanPSMT,Italic", "Times-Italic"},
};

// Indexed by (fixed pitch ? 0 : serif ? 8 : 4) + (bold ? 2 : 0) + (italic ? 1 : 0).
const int standardFontSubstitutes[12] = {
    0,  3,  1,  2,   // Courier, -Oblique, -Bold, -BoldOblique
    4,  7,  5,  6,   // Helvetica, -Oblique, -Bold, -BoldOblique
    12, 11, 9,  10,  // Times-Roman, -Italic, -Bold, -BoldItalic
};

// The bisection keeps lo at the last alias not greater than name, then requires an exact match:
// "Arial,Bold" gives "Helvetica-Bold". A name sorting before every alias leaves lo at 0 and fails
// the final strcmp. The table must stay in byte order, or entries become unreachable.
const char* standardFontAliasTarget(const char* name) {
  int lo = 0, hi = standardFontAliasCount;
  while (hi - lo > 1) {
    int mid = (lo + hi) / 2;
    if (strcmp(name, standardFontAliases[mid].alias) < 0)
      hi = mid;
    else
      lo = mid;
  }
  return strcmp(name, standardFontAliases[lo].alias) ? nullptr : standardFontAliases[lo].name;
}

// An exact, case-sensitive match against the standard names, after any alias has been resolved; -1
// when none matches.
int standardFontIndex(const char* name) {
  for (int i = 0; i < standardFontCount; ++i)
    if (!strcmp(standardFontTable[i].name, name)) return i;
  return -1;
}

// ----------------------------------------------------- numeric glyph names

namespace {

// What of a Type 1 program its encoding is read from: the header scan
// looks at 400 lines at most, which real programs keep within a few
// kilobytes.
constexpr int64_t kType1HeaderBytes = 256 * 1024;

bool isHexLetter(char c) { return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isHexDigit(char c) { return isdigit((unsigned char)c) || isHexLetter(c); }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A name that marks a font as using hexadecimal glyph names: "Cxx" or
// "xx" with at least one hexadecimal letter.
bool looksHexName(const char* s) {
  // Example: "C1F" and "1F" qualify, while "C12" and "12" do not (no hexadecimal letter). "a5"
  // also qualifies, which is why the digit counts in the constructor can veto the hexadecimal
  // reading.
  size_t n = strlen(s);
  if (n == 3 && isLetter(s[0]) && isHexDigit(s[1]) && isHexDigit(s[2]))
    return isHexLetter(s[1]) || isHexLetter(s[2]);
  if (n == 2 && isHexDigit(s[0]) && isHexDigit(s[1])) return isHexLetter(s[0]) || isHexLetter(s[1]);
  return false;
}

// A name of one letter and decimal digits: their count, else 0.
int letterDecimalDigits(const char* s) {
  // Example: "a48" gives 2, "a0" gives 1, and "a48x" and "a" give 0.
  if (!isLetter(s[0])) return 0;
  int n = 0;
  while (isDigit(s[1 + n])) ++n;
  return s[1 + n] ? 0 : n;
}

// Valid only for hexadecimal digits: OR with 0x20 lowercases a letter, so 'F' gives 15.
int hexValue(char c) { return isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

// Leading decimal digits of s.
int leadingDecimal(const char* s) {
  int v = 0;
  // Stops once v reaches 100000, so a long digit string cannot overflow the int.
  for (; isDigit(*s) && v < 100000; ++s) v = v * 10 + (*s - '0');
  return v;
}

}  // namespace

// Order matters. With hexNames, a letter and two hexadecimal digits are read in base 16, so "a48"
// gives 0x48 (72). Without hexNames, "a48" fails the leading-digits case, and the
// letter-then-digits case gives 48. "65" gives 65, "ab65" reads its digits from the third
// character (65), and other shapes give -1.
int numericGlyphNameValue(const char* s, bool hexNames) {
  int n = (int)strlen(s);
  if (hexNames && n == 3 && isLetter(s[0]) && isHexDigit(s[1]) && isHexDigit(s[2]))
    return (hexValue(s[1]) << 4) + hexValue(s[2]);
  if (hexNames && n == 2 && isHexDigit(s[0]) && isHexDigit(s[1])) return (hexValue(s[0]) << 4) + hexValue(s[1]);
  if (!hexNames && n >= 2 && n <= 4 && isDigit(s[0]) && isDigit(s[1])) return leadingDecimal(s);
  if (n >= 3 && n <= 5 && isDigit(s[1]) && isDigit(s[2])) return leadingDecimal(s + 1);
  if (n >= 4 && n <= 6 && isDigit(s[2]) && isDigit(s[3])) return leadingDecimal(s + 2);
  return -1;
}

// ------------------------------------------------------------ simple font

namespace {

// Allocated with new[] to match the delete[] in the destructor and in the Differences loop, which
// free only names whose encOwned_ entry is set.
char* copyName(const char* name) {
  size_t n = strlen(name);
  char* copy = new char[n + 1];
  memcpy(copy, name, n + 1);
  return copy;
}

// The code-to-glyph reading of a parsed TrueType program.
class FoFiCmapReader : public TrueTypeCmapReader {
public:
  // Adapts a parsed FoFiTrueType to the TrueTypeCmapReader interface without owning it. The reader
  // built by buildCodeToGlyphMap(const FoFiTrueType*) lives only for that call.
  explicit FoFiCmapReader(const FoFiTrueType* ff) : ff(ff) {}
  int cmapCount() const override { return ff->cmapCount(); }
  int cmapPlatform(int i) const override { return ff->cmapPlatform(i); }
  int cmapEncoding(int i) const override { return ff->cmapEncoding(i); }
  int mapCodeToGlyph(int i, uint32_t code) const override { return ff->mapCodeToGlyph(i, code); }
  int glyphForName(const char* name) const override { return ff->mapNameToGlyph(name); }

private:
  const FoFiTrueType* ff;
};

}  // namespace

uint16_t* Gfx8BitFont::buildCodeToGlyphMap(const FoFiTrueType* ff) const {
  return buildCodeToGlyphMap(FoFiCmapReader(ff));
}

Gfx8BitFont::Gfx8BitFont(XrefTable* xref, const char* tag, int idNum, int idGen, GString* name, int type,
                         PdfDict* fontDict)
    : GfxFont(tag, idNum, idGen, name, type) {
  for (int i = 0; i < 256; ++i) {
    enc_[i] = nullptr;
    encOwned_[i] = false;
    widths_[i] = 0;
  }

  // Aliases of the standard fonts ("Arial,Bold") read as their standard
  // names; the name as read stays the BaseFont name.
  if (name_) {
    // Spaces are dropped before the alias lookup, so "Times New Roman,Bold" finds
    // "TimesNewRoman,Bold" and becomes "Times-Bold".
    GString plain;
    for (int i = 0; i < name_->length(); ++i)
      if (name_->charAt(i) != ' ') plain.appendChar(name_->charAt(i));
    if (const char* target = standardFontAliasTarget(plain.cString())) name_ = new GString(target);
  }
  int stdIndex = name_ ? standardFontIndex(name_->cString()) : -1;
  // Standard metrics are stored in thousandths of text space, hence the 0.001 scale.
  auto setStandardMetrics = [&](int i) {
    const StandardFontInfo& sf = standardFontTable[i];
    ascent_ = 0.001 * sf.ascent;
    descent_ = 0.001 * sf.descent;
    for (int k = 0; k < 4; ++k) fontBBox_[k] = 0.001 * sf.bbox[k];
  };
  if (stdIndex >= 0) setStandardMetrics(stdIndex);

  readFontDescriptor(xref, fontDict);
  // The standard metrics are applied before the descriptor is read and again after it when nothing
  // is embedded. A non-embedded standard font therefore keeps the standard ascent, descent and box
  // over what readFontDescriptor set, while an embedded one keeps the descriptor's.
  if (stdIndex >= 0 && embeddedRef_.num < 0) setStandardMetrics(stdIndex);
  findExternalFontFile();

  ScopedObject obj;
  fontDict->lookup("FontMatrix", obj.get());
  if (obj->isArray()) {
    // Only numeric items replace entries, so a short or partly bad array leaves the remaining
    // entries as they were.
    for (int i = 0; i < 6 && i < obj->arrayCount(); ++i) {
      ScopedObject item;
      obj->arrayGet(i, item.get());
      if (item->isNumber()) fontMatrix_[i] = item->numberValue();
    }
  }
  obj.reset();

  // Type 3 glyphs are content streams. Their box, the CharProcs dictionary that charProc reads and
  // their resources are moved into members that the destructor releases.
  if (type_ == fontProgramType3) {
    fontDict->lookup("FontBBox", obj.get());
    if (obj->isArray()) {
      for (int i = 0; i < 4 && i < obj->arrayCount(); ++i) {
        ScopedObject item;
        obj->arrayGet(i, item.get());
        if (item->isNumber()) fontBBox_[i] = item->numberValue();
      }
    }
    obj.reset();
    fontDict->lookup("CharProcs", obj.get());
    if (obj->isDict()) obj->moveTo(&charProcs_);
    obj.reset();
    fontDict->lookup("Resources", obj.get());
    if (obj->isDict()) obj->moveTo(&resources_);
    obj.reset();
  }

  // Base encoding named by the dictionary.
  const char* const* base = nullptr;
  ScopedObject encObj;
  fontDict->lookup("Encoding", encObj.get());
  {
    ScopedObject baseName;
    if (encObj->isDict())
      encObj->dictLookup("BaseEncoding", baseName.get());
    else if (encObj->isName())
      encObj->copyTo(baseName.get());
    // Only these three names are matched; any other leaves base unset, so the program's encoding
    // or the fallbacks below decide. usesMacRoman_ later steers buildCodeToGlyphMap to the
    // Macintosh subtable.
    if (baseName->isNameEqual("MacRomanEncoding")) {
      base = macRomanEncodingNames;
      hasEncoding_ = true;
      usesMacRoman_ = true;
    } else if (baseName->isNameEqual("WinAnsiEncoding")) {
      base = winAnsiEncodingNames;
      hasEncoding_ = true;
    } else if (baseName->isNameEqual("MacExpertEncoding")) {
      base = macExpertEncodingNames;
      hasEncoding_ = true;
    }
  }

  // The font program's own encoding (Type 1 and CFF programs), from the
  // external file or else the embedded one. An embedded program is decoded
  // once per document load: another font of the same stream finds it in the
  // document's program cache, and so does the raster device.
  bool fromProgram = false;
  std::unique_ptr<uint8_t[]> programBytes;
  const uint8_t* program = nullptr;
  int len = 0;
  std::unique_ptr<FoFiType1> type1;
  std::unique_ptr<FoFiType1C> type1c;
  FontProgramCache* programs = nullptr;
  if (type_ == fontProgramType1 || type_ == fontProgramType1C) {
    // An external file takes precedence and is parsed from disk. Only an embedded program is
    // looked up in the cache or decoded.
    if (!externalFile_ && embeddedRef_.num >= 0) {
      programs = FontProgramCache::forDocument(xref);
      program = programs ? programs->find(embeddedRef_, &len) : nullptr;
      if (!program && type_ == fontProgramType1) {
        // A Type 1 program's encoding and name stand in its clear text, the
        // header lines the scan reads: only their bytes are decoded (a
        // stream padded out by its filter costs no more). A program cut
        // there is not kept for the raster device, which reads its own.
        bool whole = false;
        programBytes.reset(readEmbeddedFontPrefix(xref, &len, kType1HeaderBytes, &whole));
        programBytesRead_ = len;
        program = programBytes.get();
        // Clearing programs keeps the partial bytes from being stored by the put further down.
        if (!whole) programs = nullptr;
      } else if (!program) {
        // A stream that decodes past any simple font's program (a Flate
        // bomb) is not decoded further: it gives no encoding.
        constexpr int64_t maxProgramBytes = int64_t(64) << 20;
        // Once the document's wasted decoding reaches wasteLimit, readBound cuts the bound to
        // minReadBytes, so each further oversized stream costs 64 KiB instead of 64 MiB.
        const int64_t bound = programs ? programs->readBound(maxProgramBytes) : maxProgramBytes;
        bool tooLarge = false;
        programBytes.reset(readEmbeddedFontFile(xref, &len, bound, &tooLarge));
        programBytesRead_ = len;
        // A stream that ran past the bound records as read the smaller of the bound and what
        // plausibleProgramBytes gives for its stored length. That amount is charged as waste.
        if (tooLarge) {
          programBytesRead_ = std::min(bound, plausibleProgramBytes(embeddedFontStoredLength(xref)));
          if (programs) programs->noteWasted(programBytesRead_);
        }
        program = programBytes.get();
      }
    }
    const char* fontName = nullptr;
    const char* const* programEnc = nullptr;
    if (type_ == fontProgramType1) {
      if (externalFile_)
        type1.reset(FoFiType1::loadFromFile(externalFile_->cString()));
      else if (program)
        type1.reset(FoFiType1::loadFromBuffer(reinterpret_cast<const char*>(program), len));
      if (type1) {
        fontName = type1->fontName();
        programEnc = type1->encodingNames();
      }
    } else {
      if (externalFile_)
        type1c.reset(FoFiType1C::loadFromFile(externalFile_->cString()));
      else if (program)
        type1c.reset(FoFiType1C::loadFromBuffer(reinterpret_cast<const char*>(program), len));
      if (type1c) {
        fontName = type1c->fontName();
        programEnc = type1c->encodingNames();
      }
    }
    // A name read from the program replaces any earlier embedded name.
    if (fontName) {
      delete embeddedName_;
      embeddedName_ = new GString(fontName);
    }
    // The dictionary's named encoding wins over the program's. fromProgram records that the names
    // came from the program; both the copying below and encodingKind_ depend on it.
    if (!base && programEnc) {
      base = programEnc;
      fromProgram = true;
    }
  }

  if (!base) {
    // Fallback order: a non-embedded standard font uses its own table's encoding (Symbol and
    // ZapfDingbats have their own), a TrueType font uses WinAnsi, and anything else uses the
    // standard encoding. Only the first sets hasEncoding_.
    if (stdIndex >= 0 && embeddedRef_.num < 0) {
      base = standardFontTable[stdIndex].encoding;
      hasEncoding_ = true;
    } else if (type_ == fontProgramTrueType) {
      base = winAnsiEncodingNames;
    } else {
      base = standardEncodingNames;
    }
  }
  for (int i = 0; i < 256; ++i) {
    // Program names are copied because the parsers that own them are released below. Table names
    // are static and only referenced.
    if (fromProgram && base[i]) {
      enc_[i] = copyName(base[i]);
      encOwned_[i] = true;
    } else {
      enc_[i] = base[i];
    }
  }
  // A CFF program's own encoding leaves codes unnamed that the standard
  // encoding names.
  if (type_ == fontProgramType1C && fromProgram && (externalFile_ || embeddedRef_.num >= 0)) {
    for (int i = 0; i < 256; ++i)
      if (!enc_[i]) enc_[i] = standardEncodingNames[i];
  }
  // The names are copied: the parsers are done with the program, which
  // waits in the cache for the raster device.
  type1.reset();
  type1c.reset();
  // The bytes go to the cache only when this call decoded them in full and a cache exists;
  // otherwise the unique_ptr frees them when the constructor ends. A program found in the cache is
  // not put again.
  if (programBytes && programs) programs->put(embeddedRef_, programBytes.release(), len);

  // Differences.
  if (encObj->isDict()) {
    ScopedObject diffs;
    encObj->dictLookup("Differences", diffs.get());
    if (diffs->isArray()) {
      hasEncoding_ = true;
      // An integer sets the next code, and each name takes the current code and advances it: [32
      // /space /exclam 65 /A] names 32, 33 and 65. Codes outside 0..255 are skipped but still
      // counted, and the INT32_MAX check keeps ++code from overflowing.
      int code = 0;
      for (int i = 0; i < diffs->arrayCount(); ++i) {
        ScopedObject item;
        diffs->arrayGet(i, item.get());
        if (item->isInt()) {
          code = item->intValue();
        } else if (item->isName()) {
          if (code >= 0 && code <= 255) {
            // A name already owned here is freed before its slot is replaced.
            if (encOwned_[code]) delete[] enc_[code];
            enc_[code] = copyName(item->nameValue());
            encOwned_[code] = true;
          }
          if (code < INT32_MAX) ++code;
        }
      }
    }
  }

  // Code to Unicode from the glyph names.
  uint32_t values[256] = {};
  bool missing[256] = {};
  // Codes named as ligatures ("uni00660069"): their values are set after the
  // font's ToUnicode map is merged, where it leaves them unmapped.
  bool ligature[256] = {};
  bool anyMissing = false, anyLigature = false, hexNames = false;
  // Names of one letter and a decimal number of one and of two or more
  // digits ("a5", "a48", dvips's bitmap fonts number their glyphs a0 to
  // a255), or of three, count codes in decimal: "a0" and "b1" only look like
  // two hexadecimal digits, and read so "a48" gave 'H' for the digit 0.
  bool oneDigit = false, moreDigits = false, threeDigits = false;
  for (int code = 0; code < 256; ++code) {
    const char* n = enc_[code];
    if (!n) continue;
    uint32_t u[ToUnicodeTable::maxValues];
    const int nu = theEngineSettings ? theEngineSettings->unicodesForGlyphName(n, u, ToUnicodeTable::maxValues) : 0;
    // A name with several values, such as a ligature, is left until after the ToUnicode merge. A
    // name with none that is not .notdef is marked missing, and its shape feeds the choice between
    // a hexadecimal and a decimal reading.
    if (nu > 1) {
      ligature[code] = anyLigature = true;
      continue;
    }
    values[code] = nu ? u[0] : 0;
    if (!nu && strcmp(n, ".notdef")) {
      missing[code] = true;
      anyMissing = true;
      if (looksHexName(n)) hexNames = true;
      const int digits = letterDecimalDigits(n);
      oneDigit |= digits == 1;
      moreDigits |= digits >= 2;
      threeDigits |= digits == 3;
    }
  }
  // Example: a font naming codes "a5" and "a48" has both one-digit and two-digit names, so
  // hexNames is cleared and "a48" reads as 48, not 0x48.
  if (threeDigits || (oneDigit && moreDigits)) hexNames = false;
  if (anyMissing && theEngineSettings) {
    if (theEngineSettings->getMapNumericGlyphNames()) {
      for (int code = 0; code < 256; ++code) {
        if (!missing[code]) continue;
        // Without hexNames, "g65" gives 65 ('A'). With hexNames, "C0A" gives 10, which is refused
        // below because it is under 32.
        int v = numericGlyphNameValue(enc_[code], hexNames);
        // A number below 32 (or 127) names a code with no character:
        // read as text it was a line feed or form feed in mid-line.
        if (v >= 0x20 && v <= 255 && v != 0x7F) values[code] = (uint32_t)v;
      }
    } else if (theEngineSettings->getMapUnnamedCodesToSelf()) {
      // This branch runs only when numeric names are not being mapped. Codes still without a value
      // map to themselves, except ligatures, which the ToUnicode merge and the loop below handle.
      for (int code = 0; code < 256; ++code)
        if (!values[code] && !ligature[code]) values[code] = (uint32_t)code;
    }
  }
  toUnicode_ = ToUnicodeTable::fromCodeValues(values);
  readToUnicode(fontDict, 8, toUnicode_);
  // anyLigature can be true only if theEngineSettings was non-null in the naming loop, and the
  // call inside relies on that. A ligature code that ToUnicode mapped keeps that mapping.
  for (int code = 0; anyLigature && code < 256; ++code) {
    uint32_t u[ToUnicodeTable::maxValues];
    if (!ligature[code] || toUnicode_->lookup((uint32_t)code, u, ToUnicodeTable::maxValues)) continue;
    const int nu = theEngineSettings->unicodesForGlyphName(enc_[code], u, ToUnicodeTable::maxValues);
    toUnicode_->setMapping((uint32_t)code, u, nu);
  }

  if (name_ && theEngineSettings) {
    // When the settings supply a Unicode-to-Unicode table for this font name, a new table is built
    // that maps each code's first value through it. Codes whose value that table lacks end up
    // unmapped, and both the lookup table and the old table are released.
    if (ToUnicodeTable* utu = theEngineSettings->getUnicodeToUnicode(name_)) {
      uint32_t none[256] = {};
      ToUnicodeTable* table = ToUnicodeTable::fromCodeValues(none);
      for (int code = 0; code < 256; ++code) {
        uint32_t u[ToUnicodeTable::maxValues];
        if (toUnicode_->lookup((uint32_t)code, u, ToUnicodeTable::maxValues) > 0) {
          uint32_t v[ToUnicodeTable::maxValues];
          int nv = utu->lookup(u[0], v, ToUnicodeTable::maxValues);
          if (nv > 0) table->setMapping((uint32_t)code, v, nv);
        }
      }
      utu->release();
      toUnicode_->release();
      toUnicode_ = table;
    }
  }

  // Widths.
  for (int i = 0; i < 256; ++i) widths_[i] = missingWidth_ * 0.001;
  int first = 0, last = 255;
  obj.reset();
  fontDict->lookup("FirstChar", obj.get());
  if (obj->isInt()) first = obj->intValue();
  // An out-of-range FirstChar or LastChar falls back to the full 0..255.
  if (first < 0 || first > 255) first = 0;
  obj.reset();
  fontDict->lookup("LastChar", obj.get());
  if (obj->isInt()) last = obj->intValue();
  if (last < 0 || last > 255) last = 255;
  obj.reset();
  // Type 3 widths are in glyph space and scale by FontMatrix[0]; other fonts use thousandths.
  double scale = type_ == fontProgramType3 ? fontMatrix_[0] : 0.001;
  fontDict->lookup("Widths", obj.get());
  if (obj->isArray()) {
    // The font is marked fixed-pitch, then unmarked as soon as a width differs from FirstChar's. A
    // short array pulls last in: FirstChar 32 with 10 widths ends at 41.
    flags_ |= fontFlagFixedPitch;
    int n = obj->arrayCount();
    if (n < last - first + 1) last = first + n - 1;
    for (int code = first; code <= last; ++code) {
      ScopedObject item;
      obj->arrayGet(code - first, item.get());
      if (item->isNumber()) widths_[code] = item->numberValue() * scale;
      if (widths_[code] != widths_[first]) flags_ &= ~fontFlagFixedPitch;
    }
  } else {
    // Without Widths, the widths come from a standard font: the one named, or else the substitute
    // chosen by the flags. For example, serif, bold and italic give 8 + 2 + 1 = 11, which is entry
    // 10, Times-BoldItalic.
    int widthFont = stdIndex;
    if (widthFont < 0) {
      int i = (flags_ & fontFlagFixedPitch) ? 0 : (flags_ & fontFlagSerif) ? 8 : 4;
      if (flags_ & fontFlagBold) i += 2;
      if (flags_ & fontFlagItalic) i += 1;
      widthFont = standardFontSubstitutes[i];
    }
    if (const NameCodeHash* table = standardFontWidthTable(widthFont)) {
      uint16_t w;
      // Code 32 gets the space width first; any code whose name the table knows then overwrites
      // its default, code 32 included.
      if (table->lookup("space", &w)) widths_[32] = 0.001 * w;
      for (int code = 0; code < 256; ++code)
        if (enc_[code] && table->lookup(enc_[code], &w)) widths_[code] = 0.001 * w;
    }
  }

  // A font with neither a dictionary encoding nor a program encoding leaves encodingKind_
  // unchanged.
  if (hasEncoding_ && fromProgram)
    encodingKind_ = fontEncodingBuiltinWithDifferences;
  else if (hasEncoding_)
    encodingKind_ = fontEncodingFromDict;
  else if (fromProgram)
    encodingKind_ = fontEncodingBuiltin;
  ok_ = true;
}

Gfx8BitFont::~Gfx8BitFont() {
  // Only names allocated here are freed; the rest point into static tables.
  for (int i = 0; i < 256; ++i)
    if (encOwned_[i]) delete[] enc_[i];
  if (toUnicode_) toUnicode_->release();
  charProcs_.release();
  resources_.release();
}

int Gfx8BitFont::nextChar(const uint8_t* s, int len, int* code, uint32_t* u, int uSize, int* uLen, double* dx,
                          double* dy, double* originX, double* originY) const {
  // Each code is one byte, so exactly one byte is consumed. The advance is the code's width with
  // no vertical move, and an empty string consumes nothing.
  if (len < 1) return 0;
  int c = s[0];
  *code = c;
  *uLen = toUnicode_ ? toUnicode_->lookup((uint32_t)c, u, uSize) : 0;
  *dx = widths_[c];
  *dy = *originX = *originY = 0;
  return 1;
}

PdfObject* Gfx8BitFont::charProc(int code, PdfObject* out) const {
  out->release();
  // The code's glyph name is looked up in CharProcs. A code out of range, an unnamed code or a
  // font without CharProcs gives a null object.
  const char* n = (code >= 0 && code < 256) ? enc_[code] : nullptr;
  if (n && charProcs_.isDict()) {
    charProcs_.dictLookup(n, out);
    return out;
  }
  out->makeNull();
  return out;
}

// --------------------------------------------------- TrueType glyph map

uint16_t* Gfx8BitFont::buildCodeToGlyphMap(const TrueTypeCmapReader& ff) const {
  // The caller owns the returned new[] array of 256 glyph ids, where 0 means no glyph was found.
  uint16_t* map = new uint16_t[256];
  for (int i = 0; i < 256; ++i) map[i] = 0;
  int unicodeCmap = -1, macRomanCmap = -1, symbolCmap = -1;
  int n = ff.cmapCount();
  for (int i = 0; i < n; ++i) {
    int platform = ff.cmapPlatform(i), encoding = ff.cmapEncoding(i);
    // A later subtable of a kind replaces an earlier one, and platform 0 counts as Unicode
    // whatever its encoding.
    if ((platform == 3 && encoding == 1) || platform == 0)
      unicodeCmap = i;
    else if (platform == 1 && encoding == 0)
      macRomanCmap = i;
    else if (platform == 3 && encoding == 0)
      symbolCmap = i;
  }
  // The platform of the last subtable decides below whether the direct mapping is tried at all.
  int closingPlatform = n > 0 ? ff.cmapPlatform(n - 1) : -1;
  auto glyph = [&](int cmap, uint32_t c) -> int { return cmap < 0 ? 0 : ff.mapCodeToGlyph(cmap, c); };

  enum { byNames, byUnicode, direct } how;
  int cmap = -1;
  // With an encoding, a MacRoman encoding on a Macintosh subtable maps names through Mac codes;
  // otherwise a Unicode subtable maps by Unicode. Symbolic or serif fonts with a symbol subtable,
  // and symbolic fonts with a Macintosh one, take codes directly. The rest map names through Mac
  // codes, possibly with no subtable. Without an encoding, codes go straight into the symbol, the
  // Macintosh or the first subtable.
  if (hasEncoding_) {
    if (usesMacRoman_ && macRomanCmap >= 0) {
      how = byNames;
      cmap = macRomanCmap;
    } else if (unicodeCmap >= 0) {
      how = byUnicode;
      cmap = unicodeCmap;
    } else if ((flags_ & fontFlagSymbolic) && symbolCmap >= 0) {
      how = direct;
      cmap = symbolCmap;
    } else if ((flags_ & fontFlagSerif) && symbolCmap >= 0) {
      how = direct;
      cmap = symbolCmap;
    } else if ((flags_ & fontFlagSymbolic) && macRomanCmap >= 0) {
      how = direct;
      cmap = macRomanCmap;
    } else {
      how = byNames;
      cmap = macRomanCmap;
    }
  } else {
    how = direct;
    cmap = symbolCmap >= 0 ? symbolCmap : macRomanCmap >= 0 ? macRomanCmap : (n > 0 ? 0 : -1);
  }

  if (how == byNames) {
    for (int code = 0; code < 256; ++code) {
      if (!enc_[code] || !theEngineSettings) continue;
      int m = theEngineSettings->macRomanCodeForName(enc_[code]);
      // 0 means the name has no Mac code, which leaves the glyph to the name fallback at the end.
      if (m) map[code] = (uint16_t)glyph(cmap, (uint32_t)m);
    }
  } else if (how == byUnicode) {
    for (int code = 0; code < 256; ++code) {
      // A variant's name ("one.superior", "f_i") reads as its base
      // character's text, but its own glyph is the one named so.
      const char* n = enc_[code];
      // Example: "one.superior" is looked up as a glyph name before it would be read as the text
      // of "one". A name starting with '.', such as ".notdef", skips this.
      if (n && n[0] != '.' && (strchr(n, '.') || strchr(n, '_'))) {
        if (const int g = ff.glyphForName(n)) {
          map[code] = (uint16_t)g;
          continue;
        }
      }
      uint32_t u = 0;
      if (enc_[code] && theEngineSettings) u = (uint32_t)theEngineSettings->unicodeForGlyphName(enc_[code]);
      // When the name gives no Unicode value, the code's first ToUnicode value is used.
      if (!u && toUnicode_) {
        uint32_t vals[ToUnicodeTable::maxValues];
        if (toUnicode_->lookup((uint32_t)code, vals, ToUnicodeTable::maxValues) > 0) u = vals[0];
      }
      if (u) map[code] = (uint16_t)glyph(cmap, u);
    }
  } else if (symbolCmap < 0 || closingPlatform == 3) {
    for (int code = 0; code < 256; ++code) {
      int g = glyph(cmap, (uint32_t)code);
      if (!g) g = glyph(cmap, 0xF000u + (uint32_t)code);
      map[code] = (uint16_t)g;
    }
  }

  // Any code still without a glyph falls back to the program's glyph named in enc_.
  for (int code = 0; code < 256; ++code)
    if (!map[code] && enc_[code]) map[code] = (uint16_t)ff.glyphForName(enc_[code]);
  return map;
}
