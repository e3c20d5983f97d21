#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/document/PdfDocument.h"
#include "engine/front/PDFFile.h"
#include "tests/support/LinkedPagesPdf.h"
#include "tests/support/PdfTextWriter.h"
#include "tests/support/ScratchFile.h"

namespace {

const std::string linksPdf = std::string(PG_TEST_DATA_DIR) + "/search/links.pdf";

// Every event as text: "2:2" (page), "3:40,50" (point), "1:path" and so on.
struct Recorder {
  std::vector<std::string> events;
  int answer = 0;
  int notes = 0;
};

int record(int event, void* data, void* userData) {
  Recorder* r = static_cast<Recorder*>(userData);
  std::string e = std::to_string(event) + ":";
  if (event == PDFFile::eventGoToPage) e += std::to_string((intptr_t)data);
  else if (event == PDFFile::eventScroll)
    e += std::to_string(static_cast<int32_t*>(data)[0]) + "," + std::to_string(static_cast<int32_t*>(data)[1]);
  else e += static_cast<const char*>(data);
  // Paths are compared with "/" for either separator (Windows builds join
  // with "\\").
  for (char& c : e)
    if (c == '\\') c = '/';
  r->events.push_back(e);
  return r->answer;
}

class LinkTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(f.open(linksPdf.c_str(), nullptr, nullptr));
    ASSERT_TRUE(f.startRendering(255, 255, 255));
    folder = linksPdf.substr(0, linksPdf.rfind('/'));
  }
  void draw() { ASSERT_TRUE(f.renderPageSlice(1, -1, -1, -1, -1, 0, 72, 72, outputPurposeView, nullptr, nullptr)); }
  // The centre of link box i (user x 20 + 40 i .. + 30, y 200 .. 230) at 72
  // dpi: the CropBox starts at (10, 20) and its top is at 280.
  PagePoint linkPoint(int i) { return PagePoint{1, 72, 0, 25 + 40 * i, 65}; }
  PDFFile f;
  std::string folder;
};

TEST_F(LinkTest, NothingBeforeThePageIsDrawn) {
  EXPECT_EQ(-1, f.getAnnotKindAt(linkPoint(0)));
  EXPECT_EQ(0, f.getLinkCursorAt(linkPoint(0)));
  PDFFile none;
  EXPECT_EQ(0, none.getAnnotKindAt(linkPoint(0)));
}

TEST_F(LinkTest, KindsAndCursors) {
  draw();
  const int cursors[] = {2, 2, 1, 4, 4, 5, 6, -1};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(1, f.getAnnotKindAt(linkPoint(i))) << i;
    EXPECT_EQ(cursors[i], f.getLinkCursorAt(linkPoint(i))) << i;
  }
  const PagePoint note{1, 72, 0, 25, 165}, empty{1, 72, 0, 5, 5};
  EXPECT_EQ(0, f.getAnnotKindAt(note));
  EXPECT_EQ(-1, f.getLinkCursorAt(note));
  EXPECT_EQ(-1, f.getWidgetFieldTypeAt(note));
  EXPECT_EQ(-1, f.getAnnotKindAt(empty));
  EXPECT_EQ(0, f.getLinkCursorAt(empty));
  // Turned by 90 degrees the same link lies elsewhere on the device.
  int dx = 0, dy = 0;
  ASSERT_TRUE(f.userToDevice(1, 72, 90, 35 - 10 + 40 * 5, 215 - 20, &dx, &dy));
  EXPECT_EQ(5, f.getLinkCursorAt(PagePoint{1, 72, 90, dx, dy}));
}

TEST_F(LinkTest, ClickReportsEveryActionKind) {
  draw();
  const struct {
    int link, answer, result;
    std::vector<std::string> events;
  } cases[] = {
      {0, 0, 1, {"2:2", "3:40,50"}},
      {2, 0, 0, {"1:" + folder + "/other.pdf"}},
      {2, 1, 1, {"1:" + folder + "/other.pdf", "2:1"}},
      {3, 0, 1, {"4:notes.txt -v"}},
      {4, 0, 0, {"1:C:/docs/manual.pdf"}},
      {4, 1, 1, {"1:C:/docs/manual.pdf"}},
      {5, 0, 1, {"5:http://example.org/docs/index.html"}},
      {6, 0, 1, {"6:NextPage"}},
      {7, 0, 0, {}},
  };
  for (const auto& c : cases) {
    Recorder r;
    r.answer = c.answer;
    AnnotClickHandlers h{nullptr, record, nullptr, nullptr};
    const PagePoint p = linkPoint(c.link);
    EXPECT_EQ(c.result, f.clickAt(p.page, p.dpi, p.rotation, p.x, p.y, &h, &r)) << c.link;
    EXPECT_EQ(c.events, r.events) << c.link;
  }
}

TEST_F(LinkTest, ScrollPointFollowsResolutionAndNotesGoToTheirHandler) {
  draw();
  Recorder r;
  AnnotClickHandlers h{[](void* ud) { ++static_cast<Recorder*>(ud)->notes; }, record, nullptr, nullptr};
  // At 144 dpi the XYZ point (40, 250) of the 300-point page 2 doubles.
  const PagePoint p = linkPoint(0);
  EXPECT_EQ(1, f.clickAt(1, 144, 0, p.x * 2, p.y * 2, &h, &r));
  EXPECT_EQ((std::vector<std::string>{"2:2", "3:80,100"}), r.events);
  r.events.clear();
  EXPECT_EQ(0, f.clickAt(1, 72, 0, 25, 165, &h, &r));
  EXPECT_EQ(1, r.notes);
  EXPECT_TRUE(r.events.empty());
  EXPECT_EQ(0, f.clickAt(1, 72, 0, 5, 5, &h, &r));
  EXPECT_EQ(0, f.clickAt(1, 72, 0, 25, 165, nullptr, &r));
}

// A two-page document (page 2: 400 points high) whose catalog has the open
// action given.
std::string openActionDocument(const std::string& openAction) {
  PdfTextWriter w;
  w.add("<< /Type /Catalog /Pages 2 0 R" + (openAction.empty() ? "" : " /OpenAction " + openAction) + " >>");
  w.add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  w.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
  w.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>");
  return w.finish();
}

TEST(OpenActionTest, ReportedNeverRun) {
  const struct {
    const char* openAction;
    int result;
    std::vector<std::string> events;
  } cases[] = {
      {"[4 0 R /FitH 300]", 1, {"2:2", "3:0,100"}},
      {"[3 0 R /XYZ 50 150 0]", 1, {"2:1", "3:50,50"}},
      {"[4 0 R /Fit]", 1, {"2:2", "3:0,0"}},
      {"[4 0 R /FitB]", 1, {"2:2", "3:0,0"}},
      {"[4 0 R /FitV 100]", 1, {"2:2", "3:100,0"}},
      {"[4 0 R /FitBV 70]", 1, {"2:2", "3:70,0"}},
      {"[4 0 R /FitBH 250]", 1, {"2:2", "3:0,150"}},
      {"[4 0 R /FitR 50 60 200 300]", 1, {"2:2", "3:50,100"}},
      {"[4 0 R /XYZ null 300 0]", 1, {"2:2", "3:0,100"}},  // left unchanged
      {"[1 /XYZ 50 150 0]", 1, {"2:2", "3:50,250"}},      // a page number, counted from 0
      {"[9 /Fit]", 0, {}},  // no such page: nothing
      {"<< /S /URI /URI (http://example.org/) >>", 1, {"5:http://example.org/"}},
      {"<< /S /Launch /F (setup.exe) >>", 1, {"4:setup.exe"}},
      // Another PDF file: only a name that ends in .pdf, beside the
      // document (@) or at a local path; anything else goes nowhere.
      {"<< /S /Launch /F (report.PDF) >>", 0, {"1:@/report.PDF"}},
      {"<< /S /Launch /F (a.pdf/../calc.exe) >>", 1, {"4:a.pdf/../calc.exe"}},
      {"<< /S /GoToR /F (sub/../b.pdf) /D [0 /Fit] >>", 0, {"1:@/b.pdf"}},
      {"<< /S /GoToR /F (/C/Windows/System32/cmd.exe) /D [0 /Fit] >>", 0, {}},
      {"<< /S /GoToR /F (/srv/share/x.pdf) /D [0 /Fit] >>", 0, {}},
      {"<< /S /Launch /F (//\?\?/UNC/srv/s/x.pdf) >>", 0, {}},
      {"<< /S /GoToR /F (file:x.pdf) /D [0 /Fit] >>", 0, {}},
      {"<< /S /GoToR /F (x.pdf.) /D [0 /Fit] >>", 0, {}},
      {"<< /S /Named /N /LastPage >>", 1, {"6:LastPage"}},
      {"<< /S /JavaScript /JS (app.alert(1)) >>", 0, {}},
      {"", 0, {}},
  };
  for (const auto& c : cases) {
    const std::string doc = openActionDocument(c.openAction);
    const std::string path =
        writeScratchFile("openaction", reinterpret_cast<const uint8_t*>(doc.data()), doc.size());
    ASSERT_FALSE(path.empty());
    PDFFile f;
    ASSERT_TRUE(f.open(path.c_str(), nullptr, nullptr)) << c.openAction;
    Recorder r;
    // Without the raster device there is no view to act on.
    EXPECT_EQ(0, f.performOpenAction(72, 0, record, &r)) << c.openAction;
    ASSERT_TRUE(f.startRendering(255, 255, 255));
    EXPECT_EQ(c.result, f.performOpenAction(72, 0, record, &r)) << c.openAction;
    std::vector<std::string> expected = c.events;
    for (std::string& e : expected)
      if (e.compare(0, 3, "1:@") == 0) e = "1:" + path.substr(0, path.find_last_of("/\\")) + e.substr(3);
    for (std::string& e : expected)
      for (char& ch : e)
        if (ch == '\\') ch = '/';
    EXPECT_EQ(expected, r.events) << c.openAction;
    f.close();
    std::remove(path.c_str());
  }
  PDFFile none;
  Recorder r;
  EXPECT_EQ(0, none.performOpenAction(72, 0, record, &r));
}

// Only the pages drawn last keep their annotation lists; a page drawn long
// ago still answers hit tests and clicks with the links it was drawn with.
TEST(LinkListTest, PagesDrawnLongAgoStillAnswerForTheirLinks) {
  const int pages = 40;
  const std::string doc = linkedPagesPdf(pages, 2);
  const std::string path = writeScratchFile("linklists", reinterpret_cast<const uint8_t*>(doc.data()), doc.size());
  ASSERT_FALSE(path.empty());
  PDFFile f;
  ASSERT_TRUE(f.open(path.c_str(), nullptr, nullptr));
  ASSERT_TRUE(f.startRendering(255, 255, 255));
  for (int p = 1; p <= pages; ++p)
    ASSERT_TRUE(f.renderPageSlice(p, 0, 0, 8, 8, 0, 72, 72, outputPurposeView, nullptr, nullptr)) << p;
  // Link 0 (a page) centred at user (97, 110), link 1 (an address) at
  // (157, 110); the page is 792 points high.
  for (int p : {1, pages / 2, pages}) {
    SCOPED_TRACE(p);
    EXPECT_EQ(2, f.getLinkCursorAt(PagePoint{p, 72, 0, 97, 682}));
    EXPECT_EQ(5, f.getLinkCursorAt(PagePoint{p, 72, 0, 157, 682}));
    EXPECT_EQ(-1, f.getAnnotKindAt(PagePoint{p, 72, 0, 300, 300}));
    Recorder r;
    AnnotClickHandlers h{nullptr, record, nullptr, nullptr};
    EXPECT_EQ(1, f.clickAt(p, 72, 0, 97, 682, &h, &r));
    ASSERT_FALSE(r.events.empty());
    EXPECT_EQ("2:" + std::to_string(p % pages + 1), r.events[0]);
  }
  f.close();
  std::remove(path.c_str());
}

}  // namespace
