#pragma once
// Renders a fixture page through the front door and compares it with a
// reference PNG written by a reference renderer (each test states its own
// tolerance in these terms).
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
// A page (the first by default) at dpi through PDFFile on white paper.
bool renderPage(const std::string& pdf, double dpi, Rgb* img, int page = 1);

struct Comparison {
  double mismatchedShare = 1;  // pixels with no close reference pixel nearby
  double meanDifference = 255;
};
// Each channel of a within levels of b's.
bool pixelsClose(const uint8_t* a, const uint8_t* b, int levels);

// Compares the common area; false when the sizes differ by more than a pixel.
// A pixel matches when each channel is within levels of a reference pixel at
// the same place or at most radius pixels away.
bool compare(const Rgb& ours, const Rgb& ref, Comparison* result, int levels = 64, int radius = 1);

}  // namespace imagetest
