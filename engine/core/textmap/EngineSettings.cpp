/*
 * Holds engine-wide settings: glyph-name tables, the files and folders for CID, Unicode and CMap
 * data, substitute fonts, print, text and rasterizer options, and caches of loaded maps. Most
 * accessors take settingsLock_, while the Unicode-map and CMap caches are reached under their own
 * locks. Glyph names resolve through the glyph list first, then through single characters, "#hh"
 * forms and numeric forms, and finally through suffix and ligature splitting. Construction
 * registers the object as the one the error reporter asks whether errors are silenced, and
 * destruction withdraws that registration.
 */
#include "engine/core/textmap/EngineSettings.h"

#include <cstring>

#include "engine/core/textmap/CodeToCidMap.h"
#include "engine/core/source/DataSource.h"
#include "engine/core/textmap/DisplayFontParam.h"
#include "engine/core/textmap/GlyphNameData.h"
#include "engine/core/textmap/GlyphNameHash.h"
#include "engine/core/textmap/StandardFontWidths.h"
#include "engine/core/textmap/ToUnicodeTable.h"
#include "engine/core/textmap/UnicodeOutputMap.h"
#include "engine/core/base/TextScan.h"
#include "engine/core/base/EngineError.h"
#include "engine/core/base/GString.h"
#include "engine/core/base/PathUtil.h"

EngineSettings* theEngineSettings = nullptr;

namespace {

// The settings object whose errors-silenced flag the error reporter asks.
std::atomic<EngineSettings*> silencingSettings{nullptr};

// The error reporter calls this. The acquire load pairs with the release store at the end of the
// constructor, so a settings object that is seen here is fully built.
bool settingsSilenceErrors() {
  EngineSettings* s = silencingSettings.load(std::memory_order_acquire);
  return s && s->getErrorsSilenced();
}

template <typename T>
void deleteValues(StringHash* table) {
  StringHashIter* iter;
  GString* key;
  void* value;
  table->beginWalk(&iter);
  while (table->walkNext(&iter, &key, &value)) delete static_cast<T*>(value);
}

void deleteStringList(PtrList* list) {
  for (int i = 0; i < list->count(); ++i) delete static_cast<GString*>(list->get(i));
  delete list;
}

// A language-data name from a document must stay inside the folders it is
// looked up in.
bool isPlainFileName(const char* name) {
  // Empty names, names with a path separator or drive colon, and any name containing "..", such as
  // "../x" or "a..b", are all rejected.
  if (!name || !*name) return false;
  if (std::strpbrk(name, "/\\:")) return false;
  return !std::strstr(name, "..");
}

DataSource* openForReading(const char* path) {
  DataSource* source = new DataSource();
  // A source that fails to open is freed, and null is returned in its place.
  if (source->open(path, "r")) return source;
  delete source;
  return nullptr;
}

}  // namespace

// configPath is not read. Defaults include a 595 by 842 point A4 page whose imageable area is the
// whole page, Latin1 text output, and -1 for screen size and dot radius.
EngineSettings::EngineSettings(const char* /*configPath*/)
    : processLinearized(1),
      exportResolution(72),
      xmlOptions(1),
      textUnicode(1),
      macRomanCodes_(new GlyphNameHash(&macRomanTable)),
      glyphUnicodes_(new GlyphNameHash(&glyphListTable)),
      cidToUnicodeFiles_(new StringHash(true)),
      unicodeToUnicodeFiles_(new StringHash(true)),
      residentUnicodeMaps_(new StringHash(false)),
      unicodeMapFiles_(new StringHash(true)),
      cMapDirs_(new StringHash(true)),
      toUnicodeDirs_(new PtrList()),
      displayFonts_(new StringHash(false)),
      winFontList_(nullptr),
      displayCIDFonts_(new StringHash(false)),
      displayNamedCIDFonts_(new StringHash(false)),
      printPaperWidth_(595),
      printPaperHeight_(842),
      printImageableX1_(0),
      printImageableY1_(0),
      printImageableX2_(595),
      printImageableY2_(842),
      printEnlargeToFit_(0),
      printShrinkToFit_(1),
      printCenter_(1),
      printDuplex_(0),
      psLevel_(2),
      printResidentFonts_(new StringHash(false)),
      print16BitFontsByName_(new PtrList()),
      print16BitFontsByCollection_(new PtrList()),
      printEmbedType1_(1),
      printEmbedTrueType_(1),
      printEmbedCIDCff_(1),
      printEmbedCIDTrueType_(1),
      printImagesAsResources_(0),
      printOpi_(0),
      printHexEncoding_(0),
      textEncoding_(new GString("Latin1")),
      textEolKind_(1),
      textPageBreaks_(1),
      textKeepSmallChars_(0),
      fontDirs_(new PtrList()),
      fontEngineEnabled_(1),
      glyphAntialias_(1),
      vectorAntialias_(1),
      strokeAdjust_(1),
      screenKind_(0),
      screenSize_(-1),
      screenDotRadius_(-1),
      screenGamma_(1.0),
      screenBlackThreshold_(0.0),
      screenWhiteThreshold_(1.0),
      mapNumericGlyphNames_(1),
      mapUnnamedCodesToSelf_(0),
      traceOperators_(0),
      errorsSilenced_(0),
      cidToUnicodeCache_(new ToUnicodeTableCache(4)),
      unicodeToUnicodeCache_(new ToUnicodeTableCache(4)),
      unicodeMapCache_(new UnicodeOutputMapCache(this)),
      codeToCidMapCache_(new CodeToCidMapCache(this)) {
  buildStandardFontWidthTables();
  UnicodeOutputMap* maps[builtinUnicodeMapCount];
  makeBuiltinUnicodeMaps(maps);
  // Each built-in map is keyed by its own encoding-name string, so the key lives exactly as long
  // as the map.
  for (UnicodeOutputMap* m : maps) residentUnicodeMaps_->add(const_cast<GString*>(m->encodingName()), m);
  // Registration comes last, so the reporter never reaches an object whose fields are still being
  // set.
  silencingSettings.store(this, std::memory_order_release);
  setEngineErrorsSilencedQuery(settingsSilenceErrors);
}

EngineSettings::~EngineSettings() {
  EngineSettings* self = this;
  // The registration is cleared only if this object is still the registered one; if a later
  // settings object has replaced it, that registration stays.
  if (silencingSettings.compare_exchange_strong(self, nullptr)) setEngineErrorsSilencedQuery(nullptr);
  freeStandardFontWidthTables();
  delete macRomanCodes_;
  delete glyphUnicodes_;
  deleteValues<GString>(cidToUnicodeFiles_);
  delete cidToUnicodeFiles_;
  deleteValues<GString>(unicodeToUnicodeFiles_);
  delete unicodeToUnicodeFiles_;
  {
    StringHashIter* iter;
    GString* key;
    void* value;
    residentUnicodeMaps_->beginWalk(&iter);
    while (residentUnicodeMaps_->walkNext(&iter, &key, &value)) static_cast<UnicodeOutputMap*>(value)->release();
    delete residentUnicodeMaps_;
  }
  deleteValues<GString>(unicodeMapFiles_);
  delete unicodeMapFiles_;
  {
    StringHashIter* iter;
    GString* key;
    void* value;
    cMapDirs_->beginWalk(&iter);
    while (cMapDirs_->walkNext(&iter, &key, &value)) deleteStringList(static_cast<PtrList*>(value));
    delete cMapDirs_;
  }
  deleteStringList(toUnicodeDirs_);
  deleteValues<DisplayFontParam>(displayFonts_);
  delete displayFonts_;
  delete winFontList_;
  deleteValues<DisplayFontParam>(displayCIDFonts_);
  delete displayCIDFonts_;
  deleteValues<DisplayFontParam>(displayNamedCIDFonts_);
  delete displayNamedCIDFonts_;
  delete printResidentFonts_;  // stays empty: nothing adds printer fonts
  delete print16BitFontsByName_;
  delete print16BitFontsByCollection_;
  delete textEncoding_;
  deleteStringList(fontDirs_);
  delete cidToUnicodeCache_;
  delete unicodeToUnicodeCache_;
  delete unicodeMapCache_;
  delete codeToCidMapCache_;
}

int EngineSettings::macRomanCodeForName(const char* name) {
  Lock lock(settingsLock_);
  return macRomanCodes_->lookup(name);
}

int EngineSettings::unicodeForGlyphName(const char* name) {
  // Only the first value is returned, and 0 when the name has none; for "f_f_i" the result is the
  // value of "f".
  uint32_t u = 0;
  return unicodesForGlyphName(name, &u, 1) ? static_cast<int>(u) : 0;
}

int EngineSettings::wholeGlyphNameValues(const char* name, uint32_t* out, int capacity) {
  int32_t listed;
  {
    Lock lock(settingsLock_);
    // A zero result from the glyph list means the name is not listed.
    listed = glyphUnicodes_->lookup(name);
  }
  if (listed) {
    out[0] = static_cast<uint32_t>(listed);
    return 1;
  }
  // A name that is one printable character (".", "1", "+": Type 3 fonts of
  // some writers name their glyphs so) stands for that character.
  if (name[0] > 0x20 && name[0] < 0x7F && !name[1]) {
    out[0] = static_cast<uint8_t>(name[0]);
    return 1;
  }
  // So does "#28", the same character's code in hexadecimal after a "#"
  // (Ghostscript's bitmap fonts name the glyphs of delimiters so).
  if (name[0] == '#' && hexDigitValue(name[1]) >= 0 && hexDigitValue(name[2]) >= 0 && !name[3]) {
    // For "#28": 2 * 16 + 8 = 40, which is 0x28, and that value is written.
    const int c = hexDigitValue(name[1]) * 16 + hexDigitValue(name[2]);
    if (c > 0x20 && c < 0x7F) {
      out[0] = static_cast<uint32_t>(c);
      return 1;
    }
  }
  return numericFormGlyphNameValues(name, out, capacity);
}

int EngineSettings::unicodesForGlyphName(const char* name, uint32_t* out, int capacity) {
  // A null name or a capacity of zero or less yields no values.
  if (capacity <= 0 || !name) return 0;
  if (int n = wholeGlyphNameValues(name, out, capacity)) return n;
  // The glyph list's own reading of other names: what follows the first
  // period is a variant's suffix ("one.superior", "hyphen.alt",
  // "acute.ts1"), and underscores join the components of a ligature
  // ("f_f_i"); every component must have a value.
  const char* dot = std::strchr(name, '.');
  const size_t length = dot ? static_cast<size_t>(dot - name) : std::strlen(name);
  // Only the part before the first period is resolved, so ".notdef" has an empty base and fails. A
  // name without a period or underscore was already tried whole, so nothing more is tried for it.
  // Bases of 64 bytes or more would not fit part.
  if (length == 0 || (!dot && !std::memchr(name, '_', length)) || length >= 64) return 0;
  char part[64];
  int count = 0;
  for (size_t at = 0; at < length;) {
    size_t end = at;
    while (end < length && name[end] != '_') ++end;
    // An empty component, as in "f__i" or "_a", fails the whole name.
    if (end == at) return 0;
    std::memcpy(part, name + at, end - at);
    part[end - at] = 0;
    uint32_t values[8];
    // Each component is looked up whole, with room for 8 values. Output stops growing at capacity,
    // yet every later component must still resolve; "f_f_i" yields three values and "one.superior"
    // yields the value of "one".
    const int n = wholeGlyphNameValues(part, values, 8);
    if (n == 0) return 0;
    for (int i = 0; i < n && count < capacity; ++i) out[count++] = values[i];
    // Adding 1 skips the underscore; once end reaches length, the loop ends.
    at = end + 1;
  }
  return count;
}

UnicodeOutputMap* EngineSettings::residentUnicodeMap(const GString* encodingName) {
  UnicodeOutputMap* map;
  {
    Lock lock(settingsLock_);
    // Only the lookup needs the lock: the addRef is safe outside it because the built-in maps stay
    // in the table until the destructor.
    map = static_cast<UnicodeOutputMap*>(residentUnicodeMaps_->lookup(encodingName));
  }
  // The built-in maps live as long as the settings object.
  if (map) map->addRef();
  return map;
}

UnicodeOutputMap* EngineSettings::unicodeMapFor(const GString* encodingName) {
  // Built-in maps take precedence over map files. Either path hands the caller a reference,
  // through residentUnicodeMap's addRef or through the cache.
  if (UnicodeOutputMap* map = residentUnicodeMap(encodingName)) return map;
  Lock lock(unicodeMapCacheLock_);
  return unicodeMapCache_->get(encodingName);
}

UnicodeOutputMap* EngineSettings::unicodeMapForOutput(const GString* encodingName) {
  return unicodeMapFor(encodingName);
}

UnicodeOutputMap* EngineSettings::getTextEncodingMap() {
  // A copy taken under the lock: setTextEncoding may replace the string.
  GString* name;
  {
    Lock lock(settingsLock_);
    name = new GString(*textEncoding_);
  }
  UnicodeOutputMap* map;
  // The copy is freed on both the normal and the exceptional exit.
  try {
    map = unicodeMapFor(name);
  } catch (...) {
    delete name;
    throw;
  }
  delete name;
  return map;
}

CodeToCidMap* EngineSettings::getCodeToCidMap(const GString* collection, const GString* cmapName) {
  Lock lock(cMapCacheLock_);
  // The cache returns the map with one reference for the caller, or null.
  return codeToCidMapCache_->get(collection, cmapName);
}

ToUnicodeTable* EngineSettings::getCIDToUnicode(const GString* collection) {
  Lock lock(settingsLock_);
  // The cache is keyed by collection. A missing configured file or a failed load is not cached, so
  // it is tried again on every call.
  if (ToUnicodeTable* t = cidToUnicodeCache_->find(collection)) return t;
  GString* fileName = static_cast<GString*>(cidToUnicodeFiles_->lookup(collection));
  if (!fileName) return nullptr;
  ToUnicodeTable* t = ToUnicodeTable::loadCidToUnicodeFile(fileName, collection);
  if (t) cidToUnicodeCache_->add(t);
  return t;
}

ToUnicodeTable* EngineSettings::getUnicodeToUnicode(const GString* fontName) {
  Lock lock(settingsLock_);
  StringHashIter* iter;
  GString* key;
  void* value;
  GString* fileName = nullptr;
  unicodeToUnicodeFiles_->beginWalk(&iter);
  // The first key found inside the font name wins, in the hash's walk order; a key "Times" matches
  // "Times-Roman".
  while (unicodeToUnicodeFiles_->walkNext(&iter, &key, &value)) {
    if (std::strstr(fontName->cString(), key->cString())) {
      fileName = static_cast<GString*>(value);
      // A walk that is left early must be ended explicitly.
      unicodeToUnicodeFiles_->endWalk(&iter);
      break;
    }
  }
  if (!fileName) return nullptr;
  // The cache is keyed by file name, so fonts that match keys sharing one file share a single
  // table.
  if (ToUnicodeTable* t = unicodeToUnicodeCache_->find(fileName)) return t;
  ToUnicodeTable* t = ToUnicodeTable::loadUnicodeToUnicodeFile(fileName);
  if (t) unicodeToUnicodeCache_->add(t);
  return t;
}

DataSource* EngineSettings::openCMapFile(const GString* collection, const GString* cmapName) {
  Lock lock(settingsLock_);
  PtrList* dirs = static_cast<PtrList*>(cMapDirs_->lookup(collection));
  // Both directories for the collection and a plain file name are required. Directories are tried
  // in the order addCMapDir added them, and the first file that opens wins.
  if (!dirs || !isPlainFileName(cmapName->cString())) return nullptr;
  for (int i = 0; i < dirs->count(); ++i) {
    GString path(*static_cast<GString*>(dirs->get(i)));
    joinPath(&path, cmapName->cString());
    if (DataSource* source = openForReading(path.cString())) return source;
  }
  return nullptr;
}

DataSource* EngineSettings::openToUnicodeFile(const char* name) {
  Lock lock(settingsLock_);
  if (!isPlainFileName(name)) return nullptr;
  for (int i = 0; i < toUnicodeDirs_->count(); ++i) {
    GString path(*static_cast<GString*>(toUnicodeDirs_->get(i)));
    joinPath(&path, name);
    if (DataSource* source = openForReading(path.cString())) return source;
  }
  return nullptr;
}

DataSource* EngineSettings::openUnicodeMapFile(const GString* encodingName) {
  Lock lock(settingsLock_);
  GString* fileName = static_cast<GString*>(unicodeMapFiles_->lookup(encodingName));
  // The configured file name is opened as a full path, without the plain-name check.
  return fileName ? openForReading(fileName->cString()) : nullptr;
}

PrintFontEntry* EngineSettings::findPrintResidentFont(const GString* fontName) {
  Lock lock(settingsLock_);
  return static_cast<PrintFontEntry*>(printResidentFonts_->lookup(fontName));
}

// The by-name list is searched first, then the by-collection list, whose fontName field holds a
// collection; the writing mode must match in both. A null argument skips its list.
PrintFontEntry* EngineSettings::findPrint16BitFont(const GString* fontName, const GString* collection,
                                                   int writingMode) {
  Lock lock(settingsLock_);
  if (fontName) {
    for (int i = 0; i < print16BitFontsByName_->count(); ++i) {
      PrintFontEntry* e = static_cast<PrintFontEntry*>(print16BitFontsByName_->get(i));
      if (!e->fontName->compare(fontName) && e->writingMode == writingMode) return e;
    }
  }
  if (collection) {
    for (int i = 0; i < print16BitFontsByCollection_->count(); ++i) {
      PrintFontEntry* e = static_cast<PrintFontEntry*>(print16BitFontsByCollection_->get(i));
      if (!e->fontName->compare(collection) && e->writingMode == writingMode) return e;
    }
  }
  return nullptr;
}

// Each getter generated below reads its int field under settingsLock_.
#define PG_SETTINGS_GETTER(name, field) \
  int EngineSettings::name() {          \
    Lock lock(settingsLock_);           \
    return field;                       \
  }
PG_SETTINGS_GETTER(getPrintPaperWidth, printPaperWidth_)
PG_SETTINGS_GETTER(getPrintPaperHeight, printPaperHeight_)
PG_SETTINGS_GETTER(getPrintEnlargeToFit, printEnlargeToFit_)
PG_SETTINGS_GETTER(getPrintShrinkToFit, printShrinkToFit_)
PG_SETTINGS_GETTER(getPrintCenter, printCenter_)
PG_SETTINGS_GETTER(getPrintDuplex, printDuplex_)
PG_SETTINGS_GETTER(getPsLevel, psLevel_)
PG_SETTINGS_GETTER(getPrintEmbedType1, printEmbedType1_)
PG_SETTINGS_GETTER(getPrintEmbedTrueType, printEmbedTrueType_)
PG_SETTINGS_GETTER(getPrintEmbedCIDCff, printEmbedCIDCff_)
PG_SETTINGS_GETTER(getPrintEmbedCIDTrueType, printEmbedCIDTrueType_)
PG_SETTINGS_GETTER(getPrintImagesAsResources, printImagesAsResources_)
PG_SETTINGS_GETTER(getPrintOpi, printOpi_)
PG_SETTINGS_GETTER(getPrintHexEncoding, printHexEncoding_)
PG_SETTINGS_GETTER(getTextEolKind, textEolKind_)
PG_SETTINGS_GETTER(getTextPageBreaks, textPageBreaks_)
PG_SETTINGS_GETTER(getTextKeepSmallChars, textKeepSmallChars_)
PG_SETTINGS_GETTER(getFontEngineEnabled, fontEngineEnabled_)
PG_SETTINGS_GETTER(smoothText, glyphAntialias_)
PG_SETTINGS_GETTER(smoothLineArt, vectorAntialias_)
PG_SETTINGS_GETTER(getStrokeAdjust, strokeAdjust_)
PG_SETTINGS_GETTER(getScreenKind, screenKind_)
PG_SETTINGS_GETTER(getScreenSize, screenSize_)
PG_SETTINGS_GETTER(getScreenDotRadius, screenDotRadius_)
PG_SETTINGS_GETTER(getMapNumericGlyphNames, mapNumericGlyphNames_)
PG_SETTINGS_GETTER(getMapUnnamedCodesToSelf, mapUnnamedCodesToSelf_)
PG_SETTINGS_GETTER(getTraceOperators, traceOperators_)
#undef PG_SETTINGS_GETTER

double EngineSettings::getScreenGamma() {
  Lock lock(settingsLock_);
  return screenGamma_;
}

double EngineSettings::getScreenBlackThreshold() {
  Lock lock(settingsLock_);
  return screenBlackThreshold_;
}

double EngineSettings::getScreenWhiteThreshold() {
  Lock lock(settingsLock_);
  return screenWhiteThreshold_;
}

// All four values are read under one lock, so the change made by setPrintPaperWidth or
// setPrintPaperHeight is never seen half applied.
void EngineSettings::getPrintImageableArea(int* x1, int* y1, int* x2, int* y2) {
  Lock lock(settingsLock_);
  *x1 = printImageableX1_;
  *y1 = printImageableY1_;
  *x2 = printImageableX2_;
  *y2 = printImageableY2_;
}

// The horizontal imageable area is reset to the full width; a width of 612 gives X1 = 0 and X2 =
// 612.
void EngineSettings::setPrintPaperWidth(int w) {
  Lock lock(settingsLock_);
  printPaperWidth_ = w;
  printImageableX1_ = 0;
  printImageableX2_ = w;
}

void EngineSettings::setPrintPaperHeight(int h) {
  Lock lock(settingsLock_);
  printPaperHeight_ = h;
  printImageableY1_ = 0;
  printImageableY2_ = h;
}

#define PG_SETTINGS_SETTER(name, field) \
  void EngineSettings::name(int value) { \
    Lock lock(settingsLock_);            \
    field = value;                       \
  }
PG_SETTINGS_SETTER(setPrintDuplex, printDuplex_)
PG_SETTINGS_SETTER(setPsLevel, psLevel_)
PG_SETTINGS_SETTER(setPrintEmbedType1, printEmbedType1_)
PG_SETTINGS_SETTER(setPrintEmbedTrueType, printEmbedTrueType_)
PG_SETTINGS_SETTER(setPrintEmbedCIDCff, printEmbedCIDCff_)
PG_SETTINGS_SETTER(setPrintEmbedCIDTrueType, printEmbedCIDTrueType_)
PG_SETTINGS_SETTER(setPrintOpi, printOpi_)
PG_SETTINGS_SETTER(setPrintImagesAsResources, printImagesAsResources_)
PG_SETTINGS_SETTER(setPrintHexEncoding, printHexEncoding_)
#undef PG_SETTINGS_SETTER

void EngineSettings::setExportResolution(int dpi) {
  Lock lock(settingsLock_);
  // The lock orders this write with other settings writes; the atomic store lets the field be
  // loaded without taking the lock.
  exportResolution.store(dpi);
}

void EngineSettings::setXmlOptions(int bits) {
  Lock lock(settingsLock_);
  xmlOptions.store(bits);
}

void EngineSettings::setTextUnicode(int flag) {
  Lock lock(settingsLock_);
  textUnicode.store(flag);
}

void EngineSettings::setProcessLinearized(int flag) {
  Lock lock(settingsLock_);
  processLinearized.store(flag);
}

void EngineSettings::setTextEncoding(const char* name) {
  Lock lock(settingsLock_);
  // getTextEncodingMap copies the string under this same lock, so the string is never freed while
  // it is being copied.
  delete textEncoding_;
  textEncoding_ = new GString(name);
}

namespace {

// Only exact lowercase "yes" or "no" is accepted. Any other text returns 0 and leaves the flag
// unchanged.
int parseYesNo(const char* text, int32_t* flag) {
  if (!std::strcmp(text, "yes")) {
    *flag = 1;
    return 1;
  }
  if (!std::strcmp(text, "no")) {
    *flag = 0;
    return 1;
  }
  return 0;
}

}  // namespace

int EngineSettings::setGlyphAntialiasText(const char* text) {
  Lock lock(settingsLock_);
  return parseYesNo(text, &glyphAntialias_);
}

int EngineSettings::setVectorAntialiasText(const char* text) {
  Lock lock(settingsLock_);
  return parseYesNo(text, &vectorAntialias_);
}

void EngineSettings::addDisplayFontTo(StringHash* table, DisplayFontParam* param) {
  Lock lock(settingsLock_);
  // An entry with the same name is replaced and deleted. The new entry's own name string becomes
  // the key, so the key lives as long as the entry.
  if (DisplayFontParam* old = static_cast<DisplayFontParam*>(table->remove(param->name))) delete old;
  table->add(param->name, param);
}

void EngineSettings::addDisplayFont(DisplayFontParam* param) { addDisplayFontTo(displayFonts_, param); }

void EngineSettings::addDisplayCIDFont(DisplayFontParam* param) { addDisplayFontTo(displayCIDFonts_, param); }

void EngineSettings::addFontDir(const GString* dir) {
  Lock lock(settingsLock_);
  fontDirs_->append(new GString(*dir));
}

void EngineSettings::setUnicodeMapFile(const GString* encodingName, const GString* fileName) {
  Lock lock(settingsLock_);
  // The old file name is freed before its replacement is added. Copies are stored, so the caller
  // keeps ownership of its strings.
  delete static_cast<GString*>(unicodeMapFiles_->remove(encodingName));
  unicodeMapFiles_->add(new GString(*encodingName), new GString(*fileName));
}

void EngineSettings::setCIDToUnicodeFile(const GString* collection, const GString* fileName) {
  Lock lock(settingsLock_);
  delete static_cast<GString*>(cidToUnicodeFiles_->remove(collection));
  cidToUnicodeFiles_->add(new GString(*collection), new GString(*fileName));
}

void EngineSettings::addCMapDir(const GString* collection, const GString* dir) {
  Lock lock(settingsLock_);
  PtrList* dirs = static_cast<PtrList*>(cMapDirs_->lookup(collection));
  // A collection's directory list is created on first use. Later directories are appended, so
  // openCMapFile tries them after the earlier ones.
  if (!dirs) {
    dirs = new PtrList();
    cMapDirs_->add(new GString(*collection), dirs);
  }
  dirs->append(new GString(*dir));
}
