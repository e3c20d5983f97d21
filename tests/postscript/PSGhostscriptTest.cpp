// Jobs run for real: every fixture printed at the six level codes runs clean
// under Ghostscript and passes the structure check, level-1 jobs hold no
// level-2 operator, and Ghostscript's rendering of each job agrees with the
// raster device's bitmap of the same page. Ghostscript runs once per level
// code and once per resolution over all the jobs.
//
// Tolerance of the renderings (both anti-aliased; Ghostscript with 4 alpha
// bits): the shared comparison, channels within 64 at the same place or a
// neighbouring pixel. Measured at 72 and 150 dpi, the worst share of
// mismatched pixels is 0.85 % (clip at 72 dpi, its clip edges), so the limit
// is 1.5 %; the limits on the mean difference are per fixture below.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/postscript/PSTestSupport.h"
#include "tests/support/ImageCompare.h"
#include "tests/support/ScratchFile.h"

namespace {

using namespace pstest;

// Each fixture with its limit on the mean difference, from the measured
// figure (in the comment, the worse of 72 and 150 dpi) with headroom.
struct Fixture {
  const char* name;
  double maxMean;
};
const Fixture kFixtures[] = {
    {"render/fill_rgb", 3},          // 0.85
    {"render/joins", 3},             // 1.42
    {"render/caps", 8},              // 5.52: round caps' edges
    {"render/dashes", 5},            // 3.25
    {"render/clip", 4},              // 1.87
    {"render/evenodd", 3},           // 1.32
    {"render/curves", 3},            // 1.31
    {"render/transformed", 3},       // 0.88
    {"render/rotate90", 3},          // 1.31
    {"render/rotate270", 3},         // 1.36
    {"render/cropbox", 6},           // 3.98
    {"render/after_close", 3},       // 1.71
    {"shading/axial", 4.5},          // 2.88
    {"shading/axial_extend", 4.5},   // 2.9
    {"shading/function_shading", 5}, // 3.3
    {"shading/radial_cone", 3},      // 1.58
    {"shading/radial_enclosed", 6},  // 4.7
    {"shading/radial_focus", 6},     // 4.29
    {"shading/radial_cone_extend", 2},      // 0.55
    {"shading/pattern_background", 4},      // 2.32
    {"shading/pattern_stroke_radial", 4.5}, // 2.69
    // Cells and triangles that abut: Ghostscript's anti-aliasing leaves a
    // light seam along each shared edge that our raster does not.
    {"shading/tiling_uncolored", 13},  // 10.33 at 72 dpi, 4.11 at 150
    {"shading/gouraud_lattice", 14},   // 11.20 at 72 dpi, 5.99 at 150
};


TEST(GhostscriptJobs, EveryLevelCodeRunsClean) {
  if (!haveGhostscript()) GTEST_SKIP() << "no Ghostscript here";
  for (int level = 0; level <= 5; ++level) {
    SettingsScope scope(level);
    std::vector<std::string> jobs;
    for (const Fixture& f : kFixtures) {
      const char* name = f.name;
      jobs.push_back(printPdf(dataDir + name + ".pdf"));
      const std::string& ps = jobs.back();
      ASSERT_FALSE(ps.empty()) << name;
      const auto problems = checkDsc(ps);
      EXPECT_TRUE(problems.empty()) << name << " at " << level << ": " << problems.front();
      if (level > 1) continue;
      // Operators a level-1 interpreter lacks (the page-device call in the
      // procedure set is guarded by a test for it).
      static const char* const level2[] = {"<<", "setcolorspace", "setcolor ", " filter", "/DeviceRGB",
                                           "rectfill", "selectfont", "glyphshow", "setoverprint"};
      for (const char* op : level2) EXPECT_EQ(std::string::npos, ps.find(op)) << name << " " << op;
    }
    EXPECT_EQ("", runGhostscript(jobs)) << "level code " << level;
  }
}

TEST(GhostscriptRenders, AgreeWithTheRasterDevice) {
  if (!haveGhostscript()) GTEST_SKIP() << "no Ghostscript here";
  SettingsScope scope(2);
  std::vector<std::string> jobs;
  for (const Fixture& f : kFixtures) {
    const char* name = f.name;
    PrintOptions o;
    o.pagePaper = true;
    jobs.push_back(printPdf(dataDir + name + ".pdf", o));
    ASSERT_FALSE(jobs.back().empty()) << name;
  }
  for (int dpi : {72, 150}) {
    const std::string prefix = scratchDir() + "gs" + std::to_string(dpi);
    ASSERT_EQ("", renderWithGhostscript(jobs, dpi, prefix));
    for (size_t i = 0; i < jobs.size(); ++i) {
      const std::string name = kFixtures[i].name;
      imagetest::Rgb ours, theirs;
      ASSERT_TRUE(imagetest::renderPage(dataDir + name + ".pdf", dpi, &ours)) << name;
      ASSERT_TRUE(imagetest::readPng(prefix + "-" + std::to_string(i + 1) + ".png", &theirs)) << name;
      imagetest::Comparison c;
      ASSERT_TRUE(imagetest::compare(ours, theirs, &c))
          << name << " " << ours.width << "x" << ours.height << " against " << theirs.width << "x" << theirs.height;
      EXPECT_LE(c.mismatchedShare, 0.015) << name << " at " << dpi;
      EXPECT_LT(c.meanDifference, kFixtures[i].maxMean) << name << " at " << dpi;
      printf("  %-30s %3d dpi: mismatched %.4f, mean difference %.2f\n", name.c_str(), dpi, c.mismatchedShare,
             c.meanDifference);
    }
  }
}

}  // namespace
