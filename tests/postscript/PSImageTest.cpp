// Images and masks in PostScript jobs: the image fixtures printed at every
// level code run clean under Ghostscript, its renderings agree with the
// raster device, and the writers' details (level-1 hexadecimal rows, mask
// clips, filters, line lengths, arrays, size limits) hold.
//
// Tolerance of the renderings: the shared comparison (both ways, over
// inked pixels; channels within 64 at the same place or a neighbouring
// pixel), limits per case below.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/stream/FilterChain.h"
#include "engine/front/PDFFile.h"
#include "tests/postscript/PSTestSupport.h"
#include "tests/support/ImageCompare.h"
#include "tests/support/ScratchFile.h"

namespace {

using namespace pstest;

const char* const kImages[] = {
    "images/gray1",  "images/gray2",     "images/gray8",        "images/rgb8",        "images/rgb16",
    "images/cmyk8",  "images/indexed4",  "images/decode",       "images/calrgb_decode", "images/icc_rgb",
    "images/colorkey", "images/stencil", "images/stencilmask",  "images/inline",      "images/jpeg",
    "images/codecs", "images/codecs_raw", "images/transformed", "images/pixel_exact",
    // One page a codec whose decoder reaches PostScript (make_codec_kinds.py).
    "images/codec_jbig2", "images/codec_jpx", "images/codec_fax", "images/codec_dct",
};

// A 2 x 2 DeviceN image of three inks over CMYK (cyan, magenta, yellow
// straight through, no black), 8 bits.
std::string deviceNPdf() {
  const std::string samples("\xff\x00\x00\x00\xff\x00\x00\x00\xff\x80\x80\x00", 12);
  return makePdf("devicen", "q 150 0 0 150 25 25 cm /Im Do Q", "<< /XObject << /Im 5 0 R >> >>", "[0 0 200 200]",
                 {"<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace "
                  "[/DeviceN [/Cyan /Magenta /Yellow] /DeviceCMYK 6 0 R] /Length 12 >>\nstream\n" +
                      samples + "\nendstream",
                  "<< /FunctionType 4 /Domain [0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1] /Length 6 >>\nstream\n"
                  "{ 0 }\nendstream"});
}

// A 4 x 4 grey image whose middle 2 x 2 samples are keyed out.
std::string holePdf() {
  std::string samples(16, '\x40');
  for (int i : {5, 6, 9, 10}) samples[(size_t)i] = '\xff';
  return makePdf("hole", "q 160 0 0 160 20 20 cm /Im Do Q", "<< /XObject << /Im 5 0 R >> >>", "[0 0 200 200]",
                 {"<< /Type /XObject /Subtype /Image /Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceGray "
                  "/Mask [250 255] /Length 16 >>\nstream\n" + samples + "\nendstream"});
}

// A keyed image inline, its hole mid grey so that printing it shows: level
// 2 keys it out through a clip too (its data read once into memory).
std::string inlineHolePdf() {
  std::string samples(16, '\x40');
  for (int i : {5, 6, 9, 10}) samples[(size_t)i] = '\x80';
  return makePdf("inlinehole", "q 160 0 0 160 20 20 cm BI /W 4 /H 4 /BPC 8 /CS /G /Mask [120 140] ID\n" + samples +
                                   "\nEI Q");
}

// Two Separation images of one spot ink over CMYK (magenta): a 2 x 2 8-bit
// image of tints 0, 1/2, 1, 1/4 and a 4 x 1 1-bit image decoded [1 0].
std::string separationPdf() {
  const std::string spot = "[/Separation /Spot /DeviceCMYK 7 0 R]";
  return makePdf("separation", "q 100 0 0 100 25 75 cm /A Do Q q 160 0 0 40 20 20 cm /B Do Q",
                 "<< /XObject << /A 5 0 R /B 6 0 R >> >>", "[0 0 200 200]",
                 {"<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace " + spot +
                      " /Length 4 >>\nstream\n" + std::string("\x00\x80\xff\x40", 4) + "\nendstream",
                  "<< /Type /XObject /Subtype /Image /Width 4 /Height 1 /BitsPerComponent 1 /Decode [1 0] "
                  "/ColorSpace " + spot + " /Length 1 >>\nstream\n" + std::string("\xa0", 1) + "\nendstream",
                  "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 0 0] /N 1 >>"});
}

// A 200 x 200 grey image under an explicit stencil mask whose unmasked
// pixels form a checkerboard: 20,000 one-pixel clip rectangles, more than
// one array holds.
std::string checkerMaskPdf() {
  std::string mask;
  for (int y = 0; y < 200; ++y)
    for (int b = 0; b < 25; ++b) mask += (y & 1) ? '\x55' : '\xaa';
  return makePdf("checkermask", "q 200 0 0 200 0 0 cm /Im Do Q", "<< /XObject << /Im 5 0 R >> >>", "[0 0 200 200]",
                 {"<< /Type /XObject /Subtype /Image /Width 200 /Height 200 /BitsPerComponent 8 /ColorSpace "
                  "/DeviceGray /Mask 6 0 R /Length 40000 >>\nstream\n" + std::string(40000, '\x30') + "\nendstream",
                  "<< /Type /XObject /Subtype /Image /Width 200 /Height 200 /ImageMask true /Length 5000 >>\n"
                  "stream\n" + mask + "\nendstream"});
}

// The lines between the operator line and the end marker.
std::string dataAfter(const std::string& ps, const std::string& op) {
  const size_t start = ps.find(op);
  if (start == std::string::npos) return std::string();
  const size_t end = ps.find("%-EOD-", start);
  return ps.substr(start + op.size(), end == std::string::npos ? std::string::npos : end - start - op.size());
}

size_t longestLine(const std::string& s) {
  size_t best = 0, run = 0;
  for (char c : s) run = c == '\n' ? (best = std::max(best, run), 0) : run + 1;
  return std::max(best, run);
}

TEST(PsImages, EveryLevelCodeRunsCleanInGhostscript) {
  if (!haveGhostscript()) GTEST_SKIP() << "no Ghostscript here";
  std::vector<std::string> paths;
  for (const char* name : kImages) paths.push_back(dataDir + name + ".pdf");
  paths.push_back(deviceNPdf());
  paths.push_back(holePdf());
  for (int level = 0; level <= 5; ++level) {
    std::vector<std::string> jobs;
    for (int variant = 0; variant < 2; ++variant) {
      // Second pass: hexadecimal data and preloaded images (arrays).
      if (variant == 1 && level != 2 && level != 4) continue;
      SettingsScope scope(level);
      scope.settings->setPrintHexEncoding(variant == 1 && level == 2);
      scope.settings->setPrintImagesAsResources(variant == 1);
      for (const std::string& path : paths) {
        jobs.push_back(printPdf(path));
        const std::string& ps = jobs.back();
        ASSERT_FALSE(ps.empty()) << path;
        const auto problems = checkDsc(ps);
        EXPECT_TRUE(problems.empty()) << path << " at " << level << ": " << problems.front();
        EXPECT_EQ(std::string::npos, ps.find("too large")) << path;
        if (level > 1) continue;
        static const char* const level2[] = {"<<", "setcolorspace", " filter", "currentfile /"};
        for (const char* op : level2) EXPECT_EQ(std::string::npos, ps.find(op)) << path << " " << op;
      }
    }
    EXPECT_EQ("", runGhostscript(jobs)) << "level code " << level;
  }
}

// Limits from the figures measured against Ghostscript's renderings
// (printed by each run), each plus a quarter and a little (0.002, 1
// level, 3 pixels).
// The page is 416.67 pixels wide at 150 dpi: Ghostscript anti-aliases its
// last, partly covered column, our raster paints it whole.
const char* const kImgPartEdge = "the page's partly covered last pixel column";
// CalRGB reaches the interpreter as CIEBasedABC and goes through its CIE
// conversion; our raster draws it as device RGB.
const char* const kCieBased = "CalRGB converted through CIE by the interpreter, as device RGB by our raster";
// Level 1 separable pages are CMYK: the interpreter's CMYK to RGB differs
// from the raster's RGB (vector fills show the same).
const char* const kCmyk = "CMYK planes shown through the interpreter's CMYK to RGB conversion";
const std::vector<imagetest::CaseLimits> kImageLimits = {
    {"tiled L2 72", 0.0125, 2.3, 28, nullptr},  // measured 0.0084, 1.03, 20
    {"type3 L2 72", 0.002, 1.0, 3, nullptr},  // measured 0.0000, 0.00, 0
    {"type3 L4 72", 0.002, 1.0, 3, nullptr},  // measured 0.0000, 0.00, 0
    {"tiled L4 72", 0.0125, 2.3, 28, nullptr},  // measured 0.0084, 1.03, 20
    {"images/gray1 L2 72", 0.002, 30.4, 3, nullptr},  // measured 0.0000, 23.48, 0
    {"images/gray2 L2 72", 0.002, 1.0, 3, nullptr},  // measured 0.0000, 0.00, 0
    {"images/gray8 L2 72", 0.002, 1.0, 3, nullptr},  // measured 0.0000, 0.00, 0
    {"images/rgb8 L2 72", 0.002, 1.5, 3, nullptr},  // measured 0.0000, 0.38, 0
    {"images/rgb16 L2 72", 0.002, 1.0, 3, nullptr},  // measured 0.0000, 0.00, 0
    {"images/indexed4 L2 72", 0.002, 7.4, 3, nullptr},  // measured 0.0000, 5.13, 0
    {"images/decode L2 72", 0.002, 1.0, 3, nullptr},  // measured 0.0000, 0.00, 0
    {"images/calrgb_decode L2 72", 0.7925, 60.7, 20240, kCieBased},  // measured 0.6324, 47.77, 16190
    {"images/icc_rgb L2 72", 0.002, 1.6, 3, nullptr},  // measured 0.0000, 0.46, 0
    {"images/colorkey L2 72", 0.0151, 3.9, 69, nullptr},  // measured 0.0105, 2.33, 53
    {"images/stencil L2 72", 0.0024, 2.0, 11, nullptr},  // measured 0.0003, 0.82, 7
    {"images/stencilmask L2 72", 0.002, 1.4, 3, nullptr},  // measured 0.0000, 0.36, 0
    {"images/inline L2 72", 0.002, 4.7, 3, nullptr},  // measured 0.0000, 2.98, 0
    {"images/jpeg L2 72", 0.002, 4.7, 3, nullptr},  // measured 0.0000, 2.95, 0
    {"images/transformed L2 72", 0.0071, 5.1, 10, nullptr},  // measured 0.0041, 3.27, 6
    {"images/pixel_exact L2 72", 0.002, 1.0, 3, nullptr},  // measured 0.0000, 0.00, 0
    {"devicen L2 72", 0.002, 2.9, 3, nullptr},  // measured 0.0000, 1.50, 0
    {"hole L2 72", 0.002, 1.0, 3, nullptr},  // measured 0.0000, 0.00, 0
    {"images/gray1 L4 72", 0.002, 30.4, 3, nullptr},  // measured 0.0000, 23.48, 0
    {"images/gray2 L4 72", 0.002, 1.0, 3, nullptr},  // measured 0.0000, 0.00, 0
    {"images/gray8 L4 72", 0.002, 1.0, 3, nullptr},  // measured 0.0000, 0.00, 0
    {"images/rgb8 L4 72", 0.002, 1.5, 3, nullptr},  // measured 0.0000, 0.38, 0
    {"images/rgb16 L4 72", 0.002, 1.0, 3, nullptr},  // measured 0.0000, 0.00, 0
    {"images/indexed4 L4 72", 0.002, 7.4, 3, nullptr},  // measured 0.0000, 5.13, 0
    {"images/decode L4 72", 0.002, 1.0, 3, nullptr},  // measured 0.0000, 0.00, 0
    {"images/calrgb_decode L4 72", 0.7925, 60.7, 20240, kCieBased},  // measured 0.6324, 47.77, 16190
    {"images/icc_rgb L4 72", 0.002, 1.6, 3, nullptr},  // measured 0.0000, 0.46, 0
    {"images/colorkey L4 72", 0.002, 3.0, 3, nullptr},  // measured 0.0000, 1.58, 0
    {"images/stencil L4 72", 0.0024, 2.0, 11, nullptr},  // measured 0.0003, 0.82, 7
    {"images/stencilmask L4 72", 0.002, 1.9, 3, nullptr},  // measured 0.0000, 0.69, 0
    {"images/inline L4 72", 0.002, 4.7, 3, nullptr},  // measured 0.0000, 2.98, 0
    {"images/jpeg L4 72", 0.002, 4.7, 3, nullptr},  // measured 0.0000, 2.95, 0
    {"images/transformed L4 72", 0.0071, 5.1, 10, nullptr},  // measured 0.0041, 3.27, 6
    {"images/pixel_exact L4 72", 0.002, 1.0, 3, nullptr},  // measured 0.0000, 0.00, 0
    {"devicen L4 72", 0.002, 2.9, 3, nullptr},  // measured 0.0000, 1.50, 0
    {"hole L4 72", 0.002, 1.0, 3, nullptr},  // measured 0.0000, 0.00, 0
    {"inlinehole L2 72", 0.002, 1.0, 3, nullptr},  // measured 0.0000, 0.00, 0
    {"separation L2 72", 0.002, 4.7, 3, nullptr},  // measured 0.0000, 3.74, 0
    {"separation L3 72", 0.002, 4.7, 3, nullptr},  // measured 0.0000, 3.74, 0
    {"separation L5 72", 0.002, 4.7, 3, nullptr},  // measured 0.0000, 3.74, 0
    {"checkermask L2 72", 0.002, 1.0, 3, nullptr},  // measured 0.0000, 0.00, 0
    {"images/rgb8 L4p 72", 0.002, 1.5, 3, nullptr},  // measured 0.0000, 0.38, 0
    {"images/stencilmask L4p 72", 0.002, 1.4, 3, nullptr},  // measured 0.0000, 0.36, 0
    {"images/colorkey L4p 72", 0.002, 3.0, 3, nullptr},  // measured 0.0000, 1.58, 0
    {"images/inline L4p 72", 0.002, 4.7, 3, nullptr},  // measured 0.0000, 2.98, 0
    {"images/codec_jbig2 L4p 72", 0.002, 1.0, 3, nullptr},  // measured 0.0000, 0.00, 0
    {"images/codec_jpx L4p 72", 0.002, 1.0, 3, nullptr},  // measured 0.0000, 0.00, 0
    {"images/codec_fax L4p 72", 0.002, 1.0, 3, nullptr},  // measured 0.0000, 0.00, 0
    {"images/codec_dct L4p 72", 0.002, 8.8, 3, nullptr},  // measured 0.0000, 6.22, 0
    {"images/codec_jbig2 L2 72", 0.002, 1.0, 3, nullptr},  // measured 0.0000, 0.00, 0
    {"images/codec_jpx L2 72", 0.002, 1.0, 3, nullptr},  // measured 0.0000, 0.00, 0
    {"images/codec_fax L2 72", 0.002, 1.0, 3, nullptr},  // measured 0.0000, 0.00, 0
    {"images/codec_dct L2 72", 0.002, 8.8, 3, nullptr},  // measured 0.0000, 6.22, 0
    {"images/codec_jbig2 L4 72", 0.002, 1.0, 3, nullptr},  // measured 0.0000, 0.00, 0
    {"images/codec_jpx L4 72", 0.002, 1.0, 3, nullptr},  // measured 0.0000, 0.00, 0
    {"images/codec_fax L4 72", 0.002, 1.0, 3, nullptr},  // measured 0.0000, 0.00, 0
    {"images/codec_dct L4 72", 0.002, 8.8, 3, nullptr},  // measured 0.0000, 6.22, 0
    {"images/gray1 L0 72", 0.002, 30.4, 3, nullptr},  // measured 0.0000, 23.48, 0
    {"images/gray8 L0 72", 0.002, 1.0, 3, nullptr},  // measured 0.0000, 0.00, 0
    {"images/decode L0 72", 0.002, 1.0, 3, nullptr},  // measured 0.0000, 0.00, 0
    {"images/rgb8 L1 72", 0.3363, 37.0, 7480, kCmyk},  // measured 0.2674, 28.82, 5982
    {"images/indexed4 L1 72", 0.5588, 56.7, 7708, kCmyk},  // measured 0.4454, 44.52, 6164
    {"images/jpeg L1 72", 0.1316, 33.9, 3320, kCmyk},  // measured 0.1037, 26.33, 2654
    {"images/stencil L1 72", 0.2595, 28.7, 6105, kCmyk},  // measured 0.2060, 22.15, 4882
    {"images/inline L1 72", 0.2495, 46.0, 4514, kCmyk},  // measured 0.1980, 36.01, 3609
    {"images/gray1 L2 150", 0.002, 3.1, 3, nullptr},  // measured 0.0000, 1.67, 0
    {"images/gray2 L2 150", 0.002, 3.8, 3, nullptr},  // measured 0.0000, 2.26, 0
    {"images/gray8 L2 150", 0.002, 2.7, 3, nullptr},  // measured 0.0000, 1.35, 0
    {"images/rgb8 L2 150", 0.002, 2.3, 3, nullptr},  // measured 0.0000, 1.02, 0
    {"images/rgb16 L2 150", 0.002, 2.0, 3, nullptr},  // measured 0.0000, 0.84, 0
    {"images/indexed4 L2 150", 0.002, 3.1, 3, nullptr},  // measured 0.0000, 1.67, 0
    {"images/decode L2 150", 0.002, 1.6, 3, nullptr},  // measured 0.0000, 0.52, 0
    {"images/calrgb_decode L2 150", 0.7918, 61.4, 88103, kCieBased},  // measured 0.6318, 48.30, 70480
    {"images/icc_rgb L2 150", 0.002, 3.7, 3, nullptr},  // measured 0.0000, 2.13, 0
    {"images/colorkey L2 150", 0.0143, 3.1, 521, kImgPartEdge},  // measured 0.0098, 1.69, 415
    {"images/stencil L2 150", 0.0066, 1.8, 521, kImgPartEdge},  // measured 0.0037, 0.60, 415
    {"images/stencilmask L2 150", 0.0099, 3.3, 521, kImgPartEdge},  // measured 0.0063, 1.81, 415
    {"images/inline L2 150", 0.0033, 5.8, 29, nullptr},  // measured 0.0010, 3.80, 21
    {"images/jpeg L2 150", 0.002, 6.4, 3, nullptr},  // measured 0.0000, 4.32, 0
    {"images/transformed L2 150", 0.002, 2.9, 3, nullptr},  // measured 0.0000, 1.54, 0
    {"images/pixel_exact L2 150", 0.0101, 29.1, 44, nullptr},  // measured 0.0065, 22.44, 33
    {"devicen L2 150", 0.002, 3.5, 3, nullptr},  // measured 0.0000, 1.99, 0
    {"hole L2 150", 0.002, 2.9, 3, nullptr},  // measured 0.0000, 1.52, 0
    {"images/gray1 L4 150", 0.002, 3.1, 3, nullptr},  // measured 0.0000, 1.67, 0
    {"images/gray2 L4 150", 0.002, 3.8, 3, nullptr},  // measured 0.0000, 2.26, 0
    {"images/gray8 L4 150", 0.002, 2.7, 3, nullptr},  // measured 0.0000, 1.35, 0
    {"images/rgb8 L4 150", 0.002, 2.3, 3, nullptr},  // measured 0.0000, 1.02, 0
    {"images/rgb16 L4 150", 0.002, 2.0, 3, nullptr},  // measured 0.0000, 0.84, 0
    {"images/indexed4 L4 150", 0.002, 3.1, 3, nullptr},  // measured 0.0000, 1.67, 0
    {"images/decode L4 150", 0.002, 1.6, 3, nullptr},  // measured 0.0000, 0.52, 0
    {"images/calrgb_decode L4 150", 0.7918, 61.4, 88103, kCieBased},  // measured 0.6318, 48.30, 70480
    {"images/icc_rgb L4 150", 0.002, 3.7, 3, nullptr},  // measured 0.0000, 2.13, 0
    {"images/colorkey L4 150", 0.0064, 2.5, 521, kImgPartEdge},  // measured 0.0035, 1.17, 415
    {"images/stencil L4 150", 0.0066, 1.8, 521, kImgPartEdge},  // measured 0.0037, 0.60, 415
    {"images/stencilmask L4 150", 0.0066, 2.6, 521, kImgPartEdge},  // measured 0.0037, 1.29, 415
    {"images/inline L4 150", 0.0033, 5.8, 29, nullptr},  // measured 0.0010, 3.80, 21
    {"images/jpeg L4 150", 0.002, 6.4, 3, nullptr},  // measured 0.0000, 4.32, 0
    {"images/transformed L4 150", 0.002, 2.9, 3, nullptr},  // measured 0.0000, 1.54, 0
    {"images/pixel_exact L4 150", 0.0101, 29.1, 44, nullptr},  // measured 0.0065, 22.44, 33
    {"devicen L4 150", 0.002, 3.5, 3, nullptr},  // measured 0.0000, 1.99, 0
    {"hole L4 150", 0.002, 2.9, 3, nullptr},  // measured 0.0000, 1.52, 0
    {"inlinehole L2 150", 0.002, 2.9, 3, nullptr},  // measured 0.0000, 1.52, 0
    {"separation L2 150", 0.002, 6.0, 3, nullptr},  // measured 0.0000, 4.73, 0
    {"separation L3 150", 0.002, 6.0, 3, nullptr},  // measured 0.0000, 4.73, 0
    {"separation L5 150", 0.002, 6.0, 3, nullptr},  // measured 0.0000, 4.73, 0
    {"images/rgb8 L4p 150", 0.002, 2.3, 3, nullptr},  // measured 0.0000, 1.02, 0
    {"images/stencilmask L4p 150", 0.0099, 3.3, 521, kImgPartEdge},  // measured 0.0063, 1.81, 415
    {"images/colorkey L4p 150", 0.0064, 2.5, 521, kImgPartEdge},  // measured 0.0035, 1.17, 415
    {"images/inline L4p 150", 0.0033, 5.8, 29, nullptr},  // measured 0.0010, 3.80, 21
    {"images/codec_jbig2 L4p 150", 0.0109, 17.1, 521, kImgPartEdge},  // measured 0.0071, 12.86, 415
    {"images/codec_jpx L4p 150", 0.002, 3.2, 3, nullptr},  // measured 0.0000, 1.75, 0
    {"images/codec_fax L4p 150", 0.0105, 11.4, 521, kImgPartEdge},  // measured 0.0068, 8.31, 415
    {"images/codec_dct L4p 150", 0.0031, 8.1, 43, nullptr},  // measured 0.0009, 5.68, 32
    {"images/codec_jbig2 L2 150", 0.0109, 17.1, 521, kImgPartEdge},  // measured 0.0071, 12.86, 415
    {"images/codec_jpx L2 150", 0.002, 3.2, 3, nullptr},  // measured 0.0000, 1.75, 0
    {"images/codec_fax L2 150", 0.0105, 11.4, 521, kImgPartEdge},  // measured 0.0068, 8.31, 415
    {"images/codec_dct L2 150", 0.0031, 8.1, 43, nullptr},  // measured 0.0009, 5.68, 32
    {"images/codec_jbig2 L4 150", 0.0109, 17.1, 521, kImgPartEdge},  // measured 0.0071, 12.86, 415
    {"images/codec_jpx L4 150", 0.002, 3.2, 3, nullptr},  // measured 0.0000, 1.75, 0
    {"images/codec_fax L4 150", 0.0105, 11.4, 521, kImgPartEdge},  // measured 0.0068, 8.31, 415
    {"images/codec_dct L4 150", 0.0031, 8.1, 43, nullptr},  // measured 0.0009, 5.68, 32
    {"images/gray1 L0 150", 0.002, 3.1, 3, nullptr},  // measured 0.0000, 1.67, 0
    {"images/gray8 L0 150", 0.002, 2.7, 3, nullptr},  // measured 0.0000, 1.35, 0
    {"images/decode L0 150", 0.002, 1.6, 3, nullptr},  // measured 0.0000, 0.52, 0
    {"images/rgb8 L1 150", 0.3367, 37.6, 32726, kCmyk},  // measured 0.2678, 29.28, 26179
    {"images/indexed4 L1 150", 0.5583, 53.4, 33423, kCmyk},  // measured 0.4450, 41.95, 26736
    {"images/jpeg L1 150", 0.1284, 35.1, 12449, kCmyk},  // measured 0.1011, 27.29, 9957
    {"images/stencil L1 150", 0.2612, 28.6, 26670, kCmyk},  // measured 0.2074, 22.08, 21334
    {"images/inline L1 150", 0.2486, 47.4, 19586, kCmyk},  // measured 0.1973, 37.10, 15667
};

TEST(PsImages, GhostscriptRendersLikeTheRasterDevice) {
  if (!haveGhostscript()) GTEST_SKIP() << "no Ghostscript here";
  // As in a process that prints without ever rendering (pgps, the fuzz
  // target): the decoders the raster device plugs in are not there yet.
  setFilterMaker(PluggedFilter::JBIG2, nullptr);
  setFilterMaker(PluggedFilter::JPX, nullptr);
  struct Job {
    std::string label, path;
    bool only72;
  };
  std::vector<Job> cases;
  std::vector<std::string> jobs;
  auto add = [&](int level, bool preload, const std::string& name, const std::string& path) {
    SettingsScope scope(level);
    scope.settings->setPrintImagesAsResources(preload);
    PrintOptions o;
    o.pagePaper = true;
    jobs.push_back(printPdf(path, o));
    // A pixel checkerboard is resampled differently at 150 dpi (1.7 % of
    // its pixels, mean 94), where a moved glyph barely shows: 72 only.
    cases.push_back({name + " L" + std::to_string(level) + (preload ? "p" : ""), path, name == "checkermask"});
  };
  for (int level : {2, 4}) {
    for (const char* name : kImages) {
      if (std::string(name) == "images/cmyk8" || std::string(name).rfind("images/codecs", 0) == 0) continue;
      add(level, false, name, dataDir + name + ".pdf");
    }
    add(level, false, "devicen", deviceNPdf());
    add(level, false, "hole", holePdf());
  }
  // Custom colour images at the separable codes, the separation as a
  // colour space elsewhere; a clip of several arrays.
  for (int level : {2, 3, 5}) add(level, false, "separation", separationPdf());
  add(2, false, "inlinehole", inlineHolePdf());
  add(2, false, "checkermask", checkerMaskPdf());
  for (const char* name : {"images/rgb8", "images/stencilmask", "images/colorkey", "images/inline", "images/codec_jbig2",
                           "images/codec_jpx", "images/codec_fax", "images/codec_dct"})
    add(4, true, name, dataDir + name + ".pdf");
  // Level 1 prints grey: grey pages only; level 1 separable in CMYK
  // (without colour-key or explicit masks).
  for (const char* name : {"images/gray1", "images/gray8", "images/decode"}) add(0, false, name, dataDir + name + ".pdf");
  for (const char* name : {"images/rgb8", "images/indexed4", "images/jpeg", "images/stencil", "images/inline"})
    add(1, false, name, dataDir + name + ".pdf");
  for (int dpi : {72, 150}) {
    const std::string prefix = scratchDir() + "gsimg" + std::to_string(dpi);
    ASSERT_EQ("", renderWithGhostscript(jobs, dpi, prefix));
    for (size_t i = 0; i < jobs.size(); ++i) {
      if (cases[i].only72 && dpi != 72) continue;
      imagetest::Rgb ours, theirs;
      ASSERT_TRUE(imagetest::renderPage(cases[i].path, dpi, &ours)) << cases[i].label;
      ASSERT_TRUE(imagetest::readPng(prefix + "-" + std::to_string(i + 1) + ".png", &theirs)) << cases[i].label;
      const std::string label = cases[i].label + " " + std::to_string(dpi);
      EXPECT_EQ("", imagetest::matchReference(ours, theirs, imagetest::limitsFor(kImageLimits, label, 64, 1), label));
    }
  }
}

}  // namespace

namespace {

using namespace pstest;

std::string printWith(int level, const std::string& path, bool hex = false, bool preload = false) {
  SettingsScope scope(level);
  scope.settings->setPrintHexEncoding(hex);
  scope.settings->setPrintImagesAsResources(preload);
  return printPdf(path);
}

// Level 1: rows of hexadecimal samples, 32 bytes a line, each run of
// equal rows after its count; an image wider than a string can hold is
// written on the grid the page needs.
TEST(PsImages, LevelOneRowsAndLimits) {
  // 10 x 2 mask: two rows of 2 bytes, each a run of its own.
  const std::string mask = makePdf("mask10", "q 100 0 0 20 10 10 cm /M Do Q", "<< /XObject << /M 5 0 R >> >>",
                                   "[0 0 200 200]",
                                   {"<< /Type /XObject /Subtype /Image /Width 10 /Height 2 /ImageMask true /Length 4 "
                                    ">>\nstream\n\xf0\x3f\x0f\xc0\nendstream"});
  std::string ps = printWith(0, mask);
  EXPECT_NE(std::string::npos, ps.find("10 2 false [10 0 0 -2 0 2] pdfImM1\n1\nf03f\n1\n0fc0\n")) << ps;
  // A gray image at level 1 separable: four planes a row.
  ps = printWith(1, dataDir + "images/gray8.pdf");
  EXPECT_NE(std::string::npos, ps.find("_im1s\n"));
  // 70000 samples in a row: more than a level-1 string holds, and more
  // than 100 points need (417 at 300 dpi).
  const std::string wide = makePdf("wide", "q 100 0 0 20 10 10 cm /I Do Q", "<< /XObject << /I 5 0 R >> >>",
                                   "[0 0 200 200]",
                                   {"<< /Type /XObject /Subtype /Image /Width 70000 /Height 1 /BitsPerComponent 8 "
                                    "/ColorSpace /DeviceGray /Length 70000 >>\nstream\n" +
                                        std::string(70000, '\x80') + "\nendstream"});
  for (int level : {0, 1}) {
    ps = printWith(level, wide);
    EXPECT_EQ(std::string::npos, ps.find("too large")) << level;
    EXPECT_NE(std::string::npos, ps.find(level ? "417 1 8 [417 0 0 -1 0 1] _im1s\n" : "417 1 8 [417 0 0 -1 0 1] _im1\n"))
        << level;
    EXPECT_NE(std::string::npos, ps.find("%%EOF")) << level;
  }
  // Level 2 draws it as the document holds it.
  ps = printWith(2, wide);
  EXPECT_EQ(std::string::npos, ps.find("too large"));
  EXPECT_NE(std::string::npos, ps.find("/Width 70000\n"));
}

// Level 2 and 3 filters: the stream's own filters where the level has
// them (raw data, an ASCII line for binary data), else run-length; ASCII85
// and hexadecimal data keep their line lengths.
TEST(PsImages, FiltersAndLineLengths) {
  // gray8 is a Flate stream: level 3 has the filter, level 2 has not.
  std::string ps = printWith(4, dataDir + "images/gray8.pdf");
  EXPECT_NE(std::string::npos,
            ps.find("  /DataSource currentfile\n    /ASCII85Decode filter\n    << >> /FlateDecode filter\n>>\n_im\n"))
      << ps;
  ps = printWith(2, dataDir + "images/gray8.pdf");
  EXPECT_NE(std::string::npos,
            ps.find("  /DataSource currentfile\n    /ASCII85Decode filter\n    /RunLengthDecode filter\n>>\n_im\n"));
  EXPECT_EQ(std::string::npos, ps.find("FlateDecode"));
  // JPEG data at level 2: raw, with the DCT filter.
  ps = printWith(2, dataDir + "images/jpeg.pdf");
  EXPECT_NE(std::string::npos, ps.find("    /ASCII85Decode filter\n    << >> /DCTDecode filter\n"));
  EXPECT_EQ(std::string::npos, ps.find("RunLengthDecode filter"));
  for (bool hex : {false, true}) {
    ps = printWith(2, dataDir + "images/codecs_raw.pdf", hex);
    const std::string data = dataAfter(ps, "_im\n");
    ASSERT_GT(data.size(), 200u) << hex;
    EXPECT_EQ(hex ? 64u : 65u, longestLine(data)) << hex;
    EXPECT_NE(std::string::npos, ps.find(hex ? "/ASCIIHexDecode filter" : "/ASCII85Decode filter"));
  }
}

// A colour-keyed 4 x 4 image with a 2 x 2 hole: four clip rectangles in
// the image's grid (y up) around the hole, written before the image and
// closed after it; level 3 keys the colours itself.
TEST(PsImages, ColourKeyClipAndMaskColor) {
  std::string ps = printWith(2, holePdf());
  EXPECT_NE(std::string::npos, ps.find("16 array 0\n[0 3 4 1] pr\n[0 1 1 2] pr\n[3 1 1 2] pr\n[0 0 4 1] pr\n"
                                       "pop 4 4 pdfImClip\n"))
      << ps;
  EXPECT_NE(std::string::npos, ps.find("%-EOD-\npdfImClipEnd\n"));
  // Inline, the same clip from the same samples; the image data follows.
  ps = printWith(2, inlineHolePdf());
  EXPECT_NE(std::string::npos, ps.find("16 array 0\n[0 3 4 1] pr\n[0 1 1 2] pr\n[3 1 1 2] pr\n[0 0 4 1] pr\n"
                                       "pop 4 4 pdfImClip\n"))
      << ps;
  EXPECT_NE(std::string::npos, ps.find("_im\n"));
  ps = printWith(4, holePdf());
  EXPECT_EQ(std::string::npos, ps.find("pdfImClip\n"));
  EXPECT_NE(std::string::npos, ps.find("<<\n  /ImageType 4\n  /MaskColor [\n    250 255\n  ]\n"));
  // An explicit stencil mask: a clip at level 2, ImageType 3 at level 3.
  ps = printWith(2, dataDir + "images/stencilmask.pdf");
  EXPECT_EQ(2u, countOf(ps, "pdfImClip\n"));
  ps = printWith(4, dataDir + "images/stencilmask.pdf");
  EXPECT_EQ(2u, countOf(ps, "<<\n  /ImageType 3\n  /InterleaveType 3\n  /DataDict\n"));
}

// Separation images at the separable codes are custom colour images: 8-bit
// tints (Decode applied), the ink's CMYK and name; not where a level-3
// colour key needs the image types, nor at the other codes.
TEST(PsImages, SeparationAsCustomColour) {
  for (int level : {3, 5}) {
    const std::string ps = printWith(level, separationPdf());
    EXPECT_EQ(2u, countOf(ps, "0 1 0 0 (Spot) _ims\n")) << level;
    EXPECT_EQ(2u, countOf(ps, "  /BitsPerComponent 8\n  /Decode [0 1]\n")) << level;
    EXPECT_NE(std::string::npos, ps.find("%%DocumentCustomColors: (Spot)")) << level;
  }
  EXPECT_EQ(0u, countOf(printWith(2, separationPdf()), "_ims\n"));
  EXPECT_EQ(0u, countOf(printWith(4, separationPdf()), "_ims\n"));
}

// A mask of more rectangles than an array holds: 16,383 in the first
// array, the rest in a second, joined by pdfImClipM (drawn in gs in the
// render table as "checkermask").
TEST(PsImages, MaskClipOverSeveralArrays) {
  const std::string ps = printWith(2, checkerMaskPdf());
  EXPECT_NE(std::string::npos, ps.find("65532 array 0\n"));
  EXPECT_NE(std::string::npos, ps.find("pop\n14468 array 0\n"));
  EXPECT_NE(std::string::npos, ps.find("pop 2 200 200 pdfImClipM\n"));
  EXPECT_EQ(20000u, countOf(ps, "] pr\n"));
}

// DeviceN samples become 8-bit samples of the alternate space.
TEST(PsImages, DeviceNRecoded) {
  const std::string ps = printWith(2, deviceNPdf());
  EXPECT_NE(std::string::npos, ps.find("/DeviceCMYK setcolorspace\n"));
  EXPECT_NE(std::string::npos, ps.find("  /BitsPerComponent 8\n  /Decode [0 1 0 1 0 1 0 1]\n"));
  EXPECT_NE(std::string::npos, ps.find("    /ASCII85Decode filter\n    /RunLengthDecode filter\n"));
}

// Preloaded images: arrays written once in the set-up and referred to by
// the page; inline images in arrays of their own.
TEST(PsImages, PreloadedArrays) {
  std::string ps = printWith(4, dataDir + "images/rgb8.pdf", false, true);
  const size_t def = ps.find(" array dup /ImData_");
  ASSERT_NE(std::string::npos, def);
  EXPECT_LT(def, ps.find("%%EndSetup"));
  EXPECT_NE(std::string::npos, ps.find("  /DataSource { 2 copy get exch 1 add exch }\n"));
  EXPECT_NE(std::string::npos, ps.find(">>\n{ image } _ima\n"));
  EXPECT_EQ(std::string::npos, ps.find("/DataSource currentfile"));
  ps = printWith(2, dataDir + "images/inline.pdf", true, true);
  EXPECT_NE(std::string::npos, ps.find("<>]\n0\n"));
  EXPECT_EQ(std::string::npos, ps.find("ImData_"));
}

// Three images whose data the document damaged, written with their own
// filters at level 2 and 3 (a JPEG cut in half, Flate data that is not
// Flate, a fax mask of noise), each followed by a black square.
std::string damagedPdf() {
  std::ifstream in(dataDir + "images/jpeg.pdf", std::ios::binary);
  const std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t start = pdf.find("stream\n", pdf.find("/DCTDecode")) + 7;
  const std::string jpeg = pdf.substr(start, pdf.find("endstream", start) - start);
  const std::string cut = jpeg.substr(0, jpeg.size() / 2);
  const std::string flate = "x\x9c\xff\xfe\xfd\xfc" + std::string(200, '\xee');
  const std::string fax = std::string("\x00\x01\x9a\xbc\xde") + std::string(100, '\xff');
  return makePdf("damaged",
                 "q 40 0 0 40 10 150 cm /J Do Q 0 g 60 150 20 20 re f "
                 "q 40 0 0 40 10 90 cm /F Do Q 0 g 60 90 20 20 re f "
                 "q 40 0 0 40 10 30 cm /M Do Q 0 g 60 30 20 20 re f",
                 "<< /XObject << /J 5 0 R /F 6 0 R /M 7 0 R >> >>", "[0 0 200 200]",
                 {"<< /Type /XObject /Subtype /Image /Width 16 /Height 12 /BitsPerComponent 8 /ColorSpace /DeviceRGB "
                  "/Filter /DCTDecode /Length " + std::to_string(cut.size()) + " >>\nstream\n" + cut + "\nendstream",
                  "<< /Type /XObject /Subtype /Image /Width 16 /Height 16 /BitsPerComponent 8 /ColorSpace /DeviceRGB "
                  "/Filter /FlateDecode /Length " + std::to_string(flate.size()) + " >>\nstream\n" + flate +
                      "\nendstream",
                  "<< /Type /XObject /Subtype /Image /Width 64 /Height 64 /ImageMask true /Filter /CCITTFaxDecode "
                  "/DecodeParms << /K -1 /Columns 64 >> /Length " + std::to_string(fax.size()) + " >>\nstream\n" +
                      fax + "\nendstream"});
}

// The printer's filters stop on damaged data: that ends the image, not the
// job, at every level code, from the file and from preloaded arrays, and
// what follows the image prints.
TEST(PsImages, DamagedDataEndsOnlyItsImage) {
  if (!haveGhostscript()) GTEST_SKIP() << "no Ghostscript here";
  const std::string path = damagedPdf();
  std::vector<std::string> jobs;
  for (int level = 0; level <= 5; ++level) {
    for (bool preload : {false, true}) {
      SettingsScope scope(level);
      scope.settings->setPrintImagesAsResources(preload);
      PrintOptions o;
      o.pagePaper = true;
      jobs.push_back(printPdf(path, o));
      ASSERT_FALSE(jobs.back().empty()) << level;
    }
  }
  EXPECT_EQ("", runGhostscript(jobs));
  const std::string prefix = scratchDir() + "gsdamaged";
  ASSERT_EQ("", renderWithGhostscript(jobs, 72, prefix));
  for (size_t i = 0; i < jobs.size(); ++i) {
    imagetest::Rgb page;
    ASSERT_TRUE(imagetest::readPng(prefix + "-" + std::to_string(i + 1) + ".png", &page)) << i;
    ASSERT_EQ(200, page.height) << i;
    for (int y : {40, 100, 160}) {
      const uint8_t* px = page.at(70, 200 - y);
      EXPECT_TRUE(px[0] < 64 && px[1] < 64 && px[2] < 64)
          << "job " << i << ": no square after the image at y " << y << " (" << (int)px[0] << " " << (int)px[1]
          << " " << (int)px[2] << ")";
    }
  }
}

}  // namespace

namespace {

using namespace pstest;

// Form resources read no data from the file: every image and mask comes
// from arrays in the paint procedure, at every level code.
TEST(PsImages, FormResourcesCarryTheirData) {
  if (!haveGhostscript()) GTEST_SKIP() << "no Ghostscript here";
  std::vector<std::string> jobs;
  for (int level : {0, 1, 2, 4}) {
    SettingsScope scope(level);
    for (const char* name : {"images/rgb8", "images/stencil", "images/stencilmask", "images/inline", "images/jpeg"}) {
      PrintOptions o;
      o.mode = 2;
      std::string ps = printPdf(dataDir + name + ".pdf", o);
      ASSERT_FALSE(ps.empty()) << name;
      const std::string proc = ps.substr(ps.find("/PaintProc {"));
      for (const char* op : {"/DataSource currentfile", "_im\n", "_imm\n", "_im1 ", "_im1s\n", "pdfImM1\n"})
        EXPECT_EQ(std::string::npos, proc.find(op)) << name << " " << level << " " << op;
      jobs.push_back(ps + "/Foo /Form findresource execform showpage\n");
    }
  }
  EXPECT_EQ("", runGhostscript(jobs));
}

}  // namespace

namespace {

using namespace pstest;

// A tiling pattern whose cell draws an image XObject and an inline image:
// the cell is a procedure, so both come from arrays; Ghostscript's page
// agrees with the raster device's.
TEST(PsImages, ImagesInsideTilingCells) {
  if (!haveGhostscript()) GTEST_SKIP() << "no Ghostscript here";
  const std::string cell = "q 20 0 0 20 0 0 cm /Im Do Q q 10 0 0 10 20 20 cm BI /W 2 /H 2 /BPC 8 /CS /G ID\n"
                           "\x20\xe0\xe0\x20\nEI Q";
  const std::string path = makePdf(
      "tiled", "/Pattern cs /P scn 10 10 180 180 re f", "<< /Pattern << /P 5 0 R >> >>", "[0 0 200 200]",
      {"<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 40 40] /XStep 40 /YStep 40 /Resources << "
       "/XObject << /Im 6 0 R >> >> /Length " +
           std::to_string(cell.size()) + " >>\nstream\n" + cell + "\nendstream",
       "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB "
       "/Length 12 >>\nstream\n" + std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\x00", 12) +
           "\nendstream"});
  const std::vector<std::string> jobs = printAtLevels(path, {2, 4});
  for (const std::string& job : jobs) EXPECT_EQ(std::string::npos, job.find("/DataSource currentfile"));
  const std::string prefix = scratchDir() + "tiled";
  ASSERT_EQ("", renderWithGhostscript(jobs, 72, prefix));
  imagetest::Rgb ours;
  ASSERT_TRUE(imagetest::renderPage(path, 72, &ours));
  for (size_t i = 0; i < jobs.size(); ++i) {
    imagetest::Rgb theirs;
    ASSERT_TRUE(imagetest::readPng(prefix + "-" + std::to_string(i + 1) + ".png", &theirs));
    const std::string label = "tiled L" + std::to_string(i ? 4 : 2) + " 72";
    EXPECT_EQ("", imagetest::matchReference(ours, theirs, imagetest::limitsFor(kImageLimits, label, 64, 1), label));
  }
}

}  // namespace

namespace {

using namespace pstest;

// The comment lines of a job that start with the prefix, in order.
std::vector<std::string> commentLines(const std::string& ps, const std::string& prefix) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < ps.size()) {
    size_t end = ps.find('\n', pos);
    if (end == std::string::npos) end = ps.size();
    const std::string line = ps.substr(pos, end - pos);
    if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
    pos = end + 1;
  }
  return out;
}

// OPI comments around images with OPI dictionaries: 2.0 wins over 1.3,
// document strings cannot break a comment line, the 1.3 grey map wraps
// after 16 values and positions are in page coordinates; off, nothing.
TEST(PsImages, OpiComments) {
  const std::string image = "/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                            "/ColorSpace /DeviceGray /Length 1";
  std::string grays;
  for (int i = 0; i < 20; ++i) grays += std::to_string(i * 10) + " ";
  const std::string path = makePdf(
      "opi", "q 50 0 0 50 10 10 cm /A Do Q q 50 0 0 50 100 100 cm /B Do Q", "<< /XObject << /A 5 0 R /B 6 0 R >> >>",
      "[0 0 200 200]",
      {"<< " + image + " /OPI << /2.0 << /F (hi\\nres.tif) /Size [300 200] /CropRect [0 0 300 200] "
                       "/Inks [/monochrome (Cyan) 0.5] /IncludedImageDimensions [1 1] >> /1.3 << /F (x) >> >> >>"
                       "\nstream\n\x80\nendstream",
       "<< " + image + " /OPI << /1.3 << /F << /F (low.tif) >> /GrayMap [" + grays +
           "] /Position [0 0 1 0 1 1 0 1] /Size [40 30] >> >> >>\nstream\n\x40\nendstream"});
  {
    SettingsScope scope(2);
    const std::string ps = printPdf(path);
    EXPECT_EQ(std::string::npos, ps.find("%%BeginOPI")) << "off";
    EXPECT_EQ(std::string::npos, ps.find("%ALD")) << "off";
    EXPECT_EQ(std::string::npos, ps.find("opiMatrix")) << "off";
  }
  SettingsScope scope(2, 200, 200);
  scope.settings->setPrintOpi(true);
  PrintOptions o;
  o.pagePaper = true;
  const std::string ps = printPdf(path, o);
  const std::vector<std::string> opi20 = commentLines(ps, "%%");
  auto has = [&](const std::string& line) { return std::find(opi20.begin(), opi20.end(), line) != opi20.end(); };
  EXPECT_TRUE(has("%%BeginOPI: 2.0"));
  EXPECT_TRUE(has("%%ImageFileName: hi"));  // the line break ends the text
  EXPECT_TRUE(has("%%ImageDimensions: 300 200"));
  EXPECT_TRUE(has("%%ImageCropRect: 0 0 300 200"));
  EXPECT_TRUE(has("%%ImageInks: monochrome 1 (Cyan) 0.5"));
  EXPECT_TRUE(has("%%IncludedImageDimensions: 1 1"));
  EXPECT_TRUE(has("%%EndOPI"));
  EXPECT_EQ(std::string::npos, ps.find("\nres.tif"));
  const std::vector<std::string> ald = commentLines(ps, "%ALD");
  ASSERT_EQ(4u, ald.size()) << ps;  // only image B is 1.3
  EXPECT_EQ("%ALDImageFileName: low.tif", ald[0]);
  EXPECT_EQ("%ALDImageGrayMap: 0 10 20 30 40 50 60 70 80 90 100 110 120 130 140 150", ald[1]);
  EXPECT_NE(std::string::npos, ps.find("150\n%%+ 160 170 180 190\n"));
  // The unit square of B's placement lands at (100, 100)-(150, 150) on the
  // page drawn at its own size.
  EXPECT_EQ("%ALDImagePosition: 100 100 150 100 150 150 100 150", ald[2]);
  EXPECT_EQ("%ALDImageDimensions: 40 30", ald[3]);
  EXPECT_EQ(1u, countOf(ps, "%%BeginObject: image\n"));
  EXPECT_EQ(1u, countOf(ps, "%%EndObject\nrestore\n"));
  // Image B's data (one sample: run-length and ASCII85 make 4 bytes) is
  // announced with its size inside the 1.3 comments, A's is not.
  EXPECT_EQ(1u, countOf(ps, "%%BeginData: "));
  EXPECT_NE(std::string::npos, ps.find("%%BeginData: 18 Hex Bytes\n_im\n5Q~>\n"));
  EXPECT_NE(std::string::npos, ps.find("%-EOD-\n%%EndData\n%%EndObject\n"));
  PS_SKIP_WITHOUT_GHOSTSCRIPT();
  EXPECT_EQ("", runGhostscript({ps}));
}

}  // namespace

namespace {

using namespace pstest;

// A Type 3 font without resources whose glyph draws its caller's image
// XObject and an inline image: both written into the glyph procedure as
// arrays, at every level code; codes 2 and 4 render like the raster device.
TEST(PsImages, ImagesInsideType3Glyphs) {
  if (!haveGhostscript()) GTEST_SKIP() << "no Ghostscript here";
  const std::string glyph = "1000 0 d0 q 800 0 0 800 100 0 cm /Im Do Q q 400 0 0 400 0 0 cm "
                            "BI /W 2 /H 2 /BPC 8 /CS /G ID\n\x20\xe0\xe0\x20\nEI Q";
  const std::string path = makePdf(
      "t3img", "BT /T3 40 Tf 20 80 Td (aa) Tj ET", "<< /Font << /T3 5 0 R >> /XObject << /Im 7 0 R >> >>",
      "[0 0 200 200]",
      {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
       "/CharProcs << /a 6 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
       "/Widths [1000] >>",
       "<< /Length " + std::to_string(glyph.size()) + " >>\nstream\n" + glyph + "\nendstream",
       "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB "
       "/Length 12 >>\nstream\n" + std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\x00", 12) +
           "\nendstream"});
  std::vector<std::string> jobs;
  for (int level : {0, 1, 2, 4}) {
    SettingsScope scope(level);
    PrintOptions o;
    o.pagePaper = true;
    jobs.push_back(printPdf(path, o));
    EXPECT_EQ(std::string::npos, jobs.back().find("/DataSource currentfile")) << level;
    EXPECT_EQ(std::string::npos, jobs.back().find("ImData_")) << level;
  }
  const std::string prefix = scratchDir() + "t3img";
  ASSERT_EQ("", renderWithGhostscript(jobs, 72, prefix));
  imagetest::Rgb ours;
  ASSERT_TRUE(imagetest::renderPage(path, 72, &ours));
  for (size_t i = 2; i < jobs.size(); ++i) {
    imagetest::Rgb theirs;
    ASSERT_TRUE(imagetest::readPng(prefix + "-" + std::to_string(i + 1) + ".png", &theirs));
    const std::string label = "type3 L" + std::to_string(i == 2 ? 2 : 4) + " 72";
    EXPECT_EQ("", imagetest::matchReference(ours, theirs, imagetest::limitsFor(kImageLimits, label, 64, 1), label));
  }
}

}  // namespace
