#pragma once
// Renders a fixture page through the front door and compares it with a
// reference PNG written by a reference renderer (each test states its own
// tolerance in these terms).
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace imagetest {

struct Rgb {
  int width = 0, height = 0;
  std::vector<uint8_t> px;  // red, green, blue
  const uint8_t* at(int x, int y) const { return &px[((size_t)y * width + x) * 3]; }
  uint8_t* at(int x, int y) { return &px[((size_t)y * width + x) * 3]; }
};

// An 8-bit RGB PNG (colour type 2, not interlaced).
bool readPng(const std::string& path, Rgb* img);
// A page (the first by default) at dpi through PDFFile on white paper.
bool renderPage(const std::string& pdf, double dpi, Rgb* img, int page = 1);

// Ink: some channel more than 16 levels below white paper.
bool carriesInk(const uint8_t* p);

struct Comparison {
  int64_t inked = 0;           // pixels with ink in either image
  double mismatchedShare = 1;  // of those, pixels with no close pixel nearby in the other image
  double meanDifference = 255; // mean absolute channel difference at the same place, over the inked pixels
  int64_t worstCluster = 0;    // mismatched pixels in the largest group of touching ones
};
// Each channel of a within levels of b's.
bool pixelsClose(const uint8_t* a, const uint8_t* b, int levels);

// Compares the common area; false when the sizes differ by more than a pixel.
// A pixel mismatches when it carries ink in either image and either image's
// pixel there has no pixel of the other within levels (every channel) at the
// same place or at most radius pixels away: missing ink mismatches as much
// as extra ink, and paper does not dilute the share.
bool compare(const Rgb& ours, const Rgb& ref, Comparison* result, int levels = 64, int radius = 1);

// What a render comparison allows. Each test sets its figures from measured
// ones and states them.
struct Tolerance {
  int levels = 64;
  int radius = 1;
  double mismatched = 0.01;  // largest share of mismatched inked pixels
  double mean = 10;          // mean difference must stay below this
  int64_t cluster = 40;      // largest group of touching mismatched pixels
  // Set where our picture differs from the reference by more than a glyph
  // shifted by three pixels does (the reason, stated): the shift check is
  // left out for that case, the blank page check stays.
  std::string knownDifference;
};

// One row of a test's table of limits: the case ("name dpi") and its figures.
// A row may set its own closeness (levels) and neighbourhood (radius), 0
// keeping the test's: where our edges are whole pixels against the
// reference's half-covered grey ones, 128 levels let a grey edge match a
// neighbouring solid or paper pixel, while a moved glyph still leaves
// full-contrast pixels with no like pixel near.
struct CaseLimits {
  const char* name;
  double mismatched, mean;
  int64_t cluster;
  const char* knownDifference;
  int levels = 0;
  int radius = 0;
};
// The limits of the row named name (a test without its row fails on all three).
Tolerance limitsFor(const std::vector<CaseLimits>& table, const std::string& name, int levels, int radius);
bool within(const Comparison& c, const Tolerance& t);

// The reference with one glyph (a small connected piece of ink) moved right
// by three pixels; false when the reference has no ink.
bool shiftOneGlyph(const Rgb& ref, Rgb* out, int levels);

// The render comparison every render test makes: ours is within the
// tolerance of ref, and the tolerance can see faults (a blank page and the
// reference with one glyph shifted by three pixels each fall outside it).
// Returns "" when all three hold, otherwise what failed with the figures;
// the measured figures are printed either way.
std::string matchReference(const Rgb& ours, const Rgb& ref, const Tolerance& tolerance, const std::string& label);

// The scene tests' comparison: the first page of dir + name + ".pdf" at dpi
// against the reference dir + name + "-DPI.png", with the row "name dpi" of
// limits (levels and radius where the row sets none). "" when it matches,
// otherwise what failed.
std::string matchScene(const std::string& dir, const std::string& name, int dpi, const std::vector<CaseLimits>& limits,
                       int levels, int radius = 1);

// Names the cases of a (scene, dpi) parameter "scene_dpi".
struct SceneCaseName {
  template <class Info>
  std::string operator()(const Info& info) const {
    return std::string(std::get<0>(info.param)) + "_" + std::to_string(std::get<1>(info.param));
  }
};

}  // namespace imagetest
