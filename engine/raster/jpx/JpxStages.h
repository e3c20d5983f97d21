// The stages that turn code-block bytes into samples: tier-1 decoding with
// dequantisation into the tile-component plane, the inverse wavelet
// transform, and the per-tile component transform with level shift.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/raster/jpx/JpxImage.h"

namespace jpx {

// Coefficient state of one code-block while it is decoded; reused from one
// code-block to the next so that only one exists at a time.
struct Tier1Scratch {
  std::vector<uint32_t> flags;     // (w + 2) x (h + 2), one-sample border
  std::vector<uint32_t> magnitude; // w x h decoded bits
  std::vector<uint8_t> bytes;      // the code-block's segments joined
};

// Where a band's coefficients go in the tile-component plane and how they
// are scaled.
struct BandPlacement {
  int32_t offsetX, offsetY;  // plane position of the band's (x0, y0)
  int shiftBase;             // B: bits of the band's magnitudes in sample units
  float stepFactor;          // 1 + mantissa / 2048 (1 without quantisation)
  bool quantised;
};

// Decodes the received passes of one code-block and writes its
// dequantised coefficients into the plane of tc. data is the codestream.
void decodeCodeBlock(const uint8_t* data, const CodeBlock& cb, const Subband& band,
                     const BandPlacement& place, TileComponent& tc, Tier1Scratch& scratch);

// Inverse wavelet transform of a tile-component plane whose bands lie in
// the quadrant layout (low part first along each axis at every level).
void inverseWavelet(TileComponent& tc);

// Component transform, level shift and clipping; false (with *why set) when
// the tile asks for a component transform that cannot be applied.
bool finishTile(Tile& t, const Image& img, const char** why);

// One-dimensional inverse transforms of n interleaved values starting at
// signal index i0 (its parity decides which values are low-pass), in place;
// exposed for tests.
void inverse53(int32_t* x, int n, int i0);
void inverse97(float* x, int n, int i0);

}  // namespace jpx
