#pragma once
// Exports each page as a 24-bit Windows bitmap file, "<base>_<page>.bmp",
// where base is the export path without its extension.

#include <cstdint>
#include <string>

#include "engine/raster/SplashOutputDev.h"

class BmpOutputDev : public SplashOutputDev {
public:
  BmpOutputDev(const char* path, const uint8_t* paperColor);

  void beginPage(int pageNum, GfxGraphicsState* state) override;
  void finishPage() override;

  // The file name of a page: the base name, "_", the page, ".bmp".
  std::string pageFileName(int page) const;
  // The export path cut at the last "." of its file part.
  static std::string baseNameOf(const char* path);

private:
  bool writePage(const std::string& name);

  std::string base;
  int page = 0;
};
