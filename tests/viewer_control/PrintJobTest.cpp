// The print job over a recording printer: bitmap sheets drawn band by band
// into a grey canvas per sheet, the PostScript decision and pass-through
// escapes, copies, booklets, Cancel and failures. print.pdf fills page k
// with the grey 0.15 k, 38 k out of 255 (tests/data/control/make-print.py).
#include "viewer/control/PrintJob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/textmap/EngineSettings.h"
#include "engine/front/PDFFile.h"
#include "engine/output/postscript/PSOutputDev.h"
#include "engine/raster/splash/SplashRasterBitmap.h"
#include "viewer/control/BuiltinTexts.h"
#include "viewer/control/ControlState.h"
#include "viewer/control/HandleApi.h"
#include "viewer/control/SettingsLoader.h"
#include "platform/Text.h"
#include "tests/postscript/PSJobLimits.h"
#include "tests/support/BrokenPageTrees.h"
#include "tests/support/ScratchFile.h"

using namespace viewctl;

static const std::string printPdf = std::string(PG_TEST_DATA_DIR) + "/control/print.pdf";

// The grey byte a page's fill comes out as.
static int pageGrey(int page) { return (int)(255 * 0.15 * page + 0.5); }

class RecordingPrinter : public PrinterDevice {
 public:
  PrinterMetrics m;
  bool postScript = false;
  bool failStartDoc = false, failStartPage = false, failEndDoc = false;
  std::vector<std::string> events;
  std::vector<std::vector<uint8_t>> escapes;
  std::vector<std::vector<uint8_t>> sheets;  // one grey canvas per page
  std::vector<std::string> pageTexts;
  size_t bands = 0, largestBand = 0;
  int32_t originX = 0, originY = 0;
  std::function<void()> onPump;
  std::function<void()> onBand;  // after each band drawn

  RecordingPrinter() {
    m.resX = m.resY = 300;
    m.physWidth = 1275;
    m.physHeight = 1650;
    m.printWidth = 1200;
    m.printHeight = 1575;
    m.canStretch = true;
  }
  PrinterMetrics metrics() override { return m; }
  bool startDoc(const std::string& name, const std::string&) override {
    events.push_back("startDoc " + name);
    return !failStartDoc;
  }
  bool startPage() override {
    events.push_back("startPage");
    if (failStartPage) return false;
    sheets.emplace_back((size_t)m.printWidth * m.printHeight, 255);
    return true;
  }
  bool endPage() override {
    events.push_back("endPage");
    return true;
  }
  bool endDoc() override {
    events.push_back("endDoc");
    return !failEndDoc;
  }
  void abortDoc() override { events.push_back("abortDoc"); }
  bool postScriptPrinter() override { return postScript; }
  void passthrough(const uint8_t* block, size_t size) override { escapes.emplace_back(block, block + size); }
  void setOrigin(int32_t x, int32_t y) override {
    originX = x;
    originY = y;
  }
  void drawBand(const ControlRect& clip, const ControlRect& dest, const SplashRasterBitmap& band) override {
    ++bands;
    largestBand = std::max(largestBand, (size_t)splashRasterBitmapRowLength(&band) * (size_t)band.height);
    std::vector<uint8_t>& c = sheets.back();
    int32_t dw = dest.right - dest.left, dh = dest.bottom - dest.top;
    if (dw <= 0 || dh <= 0) return;
    for (int32_t y = std::max(dest.top, clip.top); y < std::min(dest.bottom, clip.bottom); ++y) {
      for (int32_t x = std::max(dest.left, clip.left); x < std::min(dest.right, clip.right); ++x) {
        int32_t cx = x + originX, cy = y + originY;
        if (cx < 0 || cy < 0 || cx >= m.printWidth || cy >= m.printHeight) continue;
        uint8_t rgb[3];
        splashRasterBitmapPixel(&band, (int)((int64_t)(x - dest.left) * band.width / dw),
                                (int)((int64_t)(y - dest.top) * band.height / dh), rgb);
        c[(size_t)cy * m.printWidth + cx] = (uint8_t)((rgb[0] + rgb[1] + rgb[2]) / 3);
      }
    }
    if (onBand) onBand();
  }
  void drawFrame(const ControlRect&) override { events.push_back("frame"); }
  void pumpMessages() override {
    if (onPump) onPump();
  }
  void setPageText(const std::string& text) override { pageTexts.push_back(text); }

  int grey(size_t sheet, double fx, double fy) const {
    return sheets[sheet][(size_t)(fy * m.printHeight) * m.printWidth + (size_t)(fx * m.printWidth)];
  }
  // The page whose grey is at the point (0 for white or anything else).
  int pageAt(size_t sheet, double fx, double fy) const {
    int g = grey(sheet, fx, fy);
    for (int p = 1; p <= 5; ++p)
      if (std::abs(g - pageGrey(p)) <= 3) return p;
    return 0;
  }
  std::vector<std::string> eventsOf(const char* prefix) const {
    std::vector<std::string> v;
    for (auto& e : events)
      if (e.rfind(prefix, 0) == 0) v.push_back(e);
    return v;
  }
};

// The PostScript job as the printer receives it: the escapes' bytes joined.
static std::string joinEscapes(const RecordingPrinter& p) {
  std::string ps;
  for (const auto& e : p.escapes) ps.append(reinterpret_cast<const char*>(e.data()) + 2, e.size() - 2);
  return ps;
}

static size_t countOf(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + what.size())) ++n;
  return n;
}

class PrintJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!theEngineSettings) loadEngineSettings(nullptr);
    doc = pdfOpenDocument(printPdf.c_str(), nullptr, nullptr);
    ASSERT_NE(nullptr, doc);
    doc->startRendering(255, 255, 255);
    settings.labels = documentPageLabels(doc);
    settings.printFlags = printFlagBitmap;
    controlState().printCancelRequested = false;
  }
  void TearDown() override {
    controlState().printCancelRequested = false;
    pdfCloseDocument(doc);
  }
  // Parses the texts as the print command does and runs the job.
  PrintJobResult run(const std::string& range, const std::string& sheetsText, int copies = 1) {
    settings.rangeText = range;
    request.pageList = parsePageRange(settings);
    settings.sheetsText =
        sheetsText.empty() ? "1-" + std::to_string(countSheets(settings, (int32_t)request.pageList.size()))
                           : sheetsText;
    request.sheetList = parseBookletSheets(settings, (int32_t)request.pageList.size());
    request.copies = copies;
    request.docName = "print";
    return printJob(printer, doc, settings, request);
  }
  DocHandle doc = nullptr;
  PrintJobSettings settings;
  PrintJobRequest request;
  RecordingPrinter printer;
};

TEST_F(PrintJobTest, LabelsComeFromTheDocument) {
  EXPECT_EQ((std::vector<std::string>{"i", "ii", "1", "2", "A-1"}), settings.labels);
}

// Labels that the document writes as UTF-16 text strings are their text,
// so ranges name their pages ("1-3", a quoted "A-1").
TEST(PrintLabelsTest, TextStringLabelsNameTheirPages) {
  if (!theEngineSettings) loadEngineSettings(nullptr);
  DocHandle doc = pdfOpenDocument((std::string(PG_TEST_DATA_DIR) + "/control/text-labels.pdf").c_str(), nullptr, nullptr);
  ASSERT_NE(nullptr, doc);
  PrintJobSettings s;
  s.labels = documentPageLabels(doc);
  EXPECT_EQ((std::vector<std::string>{"1", "2", "3", "A-1", "A-2", platform::ansiFromUtf16(u"\u00e9")}), s.labels);
  s.printOptions = printSubsetAll;
  const struct {
    const char* range;
    std::vector<int32_t> pages;
  } cases[] = {{"1-3", {1, 2, 3}}, {"2", {2}}, {"\"A-1\"-\"A-2\"", {4, 5}}, {"3-\"A-1\"", {3, 4}}, {"4", {}}};
  for (const auto& c : cases) {
    s.rangeText = c.range;
    EXPECT_EQ(c.pages, parsePageRange(s)) << c.range;
  }
  pdfCloseDocument(doc);
}

TEST_F(PrintJobTest, CopiesPrintSheetsInOrder) {
  settings.printOptions = printSubsetAll | printScaleFit | printAutoRotate;
  PrintJobResult r = run("ii-2", "", 2);
  EXPECT_FALSE(r.aborted);
  EXPECT_EQ(6, r.sheetsPrinted);
  ASSERT_EQ(6u, printer.sheets.size());
  std::vector<int> pages;
  for (size_t i = 0; i < printer.sheets.size(); ++i) pages.push_back(printer.pageAt(i, 0.5, 0.5));
  EXPECT_EQ((std::vector<int>{2, 3, 4, 2, 3, 4}), pages);
  EXPECT_EQ((std::vector<std::string>{"ii", "1", "2", "ii", "1", "2"}), printer.pageTexts);
  EXPECT_EQ("endDoc", printer.events.back());
  EXPECT_EQ(1.0f, settings.scale);
}

TEST_F(PrintJobTest, TwoByTwoFillsTheQuarters) {
  settings.printOptions = printSubsetAll | printScaleNUp | printOrderVertical | printPageBorder;
  settings.rows = settings.columns = 2;
  request.frameCells = true;
  // The end label in quotes: it holds "-".
  PrintJobResult r = run("i-\"A-1\"", "");
  EXPECT_EQ(2, r.sheetsPrinted);
  ASSERT_EQ(2u, printer.sheets.size());
  EXPECT_EQ(1, printer.pageAt(0, 0.25, 0.25));
  EXPECT_EQ(2, printer.pageAt(0, 0.25, 0.75));
  EXPECT_EQ(3, printer.pageAt(0, 0.75, 0.25));
  EXPECT_EQ(4, printer.pageAt(0, 0.75, 0.75));
  EXPECT_EQ(5, printer.pageAt(1, 0.25, 0.25));
  EXPECT_EQ(0, printer.pageAt(1, 0.75, 0.75));
  EXPECT_EQ(5u, printer.eventsOf("frame").size());
  EXPECT_EQ((std::vector<std::string>{"i-2", "A-1-A-1"}), printer.pageTexts);
}

TEST_F(PrintJobTest, BookletOfThreePages) {
  settings.printOptions = printSubsetAll | printScaleBooklet | printBookletBoth | printBindLeft;
  settings.rows = 1;
  settings.columns = 2;
  PrintJobResult r = run("i-1", "");
  ASSERT_EQ(2, r.sheetsPrinted);
  // The paper, centred on the printable area: the cells split its width.
  EXPECT_EQ(1, printer.pageAt(0, 0.25, 0.5));
  EXPECT_EQ(0, printer.pageAt(0, 0.75, 0.5));
  EXPECT_EQ(2, printer.pageAt(1, 0.25, 0.5));
  EXPECT_EQ(3, printer.pageAt(1, 0.75, 0.5));
  EXPECT_EQ(-37, printer.originX);
}

TEST_F(PrintJobTest, BandsBoundMemoryAtEveryScale) {
  settings.printOptions = printSubsetAll | printScaleFit;
  request.bandBytes = 64 << 10;
  PrintJobResult r = run("ii", "");
  ASSERT_EQ(1, r.sheetsPrinted);
  EXPECT_EQ(2, printer.pageAt(0, 0.5, 0.5));
  EXPECT_EQ(2, printer.pageAt(0, 0.5, 0.02));
  EXPECT_EQ(2, printer.pageAt(0, 0.5, 0.98));
  EXPECT_GT(printer.bands, 10u);
  EXPECT_LE(printer.largestBand, request.bandBytes);
  // A 600 dpi printer renders at 300 units an inch and stretches by 2; low
  // resolution by 6.
  for (auto [flags, scale] : {std::pair<uint16_t, float>{printFlagBitmap, 2.0f}, {printFlagBitmap | printFlagLowRes, 6.0f}}) {
    RecordingPrinter p600;
    p600.m.resX = p600.m.resY = 600;
    p600.m.physWidth = p600.m.printWidth = 1200;
    p600.m.physHeight = p600.m.printHeight = 1600;
    settings.printFlags = flags;
    PrintJobResult r600 = printJob(p600, doc, settings, request);
    EXPECT_EQ(1, r600.sheetsPrinted);
    EXPECT_EQ(scale, settings.scale);
    EXPECT_EQ(2, p600.pageAt(0, 0.5, 0.5));
    EXPECT_LE(p600.largestBand, request.bandBytes);
  }
}

TEST_F(PrintJobTest, CancelStopsBetweenSheets) {
  settings.printOptions = printSubsetAll | printScaleFit;
  int pumps = 0;
  printer.onPump = [&] {
    if (++pumps == 2) controlState().printCancelRequested = true;
  };
  PrintJobResult r = run("i;ii;1;2;\"A-1\"", "");
  EXPECT_FALSE(r.aborted);
  EXPECT_EQ(2, r.sheetsPrinted);
  EXPECT_EQ(2u, printer.eventsOf("startPage").size());
  EXPECT_EQ("endDoc", printer.events.back());
  // The flag is the job's: rendering did not consume it.
  EXPECT_TRUE(controlState().printCancelRequested.load());
}

// Cancel pressed while a page is drawn: no band after the one that was
// being drawn; the sheet ends with what it has and the job ends well-formed.
TEST_F(PrintJobTest, CancelBetweenBandsEndsTheSheet) {
  settings.printOptions = printSubsetAll | printScaleFit;
  request.bandBytes = 64 << 10;
  printer.onBand = [&] {
    if (printer.bands == 2) controlState().printCancelRequested = true;
  };
  PrintJobResult r = run("i-ii", "");
  EXPECT_FALSE(r.aborted);
  EXPECT_EQ(2u, printer.bands);
  EXPECT_EQ(1, r.sheetsPrinted);
  EXPECT_EQ((std::vector<std::string>{"startDoc print", "startPage", "endPage", "endDoc"}), printer.events);
  // The top of the page is drawn, the rest of the sheet stays paper.
  ASSERT_EQ(1u, printer.sheets.size());
  // (Two bands of 64 KiB are about 36 of the sheet's 1575 rows.)
  EXPECT_EQ(1, printer.pageAt(0, 0.5, 0.016));
  EXPECT_EQ(0, printer.pageAt(0, 0.5, 0.1));
  EXPECT_EQ(0, printer.pageAt(0, 0.5, 0.9));
}

TEST_F(PrintJobTest, FailedPageAborts) {
  settings.printOptions = printSubsetAll | printScaleFit;
  printer.failStartPage = true;
  PrintJobResult r = run("i-ii", "");
  EXPECT_TRUE(r.aborted);
  EXPECT_FALSE(r.message.empty());
  EXPECT_EQ("abortDoc", printer.events.back());
  EXPECT_TRUE(printer.eventsOf("endDoc").empty());
}

// The spooler refusing the job at its start or at its end: the result
// says which (the print command tells the user), in bitmap and PostScript.
TEST_F(PrintJobTest, SpoolerRefusalsAreReported) {
  settings.printOptions = printSubsetAll | printScaleFit;
  for (bool postScript : {false, true}) {
    SCOPED_TRACE(postScript);
    printer = RecordingPrinter();
    printer.postScript = postScript;
    settings.printFlags = postScript ? printFlagsDefault : printFlagBitmap;
    printer.failStartDoc = true;
    PrintJobResult r = run("i-ii", "");
    EXPECT_FALSE(r.started);
    EXPECT_FALSE(r.delivered);
    EXPECT_EQ(0, r.sheetsPrinted);
    EXPECT_EQ((std::vector<std::string>{"startDoc print"}), printer.events);

    printer = RecordingPrinter();
    printer.postScript = postScript;
    printer.failEndDoc = true;
    r = run("i-ii", "");
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.aborted);
    EXPECT_FALSE(r.delivered);
    EXPECT_EQ("endDoc", printer.events.back());

    printer.failEndDoc = false;
    printer.events.clear();
    EXPECT_TRUE(run("i-ii", "").delivered);
  }
}

TEST_F(PrintJobTest, PostScriptJobIsOneSpoolerPage) {
  settings.printOptions = printSubsetAll | printScaleNUp | printOrderHorizontal;
  settings.rows = settings.columns = 2;
  settings.printFlags = printFlagsDefault;
  printer.postScript = true;
  PrintJobResult r = run("i-2", "", 2);
  EXPECT_FALSE(r.aborted);
  EXPECT_EQ(2, r.sheetsPrinted);
  EXPECT_EQ((std::vector<std::string>{"startDoc print", "startPage", "endPage", "endDoc"}), printer.events);
  EXPECT_EQ(0u, printer.bands);
  // The device's job went out in well-formed escapes, a whole document.
  ASSERT_FALSE(printer.escapes.empty());
  for (auto& e : printer.escapes) EXPECT_EQ(e.size() - 2, (size_t)(e[0] | e[1] << 8));
  const std::string ps = joinEscapes(printer);
  EXPECT_EQ(0u, ps.rfind("%!PS-Adobe-3.0", 0)) << ps.substr(0, 200);
  EXPECT_EQ(2u, countOf(ps, "showpage"));
  EXPECT_NE(std::string::npos, ps.find("%%EOF"));
}

TEST(PrintPassthroughTest, BlocksAndSplits) {
  RecordingPrinter p;
  writePostScriptPassthrough(p, "abc\n", 4);
  ASSERT_EQ(1u, p.escapes.size());
  EXPECT_EQ((std::vector<uint8_t>{5, 0, 'a', 'b', 'c', '\r', '\n'}), p.escapes[0]);
  p.escapes.clear();
  std::string big(70000, 'x');
  big.back() = '\n';
  writePostScriptPassthrough(p, big.data(), big.size());
  ASSERT_EQ(2u, p.escapes.size());
  EXPECT_EQ(65537u, p.escapes[0].size());
  EXPECT_EQ(0xFF, p.escapes[0][0]);
  EXPECT_EQ(0xFF, p.escapes[0][1]);
  EXPECT_EQ(70001u - 65535u + 2u, p.escapes[1].size());
  EXPECT_EQ('\n', p.escapes[1].back());
  EXPECT_EQ('\r', p.escapes[1][p.escapes[1].size() - 2]);
  p.escapes.clear();
  writePostScriptPassthrough(p, "", 0);
  EXPECT_TRUE(p.escapes.empty());
}

TEST(PrintPassthroughTest, PostScriptOrBitmaps) {
  if (!theEngineSettings) loadEngineSettings(nullptr);
  struct Case {
    const char* name;
    bool postScript, toFile;
    const char* port;
    uint16_t flags, expected;
    int level;  // -1: not set
  } cases[] = {
      {"not a PostScript printer", false, false, "LPT1:", 0xF22, 0xF01, -1},
      {"print to file", true, true, "LPT1:", 0xF22, 0xF09, -1},
      {"FILE: port", true, false, "FILE:", 0xF26, 0xF0D, -1},
      {"bitmap asked", true, false, "LPT1:", 0x0F23, 0x0F23, -1},
      {"level 1, no fonts", true, false, "LPT1:", 0x12, 0x12, 0},
      {"level 3", true, false, "LPT1:", 0x42, 0x42, 4},
      {"default level 2", true, false, "LPT1:", 0xF22, 0xF22, 2},
      {"1 and 3 give 2", true, false, "LPT1:", 0x52, 0x52, 2},
      {"separable level 3", true, false, "LPT1:", 0xC2, 0xC2, 5},
      {"no options given", true, false, "LPT1:", 0x4, 0xF06, 2},
  };
  for (const Case& c : cases) {
    RecordingPrinter p;
    p.postScript = c.postScript;
    theEngineSettings->setPsLevel(-7);
    EXPECT_EQ(c.expected, preparePostScriptOutput(p, c.toFile, c.port, false, c.flags)) << c.name;
    if (c.level >= 0) {
      EXPECT_EQ(c.level, theEngineSettings->getPsLevel()) << c.name;
    }
  }
}

TEST_F(PrintJobTest, ProducerTextReachesThePostScriptHeader) {
  psSetProducerText("Test maker");
  psSetProducerText("bad\ntext");        // refused: it would end the comment line
  psSetProducerText("fourteen bytes");   // refused: too long
  settings.printOptions = printSubsetAll | printScaleFit;
  printer.postScript = true;
  settings.printFlags = preparePostScriptOutput(printer, false, "LPT1:", false, printFlagsDefault);
  run("i", "");
  std::string ps;
  for (const auto& e : printer.escapes) ps.append(reinterpret_cast<const char*>(e.data()) + 2, e.size() - 2);
  EXPECT_NE(std::string::npos, ps.find("% Produced by Test maker 2.00\n")) << ps.substr(0, 120);
  revealBuiltinTexts();
  psSetProducerText(builtinProducerText());
}

TEST(PrintBuiltinTextsTest, PlainOnceRevealed) {
  revealBuiltinTexts();
  revealBuiltinTexts();  // a second start-up changes nothing
  EXPECT_EQ("Pagora engine", std::string(builtinProducerText()));
  EXPECT_EQ(producerTextSize, std::strlen(builtinProducerText()) + 1);
  EXPECT_EQ(copyrightTextSize, std::strlen(builtinCopyrightText()) + 1);
}

#ifndef _WIN32
// A sheet of a PostScript job rendered by gs -dSAFER, grey at 36 dpi; the
// job is also checked against the limits of every interpreter.
struct GsPage {
  int w = 0, h = 0;
  std::string px;
  int pageAt(double fx, double fy) const {
    int g = (unsigned char)px[(size_t)(fy * h) * w + (size_t)(fx * w)];
    if (g > 250) return 0;
    for (int p = 1; p <= 5; ++p)
      if (std::abs(g - pageGrey(p)) <= 4) return p;
    return -1;
  }
};

static std::vector<GsPage> renderPostScript(const std::string& ps, std::string* messages) {
  for (const std::string& problem : pstest::checkJobLimits(ps)) ADD_FAILURE() << problem;
  const std::string dir = scratchDir();
  const std::string job = dir + "job.ps";
  FILE* f = std::fopen(job.c_str(), "wb");
  std::fwrite(ps.data(), 1, ps.size(), f);
  std::fclose(f);
  std::string command = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r36 -sOutputFile='" + dir +
                        "sheet-%d.pgm' '" + job + "' 2>&1 </dev/null";
  FILE* p = popen(command.c_str(), "r");
  char buf[4096];
  size_t n;
  while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0) messages->append(buf, n);
  if (!p || pclose(p) != 0) messages->append("gs failed");
  std::vector<GsPage> pages;
  for (int i = 1;; ++i) {
    std::string name = dir + "sheet-" + std::to_string(i) + ".pgm";
    FILE* in = std::fopen(name.c_str(), "rb");
    if (!in) break;
    std::string data;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) data.append(buf, n);
    std::fclose(in);
    std::remove(name.c_str());
    // "P5", comments, width, height, 255, one white-space byte, pixels.
    GsPage page;
    size_t pos = 2;
    int fields[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
      while (pos < data.size() && (isspace((unsigned char)data[pos]) || data[pos] == '#')) {
        if (data[pos] == '#') pos = data.find('\n', pos);
        ++pos;
      }
      fields[k] = std::atoi(data.c_str() + pos);
      while (pos < data.size() && !isspace((unsigned char)data[pos])) ++pos;
    }
    page.w = fields[0];
    page.h = fields[1];
    page.px = data.substr(pos + 1, (size_t)page.w * page.h);
    if (page.px.size() == (size_t)page.w * page.h) pages.push_back(page);
  }
  std::remove(job.c_str());
  return pages;
}

TEST_F(PrintJobTest, PostScriptPassThroughRendersEveryCell) {
  if (system("gs --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Ghostscript";
  settings.printOptions = printSubsetAll | printScaleNUp | printOrderHorizontal | printPageBorder;
  settings.rows = settings.columns = 2;
  printer.postScript = true;
  settings.printFlags = preparePostScriptOutput(printer, false, "LPT1:", false, printFlagsDefault);
  request.frameCells = true;
  PrintJobResult r = run("i-\"A-1\"", "", 2);
  ASSERT_FALSE(r.aborted);
  ASSERT_EQ(4, r.sheetsPrinted);
  std::string ps = joinEscapes(printer);
  ASSERT_EQ(0u, ps.rfind("%!PS-Adobe-3.0", 0)) << ps.substr(0, 200);
  // Every line ends in CR LF where a block ended in LF; nothing else is
  // added between blocks.
  EXPECT_NE(std::string::npos, ps.find("%%EOF\r\n"));
  std::string messages;
  std::vector<GsPage> sheets = renderPostScript(ps, &messages);
  EXPECT_EQ("", messages);
  ASSERT_EQ(4u, sheets.size());
  // Copies collate: sheets 1, 2, 1, 2; the top row first, as on paper.
  for (int copy = 0; copy < 2; ++copy) {
    const GsPage& a = sheets[(size_t)copy * 2];
    const GsPage& b = sheets[(size_t)copy * 2 + 1];
    EXPECT_EQ(1, a.pageAt(0.25, 0.25)) << copy;
    EXPECT_EQ(2, a.pageAt(0.75, 0.25)) << copy;
    EXPECT_EQ(3, a.pageAt(0.25, 0.75)) << copy;  // landscape page 3, centred
    EXPECT_EQ(4, a.pageAt(0.75, 0.75)) << copy;
    EXPECT_EQ(5, b.pageAt(0.25, 0.25)) << copy;
    EXPECT_EQ(0, b.pageAt(0.75, 0.75)) << copy;
  }

  // Cancel after the first sheet: a shorter job, still a whole document.
  RecordingPrinter cancelled;
  cancelled.postScript = true;
  cancelled.onPump = [] { controlState().printCancelRequested = true; };
  r = printJob(cancelled, doc, settings, request);
  EXPECT_FALSE(r.aborted);
  EXPECT_EQ(1, r.sheetsPrinted);
  ps = joinEscapes(cancelled);
  EXPECT_NE(std::string::npos, ps.find("%%Trailer"));
  EXPECT_NE(std::string::npos, ps.find("%%EOF"));
  messages.clear();
  sheets = renderPostScript(ps, &messages);
  EXPECT_EQ("", messages);
  ASSERT_EQ(1u, sheets.size());
  EXPECT_EQ(1, sheets[0].pageAt(0.25, 0.25));
}
// The print command over documents whose page tree counts more pages than
// it delivers: the pages that cannot be had are left out of their sheets
// (their size cannot be read), the job runs to its end in both ways of
// printing, and the PostScript job is whole: gs draws page 1's sheet alone,
// and an empty sheet for a range of such pages only (as the bitmap job
// does), also in the EPS mode of a caller that gives no PostScript options
// (its header reads the range's first page).
TEST_F(PrintJobTest, PagesTheTreeCannotDeliver) {
  if (system("gs --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Ghostscript";
  struct Way {
    bool ps;
    uint16_t callerFlags;
  };
  for (const BrokenPageTree& tree : brokenPageTrees()) {
    const std::string path = tree.saveIn(scratchDir());
    ASSERT_FALSE(path.empty());
    DocHandle broken = pdfOpenDocument(path.c_str(), nullptr, nullptr);
    ASSERT_NE(nullptr, broken);
    broken->startRendering(255, 255, 255);
    for (const Way way : {Way{false, printFlagsDefault}, Way{true, printFlagsDefault}, Way{true, printFlagPostScript}}) {
      for (int first : {1, 2}) {
        SCOPED_TRACE(std::string(tree.name) + (way.ps ? ", PostScript " : ", bitmaps ") +
                     std::to_string(way.callerFlags) + ", from page " + std::to_string(first));
        RecordingPrinter p;
        p.postScript = way.ps;
        PrintJobSettings s;
        s.labels = documentPageLabels(broken);
        s.printOptions = printSubsetAll | printScaleNUp | printOrderHorizontal;
        s.rows = 1;
        s.columns = 2;
        s.printFlags = way.ps ? preparePostScriptOutput(p, false, "LPT1:", false, printFlagsDefault)
                              : (uint16_t)printFlagBitmap;
        s.rangeText = std::to_string(first) + "-" + std::to_string(tree.counted);
        PrintJobRequest req;
        req.callerFlags = way.callerFlags;
        req.pageList = parsePageRange(s);
        ASSERT_EQ((size_t)(tree.counted - first + 1), req.pageList.size());
        s.sheetsText = "1-" + std::to_string(countSheets(s, (int32_t)req.pageList.size()));
        req.sheetList = parseBookletSheets(s, (int32_t)req.pageList.size());
        req.docName = "broken";
        PrintJobResult r = printJob(p, broken, s, req);
        EXPECT_FALSE(r.aborted);
        EXPECT_EQ("endDoc", p.events.back());
        if (!way.ps) {
          // Page 1's blue square, grey 85 on the canvas.
          ASSERT_FALSE(p.sheets.empty());
          const auto blue = std::count_if(p.sheets[0].begin(), p.sheets[0].end(), [](uint8_t g) { return g > 80 && g < 90; });
          if (first == 1) EXPECT_GT(blue, 0);
          else EXPECT_EQ(0, blue);
          continue;
        }
        std::string messages;
        std::vector<GsPage> sheets = renderPostScript(joinEscapes(p), &messages);
        EXPECT_EQ("", messages);
        // A sheet that holds only pages that cannot be had comes out empty,
        // as in a bitmap job, so the page count the job announced holds.
        const bool eps = !(way.callerFlags & printFlagPsOptions);
        if (eps) {
          EXPECT_EQ(1u, sheets.size());
          continue;
        }
        const std::string job = joinEscapes(p);
        EXPECT_EQ(req.sheetList.size(), sheets.size());
        EXPECT_NE(std::string::npos, job.find("%%Pages: " + std::to_string(req.sheetList.size()) + "\n"));
        EXPECT_EQ(req.sheetList.size(), countOf(job, "%%Page: "));
      }
    }
    pdfCloseDocument(broken);
  }
}
#endif
