// CFF fonts written as PostScript Type 1, CIDFontType 0 and Type 0 fonts.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/base/GString.h"
#include "engine/graphics/fontfile/FoFiPSFontValues.h"
#include "engine/graphics/fontfile/FoFiPSText.h"
#include "engine/graphics/fontfile/FoFiTables.h"
#include "engine/graphics/fontfile/FoFiType1C.h"

namespace {

// Writes a CFF font as PostScript text through a callback, in one of three forms. convertGlyphs
// converts, once per target, every glyph the chosen writer needs into encrypted Type 1 charstrings
// and keeps them in converted_ in writing order. writeType1, writeCIDType0 and writeType0 call
// convertedReady, emit the font dictionaries, stream the cached glyphs and then drop them, so a
// second write converts again. The eexec helpers keep the running encryption key and hex line
// position in an EexecState, shared across one Type 1 font's encrypted section from eexecHead to
// eexecTail.
const char kZeros[] = "0000000000000000000000000000000000000000000000000000000000000000\n";

}  // namespace

// Encrypts n bytes with the eexec cipher, continuing from st->r, and passes them to the callback
// either raw or as hex with a newline after every 64 digits; st->line carries that count across
// calls. Output is flushed once more than 120 characters are pending, and each byte adds at most
// 3, so out never holds more than 123.
void FoFiType1C::eexecWriteBytes(EexecState* st, const uint8_t* p, int n) {
  static const char kHex[] = "0123456789ABCDEF";
  char out[130];
  int k = 0;
  for (int i = 0; i < n; ++i) {
    uint8_t c = p[i] ^ (st->r >> 8);
    st->r = static_cast<uint16_t>((c + static_cast<uint32_t>(st->r)) * 52845u + 22719u);
    if (st->hex) {
      out[k++] = kHex[c >> 4];
      out[k++] = kHex[c & 15];
      st->line += 2;
      if (st->line == 64) {
        out[k++] = '\n';
        st->line = 0;
      }
    } else {
      out[k++] = static_cast<char>(c);
    }
    if (k > 120) {
      st->cb(st->data, out, k);
      k = 0;
    }
  }
  if (k) st->cb(st->data, out, k);
}

void FoFiType1C::eexecWriteText(EexecState* st, const char* s) {
  eexecWriteBytes(st, reinterpret_cast<const uint8_t*>(s), static_cast<int>(strlen(s)));
}

// One CharStrings entry. RD reads exactly the stated number of bytes, so the count is that of the
// encrypted charstring, leading bytes included.
void FoFiType1C::writeEexecGlyph(EexecState* st, const std::string& glyphName, const std::string& charString) {
  GString head("/");
  appendPSName(&head, glyphName.c_str());
  head.appendFormat(" {0:d} RD ", static_cast<int>(charString.size()));
  eexecWriteText(st, head.cString());
  eexecWriteBytes(st, reinterpret_cast<const uint8_t*>(charString.data()), static_cast<int>(charString.size()));
  eexecWriteText(st, " ND\n");
}

void FoFiType1C::privateDictText(const CffPrivateDict& pd, GString* out) const {
  // Values the font leaves at their defaults are not written.
  PSPrivateValues v;
  // Each array is passed with however many values the font gave, including none.
  v.blueValues.assign(pd.blueValues, pd.blueValues + pd.nBlueValues);
  v.otherBlues.assign(pd.otherBlues, pd.otherBlues + pd.nOtherBlues);
  v.familyBlues.assign(pd.familyBlues, pd.familyBlues + pd.nFamilyBlues);
  v.familyOtherBlues.assign(pd.familyOtherBlues, pd.familyOtherBlues + pd.nFamilyOtherBlues);
  if (pd.blueScale != 0.039625) v.blueScale = pd.blueScale;
  if (pd.blueShift != 7) v.blueShift = pd.blueShift;
  if (pd.blueFuzz != 1) v.blueFuzz = pd.blueFuzz;
  if (pd.hasStdHW) v.stdHW = pd.stdHW;
  if (pd.hasStdVW) v.stdVW = pd.stdVW;
  v.stemSnapH.assign(pd.stemSnapH, pd.stemSnapH + pd.nStemSnapH);
  v.stemSnapV.assign(pd.stemSnapV, pd.stemSnapV + pd.nStemSnapV);
  if (pd.hasForceBold) v.forceBold = pd.forceBold;
  if (pd.forceBoldThreshold != 0) v.forceBoldThreshold = pd.forceBoldThreshold;
  if (pd.languageGroup != 0) v.languageGroup = pd.languageGroup;
  if (pd.expansionFactor != 0.06) v.expansionFactor = pd.expansionFactor;
  appendPSPrivateValues(out, v);
}

// Opens the encrypted section with four leading bytes, then the Private dictionary with its RD, ND
// and NP procedures. No Subrs array follows, because convertCharString expands every subroutine
// inline.
void FoFiType1C::eexecHead(EexecState* st, const CffPrivateDict& pDict) const {
  const uint8_t lead[] = {0x83, 0xca, 0x73, 0xd5};
  eexecWriteBytes(st, lead, 4);
  eexecWriteText(st, "dup /Private 32 dict dup begin\n");
  eexecWriteText(st, "/RD {string currentfile exch readstring pop} executeonly def\n");
  eexecWriteText(st, "/ND {noaccess def} executeonly def\n");
  eexecWriteText(st, "/NP {noaccess put} executeonly def\n");
  eexecWriteText(st, "/MinFeature {16 16} def\n");
  eexecWriteText(st, "/password 5839 def\n");
  GString priv;
  privateDictText(pDict, &priv);
  eexecWriteText(st, priv.cString());
}

// Closes the CharStrings and Private dictionaries, defines the font and closes the eexec file. The
// zeros and cleartomark go to the callback unencrypted.
void FoFiType1C::eexecTail(EexecState* st) {
  eexecWriteText(st, "end\n");
  eexecWriteText(st, "end\n");
  eexecWriteText(st, "readonly put\n");
  eexecWriteText(st, "noaccess put\n");
  eexecWriteText(st, "dup /FontName get exch definefont pop\n");
  eexecWriteText(st, "mark currentfile closefile\n");
  if (st->hex && st->line > 0) st->cb(st->data, "\n", 1);
  // 512 zero digits, eight lines of 64, follow the encrypted section.
  for (int i = 0; i < 8; ++i) st->cb(st->data, kZeros, 65);
  psPut(st->cb, st->data, "cleartomark\n");
}

// Gives an empty INDEX when the dict names no Subrs or its Subrs INDEX is damaged; callsubr then
// finds no subroutine.
void FoFiType1C::localSubrs(const CffPrivateDict& pDict, CffIndex* idx) {
  *idx = CffIndex();
  bool ok = true;
  if (pDict.subrsOffset == 0 || !readIndex(pDict.subrsOffset, idx, &ok)) *idx = CffIndex();
}

int FoFiType1C::cidCount() const {
  // A font that is not CID-keyed is shown by glyph index: its CIDs are
  // its glyphs (its charset holds names, not CIDs).
  if (!isCIDKeyed()) return nGlyphs_ > 0 ? nGlyphs_ : 1;
  // For a CID-keyed font, one past the highest CID in the charset: CIDs 0, 5 and 3 give 6.
  int n = 0;
  for (int i = 0; i < nGlyphs_; ++i)
    if (charset_[i] > n) n = charset_[i];
  return n + 1;
}

// When two glyphs share a CID, the later glyph index wins; CIDs at or beyond nCIDs are ignored.
std::vector<int> FoFiType1C::glyphsByCid(int nCIDs) const {
  std::vector<int> cidMap(nCIDs, -1);
  for (int i = 0; i < nGlyphs_; ++i) {
    const int cid = isCIDKeyed() ? charset_[i] : i;
    if (cid < nCIDs) cidMap[cid] = i;
  }
  return cidMap;
}

bool FoFiType1C::fontMatricesWritable() const {
  static const double kIdentity[6] = {1, 0, 0, 1, 0, 0}, kThousandth[6] = {0.001, 0, 0, 0.001, 0, 0};
  const bool top = topDict_.hasFontMatrix;
  if (!psFontMatrixUsable(topDict_.fontMatrix)) return false;
  // The CIDFont's matrix and each font dict's after it (writeCIDType0); each
  // descendant's and the Type 0 font's after it (writeType0).
  const double* cidFont = top ? topDict_.fontMatrix : nFDs_ > 0 && privateDicts_[0].hasFontMatrix ? kIdentity : kThousandth;
  const double* parent = top ? topDict_.fontMatrix : kIdentity;
  for (int k = 0; k < nFDs_; ++k) {
    const CffPrivateDict& pd = privateDicts_[k];
    // A font dict inside the CIDFont defaults to identity. A Type 0 descendant without its own
    // matrix gets identity only when the Type 0 font carries the Top DICT's matrix, and 0.001
    // scaling otherwise.
    const double* fd = pd.hasFontMatrix ? pd.fontMatrix : kIdentity;
    const double* descendant = pd.hasFontMatrix ? pd.fontMatrix : top ? kIdentity : kThousandth;
    double m[6];
    if (!psFontMatrixUsable(fd) || !psFontMatrixUsable(descendant)) return false;
    psConcatFontMatrix(fd, cidFont, m);
    if (!psFontMatrixUsable(m)) return false;
    psConcatFontMatrix(descendant, parent, m);
    if (!psFontMatrixUsable(m)) return false;
  }
  return psFontMatrixUsable(cidFont);
}

// The first CID with a glyph in the block s..s+255 decides the descendant's font dict. Block 0
// starts at CID 1, so .notdef does not decide. A block with no glyphs, or a font without FDSelect,
// uses font dict 0.
int FoFiType1C::blockFontDict(const std::vector<int>& cidMap, int s) const {
  const int nCIDs = static_cast<int>(cidMap.size());
  for (int cid = s == 0 ? 1 : s; cid < s + 256 && cid < nCIDs; ++cid)
    if (cidMap[cid] >= 0) return fdSelect_ ? fdSelect_[cidMap[cid]] : 0;
  return 0;
}

bool FoFiType1C::convertGlyphs(CffTarget target) {
  dropConverted();
  // A font whose matrices no interpreter takes is not written at all.
  if (!fontMatricesWritable()) return false;
  fontOps_ = 0;
  fontOver_ = false;
  // Example: a 10000-byte font may write 8 * 10000 + 2097152 = 2177152 bytes of glyphs.
  const int64_t room = kFontBytesPerByte * len_ + kFontBytesBase;
  int64_t total = 0;
  std::vector<ConvertedGlyph> glyphs;
  // False once the font passes its budget.
  auto add = [&](int key, std::string name, int gid, const CffIndex& subrs, const CffPrivateDict& pd) {
    // A glyph with no charstring entry is skipped and true returned. Each glyph counts its
    // charstring, its name and 16 bytes for the text written around them.
    CffIndexEntry e;
    bool ok = true;
    if (!indexEntry(charStringsIdx_, gid, &e, &ok)) return true;
    GString cs;
    convertCharString(e.pos, e.length, &cs, subrs, pd, true);
    total += cs.length() + static_cast<int64_t>(name.size()) + 16;
    if (fontOver_ || total > room) return false;
    glyphs.push_back({key, std::move(name), std::string(cs.cString(), cs.length()), gid, seac_, seacCodes_[0],
                      seacCodes_[1]});
    return true;
  };
  bool fits = true;
  if (target == CffTarget::type1) {
    CffIndex subrs;
    localSubrs(privateDicts_[0], &subrs);
    std::string buf;
    // Non-CID font: glyph i is keyed by i and named by its charset SID, all with private dict 0;
    // glyphs whose name lookup fails are left out.
    for (int i = 0; i < nGlyphs_ && fits; ++i) {
      bool ok = true;
      CffIndexEntry e;
      if (!indexEntry(charStringsIdx_, i, &e, &ok)) continue;
      const char* gname = stringForSid(charset_[i], &buf, &ok);
      if (ok) fits = add(i, gname, i, subrs, privateDicts_[0]);
    }
    // A seac an interpreter stops on: such a glyph draws nothing, as the
    // raster device draws it.
    std::vector<std::string> names;
    std::vector<PSSeacGlyph> seacs;
    for (size_t k = 0; k < glyphs.size() && fits; ++k) {
      names.push_back(glyphs[k].name);
      if (glyphs[k].seac) seacs.push_back({k, glyphs[k].base, glyphs[k].accent});
    }
    // The glyphs psSeacsNoInterpreterRuns picks are converted again with dropSeac_ set, so each
    // keeps its width and draws nothing.
    const std::vector<size_t> dropped = fits ? psSeacsNoInterpreterRuns(names, seacs) : std::vector<size_t>();
    for (size_t k : dropped) {
      CffIndexEntry e;
      bool ok = true;
      if (!indexEntry(charStringsIdx_, glyphs[k].gid, &e, &ok)) continue;
      GString cs;
      dropSeac_ = true;
      convertCharString(e.pos, e.length, &cs, subrs, privateDicts_[0], true);
      dropSeac_ = false;
      glyphs[k].charString.assign(cs.cString(), cs.length());
    }
  } else {
    const int nCIDs = cidCount();
    const std::vector<int> cidMap = glyphsByCid(nCIDs);
    std::vector<CffIndex> subrs(nFDs_);
    for (int k = 0; k < nFDs_; ++k) localSubrs(privateDicts_[k], &subrs[k]);
    if (target == CffTarget::cidType0) {
      // Glyphs come in CID order, each with the subroutines and private dict of its own font dict,
      // and are keyed by CID with no name.
      for (int cid = 0; cid < nCIDs && fits; ++cid) {
        const int gid = cidMap[cid];
        if (gid < 0) continue;
        const int fd = fdSelect_ ? fdSelect_[gid] : 0;
        fits = add(cid, std::string(), gid, subrs[fd], privateDicts_[fd]);
      }
    } else {
      // Each descendant converts its glyphs, .notdef first, with its font dict.
      for (int s = 0; s < nCIDs && fits; s += 256) {
        const int fd = blockFontDict(cidMap, s);
        fits = add(s, ".notdef", 0, subrs[fd], privateDicts_[fd]);
        for (int j = 0; j < 256 && s + j < nCIDs && fits; ++j) {
          const int gid = cidMap[s + j];
          if (gid < 0) continue;
          char gname[8];
          snprintf(gname, sizeof gname, "c%02x", j);
          fits = add(s, gname, gid, subrs[fd], privateDicts_[fd]);
        }
      }
    }
  }
  // Past the budget nothing is kept: converted_ stays empty and convertedFor_ stays -1.
  if (!fits) return false;
  converted_ = std::move(glyphs);
  convertedFor_ = static_cast<int>(target);
  return true;
}

bool FoFiType1C::convertedReady(CffTarget target) {
  // Reuses the glyphs already converted for this target; otherwise converts them now.
  return convertedFor_ == static_cast<int>(target) || convertGlyphs(target);
}

void FoFiType1C::dropConverted() {
  // Swapping with an empty vector frees the storage, not just the elements.
  std::vector<ConvertedGlyph>().swap(converted_);
  convertedFor_ = -1;
}

bool FoFiType1C::writeType1(const char* psNameIn, const char* const* newEncoding, bool hexOutput, FoFiWriteCallback cb,
                            void* data) {
  if (!convertedReady(CffTarget::type1)) return false;
  std::string buf;
  bool ok = true;
  // The font's own name when the caller gives none.
  GString name = psNameString(psNameIn ? psNameIn : fontName());

  // The header comment: name and version, kept on one line.
  GString line("%!FontType1-1.0: ");
  line.appendString(&name);
  // The version follows the name on the same header line when it can be looked up.
  if (topDict_.versionSID) {
    ok = true;
    const char* v = stringForSid(topDict_.versionSID, &buf, &ok);
    if (ok) appendPSName(&line, v);
  }
  line.appendChar('\n');
  psPut(cb, data, line);

  psPut(cb, data, "12 dict begin\n");
  psPut(cb, data, "/FontInfo 10 dict dup begin\n");
  // FontInfo strings for the SIDs the Top DICT sets; a failed lookup writes an empty string.
  const std::pair<const char*, int> infos[] = {
      {"/version (", topDict_.versionSID},   {"/Notice (", topDict_.noticeSID},
      {"/Copyright (", topDict_.copyrightSID}, {"/FullName (", topDict_.fullNameSID},
      {"/FamilyName (", topDict_.familyNameSID}, {"/Weight (", topDict_.weightSID}};
  for (const auto& info : infos) {
    if (!info.second) continue;
    ok = true;
    const char* s = stringForSid(info.second, &buf, &ok);
    GString t(info.first);
    appendPSString(&t, s);
    t.appendCStr(") readonly def\n");
    psPut(cb, data, t);
  }
  psPut(cb, data, topDict_.isFixedPitch ? "/isFixedPitch true def\n" : "/isFixedPitch false def\n");
  psPutf(cb, data, "/ItalicAngle {0:.4g} def\n", topDict_.italicAngle);
  psPutf(cb, data, "/UnderlinePosition {0:.4g} def\n", topDict_.underlinePosition);
  psPutf(cb, data, "/UnderlineThickness {0:.4g} def\n", topDict_.underlineThickness);
  psPut(cb, data, "end readonly def\n");

  psPutNameDef(cb, data, "/FontName", name);
  psPutf(cb, data, "/PaintType {0:d} def\n", psPaintType(topDict_.paintType));
  psPut(cb, data, "/FontType 1 def\n");
  const double* m = topDict_.fontMatrix;
  psPutf(cb, data, "/FontMatrix [{0:.8g} {1:.8g} {2:.8g} {3:.8g} {4:.8g} {5:.8g}] readonly def\n", m[0], m[1], m[2],
         m[3], m[4], m[5]);
  double bb[4];
  psFontBBox(topDict_.fontBBox, bb);
  psPutf(cb, data, "/FontBBox [{0:.4g} {1:.4g} {2:.4g} {3:.4g}] readonly def\n", bb[0], bb[1], bb[2], bb[3]);
  psPutf(cb, data, "/StrokeWidth {0:.4g} def\n", psStrokeWidth(topDict_.strokeWidth));
  if (topDict_.uniqueID) psPutf(cb, data, "/UniqueID {0:d} def\n", topDict_.uniqueID);

  psPut(cb, data, "/Encoding ");
  // The predefined StandardEncoding is named only when no replacement is given and the font uses
  // the shared standard table. Otherwise a 256-entry array is built: every code is first set to
  // .notdef, then each named code is put.
  if (!newEncoding && encoding_ == StandardEncodingNames) {
    psPut(cb, data, "StandardEncoding def\n");
  } else {
    psPut(cb, data, "256 array\n");
    psPut(cb, data, "0 1 255 {1 index exch /.notdef put} for\n");
    const char* const* enc = newEncoding ? newEncoding : encoding_;
    if (enc) {
      for (int i = 0; i < 256; ++i) {
        if (!enc[i]) continue;
        GString e;
        e.appendFormat("dup {0:d} /", i);
        appendPSName(&e, enc[i]);
        e.appendCStr(" put\n");
        psPut(cb, data, e);
      }
    }
    psPut(cb, data, "readonly def\n");
  }
  psPut(cb, data, "currentdict end\n");
  psPut(cb, data, "currentfile eexec\n");

  // eexec encryption starts with key 55665 and no hex digits on the line yet.
  EexecState st{cb, data, hexOutput, 55665, 0};
  eexecHead(&st, privateDicts_[0]);
  GString cs;
  // Sized by the glyph count; converted_ holds fewer glyphs when some were skipped.
  cs.appendFormat("2 index /CharStrings {0:d} dict dup begin\n", nGlyphs_);
  eexecWriteText(&st, cs.cString());
  for (const ConvertedGlyph& g : converted_) writeEexecGlyph(&st, g.name, g.charString);
  eexecTail(&st);
  dropConverted();
  return true;
}

bool FoFiType1C::writeCIDType0(const char* psNameIn, FoFiWriteCallback cb, void* data, const char* extraEntries) {
  if (!convertedReady(CffTarget::cidType0)) return false;
  std::string buf;
  bool ok = true;
  GString name = psNameString(psNameIn);
  int nCIDs = cidCount();
  std::vector<int> cidMap = glyphsByCid(nCIDs);

  GString cs;
  // Concatenates the charstrings in CID order. converted_ holds ascending CID keys, so one cursor
  // walks it. A CID without a glyph gets an empty range, its offset equal to the next one's;
  // offsets[nCIDs] marks the end.
  std::vector<int> offsets(nCIDs + 1);
  size_t next = 0;
  for (int cid = 0; cid < nCIDs; ++cid) {
    offsets[cid] = cs.length();
    if (next < converted_.size() && converted_[next].key == cid) {
      const std::string& g = converted_[next++].charString;
      cs.appendBytes(g.data(), static_cast<int>(g.size()));
    }
  }
  offsets[nCIDs] = cs.length();
  dropConverted();
  // Each map entry takes at most 5 bytes, so s bounds the largest offset written and picks the
  // fewest offset bytes that hold it. For example, 1000 CIDs and 60000 bytes of glyphs give 65005,
  // so 2.
  int64_t s = 5LL * nCIDs + 5 + cs.length();
  int offSize = s < 0x100 ? 1 : s < 0x10000 ? 2 : s < 0x1000000 ? 3 : 4;

  psPut(cb, data, "/CIDInit /ProcSet findresource begin\n");
  psPut(cb, data, "20 dict begin\n");
  psPutNameDef(cb, data, "/CIDFontName", name);
  psPut(cb, data, "/CIDFontType 0 def\n");
  psPut(cb, data, "/CIDSystemInfo 3 dict dup begin\n");
  // Both strings or neither: a CIDSystemInfo without either stops the job
  // in definefont.
  std::string registry, ordering;
  // Both strings are copied out, because each lookup may place its result in buf.
  bool haveRo = topDict_.registrySID > 0 && topDict_.orderingSID > 0;
  if (haveRo) {
    ok = true;
    registry = stringForSid(topDict_.registrySID, &buf, &ok);
    ordering = stringForSid(topDict_.orderingSID, &buf, &ok);
    haveRo = ok;
  }
  if (haveRo) {
    GString l("  /Registry (");
    appendPSString(&l, registry.c_str());
    l.appendCStr(") def\n  /Ordering (");
    appendPSString(&l, ordering.c_str());
    l.appendCStr(") def\n");
    psPut(cb, data, l);
  } else {
    psPut(cb, data, "  /Registry (Adobe) def\n");
    psPut(cb, data, "  /Ordering (Identity) def\n");
  }
  psPutf(cb, data, "  /Supplement {0:d} def\n", topDict_.supplement);
  psPut(cb, data, "end def\n");
  const char* matrixFmt = "/FontMatrix [{0:.8g} {1:.8g} {2:.8g} {3:.8g} {4:.8g} {5:.8g}] def\n";
  // The same three matrix choices that fontMatricesWritable checks for the CIDFont.
  if (topDict_.hasFontMatrix) {
    const double* m = topDict_.fontMatrix;
    psPutf(cb, data, matrixFmt, m[0], m[1], m[2], m[3], m[4], m[5]);
  } else if (privateDicts_[0].hasFontMatrix) {
    psPut(cb, data, "/FontMatrix [1 0 0 1 0 0] def\n");
  } else {
    psPut(cb, data, "/FontMatrix [0.001 0 0 0.001 0 0] def\n");
  }
  double bb[4];
  psFontBBox(topDict_.fontBBox, bb);
  psPutf(cb, data, "/FontBBox [{0:.4g} {1:.4g} {2:.4g} {3:.4g}] def\n", bb[0], bb[1], bb[2], bb[3]);
  psPut(cb, data, "/FontInfo 1 dict dup begin\n");
  psPut(cb, data, "  /FSType 8 def\n");
  psPut(cb, data, "end def\n");
  psPutf(cb, data, "/CIDCount {0:d} def\n", nCIDs);
  psPut(cb, data, "/FDBytes 1 def\n");
  psPutf(cb, data, "/GDBytes {0:d} def\n", offSize);
  psPut(cb, data, "/CIDMapOffset 0 def\n");
  const int paintType = psPaintType(topDict_.paintType);
  if (paintType != 0) {
    psPutf(cb, data, "/PaintType {0:d} def\n", paintType);
    psPutf(cb, data, "/StrokeWidth {0:.4g} def\n", psStrokeWidth(topDict_.strokeWidth));
  }

  if (extraEntries) {
    // Glyph space of FD 0 as written: its matrix (identity without one)
    // after the CIDFont's.
    const double top = topDict_.hasFontMatrix ? topDict_.fontMatrix[0] : privateDicts_[0].hasFontMatrix ? 1 : 0.001;
    const double fd = privateDicts_[0].hasFontMatrix ? privateDicts_[0].fontMatrix[0] : 1;
    // The scale is the reciprocal of the composed x scale. For example, no Top DICT matrix and
    // font dict 0 at 0.001 give 1 / (1 * 0.001) = 1000; a zero product writes 1000.
    psPutf(cb, data, extraEntries, top * fd != 0 ? 1 / (top * fd) : 1000.0);
  }
  // Each font dict becomes a Type 1 font dict with its Private dictionary in clear text; the
  // charstrings live in StartData.
  psPutf(cb, data, "/FDArray {0:d} array\n", nFDs_);
  for (int k = 0; k < nFDs_; ++k) {
    const CffPrivateDict& pd = privateDicts_[k];
    psPutf(cb, data, "dup {0:d} 10 dict begin\n", k);
    psPut(cb, data, "/FontType 1 def\n");
    if (pd.hasFontMatrix) {
      const double* m = pd.fontMatrix;
      psPutf(cb, data, matrixFmt, m[0], m[1], m[2], m[3], m[4], m[5]);
    } else {
      psPut(cb, data, "/FontMatrix [1 0 0 1 0 0] def\n");
    }
    psPutf(cb, data, "/PaintType {0:d} def\n", paintType);
    psPut(cb, data, "/Private 32 dict begin\n");
    GString priv;
    privateDictText(pd, &priv);
    psPut(cb, data, priv);
    psPut(cb, data, "currentdict end def\n");
    psPut(cb, data, "currentdict end put\n");
  }
  psPut(cb, data, "def\n");

  // The map has nCIDs + 1 entries, each one font dict byte and offSize offset bytes. Offsets count
  // from the map's start, so each is shifted by mapSize. StartData's count is the binary length,
  // half the hex digits written.
  int64_t mapSize = static_cast<int64_t>(nCIDs + 1) * (1 + offSize);
  psPutf(cb, data, "(Hex) {0:d} StartData\n", static_cast<int>(mapSize + cs.length()));
  static const char kHex[] = "0123456789abcdef";
  GString out;
  for (int cid = 0; cid <= nCIDs; ++cid) {
    // A CID without a glyph, and the final entry, use font dict 0.
    int fd = cid < nCIDs && cidMap[cid] >= 0 && fdSelect_ ? fdSelect_[cidMap[cid]] : 0;
    out.appendChar(kHex[fd >> 4]);
    out.appendChar(kHex[fd & 15]);
    uint32_t off = static_cast<uint32_t>(offsets[cid] + mapSize);
    for (int b = offSize - 1; b >= 0; --b) {
      uint8_t x = (off >> (8 * b)) & 0xff;
      out.appendChar(kHex[x >> 4]);
      out.appendChar(kHex[x & 15]);
    }
    // Six entries per line; the final entry always ends a line.
    if (cid % 6 == 5 || cid == nCIDs) {
      out.appendChar('\n');
      psPut(cb, data, out);
      out.reset();
    }
  }
  // Glyph data, 32 bytes per line, with > after the last byte ending the hex string. With no glyph
  // data, the > is written alone below.
  const uint8_t* p = reinterpret_cast<const uint8_t*>(cs.cString());
  for (int i = 0; i < cs.length(); ++i) {
    out.appendChar(kHex[p[i] >> 4]);
    out.appendChar(kHex[p[i] & 15]);
    if (i == cs.length() - 1) out.appendChar('>');
    if (i % 32 == 31 || i == cs.length() - 1) {
      out.appendChar('\n');
      psPut(cb, data, out);
      out.reset();
    }
  }
  if (cs.length() == 0) psPut(cb, data, ">\n");
  return true;
}

bool FoFiType1C::writeType0(const char* psNameIn, FoFiWriteCallback cb, void* data, const char* extraEntries) {
  if (!convertedReady(CffTarget::type0)) return false;
  GString name = psNameString(psNameIn);
  int nCIDs = cidCount();
  std::vector<int> cidMap = glyphsByCid(nCIDs);

  size_t next = 0;
  // One descendant per 256 CIDs, named from name and its block number. It uses the font dict that
  // blockFontDict also chose in convertGlyphs, so its Private dict matches its charstrings.
  for (int s = 0; s < nCIDs; s += 256) {
    const CffPrivateDict& pd = privateDicts_[blockFontDict(cidMap, s)];
    psPut(cb, data, "16 dict begin\n");
    psPutNameDef(cb, data, "/FontName", name, s / 256);
    psPut(cb, data, "/FontType 1 def\n");
    // The matrix choices that fontMatricesWritable checks for a descendant.
    if (pd.hasFontMatrix) {
      const double* m = pd.fontMatrix;
      psPutf(cb, data, "/FontMatrix [{0:.8g} {1:.8g} {2:.8g} {3:.8g} {4:.8g} {5:.8g}] def\n", m[0], m[1], m[2], m[3],
             m[4], m[5]);
    } else if (topDict_.hasFontMatrix) {
      psPut(cb, data, "/FontMatrix [1 0 0 1 0 0] def\n");
    } else {
      psPut(cb, data, "/FontMatrix [0.001 0 0 0.001 0 0] def\n");
    }
    double bb[4];
    psFontBBox(topDict_.fontBBox, bb);
    psPutf(cb, data, "/FontBBox [{0:.4g} {1:.4g} {2:.4g} {3:.4g}] def\n", bb[0], bb[1], bb[2], bb[3]);
    const int paintType = psPaintType(topDict_.paintType);
    psPutf(cb, data, "/PaintType {0:d} def\n", paintType);
    if (paintType != 0) psPutf(cb, data, "/StrokeWidth {0:.4g} def\n", psStrokeWidth(topDict_.strokeWidth));
    psPut(cb, data, "/Encoding 256 array\n");
    // Code j is CID s + j, named as in convertGlyphs. In a last, partial block, one loop sets the
    // codes past the final CID to .notdef.
    for (int j = 0; j < 256; ++j) {
      if (s + j >= nCIDs) {
        psPutf(cb, data, "{0:d} 1 255 {{ 1 index exch /.notdef put }} for\n", j);
        break;
      }
      psPutf(cb, data, "dup {0:d} /c{1:02x} put\n", j, j);
    }
    psPut(cb, data, "readonly def\n");
    if (extraEntries) {
      // Glyph space as written: this font's matrix after the Type 0 font's.
      const double own = pd.hasFontMatrix ? pd.fontMatrix[0] : topDict_.hasFontMatrix ? 1 : 0.001;
      const double top = topDict_.hasFontMatrix ? topDict_.fontMatrix[0] : 1;
      psPutf(cb, data, extraEntries, s, own * top != 0 ? 1 / (own * top) : 1000.0);
    }
    psPut(cb, data, "currentdict end\n");
    psPut(cb, data, "currentfile eexec\n");

    // Descendants always use hex eexec.
    EexecState st{cb, data, true, 55665, 0};
    eexecHead(&st, pd);
    eexecWriteText(&st, "2 index /CharStrings 256 dict dup begin\n");
    // converted_ is grouped by ascending block key, so the cursor takes exactly this block's
    // glyphs.
    for (; next < converted_.size() && converted_[next].key == s; ++next)
      writeEexecGlyph(&st, converted_[next].name, converted_[next].charString);
    eexecTail(&st);
  }
  dropConverted();

  GString empty;
  // The Type 0 font's own extraEntries text, formatted with fixed arguments in place of a first
  // CID and a scale.
  if (extraEntries) appendPSFormat(&empty, extraEntries, 0xff00, 1000.0);
  // The Type 0 font over all nCIDs CIDs carries the Top DICT's matrix when there is one.
  psPutType0(cb, data, name, nCIDs, topDict_.hasFontMatrix ? topDict_.fontMatrix : nullptr,
             extraEntries ? empty.cString() : nullptr);
  return true;
}
