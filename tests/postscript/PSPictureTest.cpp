// A page printed as its picture (it uses transparency, or its PostScript
// passes its cap) is drawn at 300 dpi of the sheet when it is no larger
// than the largest paper, Legal (612 x 1008 points): at every level code,
// in every mode, either way up, on a sheet of its own size or scaled onto
// A4. A larger page is drawn at the resolution whose picture takes what a
// Legal page's takes at 300 dpi in the same level code and mode. Before,
// the picture was bounded by the page's cap (32 MB): an A4 page printed at
// 295 dpi at level 2, 235 dpi with hexadecimal data and 205 dpi at 1sep;
// a Legal page at 266, 212 and 185 dpi; a page of 200 inches shrunk onto
// A4 at 41 dpi of the sheet.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/postscript/PSTestSupport.h"

namespace {

using namespace pstest;

// The modes of kJobModes and hexadecimal data in a form resource's arrays.
std::vector<JobMode> allModes() {
  std::vector<JobMode> modes(kJobModes, kJobModes + 5);
  modes.push_back({"-form -hex", 2, true, false});
  return modes;
}

// A page of the box given (its extra entries: /Rotate) that prints as its
// picture: a blue square and a red one at half opacity, the rest paper, so
// that its picture's data run short (the resolution does not depend on it).
std::string squaresPage(const std::string& name, const std::string& box, const std::string& pageExtra = "") {
  return makePdf(name, "0 0 1 rg 20 20 60 60 re f /GS1 gs 1 0 0 rg 50 50 100 100 re f",
                 "<< /ExtGState << /GS1 << /ca 0.5 >> >> >>", box, {}, pageExtra);
}

// A page whose picture no run of equal bytes or rows shortens: an axial
// shading from red to cyan along its diagonal (RGB bytes such as ff 00 00,
// which run-length data makes longer) and a corner at half opacity.
std::string shadedPage(const std::string& name, double w, double h) {
  const std::string size = std::to_string((int)w) + " " + std::to_string((int)h);
  return makePdf(name, "/S sh /GS1 gs 1 1 1 rg 0 0 1 1 re f",
                 "<< /ExtGState << /GS1 << /ca 0.5 >> >> /Shading << /S 5 0 R >> >>", "[0 0 " + size + "]",
                 {"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 " + size +
                  "] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 1 1] /N 1 >> >>"});
}

// Pixels at 300 dpi of w points: the raster's whole pixels.
int64_t at300(double w) { return (int64_t)std::ceil(w * 300 / 72 - 1e-9); }

struct Sized {
  const char* name;
  std::string path;
  int64_t width, height;  // of the picture at 300 dpi
};

std::vector<Sized> paperPages() {
  // A4 as documents give it, in fractions of a point.
  const double a4w = 595.276, a4h = 841.89;
  return {
      {"A4", squaresPage("picture_a4", "[0 0 595.276 841.89]"), at300(a4w), at300(a4h)},
      {"A4 landscape", squaresPage("picture_a4_landscape", "[0 0 841.89 595.276]"), at300(a4h), at300(a4w)},
      {"Letter", squaresPage("picture_letter", "[0 0 612 792]"), 2550, 3300},
      {"Letter landscape", squaresPage("picture_letter_landscape", "[0 0 792 612]"), 3300, 2550},
      {"Legal", squaresPage("picture_legal", "[0 0 612 1008]"), 2550, 4200},
      {"Legal landscape", squaresPage("picture_legal_landscape", "[0 0 1008 612]"), 4200, 2550},
      // Turned by the page: the picture's rows run along the box's height.
      {"Legal turned by /Rotate 90", squaresPage("picture_legal_rotated", "[0 0 612 1008]", "/Rotate 90"), 4200,
       2550},
  };
}

void expectPicture(const std::string& ps, int64_t width, int64_t height, int64_t slack, const std::string& label) {
  const JobPicture p = pictureOf(ps);
  ASSERT_GT(p.slices, 0) << label << ": no picture";
  EXPECT_TRUE(p.widthsAgree) << label;
  EXPECT_NEAR((double)width, (double)p.width, (double)slack) << label;
  EXPECT_NEAR((double)height, (double)p.height, (double)slack) << label;
}

}  // namespace

// Each paper either way up, on a sheet of its own size (-paper page), at
// every level code: the picture is the page at 300 dpi. Legal, the
// largest, in every mode; the others each in a mode of their own at each
// level code, so that every paper meets most modes.
TEST(PagePicture, PagesUpToLegalPrintAt300DpiOnSheetsOfTheirSize) {
  const std::vector<Sized> pages = paperPages();
  const std::vector<JobMode> modes = allModes();
  for (int level = 0; level <= 5; ++level) {
    std::vector<std::string> jobs, labels;
    for (size_t i = 0; i < pages.size(); ++i)
      for (size_t k = 0; k < modes.size(); ++k) {
        const Sized& page = pages[i];
        const JobMode& m = modes[k];
        if (std::string(page.name) != "Legal" && k != (i + (size_t)level) % modes.size()) continue;
        const std::string label = std::string(page.name) + " at level code " + std::to_string(level) + " " + m.name;
        const std::string ps = printInMode(level, m, page.path);
        ASSERT_FALSE(ps.empty()) << label;
        expectPicture(ps, page.width, page.height, 0, label);
        jobs.push_back(ps);
        labels.push_back(label);
      }
    if (!haveGhostscript()) continue;
    expectCleanInGhostscript(jobs, labels);
  }
  PS_SKIP_WITHOUT_GHOSTSCRIPT();
}

// Scaled onto an A4 sheet (as the viewer and pgps place a page), the
// resolution is the sheet's: a larger page shrunk onto it (also one of 200
// inches, far past Legal) and a smaller one enlarged are drawn with the
// pixels of their place on the sheet at 300 dpi.
TEST(PagePicture, PagesScaledOntoTheSheetPrintAt300DpiOfTheSheet) {
  struct Case {
    const char* name;
    std::string path;
    double w, h;   // the page in points
    double scale;  // onto the sheet
  };
  const std::vector<Case> cases = {
      {"A3 shrunk onto A4", squaresPage("picture_a3", "[0 0 842 1191]"), 842, 1191, 595.0 / 842},
      {"Legal shrunk onto A4", squaresPage("picture_legal_on_a4", "[0 0 612 1008]"), 612, 1008, 842.0 / 1008},
      {"200 inches shrunk onto A4", squaresPage("picture_huge", "[0 0 14400 14400]"), 14400, 14400,
       595.0 / 14400},
      {"A5 enlarged onto A4", squaresPage("picture_a5", "[0 0 420 595]"), 420, 595, 595.0 / 420},
  };
  const std::vector<JobMode> modes = {kJobModes[0], kJobModes[1]};
  std::vector<std::string> jobs, labels;
  for (const Case& c : cases)
    for (int level = 0; level <= 5; ++level)
      for (const JobMode& m : modes) {
        const std::string label = std::string(c.name) + " at level code " + std::to_string(level) + " " + m.name;
        SettingsScope scope(level);
        scope.settings->setPrintHexEncoding(m.hex);
        PrintOptions o;
        o.scale = (float)(72 * c.scale);
        const std::string ps = printPdf(c.path, o);
        ASSERT_FALSE(ps.empty()) << label;
        // The scale as the placement writes it (four digits) may move the
        // picture's edge by a pixel.
        const double s = (double)o.scale / 72;
        expectPicture(ps, at300(c.w * s), at300(c.h * s), 1, label);
        EXPECT_NE(std::string::npos, ps.find("scale\n")) << label;
        jobs.push_back(ps);
        labels.push_back(label);
      }
  PS_SKIP_WITHOUT_GHOSTSCRIPT();
  expectCleanInGhostscript(jobs, labels);
}

// A page larger than Legal on a sheet of its own size is drawn at the
// resolution whose picture takes what a Legal page's does at 300 dpi: about
// Legal's pixels (no fewer than 97 % of them: no lower than it needs), and
// its job within the Legal figure of its level code and mode. Its content
// is a shading no run of equal bytes shortens, so the job is as long as
// the picture can make it. Before, the cap of 32 MB drew Tabloid at 296
// dpi at level 1 (half as many pixels again as Legal's), at 212 dpi at
// level 2 (four fifths of them) and at 148 dpi at 1sep.
TEST(PagePicture, PagesLargerThanLegalTakeWhatALegalPagesPictureTakes) {
  struct Case {
    const char* name;
    std::string path;
    double w, h;
  };
  const std::vector<Case> pages = {
      {"Tabloid", shadedPage("picture_tabloid", 792, 1224), 792, 1224},
      {"a banner of 2000 x 300 points", shadedPage("picture_banner", 2000, 300), 2000, 300},
  };
  struct Run {
    int page, level;
    JobMode mode;
  };
  const JobMode formHex = {"-form -hex", 2, true, false};
  const std::vector<Run> runs = {{0, 0, kJobModes[0]}, {0, 1, kJobModes[2]}, {0, 2, kJobModes[1]},
                                 {0, 3, kJobModes[3]}, {0, 4, kJobModes[4]}, {0, 5, formHex},
                                 {1, 0, kJobModes[4]}, {1, 2, kJobModes[0]}, {1, 5, kJobModes[1]}};
  const double legalPixels = 2550.0 * 4200.0;
  for (const Run& r : runs) {
    const Case& c = pages[(size_t)r.page];
    const std::string label = std::string(c.name) + " at level code " + std::to_string(r.level) + " " + r.mode.name;
    // The prolog and the page's frame besides the picture.
    const size_t bound = (size_t)legalPictureBytes(r.level, r.mode.hex) + 200000;
    const std::string ps = printInMode(r.level, r.mode, c.path, bound);
    ASSERT_FALSE(ps.empty()) << label << ": the job passed " << bound << " bytes";
    const JobPicture p = pictureOf(ps);
    ASSERT_GT(p.slices, 0) << label;
    const double pixels = (double)p.width * (double)p.height;
    EXPECT_LE(pixels, legalPixels) << label;
    EXPECT_GE(pixels, 0.97 * legalPixels) << label;
    // The page's shape kept.
    EXPECT_NEAR(c.w / c.h, (double)p.width / (double)p.height, 0.01 * c.w / c.h) << label;
    EXPECT_LE(ps.size(), bound) << label;
    if (!haveGhostscript()) continue;
    // One at a time: each job is tens of megabytes.
    EXPECT_EQ("", runGhostscript({ps})) << label;
  }
  PS_SKIP_WITHOUT_GHOSTSCRIPT();
}
