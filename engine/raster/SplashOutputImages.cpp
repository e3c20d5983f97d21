// The raster device's image operations and the row sources that feed the
// rasteriser's image drawing.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/object/PdfObject.h"
#include "engine/core/stream/ImagePixelReader.h"
#include "engine/core/stream/Stream.h"
#include "engine/graphics/GfxColorSpace.h"
#include "engine/graphics/GfxGraphicsState.h"
#include "engine/graphics/GfxImageColorTable.h"
#include "engine/raster/SplashOutputDev.h"
#include "engine/raster/splash/SplashRaster.h"

namespace {

inline uint8_t colorByte(int32_t c) {
  if (c < 0) c = 0;
  if (c > 65536) c = 65536;
  return (uint8_t)((c * 255 + 32768) >> 16);
}

bool greyMode(int mode) { return mode == splashModeMono1 || mode == splashModeMono8; }

// The bytes of one pixel's colour: one grey byte, or red, green and blue.
inline void pixelBytes(const GfxImageColorTable* table, const uint8_t* px, bool grey, uint8_t* out) {
  if (grey) {
    GfxGrayValue g;
    table->pixelToGray(px, g);
    out[0] = colorByte(g);
  } else {
    GfxRGBValue rgb;
    table->pixelToRGB(px, rgb);
    out[0] = colorByte(rgb.r);
    out[1] = colorByte(rgb.g);
    out[2] = colorByte(rgb.b);
  }
}

// The image matrix: maps the image's first row to the top of its unit
// square in device space.
void imageMatrix(const GfxGraphicsState* state, double* m) {
  const double* c = state->ctm;
  m[0] = c[0];
  m[1] = c[1];
  m[2] = -c[2];
  m[3] = -c[3];
  m[4] = c[2] + c[4];
  m[5] = c[3] + c[5];
}

struct MaskSource {
  ImagePixelReader* reader;
  uint8_t invert;
  int width, height, y;
};

int maskRows(void* data, uint8_t* row, uint8_t*) {
  MaskSource* s = static_cast<MaskSource*>(data);
  if (s->y >= s->height) return 0;
  const uint8_t* p = s->reader->readLine();
  if (p)
    for (int x = 0; x < s->width; ++x) row[x] = p[x] ^ s->invert;
  ++s->y;
  return 1;
}

struct ImageSource {
  ImagePixelReader* reader;
  const GfxImageColorTable* table;
  const int* keyRanges;  // 2 per component, or null
  const SplashRasterBitmap* mask;  // 1-bit, image sized, or null
  int mode;  // 1 grey, 2 RGB, 3 BGR (the rasteriser swaps on storage)
  int width, height, y;
  int comps;
  std::vector<uint8_t> lookup;  // one-component images: 2^bits colours
  std::vector<uint8_t> rgbLookup;  // DeviceRGB images in colour modes: 256 bytes per component
  // Images of 2 to 4 components whose conversion mixes them (CMYK, Lab, ICC
  // with such an alternate): the colours of recent samples, by a hash of the
  // sample bytes. Entry: the bytes in the low 32 bits, bit 32 set when in use;
  // the converted bytes (1 grey or 3 colour) in colours.
  std::vector<uint64_t> seenKeys;
  std::vector<uint8_t> seenColours;
  int seenBits = 0;  // the store holds 2^seenBits colours
};

// At most 4,096 colours; a small image gets a store about its own size.
constexpr int kSeenBits = 12;

// Spaces whose RGB is each component on its own, clamped: DeviceRGB, CalRGB
// and ICC-based spaces that convert through one of them (photographs with an
// embedded profile mostly).
bool separableRGB(const GfxColorSpace* cs) {
  for (int depth = 0; cs && depth < 4; ++depth) {
    if (cs->componentCount() != 3) return false;
    if (cs->kind() == csDeviceRGB || cs->kind() == csCalRGB) return true;
    if (cs->kind() != csICCBased) return false;
    cs = static_cast<const GfxICCBasedColorSpace*>(cs)->alternate();
  }
  return false;
}

void buildLookup(ImageSource* s) {
  if (s->comps == 3 && !greyMode(s->mode) && separableRGB(s->table->colorSpace())) {
    // Each output byte depends on its own component only: three tables
    // instead of a conversion per pixel.
    s->rgbLookup.resize(3 * 256);
    for (int i = 0; i < 256; ++i) {
      const uint8_t px[3] = {(uint8_t)i, (uint8_t)i, (uint8_t)i};
      GfxRGBValue rgb;
      s->table->pixelToRGB(px, rgb);
      s->rgbLookup[i] = colorByte(rgb.r);
      s->rgbLookup[256 + i] = colorByte(rgb.g);
      s->rgbLookup[512 + i] = colorByte(rgb.b);
    }
    return;
  }
  if (s->comps != 1) return;
  const int bits = s->table->bitsPerComponent() > 8 ? 8 : s->table->bitsPerComponent();
  const int n = 1 << bits;
  const int bpp = greyMode(s->mode) ? 1 : 3;
  s->lookup.resize((size_t)n * bpp);
  for (int i = 0; i < n; ++i) {
    uint8_t px = (uint8_t)i;
    if (bpp == 1) {
      GfxGrayValue g;
      s->table->pixelToGray(&px, g);
      s->lookup[i] = colorByte(g);
    } else {
      GfxRGBValue rgb;
      s->table->pixelToRGB(&px, rgb);
      s->lookup[i * 3] = colorByte(rgb.r);
      s->lookup[i * 3 + 1] = colorByte(rgb.g);
      s->lookup[i * 3 + 2] = colorByte(rgb.b);
    }
  }
}

// The colours of one row of samples.
void convertRow(ImageSource* s, const uint8_t* p, uint8_t* row) {
  const bool grey = greyMode(s->mode);
  if (!s->lookup.empty()) {
    if (grey) {
      for (int x = 0; x < s->width; ++x) row[x] = s->lookup[p[x]];
    } else {
      for (int x = 0; x < s->width; ++x) std::memcpy(row + 3 * x, &s->lookup[(size_t)p[x] * 3], 3);
    }
    return;
  }
  if (!s->rgbLookup.empty()) {
    const uint8_t* t = s->rgbLookup.data();
    for (int x = 0; x < s->width; ++x, p += 3, row += 3) {
      row[0] = t[p[0]];
      row[1] = t[256 + p[1]];
      row[2] = t[512 + p[2]];
    }
    return;
  }
  const int bpp = grey ? 1 : 3;
  if (s->comps >= 2 && s->comps <= 4) {
    // A conversion per sample is most of the time of a CMYK photograph or
    // logo; neighbouring samples mostly repeat a colour.
    if (s->seenKeys.empty()) {
      const int64_t samples = (int64_t)s->width * s->height;
      s->seenBits = 6;
      while (s->seenBits < kSeenBits && ((int64_t)1 << s->seenBits) < samples) ++s->seenBits;
      s->seenKeys.assign((size_t)1 << s->seenBits, 0);
      s->seenColours.resize(((size_t)1 << s->seenBits) * bpp);
    }
    for (int x = 0; x < s->width; ++x, p += s->comps, row += bpp) {
      uint32_t key = p[0] | (uint32_t)p[1] << 8;
      if (s->comps > 2) key |= (uint32_t)p[2] << 16;
      if (s->comps > 3) key |= (uint32_t)p[3] << 24;
      const size_t slot = (key * 2654435761u) >> (32 - s->seenBits);
      uint8_t* c = &s->seenColours[slot * bpp];
      if (s->seenKeys[slot] != (key | (uint64_t)1 << 32)) {
        pixelBytes(s->table, p, grey, c);
        s->seenKeys[slot] = key | (uint64_t)1 << 32;
      }
      std::memcpy(row, c, (size_t)bpp);
    }
    return;
  }
  for (int x = 0; x < s->width; ++x, p += s->comps) {
    if (grey) {
      GfxGrayValue g;
      s->table->pixelToGray(p, g);
      row[x] = colorByte(g);
    } else {
      GfxRGBValue rgb;
      s->table->pixelToRGB(p, rgb);
      row[3 * x] = colorByte(rgb.r);
      row[3 * x + 1] = colorByte(rgb.g);
      row[3 * x + 2] = colorByte(rgb.b);
    }
  }
}

int imageRows(void* data, uint8_t* row, uint8_t*) {
  ImageSource* s = static_cast<ImageSource*>(data);
  if (s->y >= s->height) return 0;
  const uint8_t* p = s->reader->readLine();
  if (p) convertRow(s, p, row);
  ++s->y;
  return 1;
}

int keyedImageRows(void* data, uint8_t* row, uint8_t* alpha) {
  ImageSource* s = static_cast<ImageSource*>(data);
  if (s->y >= s->height) return 0;
  const uint8_t* p = s->reader->readLine();
  if (p) {
    convertRow(s, p, row);
    for (int x = 0; x < s->width; ++x, p += s->comps) {
      bool inside = true;
      for (int k = 0; k < s->comps && inside; ++k)
        inside = p[k] >= s->keyRanges[2 * k] && p[k] <= s->keyRanges[2 * k + 1];
      alpha[x] = inside ? 0 : 255;
    }
  }
  ++s->y;
  return 1;
}

int maskedImageRows(void* data, uint8_t* row, uint8_t* alpha) {
  ImageSource* s = static_cast<ImageSource*>(data);
  if (s->y >= s->height) return 0;
  const uint8_t* p = s->reader->readLine();
  if (p) {
    convertRow(s, p, row);
    const uint8_t* bits = s->mask->data + (std::ptrdiff_t)s->y * s->mask->rowSize;
    for (int x = 0; x < s->width; ++x) alpha[x] = (bits[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
  }
  ++s->y;
  return 1;
}

// Rows the drawing left unread, so that an inline image's data is used up.
template <class Source>
void readRemainingRows(Source* s) {
  while (s->y < s->height) {
    s->reader->readLine();
    ++s->y;
  }
}

// Colour-key ranges in the terms of the samples the reader delivers: the
// high byte of 16-bit samples.
std::vector<int> keyRangesFor(const GfxImageColorTable* table, const int* ranges) {
  std::vector<int> r;
  if (!ranges) return r;
  const int n = 2 * table->componentCount();
  r.assign(ranges, ranges + n);
  if (table->bitsPerComponent() == 16)
    for (int& v : r) v = v < 0 ? -1 : v >> 8;
  return r;
}

// Source boxes along one axis of a reduction to grid samples (grid <= size):
// output k takes source samples start[k] .. start[k + 1] - 1, as the
// rasteriser's Bresenham steps give them.
std::vector<int> boxStarts(int size, int grid) {
  std::vector<int> start((size_t)grid + 1);
  for (int k = 0; k <= grid; ++k) start[k] = (int)(((int64_t)k * size) / grid);
  return start;
}

// The average the rasteriser takes of a box of n samples summing to sum.
inline uint8_t boxAverage(uint64_t sum, int64_t n) {
  if (n == 1) return (uint8_t)sum;
  return (uint8_t)std::min<double>(255, (double)sum * (1.0 / (double)n));
}

// Ones among bits [0, x) of a packed row, from the count over its first
// *byteAt bytes (both advanced to x's byte).
inline uint64_t onesBefore(const uint8_t* p, int64_t x, int64_t* byteAt, uint64_t* run) {
  const int64_t q = x >> 3;
  int64_t b = *byteAt;
  uint64_t r = *run;
  for (; b + 8 <= q; b += 8) {
    uint64_t word;
    std::memcpy(&word, p + b, 8);
    r += (uint64_t)__builtin_popcountll(word);
  }
  for (; b < q; ++b) r += (uint64_t)__builtin_popcount(p[b]);
  *byteAt = b;
  *run = r;
  return (x & 7) ? r + (uint64_t)__builtin_popcount((unsigned)(p[q] >> (8 - (x & 7)))) : r;
}

// An image or soft mask reduced, while it is decoded, to gw x gh samples of
// bpp bytes (gw <= width, gh <= height): each the box average the
// rasteriser would take for one output pixel, so that the grid drawn a
// sample a pixel gives the bytes the source itself gives. One-bit
// one-component sources are counted a word at a time.
void reduceRows(ImageSource* src, int bpp, int gw, int gh, uint8_t* out) {
  const int w = src->width, h = src->height;
  const std::vector<int> cols = boxStarts(w, gw), rows = boxStarts(h, gh);
  std::vector<uint64_t> sums((size_t)gw * bpp);
  const bool packed = src->table->bitsPerComponent() == 1 && src->lookup.size() == 2 * (size_t)bpp;
  std::vector<uint8_t> row(packed ? 0 : (size_t)w * bpp);
  for (int i = 0; i < gh; ++i) {
    std::fill(sums.begin(), sums.end(), 0);
    const int64_t boxRows = rows[i + 1] - rows[i];
    for (int64_t r = 0; r < boxRows; ++r) {
      if (packed) {
        const uint8_t* p = src->reader->readPackedLine();
        ++src->y;
        if (!p) continue;
        int64_t byteAt = 0;
        uint64_t run = 0, before = 0;
        for (int j = 0; j < gw; ++j) {
          const uint64_t upTo = onesBefore(p, cols[j + 1], &byteAt, &run);
          sums[(size_t)j * bpp] += upTo - before;  // ones for now, weighted below
          before = upTo;
        }
      } else {
        imageRows(src, row.data(), nullptr);
        for (int j = 0; j < gw; ++j)
          for (int c = 0; c < bpp; ++c) {
            uint64_t sum = 0;
            for (int x = cols[j]; x < cols[j + 1]; ++x) sum += row[(size_t)x * bpp + c];
            sums[(size_t)j * bpp + c] += sum;
          }
      }
    }
    uint8_t* o = out + (std::ptrdiff_t)i * gw * bpp;
    for (int j = 0; j < gw; ++j) {
      const int64_t n = boxRows * (cols[j + 1] - cols[j]);
      for (int c = 0; c < bpp; ++c) {
        uint64_t sum = sums[(size_t)j * bpp + (packed ? 0 : c)];
        if (packed) sum = sum * src->lookup[bpp + c] + ((uint64_t)n - sum) * src->lookup[c];
        o[(size_t)j * bpp + c] = boxAverage(sum, n);
      }
    }
  }
}

// What the colours of an image's samples are: the bytes its row source
// makes of every sample value (one-component and RGB images, from their
// tables) or of a spread of them, hashed. An image XObject whose colour
// space is a resource name may meet other resources where it is shown again.
uint64_t colorPrint(ImageSource* src, int bpp) {
  uint64_t hash = 1469598103934665603ull;
  auto mix = [&hash](uint64_t v) {
    hash ^= v;
    hash *= 1099511628211ull;
  };
  mix((uint64_t)bpp << 8 | (uint64_t)src->comps);
  mix((uint64_t)src->table->bitsPerComponent());
  // The tables of one-component and RGB images hold every colour already.
  const std::vector<uint8_t>& table = src->lookup.empty() ? src->rgbLookup : src->lookup;
  if (!table.empty()) {
    for (uint8_t b : table) mix(b);
    return hash;
  }
  const int levels = src->table->bitsPerComponent() >= 8 ? 256 : 1 << src->table->bitsPerComponent();
  uint8_t px[gfxMaxColorComponents];
  uint8_t out[3];
  for (int v = 0; v < levels; v += levels > 16 && src->comps > 1 ? 17 : 1)
    for (int k = 0; k < src->comps; ++k) {
      // Each component alone at v, and all of them together.
      for (int pass = 0; pass < 2; ++pass) {
        for (int q = 0; q < src->comps; ++q) px[q] = (uint8_t)(pass || q == k ? v : 0);
        pixelBytes(src->table, px, bpp == 1, out);
        for (int c = 0; c < bpp; ++c) mix(out[c]);
      }
    }
  return hash;
}

// Rows of a reduced image or soft mask held in memory.
struct GridSource {
  const uint8_t* data;
  int width, height, y;
  int bpp = 1;
};

int gridRows(void* data, uint8_t* row, uint8_t*) {
  GridSource* s = static_cast<GridSource*>(data);
  if (s->y >= s->height) return 0;
  const size_t bytes = (size_t)s->width * s->bpp;
  std::memcpy(row, s->data + (std::ptrdiff_t)s->y * bytes, bytes);
  ++s->y;
  return 1;
}

}  // namespace

int SplashOutputDev::imageSourceMode() const { return colorMode_ == splashModeMono1 ? splashModeMono8 : colorMode_; }

void SplashOutputDev::paintStencilMask(GfxGraphicsState* state, PdfObject*, Stream* str, int width, int height,
                                       bool invert, bool inlineImg) {
  ImagePixelReader reader(str, width, 1, 1);
  MaskSource src{&reader, (uint8_t)(invert ? 0 : 1), width, height, 0};
  reader.reset();
  GfxColorSpace* cs = state->getFillColorSpace();
  if (ctx_ && reader.isOk() && !(cs && cs->isNonMarking())) {
    double m[6];
    imageMatrix(state, m);
    splashRasterFillImageMask(ctx_, maskRows, &src, width, height, m, t3Depth_ > 0);
  }
  if (inlineImg && reader.isOk()) readRemainingRows(&src);
  str->finish();
}

void SplashOutputDev::paintImage(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width, int height,
                                 GfxImageColorTable* colorTable, const int* maskColors, bool inlineImg) {
  const int comps = colorTable->componentCount();
  ImagePixelReader reader(str, width, comps, colorTable->bitsPerComponent());
  std::vector<int> keys = keyRangesFor(colorTable, maskColors);
  ImageSource src{&reader, colorTable, keys.empty() ? nullptr : keys.data(), nullptr, imageSourceMode(),
                  width, height, 0, comps, {}, {}, {}, {}, 0};
  if (ctx_ && reader.isOk() && !src.keyRanges && !inlineImg && paintKeptImage(state, ref, &src)) {
    str->finish();
    return;
  }
  reader.reset();
  ++imageDecodes_;
  if (ctx_ && reader.isOk()) {
    if (src.lookup.empty() && src.rgbLookup.empty()) buildLookup(&src);
    double m[6];
    imageMatrix(state, m);
    if (src.keyRanges)
      splashRasterDrawImage(ctx_, keyedImageRows, &src, src.mode, 1, width, height, m);
    else
      splashRasterDrawImage(ctx_, imageRows, &src, src.mode, 0, width, height, m);
  }
  if (inlineImg && reader.isOk()) readRemainingRows(&src);
  str->finish();
}

bool SplashOutputDev::paintKeptImage(GfxGraphicsState* state, PdfObject* ref, void* source) {
  // An image XObject shown again on the page at the same device size is
  // decoded and reduced to its device grid once, on its second showing (a
  // first one keeps nothing, so an image shown once costs no memory).
  if (!reduceImages_ || !ref || !ref->isRef()) return false;
  ImageSource* src = static_cast<ImageSource*>(source);
  double m[6];
  imageMatrix(state, m);
  int64_t gridW = 0, gridH = 0;
  if (!splashRasterImageGrid(m, 0, &gridW, &gridH)) return false;
  const int bpp = greyMode(src->mode) ? 1 : 3;
  const int gw = (int)std::min<int64_t>(src->width, gridW), gh = (int)std::min<int64_t>(src->height, gridH);
  const int64_t gridBytes = (int64_t)gw * gh * bpp;
  if (gridBytes <= 0 || !imageCache_->fits(gridBytes)) return false;
  buildLookup(src);
  const SplashImageKey key{ref->refNumber(), ref->refGeneration(), imageOfXObject, src->width, src->height, gw, gh,
                           colorPrint(src, bpp)};
  const uint8_t* grid = imageCache_->find(key);
  std::vector<uint8_t> own;
  if (!grid) {
    if (!imageCache_->seenBefore(key)) return false;
    src->reader->reset();
    ++imageDecodes_;
    own.resize((size_t)gridBytes);
    reduceRows(src, bpp, gw, gh, own.data());
    grid = imageCache_->keep(key, std::move(own));
    if (!grid) grid = own.data();
  }
  GridSource gsrc{grid, gw, gh, 0, bpp};
  splashRasterDrawImage(ctx_, gridRows, &gsrc, src->mode, 0, gw, gh, m);
  return true;
}

void SplashOutputDev::drawImageWithMask(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width,
                                        int height, GfxImageColorTable* colorTable, Stream* maskStr, int maskWidth,
                                        int maskHeight, bool maskInvert) {
  if (!ctx_) return;
  if (maskWidth > width || maskHeight > height) {
    // A finer mask keeps its resolution as a soft mask of 0 and 1.
    std::vector<double> decode = maskInvert ? std::vector<double>{0, 1} : std::vector<double>{1, 0};
    GfxImageColorTable maskTable(1, &decode, new GfxDeviceGrayColorSpace());
    drawSoftMaskedImage(state, ref, str, width, height, colorTable, maskStr, maskWidth, maskHeight, &maskTable,
                        maskInvert ? invertedMaskOfImage : maskOfImage);
    return;
  }
  // The mask at the image's resolution, one bit a pixel.
  SplashRasterBitmap* maskBitmap = splashRasterBitmapCreate(width, height, 1, splashModeMono1, 0, 1);
  if (!maskBitmap) return;  // beyond the bitmap budget: not drawn
  SplashRasterContext* maskCtx = splashRasterCreate(maskBitmap, 0, screen(), &screenParams_);
  if (!maskCtx) {
    splashRasterBitmapFree(maskBitmap);
    return;
  }
  uint8_t black[3] = {0, 0, 0}, white[3] = {255, 255, 255};
  splashRasterClear(maskCtx, black, 0);
  splashRasterSetFillColor(maskCtx, splashPaintColorCreate(white));
  {
    ImagePixelReader maskReader(maskStr, maskWidth, 1, 1);
    MaskSource msrc{&maskReader, (uint8_t)(maskInvert ? 0 : 1), maskWidth, maskHeight, 0};
    maskReader.reset();
    const double m[6] = {(double)width, 0, 0, (double)height, 0, 0};
    // The glyph rule maps the unit square onto exactly width x height
    // pixels; the normal rule would widen the mask by a pixel on each side
    // and shift every sample against the image.
    if (maskReader.isOk()) splashRasterFillImageMask(maskCtx, maskRows, &msrc, maskWidth, maskHeight, m, 1);
    maskStr->finish();
  }
  splashRasterDestroy(maskCtx);

  const int comps = colorTable->componentCount();
  ImagePixelReader reader(str, width, comps, colorTable->bitsPerComponent());
  ImageSource src{&reader, colorTable, nullptr, maskBitmap, imageSourceMode(), width, height, 0, comps,
                  {}, {}, {}, {}, 0};
  reader.reset();
  if (reader.isOk()) {
    buildLookup(&src);
    double m[6];
    imageMatrix(state, m);
    splashRasterDrawImage(ctx_, maskedImageRows, &src, src.mode, 1, width, height, m);
  }
  splashRasterBitmapFree(maskBitmap);
  str->finish();
}

void SplashOutputDev::drawSoftMaskInto(SplashRasterContext* maskCtx, PdfObject* ref, Stream* maskStr,
                                       int maskWidth, int maskHeight, GfxImageColorTable* maskColorTable, int kind,
                                       const double* m) {
  // The grid the drawing reduces the mask to: a mask far larger than its
  // device area is reduced while it is decoded, and one that an image
  // XObject shows again on the page at the same size is decoded once.
  int64_t gridW = 0, gridH = 0;
  const bool gridded = reduceImages_ && splashRasterImageGrid(m, 0, &gridW, &gridH);
  const int gw = (int)std::min<int64_t>(maskWidth, gridW), gh = (int)std::min<int64_t>(maskHeight, gridH);
  const int64_t gridBytes = (int64_t)gw * gh;
  const bool cacheable = ref && ref->isRef();
  SplashImageKey key{ref ? ref->refNumber() : 0, ref ? ref->refGeneration() : 0, kind, maskWidth, maskHeight, gw, gh, 0};
  const bool useGrid = gridded && gridBytes > 0 && imageCache_->fits(gridBytes) &&
                       (cacheable || gridBytes < (int64_t)maskWidth * maskHeight);
  const uint8_t* grid = useGrid && cacheable ? imageCache_->find(key) : nullptr;
  std::vector<uint8_t> own;
  if (!grid) {
    ImagePixelReader maskReader(maskStr, maskWidth, maskColorTable->componentCount(),
                                maskColorTable->bitsPerComponent());
    ImageSource msrc{&maskReader, maskColorTable, nullptr, nullptr, splashModeMono8, maskWidth, maskHeight, 0,
                     maskColorTable->componentCount(), {}, {}, {}, {}, 0};
    maskReader.reset();
    ++softMaskDecodes_;
    if (maskReader.isOk()) {
      buildLookup(&msrc);
      if (useGrid) {
        own.resize((size_t)gridBytes);
        reduceRows(&msrc, 1, gw, gh, own.data());
        grid = cacheable ? imageCache_->keep(key, std::move(own)) : nullptr;
        if (!grid) grid = own.data();
      } else {
        splashRasterDrawImage(maskCtx, imageRows, &msrc, splashModeMono8, 0, maskWidth, maskHeight, m);
      }
    }
    maskStr->finish();
  }
  if (grid) {
    GridSource gsrc{grid, gw, gh, 0};
    splashRasterDrawImage(maskCtx, gridRows, &gsrc, splashModeMono8, 0, gw, gh, m);
  }
}

void SplashOutputDev::drawImageWithSoftMask(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width,
                                            int height, GfxImageColorTable* colorTable, Stream* maskStr,
                                            int maskWidth, int maskHeight, GfxImageColorTable* maskColorTable) {
  drawSoftMaskedImage(state, ref, str, width, height, colorTable, maskStr, maskWidth, maskHeight, maskColorTable,
                      softMaskOfImage);
}

void SplashOutputDev::drawSoftMaskedImage(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width,
                                          int height, GfxImageColorTable* colorTable, Stream* maskStr,
                                          int maskWidth, int maskHeight, GfxImageColorTable* maskColorTable,
                                          int kind) {
  if (!ctx_) return;
  double m[6];
  imageMatrix(state, m);
  // The mask lands where the image will, in a grey bitmap of the target's
  // size kept from image to image; only the image's device box is cleared
  // and drawn, and nothing outside it is read.
  SplashRasterBitmap* maskBitmap = softMaskScratch_;
  if (!maskBitmap || maskBitmap->width != bitmap_->width || maskBitmap->height != bitmap_->height) {
    splashRasterBitmapFree(softMaskScratch_);
    softMaskScratch_ = maskBitmap = splashRasterBitmapCreate(bitmap_->width, bitmap_->height, 1, splashModeMono8, 0, 1);
    if (!maskBitmap) return;
  }
  {
    double xMin = m[4], xMax = m[4], yMin = m[5], yMax = m[5];
    const double cx[3] = {m[4] + m[0], m[4] + m[2], m[4] + m[0] + m[2]};
    const double cy[3] = {m[5] + m[1], m[5] + m[3], m[5] + m[1] + m[3]};
    for (int i = 0; i < 3; ++i) {
      xMin = cx[i] < xMin ? cx[i] : xMin;
      xMax = cx[i] > xMax ? cx[i] : xMax;
      yMin = cy[i] < yMin ? cy[i] : yMin;
      yMax = cy[i] > yMax ? cy[i] : yMax;
    }
    // A margin for the rasteriser's rounding of the image's extent.
    int x0 = splashFloorToInt(xMin) - 2, x1 = splashFloorToInt(xMax) + 3;
    int y0 = splashFloorToInt(yMin) - 2, y1 = splashFloorToInt(yMax) + 3;
    x0 = x0 < 0 ? 0 : x0;
    y0 = y0 < 0 ? 0 : y0;
    x1 = x1 > maskBitmap->width ? maskBitmap->width : x1;
    y1 = y1 > maskBitmap->height ? maskBitmap->height : y1;
    for (int y = y0; y < y1 && x0 < x1; ++y)
      std::memset(maskBitmap->data + (std::ptrdiff_t)y * maskBitmap->rowSize + x0, 0, (size_t)(x1 - x0));
    SplashRasterContext* maskCtx = splashRasterCreate(maskBitmap, vectorAntialias_, screen(), &screenParams_);
    if (!maskCtx) return;
    drawSoftMaskInto(maskCtx, ref, maskStr, maskWidth, maskHeight, maskColorTable, kind, m);
    splashRasterDestroy(maskCtx);
  }
  // The image's own mask stands in for the state's soft mask while the
  // image is drawn (borrowed: the scratch bitmap stays the device's); the
  // saved state keeps the one it had.
  SplashRasterState* outer = ctx_->state;
  if (splashRasterSaveState(ctx_) == outer) {  // no memory for the copy
    str->finish();
    return;
  }
  ctx_->state->softMask = maskBitmap;
  ctx_->state->ownsSoftMask = 0;
  const int comps = colorTable->componentCount();
  ImagePixelReader reader(str, width, comps, colorTable->bitsPerComponent());
  ImageSource src{&reader, colorTable, nullptr, nullptr, imageSourceMode(), width, height, 0, comps,
                  {}, {}, {}, {}, 0};
  reader.reset();
  if (reader.isOk()) {
    buildLookup(&src);
    splashRasterDrawImage(ctx_, imageRows, &src, src.mode, 0, width, height, m);
  }
  splashRasterRestoreState(ctx_);
  str->finish();
}
