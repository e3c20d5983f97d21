/*
 * Turns image samples into colours through per-component tables of 256 entries, one per byte
 * value, built once in the constructor. Indexed spaces tabulate their base space's components from
 * the palette, and separation spaces their alternate's from the tint function, so one sample byte
 * gives a full colour in that second space. Other spaces tabulate each component on its own.
 * pixelToGray, pixelToRGB and pixelToCMYK look a sample up and convert it through whichever space
 * the tables hold, while pixelToColor decodes directly in the image's own space.
 */
#include "engine/graphics/GfxImageColorTable.h"

#include "engine/graphics/Function.h"
#include "engine/graphics/GfxColorSpace.h"

GfxImageColorTable::GfxImageColorTable(int bitsA, const std::vector<double>* decode, GfxColorSpace* spaceA)
    : space(spaceA), bits(bitsA) {
  build(decode);
}

// Only space is deleted, because second belongs to space.
GfxImageColorTable::~GfxImageColorTable() { delete space; }

void GfxImageColorTable::build(const std::vector<double>* decode) {
  ok = false;
  // Returning here leaves ok false, so lookupColor yields an all-zero colour; bits of 0 or 17 fail
  // here.
  if (!space || bits < 1 || bits > 16) return;
  // 16-bit samples reach the table as their high bytes.
  maxPixel = (1 << (bits > 8 ? 8 : bits)) - 1;
  nComps = space->componentCount();
  if (nComps > gfxMaxColorComponents) nComps = gfxMaxColorComponents;
  if (nComps < 0) nComps = 0;
  if (decode) {
    // The decode size is halved rounding down, so 7 numbers pass for 3 components and 8 fail; the
    // comparison uses the unclamped count.
    if ((int)decode->size() / 2 != space->componentCount()) return;
    for (int i = 0; i < nComps; ++i) {
      decodeLow[i] = (*decode)[2 * i];
      decodeRange[i] = (*decode)[2 * i + 1] - (*decode)[2 * i];
    }
  } else {
    for (int i = 0; i < nComps; ++i) {
      decodeLow[i] = 0;
      decodeRange[i] = 1;
    }
    space->defaultRanges(decodeLow, decodeRange, maxPixel);
  }
  ok = true;

  // maxPixel is at most 255 here, so every table has 256 entries.
  const int entries = maxPixel > 255 ? maxPixel + 1 : 256;
  if (space->kind() == csIndexed) {
    GfxIndexedColorSpace* idx = static_cast<GfxIndexedColorSpace*>(space);
    second = idx->base();
    nComps2 = second->componentCount();
    if (nComps2 > gfxMaxColorComponents) nComps2 = gfxMaxColorComponents;
    if (nComps2 < 0) nComps2 = 0;
    const int indexHigh = idx->hival();
    double low[gfxMaxColorComponents], range[gfxMaxColorComponents];
    for (int k = 0; k < gfxMaxColorComponents; ++k) {
      low[k] = 0;
      range[k] = 1;
    }
    second->defaultRanges(low, range, indexHigh);
    const unsigned char* pal = idx->palette();
    for (int k = 0; k < nComps2; ++k) {
      lookup[k].resize(entries);
      for (int i = 0; i < entries; ++i) {
        // Rounds the decoded index to the nearest palette entry and clamps it into 0..hival. With
        // bits 4 and decode [0 15], sample 7 gives 7.5 and entry 7; a stray 200 gives entry hival.
        double x = i * decodeRange[0] / maxPixel + decodeLow[0] + 0.5;
        int j = !(x > 0) ? 0 : x >= indexHigh ? indexHigh : (int)x;
        // Palette rows hold every base component, so the stride is the unclamped count even when
        // nComps2 was capped.
        double byte = pal[(size_t)j * second->componentCount() + k];
        lookup[k][i] = gfxDoubleToColor(byte / 255.0 * range[k] + low[k]);
      }
    }
  } else if (space->kind() == csSeparation) {
    GfxSeparationColorSpace* sep = static_cast<GfxSeparationColorSpace*>(space);
    second = sep->alternate();
    nComps2 = second->componentCount();
    if (nComps2 > gfxMaxColorComponents) nComps2 = gfxMaxColorComponents;
    if (nComps2 < 0) nComps2 = 0;
    for (int k = 0; k < nComps2; ++k) lookup[k].resize(entries);
    for (int i = 0; i < entries; ++i) {
      double in[funcMaxInputs] = {}, out[funcMaxOutputs] = {};
      // The tint function runs once per byte value, and its outputs are the alternate's
      // components.
      in[0] = i * decodeRange[0] / maxPixel + decodeLow[0];
      sep->function()->transform(in, out);
      for (int k = 0; k < nComps2; ++k) lookup[k][i] = gfxDoubleToColor(out[k]);
    }
  } else {
    for (int k = 0; k < nComps; ++k) {
      lookup[k].resize(entries);
      for (int i = 0; i < entries; ++i)
        lookup[k][i] = gfxDoubleToColor(i * decodeRange[k] / maxPixel + decodeLow[k]);
    }
  }
}

void GfxImageColorTable::lookupColor(const unsigned char* pixel, GfxColorValue& color) const {
  // Spaces may read more components than the image has (an ICC-based
  // space with a wider alternate): those read as 0.
  color = GfxColorValue{};
  if (!ok) return;
  if (second) {
    // Only the first byte is read: it is the index or tint, and the tables give all of second's
    // components.
    for (int k = 0; k < nComps2; ++k) color.c[k] = lookup[k][pixel[0]];
  } else {
    for (int k = 0; k < nComps; ++k) color.c[k] = lookup[k][pixel[k]];
  }
}

void GfxImageColorTable::pixelToGray(const unsigned char* pixel, GfxGrayValue& gray) const {
  GfxColorValue c;
  // The tables hold second's components when it is set, so the conversion goes through that space.
  lookupColor(pixel, c);
  (second ? second : space)->toGray(c, gray);
}

void GfxImageColorTable::pixelToRGB(const unsigned char* pixel, GfxRGBValue& rgb) const {
  GfxColorValue c;
  lookupColor(pixel, c);
  (second ? second : space)->toRGB(c, rgb);
}

void GfxImageColorTable::pixelToCMYK(const unsigned char* pixel, GfxCMYKValue& cmyk) const {
  GfxColorValue c;
  lookupColor(pixel, c);
  (second ? second : space)->toCMYK(c, cmyk);
}

void GfxImageColorTable::pixelToColor(const unsigned char* pixel, GfxColorValue& color) const {
  // Decodes arithmetically rather than through the tables, so an index stays an index. Unlike
  // lookupColor, it leaves color untouched when not ok.
  if (!ok) return;
  for (int k = 0; k < nComps; ++k) color.c[k] = gfxDoubleToColor(pixel[k] * decodeRange[k] / maxPixel + decodeLow[k]);
}
