/*
 * Lists fonts without drawing anything. The device's state hooks set fontChanged; drawCharacter
 * acts only on the first visible character after such a change. It strips any subset prefix,
 * builds the flags word and drops pairs of name and flags already seen, using addFontName over
 * sets kept sorted by flags. For a font that is not embedded, it finds the external file or
 * display font. The callback's answer is kept in stop, which abortCheck returns while pages are
 * drawn.
 */
#include "engine/output/FontOutputDev.h"

#include <algorithm>
#include <cstring>

#include "engine/core/base/GString.h"
#include "engine/core/textmap/DisplayFontParam.h"
#include "engine/core/textmap/EngineSettings.h"
#include "engine/graphics/GfxGraphicsState.h"
#include "engine/graphics/font/GfxFont.h"

namespace {

// Returns the text after the last '/' or '\', or the whole path when there is none.
const char* filePart(const char* path) {
  const char* part = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') part = p + 1;
  return part;
}

// Folds ASCII letters only; both strings must end together, so "ttfx" does not equal "ttf".
bool equalsIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = (char)(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = (char)(y - 'A' + 'a');
    if (x != y) return false;
  }
  return *a == *b;
}

}  // namespace

FontOutputDev::FontOutputDev(FontInfoCallback cb, void* w) : callback(cb), window(w) {
  purposeBits = outputPurposeView | outputPurposeExport;
  result = 0;
}

int FontOutputDev::abortCheck(void* device) { return static_cast<FontOutputDev*>(device)->stop; }

std::string FontOutputDev::fileBaseName(const char* path) {
  std::string name(filePart(path));
  // The first dot of the file part cuts, so "dir/Times.Bold.pfb" gives "Times".
  const size_t dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

int FontOutputDev::externalFileKind(const char* path) {
  // A dot in a folder name is not the extension.
  const char* dot = std::strchr(filePart(path), '.');
  // The whole text after the first dot must match, case aside: "Arial.TTF" gives fileTrueType; a
  // file with no extension counts as Type 1.
  if (dot && (equalsIgnoringCase(dot + 1, "ttf") || equalsIgnoringCase(dot + 1, "otf") ||
              equalsIgnoringCase(dot + 1, "ttc")))
    return fileTrueType;
  return fileType1;
}

bool FontOutputDev::addFontName(const std::string& name, int flags) {
  // Binary search on flags keeps sets ascending; the same name under other flags counts as new and
  // is reported again.
  auto at = std::lower_bound(sets.begin(), sets.end(), flags,
                             [](const NameSet& s, int f) { return s.flags < f; });
  if (at != sets.end() && at->flags == flags) return at->names.insert(name).second;
  NameSet s;
  s.flags = flags;
  s.names.insert(name);
  sets.insert(at, std::move(s));
  return true;
}

void FontOutputDev::drawCharacter(GfxGraphicsState* state, double, double, double, double, double, double, int, int,
                                  const uint32_t*, int) {
  // Invisible text leaves the flag set for the next visible character.
  if (!fontChanged || state->renderMode == 3) return;
  fontChanged = false;
  GfxFont* font = state->font;
  if (!font || !font->name()) return;
  std::string name(font->name()->cString(), (size_t)font->name()->length());
  int flags = 0;
  // "ABCDEF+Helvetica" becomes "Helvetica" with flagSubset.
  const size_t plus = name.find('+');
  if (plus != std::string::npos) {
    name.erase(0, plus + 1);
    flags |= flagSubset;
  }
  if (font->isCIDFont()) flags |= flagCID;
  if (font->hasEmbeddedFont()) flags |= flagEmbedded;
  switch (font->type()) {
    case fontProgramType1:
    case fontProgramType1C:
    case fontProgramCIDType0:
    case fontProgramCIDType0C:
    case fontProgramCIDType2:
      flags |= flagType1;
      break;
    case fontProgramType1COT:
    case fontProgramTrueType:
    case fontProgramTrueTypeOT:
    case fontProgramCIDType0COT:
    case fontProgramCIDType2OT:
      flags |= flagTrueType;
      break;
    default:
      break;
  }
  const int enc = font->encodingKind();
  // Encoding kind 2 sets 0x400; kinds outside 0..4 add no bit.
  if (enc >= 0 && enc <= 4) flags |= flagEncodingBase << enc;
  // A pair already seen returns before any file lookup or callback.
  if (!addFontName(name, flags)) return;

  std::string base;
  bool haveFile = false;
  int kind = fileNone;
  if (!font->hasEmbeddedFont()) {
    if (const GString* ext = font->externalFontFile()) {
      kind = externalFileKind(ext->cString());
      base = fileBaseName(ext->cString());
      haveFile = true;
    } else if (theEngineSettings) {
      GString key(name.c_str(), (int)name.size());
      if (DisplayFontParam* dfp = theEngineSettings->findDisplayFont(&key)) {
        // flagCID is 0x10, so a Type 1 display font for a CID font gives kind 17; any other
        // display kind leaves kind equal to cid and reports no file.
        const int cid = flags & flagCID;
        if (dfp->kind == DisplayFontParam::type1) kind = cid + fileType1;
        else if (dfp->kind == DisplayFontParam::trueType) kind = cid + fileTrueType;
        else kind = cid;
        if (dfp->path && kind != cid) {
          base = fileBaseName(dfp->path->cString());
          haveFile = true;
        }
      }
    }
  }
  // With no callback, stop keeps its last value.
  if (callback) stop = callback(name.c_str(), flags, haveFile ? base.c_str() : nullptr, kind, page, window);
}
