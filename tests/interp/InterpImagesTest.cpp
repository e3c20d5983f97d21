// Images, inline images, XObjects, forms, groups and soft masks as the
// interpreter hands them to the device.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/graphics/ContentInterpreter.h"
#include "tests/graphics/ObjectText.h"
#include "tests/interp/RecordingOutputDev.h"

namespace {

const PdfRect kBox{0, 0, 100, 100};

// Device calls that draw or bracket drawing, one per line.
std::string drawing(const std::string& trace) {
  std::string out;
  size_t pos = 0;
  while (pos < trace.size()) {
    size_t end = trace.find('\n', pos);
    if (end == std::string::npos) end = trace.size();
    std::string l = trace.substr(pos, end - pos);
    for (const char* p : {"paint", "draw", "fill", "stroke", "openGroup", "closeGroup", "compositeGroup",
                          "installSoftMask", "removeSoftMask", "beginOpi", "endOpi", "blendMode", "fillOpacity",
                          "strokeOpacity"})
      if (l.compare(0, strlen(p), p) == 0) {
        out += l + "\n";
        break;
      }
    pos = end + 1;
  }
  return out;
}

int count(const std::string& trace, const std::string& prefix) {
  int n = 0;
  for (size_t pos = 0; (pos = trace.find(prefix, pos)) != std::string::npos; pos += prefix.size())
    if (pos == 0 || trace[pos - 1] == '\n') ++n;
  return n;
}

// Runs content with the objects defined in xref (1 0 R is the resources).
struct ContentRunner {
  ObjectTextXref xref;
  RecordingOutputDev dev;
  explicit ContentRunner(OutputPurpose purpose = outputPurposePrint) : dev(purpose) {}
  std::string operator()(const std::string& content) {
    PdfObject res;
    xref.fetch(1, 0, &res);
    {
      ContentInterpreter ci(&xref, &dev, res.isDict() ? res.dictValue() : nullptr, &kBox, nullptr, nullptr, nullptr);
      PdfObject obj;
      EXPECT_TRUE(parseContentStream(content, &obj));
      ci.runContents(&obj, true);
      obj.release();
      EXPECT_EQ(ci.stateDepth() >= 0, true);
    }
    res.release();
    return drawing(dev.trace());
  }
};

TEST(InlineImages, DataIsNeverRunAsContent) {
  // Before, the bytes between ID and EI were read as operators: this one
  // filled the page red.
  ContentRunner run;
  std::string got = run(
      "BI /W 25 /H 1 /BPC 8 /CS /G ID\n1 0 0 rg 0 0 200 200 re f\nEI 0 0 m 5 5 l S");
  EXPECT_EQ(got,
            "paintImage 25x1 cs0 bpc 8 decode 0 1 inline\n"
            "stroke m 0 0 l 5 5\n");
  // The same when the image is not drawn (a bad size): the data is skipped.
  ContentRunner bad;
  EXPECT_EQ(bad("BI /W 0 /H 1 /BPC 8 /CS /G ID\n1 0 0 rg 0 0 200 200 re f\nEI 0 0 m 5 5 l S"),
            "stroke m 0 0 l 5 5\n");
  // Hidden by optional content: neither drawn nor run.
  ContentRunner hidden(outputPurposeView);
  EXPECT_EQ(hidden("/OC BMC BI /W 25 /H 1 /BPC 8 /CS /G ID\n1 0 0 rg 0 0 200 200 re f\nEI EMC 0 0 m 5 5 l S"),
            "stroke m 0 0 l 5 5\n");
}

TEST(InlineImages, AbbreviationsFiltersAndMasks) {
  const struct {
    const char* content;
    const char* expected;
  } cases[] = {
      // Abbreviated keys and an ASCII-hex filter: the filter reads to its
      // end marker, the skip goes on to EI.
      {"BI /W 2 /H 2 /BPC 8 /CS /RGB /F /AHx ID\n00ff0000ff00 0000ffffffff>\nEI",
       "paintImage 2x2 cs2 bpc 8 decode 0 1 inline\n"},
      {"BI /W 3 /H 1 /BPC 4 /CS /G /D [1 0] ID\nab\nEI", "paintImage 3x1 cs0 bpc 4 decode 1 -1 inline\n"},
      {"BI /W 9 /H 2 /IM true ID\n\x01\x02\x03\x04\nEI", "paintStencilMask 9x2 inline\n"},
      {"BI /W 9 /H 2 /IM true /D [1 0] ID\n\x01\x02\x03\x04\nEI", "paintStencilMask 9x2 invert inline\n"},
      {"BI /W 8 /H 1 /BPC 16 /CS /G ID\n0123456789abcdef\nEI", "paintImage 8x1 cs0 bpc 16 decode 0 1 inline\n"},
      // A colour key on an inline image is kept; masks streams cannot be.
      {"BI /W 1 /H 1 /BPC 8 /CS /G /Mask [0 10] ID\nx\nEI", "paintImage 1x1 cs0 bpc 8 decode 0 1 keys 0 10 inline\n"},
      // Key arrays too short for the components key nothing.
      {"BI /W 1 /H 1 /BPC 8 /CS /RGB /Mask [0 10] ID\nxyz\nEI", "paintImage 1x1 cs2 bpc 8 decode 0 1 inline\n"},
      // Refused: sizes, depths, types, colour spaces, the pixel budget and
      // rows whose size overflows.
      {"BI /W -2 /H 1 /BPC 8 /CS /G ID\nxx\nEI", ""},
      {"BI /W 2 /H 0 /BPC 8 /CS /G ID\nxx\nEI", ""},
      {"BI /W 2 /H 1 /BPC 3 /CS /G ID\nxx\nEI", ""},
      {"BI /W 2 /H 1 /BPC 32 /CS /G ID\nxx\nEI", ""},
      {"BI /W 2 /H 1 /CS /G ID\nxx\nEI", ""},
      {"BI /W 2.5 /H 1 /BPC 8 /CS /G ID\nxx\nEI", ""},
      {"BI /W 2 /H 1 /IM 1 ID\nxx\nEI", ""},
      {"BI /W 2 /H 1 /IM true /BPC 2 ID\nxx\nEI", ""},
      {"BI /W 2 /H 1 /IM true /D 1 ID\nxx\nEI", ""},
      {"BI /W 2 /H 1 /BPC 8 /CS /Nope ID\nxx\nEI", ""},
      {"BI /W 2 /H 1 /BPC 8 /CS /G /D [0 1 0 1] ID\nxx\nEI", ""},
      {"BI /W 100000 /H 100000 /BPC 1 /CS /G ID\nxx\nEI", ""},
      {"BI /W 2000000000 /H 1 /BPC 16 /CS /RGB ID\nxx\nEI", ""},
  };
  for (const auto& c : cases) {
    ContentRunner run;
    std::string content = std::string(c.content) + " 0 0 m 1 1 l S";
    EXPECT_EQ(run(content), std::string(c.expected) + "stroke m 0 0 l 1 1\n") << c.content;
  }
  // No ID before the end of the content: no image, and what followed BI
  // was dictionary.
  ContentRunner run;
  EXPECT_EQ(run("BI /W 2 /H 1 /BPC 8 /CS /G 0 0 m 1 1 l S"), "");
}

int abortAsks = 0;
int countAsks(void*) {
  ++abortAsks;
  return 0;
}

TEST(InlineImages, DrawnImagesCountTowardTheAbortCheck) {
  // An image adds its pixel count, at most 1000, to the operator counter:
  // one image of 40 x 40 makes the next check ask at once; one that is not
  // drawn counts as the single command it is.
  const struct {
    const char* content;
    int asks;
  } cases[] = {
      {"BI /W 40 /H 40 /BPC 1 /CS /G ID\nxx\nEI", 1},
      {"BI /W 3 /H 3 /BPC 1 /CS /G ID\nxx\nEI", 0},
      {"BI /W 40 /H 40 /BPC 3 /CS /G ID\nxx\nEI", 0},
  };
  for (const auto& c : cases) {
    RecordingOutputDev dev(outputPurposePrint);
    abortAsks = 0;
    {
      ContentInterpreter ci(nullptr, &dev, nullptr, &kBox, nullptr, countAsks, nullptr);
      PdfObject obj;
      ASSERT_TRUE(parseContentStream(c.content, &obj));
      ci.runContents(&obj, true);
      obj.release();
    }
    EXPECT_EQ(abortAsks, c.asks) << c.content;
  }
}

TEST(XObjects, ImageKindsReachTheirDeviceOperations) {
  ContentRunner run;
  run.xref.define(1,
                  "<< /XObject << /Plain 2 0 R /Keyed 3 0 R /Soft 4 0 R /Stencil 5 0 R /Opi 6 0 R /Missing 99 0 R "
                  "/NotStream 7 0 R /Big 8 0 R /BadSoft 9 0 R /BadStencil 10 0 R /Named 11 0 R >> "
                  "/ColorSpace << /Pal [/Indexed /DeviceRGB 1 <ff000000ff00>] >> >>");
  run.xref.define(2, "<< /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 >> "
                     "rawstream (abcdefghijkl)");
  run.xref.define(3, "<< /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                     "/Mask [1 2 3] >> rawstream (a)");
  run.xref.define(4, "<< /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                     "/SMask 12 0 R >> rawstream (a)");
  run.xref.define(5, "<< /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                     "/Mask 13 0 R >> rawstream (a)");
  run.xref.define(6, "<< /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                     "/OPI << /2.0 << >> >> >> rawstream (a)");
  run.xref.define(7, "<< /Subtype /Image >>");
  run.xref.define(8, "<< /Subtype /Image /Width 65536 /Height 65536 /ColorSpace /DeviceGray /BitsPerComponent 8 >> "
                     "rawstream (a)");
  run.xref.define(9, "<< /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                     "/SMask 14 0 R >> rawstream (a)");
  run.xref.define(10, "<< /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                      "/Mask 12 0 R >> rawstream (a)");
  run.xref.define(11, "<< /Subtype /Image /Width 2 /Height 1 /ColorSpace /Pal /BitsPerComponent 1 >> "
                      "rawstream (a)");
  run.xref.define(12, "<< /Subtype /Image /Width 3 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 4 "
                      "/Decode [1 0] >> rawstream (abc)");
  run.xref.define(13, "<< /Subtype /Image /Width 4 /Height 5 /ImageMask true /Decode [1 0] >> rawstream (abcde)");
  run.xref.define(14, "<< /Subtype /Image /Width 3 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 >> "
                      "rawstream (abc)");
  std::string got = run(
      "/Plain Do /Keyed Do /Soft Do /Stencil Do /Opi Do /Missing Do /NotStream Do /Big Do /BadSoft Do "
      "/BadStencil Do /Named Do /Unknown Do");
  EXPECT_EQ(got,
            "paintImage 2x2 cs2 bpc 8 decode 0 1 ref 2\n"
            "paintImage 1x1 cs0 bpc 8 decode 0 1 keys 1 2 ref 3\n"
            "drawImageWithSoftMask 1x1 cs0 bpc 8 decode 0 1 smask 3x2 cs0 bpc 4 decode 1 -1 ref 4\n"
            "drawImageWithMask 1x1 cs0 bpc 8 decode 0 1 mask 4x5 invert ref 5\n"
            "beginOpiImage\n"
            "paintImage 1x1 cs0 bpc 8 decode 0 1 ref 6\n"
            "endOpiImage\n"
            "paintImage 2x1 cs7 bpc 1 decode 0 1 ref 11\n");
}

// A device that wants no images: XObject images are skipped, inline ones
// still drawn.
class NoImages : public RecordingOutputDev {
public:
  bool wantsNonText() override { return false; }
};

TEST(XObjects, DevicesWithoutNonTextGetInlineImagesOnly) {
  ObjectTextXref xref;
  xref.define(1, "<< /XObject << /Im 2 0 R >> >>");
  xref.define(2, "<< /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 >> "
                 "rawstream (a)");
  NoImages dev;
  PdfObject res;
  xref.fetch(1, 0, &res);
  {
    ContentInterpreter ci(&xref, &dev, res.dictValue(), &kBox, nullptr, nullptr, nullptr);
    PdfObject obj;
    ASSERT_TRUE(parseContentStream("/Im Do BI /W 1 /H 1 /BPC 8 /CS /G ID\nx\nEI", &obj));
    ci.runContents(&obj, true);
    obj.release();
  }
  res.release();
  EXPECT_EQ(drawing(dev.trace()), "paintImage 1x1 cs0 bpc 8 decode 0 1 inline\n");
}

TEST(Forms, MatrixBBoxResourcesAndUnbalancedStates) {
  ContentRunner run;
  run.xref.define(1, "<< /XObject << /F 2 0 R /NoBox 3 0 R >> >>");
  run.xref.define(2, "<< /Subtype /Form /BBox [0 0 10 20] /Matrix [2 0 0 2 5 5] "
                     "/Resources << /XObject << /Inner 4 0 R >> >> >> rawstream (q q 3 w /Inner Do 0 0 m 1 1 l S)");
  run.xref.define(3, "<< /Subtype /Form >> rawstream (0 0 m 1 1 l S)");
  run.xref.define(4, "<< /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 >> "
                     "rawstream (a)");
  run("/F Do /NoBox Do /Inner Do 0 0 m 2 2 l S");
  const std::string& t = run.dev.trace();
  // The form's matrix, then its box as the clip.
  EXPECT_NE(t.find("matrix 2 0 0 2 5 5 ctm 2 0 0 2 5 5\nclip m 0 0 l 10 0 l 10 20 l 0 20 l 0 0 h\n"), std::string::npos)
      << t;
  // The image of the form's resources is found inside it, not after it.
  EXPECT_EQ(count(t, "paintImage"), 1);
  EXPECT_EQ(count(t, "stroke"), 2);
  // The form's two unbalanced q were popped with it: the width after it is 1.
  EXPECT_NE(t.find("restoreState lineWidth 1\nstroke m 0 0 l 2 2\n"), std::string::npos) << t;
}

TEST(Forms, AFormThatDrawsItselfEnds) {
  ContentRunner run;
  run.xref.define(1, "<< /XObject << /F 2 0 R >> >>");
  run.xref.define(2, "<< /Subtype /Form /BBox [0 0 10 10] /Resources 1 0 R >> rawstream (0 0 m 1 1 l S /F Do)");
  run("/F Do");
  EXPECT_EQ(count(run.dev.trace(), "stroke"), ContentInterpreter::maxFormDepth + 1);
  EXPECT_EQ(count(run.dev.trace(), "saveState"), count(run.dev.trace(), "restoreState"));
}

// A form that draws itself twice would run 2^21 times within the depth
// limit; the outermost form's budget of nested runs ends it.
TEST(Forms, AFormThatDrawsItselfTwiceEndsWithinItsBudget) {
  ContentRunner run;
  run.xref.define(1, "<< /XObject << /F 2 0 R >> >>");
  run.xref.define(2, "<< /Subtype /Form /BBox [0 0 10 10] /Resources 1 0 R >> rawstream (0 0 m 1 1 l S /F Do /F Do)");
  run("/F Do");
  const int strokes = count(run.dev.trace(), "stroke");
  EXPECT_GT(strokes, ContentInterpreter::maxFormDepth);
  EXPECT_LE(strokes, ContentInterpreter::maxNestedFormRuns + 1);
  EXPECT_EQ(count(run.dev.trace(), "saveState"), count(run.dev.trace(), "restoreState"));
  // The budget is per outermost form: the next one runs whole again.
  run.dev.clear();
  run("/F Do /F Do");
  EXPECT_EQ(count(run.dev.trace(), "stroke"), 2 * strokes);
}

TEST(Forms, TransparencyGroupsAreBracketed) {
  ContentRunner run;
  run.xref.define(1, "<< /XObject << /G 2 0 R /Plain 3 0 R >> /ExtGState << /T 4 0 R >> >>");
  run.xref.define(2, "<< /Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency /CS /DeviceRGB /I true "
                     "/K true >> >> rawstream (0 0 m 1 1 l S)");
  run.xref.define(3, "<< /Subtype /Form /BBox [0 0 10 10] /Group << /S /Other >> >> rawstream (0 0 m 1 1 l S)");
  run.xref.define(4, "<< /BM /Multiply /ca 0.5 /CA 0.25 >>");
  std::string got = run("/T gs /G Do /Plain Do");
  EXPECT_EQ(got,
            "blendMode 1\nfillOpacity 0.5\nstrokeOpacity 0.25\n"
            "blendMode 0\nfillOpacity 1\nstrokeOpacity 1\nremoveSoftMask\n"
            "openGroup 0 0 10 10 cs2 isolated knockout bm 0 ca 1 CA 1\n"
            "stroke m 0 0 l 1 1\n"
            "closeGroup\n"
            "compositeGroup 0 0 10 10\n"
            "stroke m 0 0 l 1 1\n");
  // The group is composited with the state it was drawn in.
  EXPECT_NE(run.dev.trace().find("restoreState lineWidth 1\ncompositeGroup"), std::string::npos);
}

TEST(SoftMasks, FromTheGraphicsState) {
  ContentRunner run;
  run.xref.define(1, "<< /ExtGState << /L 2 0 R /A 3 0 R /NoGroup 4 0 R /Off 5 0 R /BadTR 6 0 R >> >>");
  run.xref.define(2, "<< /SMask << /S /Luminosity /G 7 0 R /BC [0.5 1 0] /TR << /FunctionType 2 /Domain [0 1] "
                     "/N 1 >> >> >>");
  run.xref.define(3, "<< /SMask << /S /Alpha /G 8 0 R >> >>");
  run.xref.define(4, "<< /SMask << /S /Alpha /G 9 0 R >> >>");
  run.xref.define(5, "<< /SMask /None >>");
  run.xref.define(6, "<< /SMask << /G 8 0 R /TR << /FunctionType 2 /Domain [0 1] /C1 [1 1] /N 1 >> >> >>");
  run.xref.define(7, "<< /Subtype /Form /BBox [0 0 5 5] /Group << /S /Transparency /CS /DeviceRGB >> >> "
                     "rawstream (0 0 m 1 1 l S)");
  run.xref.define(8, "<< /Subtype /Form /BBox [0 0 5 5] /Group << /S /Transparency /CS /DeviceCMYK /I true >> >> "
                     "rawstream ()");
  run.xref.define(9, "<< /Subtype /Form /BBox [0 0 5 5] >> rawstream (0 0 m 1 1 l S)");
  std::string got = run("/L gs /A gs /NoGroup gs /Off gs /BadTR gs");
  EXPECT_EQ(got,
            "removeSoftMask\n"
            "openGroup 0 0 5 5 cs2 softmask bm 0 ca 1 CA 1\n"
            "stroke m 0 0 l 1 1\n"
            "closeGroup\n"
            "installSoftMask 0 0 5 5 luminosity transfer backdrop 32768 65536 0\n"
            "removeSoftMask\n"
            "openGroup 0 0 5 5 cs4 isolated softmask bm 0 ca 1 CA 1\n"
            "closeGroup\n"
            "installSoftMask 0 0 5 5 alpha backdrop 0 0 0\n"
            "removeSoftMask\n"
            "removeSoftMask\n"
            "openGroup 0 0 5 5 cs4 isolated softmask bm 0 ca 1 CA 1\n"
            "closeGroup\n"
            "installSoftMask 0 0 5 5 luminosity backdrop 0 0 0\n");
}

// Annotation appearances on a page interpreter at a zoom (dpi / 72).
struct AnnotRun {
  ObjectTextXref xref;
  RecordingOutputDev dev{outputPurposeView};
  std::string run(double dpi, const std::string& appearance, const AnnotationDrawData& annot,
                  const std::string& after = "") {
    const PdfRect page{0, 0, 100, 100};
    ContentInterpreter ci(&xref, &dev, 1, nullptr, dpi, dpi, &page, nullptr, 0, 7, nullptr, nullptr);
    PdfObject ap;
    if (!appearance.empty()) {
      EXPECT_TRUE(parseObjectText(appearance, &ap, &xref));
    }
    dev.clear();
    ci.pushGraphicsState();
    ci.drawAnnotationAppearance(&ap, annot);
    ci.popGraphicsState();
    ap.release();
    if (!after.empty()) {
      PdfObject obj;
      EXPECT_TRUE(parseContentStream(after, &obj));
      ci.runContents(&obj, false);
      obj.release();
    }
    return dev.trace();
  }
};

TEST(Annotations, HighlightFillsItsFirstClosedStrokeInItsColour) {
  AnnotRun r;
  AnnotationDrawData a;
  a.kind = AnnotationDrawData::kindHighlight;
  a.rect[0] = 10, a.rect[1] = 10, a.rect[2] = 30, a.rect[3] = 20;
  a.color[0] = 1, a.color[1] = 1, a.color[2] = 0;
  std::string t = r.run(72, "<< /BBox [0 0 20 10] >> rawstream (0 0 20 10 re s 0 0 m 5 5 l h s)", a,
                        "0 0 m 9 9 l h s");
  std::string d = drawing(t);
  EXPECT_EQ(d,
            "fillColorSpace cs2\n"
            "fillColor cs2 65536 65536 0\n"
            "fill m 0 0 l 20 0 l 20 10 l 0 10 l 0 0 h\n"
            "stroke m 0 0 l 5 5 l 0 0 h\n"
            "stroke m 0 0 l 9 9 l 0 0 h\n");
  // The form's matrix maps its box onto the rectangle, which a
  // bottom-up device at 72 dpi keeps in place.
  EXPECT_NE(t.find("matrix 1 0 0 1 10 10 "), std::string::npos) << t;
  // Without a colour the highlight strokes.
  a.color[0] = -1;
  AnnotRun plain;
  EXPECT_EQ(drawing(plain.run(72, "<< /BBox [0 0 20 10] >> rawstream (0 0 20 10 re s)", a)),
            "stroke m 0 0 l 20 0 l 20 10 l 0 10 l 0 0 h\n");
}

TEST(Annotations, LinkBordersKeepTheirWidthInPageSpace) {
  AnnotationDrawData a;
  a.kind = AnnotationDrawData::kindLink;
  a.rect[0] = 10, a.rect[1] = 20, a.rect[2] = 50, a.rect[3] = 30;
  a.borderWidth = 1;
  a.borderColor[0] = 0, a.borderColor[1] = 0, a.borderColor[2] = 1;
  {
    // At 2x the CTM is the base matrix: width 1 in user space is 2 pixels.
    AnnotRun r;
    std::string t = r.run(144, "", a);
    EXPECT_NE(t.find("lineWidth 1\n"), std::string::npos) << t;
    // A top-down device: the first edge is the rectangle's top.
    EXPECT_NE(t.find("stroke m 10 30 l 50 30 l 50 20 l 10 20 l 10 30 h\n"), std::string::npos) << t;
  }
  {
    a.borderStyle = AnnotationDrawData::borderDashed;
    a.borderDash = {3, 1};
    AnnotRun r;
    std::string t = r.run(144, "", a);
    EXPECT_NE(t.find("lineDash [3 1] 0\n"), std::string::npos) << t;
  }
  {
    a.borderStyle = AnnotationDrawData::borderUnderline;
    AnnotRun r;
    EXPECT_NE(r.run(144, "", a).find("stroke m 10 30 l 50 30\n"), std::string::npos);
  }
  {
    // An appearance without a box ends the drawing: no border either.
    AnnotRun r;
    EXPECT_EQ(drawing(r.run(144, "<< >> rawstream (0 0 m 1 1 l S)", a)), "");
  }
}

TEST(Annotations, NoZoomKeepsTheDeviceSize) {
  AnnotationDrawData a;
  a.flags = AnnotationDrawData::flagNoZoom;
  a.rect[0] = 10, a.rect[1] = 20, a.rect[2] = 30, a.rect[3] = 30;
  AnnotRun r;
  std::string t = r.run(288, "<< /BBox [0 0 20 10] >> rawstream (0 0 m 1 1 l S)", a);
  // 20 x 10 user units at 4x would be 80 x 40 pixels; the form is scaled
  // by 1/4 so that it stays 20 x 10 pixels, from the rectangle's corner.
  EXPECT_NE(t.find("matrix 0.25 0 0 0.25 10 20 "), std::string::npos) << t;
}

}  // namespace
