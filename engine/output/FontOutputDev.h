#pragma once
// A device that draws nothing: run over pages, it reports each distinct font
// whose text is visible once, with a flags word that classifies it and the
// file a viewer would use for a font that is not embedded.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/graphics/OutputDev.h"

// (font name, flags word, file base name or none, file kind, page, window)
// -> non-zero stops the listing.
typedef int (*FontInfoCallback)(const char* fontName, int flags, const char* fileBaseName, int fileKind, int page,
                                void* window);

class FontOutputDev : public OutputDev {
public:
  // Flags word bits.
  static constexpr int flagType1 = 0x1;
  static constexpr int flagTrueType = 0x2;
  static constexpr int flagEmbedded = 0x4;
  static constexpr int flagSubset = 0x8;
  static constexpr int flagCID = 0x10;
  static constexpr int flagEncodingBase = 0x100;  // shifted by the encoding kind 0..4
  // File kinds (plus flagCID for a display font of a CID font).
  static constexpr int fileNone = 0;
  static constexpr int fileType1 = 1;
  static constexpr int fileTrueType = 2;

  FontOutputDev(FontInfoCallback callback, void* window);

  bool isOk() override { return true; }
  bool isTopDown() override { return true; }
  bool wantsCharByChar() override { return true; }
  bool runsType3Glyphs() override { return false; }

  void beginPage(int pageNum, GfxGraphicsState* state) override { page = pageNum; }
  void onRestoreState(GfxGraphicsState*) override { fontChanged = true; }
  void refreshAllState(GfxGraphicsState*) override { fontChanged = true; }
  void onFontChange(GfxGraphicsState*) override { fontChanged = true; }
  void drawCharacter(GfxGraphicsState* state, double x, double y, double dx, double dy, double originX,
                     double originY, int code, int nBytes, const uint32_t* unicode, int unicodeCount) override;

  // The callback's last answer; non-zero ends the listing.
  int stopFlag() const { return stop; }
  // Abort check for page drawing: the device's stop flag.
  static int abortCheck(void* device);

  // True when (name, flags) was not reported yet; it is then remembered.
  bool addFontName(const std::string& name, int flags);
  // "dir\name.ext" (either separator) -> "name"; the extension starts at the
  // first "." of the file part.
  static std::string fileBaseName(const char* path);
  // The kind of an external font file by its extension.
  static int externalFileKind(const char* path);

private:
  struct NameSet {
    int flags;
    std::set<std::string> names;
  };

  FontInfoCallback callback;
  void* window;
  int stop = 0;
  bool fontChanged = true;
  // Ascending by flags word.
  std::vector<NameSet> sets;
  int page = 0;
};
