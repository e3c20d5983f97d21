// Pages made by reportlab and cairo whose placed text is known
// (tests/data/textout/make-fixtures.py): the text in reading order, line by
// line in display order, equals the placed text.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/base/GString.h"
#include "engine/core/document/PdfDocument.h"
#include "engine/core/textmap/EngineSettings.h"
#include "engine/core/textmap/UnicodeOutputMap.h"
#include "engine/front/PDFFile.h"
#include "engine/front/PageDrawing.h"
#include "engine/output/TextOutputDev.h"
#include "tests/support/Utf16Text.h"

namespace {

// PG_TEST_DATA_DIR comes from the build; each fixture is a name.pdf with its placed text in
// name.txt beside it.
const std::string dataDir = std::string(PG_TEST_DATA_DIR) + "/textout/";

class TextFixtureTest : public ::testing::Test {
protected:
  void SetUp() override {
    previous = theEngineSettings;
    settings.reset(new EngineSettings());
    theEngineSettings = settings.get();
    std::string cmaps = PG_CMAP_DATA_DIR;
    // The CMap directory is added only when the build found Adobe's CMaps; the CID-to-Unicode file
    // for Adobe-Japan1 is set in every case.
    if (!cmaps.empty()) {
      GString coll("Adobe-Japan1"), dir((cmaps + "/Adobe-Japan1-7/CMap").c_str());
      settings->addCMapDir(&coll, &dir);
    }
    GString coll("Adobe-Japan1"), file((std::string(PG_LANGDATA_DIR) + "/ToUnicode/Cid/Adobe-Japan1").c_str());
    settings->setCIDToUnicodeFile(&coll, &file);
  }
  void TearDown() override {
    theEngineSettings = previous;
    settings.reset();
  }

  // The text of every page in reading order: lines of a block one a line,
  // blocks separated by an empty line, pages by a line "\f".
  static std::string readingOrder(const std::string& name) {
    PdfDocument doc(new GString((dataDir + name + ".pdf").c_str()), nullptr, nullptr, nullptr);
    EXPECT_TRUE(doc.isOk()) << name;
    // A failed open is already recorded by EXPECT_TRUE; returning an empty string makes the
    // comparison fail as well instead of drawing from a broken document.
    if (!doc.isOk()) return "";
    // With a null path the device writes no file and only keeps the page model read below.
    TextOutputDev dev(nullptr, false, false, false);
    std::string out;
    for (int page = 1; page <= doc.pageCount(); ++page) {
      drawPage(doc.pageAt(page), &dev, 72, 72, 0, false, true, false, doc.catalog(), nullptr, nullptr);
      TextPageModel* m = dev.pageModel();
      // A page's last line gets no newline of its own, so this separator puts "\f" on a line by
      // itself between pages.
      if (page > 1) out += "\n\f\n";
      bool firstBlock = true;
      // Flows and then their blocks, in list order, are the reading order.
      for (TextModelFlow* f = m->flows; f; f = f->next)
        for (TextModelBlock* b = f->blocks; b; b = b->next) {
          if (!firstBlock) out += "\n\n";
          firstBlock = false;
          for (TextModelLine* l = b->lines; l; l = l->next) {
            GString16 s;
            // Converts the line's code points to UTF-16 in display order, then to UTF-8 for
            // comparison with the text file.
            m->writeFragment(l->text.data(), l->length, nullptr, &s);
            out += utf8Of(s);
            if (l->next) out += "\n";
          }
        }
    }
    return out + "\n";
  }
  static std::string expected(const std::string& name) {
    std::ifstream in(dataDir + name + ".txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::unique_ptr<EngineSettings> settings;

private:
  EngineSettings* previous = nullptr;
};

TEST_F(TextFixtureTest, ReadingOrderEqualsPlacedText) {
  const char* names[] = {"simple", "columns", "three-columns", "rotated", "superscripts",
                         "hyphenation", "table", "hebrew", "glyph-names", "lost-characters", "mac-expert"};
  // EXPECT rather than ASSERT, so one failing fixture does not hide the rest; the streamed name
  // tells which failed.
  for (const char* name : names) EXPECT_EQ(expected(name), readingOrder(name)) << name;
}

TEST_F(TextFixtureTest, JapaneseThroughAdobeCMaps) {
  if (std::string(PG_CMAP_DATA_DIR).empty()) GTEST_SKIP() << "Adobe's CMaps are not present";
  EXPECT_EQ(expected("cjk"), readingOrder("cjk"));
}

// The export keeps content order; words of turned pages (running down or
// up the page) are still separated by spaces.
TEST_F(TextFixtureTest, ContentOrderDumpOfTurnedPages) {
  settings->setTextUnicode(0);
  settings->setTextEncoding("UTF-8");
  std::string out = ::testing::TempDir() + "pagora-textout-rotated.txt";
  PDFFile f;
  ASSERT_TRUE(f.open((dataDir + "rotated.pdf").c_str(), nullptr, nullptr));
  ASSERT_EQ(0, f.exportPages(out.c_str(), PDFFile::exportKindText, 1, 2, nullptr, nullptr, nullptr, nullptr));
  std::ifstream in(out, std::ios::binary);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string want;
  std::istringstream lines(expected("rotated"));
  // The export ends each line with CR LF and writes a form feed right after a page's last line, so
  // a "\f" line from the fixture gets no line end; e.g. "a\nb\n\f\nc\n" becomes
  // "a\r\nb\r\n\fc\r\n", and the last page's own form feed is added after the loop.
  for (std::string line; std::getline(lines, line);) want += line == "\f" ? "\f" : line + "\r\n";
  EXPECT_EQ(want + "\f", got);
  // The stream is closed before removing, since Windows cannot delete a file that is still open.
  in.close();
  std::remove(out.c_str());
}

}  // namespace
