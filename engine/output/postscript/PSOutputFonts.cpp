// PostScript output: font resources. Every font of the pages' resources is
// defined once during the document set-up under the name /F<num>_<gen>
// that the text operators select: from its embedded or external program
// (converted where the printer cannot read it as it is) or, without one,
// from a resident standard font scaled to the font's widths.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "engine/core/base/GString.h"
#include "engine/core/object/PdfObject.h"
#include "engine/core/object/XrefTable.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/textmap/DisplayFontParam.h"
#include "engine/core/textmap/EngineSettings.h"
#include "engine/graphics/ContentInterpreter.h"
#include "engine/graphics/GfxObjectUtil.h"
#include "engine/graphics/font/GfxFont.h"
#include "engine/graphics/fontfile/FoFiTrueType.h"
#include "engine/graphics/fontfile/FoFiType1C.h"
#include "engine/graphics/fontfile/FoFiType1Program.h"
#include "engine/output/postscript/PSOutputDev.h"

namespace {

// The font writers escape the name they are given as the device does: they
// get it back unescaped, so that the program defines the very name the
// page's font refers to (not "Times#2320New" for "Times#20New").
std::string writerName(const GString* psName) {
  std::string raw;
  const char* p = psName->cString();
  const int n = psName->length();
  auto hex = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
  for (int i = 0; i < n; ++i) {
    if (p[i] == '#' && i + 2 < n && hex(p[i + 1]) >= 0 && hex(p[i + 2]) >= 0) {
      raw += (char)(hex(p[i + 1]) << 4 | hex(p[i + 2]));
      i += 2;
    } else {
      raw += p[i];
    }
  }
  return raw;
}

const char* const kStandard14[] = {"Courier",      "Courier-Bold",     "Courier-Oblique",   "Courier-BoldOblique",
                                   "Helvetica",    "Helvetica-Bold",   "Helvetica-Oblique", "Helvetica-BoldOblique",
                                   "Symbol",       "Times-Roman",      "Times-Bold",        "Times-Italic",
                                   "Times-BoldItalic", "ZapfDingbats"};

struct Substitute {
  const char* name;
  double mWidth;
};
const Substitute kSubstitutes[12] = {
    {"Helvetica", 0.833},   {"Helvetica-Oblique", 0.833}, {"Helvetica-Bold", 0.889},
    {"Helvetica-BoldOblique", 0.889}, {"Times-Roman", 0.788}, {"Times-Italic", 0.722},
    {"Times-Bold", 0.833},  {"Times-BoldItalic", 0.778},  {"Courier", 0.6},
    {"Courier-Oblique", 0.6}, {"Courier-Bold", 0.6},      {"Courier-BoldOblique", 0.6}};

// The CDevProc of a CID font's program: the metrics defined as _cdx just
// before it (bound at definition), and the scale from text space to the
// glyph space that gs hands the procedure (the program's; units of the em
// for TrueType outlines). Descendants of a Type 0 font turn their glyph
// name (cXX) into the CID from their first one ({0:d}, the scale {1:.8g}).
const char* const kCidFontMetrics = "/CDevProc [ /_cdx load aload pop {0:.8g} /_cdw load /exec load ] cvx def\n";
const char* const kCidType2Metrics = "/CDevProc [ /_cdx load aload pop 1 /_cdw load /exec load ] cvx def\n";
const char* const kType1DescendantMetrics =
    "/CDevProc [ {0:d} /_cdn load /exec load /_cdx load aload pop {1:.8g} /_cdw load /exec load ] cvx def\n";
const char* const kType42DescendantMetrics =
    "/CDevProc [ {0:d} /_cdn load /exec load /_cdx load aload pop 1 /_cdw load /exec load ] cvx def\n";

// Larger files are not taken as substitutes.
constexpr size_t maxSubstituteFileBytes = 16u << 20;

void writeToDevice(void* data, const char* bytes, int length) {
  static_cast<PSOutputDev*>(data)->printBytes(bytes, length);
}

struct Buffer {
  uint8_t* p = nullptr;
  int len = 0;
  ~Buffer() { delete[] p; }
};

// A CID font's metrics as the procedure set's CDevProc body (_cdw) takes
// them: "[ H dw V D ]" in text space, H the widths [first last w ...]
// (W), dw the default (DW), V the vertical metrics [first last w1y vx vy
// ...] (W2), D the default [w1y vy] (DW2), ranges in the order the raster
// device searches them. Arrays are filled 400 numbers at a time (a
// printer's operand stack may hold only 500 objects); an array holds at
// most 65535, ranges past that take the default.
double finite(double v) { return std::isfinite(v) ? v : 0; }

std::string cidMetricsArray(const GfxCIDFont* cid) {
  GString r("[ ");
  std::vector<GfxCIDFont::WidthRange> h(cid->widthRanges(), cid->widthRanges() + cid->widthRangeCount());
  bool apart = true;
  for (size_t k = 0; k < h.size(); ++k)
    apart = apart && h[k].first <= h[k].last && (k == 0 || h[k].first > h[k - 1].last);
  if (apart) {
    // Separate ranges: neighbours of one width join, the default's go.
    std::vector<GfxCIDFont::WidthRange> joined;
    for (const auto& w : h) {
      if (w.width == cid->defaultWidth()) continue;
      if (!joined.empty() && joined.back().width == w.width && (int64_t)joined.back().last + 1 == w.first)
        joined.back().last = w.last;
      else
        joined.push_back(w);
    }
    h.swap(joined);
  }
  const int nh = (int)std::min<size_t>(h.size(), 21845);
  r.appendFormat("{0:d} array", 3 * nh);
  for (int k = 0; k < nh; ++k) {
    if (k % 130 == 0) r.appendFormat(" dup {0:d} [", 3 * k);
    appendPSFormat(&r, " {0:d} {1:d} {2:.6g}", h[k].first, h[k].last, finite(h[k].width));
    if (k % 130 == 129 || k == nh - 1) r.appendCStr(" ] putinterval");
  }
  appendPSFormat(&r, " {0:.6g} ", finite(cid->defaultWidth()));
  const int nv = std::min(cid->verticalRangeCount(), 13107);
  r.appendFormat("{0:d} array", 5 * nv);
  for (int k = 0; k < nv; ++k) {
    if (k % 80 == 0) r.appendFormat(" dup {0:d} [", 5 * k);
    const GfxCIDFont::VerticalRange& v = cid->verticalRanges()[k];
    appendPSFormat(&r, " {0:d} {1:d} {2:.6g} {3:.6g} {4:.6g}", v.first, v.last, finite(v.advance), finite(v.originX),
                   finite(v.originY));
    if (k % 80 == 79 || k == nv - 1) r.appendCStr(" ] putinterval");
  }
  appendPSFormat(&r, " [ {0:.6g} {1:.6g} ] ]", finite(cid->defaultVerticalAdvance()),
                 finite(cid->defaultVerticalOriginY()));
  return r.cString();
}

}  // namespace

void PSOutputDev::setupFonts(PdfDict* resources) {
  if (!firstResourceWalk(resources, "Font", ResourceWalk::fonts)) return;
  ScopedObject fontDictRaw, fontDict;
  resources->lookupRaw("Font", fontDictRaw.get());
  resources->lookup("Font", fontDict.get());
  if (!fontDict->isDict()) return;
  PdfRef ref{-1, -1};
  if (fontDictRaw->isRef()) ref = fontDictRaw->refValue();
  FontDictionary fonts(xref, fontDictRaw->isRef() ? &ref : nullptr, fontDict->dictValue());
  setupEntriesExamined += fonts.count();
  for (int i = 0; i < fonts.count(); ++i) {
    if (GfxFont* font = fonts.font(i)) prepareFont(font, resources);
  }
}

void PSOutputDev::prepareFont(GfxFont* font, PdfDict* callerResources) {
  const std::pair<int, int> id(font->idNum(), font->idGen());
  if (!fontsDefined.insert(psRefKey(id.first, id.second)).second) return;
  // A Type 3 font is an item of the set-up from its program to the
  // definition the page selects; a font with a program is one from what
  // defines it from the program (an item of its own) on.
  bool t3Item = false;
  struct ItemEnd {
    PSOutputDev* dev;
    const bool* open;
    ~ItemEnd() {
      if (*open) dev->endSetupItem();
    }
  } itemEnd{this, &t3Item};

  GlyphNaming naming = GlyphNaming::raw;
  FontUse use;
  std::unique_ptr<GString> psName(embedFontProgram(font, &naming, &use));
  auto beginFontItem = [&] {
    if (use.program < 0 || t3Item) return;
    t3Item = beginSetupItem({SetupKind::font, id.first, id.second});
    if (!t3Item) return;
    noteUse({SetupKind::fontFile, use.program, 0});
    if (use.definer.first >= 0) noteUse({SetupKind::font, use.definer.first, use.definer.second});
    if (use.leftOut) abandon("its font program had no room in the set-up");
    else printText(use.derived.c_str());
  };
  if (font->type() == fontProgramType3 && !font->isCIDFont()) {
    // A font matrix that maps every glyph to a point: the raster device
    // draws nothing, and the interpreter stops the job at setcharwidth.
    const double* m = font->fontMatrix();
    const double det = m[0] * m[3] - m[1] * m[2];
    if (det == 0 || !std::isfinite(det)) {
      fontsUndefined.push_back(id);
      return;
    }
    psName.reset(new GString());
    psName->appendFormat("T3_{0:d}_{1:d}", id.first, id.second);
    // Its glyph procedures are keyed by the names as printPsName writes them.
    naming = GlyphNaming::escaped;
    // Its own resources first (resources of the set-up in their own right),
    // then the font as one item: the program and the font the page selects.
    Gfx8BitFont* font8 = static_cast<Gfx8BitFont*>(font);
    PdfDict* resources = font8->type3Resources();
    if (resources) {
      const bool was = inType3;
      inType3 = true;
      setupResources(resources, 1);
      inType3 = was;
    }
    t3Item = beginSetupItem({SetupKind::font, id.first, id.second});
    defineType3Font(font8, psName.get(), resources ? resources : callerResources);
  }
  if (font->isCIDFont()) {
    if (!psName) {
      // No resource: its text is skipped rather than sent to a missing font.
      fontsUndefined.push_back(id);
      return;
    }
    beginFontItem();
    printFormatted(level >= psLevel3 ? "/F{0:d}_{1:d} /{2:t} {3:d} _mfc\n" : "/F{0:d}_{1:d} /{2:t} {3:d} _mfu\n",
                   id.first, id.second, psName.get(), font->writingMode());
    return;
  }

  Gfx8BitFont* font8 = static_cast<Gfx8BitFont*>(font);
  const char* const* enc = font8->encodingNames();
  const char* base = nullptr;
  double xs = 1, ys = 1;
  if (!psName) {
    const GString* name = font->name();
    for (const char* std14 : kStandard14)
      if (name && std::strcmp(name->cString(), std14) == 0) base = std14;
    if (!base) {
      const int flags = font->flags();
      int index = (flags & fontFlagFixedPitch) ? 8 : (flags & fontFlagSerif) ? 4 : 0;
      if (flags & fontFlagBold) index += 2;
      if (flags & fontFlagItalic) index += 1;
      base = kSubstitutes[index].name;
      double mWidth = 0;
      for (int c = 0; c < 256; ++c) {
        if (enc && enc[c] && std::strcmp(enc[c], "m") == 0) {
          mWidth = font8->width(c);
          break;
        }
      }
      xs = mWidth / kSubstitutes[index].mWidth;
      if (!(xs >= 0.1)) xs = 1;
    }
  }
  // The settings' display font, as the raster device takes it: the one of
  // the font's own name, else the one of the resident name (the standard
  // fonts' substitutes); each file is sent once per job (a TrueType file's
  // further fonts get their own glyph maps over the first one's program).
  EngineSettings* settings = theEngineSettings;
  if (!psName && base && font->type() != fontProgramType3 && settings) {
    GString baseName(base);
    DisplayFontParam* dp = nullptr;
    if (font->name() && std::strcmp(font->name()->cString(), base) != 0) dp = settings->findDisplayFont(font->name());
    const bool ownName = dp && dp->path;
    if (!ownName) dp = settings->findDisplayFont(&baseName);
    if (dp && dp->path && dp->name) {
      psName.reset(writeDisplayFont(font8, dp, dp->name->cString(), &naming, &use));
      // The font's own file is drawn unscaled.
      if (psName && ownName) xs = 1;
    }
  }
  beginFontItem();
  if (psName && base) printFormatted("/F{0:d}_{1:d} /{2:t} {3:.4g} {4:.4g}\n", id.first, id.second, psName.get(), xs, ys);
  else if (psName) printFormatted("/F{0:d}_{1:d} /{2:t} 1 1\n", id.first, id.second, psName.get());
  else printFormatted("/F{0:d}_{1:d} /{2:s} {3:.4g} {4:.4g}\n", id.first, id.second, base, xs, ys);
  for (int c = 0; c < 256; ++c) {
    if (c % 8 == 0) printText(c == 0 ? "[ " : "  ");
    char buf[8];
    const char* n = enc ? enc[c] : nullptr;
    if (naming == GlyphNaming::codes) {
      std::snprintf(buf, sizeof buf, "c%02x", c);
      n = buf;
    } else if (c == 32 && (!n || std::strcmp(n, ".notdef") == 0)) {
      n = "space";
    } else if (!n) {
      n = ".notdef";
    }
    if (naming == GlyphNaming::raw) {
      printRawGlyphName(n);
    } else {
      printChar('/');
      printPsName(n);
    }
    printText(c == 255 ? "]\n" : c % 8 == 7 ? "\n" : " ");
  }
  printText("_mf\n");
  // A program has widths of its own (a resident or substituted one always,
  // an embedded one often): the glyphs advance by the document's, as the
  // raster device places them (the text operator would spread the
  // difference evenly over the string). Type 3 glyphs advance by them
  // already.
  if (font->type() != fontProgramType3) {
    printFormatted("/F{0:d}_{1:d} [", id.first, id.second);
    for (int c = 0; c < 256; ++c) {
      const double w = font8->width(c);
      printFormatted(c % 16 == 15 ? "{0:.4g}\n" : "{0:.4g} ", std::isfinite(w) ? w : 0.0);
    }
    printText("] _mw\n");
  }
}

// ------------------------------------------------------------ font programs

namespace {

// The CharStrings of a Type 42 font as FoFiTrueType::writeType42 writes
// them for the encoding (null: c00 to cff) and the code-to-glyph map, as a
// dictionary left on the stack: what a further font of the program takes
// in place of the first one's.
std::string type42CharStrings(const FoFiTrueType& ff, const char* const* enc, const uint16_t* map) {
  GString s("257 dict dup begin\n/.notdef 0 def\n");
  if (ff.cmapCount() > 0) {
    for (int i = 255; i >= 0; --i) {
      GString name;
      if (enc) {
        if (!enc[i] || std::strcmp(enc[i], ".notdef") == 0) continue;
        appendPSName(&name, enc[i]);
      } else {
        name.appendFormat("c{0:02x}", i);
      }
      const int g = map ? map[i] : 0;
      if (g > 0 && g < ff.glyphCount()) {
        s.appendChar('/');
        s.appendString(&name);
        s.appendFormat(" {0:d} def\n", g);
      }
    }
  }
  s.appendCStr("end ");
  return s.cString();
}

// A CIDFontType 2 font's CIDCount and CIDMap for a CID-to-glyph map (null:
// the identity over count glyphs) as operands: one string of two bytes a
// CID, or an array of such strings where one string cannot hold them all,
// or 0 (the CID is the glyph).
std::string cidMapOperands(const uint16_t* map, int count) {
  GString s;
  s.appendFormat("{0:d} ", count);
  if (!map) {
    s.appendCStr("0 ");
    return s.cString();
  }
  auto lines = [&](int from, int to) {
    for (int i = from; i < to; i += 16) {
      s.appendCStr("  ");
      for (int j = i; j < i + 16 && j < to; ++j) s.appendFormat("{0:02x}{1:02x}", map[j] >> 8, map[j] & 0xff);
      s.appendChar('\n');
    }
  };
  if (count <= 32767) {
    s.appendCStr("<\n");
    lines(0, count);
    s.appendCStr("> ");
  } else {
    s.appendCStr("[");
    for (int i = 0; i < count; i += 32752) {
      s.appendCStr("<\n");
      lines(i, std::min(count, i + 32752));
      s.appendCStr("  >");
    }
    s.appendCStr("\n] ");
  }
  return s.cString();
}

}  // namespace

int64_t PSOutputDev::programRoom() const {
  // A program that decodes to more than an item may take is not written
  // whole anyway (its text is at least as long); where nothing is left out
  // of the set-up, the largest page's cap.
  const double room = std::min(itemRoom(), maxPageJobBytes);
  return room > 0 ? (int64_t)room : 0;
}

int64_t PSOutputDev::programBound(int64_t stored) const {
  const double left = std::max(programDecodeLeft, (double)minProgramDecodeBytes);
  return std::min({programRoom(), (int64_t)std::min(left, maxPageJobBytes), GfxFont::plausibleProgramBytes(stored)});
}

void PSOutputDev::noteProgramDecoded(int64_t bytes) {
  programBytesDecoded += bytes;
  programDecodeLeft -= (double)bytes;
}

std::string PSOutputDev::newFontName(const std::string& base) {
  std::string name;
  do {
    name = base + "_" + std::to_string(fontUniqueCounter++);
  } while (!fontNamesDefined.insert(name).second);
  return name;
}

bool PSOutputDev::beginProgramItem(int program) {
  return beginSetupItem({SetupKind::fontFile, program, 0});
}

GString* PSOutputDev::fontFromProgram(int program, const std::string& variant, GlyphNaming naming,
                                      GlyphNaming* namingOut, FontUse* use,
                                      const std::function<std::string(const std::string&)>& derive) {
  ProgramWritten& p = programsWritten[(size_t)program];
  use->program = program;
  auto it = p.variants.find(variant);
  if (it == p.variants.end()) {
    const std::string name = newFontName(p.name);
    use->derived = derive(name);
    // The fonts of this variant after this one use this font's item.
    it = p.variants.emplace(variant, ProgramVariant{name, (int)naming, use->font}).first;
  } else {
    use->definer = it->second.definer;
  }
  *namingOut = (GlyphNaming)it->second.naming;
  return new GString(it->second.name.c_str());
}

// A display font file of the settings sent as the font's program (Type 1
// rebuilt, TrueType as Type 42 with the font's encoding and its
// code-to-glyph map); returns the name it defines (the caller owns it), or
// null when the file cannot be sent. *naming as for embedFontProgram.
GString* PSOutputDev::writeDisplayFont(Gfx8BitFont* font, DisplayFontParam* dp, const char* base,
                                       GlyphNaming* naming, FontUse* use) {
  EngineSettings* settings = theEngineSettings;
  const bool type1 = dp->kind == DisplayFontParam::type1;
  if (type1 ? !settings->getPrintEmbedType1() : !settings->getPrintEmbedTrueType()) return nullptr;
  const std::string path = dp->path->cString();
  const std::string indexKey = "display " + path;
  auto found = programIndex.find(indexKey);
  int index = found == programIndex.end() ? -1 : found->second;
  if (index < 0) {
    // Larger files are not taken: the bound, and at most a substitute's.
    const int64_t bound = std::min<int64_t>(programRoom(), (int64_t)maxSubstituteFileBytes);
    auto data = std::make_shared<std::string>();
    bool tooLarge = false;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      char chunk[65536];
      size_t n;
      while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        if ((int64_t)(data->size() + n) > bound) {
          tooLarge = true;
          break;
        }
        data->append(chunk, n);
      }
      std::fclose(f);
    }
    index = (int)programsWritten.size();
    programIndex[indexKey] = index;
    programsWritten.emplace_back();
    programsWritten.back().path = path;
    programsWritten.back().tooLarge = tooLarge;
    if (tooLarge) data->clear();
    if (!data->empty()) {
      GString given(base);
      std::unique_ptr<GString> written(makePsName(&given));
      const bool item = beginProgramItem(index);
      std::string name, variant;
      int firstNaming = (int)GlyphNaming::escaped;
      ProgramWritten::Form form = ProgramWritten::Form::shared;
      if (type1) {
        if (writeType1Program(reinterpret_cast<const uint8_t*>(data->data()), (int)data->size(), 0, 0,
                              (int64_t)data->size(), written.get()))
          name = written->cString();
      } else if (std::shared_ptr<FoFiTrueType> ff{FoFiTrueType::loadFromBuffer(data->data(), (int)data->size())};
                 ff && (!ff->isOpenTypeCFF() || ff->cffConverts(CffTarget::type1))) {
        beginFontResource(written.get());
        const std::string raw = writerName(written.get());
        if (ff->isOpenTypeCFF()) {
          ff->writeCffAsType1(raw.c_str(), nullptr, true, writeToDevice, this);
        } else {
          form = ProgramWritten::Form::type42;
          std::unique_ptr<uint16_t[]> map(font->buildCodeToGlyphMap(ff.get()));
          const char* const* enc = font->hasEncoding() ? font->encodingNames() : nullptr;
          ff->writeType42(raw.c_str(), enc, map.get(), writeToDevice, this);
          if (!enc) firstNaming = (int)GlyphNaming::codes;
          variant = type42CharStrings(*ff, enc, map.get()) + (enc ? "e" : "c");
          cachedTrueType = {index, ff, data};
        }
        printText("%%EndResource\n");
        name = written->cString();
      }
      if (item) endSetupItem();
      ProgramWritten& p = programsWritten[(size_t)index];
      p.name = name;
      p.form = form;
      if (!name.empty()) p.variants.emplace(variant, ProgramVariant{name, firstNaming, {-1, -1}});
      return firstFont(index, font, firstNaming, naming, use);
    }
  }
  return programFont(index, font, naming, use);
}

// The font of a further user of a program written already (or of its
// first user): the program's name where nothing goes with it, else the
// font defined for what goes with it.
GString* PSOutputDev::programFont(int index, GfxFont* font, GlyphNaming* naming, FontUse* use) {
  ProgramWritten& p = programsWritten[(size_t)index];
  use->program = index;
  use->font = {font->idNum(), font->idGen()};
  // Where its page can print as its picture a font whose program has no
  // room is left out of the set-up; elsewhere it is substituted.
  auto leaveOut = [&]() -> GString* {
    if (!sliceDrawer || !inSetup || openItem >= 0) return nullptr;
    use->leftOut = true;
    *naming = GlyphNaming::escaped;
    return new GString("_");
  };
  if (p.tooLarge || itemLeftOut({SetupKind::fontFile, index, 0})) return leaveOut();
  if (p.name.empty()) return nullptr;
  *naming = GlyphNaming::escaped;
  const std::string oldName = p.name;
  const bool level3 = level >= psLevel3;
  switch (p.form) {
    case ProgramWritten::Form::shared:
      return new GString(p.name.c_str());
    case ProgramWritten::Form::type42: {
      // Its own glyph map: CharStrings for its encoding, over the first
      // font's program.
      Gfx8BitFont* font8 = static_cast<Gfx8BitFont*>(font);
      std::shared_ptr<FoFiTrueType> ff = cachedTrueType.program == index ? cachedTrueType.ff : nullptr;
      if (!ff) {
        auto data = std::make_shared<std::string>();
        bool tooLarge = false;
        Buffer file;
        int64_t bound = programRoom();
        if (!p.path.empty()) {
          if (FILE* f = std::fopen(p.path.c_str(), "rb")) {
            char chunk[65536];
            size_t n;
            while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && (int64_t)data->size() <= bound)
              data->append(chunk, n);
            std::fclose(f);
          }
        } else {
          bound = programBound(font->embeddedFontStoredLength(xref));
          file.p = font->readEmbeddedFontFile(xref, &file.len, bound, &tooLarge);
          noteProgramDecoded(tooLarge ? bound : file.len);
          if (file.p) data->assign(reinterpret_cast<const char*>(file.p), (size_t)file.len);
        }
        if (!data->empty() && (int64_t)data->size() <= bound)
          ff.reset(FoFiTrueType::loadFromBuffer(data->data(), (int)data->size()));
        // Read again past what is left to decode: its glyph map is not known.
        if (!ff) return leaveOut();
        cachedTrueType = {index, ff, data};
      }
      std::unique_ptr<uint16_t[]> map(font8->buildCodeToGlyphMap(ff.get()));
      const char* const* enc = font8->hasEncoding() ? font8->encodingNames() : nullptr;
      if (map) glyphMaps.push_back({{font->idNum(), font->idGen()}, std::vector<uint16_t>(map.get(), map.get() + 256)});
      const std::string charStrings = type42CharStrings(*ff, enc, map.get());
      return fontFromProgram(index, charStrings + (enc ? "e" : "c"), enc ? GlyphNaming::escaped : GlyphNaming::codes,
                             naming, use, [&](const std::string& name) {
                               return "/" + name + " " + charStrings + "/" + oldName + " _dcs\n";
                             });
    }
    case ProgramWritten::Form::cidFont:
    case ProgramWritten::Form::type0: {
      // Its own metrics in a copy of the first font's CDevProc; at level
      // 3 a CID TrueType font's own CID-to-glyph map too.
      GfxCIDFont* cid = static_cast<GfxCIDFont*>(font);
      const std::string metrics = cidMetricsArray(cid);
      std::string glyphs;
      const bool ownMap = p.trueType && level3;
      if (ownMap) glyphs = cidGlyphKey(cid);
      return fontFromProgram(index, metrics + glyphs, GlyphNaming::escaped, naming, use, [&](const std::string& name) {
        std::string text = "/_cdx " + metrics + " def\n/" + name + " ";
        if (p.form == ProgramWritten::Form::type0) return text + "/" + oldName + " _dcf\n";
        if (!ownMap || glyphs == p.firstGlyphs) return text + "/" + oldName + " _dcc\n";
        const int count = cid->cidToGid() ? std::max(0, cid->cidToGidLength()) : p.glyphCount;
        return text + cidMapOperands(cid->cidToGid(), count) + "/" + oldName + " _dcm\n";
      });
    }
  }
  return nullptr;
}

// Writes the font's program as a resource when it has one that can be
// written, once a job; returns the name of the font it defines for this
// font (the caller owns it), or null when the font is to be substituted.
// *naming: how the program names its glyphs (c00 to cff: a TrueType font
// without an encoding of its own); *use: its item, and what defines this
// font from the program's first font where they differ.
GString* PSOutputDev::embedFontProgram(GfxFont* font, GlyphNaming* naming, FontUse* use) {
  *naming = GlyphNaming::raw;
  EngineSettings* settings = theEngineSettings;
  const bool embedT1 = !settings || settings->getPrintEmbedType1();
  const bool embedTT = !settings || settings->getPrintEmbedTrueType();
  const bool embedCidCff = !settings || settings->getPrintEmbedCIDCff();
  const bool embedCidTT = !settings || settings->getPrintEmbedCIDTrueType();
  int kind = font->type();
  // A program whose kind does not fit the font (FontFile3 of CIDFontType0C
  // for a simple font, of Type1C or TrueType for a CID font) is not written:
  // its metrics and code maps are the other kind's.
  const bool cidKind = kind == fontProgramCIDType0 || kind == fontProgramCIDType0C ||
                       kind == fontProgramCIDType0COT || kind == fontProgramCIDType2 || kind == fontProgramCIDType2OT;
  if (cidKind != font->isCIDFont()) return nullptr;
  const bool embedded = font->hasEmbeddedFont();
  const bool external = !embedded && font->externalFontFile();

  bool wanted = false;
  switch (kind) {
    case fontProgramType1: wanted = embedT1 && (embedded || external); break;
    case fontProgramType1C:
    case fontProgramType1COT: wanted = embedT1 && embedded; break;
    case fontProgramTrueType: wanted = embedTT && (embedded || external); break;
    case fontProgramTrueTypeOT: wanted = embedTT && embedded; break;
    case fontProgramCIDType0C:
    case fontProgramCIDType0COT: wanted = embedCidCff && embedded; break;
    case fontProgramCIDType2:
    case fontProgramCIDType2OT: wanted = embedCidTT && embedded; break;
    default: break;
  }
  if (!wanted) return nullptr;

  const PdfRef fileRef = font->embeddedFontRef();
  const std::pair<int, int> fileId = embedded ? std::make_pair(fileRef.num, fileRef.gen) : std::make_pair(-1, -1);
  const std::string path = external ? font->externalFontFile()->cString() : std::string();
  const bool cidFont = kind == fontProgramCIDType0C || kind == fontProgramCIDType0COT || kind == fontProgramCIDType2 ||
                       kind == fontProgramCIDType2OT;
  const bool cidTrueType = kind == fontProgramCIDType2 || kind == fontProgramCIDType2OT;
  const bool level3 = level >= psLevel3;
  GfxCIDFont* cid = cidFont ? static_cast<GfxCIDFont*>(font) : nullptr;
  // The program once a job for the fonts of its kind; below level 3 a CID
  // TrueType program carries its font's CID-to-glyph map in its
  // descendants, so a font of another map takes a copy of its own.
  std::string programKey = std::to_string(kind);
  if (cidTrueType && !level3) programKey += cidGlyphKey(cid);
  const std::string indexKey = std::to_string(fileId.first) + " " + std::to_string(fileId.second) + " " + path +
                               "\n" + programKey;
  auto found = programIndex.find(indexKey);
  if (found != programIndex.end()) return programFont(found->second, font, naming, use);

  const int index = (int)programsWritten.size();
  programIndex[indexKey] = index;
  programsWritten.emplace_back();
  programsWritten.back().id = fileId;
  programsWritten.back().path = path;
  // Decoded within the bound: a program past it is not written.
  bool tooLarge = false;
  Buffer file;
  const int64_t stored = embedded ? font->embeddedFontStoredLength(xref) : -1;
  const int64_t bound = embedded ? programBound(stored) : programRoom();
  file.p = embedded ? font->readEmbeddedFontFile(xref, &file.len, bound, &tooLarge)
                    : font->readExternalFontFile(&file.len, bound, &tooLarge);
  if (embedded) noteProgramDecoded(tooLarge ? bound : file.len);
  // Past what its stored bytes make plausible it is no program (a decoding
  // bomb): its fonts are substituted, as for a program that cannot be
  // rebuilt. Past the room it has, its fonts are left out.
  if (tooLarge && embedded && GfxFont::plausibleProgramBytes(stored) <= bound) return nullptr;
  if (tooLarge) {
    programsWritten.back().tooLarge = true;
    return programFont(index, font, naming, use);
  }
  const std::string metrics = cidFont ? cidMetricsArray(cid) : std::string();
  std::string name;  // what the written program defines; empty: not written
  std::string variant;
  int firstNaming = (int)GlyphNaming::escaped;
  ProgramWritten::Form form = ProgramWritten::Form::shared;
  const GString* given = (kind == fontProgramType1C || kind == fontProgramType1COT || !font->embeddedFontName())
                             ? font->name()
                             : font->embeddedFontName();
  std::unique_ptr<GString> psName(given ? makePsName(given) : new GString());
  if (!given) psName->appendFormat("Font_{0:d}_{1:d}", font->idNum(), font->idGen());
  std::string raw;  // the name as the font writers take it
  auto begin = [&](GString* n) {
    beginFontResource(n);
    raw = writerName(n);
  };
  const bool item = file.p && file.len > 0 && beginProgramItem(index);

  if (file.p && file.len > 0) {
    const char* bytes = reinterpret_cast<const char*>(file.p);
    if (kind == fontProgramType1) {
      int length1 = 0, length2 = 0;
      if (embedded) {
        ScopedObject str, l1, l2;
        xref->fetch(fileRef.num, fileRef.gen, str.get());
        if (str->isStream()) {
          str->streamValue()->streamDict()->lookup("Length1", l1.get());
          str->streamValue()->streamDict()->lookup("Length2", l2.get());
          if (l1->isInt()) length1 = l1->intValue();
          if (l2->isInt()) length2 = l2->intValue();
        }
      }
      // The bytes as stored in the document, else an external file's size.
      if (writeType1Program(file.p, file.len, length1, length2, stored >= 0 ? stored : file.len, psName.get()))
        name = psName->cString();
    } else if (kind == fontProgramType1C || kind == fontProgramCIDType0C) {
      std::unique_ptr<FoFiType1C> ff(FoFiType1C::loadFromBuffer(bytes, file.len));
      // A program whose conversion passes its budget is substituted.
      const CffTarget target = kind == fontProgramType1C ? CffTarget::type1
                               : level3                  ? CffTarget::cidType0
                                                         : CffTarget::type0;
      if (ff && ff->convertGlyphs(target)) {
        begin(psName.get());
        if (cidFont) printFormatted("/_cdx {0:s} def\n", metrics.c_str());
        if (kind == fontProgramType1C) ff->writeType1(raw.c_str(), nullptr, true, writeToDevice, this);
        else if (level3) ff->writeCIDType0(raw.c_str(), writeToDevice, this, kCidFontMetrics);
        else ff->writeType0(raw.c_str(), writeToDevice, this, kType1DescendantMetrics);
        printText("%%EndResource\n");
        name = psName->cString();
      }
    } else {
      std::unique_ptr<FoFiTrueType> ff(FoFiTrueType::loadFromBuffer(bytes, file.len));
      const bool cff = ff && ff->isOpenTypeCFF();
      // A CFF program in a TrueType font's file is written as its CFF kind.
      if (ff && cff) {
        if (kind == fontProgramTrueType || kind == fontProgramTrueTypeOT) kind = fontProgramType1COT;
        if (kind == fontProgramCIDType2 || kind == fontProgramCIDType2OT) kind = fontProgramCIDType0COT;
      }
      if (ff && (kind == fontProgramType1COT || kind == fontProgramCIDType0COT) && cff &&
          ff->cffConverts(kind == fontProgramType1COT ? CffTarget::type1
                          : level3                    ? CffTarget::cidType0
                                                      : CffTarget::type0)) {
        begin(psName.get());
        if (cidFont) printFormatted("/_cdx {0:s} def\n", metrics.c_str());
        if (kind == fontProgramType1COT) ff->writeCffAsType1(raw.c_str(), nullptr, true, writeToDevice, this);
        else if (level3) ff->writeCffAsCIDType0(raw.c_str(), writeToDevice, this, kCidFontMetrics);
        else ff->writeCffAsType0(raw.c_str(), writeToDevice, this, kType1DescendantMetrics);
        printText("%%EndResource\n");
        name = psName->cString();
      } else if (ff && !cff && (kind == fontProgramTrueType || kind == fontProgramTrueTypeOT)) {
        Gfx8BitFont* font8 = static_cast<Gfx8BitFont*>(font);
        std::unique_ptr<uint16_t[]> map(font8->buildCodeToGlyphMap(ff.get()));
        const char* const* enc = font8->hasEncoding() ? font8->encodingNames() : nullptr;
        begin(psName.get());
        ff->writeType42(raw.c_str(), enc, map.get(), writeToDevice, this);
        printText("%%EndResource\n");
        if (map) glyphMaps.push_back({{font->idNum(), font->idGen()}, std::vector<uint16_t>(map.get(), map.get() + 256)});
        if (!enc) firstNaming = (int)GlyphNaming::codes;
        form = ProgramWritten::Form::type42;
        variant = type42CharStrings(*ff, enc, map.get()) + (enc ? "e" : "c");
        name = psName->cString();
        // Kept for the program's further fonts.
        auto data = std::make_shared<std::string>(bytes, (size_t)file.len);
        std::shared_ptr<FoFiTrueType> kept(FoFiTrueType::loadFromBuffer(data->data(), (int)data->size()));
        if (kept) cachedTrueType = {index, kept, data};
      } else if (ff && !cff && cidTrueType) {
        begin(psName.get());
        printFormatted("/_cdx {0:s} def\n", metrics.c_str());
        if (level3)
          ff->writeCIDType2(raw.c_str(), cid->cidToGid(), cid->cidToGidLength(), true, writeToDevice, this,
                            kCidType2Metrics);
        else {
          // Its glyph data is shared by name while the set-up's dictionary
          // has room for one more.
          const bool named = setupNameRoom();
          if (named) ++setupNames;
          ff->writeType0(raw.c_str(), cid->cidToGid(), cid->cidToGidLength(), true, writeToDevice, this,
                         kType42DescendantMetrics,
                         named ? FoFiTrueType::SfntsSharing::byName : FoFiTrueType::SfntsSharing::onStack);
        }
        printText("%%EndResource\n");
        name = psName->cString();
        programsWritten[(size_t)index].glyphCount = ff->glyphCount();
      }
      if (cidFont && !name.empty()) {
        form = level3 ? ProgramWritten::Form::cidFont : ProgramWritten::Form::type0;
        programsWritten[(size_t)index].trueType = kind == fontProgramCIDType2 || kind == fontProgramCIDType2OT;
      }
    }
    if (cidFont && !name.empty() && form == ProgramWritten::Form::shared)
      form = level3 ? ProgramWritten::Form::cidFont : ProgramWritten::Form::type0;
  }
  if (item) endSetupItem();
  ProgramWritten& p = programsWritten[(size_t)index];
  p.name = name;
  p.form = form;
  if (cidFont) {
    p.firstGlyphs = cidGlyphKey(cid);
    variant = metrics + (p.trueType && level3 ? p.firstGlyphs : std::string());
  }
  if (!name.empty()) p.variants.emplace(variant, ProgramVariant{name, firstNaming, {-1, -1}});
  return firstFont(index, font, firstNaming, naming, use);
}

// The font of a program's first user: the program's own.
GString* PSOutputDev::firstFont(int index, GfxFont* font, int firstNaming, GlyphNaming* naming, FontUse* use) {
  const ProgramWritten& p = programsWritten[(size_t)index];
  if (p.name.empty() || itemLeftOut({SetupKind::fontFile, index, 0})) return programFont(index, font, naming, use);
  use->program = index;
  use->font = {font->idNum(), font->idGen()};
  *naming = (GlyphNaming)firstNaming;
  return new GString(p.name.c_str());
}

std::string PSOutputDev::cidGlyphKey(GfxCIDFont* cid) {
  const uint16_t* map = cid->cidToGid();
  if (!map) return "=";
  return std::string(reinterpret_cast<const char*>(map), 2 * (size_t)std::max(0, cid->cidToGidLength()));
}

void PSOutputDev::beginFontResource(GString* n) {
  // Another program under the same name would replace the first.
  auto used = [&](const GString* t) { return fontNamesDefined.count(t->cString()) != 0; };
  // One suffix on the name given, however many are tried: the name stays
  // within the limit makePsName leaves room for.
  const std::string base = n->cString();
  while (used(n)) {
    n->reset();
    n->appendCStr(base.c_str());
    n->appendFormat("_{0:d}", fontUniqueCounter++);
  }
  fontNamesDefined.insert(n->cString());
  printFormatted("%%BeginResource: font {0:t}\n", n);
  suppliedResources += "%%+ font ";
  suppliedResources += n->cString();
  suppliedResources += "\n";
}

// A Type 1 program (PFA or PFB; lengths of an embedded stream, 0 when not
// known; the bytes it takes in the document) written again from its parts
// (FoFiType1Program): nothing of the program's own text reaches the job,
// which it could read or close. False, and nothing written, when it holds
// no whole program. psName becomes the written name.
bool PSOutputDev::writeType1Program(const uint8_t* p, int len, int length1, int length2, int64_t stored,
                                    GString* psName) {
  std::unique_ptr<FoFiType1Program> program(
      FoFiType1Program::parse(reinterpret_cast<const char*>(p), len, length1, length2, stored));
  if (!program) return false;
  beginFontResource(psName);
  program->writeType1(writerName(psName).c_str(), writeToDevice, this);
  printText("%%EndResource\n");
  return true;
}

// A Type 3 font as a PostScript Type 3 font whose glyph procedures are the
// font's own, run through this device.
void PSOutputDev::defineType3Font(Gfx8BitFont* font, GString* psName, PdfDict* resources) {
  beginFontResource(psName);
  const double* m = font->fontMatrix();
  const double* b = font->fontBBox();
  printText("8 dict begin\n/FontType 3 def\n");
  printFormatted("/FontMatrix [{0:.4g} {1:.4g} {2:.4g} {3:.4g} {4:.4g} {5:.4g}] def\n", m[0], m[1], m[2], m[3], m[4],
                 m[5]);
  printFormatted("/FontBBox [{0:.4g} {1:.4g} {2:.4g} {3:.4g}] def\n", b[0], b[1], b[2], b[3]);
  printText("/Encoding 256 array def\n  0 1 255 { Encoding exch /.notdef put } for\n");
  // Glyphs that show glyphs stop where the raster device stops them: at
  // its nesting limit, and after its budget of runs under one outermost
  // glyph (the printer also runs glyphs to measure strings). A glyph past
  // either draws nothing, as does a nested glyph whose unit is below 1e-12
  // device pixels (deeper, the interpreter's single-precision matrices
  // underflow and stop the job).
  printFormatted("/BuildGlyph {{\n  _t3c 0 get 0 eq {{ _t3c 1 0 put true }}\n"
                 "  {{ _t3c 1 2 copy get 1 add put _t3c 0 get {0:d} lt _t3c 1 get {1:d} le and\n"
                 "    matrix currentmatrix dup 0 get abs 1 index 1 get abs add 1 index 2 get abs add\n"
                 "    exch 3 get abs add 1e-12 gt and }} ifelse\n"
                 "  {{ _t3c 0 2 copy get 1 add put _t3c 2 get 3 1 roll\n    exch /CharProcs get exch\n"
                 "    2 copy known not {{ pop /.notdef }} if\n    get exec\n"
                 "    _t3c 2 3 -1 roll put _t3c 0 2 copy get 1 sub put }}\n  {{ pop pop 0 0 setcharwidth }} ifelse\n"
                 "}} bind def\n",
                 ContentInterpreter::maxFormDepth, ContentInterpreter::maxNestedGlyphRuns);
  printText("/BuildChar {\n  1 index /Encoding get exch get\n  1 index /BuildGlyph get exec\n} bind def\n");
  if (PdfDict* procs = font->charProcs()) {
    // A dictionary holds at most 65535 entries: beyond them, only the
    // glyphs the encoding names (which are all the text can show).
    const char* const* names = font->encodingNames();
    const bool named = procs->count() + 1 > psMaxArrayLength;
    auto wanted = [&](const char* key) {
      if (!named) return true;
      for (int c = 0; c < 256 && names && key; ++c)
        if (names[c] && std::strcmp(names[c], key) == 0) return true;
      return false;
    };
    int count = 0;
    for (int i = 0; i < procs->count(); ++i) count += wanted(procs->keyAt(i)) ? 1 : 0;
    // One more entry: a .notdef that draws nothing unless the font has one.
    printFormatted("/CharProcs {0:d} dict def\nCharProcs begin\n", count + 1);
    printText("/.notdef { 0 0 setcharwidth } def\n");
    PdfRect box{b[0], b[1], b[2], b[3]};
    const bool was = inType3;
    inType3 = true;
    for (int i = 0; i < procs->count() && writeOk() && !abandoned(); ++i) {
      if (!wanted(procs->keyAt(i))) continue;
      t3Cacheable = false;
      t3NeedsRestore = false;
      printChar('/');
      printPsName(procs->keyAt(i));
      printChar(' ');
      beginProcedure();
      printText("\n");
      ScopedObject proc;
      procs->valueAt(i, proc.get());
      // The page places glyphs by the font's widths: the glyph advances by
      // its code's width (its own d0/d1 width may differ).
      const char* key = procs->keyAt(i);
      const char* const* enc = font->encodingNames();
      t3HasAdvance = false;
      for (int c = 0; c < 256 && enc && key && std::fabs(m[0]) > 1e-9; ++c)
        if (enc[c] && std::strcmp(enc[c], key) == 0) {
          t3Advance = font->width(c) / m[0];
          t3HasAdvance = true;
          break;
        }
      const int savedDepth = gsDepth;
      gsDepth = 0;
      if (proc->isStream()) {
        // Each glyph starts from the initial state: a colour one glyph
        // selects (a pattern) must not become the fill of the next.
        ContentInterpreter interp(xref, this, resources, &box, nullptr, stopCheck, this);
        interp.runContents(proc.get(), false);
      }
      while (gsDepth > 0) {
        printText("Q\n");
        --gsDepth;
      }
      gsDepth = savedDepth;
      if (t3HasAdvance) t3Metrics[0] = t3Advance, t3Metrics[1] = 0;
      if (GString* held = glyphHeld) {
        glyphHeld = nullptr;
        sink = glyphOuter;
        int skip = 0;
        if (t3Cacheable) {
          // Only an outermost glyph is cached (gs failed with unregistered
          // in setcachedevice inside a glyph being measured). The printer
          // may keep what a measuring run draws: its text is shown even
          // while a string is measured.
          printFormatted("_t3c 0 get 1 gt {{ {0:.4g} {1:.4g} setcharwidth }}\n"
                         "{{ {0:.4g} {1:.4g} {2:.4g} {3:.4g} {4:.4g} {5:.4g} setcachedevice _t3c 2 0 put }} ifelse\n",
                         t3Metrics[0], t3Metrics[1], t3Metrics[2], t3Metrics[3], t3Metrics[4], t3Metrics[5]);
          // A cached glyph takes the text's colour: its fills set none.
          if (held->length() >= 2 && std::strncmp(held->cString(), "q\n", 2) == 0) {
            printText("q /_lf true def /_ls true def\n");
            skip = 2;
          }
        } else {
          printFormatted("{0:.4g} {1:.4g} setcharwidth\n", t3Metrics[0], t3Metrics[1]);
        }
        printBytes(held->cString() + skip, held->length() - skip);
        delete held;
      }
      if (t3NeedsRestore) printText("Q\n");
      endProcedure();
      printText(" def\n");
    }
    inType3 = was;
    t3HasAdvance = false;
    printText("end\n");
  }
  printText("currentdict end\n");
  printFormatted("/{0:t} exch definefont pop\n", psName);
  printText("%%EndResource\n");
}

bool PSOutputDev::fontUndefined(const GfxFont* font) const {
  for (const auto& f : fontsUndefined)
    if (font->sameId(f.first, f.second)) return true;
  return false;
}

const uint16_t* PSOutputDev::fontGlyphMap(GfxFont* font) {
  for (const auto& m : glyphMaps)
    if (font->sameId(m.id.first, m.id.second)) return m.map.data();
  return nullptr;
}
