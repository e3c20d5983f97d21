// Colour-space parsing, conversion and image colour tables from object text.

#include <memory>

#include "engine/graphics/GfxColorSpace.h"
#include "engine/graphics/GfxImageColorTable.h"
#include "fuzz/graphics/FuzzObjects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // FuzzObjects splits the input into objects; the last chunk is the value parsed as a colour
  // space.
  FuzzObjects objs(data, size);
  if (!objs.isOk()) return 0;
  GfxColorSpace* cs = GfxColorSpace::parseObject(objs.get());
  if (!cs) return 0;
  GfxColorValue c{};
  cs->defaultColor(c);
  GfxGrayValue gray;
  GfxRGBValue rgb;
  GfxCMYKValue cmyk;
  // Each probe is written to every component before the three conversions, including negative and
  // very large values.
  const int probes[] = {0, 32768, 65536, -65536, 300 * 65536};
  for (int p : probes) {
    for (int& v : c.c) v = p;
    cs->toGray(c, gray);
    cs->toRGB(c, rgb);
    cs->toCMYK(c, cmyk);
  }
  double low[gfxMaxColorComponents], range[gfxMaxColorComponents];
  // Ranges are asked for with a maximum of 255.
  cs->defaultRanges(low, range, 255);

  // The image table takes the space over.
  std::unique_ptr<GfxImageColorTable> table(new GfxImageColorTable(8, static_cast<const std::vector<double>*>(nullptr), cs->copy()));
  unsigned char px[gfxMaxColorComponents];
  for (int v : {0, 127, 255}) {
    for (unsigned char& b : px) b = (unsigned char)v;
    // Pixels are converted only if the table accepted the copied space.
    if (table->isOk()) {
      table->pixelToGray(px, gray);
      table->pixelToRGB(px, rgb);
      table->pixelToCMYK(px, cmyk);
      table->pixelToColor(px, c);
    }
  }
  // cs is still owned here, since the table took a copy.
  delete cs;
  return 0;
}
