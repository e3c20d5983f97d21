// Groups, soft masks and soft-masked images on the raster device, driven
// through the interpreter: the faults these cases showed stay mended.
#include <gtest/gtest.h>

#include <string>

#include "engine/graphics/ContentInterpreter.h"
#include "engine/graphics/GfxGraphicsState.h"
#include "engine/raster/SplashOutputDev.h"
#include "engine/raster/splash/SplashRaster.h"
#include "tests/graphics/ObjectText.h"

namespace {

const uint8_t white[3] = {255, 255, 255};

// Draws content on a 100 x 100 pt page at 72 dpi; object 1 is the
// resources.
struct Page {
  ObjectTextXref xref;
  SplashOutputDev dev{splashModeRGB8, 1, false, white, true, false, outputPurposeView};
  void draw(const std::string& content) {
    PdfObject res, obj;
    xref.fetch(1, 0, &res);
    ASSERT_TRUE(parseContentStream(content, &obj));
    const PdfRect box{0, 0, 100, 100};
    {
      ContentInterpreter ci(&xref, &dev, 1, res.isDict() ? res.dictValue() : nullptr, 72, 72, &box, nullptr, 0, 7,
                            nullptr, nullptr);
      ci.runContents(&obj, true);
    }
    obj.release();
    res.release();
  }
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

}  // namespace
