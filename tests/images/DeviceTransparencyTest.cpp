// Groups, soft masks and soft-masked images on the raster device, driven
// through the interpreter: the faults these cases showed stay mended.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "engine/graphics/ContentInterpreter.h"
#include "engine/graphics/GfxGraphicsState.h"
#include "engine/raster/SplashOutputDev.h"
#include "engine/raster/splash/SplashRaster.h"
#include "tests/graphics/ObjectText.h"

namespace {

const uint8_t white[3] = {255, 255, 255};

// Draws content on a 100 x 100 pt page at 72 dpi; object 1 is the
// resources.
void drawPage(ObjectTextXref& xref, SplashOutputDev& dev, const std::string& content) {
  PdfObject res, obj;
  xref.fetch(1, 0, &res);
  const PdfRect box{0, 0, 100, 100};
  if (parseContentStream(content, &obj)) {
    ContentInterpreter ci(&xref, &dev, 1, res.isDict() ? res.dictValue() : nullptr, 72, 72, &box, nullptr, 0, 7,
                          nullptr, nullptr);
    ci.runContents(&obj, true);
  } else {
    ADD_FAILURE() << "content does not parse: " << content;
  }
  obj.release();
  res.release();
}

struct Page {
  ObjectTextXref xref;
  SplashOutputDev dev{splashModeRGB8, 1, false, white, true, false, outputPurposeView};
  void draw(const std::string& content) { drawPage(xref, dev, content); }
  // The pixel at user point (x, y) after the page ended.
  std::string at(int x, int y) const {
    uint8_t p[3] = {0, 0, 0};
    splashRasterBitmapPixel(dev.bitmap(), x, 99 - y, p);
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
  }
};

TEST(DeviceGroups, AGroupDrawsWithTheStateItInherits) {
  // The group's content sets neither colour nor width: it strokes with the
  // red 6-point pen of the page (before, a fresh state stroked black and 1
  // wide).
  for (const char* isolated : {"true", "false"}) {
    Page page;
    page.xref.define(1, "<< /XObject << /G 2 0 R >> >>");
    page.xref.define(2, std::string("<< /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency /I ") +
                            isolated + " >> >> rawstream (10 50 m 90 50 l S)");
    page.draw("1 0 0 RG 6 w q /G Do Q");
    EXPECT_EQ(page.at(50, 50), "255,0,0") << isolated;
    EXPECT_EQ(page.at(50, 52), "255,0,0") << isolated;
    EXPECT_EQ(page.at(50, 56), "255,255,255") << isolated;
    EXPECT_FALSE(page.dev.hasGroups());
  }
}

TEST(DeviceGroups, NonIsolatedGroupsLookLikeTheirContentDrawnDirectly) {
  // A group partly off the page starts from the page under it; its
  // half-opaque and Multiply content must come out as it does without the
  // group (before, compositing took the red backdrop in twice: 190,0,64 for
  // 127,0,128, and Multiply did not blend with the page).
  Page group, flat;
  for (Page* p : {&group, &flat}) {
    p->xref.define(1, "<< /XObject << /G 2 0 R >> /ExtGState << /H << /ca 0.5 >> /M << /BM /Multiply /ca 1 >> >> >>");
    p->xref.define(2, "<< /Subtype /Form /BBox [-50 -50 60 60] /Group << /S /Transparency >> "
                      "/Resources 1 0 R >> rawstream (0 1 0 rg 30 30 10 10 re f /H gs 0 0 1 rg -50 -50 110 110 re f "
                      "/M gs 0.5 0.5 0.5 rg 50 50 10 10 re f)");
  }
  group.draw("1 0 0 rg 0 0 100 100 re f /G Do");
  flat.draw("1 0 0 rg 0 0 100 100 re f q 0 1 0 rg 30 30 10 10 re f /H gs 0 0 1 rg -50 -50 110 110 re f "
            "/M gs 0.5 0.5 0.5 rg 50 50 10 10 re f Q");
  // The Multiply shape darkens what is under it, the page included.
  EXPECT_EQ(flat.at(55, 55), "63,0,64");
  for (const int* pt : {(const int[]){20, 20}, (const int[]){35, 35}, (const int[]){55, 55}, (const int[]){80, 80}}) {
    uint8_t a[3], b[3];
    splashRasterBitmapPixel(group.dev.bitmap(), pt[0], 99 - pt[1], a);
    splashRasterBitmapPixel(flat.dev.bitmap(), pt[0], 99 - pt[1], b);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], 1) << pt[0] << "," << pt[1] << " " << k;
  }
  EXPECT_EQ(flat.at(20, 20), "127,0,128");
  EXPECT_EQ(group.at(80, 80), "255,0,0");
}

TEST(DeviceGroups, CallsWithoutAnOpenGroupAreIgnored) {
  SplashOutputDev dev(splashModeRGB8, 1, false, white, true, false, outputPurposeView);
  GfxGraphicsState state(72, 72, PageBox{0, 0, 10, 10}, 0, true);
  dev.beginPage(1, &state);
  const double bbox[4] = {0, 0, 10, 10};
  const int32_t backdrop[32] = {};
  dev.closeGroup(&state);
  dev.compositeGroup(&state, bbox);
  dev.installSoftMask(&state, bbox, false, nullptr, backdrop);
  // An open group is not consumed before it is closed.
  dev.openGroup(&state, bbox, nullptr, true, false, false);
  dev.compositeGroup(&state, bbox);
  EXPECT_TRUE(dev.hasGroups());
  dev.closeGroup(&state);
  dev.compositeGroup(&state, bbox);
  EXPECT_FALSE(dev.hasGroups());
  EXPECT_EQ(state.ctm[4], 0);
  dev.finishPage();
  uint8_t p[3];
  splashRasterBitmapPixel(dev.bitmap(), 5, 5, p);
  EXPECT_EQ(p[0], 255);
}

TEST(DeviceSoftMasks, ASoftMaskedImageKeepsTheStatesSoftMask) {
  // The state's mask shows only the left half of the page; a soft-masked
  // image in between must not take it away (before, the image's mask
  // replaced it and the blue fill covered the whole page).
  Page page;
  page.xref.define(1, "<< /XObject << /Im 2 0 R >> /ExtGState << /Left << /SMask << /S /Luminosity /G 4 0 R >> "
                      ">> >> >>");
  page.xref.define(2, "<< /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                      "/SMask 3 0 R >> stream <00>");
  page.xref.define(3, "<< /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 >> "
                      "stream <ff>");
  page.xref.define(4, "<< /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency /CS /DeviceGray >> >> "
                      "rawstream (1 g 0 0 50 100 re f)");
  page.draw("/Left gs q 20 0 0 20 10 70 cm /Im Do Q 0 0 1 rg 0 0 100 60 re f");
  EXPECT_EQ(page.at(20, 80), "0,0,0");        // the image, inside the mask
  EXPECT_EQ(page.at(20, 30), "0,0,255");      // the fill, inside the mask
  EXPECT_EQ(page.at(80, 30), "255,255,255");  // the fill, outside the mask
}

TEST(DeviceSoftMasks, ALuminosityMaskOfAnEmptyIsolatedGroup) {
  // Without a blending colour space the group's clear colour stays: 1 in
  // RGB, whose luminosity 1/255 rounds to a mask value of 1, so the fill
  // shows at 1/255.
  Page page;
  page.xref.define(1, "<< /ExtGState << /M << /SMask << /S /Luminosity /G 2 0 R >> >> >> >>");
  page.xref.define(2, "<< /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency /I true >> >> rawstream ()");
  page.draw("/M gs 0 g 0 0 100 100 re f");
  EXPECT_EQ(page.at(50, 50), "254,254,254");
}

// Draws content on a 100 x 100 pt page at 72 dpi on a device of the given
// mode and paper (objects: number and text; object 1 is the resources)
// and returns its pixels; wantedAgain receives whether the device asked
// for the page again.
std::vector<uint8_t> drawOn(int mode, const uint8_t* paper, bool alphaPages,
                            const std::vector<std::pair<int, std::string>>& objects, const std::string& content,
                            bool* wantedAgain = nullptr) {
  ObjectTextXref xref;
  for (const auto& o : objects) xref.define(o.first, o.second);
  SplashOutputDev dev(mode, 1, false, paper, true, true, outputPurposeView);
  dev.setAlphaPages(alphaPages);
  drawPage(xref, dev, content);
  EXPECT_EQ(alphaPages && mode != splashModeMono1, dev.pageHasAlpha());
  if (wantedAgain) *wantedAgain = dev.wantsPageAgain();
  const SplashRasterBitmap* b = dev.bitmap();
  std::vector<uint8_t> px;
  for (int y = 0; y < b->height; ++y)
    for (int x = 0; x < b->width; ++x) {
      uint8_t p[3] = {0, 0, 0};
      splashRasterBitmapPixel(b, x, y, p);
      px.insert(px.end(), p, p + 3);
    }
  return px;
}

int largestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return 256;
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

// Normal content that leaves parts of the paper bare: shapes at partial
// alpha with anti-aliased edges, a stroke, a soft mask, an isolated group
// over ink and a non-isolated one over the bare paper, each of half-opaque
// overlapping content.
const std::vector<std::pair<int, std::string>> kNormalObjects = {
    {1, "<< /XObject << /N 2 0 R /I 3 0 R >> /ExtGState << /H << /ca 0.5 /CA 0.3 >> /F << /ca 1 >> "
        "/S << /SMask << /S /Luminosity /G 4 0 R >> >> >> >>"},
    {2, "<< /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency >> /Resources 1 0 R >> rawstream "
        "(/H gs 0.1 0.8 0.1 rg 55 52 40 20 re f 0.5 g 60.3 60 30.5 30.3 re f 0.9 0.9 0 rg 70 70 m 99 75 l 80 99 l f)"},
    {3, "<< /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency /I true >> /Resources 1 0 R >> rawstream "
        "(/H gs 1 0 0 rg 5 40 40 40 re f 0 0 1 rg 25 50 40 40 re f)"},
    {4, "<< /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency /CS /DeviceGray >> >> rawstream "
        "(0.7 g 0 0 100 100 re f 0.2 g 10 10 40 80 re f)"},
};
const char* const kNormalContent =
    "0.2 0.6 0.9 rg 0 0 50.4 100 re f /H gs 0.9 0.1 0.2 rg 20.3 20 60 30.6 re f 0 0 1 RG 3 w 5 95 m 45 60 l S "
    "q 0.3 0 0 0.3 40 40 cm 0 0 m 100 10 l 50 80 l f Q /F gs q /N Do Q q /I Do Q q /S gs 0 0.5 0 rg 10 3 80 30 re f Q";

TEST(DevicePages, OnThePaperAsWithAnAlphaPlaneUpToRounding) {
  // The same Normal content drawn on opaque paper and over a transparent
  // page composited onto the paper at the end: only rounding differs (each
  // layer over the paper truncates, where the transparent page rounded
  // once at the end), for white and tinted paper, colour and grey pages;
  // neither asks for the page again.
  const uint8_t white[3] = {255, 255, 255}, tinted[3] = {240, 220, 180};
  for (int mode : {splashModeRGB8, splashModeBGR8, splashModeMono8})
    for (const uint8_t* paper : {white, tinted}) {
      bool again[2] = {true, true};
      const std::vector<uint8_t> opaque = drawOn(mode, paper, false, kNormalObjects, kNormalContent, &again[0]);
      const std::vector<uint8_t> alpha = drawOn(mode, paper, true, kNormalObjects, kNormalContent, &again[1]);
      EXPECT_LE(largestDifference(opaque, alpha), 2) << "mode " << mode << " paper " << (int)paper[2];
      EXPECT_FALSE(again[0] || again[1]);
    }
}

TEST(DevicePages, ANonIsolatedGroupOnThePaperLooksLikeItsContentDrawnDirectly) {
  // Half-opaque, anti-aliased and nested non-isolated groups over ink and
  // over the bare paper, against the same content without the groups: on
  // opaque paper a group's colours are what its content left on a copy of
  // the page, and they come back unchanged (taking the backdrop out again
  // divided by the group's alpha: a faint edge pixel came out up to 127
  // levels off).
  const uint8_t white[3] = {255, 255, 255};
  const std::string inner = "0.9 0.9 0 rg 70 70 m 99 75 l 80 99 l f 0 0 1 rg 40.5 45.2 30 30 re f";
  const std::string content = "0.1 0.8 0.1 rg 30 5.5 60.2 20 re f 0.5 g 60.3 30 30.5 60.3 re f";
  const std::vector<std::pair<int, std::string>> grouped = {
      {1, "<< /XObject << /G 2 0 R /K 3 0 R >> /ExtGState << /H << /ca 0.5 >> /F << /ca 1 >> >> >>"},
      {2, "<< /Subtype /Form /BBox [-10 -10 110 110] /Group << /S /Transparency >> /Resources 1 0 R >> rawstream (/H "
          "gs " + content + " /F gs q /K Do Q)"},
      {3, "<< /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency >> /Resources 1 0 R >> rawstream (/H gs " +
              inner + ")"},
  };
  const std::string backdrop = "0.2 0.6 0.9 rg 0 0 50.4 100 re f 0.9 0.1 0.2 rg 20.3 20 60 30.6 re f ";
  for (int mode : {splashModeRGB8, splashModeMono8}) {
    const std::vector<uint8_t> withGroups = drawOn(mode, white, false, grouped, backdrop + "/G Do");
    const std::vector<uint8_t> flat =
        drawOn(mode, white, false, grouped, backdrop + "q /H gs " + content + " " + inner + " Q");
    EXPECT_LE(largestDifference(withGroups, flat), 1) << "mode " << mode;
  }
}

TEST(DevicePages, ABlendModeOverThePageAsksForItAgain) {
  // Blending with the page's backdrop needs its alpha: a blend mode at page
  // level or in a non-isolated group asks for the page again; one inside an
  // isolated group (its own alpha plane) or on a page that has an alpha
  // plane does not; 1-bit pages have none to ask for.
  const uint8_t white[3] = {255, 255, 255};
  const std::vector<std::pair<int, std::string>> objects = {
      {1, "<< /XObject << /N 2 0 R /I 3 0 R >> /ExtGState << /M << /BM /Screen >> /C << /BM /Compatible >> >> >>"},
      {2, "<< /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency >> /Resources 1 0 R >> rawstream "
          "(/M gs 1 0 0 rg 10 10 20 20 re f)"},
      {3, "<< /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency /I true >> /Resources 1 0 R >> "
          "rawstream (/M gs 1 0 0 rg 10 10 20 20 re f)"},
  };
  const struct {
    const char* content;
    int mode;
    bool alphaPages, asks;
  } cases[] = {
      {"/M gs 1 0 0 rg 10 10 20 20 re f", splashModeRGB8, false, true},
      {"/M gs 1 0 0 rg 10 10 20 20 re f", splashModeMono8, false, true},
      {"/N Do", splashModeBGR8, false, true},
      {"/I Do", splashModeRGB8, false, false},
      {"/C gs 1 0 0 rg 10 10 20 20 re f", splashModeRGB8, false, false},
      {"/M gs 1 0 0 rg 10 10 20 20 re f", splashModeRGB8, true, false},
      {"/M gs 1 0 0 rg 10 10 20 20 re f", splashModeMono1, false, false},
  };
  for (const auto& c : cases) {
    bool again = false;
    drawOn(c.mode, white, c.alphaPages, objects, c.content, &again);
    EXPECT_EQ(c.asks, again) << c.content << " mode " << c.mode << " alpha " << c.alphaPages;
  }
  // Drawn again, the page has an alpha plane: Screen over the bare paper
  // keeps the source colour (blended with white it would stay white), and
  // the next page is opaque again.
  SplashOutputDev dev(splashModeRGB8, 1, false, white, true, true, outputPurposeView);
  ObjectTextXref xref;
  for (const auto& o : objects) xref.define(o.first, o.second);
  for (int pass = 0; pass < 3; ++pass) {
    drawPage(xref, dev, pass < 2 ? "/M gs 1 0 0 rg 10 10 20 20 re f" : "0 g 0 0 5 5 re f");
    EXPECT_EQ(pass == 1, dev.pageHasAlpha()) << pass;
    EXPECT_EQ(pass == 0, dev.wantsPageAgain()) << pass;
    if (pass == 1) {
      uint8_t p[3];
      splashRasterBitmapPixel(dev.bitmap(), 20, 79, p);
      EXPECT_EQ(p[0], 255);
      EXPECT_EQ(p[1], 0);
      EXPECT_EQ(p[2], 0);
    }
  }
}

}  // namespace

// Soft-masked images whose masks are much finer than the page: each mask is
// reduced to its device grid while it is decoded and kept for the page.

// Hex of a mask's samples: bits per sample 1 or 8, rows of a pattern that
// differs from row to row and column to column.
std::string maskHex(int w, int h, int bits) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  auto put = [&](int v) {
    hex += digits[(v >> 4) & 15];
    hex += digits[v & 15];
  };
  for (int y = 0; y < h; ++y) {
    int acc = 0, n = 0;
    for (int x = 0; x < w; ++x) {
      const int v = ((x / 7 + y / 3) % 5 == 0 || (x * x + 3 * y) % 11 < 4) ? 255 - (x + y) % 64 : (x * 5 + y) % 40;
      if (bits == 8) {
        put(v);
        continue;
      }
      acc = acc << 1 | (v > 127 ? 1 : 0);
      if (++n == 8) {
        put(acc);
        acc = n = 0;
      }
    }
    if (n) put(acc << (8 - n));
  }
  return hex;
}

// A page on an RGB device whose bytes draw() returns, drawn with images
// and soft masks reduced to their device grid or straight from their
// streams.
struct DevicePage {
  explicit DevicePage(bool antialias) : dev(splashModeRGB8, 1, false, white, true, antialias, outputPurposeView) {}
  std::vector<uint8_t> draw(const std::string& content, bool reduce) {
    dev.setImageReduction(reduce);
    drawPage(xref, dev, content);
    dev.finishPage();
    const SplashRasterBitmap* b = dev.bitmap();
    return std::vector<uint8_t>(b->data, b->data + (std::ptrdiff_t)b->rowSize * b->height);
  }
  ObjectTextXref xref;
  SplashOutputDev dev;
};

struct MaskedImagePage : DevicePage {
  // Object 2 is a 2 x 2 image with a mask of maskW x maskH samples (object
  // 3): a soft mask of the given bits and Decode, or an explicit mask
  // (stencil, with an inverting Decode when asked).
  MaskedImagePage(bool antialias, int maskW, int maskH, int bits, const std::string& maskKind)
      : DevicePage(antialias) {
    xref.define(1, "<< /XObject << /Im 2 0 R /Fm 4 0 R >> >>");
    const bool stencil = maskKind == "stencil" || maskKind == "stencil inverted";
    xref.define(2, std::string("<< /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 ") +
                       (stencil ? "/Mask" : "/SMask") + " 3 0 R >> stream <e61e1e1ea01e1e3cdcf0c814>");
    std::string mask = "<< /Subtype /Image /Width " + std::to_string(maskW) + " /Height " + std::to_string(maskH);
    if (stencil)
      mask += " /ImageMask true" + std::string(maskKind == "stencil inverted" ? " /Decode [1 0]" : "");
    else
      mask += " /ColorSpace /DeviceGray /BitsPerComponent " + std::to_string(bits) +
              (maskKind == "decode" ? " /Decode [1 0]" : "");
    xref.define(3, mask + " >> stream <" + maskHex(maskW, maskH, stencil ? 1 : bits) + ">");
    // A form showing the image in a 1 x 1 box.
    xref.define(4, "<< /Subtype /Form /BBox [0 0 1 1] /Resources 1 0 R >> rawstream (/Im Do)");
  }
};

TEST(DeviceSoftMasks, AMaskShownAgainAtTheSameSizeIsDecodedOnce) {
  // A form showing the image ten times at one size and twice at another,
  // once flipped: the mask is decoded once for each size (before, at every
  // showing), and the page is what drawing the mask itself each time gives.
  std::string content;
  for (int k = 0; k < 10; ++k)
    content += "q 30 0 0 4 " + std::to_string(5 + (k % 3) * 31) + " " + std::to_string(3 + k * 9) + " cm /Fm Do Q ";
  content += "q 45 0 0 7 50 40 cm /Fm Do Q q -45 0 0 -7 95 90 cm /Fm Do Q";
  MaskedImagePage reduced(true, 600, 90, 1, "soft"), direct(true, 600, 90, 1, "soft");
  const std::vector<uint8_t> a = reduced.draw(content, true), b = direct.draw(content, false);
  EXPECT_EQ(2, reduced.dev.softMaskDecodes());
  EXPECT_EQ(12, direct.dev.softMaskDecodes());
  EXPECT_TRUE(a == b);
  // The next page decodes again: the cache lasts one page.
  reduced.draw("q 30 0 0 4 5 3 cm /Fm Do Q", true);
  EXPECT_EQ(3, reduced.dev.softMaskDecodes());
}

// Object 2 is an image of w x h pixels of the given colour space and bits
// (samples from maskHex), shown by form 4 in a 1 x 1 box; object 1 is the
// resources, with colour space /P.
struct ImagePage : DevicePage {
  ImagePage(int w, int h, const std::string& space, int bits,
            const std::string& palette = "[/Indexed /DeviceRGB 1 <ff000000ff00>]")
      : DevicePage(true) {
    xref.define(1, "<< /XObject << /Im 2 0 R /Fm 4 0 R >> /ColorSpace << /P " + palette + " >> >>");
    const int comps = space == "/DeviceRGB" ? 3 : space == "/DeviceCMYK" ? 4 : 1;
    xref.define(2, "<< /Subtype /Image /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
                       " /ColorSpace " + space + " /BitsPerComponent " + std::to_string(bits) + " >> stream <" +
                       maskHex(w * comps, h, bits) + ">");
    xref.define(4, "<< /Subtype /Form /BBox [0 0 1 1] /Resources 1 0 R >> rawstream (/Im Do)");
  }
};

TEST(DeviceImages, AnImageShownAgainAtTheSameSizeIsDecodedTwice) {
  // Six showings at one size and one at another: decoded at the first
  // showing of each size and reduced and kept at the second (an image shown
  // once keeps no memory), in the bytes of drawing the image itself.
  std::string content;
  for (int k = 0; k < 6; ++k)
    content += "q 30 0 0 8 " + std::to_string(5 + (k % 3) * 31) + " " + std::to_string(3 + k * 15) + " cm /Fm Do Q ";
  content += "q 50 0 0 20 40 40 cm /Fm Do Q";
  struct Case {
    int w, h;
    const char* space;
    int bits;
  } cases[] = {{300, 90, "/DeviceRGB", 8}, {300, 90, "/DeviceGray", 1}, {200, 70, "/DeviceCMYK", 8},
               {257, 77, "/P", 1}, {150, 40, "/DeviceGray", 8}};
  for (const Case& c : cases) {
    ImagePage reduced(c.w, c.h, c.space, c.bits), direct(c.w, c.h, c.space, c.bits);
    const std::vector<uint8_t> a = reduced.draw(content, true), b = direct.draw(content, false);
    EXPECT_EQ(3, reduced.dev.imageDecodes()) << c.space << " " << c.bits;
    EXPECT_EQ(7, direct.dev.imageDecodes()) << c.space << " " << c.bits;
    EXPECT_TRUE(a == b) << c.space << " " << c.bits << ": largest difference " << largestDifference(a, b);
  }
}

TEST(DeviceImages, AKeptImageComesBackInTheColoursOfItsResources) {
  // The image names its colour space: forms whose resources give the name
  // other palettes show it in their own colours, not in the kept ones.
  ImagePage page(40, 10, "/P", 1);
  page.xref.define(5, "<< /XObject << /Im 2 0 R >> /ColorSpace << /P [/Indexed /DeviceRGB 1 <0000ffffff00>] >> >>");
  page.xref.define(6, "<< /Subtype /Form /BBox [0 0 1 1] /Resources 5 0 R >> rawstream (/Im Do)");
  page.xref.define(1, "<< /XObject << /Im 2 0 R /Fm 4 0 R /Gm 6 0 R >> "
                      "/ColorSpace << /P [/Indexed /DeviceRGB 1 <ff000000ff00>] >> >>");
  ImagePage direct(40, 10, "/P", 1);
  direct.xref.define(5, "<< /XObject << /Im 2 0 R >> /ColorSpace << /P [/Indexed /DeviceRGB 1 <0000ffffff00>] >> >>");
  direct.xref.define(6, "<< /Subtype /Form /BBox [0 0 1 1] /Resources 5 0 R >> rawstream (/Im Do)");
  direct.xref.define(1, "<< /XObject << /Im 2 0 R /Fm 4 0 R /Gm 6 0 R >> "
                        "/ColorSpace << /P [/Indexed /DeviceRGB 1 <ff000000ff00>] >> >>");
  const std::string content = "q 20 0 0 5 5 5 cm /Fm Do Q q 20 0 0 5 5 20 cm /Fm Do Q q 20 0 0 5 5 35 cm /Fm Do Q "
                              "q 20 0 0 5 5 50 cm /Gm Do Q q 20 0 0 5 5 65 cm /Gm Do Q";
  const std::vector<uint8_t> a = page.draw(content, true), b = direct.draw(content, false);
  EXPECT_TRUE(a == b) << "largest difference " << largestDifference(a, b);
}

TEST(DeviceSoftMasks, DevicesSharingACacheDecodeAMaskOnce) {
  // Slices of one page drawn by devices of their own (the PostScript
  // device's raster fallback) share the reduced masks of the page.
  SplashImageCache shared;
  MaskedImagePage first(false, 600, 90, 1, "soft"), second(false, 600, 90, 1, "soft");
  first.dev.shareImageCache(&shared);
  second.dev.shareImageCache(&shared);
  first.draw("q 30 0 0 4 5 3 cm /Fm Do Q", true);
  second.draw("q 30 0 0 4 5 3 cm /Fm Do Q", true);
  EXPECT_EQ(1, first.dev.softMaskDecodes());
  EXPECT_EQ(0, second.dev.softMaskDecodes());
  EXPECT_GT(shared.bytes(), 0);
}

TEST(DeviceSoftMasks, AReducedMaskGivesTheBytesOfTheMaskItself) {
  // Masks reduced in both directions, in one only, enlarged, flipped,
  // turned, sheared and partly off the page, one-bit, eight-bit, inverted
  // and explicit masks finer than their image: the reduced grid drawn a
  // sample a pixel gives each byte that drawing the mask itself gives.
  struct Mask {
    int w, h, bits;
    const char* kind;
  } masks[] = {{600, 90, 1, "soft"}, {203, 61, 8, "soft"}, {203, 61, 8, "decode"}, {333, 70, 1, "decode"},
               {301, 45, 1, "stencil"}, {301, 45, 1, "stencil inverted"}};
  const char* draws[] = {
      "q 30 0 0 4 5.3 3.6 cm /Fm Do Q",          // reduced both ways
      "q 90 0 0 80 5 10 cm /Fm Do Q",            // reduced across, enlarged down
      "q -40.5 0 0 -9 70 50 cm /Fm Do Q",        // flipped both ways
      "q 0 35 -6 0 50 20 cm /Fm Do Q",           // a quarter turn
      "q 40 6 3 9 10 30 cm /Fm Do Q",            // sheared
      "q 60 0 0 10 70 -4 cm /Fm Do Q",           // partly off the page
      "q 30 0 0 4 5 3 cm /Fm Do Q q 30 0 0 4 50 60 cm /Fm Do Q",  // shown again
  };
  for (bool aa : {false, true})
    for (const Mask& m : masks)
      for (const char* d : draws) {
        MaskedImagePage reduced(aa, m.w, m.h, m.bits, m.kind), direct(aa, m.w, m.h, m.bits, m.kind);
        const std::vector<uint8_t> a = reduced.draw(d, true), b = direct.draw(d, false);
        EXPECT_TRUE(a == b) << m.w << "x" << m.h << " " << m.bits << " " << m.kind << ", " << d << ", aa " << aa
                            << ": largest difference " << largestDifference(a, b);
      }
}

// Images and masks shown at a second size that differs from the first in
// one direction only, and other images of the same size at the same
// device size: each is reduced to a grid of its own. (A grid kept for
// another would draw its pixels, and read past its rows when it has
// fewer.)
const char* const keptGridDraws[] = {
    // The same width, another height.
    "q 30 0 0 8 5 3 cm /Fm Do Q q 30 0 0 8 40 3 cm /Fm Do Q q 30 0 0 20 5 30 cm /Fm Do Q q 30 0 0 20 40 30 cm /Fm Do Q",
    // The same height, another width.
    "q 30 0 0 8 5 3 cm /Fm Do Q q 30 0 0 8 40 3 cm /Fm Do Q q 55 0 0 8 5 30 cm /Fm Do Q q 55 0 0 8 40 60 cm /Fm Do Q",
    // Another image of the same size, shown at the same size.
    "q 30 0 0 8 5 3 cm /Fm Do Q q 30 0 0 8 40 3 cm /Fm Do Q q 30 0 0 8 5 30 cm /Gm Do Q q 30 0 0 8 40 30 cm /Gm Do Q",
};

// Samples of the same size as maskHex(w, h, bits) gives, but others.
std::string otherHex(int w, int h, int bits) {
  const size_t row = (size_t)(bits == 8 ? w : (w + 7) / 8) * 2;
  return maskHex(w, h + 1, bits).substr(row);
}

TEST(DeviceImages, EachSizeAndEachImageIsKeptApart) {
  for (const char* d : keptGridDraws) {
    std::vector<uint8_t> bytes[2];
    for (bool reduce : {true, false}) {
      // Image 7 is the size of image 2 with other samples, shown by form 8.
      ImagePage page(300, 90, "/DeviceGray", 8);
      page.xref.define(1, "<< /XObject << /Im 2 0 R /Fm 4 0 R /Im2 7 0 R /Gm 8 0 R >> >>");
      page.xref.define(7, "<< /Subtype /Image /Width 300 /Height 90 /ColorSpace /DeviceGray /BitsPerComponent 8 >> "
                          "stream <" + otherHex(300, 90, 8) + ">");
      page.xref.define(8, "<< /Subtype /Form /BBox [0 0 1 1] /Resources 1 0 R >> rawstream (/Im2 Do)");
      bytes[reduce ? 0 : 1] = page.draw(d, reduce);
    }
    EXPECT_TRUE(bytes[0] == bytes[1]) << d << ": largest difference " << largestDifference(bytes[0], bytes[1]);
  }
}

TEST(DeviceSoftMasks, EachSizeAndEachMaskIsKeptApart) {
  for (const char* d : keptGridDraws) {
    std::vector<uint8_t> bytes[2];
    for (bool reduce : {true, false}) {
      // Image 7 is image 2 with a mask of the same size and other samples
      // (object 9), shown by form 8.
      MaskedImagePage page(true, 600, 90, 8, "soft");
      page.xref.define(1, "<< /XObject << /Im 2 0 R /Fm 4 0 R /Im2 7 0 R /Gm 8 0 R >> >>");
      page.xref.define(7, "<< /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                          "/SMask 9 0 R >> stream <e61e1e1ea01e1e3cdcf0c814>");
      page.xref.define(9, "<< /Subtype /Image /Width 600 /Height 90 /ColorSpace /DeviceGray /BitsPerComponent 8 >> "
                          "stream <" + otherHex(600, 90, 8) + ">");
      page.xref.define(8, "<< /Subtype /Form /BBox [0 0 1 1] /Resources 1 0 R >> rawstream (/Im2 Do)");
      bytes[reduce ? 0 : 1] = page.draw(d, reduce);
    }
    EXPECT_TRUE(bytes[0] == bytes[1]) << d << ": largest difference " << largestDifference(bytes[0], bytes[1]);
  }
}

TEST(DeviceImages, TheCacheTellsKeysApartByEveryField) {
  const SplashImageKey kept{2, 0, 1, 600, 90, 30, 8, 77};
  SplashImageCache cache;
  ASSERT_NE(nullptr, cache.keep(kept, std::vector<uint8_t>(30 * 8, 5)));
  EXPECT_NE(nullptr, cache.find(kept));
  SplashImageKey others[8] = {kept, kept, kept, kept, kept, kept, kept, kept};
  others[0].num = 3;
  others[1].gen = 1;
  others[2].kind = 2;
  others[3].srcW = 601;
  others[4].srcH = 91;
  others[5].gridW = 31;
  others[6].gridH = 9;
  others[7].colors = 78;
  for (const SplashImageKey& k : others) EXPECT_EQ(nullptr, cache.find(k)) << &k - others;
}
