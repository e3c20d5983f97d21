// The zoom steps, the initial zoom and the view history with its texts.
#include <gtest/gtest.h>

#include "viewer/app/DocumentState.h"

#include "engine/core/document/PdfDocument.h"

#include <string>

#include "viewer/control/HandleApi.h"

using namespace pgapp;

namespace {

TEST(DocumentStateTest, ZoomSteps) {
  struct Case {
    float zoom;
    bool up;
    float expected;
  } cases[] = {
      {72, true, 144},     {72, false, 36},     // from 100%
      {100.5f, true, 144}, {100.5f, false, 72}, // between two table values
      {3, true, 9},                             // a fit zoom below the table goes to the second value
      {60.2f, false, 36},  {60.2f, true, 72},   // a fit-page zoom
      {4.5f, true, 9},     {1152, false, 576},
      {2000, false, 1152},                      // above the table: down to its last value
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, kZoomTable[zoomStepIndex(c.zoom, c.up)]) << c.zoom << (c.up ? " in" : " out");
}

TEST(DocumentStateTest, ZoomSliderAndRotationTables) {
  const float steps[25] = {4.5f, 6,   7.5f, 9,   12,  15,  18,  24,  30,  36,  48,  60, 72,
                           96,   120, 144,  192, 240, 288, 384, 480, 576, 768, 960, 1152};
  for (int i = 0; i < 25; ++i) EXPECT_EQ(steps[i], kZoomSteps[(size_t)i]) << i;
  EXPECT_EQ(72, kZoomSteps[12]);  // the slider's middle is 100%
  struct Case {
    int from;
    bool cw;
    int to;
  } turns[] = {{0, true, 1}, {2, true, 3}, {3, true, 0}, {0, false, 3}, {-1, false, 3}, {1, false, 0}, {3, false, 2}};
  for (const Case& c : turns) EXPECT_EQ(c.to, rotatedIndex(c.from, c.cw)) << c.from << (c.cw ? " cw" : " ccw");
  EXPECT_EQ(270, kRotationTable[rotatedIndex(0, false)]);
}

TEST(DocumentStateTest, PageSizeInEveryUnit) {
  struct Case {
    int units;
    const char* text;
  } cases[] = {
      {0, "21.59 x 27.94 [cm]"}, {1, "8.50 x 11.00 [in]"}, {2, "215.9 x 279.4 [mm]"},
      {3, "51 x 66 [pic]"},      {4, "612 x 792 [pix]"},   {7, "8.50 x 11.00 [in]"},  // unknown: inches
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, formatPageSize(612, 792, c.units)) << c.units;
  EXPECT_EQ("2100000000 x 1 [pix]", formatPageSize(2100000000.0, 1, 4));  // a huge page fits the text
}

TEST(DocumentStateTest, InitialZoom) {
  EXPECT_EQ(0, initialZoom(-2, true, 90));      // a fit mode
  EXPECT_EQ(90, initialZoom(4, true, 90));      // automatic layout: the last document's zoom
  EXPECT_EQ(144, initialZoom(5, false, 90));    // else the table's
  EXPECT_EQ(1152, initialZoom(12, false, 90));  // an index past the table stays inside it
}

TEST(DocumentStateTest, HistoryDropsNewerEntriesAndFormatsTexts) {
  ViewHistory h;
  ViewState s;
  EXPECT_FALSE(h.canGoBack());
  for (int page : {1, 4, 7, 9}) {
    s.currentPage = page;
    h.push(s, 1);
  }
  h.push(s, 0);  // kind 0 records nothing
  EXPECT_EQ(4u, h.size());
  EXPECT_FALSE(h.canGoForward());
  ASSERT_TRUE(h.back(&s));
  EXPECT_EQ(7, s.currentPage);  // the state before the last move
  ASSERT_TRUE(h.back(&s));
  EXPECT_EQ(4, s.currentPage);
  EXPECT_EQ((std::vector<std::string>{"Goto 1 page"}), h.olderTexts());
  EXPECT_EQ((std::vector<std::string>{"Goto 7 page", "Goto 9 page"}), h.newerTexts());
  s.zoom = 108;
  s.zoomMode = 0;
  h.push(s, 2);  // a new step after two Previous View drops the two newer entries
  EXPECT_EQ(3u, h.size());
  EXPECT_FALSE(h.canGoForward());
  EXPECT_EQ((std::vector<std::string>{"Goto 4 page", "Goto 1 page"}), h.olderTexts());

  struct Case {
    SUndoItem item;
    const char* text;
  } texts[] = {
      {{3, 72, 0, 0, 53, 1}, "Goto 3 page"},
      {{1, 0, -3, 0, 53, 2}, "Fit Page"},
      {{1, 0, -2, 0, 53, 2}, "Fit Width"},
      {{1, 0, -1, 0, 53, 2}, "100%"},
      {{1, 108, 0, 0, 53, 2}, "Zoom 150%"},
      {{1, 72, 0, 0, 0x35, 3}, "Layout:Single,Continuous,HGap,VGap"},
      {{1, 72, 0, 0, 0x02, 3}, "Layout:Two-Up"},
      {{1, 72, 0, 3, 53, 4}, "Rotate 270 degree"},
      {{1, 72, 0, 0, 53, 9}, ""},
  };
  for (const Case& c : texts) EXPECT_EQ(c.text, formatHistoryEntry(c.item));
}

TEST(DocumentStateTest, AddressTitles) {
  EXPECT_TRUE(isWebAddress("http://example.org/a.pdf"));
  EXPECT_TRUE(isWebAddress("x http://"));
  EXPECT_FALSE(isWebAddress("HTTP://example.org/a.pdf"));
  EXPECT_FALSE(isWebAddress("C:\\docs\\http.pdf"));
  struct Case {
    const char* address;
    const char* title;
  } cases[] = {
      {"http://example.org/dir/report.pdf", "/report"},
      {"http://example.org/dir/b.c.pdf", "/b"},
      {"http://example.org/dir/readme", "/readme"},
      {"http://example.org/dir/", "/"},
      {"http://example.org", "/example"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.title, addressTitle(c.address)) << c.address;
  EXPECT_EQ(255u, addressTitle("http://h/" + std::string(300, 'x')).size());
}

// The message of a document that did not open names the engine's reason
// for the last pdfOpenDocument of the thread.
TEST(DocumentStateTest, OpenFailureMessageNamesTheReason) {
  const std::string data = std::string(PG_TEST_DATA_DIR) + "/";
  struct Case {
    std::string path;
    const char* reason;  // "" none: the document opened
  } cases[] = {
      {data + "security/aes-256.pdf", "The document is encrypted with a method this viewer does not support."},
      {data + "open/truncated.pdf", "The file is damaged beyond repair."},
      {data + "open/html.pdf", "The file is not a PDF document."},
      {data + "open/no-pages-huge-count.pdf",
       "The document has no page that can be shown: the pages it lists are damaged."},
      {data + "open/no-pages-empty.pdf", "The document has no page that can be shown: it holds no page."},
      {data + "open/no-such-file.pdf", "The file does not exist."},
      {data + "render/encrypted.pdf", "The document is encrypted and the passwords given do not open it."},
      {"http://127.0.0.1:9/report.pdf", "Nothing could be read from that address."},
      {data + "control/find.pdf", ""},
      // Tables that serve the catalog but not the pages: opened from the
      // rebuilt table.
      {data + "xref/repair-pages-unlisted.pdf", ""},
      {data + "xref/repair-pages-freed.pdf", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    viewctl::DocHandle h = viewctl::pdfOpenDocument(c.path.c_str(), nullptr, nullptr);
    EXPECT_EQ(!*c.reason, h != nullptr);
    if (h) viewctl::pdfCloseDocument(h);
    std::string expected = c.path + "\nThe document could not be opened.";
    if (*c.reason) expected += std::string("\n") + c.reason;
    EXPECT_EQ(expected, openFailureMessage(c.path, viewctl::pdfGetOpenFailure()));
  }
  EXPECT_EQ("x.pdf\nThe document could not be opened.", openFailureMessage("x.pdf", 99));
  // After the password prompt: none given, or a wrong one; other reasons
  // stay what they are.
  EXPECT_EQ("e.pdf\nThe document could not be opened.\nThe document is encrypted and no password was given.",
            openFailureMessage("e.pdf", pdfOpenPassword, PasswordPrompt::noPassword));
  EXPECT_EQ("e.pdf\nThe document could not be opened.\nThe document is encrypted and the password given is wrong.",
            openFailureMessage("e.pdf", pdfOpenPassword, PasswordPrompt::wrongPassword));
  EXPECT_EQ("e.pdf\nThe document could not be opened.\nThe file is damaged beyond repair.",
            openFailureMessage("e.pdf", pdfOpenDamaged, PasswordPrompt::wrongPassword));
}

}  // namespace
