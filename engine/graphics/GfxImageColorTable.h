#pragma once
// Image samples to colours through per-component tables.

#include <vector>

#include "engine/graphics/GfxColor.h"

class GfxColorSpace;
class PdfObject;

class GfxImageColorTable {
public:
  // Takes ownership of the space. decode is an array of 2 numbers per
  // component, or null for the space's default ranges; anything else, or a
  // bits value outside 1..16, gives a table that is not ok.
  GfxImageColorTable(int bits, PdfObject* decode, GfxColorSpace* space);
  // The same from numbers already read; decode may be null for defaults.
  GfxImageColorTable(int bits, const std::vector<double>* decode, GfxColorSpace* space);
  ~GfxImageColorTable();
  GfxImageColorTable(const GfxImageColorTable&) = delete;
  GfxImageColorTable& operator=(const GfxImageColorTable&) = delete;

  bool isOk() const { return ok; }
  GfxColorSpace* colorSpace() const { return space; }
  int componentCount() const { return nComps; }
  int bitsPerComponent() const { return bits; }
  double decodeLowAt(int i) const { return decodeLow[i]; }
  double decodeRangeAt(int i) const { return decodeRange[i]; }

  // One byte per image component; a 16-bit image gives the high byte of
  // each sample.
  void pixelToGray(const unsigned char* pixel, GfxGrayValue& gray) const;
  void pixelToRGB(const unsigned char* pixel, GfxRGBValue& rgb) const;
  void pixelToCMYK(const unsigned char* pixel, GfxCMYKValue& cmyk) const;
  void pixelToColor(const unsigned char* pixel, GfxColorValue& color) const;

private:
  void build(const std::vector<double>* decode);
  void lookupColor(const unsigned char* pixel, GfxColorValue& color) const;

  GfxColorSpace* space;
  int bits;
  bool ok = false;
  int nComps = 0;
  GfxColorSpace* second = nullptr;  // base or alternate, owned by space
  int nComps2 = 0;
  int maxPixel = 0;
  // Tables cover every byte value even for fewer bits, so a stray sample
  // cannot index past them.
  std::vector<GfxColorComponent> lookup[gfxMaxColorComponents];
  double decodeLow[gfxMaxColorComponents] = {};
  double decodeRange[gfxMaxColorComponents] = {};
};
