// The engine's one settings object: font substitution, language data
// locations, text and PostScript output options, rasteriser switches, export
// options, and the caches of parsed language data. Every getter, setter and
// lookup is safe to call from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "engine/core/base/PtrList.h"
#include "engine/core/base/StringHash.h"

class GString;
class DataSource;
class DisplayFontParam;
class WinFontList;
class GlyphNameHash;
class CodeToCidMap;
class CodeToCidMapCache;
class ToUnicodeTable;
class ToUnicodeTableCache;
class UnicodeOutputMap;
class UnicodeOutputMapCache;

// A printer-resident font (no operation of the system adds any).
struct PrintFontEntry {
  GString* fontName;
  int32_t writingMode;
  GString* psFontName;
  GString* encodingName;
};

class EngineSettings {
 public:
  // The configuration path is not read here: the defaults stand until the
  // setters change them.
  explicit EngineSettings(const char* configPath = nullptr);
  EngineSettings(const EngineSettings&) = delete;
  EngineSettings& operator=(const EngineSettings&) = delete;
  ~EngineSettings();

  // Glyph names: 0 when absent. The glyph list holds the Adobe Glyph List
  // and TeX's names outside it; a name of one printable character stands
  // for that character; others are read in the numeric forms "uniXXXX" and
  // "uXXXX" (numericFormGlyphNameValues), and else as the glyph list reads
  // names: a suffix after a period dropped, components joined by
  // underscores read one by one;
  // unicodeForGlyphName gives the first value of a ligature name,
  // unicodesForGlyphName all of them (at most capacity) and returns their count.
  int macRomanCodeForName(const char* name);
  int unicodeForGlyphName(const char* name);
  int unicodesForGlyphName(const char* name, uint32_t* out, int capacity);

  // Output maps: built-in first, then map files. The caller owns one
  // reference of the result (null when none).
  UnicodeOutputMap* residentUnicodeMap(const GString* encodingName);
  UnicodeOutputMap* unicodeMapFor(const GString* encodingName);
  UnicodeOutputMap* unicodeMapForOutput(const GString* encodingName);
  UnicodeOutputMap* getTextEncodingMap();

  // Character-code maps through the CMap cache (one reference for the caller).
  CodeToCidMap* getCodeToCidMap(const GString* collection, const GString* cmapName);
  // Unicode tables through their caches (one reference for the caller).
  ToUnicodeTable* getCIDToUnicode(const GString* collection);
  ToUnicodeTable* getUnicodeToUnicode(const GString* fontName);

  // Language files, opened for reading (the caller deletes the source);
  // null when none opens. Names that could leave the registered folders
  // ("/", "\", ":" or "..") are refused.
  DataSource* openCMapFile(const GString* collection, const GString* cmapName);
  DataSource* openToUnicodeFile(const char* name);
  DataSource* openUnicodeMapFile(const GString* encodingName);

  // Font discovery.
  void setupBaseFonts(const char* folder);
  DisplayFontParam* findDisplayFont(const GString* name);
  DisplayFontParam* findDisplayCIDFont(const GString* fontName, const GString* collection);
  // A new path (caller owns) of the first existing file baseName + extension
  // in the font folders, or null.
  GString* findFontFile(const GString* baseName);
  PrintFontEntry* findPrintResidentFont(const GString* fontName);
  PrintFontEntry* findPrint16BitFont(const GString* fontName, const GString* collection, int writingMode);

  // Printing.
  int getPrintPaperWidth();
  int getPrintPaperHeight();
  void getPrintImageableArea(int* x1, int* y1, int* x2, int* y2);
  int getPrintEnlargeToFit();
  int getPrintShrinkToFit();
  int getPrintCenter();
  int getPrintDuplex();
  int getPsLevel();
  int getPrintEmbedType1();
  int getPrintEmbedTrueType();
  int getPrintEmbedCIDCff();
  int getPrintEmbedCIDTrueType();
  int getPrintImagesAsResources();
  int getPrintOpi();
  int getPrintHexEncoding();
  // Text output.
  int getTextEolKind();
  int getTextPageBreaks();
  int getTextKeepSmallChars();
  // Rasteriser.
  int getFontEngineEnabled();
  int smoothText();
  int smoothLineArt();
  int getStrokeAdjust();
  int getScreenKind();
  int getScreenSize();
  int getScreenDotRadius();
  double getScreenGamma();
  double getScreenBlackThreshold();
  double getScreenWhiteThreshold();
  int getMapNumericGlyphNames();
  int getMapUnnamedCodesToSelf();
  int getTraceOperators();
  // Read without the lock (the error reporter asks it).
  int getErrorsSilenced() const { return errorsSilenced_; }

  // Setters.
  void setPrintPaperWidth(int w);
  void setPrintPaperHeight(int h);
  void setPrintDuplex(int flag);
  void setPsLevel(int code);
  void setPrintEmbedType1(int flag);
  void setPrintEmbedTrueType(int flag);
  void setPrintEmbedCIDCff(int flag);
  void setPrintEmbedCIDTrueType(int flag);
  void setPrintOpi(int flag);
  void setPrintImagesAsResources(int flag);
  void setPrintHexEncoding(int flag);
  void setTextEncoding(const char* name);
  // Exactly "yes" or "no": returns 1; anything else changes nothing, returns 0.
  int setGlyphAntialiasText(const char* text);
  int setVectorAntialiasText(const char* text);
  void setExportResolution(int dpi);
  void setXmlOptions(int bits);
  void setTextUnicode(int flag);
  void setProcessLinearized(int flag);
  // Takes ownership of param; an entry of the same name is deleted first.
  void addDisplayFont(DisplayFontParam* param);
  void addDisplayCIDFont(DisplayFontParam* param);
  void addFontDir(const GString* dir);
  void setUnicodeMapFile(const GString* encodingName, const GString* fileName);
  void setCIDToUnicodeFile(const GString* collection, const GString* fileName);
  void addCMapDir(const GString* collection, const GString* dir);

  // Read directly by their users, without the lock.
  std::atomic<int32_t> processLinearized;
  std::atomic<int32_t> exportResolution;
  std::atomic<int32_t> xmlOptions;
  std::atomic<int32_t> textUnicode;

 private:
  using Lock = std::lock_guard<std::recursive_mutex>;

  // unicodesForGlyphName for the name as a whole: no suffix or components
  // read.
  int wholeGlyphNameValues(const char* name, uint32_t* out, int capacity);

  DisplayFontParam* findDisplayFontLocked(const GString* name);
  void addDisplayFontTo(StringHash* table, DisplayFontParam* param);

  GlyphNameHash* macRomanCodes_;
  GlyphNameHash* glyphUnicodes_;
  StringHash* cidToUnicodeFiles_;      // owns keys; GString values
  StringHash* unicodeToUnicodeFiles_;  // owns keys; GString values
  StringHash* residentUnicodeMaps_;    // UnicodeOutputMap values
  StringHash* unicodeMapFiles_;        // owns keys; GString values
  StringHash* cMapDirs_;               // owns keys; PtrList of GString values
  PtrList* toUnicodeDirs_;
  StringHash* displayFonts_;           // keyed by the entry's own name
  WinFontList* winFontList_;
  StringHash* displayCIDFonts_;        // keyed by the entry's own name
  StringHash* displayNamedCIDFonts_;
  int32_t printPaperWidth_;
  int32_t printPaperHeight_;
  int32_t printImageableX1_, printImageableY1_, printImageableX2_, printImageableY2_;
  int32_t printEnlargeToFit_;
  int32_t printShrinkToFit_;
  int32_t printCenter_;
  int32_t printDuplex_;
  int32_t psLevel_;
  StringHash* printResidentFonts_;
  PtrList* print16BitFontsByName_;
  PtrList* print16BitFontsByCollection_;
  int32_t printEmbedType1_, printEmbedTrueType_, printEmbedCIDCff_, printEmbedCIDTrueType_;
  int32_t printImagesAsResources_;
  int32_t printOpi_;
  int32_t printHexEncoding_;
  GString* textEncoding_;
  int32_t textEolKind_;
  int32_t textPageBreaks_;
  int32_t textKeepSmallChars_;
  PtrList* fontDirs_;
  int32_t fontEngineEnabled_;
  int32_t glyphAntialias_;
  int32_t vectorAntialias_;
  int32_t strokeAdjust_;
  int32_t screenKind_;
  int32_t screenSize_;
  int32_t screenDotRadius_;
  double screenGamma_;
  double screenBlackThreshold_;
  double screenWhiteThreshold_;
  int32_t mapNumericGlyphNames_;
  int32_t mapUnnamedCodesToSelf_;
  int32_t traceOperators_;
  int32_t errorsSilenced_;
  ToUnicodeTableCache* cidToUnicodeCache_;
  ToUnicodeTableCache* unicodeToUnicodeCache_;
  UnicodeOutputMapCache* unicodeMapCache_;
  CodeToCidMapCache* codeToCidMapCache_;
  // Re-entrant for the owning thread: a usecmap re-enters the CMap cache.
  std::recursive_mutex settingsLock_;
  std::recursive_mutex unicodeMapCacheLock_;
  std::recursive_mutex cMapCacheLock_;
};

// The process's settings object, set by whoever creates it.
extern EngineSettings* theEngineSettings;
