// Shadings and shading patterns as the interpreter hands them to a device:
// flat-coloured fills of small regions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/graphics/ContentInterpreter.h"
#include "tests/graphics/ObjectText.h"
#include "tests/interp/RecordingOutputDev.h"

namespace {

const PdfRect kBox{0, 0, 100, 100};

std::vector<std::string> lines(const std::string& trace, const char* prefix) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < trace.size()) {
    size_t end = trace.find('\n', pos);
    if (end == std::string::npos) end = trace.size();
    std::string l = trace.substr(pos, end - pos);
    if (l.compare(0, strlen(prefix), prefix) == 0) out.push_back(l);
    pos = end + 1;
  }
  return out;
}

class NoNonText : public RecordingOutputDev {
public:
  bool wantsNonText() override { return false; }
};

class SmoothingDev : public RecordingOutputDev {
public:
  bool vectorAntialias() override { return smooth; }
  void setVectorSmoothing(bool on) override {
    smooth = on;
    ++switches;
  }
  void fillPath(GfxGraphicsState* state) override {
    if (smooth) ++smoothFills;
    RecordingOutputDev::fillPath(state);
  }
  bool smooth = true;
  int switches = 0, smoothFills = 0;
};

// Runs content with resources 1 0 R on dev; returns the device trace.
std::string runContent(ObjectTextXref& xref, RecordingOutputDev& dev, const std::string& content) {
  PdfObject res;
  xref.fetch(1, 0, &res);
  {
    ContentInterpreter ci(&xref, &dev, res.isDict() ? res.dictValue() : nullptr, &kBox, nullptr, nullptr, nullptr);
    PdfObject obj;
    EXPECT_TRUE(parseContentStream(content, &obj));
    ci.runContents(&obj, true);
    obj.release();
  }
  res.release();
  return dev.trace();
}

const char* kGrayHalf = "<< /FunctionType 2 /Domain [0 1] /C0 [0.5] /C1 [0.5] /N 1 >>";
const char* kGrayRamp = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";

TEST(Axial, EqualEndColoursStillSplitOnceIntoTwoBands) {
  ObjectTextXref xref;
  xref.define(1, std::string("<< /Shading << /S << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 100 0] "
                             "/Function ") + kGrayHalf + " >> >> >>");
  RecordingOutputDev dev;
  std::string t = runContent(xref, dev, "/S sh");
  std::vector<std::string> fills = lines(t, "fill ");
  ASSERT_EQ(fills.size(), 2u) << t;
  EXPECT_EQ(fills[0], "fill m 0 0 l 0 100 l 50 100 l 50 0 l 0 0 h");
  EXPECT_EQ(fills[1], "fill m 50 0 l 50 100 l 100 100 l 100 0 l 50 0 h");
  for (const std::string& c : lines(t, "fillColor ")) EXPECT_EQ(c, "fillColor cs0 32768");
}

TEST(Axial, RampSplitsUntilNeighbouringBandsAreCloseAndCoversTheAxis) {
  ObjectTextXref xref;
  xref.define(1, std::string("<< /Shading << /S << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 100 0] "
                             "/Function ") + kGrayRamp + " >> >> >>");
  RecordingOutputDev dev;
  std::string t = runContent(xref, dev, "/S sh");
  std::vector<std::string> colours = lines(t, "fillColor ");
  // A full ramp needs every one of the 256 bands.
  ASSERT_EQ(colours.size(), 256u);
  EXPECT_EQ(colours.front(), "fillColor cs0 128");
  EXPECT_EQ(colours.back(), "fillColor cs0 65408");
}

TEST(ShadingFills, BackgroundOnlyForPatternsAndPatternsOnlyForNonTextDevices) {
  ObjectTextXref xref;
  const std::string shading = std::string("<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 100 0] "
                                          "/Background [0.25] /Function ") + kGrayHalf + " >>";
  xref.define(1, "<< /Shading << /S " + shading + " >> /Pattern << /P << /PatternType 2 /Shading " + shading +
                     " >> >> >>");
  {
    RecordingOutputDev dev;
    std::string t = runContent(xref, dev, "/S sh");
    EXPECT_EQ(t.find("fillColor cs0 16384"), std::string::npos) << "sh painted the background";
    EXPECT_EQ(lines(t, "fill ").size(), 2u);
  }
  {
    RecordingOutputDev dev;
    std::string t = runContent(xref, dev, "/Pattern cs /P scn 10 10 m 90 10 l 50 90 l f");
    std::vector<std::string> colours = lines(t, "fillColor ");
    std::vector<std::string> fills = lines(t, "fill ");
    ASSERT_GE(colours.size(), 3u);
    ASSERT_EQ(fills.size(), 3u);
    // The background first, over the whole path that is also the clip.
    EXPECT_EQ(colours[colours.size() - 3], "fillColor cs0 16384");
    EXPECT_EQ(fills[0], "fill m 10 10 l 90 10 l 50 90");
    EXPECT_NE(t.find("clip m 10 10 l 90 10 l 50 90\n"), std::string::npos);
  }
  {
    NoNonText dev;
    std::string t = runContent(xref, dev, "/Pattern cs /P scn 10 10 m 90 10 l 50 90 l f /S sh");
    EXPECT_EQ(lines(t, "fill ").size(), 2u) << "only sh draws: " << t;
  }
}

TEST(ShadingFills, PatternMatrixIsRelativeToTheBaseMatrixAndBBoxClips) {
  ObjectTextXref xref;
  xref.define(1, std::string("<< /Pattern << /P << /PatternType 2 /Matrix [1 0 0 1 4 0] /Shading << "
                             "/ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 10 0] /BBox [0 0 10 10] "
                             "/Function ") + kGrayHalf + " >> >> >> >>");
  RecordingOutputDev dev;
  // The CTM change before the fill must not move the pattern.
  std::string t = runContent(xref, dev, "2 0 0 2 0 0 cm /Pattern cs /P scn 0 0 50 50 re f");
  // The BBox in the user space of the fill: 0..10 at scale 2.
  EXPECT_NE(t.find("clip m 0 0 l 10 0 l 10 10 l 0 10 l 0 0 h"), std::string::npos) << t;
  // Pattern space to user space: scale 2 undone, translate 4 in device
  // space is 2 here; the first band starts at the axis start.
  EXPECT_NE(t.find("matrix 0.5 0 0 0.5 2 0 ctm 1 0 0 1 4 0"), std::string::npos) << t;
  EXPECT_NE(t.find("fill m 0 0 l 0 20 l 5 20 l 5 0 l 0 0 h"), std::string::npos) << t;
}

TEST(ShadingFills, AntialiasingIsOffForEveryPieceAndBackAfter) {
  ObjectTextXref xref;
  xref.define(1, std::string("<< /Shading << /S << /ShadingType 3 /ColorSpace /DeviceGray "
                             "/Coords [50 50 5 50 50 40] /Extend [true true] /Function ") + kGrayRamp + " >> >> >>");
  SmoothingDev dev;
  std::string t = runContent(xref, dev, "/S sh");
  EXPECT_GT(lines(t, "fill ").size(), 10u);
  EXPECT_EQ(dev.smoothFills, 0);
  EXPECT_EQ(dev.switches, 2);
  EXPECT_TRUE(dev.smooth);
}

// Number of points of the first subpath of a fill line.
int firstSubpathPoints(const std::string& fill) {
  size_t h = fill.find(" h");
  std::string s = fill.substr(0, h);
  int n = 0;
  for (size_t p = 0; (p = s.find(" l ", p)) != std::string::npos; ++p) ++n;
  return n + 1;
}

TEST(Radial, CircleSidesFollowDeviceSize) {
  const struct {
    const char* ctm;
    int minSides, maxSides;
  } cases[] = {
      {"0.01 0 0 0.01 0 0", 3, 3},  // radius 40 at 0.01: below one device unit, triangles
      {"1 0 0 1 0 0", 20, 60},      // radius 40: acos(1 - 0.1/40) gives 44
      {"1000 0 0 1000 0 0", 200, 200},
  };
  for (const auto& c : cases) {
    ObjectTextXref xref;
    xref.define(1, std::string("<< /Shading << /S << /ShadingType 3 /ColorSpace /DeviceGray "
                               "/Coords [50 50 5 50 50 40] /Function ") + kGrayHalf + " >> >> >>");
    RecordingOutputDev dev;
    std::string t = runContent(xref, dev, std::string(c.ctm) + " cm /S sh");
    std::vector<std::string> fills = lines(t, "fill ");
    ASSERT_FALSE(fills.empty()) << c.ctm;
    // Enclosed circles: the ring's outer circle closes back on its start.
    int sides = firstSubpathPoints(fills[0]) - 1;
    EXPECT_GE(sides, c.minSides) << c.ctm;
    EXPECT_LE(sides, c.maxSides) << c.ctm;
  }
}

TEST(Meshes, PiecesWithCloseCornerColoursAreOneFill) {
  const struct {
    const char* shading;
    size_t fills;
  } cases[] = {
      // A triangle whose corners share a colour is one fill.
      {"7 0 R", 1},
      // A patch whose corners share a colour is one fill.
      {"8 0 R", 1},
  };
  for (const auto& c : cases) {
    ObjectTextXref xref;
    xref.define(1, std::string("<< /Shading << /S ") + c.shading + " >> >>");
    xref.define(7, "<< /ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
                   "/BitsPerFlag 8 /Decode [0 255 0 255 0 1] >> stream <00 00 00 80 00 64 00 80 00 00 64 80>");
    std::string patch = "<00";
    for (int i = 0; i < 12; ++i) patch += " 10 10";
    patch += " 80 80 80 80>";
    xref.define(8, "<< /ShadingType 6 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
                   "/BitsPerFlag 8 /Decode [0 255 0 255 0 1] >> stream " + patch);
    RecordingOutputDev dev;
    std::string t = runContent(xref, dev, "/S sh");
    EXPECT_EQ(lines(t, "fill ").size(), c.fills) << c.shading << "\n" << t;
  }
}

// Equal corners and centre say little about the inside: every function
// shading is cut into at least 16 x 16 pieces (a checkerboard's corners are
// all one colour).
TEST(Function, EqualCornersStillCutIntoSixteenBySixteen) {
  ObjectTextXref xref;
  xref.define(1, "<< /Shading << /S << /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 1 0 1] "
                 "/Matrix [100 0 0 100 0 0] /Function 5 0 R >> >> >>");
  xref.define(5, "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1] >> rawstream ({ pop pop 0.5 })");
  RecordingOutputDev dev;
  std::string t = runContent(xref, dev, "/S sh");
  std::vector<std::string> fills = lines(t, "fill ");
  ASSERT_EQ(fills.size(), 256u) << t;
  EXPECT_EQ(fills[0], "fill m 0 0 l 6.25 0 l 6.25 6.25 l 0 6.25 l 0 0 h");
  EXPECT_EQ(fills[255], "fill m 93.75 93.75 l 100 93.75 l 100 100 l 93.75 100 l 93.75 93.75 h");
}

TEST(Shadings, HostileValuesEndAndStayBounded) {
  const char* shadings[] = {
      "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 100000000000000000000000000000000000000 0.00000000000000000000000000000000000001] /Extend [true true] /Function F >>",
      "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [100000000000000000000000000000000000000 100000000000000000000000000000000000000 -100000000000000000000000000000000000000 -100000000000000000000000000000000000000] /Extend [true true] "
      "/Function F >>",
      "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [0 0 100000000000000000000000000000000000000 10 0 0.00000000000000000000000000000000000001] /Extend [true true] "
      "/Function F >>",
      "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [50 50 -20 60 50 30] /Extend [true true] "
      "/Function F >>",
      "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [50 50 20 50.0000001 50 20.0000001] "
      "/Extend [true true] /Function F >>",
      "<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 100000000000000000000000000000000000000 0 100000000000000000000000000000000000000] /Matrix [100000000000000000000000000000000000000 0 0 100000000000000000000000000000000000000 0 0] "
      "/Function 5 0 R >>",
  };
  for (const char* s : shadings) {
    std::string text = s;
    size_t f = text.find("/Function F");
    if (f != std::string::npos) text.replace(f, 11, std::string("/Function ") + kGrayRamp);
    ObjectTextXref xref;
    xref.define(1, "<< /Shading << /S " + text + " >> >>");
    xref.define(5, "<< /FunctionType 4 /Domain [0 100000000000000000000000000000000000000 0 100000000000000000000000000000000000000] /Range [0 1] >> rawstream ({ add 0.001 mul })");
    RecordingOutputDev dev;
    std::string t = runContent(xref, dev, "100000000000000000000000000000000000000 0 0 100000000000000000000000000000000000000 0 0 cm /S sh 0.00000000000000000000000000000000000001 0 0 0.00000000000000000000000000000000000001 0 0 cm /S sh");
    EXPECT_LE(lines(t, "fill ").size(), 2u * 4096u) << s;
  }
}

// A cell of tiling pattern 5 0 R with the given dictionary entries, filling
// the whole page.
std::string runTiling(const std::string& entries, const std::string& cell, RecordingOutputDev& dev,
                      const std::string& content = "/Pattern cs /P scn 0 0 100 100 re f") {
  ObjectTextXref xref;
  xref.define(1, "<< /Pattern << /P 5 0 R >> /ColorSpace << /Cs [/Pattern /DeviceRGB] >> >>");
  xref.define(5, "<< /PatternType 1 " + entries + " /Resources << /Pattern << /P 5 0 R >> >> >> rawstream (" +
                     cell + ")");
  return runContent(xref, dev, content);
}

TEST(Tiling, CellsCoverTheClipAndNegativeStepsStepForward) {
  RecordingOutputDev dev;
  std::string t = runTiling("/PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep -50 /YStep 50",
                            "0 0 5 5 re f", dev, "/Pattern cs /P scn 0 0 100 100 re f");
  std::vector<std::string> fills = lines(t, "fill ");
  // Columns and rows 0 to 2 reach the 0..100 box with cells 0..10 wide,
  // stepping by +50 although XStep is -50.
  ASSERT_EQ(fills.size(), 9u) << t;
  EXPECT_NE(t.find("matrix 1 0 0 1 50 0 "), std::string::npos) << t;
  EXPECT_NE(t.find("matrix 1 0 0 1 100 100 "), std::string::npos) << t;
  // Coloured cells start in DeviceGray with the line width 0 of the fill.
  EXPECT_NE(t.find("lineWidth 0"), std::string::npos);
}

// Cells run from content decoded once (up to a size); each one still runs
// all of it, inline image data and what follows it included, and content
// over that size runs from the stream as before.
TEST(Tiling, EveryCellRunsTheWholeContent) {
  const std::string cell = "0 0 5 5 re f BI /W 2 /H 1 /BPC 8 /CS /G ID AB EI 1 1 2 2 re f";
  for (const std::string& content : {cell, cell + "\n%" + std::string((1 << 20) + 10, 'x') + "\n0 0 1 1 re f"}) {
    RecordingOutputDev dev;
    std::string t = runTiling("/PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 50 /YStep 50", content, dev);
    const size_t fillsPerCell = content.size() > cell.size() ? 3 : 2;
    EXPECT_EQ(lines(t, "fill ").size(), 9 * fillsPerCell) << content.size();
    EXPECT_EQ(lines(t, "paintImage 2x1").size(), 9u) << content.size();
  }
}

TEST(Tiling, UncolouredCellsPaintInThePatternColourOfThePaintedSide) {
  RecordingOutputDev dev;
  std::string t = runTiling("/PaintType 2 /TilingType 1 /BBox [0 0 100 100] /XStep 100 /YStep 100",
                            "0 0 5 5 re f", dev,
                            "/Cs cs 0 0.5 0 /P scn /Cs CS 1 0 0 /P SCN 10 w 0 0 m 50 50 l S 0 0 m 10 0 l 5 5 l f");
  std::vector<std::string> colours = lines(t, "fillColor ");
  // The stroke paints its cell in red, the fill in green (RGB is kind 2).
  std::string all;
  for (const std::string& c : colours) all += c + "\n";
  size_t red = all.find("fillColor cs2 65536 0 0"), green = all.find("fillColor cs2 0 32768 0");
  ASSERT_NE(red, std::string::npos) << t;
  ASSERT_NE(green, std::string::npos) << t;
  EXPECT_LT(red, green);
  // Four cells reach each painted area.
  EXPECT_EQ(lines(t, "fill ").size(), 8u) << t;
}

// The fill colour in force at each fill of the trace (a restore brings
// back the colour of its save).
std::vector<std::string> fillColours(const std::string& trace) {
  std::vector<std::string> out, saved;
  std::string current;
  for (const std::string& l : lines(trace, "")) {
    if (l.compare(0, 10, "fillColor ") == 0) {
      current = l.substr(10);
    } else if (l.compare(0, 5, "fill ") == 0) {
      out.push_back(current);
    } else if (l == "saveState") {
      saved.push_back(current);
    } else if (l.compare(0, 12, "restoreState") == 0 && !saved.empty()) {
      current = saved.back();
      saved.pop_back();
    }
  }
  return out;
}

TEST(Tiling, UncolouredCellsIgnoreTheirColourOperators) {
  // The cell sets colours every way there is, fills twice and sets a
  // luminosity soft mask whose group fills white. In an uncoloured pattern
  // both cell fills are green (the pattern colour), yet the mask's fill
  // stays white; a coloured pattern keeps the cell's colours; content after
  // the pattern sets colours again.
  const std::string cell =
      "1 0 0 rg 1 0 0 RG 0 0 5 5 re f 0.2 g 0.2 G /DeviceCMYK cs 1 0 0 0 sc /DeviceCMYK CS 1 0 0 0 SC "
      "1 0 0 0 scn 0.5 0.5 0.5 0.5 k 0.5 0.5 0.5 0.5 K /M gs 0 0 3 3 re f";
  const struct {
    int paintType;
    std::vector<std::string> colours;  // per fill: cell, mask group, cell, page
  } cases[] = {
      {2, {"cs2 0 32768 0", "cs0 65536", "cs2 0 32768 0", "cs2 0 0 65536"}},
      {1, {"cs2 65536 0 0", "cs0 65536", "cs4 32768 32768 32768 32768", "cs2 0 0 65536"}},
  };
  for (const auto& c : cases) {
    ObjectTextXref xref;
    xref.define(1, "<< /Pattern << /P 5 0 R >> /ColorSpace << /Cs [/Pattern /DeviceRGB] >> >>");
    xref.define(5, "<< /PatternType 1 /PaintType " + std::to_string(c.paintType) +
                       " /TilingType 1 /BBox [0 0 10 10] /XStep 100 /YStep 100"
                       " /Resources << /ExtGState << /M << /SMask << /S /Luminosity /G 6 0 R >> >> >> >> >> rawstream (" +
                       cell + ")");
    xref.define(6, "<< /Group << /S /Transparency >> /BBox [0 0 10 10] >> rawstream (1 g 0 0 10 10 re f)");
    RecordingOutputDev dev;
    std::string t = runContent(xref, dev, "/Cs cs 0 0.5 0 /P scn 0 0 50 50 re f 0 0 1 rg 0 0 1 1 re f");
    EXPECT_EQ(fillColours(t), c.colours) << "paint type " << c.paintType << "\n" << t;
  }
}

TEST(Tiling, HostilePatternsEndQuicklyAndDrawLittle) {
  const struct {
    const char* entries;
    size_t maxFills;
  } cases[] = {
      {"/PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 0 /YStep 10", 0},
      {"/PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 0", 0},
      // 10^12 cells over the page (no exponents in PDF numbers).
      {"/PaintType 1 /TilingType 1 /BBox [0 0 0.0001 0.0001] /XStep 0.0001 /YStep 0.0001", 0},
      {"/PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 0.00000000000000000000000000000000000001 /YStep 0.00000000000000000000000000000000000001", 0},
      {"/PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Matrix [0 0 0 0 0 0]", 0},
      // Huge cells: four cover the page.
      {"/PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Matrix [100000000000000000000000000000000000000 0 0 100000000000000000000000000000000000000 0 0]", 4},
      {"/PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Matrix [0.00000000000000000000000000000000000001 0 0 0.00000000000000000000000000000000000001 0 0]", 0},
  };
  for (const auto& c : cases) {
    RecordingOutputDev dev;
    std::string t = runTiling(c.entries, "0 0 5 5 re f", dev);
    EXPECT_LE(lines(t, "fill ").size(), c.maxFills) << c.entries;
  }
}

TEST(Tiling, CellsPaintingWithTheirOwnPatternStopAtTheNestingLimit) {
  RecordingOutputDev dev;
  // Each cell paints a mark, then fills itself with the same pattern: 16
  // cells a level, yet the run ends because nesting is limited and the
  // total of cells is capped.
  std::string t = runTiling("/PaintType 1 /TilingType 1 /BBox [0 0 50 50] /XStep 50 /YStep 50",
                            "0 0 1 1 re f /Pattern cs /P scn 0 0 50 50 re f", dev);
  size_t fills = lines(t, "fill ").size();
  EXPECT_GT(fills, 0u);
  EXPECT_LE(fills, (size_t)ContentInterpreter::maxTilingCells);
}

}  // namespace
