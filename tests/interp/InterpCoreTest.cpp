/*
 * Tests of the content interpreter core: the operator lookup table and operand type checks, the
 * default behaviour of the OutputDev base class, and whole content runs. FormRun parses a
 * resources dictionary, builds a form interpreter over it and feeds it parsed content streams;
 * RecordingOutputDev turns each device call into a line of text, so most tests compare that trace
 * or count its lines by prefix with countLines. Device subclasses further down re-enter the
 * interpreter from inside strokePath through runNested, to test nesting limits, state pairing
 * across nested runs and unwinding on a memory failure.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/core/base/GMem.h"
#include "engine/graphics/ContentInterpreter.h"
#include "engine/graphics/GfxColorSpace.h"
#include "engine/graphics/GfxImageColorTable.h"
#include "engine/graphics/GfxPattern.h"
#include "tests/graphics/ObjectText.h"
#include "tests/interp/RecordingOutputDev.h"

namespace {

// Page box shared by every interpreter built here.
const PdfRect kBox{0, 0, 100, 100};

// A content stream object over the given bytes.
PdfObject contentStream(const std::string& content) {
  // The caller owns the returned object and must release it; a parse failure only records a test
  // failure and still returns the object.
  PdfObject obj;
  EXPECT_TRUE(parseContentStream(content, &obj));
  return obj;
}

// Counts lines that start with prefix; a last line without a newline is still checked. For example
// "flush\nx\nflush" with prefix "flush" gives 2, and an empty prefix counts every line.
int countLines(const std::string& trace, const std::string& prefix) {
  int n = 0;
  size_t pos = 0;
  while (pos < trace.size()) {
    size_t end = trace.find('\n', pos);
    if (trace.compare(pos, prefix.size(), prefix) == 0) ++n;
    pos = end == std::string::npos ? trace.size() : end + 1;
  }
  return n;
}

// The names are listed in strcmp order, so the loop proves the table is sorted, has every operator
// and keeps its rows next to each other.
TEST(OperatorTable, SortedCompleteAndFound) {
  const char* names[] = {"\"", "'",  "B",  "B*", "BDC", "BI", "BMC", "BT", "BX", "CS", "DP", "Do", "EI",
                         "EMC", "ET", "EX", "F",  "G",   "ID", "J",   "K",  "M",  "MP", "Q",  "RG", "S",
                         "SC", "SCN", "T*", "TD", "TJ", "TL", "Tc",  "Td", "Tf", "Tj", "Tm", "Tr", "Ts",
                         "Tw", "Tz", "W",  "W*", "b",  "b*", "c",   "cm", "cs", "d",  "d0", "d1", "f",
                         "f*", "g",  "gs", "h",  "i",  "j",  "k",   "l",  "m",  "n",  "q",  "re", "rg",
                         "ri", "s",  "sc", "scn", "sh", "v", "w",   "y"};
  // Guards the list itself so that a dropped or added name fails here instead of passing silently.
  ASSERT_EQ(sizeof(names) / sizeof(names[0]), 73u);
  const OperatorTableEntry* prev = nullptr;
  for (const char* name : names) {
    const OperatorTableEntry* op = ContentInterpreter::findOperator(name);
    ASSERT_NE(op, nullptr) << name;
    EXPECT_STREQ(op->name, name);
    if (prev) {
      EXPECT_LT(strcmp(prev->name, op->name), 0);
    }
    // On the first pass prev is null and op is compared with itself.
    EXPECT_EQ(op, prev ? prev + 1 : op) << "rows are contiguous in name order";
    prev = op;
  }
  // The misses include the empty name, extensions of real names ("BDCX", "Tf*") and names past the
  // table's end ("zz", "xyz").
  for (const char* missing : {"", "A", "BDCX", "xyz", "zz", "\x01", "Tf*"})
    EXPECT_EQ(ContentInterpreter::findOperator(missing), nullptr) << missing;
  const OperatorTableEntry* tf = ContentInterpreter::findOperator("Tf");
  EXPECT_EQ(tf->operandCount, 2);
  EXPECT_EQ(tf->operandTypes[0], operandName);
  EXPECT_EQ(tf->operandTypes[1], operandNumber);
  const OperatorTableEntry* scn = ContentInterpreter::findOperator("scn");
  // The test requires a negative count for scn, with operandSCN in the 33rd type slot.
  EXPECT_EQ(scn->operandCount, -33);
  EXPECT_EQ(scn->operandTypes[32], operandSCN);
}

TEST(OperatorTable, OperandTypes) {
  const struct {
    const char* text;
    // For example "7" matches int, number and scn, "/N" matches name, props and scn, and null
    // matches no column at all, not even the last.
    bool accepts[9];  // bool int number string name array props scn none
  } cases[] = {
      {"true", {1, 0, 0, 0, 0, 0, 0, 0, 0}},  {"7", {0, 1, 1, 0, 0, 0, 0, 1, 0}},
      {"2.5", {0, 0, 1, 0, 0, 0, 0, 1, 0}},   {"(s)", {0, 0, 0, 1, 0, 0, 0, 0, 0}},
      {"/N", {0, 0, 0, 0, 1, 0, 1, 1, 0}},    {"[1]", {0, 0, 0, 0, 0, 1, 0, 0, 0}},
      {"<< >>", {0, 0, 0, 0, 0, 0, 1, 0, 0}}, {"null", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    PdfObject obj;
    ASSERT_TRUE(parseObjectText(c.text, &obj)) << c.text;
    for (int t = 0; t < 9; ++t)
      EXPECT_EQ(ContentInterpreter::operandMatches(&obj, t), c.accepts[t]) << c.text << " type " << t;
    obj.release();
  }
}

// Implements only the three query methods, so every other call exercises the OutputDev defaults.
class QuestionsOnly : public OutputDev {
public:
  bool isTopDown() override { return false; }
  bool wantsCharByChar() override { return false; }
  bool runsType3Glyphs() override { return false; }
};

TEST(OutputDevDefaults, CoordinateConversion) {
  QuestionsOnly dev;
  // Scale 2, y flipped, translation -10.7 and 200: user (5, 0) lands on device (-0.7, 200).
  const double m[6] = {2, 0, 0, -2, -10.7, 200};
  dev.setDefaultMatrix(m);
  int dx, dy;
  dev.userToDevice(5, 0, &dx, &dy);  // device x -0.7: (-0.7 + 0.5) toward zero
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 200);
  // Coordinates beyond the int range clamp instead of overflowing.
  dev.userToDevice(1e300, -1e300, &dx, &dy);
  EXPECT_EQ(dx, 2147483647);
  double ux, uy;
  // The inverse: x = (-0.7 + 10.7) / 2 = 5 and y = (190 - 200) / -2 = 5.
  dev.deviceToUser(-0.7, 190, &ux, &uy);
  EXPECT_NEAR(ux, 5, 1e-9);
  EXPECT_NEAR(uy, 5, 1e-9);
  // With a singular matrix, deviceToUser gives (0, 0) instead of dividing by zero.
  const double singular[6] = {0, 0, 0, 0, 3, 4};
  dev.setDefaultMatrix(singular);
  dev.deviceToUser(1, 1, &ux, &uy);
  EXPECT_EQ(ux, 0);
  EXPECT_EQ(uy, 0);
}

// Appends a short tag per state-change callback so the test can check their order; "font" has no
// trailing space because it comes last.
class RefreshOrder : public QuestionsOnly {
public:
  std::string calls;
  void onLineDashChange(GfxGraphicsState*) override { calls += "dash "; }
  void onFlatnessChange(GfxGraphicsState*) override { calls += "flat "; }
  void onLineJoinChange(GfxGraphicsState*) override { calls += "join "; }
  void onLineCapChange(GfxGraphicsState*) override { calls += "cap "; }
  void onMiterLimitChange(GfxGraphicsState*) override { calls += "miter "; }
  void onLineWidthChange(GfxGraphicsState*) override { calls += "width "; }
  void onStrokeAdjustChange(GfxGraphicsState*) override { calls += "sa "; }
  void onFillColorSpaceChange(GfxGraphicsState*) override { calls += "fcs "; }
  void onFillColorChange(GfxGraphicsState*) override { calls += "fc "; }
  void onStrokeColorSpaceChange(GfxGraphicsState*) override { calls += "scs "; }
  void onStrokeColorChange(GfxGraphicsState*) override { calls += "sc "; }
  void onBlendModeChange(GfxGraphicsState*) override { calls += "bm "; }
  void onFillOpacityChange(GfxGraphicsState*) override { calls += "fo "; }
  void onStrokeOpacityChange(GfxGraphicsState*) override { calls += "so "; }
  void onFillOverprintChange(GfxGraphicsState*) override { calls += "fop "; }
  void onStrokeOverprintChange(GfxGraphicsState*) override { calls += "sop "; }
  void onTransferChange(GfxGraphicsState*) override { calls += "tr "; }
  void onFontChange(GfxGraphicsState*) override { calls += "font"; }
};

TEST(OutputDevDefaults, RefreshAllStateOrderAndPageCalls) {
  // Only constructing a page interpreter and destroying it at the end of the block; the
  // constructor alone must report every state item once, in this order.
  RefreshOrder dev;
  { ContentInterpreter ci(nullptr, &dev, 1, nullptr, 72, 72, &kBox, nullptr, 0, 7, nullptr, nullptr); }
  EXPECT_EQ(dev.calls, "dash flat join cap miter width sa fcs fc scs sc bm fo so fop sop tr font");
  // The default matrix of a bottom-up device at 72 dpi is the identity.
  EXPECT_EQ(dev.defaultMatrix()[3], 1);
}

TEST(OutputDevDefaults, InlineImagesAreConsumedAndMasksIgnored) {
  std::string data(64, 'x');
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data.data());
  QuestionsOnly dev;
  {
    MemStream s(bytes, 0, 64, nullptr);
    dev.paintStencilMask(nullptr, nullptr, &s, 9, 3, false, true);  // 3 rows of 2 bytes
    EXPECT_EQ(s.position(), 6);
  }
  {
    MemStream s(bytes, 0, 64, nullptr);
    // With the inline flag false the default leaves the data for its owner and reads nothing.
    dev.paintStencilMask(nullptr, nullptr, &s, 9, 3, false, false);  // not inline: untouched
    EXPECT_EQ(s.position(), 0);
  }
  {
    MemStream s(bytes, 0, 64, nullptr);
    GfxImageColorTable table(4, (const std::vector<double>*)nullptr, new GfxDeviceRGBColorSpace());
    dev.paintImage(nullptr, nullptr, &s, 3, 2, &table, nullptr, true);  // 2 rows of ceil(36/8) = 5
    EXPECT_EQ(s.position(), 10);
  }
  {
    MemStream s(bytes, 0, 64, nullptr);
    GfxImageColorTable table(8, (const std::vector<double>*)nullptr, new GfxDeviceGrayColorSpace());
    // A 1,000,000 by 1,000,000 grey image would need 10^12 bytes; the default reads to the end of
    // the 64 and stops without error.
    dev.paintImage(nullptr, nullptr, &s, 1000000, 1000000, &table, nullptr, true);  // stops at the end
    EXPECT_EQ(s.position(), 64);
  }
}

// Runs content through a form interpreter into a recording device.
struct FormRun {
  // Device built for the print purpose; its trace is what the tests read.
  RecordingOutputDev dev{outputPurposePrint};
  PdfObject resources;
  ContentInterpreter* ci = nullptr;
  explicit FormRun(const std::string& res = "<< >>", AbortCallback cb = nullptr, void* data = nullptr) {
    EXPECT_TRUE(parseObjectText(res, &resources));
    // Built after the resources are parsed because it keeps their dictionary; the destructor
    // deletes it before releasing them.
    ci = new ContentInterpreter(nullptr, &dev, resources.dictValue(), &kBox, nullptr, cb, data);
  }
  ~FormRun() {
    delete ci;
    resources.release();
  }
  void run(const std::string& content) {
    PdfObject obj = contentStream(content);
    ci->runContents(&obj, true);
    obj.release();
  }
};

// Shared by both callbacks and reset before each run.
int abortCalls = 0;
int abortAtOnce(void*) {
  ++abortCalls;
  return 1;
}
int neverAbort(void*) {
  ++abortCalls;
  return 0;
}

// With 30 commands the callback is asked after commands 11 and 22, not at the end; when it answers
// 1 the 11th command has already run and nothing after it does.
TEST(ContentRun, AbortIsAskedEveryElevenCommands) {
  std::string content;
  for (int i = 0; i < 30; ++i) content += "1 w ";
  {
    abortCalls = 0;
    FormRun run("<< >>", abortAtOnce);
    run.run(content);
    EXPECT_EQ(countLines(run.dev.trace(), "lineWidth"), 11);
    EXPECT_EQ(abortCalls, 1);
  }
  {
    abortCalls = 0;
    FormRun run("<< >>", neverAbort);
    run.run(content);
    EXPECT_EQ(countLines(run.dev.trace(), "lineWidth"), 30);
    EXPECT_EQ(abortCalls, 2);  // at 11 and 22
  }
}

// 20,001 commands give one flush at 20,000 and one at the end of the run; an empty run gives none.
TEST(ContentRun, FlushEvery20000Commands) {
  std::string content;
  for (int i = 0; i < 20001; ++i) content += "n ";
  FormRun run;
  run.run(content);
  EXPECT_EQ(countLines(run.dev.trace(), "flush"), 2);  // the periodic one and the end of the run
  run.dev.clear();
  run.run("");
  EXPECT_EQ(countLines(run.dev.trace(), "flush"), 0);
}

// The streams of an array run as one text, so the path begun in the first is stroked by the S in
// the second; one non-stream element makes the whole array draw nothing.
TEST(ContentRun, ContentArraysNeedStreamsOnly) {
  FormRun run;
  PdfObject s1 = contentStream("0 0 m 1 1 l");
  PdfObject s2 = contentStream(" S");
  PdfObject arr;
  arr.makeArray(nullptr);
  arr.arrayAppend(&s1);
  arr.arrayAppend(&s2);
  run.ci->runContents(&arr, true);
  EXPECT_EQ(countLines(run.dev.trace(), "stroke m 0 0 l 1 1"), 1);
  run.dev.clear();
  PdfObject num;
  num.makeInt(3);
  arr.arrayAppend(&num);
  run.ci->runContents(&arr, true);
  EXPECT_EQ(run.dev.trace(), "");
  arr.release();
}

TEST(ContentRun, PatternNamesKeepOrClearThePattern) {
  FormRun run(
      "<< /Pattern << /P0 << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] "
      "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >> >> >> >> "
      "/ColorSpace << /PR [/Pattern /DeviceRGB] >> >>");
  // A name after a Pattern space selects the shading pattern from the resources.
  run.run("/Pattern cs /P0 scn");
  ASSERT_NE(run.ci->graphicsState()->getFillPattern(), nullptr);
  EXPECT_EQ(run.ci->graphicsState()->getFillPattern()->type(), 2);
  run.run("/Nope scn");  // not found: the pattern stays
  EXPECT_NE(run.ci->graphicsState()->getFillPattern(), nullptr);
  run.run("/Pattern cs /Nope scn");  // cs cleared it
  EXPECT_EQ(run.ci->graphicsState()->getFillPattern(), nullptr);
  // With an underlying RGB space the numbers before the name become the colour in 16.16 fixed
  // point: 0.5 gives 32768 and 1 gives 65536.
  run.run("/PR cs 0.5 1 0 /P0 scn");
  EXPECT_NE(run.ci->graphicsState()->getFillPattern(), nullptr);
  EXPECT_EQ(run.ci->graphicsState()->fillColor.c[0], 32768);
  EXPECT_EQ(run.ci->graphicsState()->fillColor.c[1], 65536);
  // A device grey operator replaces the pattern space and clears the pattern.
  run.run("0 g");
  EXPECT_EQ(run.ci->graphicsState()->getFillPattern(), nullptr);
}

// Repeated device colour operators keep the space object in place; each
// still tells the device of its space and colour, and a change of space
// (CalGray is a subclass of DeviceGray here) reaches the device.
TEST(ContentRun, RepeatedDeviceColoursStillReachTheDevice) {
  FormRun run("<< /ColorSpace << /CG [/CalGray << /WhitePoint [1 1 1] /Gamma 2 >>] >> >>");
  run.run("0.5 g 0.25 g 1 0 0 rg 0 0 1 rg 0.5 g q 0 1 0 rg Q 0.75 g /CG cs 0.5 g 0 0 0 1 k 1 0 0 RG 0 1 0 RG");
  // cs0, cs1, cs2 and cs4 are grey, CalGray, RGB and CMYK; the Q reports its restore and the
  // restored line width but no colour lines, and the run ends with a flush.
  EXPECT_EQ(run.dev.trace(),
            "fillColorSpace cs0\nfillColor cs0 32768\n"
            "fillColorSpace cs0\nfillColor cs0 16384\n"
            "fillColorSpace cs2\nfillColor cs2 65536 0 0\n"
            "fillColorSpace cs2\nfillColor cs2 0 0 65536\n"
            "fillColorSpace cs0\nfillColor cs0 32768\n"
            "saveState\nfillColorSpace cs2\nfillColor cs2 0 65536 0\nrestoreState lineWidth 1\n"
            "fillColorSpace cs0\nfillColor cs0 49152\n"
            "fillColorSpace cs1\nfillColor cs1 0\n"
            "fillColorSpace cs0\nfillColor cs0 32768\n"
            "fillColorSpace cs4\nfillColor cs4 0 0 0 65536\n"
            "strokeColorSpace cs2\nstrokeColor cs2 65536 0 0\n"
            "strokeColorSpace cs2\nstrokeColor cs2 0 65536 0\nflush\n");
  EXPECT_EQ(run.ci->graphicsState()->getFillColorSpace()->kind(), csDeviceCMYK);
  EXPECT_EQ(run.ci->graphicsState()->getStrokeColorSpace()->kind(), csDeviceRGB);
}

// Runs a nested content run from inside every stroke, as a form drawn by
// its own content would.
class Recursing : public RecordingOutputDev {
public:
  // Each stroke runs the nested content, which strokes again, so nesting goes on until runNested
  // refuses at the depth limit.
  ContentInterpreter* ci = nullptr;
  std::string nested;
  int strokes = 0;
  int refused = 0;
  void strokePath(GfxGraphicsState* state) override {
    RecordingOutputDev::strokePath(state);
    ++strokes;
    PdfObject obj = contentStream(nested);
    if (!ci->runNested(&obj, nullptr)) ++refused;
    obj.release();
  }
};

// The nested content opens with three Q that must not pop the outer q, and leaves two q open that
// the end of each nested run must pop.
TEST(ContentRun, NestedRunsAreBoundedAndKeepTheOuterStates) {
  Recursing dev;
  dev.nested = "Q Q Q q q 9 w 0 0 m 1 1 l S";
  {
    ContentInterpreter ci(nullptr, &dev, nullptr, &kBox, nullptr, nullptr, nullptr);
    dev.ci = &ci;
    PdfObject outer = contentStream("q 2 w 0 0 m 1 1 l S 3 w Q");
    ci.runContents(&outer, true);
    outer.release();
    EXPECT_EQ(dev.strokes, 1 + ContentInterpreter::maxFormDepth);
    EXPECT_EQ(dev.refused, 1);
    EXPECT_EQ(ci.formDepth(), 0);
    // The nested runs' extra q were popped, their extra Q never reached
    // the outer q: the outer Q restored the width of before it.
    EXPECT_EQ(ci.stateDepth(), 0);
    EXPECT_EQ(ci.graphicsState()->lineWidth, 1);
  }
  int saves = countLines(dev.trace(), "saveState");
  int restores = countLines(dev.trace(), "restoreState");
  // Every Q notifies, even when it pops nothing: 1 outer + 3 per nested run.
  EXPECT_EQ(saves, 1 + 2 * ContentInterpreter::maxFormDepth);
  // The last term counts the two open q that each nested run pops when it ends.
  EXPECT_EQ(restores, 1 + 3 * ContentInterpreter::maxFormDepth + 2 * ContentInterpreter::maxFormDepth);
}

// A memory failure inside a device call unwinds through nested runs; the
// leak checker of the sanitizer build sees anything left behind.
class FailingOnStroke : public RecordingOutputDev {
public:
  // The first stroke runs nested content whose own stroke throws, so the exception passes through
  // a nested run.
  ContentInterpreter* ci = nullptr;
  std::string nested;
  int strokes = 0;
  void strokePath(GfxGraphicsState*) override {
    // The Release guard frees the nested stream while the exception unwinds.
    if (++strokes > 1) throw GMemException();
    PdfObject obj = contentStream(nested);
    struct Release {
      PdfObject& o;
      ~Release() { o.release(); }
    } hold{obj};
    ci->runNested(&obj, nullptr);
  }
};

TEST(ContentRun, MemoryFailureUnwindsWithoutLeaks) {
  FailingOnStroke dev;
  // The array and string before the path stay on the operand stack when the throw comes, so
  // unwinding must free them.
  dev.nested = "[(held) << /A [1 2] >>] (operands) 0 0 m 1 1 l S";
  bool thrown = false;
  try {
    ContentInterpreter ci(nullptr, &dev, nullptr, &kBox, nullptr, nullptr, nullptr);
    dev.ci = &ci;
    PdfObject outer = contentStream("q <</K [(v)]>> 0 0 m 1 1 l S");
    struct Release {
      PdfObject& o;
      ~Release() { o.release(); }
    } hold{outer};
    ci.runContents(&outer, true);
  } catch (const GMemException&) {
    thrown = true;
  }
  EXPECT_TRUE(thrown);
  // One outer stroke and the nested one that threw.
  EXPECT_EQ(dev.strokes, 2);
}

// Saves beyond maxSaveDepth are skipped and so are the Q that match them: of six Q the first five
// pair with the five skipped q, the sixth pops a real state. That state was saved while the width
// was still 3, so the 7 is gone.
TEST(ContentRun, SaveDepthIsBoundedAndStaysPaired) {
  const int extra = 5;
  std::string content;
  for (int i = 0; i < ContentInterpreter::maxSaveDepth + extra; ++i) content += "q ";
  content += "7 w ";
  for (int i = 0; i < extra + 1; ++i) content += "Q ";
  FormRun run;
  run.run("3 w");
  run.run(content);
  EXPECT_EQ(run.ci->stateDepth(), ContentInterpreter::maxSaveDepth - 1);
  EXPECT_EQ(run.ci->graphicsState()->lineWidth, 3);  // the Q after the skipped ones popped a real state
  EXPECT_EQ(countLines(run.dev.trace(), "saveState"), ContentInterpreter::maxSaveDepth);
  EXPECT_EQ(countLines(run.dev.trace(), "restoreState"), 1);
}

// The trace requires that only the first s with highlight fill on becomes a closed fill; the
// second s still strokes.
TEST(ContentRun, HighlightFillTurnsOneCloseStrokeIntoAFill) {
  FormRun run;
  run.ci->setHighlightFill(true);
  run.run("0 0 m 5 5 l s 1 1 m 2 2 l s");
  EXPECT_EQ(run.dev.trace(), "fill m 0 0 l 5 5 l 0 0 h\nstroke m 1 1 l 2 2 l 1 1 h\nflush\n");
}

}  // namespace
