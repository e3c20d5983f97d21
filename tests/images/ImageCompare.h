#pragma once
// Renders a fixture page through the front door and compares it with a
// reference PNG written by a reference renderer.
//
// Tolerance (the tests use): image edges fall on different pixels when the
// two renderers round fractional sample boundaries differently, colour
// conversions differ by a few levels
// and vector edges are anti-aliased differently. A pixel matches when every
// channel is within 64 of the reference pixel at the same place or at one
// of its eight neighbours; at least 99 % of the pixels must match, and the
// mean absolute difference at the same place must stay below 10 (a
// one-pixel shift of every edge of a black and white checkerboard costs
// about 8).
#include <cstdint>
#include <string>
#include <vector>

namespace imagetest {

struct Rgb {
  int width = 0, height = 0;
  std::vector<uint8_t> px;  // red, green, blue
  const uint8_t* at(int x, int y) const { return &px[((size_t)y * width + x) * 3]; }
};

// An 8-bit RGB PNG (colour type 2, not interlaced).
bool readPng(const std::string& path, Rgb* img);
// Page 1 at dpi through PDFFile on white paper.
bool renderPage(const std::string& pdf, double dpi, Rgb* img);

struct Comparison {
  double mismatchedShare = 1;  // pixels with no close reference pixel nearby
  double meanDifference = 255;
};
// Compares the common area; false when the sizes differ by more than a pixel.
// A pixel matches when each channel is within levels of a reference pixel at
// the same place or next to it.
bool compare(const Rgb& ours, const Rgb& ref, Comparison* result, int levels = 64);

}  // namespace imagetest
