// Page drawing with annotations: which ones are drawn, in which pass, for
// which device, and the list the page keeps for hit tests.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/base/GString.h"
#include "engine/core/document/DocCatalog.h"
#include "engine/core/document/PdfDocument.h"
#include "engine/core/document/PdfPage.h"
#include "engine/core/object/XrefTable.h"
#include "engine/core/stream/Stream.h"
#include "engine/front/PageDrawing.h"
#include "engine/graphics/Annot.h"
#include "tests/graphics/ObjectText.h"
#include "tests/interp/RecordingOutputDev.h"
#include "tests/support/LinkedPagesPdf.h"
#include "tests/support/PdfTextWriter.h"
#include "tests/support/ScratchFile.h"

namespace {

class MaskedDevice : public RecordingOutputDev {
public:
  MaskedDevice(OutputPurpose purpose, int mask) : RecordingOutputDev(purpose), mask(mask) {}
  int annotationKindMask() override { return mask; }

private:
  int mask;
};

// Each appearance fills its box in its own grey; the page content fills
// in 0.5. Greys are traced as 16.16 fixed point.
const char* kObjects[][2] = {
    {"10", "<< /BBox [0 0 1 1] >> rawstream (0.125 g 0 0 1 1 re f)"},
    {"11", "<< /BBox [0 0 1 1] >> rawstream (0.25 g 0 0 1 1 re f)"},
    {"12", "<< /BBox [0 0 1 1] >> rawstream (0.375 g 0 0 1 1 re f)"},
    {"13", "<< /BBox [0 0 1 1] >> rawstream (0.625 g 0 0 1 1 re f)"},
    {"14", "<< /BBox [0 0 1 1] >> rawstream (0.75 g 0 0 1 1 re f)"},
    {"15", "<< /BBox [0 0 1 1] >> rawstream (0.875 g 0 0 1 1 re f)"},
    {"20", "<< >> rawstream (0.5 g 0 0 10 10 re f)"},
};

const char* kAnnots =
    "[ << /Subtype /Link /Rect [0 0 10 10] /Border [0 0 0] /AP << /N 11 0 R >> /F 4 >>"
    "  << /Subtype /Highlight /Rect [0 0 10 10] /AP << /N 10 0 R >> >>"
    "  << /Subtype /Text /Rect [0 0 10 10] /AP << /N 12 0 R >> /F 2 >>"
    "  << /Subtype /Squiggly /Rect [0 0 10 10] /AP << /N 13 0 R >> /F 4 >>"
    "  << /Subtype /Square /Rect [0 0 10 10] /AP << /N 14 0 R >> >>"
    "  << /Subtype /Stamp /Rect [0 0 10 10] /AP << /N 15 0 R >> /F 36 >> ]";

struct PageFixture {
  ObjectTextXref xref;
  std::unique_ptr<PdfPage> page;

  PageFixture() {
    for (auto& o : kObjects) EXPECT_TRUE(xref.define(atoi(o[0]), o[1]));
    PdfObject dict;
    EXPECT_TRUE(parseObjectText(std::string("<< /Type /Page /MediaBox [0 0 100 100] /Contents 20 0 R /Annots ") +
                                    kAnnots + " >>",
                                &dict, &xref));
    page.reset(new PdfPage(&xref, 1, &dict, new PageAttributes(nullptr, &dict)));
    dict.release();
  }

  // The greys filled, in order, as the 16.16 values of the trace.
  std::vector<std::string> draw(OutputPurpose purpose, int mask) {
    MaskedDevice dev(purpose, mask);
    drawPage(page.get(), &dev, 72, 72, 0, false, false, purpose == outputPurposePrint, nullptr, nullptr, nullptr);
    std::vector<std::string> fills;
    std::istringstream in(dev.trace());
    std::string line;
    while (std::getline(in, line)) {
      if (line.compare(0, 14, "fillColor cs0 ") == 0 && line != "fillColor cs0 0") fills.push_back(line.substr(14));
    }
    return fills;
  }
};

const std::string highlight = "8192", link = "16384", text = "24576", unknown = "40960", square = "49152",
                  stamp = "57344", content = "32768";

TEST(PageAnnots, PassesFlagsAndMask) {
  struct Case {
    const char* what;
    OutputPurpose purpose;
    int mask;
    std::vector<std::string> want;
  } cases[] = {
      // Highlights under the content; hidden and no-view ones are not
      // drawn; a kind outside the table (Squiggly) is drawn from its
      // appearance by any device that draws annotations.
      {"view", outputPurposeView, 0x7fffff, {highlight, content, link, unknown, square}},
      // Printing needs the Print flag, except in the highlight pass.
      {"print", outputPurposePrint, 0x7fffff, {highlight, content, link, unknown, stamp}},
      {"export", outputPurposeExport, 0x7fffff, {highlight, content, link, unknown, square}},
      {"no links", outputPurposeView, 0x7fffff & ~(1 << annotLink), {highlight, content, unknown, square}},
      {"no highlights", outputPurposeView, 0x7fffff & ~(1 << annotHighlight), {content, link, unknown, square}},
      {"links only", outputPurposeView, 1 << annotLink, {content, link, unknown}},
      {"kind 25 bit", outputPurposeView, 1 << annotUnknown, {content, unknown}},
      {"none", outputPurposeView, 0, {content}},
  };
  for (const Case& c : cases) {
    PageFixture f;
    EXPECT_EQ(f.draw(c.purpose, c.mask), c.want) << c.what;
    if (c.mask == 0) {
      EXPECT_EQ(f.page->annotList(), nullptr) << c.what;
    } else {
      ASSERT_NE(f.page->annotList(), nullptr) << c.what;
      EXPECT_EQ(f.page->annotList()->count(), 6) << c.what;
    }
  }
}

TEST(PageAnnots, ListIsReplacedAndKeptForMaskZero) {
  PageFixture f;
  f.draw(outputPurposeView, 0x7fffff);
  AnnotList* first = f.page->annotList();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first->subtypeAt(5, 5), nullptr);
  // A text device (mask 0) keeps the list of the last drawing.
  f.draw(outputPurposeExport, 0);
  EXPECT_EQ(f.page->annotList(), first);
  f.draw(outputPurposeView, 1);
  ASSERT_NE(f.page->annotList(), nullptr);
  EXPECT_EQ(f.page->annotList()->count(), 6);
}

// A page whose annotations all sit in one object stream reads that stream
// once, however small the table's cache: each annotation read it again
// (minutes for a page of 65,000 annotations).
TEST(PageAnnots, AnnotationsInOneObjectStreamReadItOnce) {
  const int n = 400;
  std::vector<std::string> annots;
  for (int i = 0; i < n; ++i)
    annots.push_back("<< /Type /Annot /Subtype /Square /Rect [" + std::to_string(i % 20 * 5) + " " +
                     std::to_string(i / 20 * 5) + " " + std::to_string(i % 20 * 5 + 4) + " " +
                     std::to_string(i / 20 * 5 + 4) + "] /AP << /N 5 0 R >> /Contents (note " + std::to_string(i) +
                     ") >>");
  // All share one appearance (5).
  const std::string file = onePageWithAnnotsInObjectStream(
      "0 0 100 100", "0.5 g 0 0 10 10 re f", {"<< /BBox [0 0 1 1] /Length 19 >>\nstream\n0.25 g 0 0 1 1 re f\nendstream"},
      annots);
  MemStream str(reinterpret_cast<const uint8_t*>(file.data()), 0, (int64_t)file.size(), nullptr);
  XrefTable xref(&str);
  ASSERT_TRUE(xref.isOk());
  xref.setCacheBudget(2000);
  PdfObject dict;
  xref.fetch(3, 0, &dict);
  ASSERT_TRUE(dict.isDict());
  PdfPage page(&xref, 1, &dict, new PageAttributes(nullptr, &dict));
  dict.release();
  MaskedDevice dev(outputPurposeView, 0x7fffff);
  drawPage(&page, &dev, 72, 72, 0, false, false, false, nullptr, nullptr, nullptr);
  ASSERT_NE(page.annotList(), nullptr);
  EXPECT_EQ(page.annotList()->count(), n);
  size_t drawn = 0;
  for (size_t at = 0; (at = dev.trace().find("fillColor cs0 16384", at)) != std::string::npos; ++at) ++drawn;
  EXPECT_EQ(drawn, (size_t)n);
  EXPECT_EQ(xref.objectStreamReads(), 1);
}

// Paging through a long document keeps the lists of the pages drawn last
// only: the oldest let go first (the page remembers it had one, for a hit
// test to build it again), a page drawn again goes to the back, and a text
// device neither builds nor lets go of a list.
TEST(PageAnnots, OnlyThePagesDrawnLastKeepTheirLists) {
  const int kept = int(DocCatalog::kKeptAnnotLists), pages = kept + 8;
  const std::string bytes = linkedPagesPdf(pages, 4);
  const std::string path = writeScratchFile("keptannots", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ASSERT_FALSE(path.empty());
  {
    PdfDocument doc(new GString(path.c_str()), nullptr, nullptr, nullptr);
    ASSERT_TRUE(doc.isOk());
    auto draw = [&](int p, int mask) {
      MaskedDevice dev(outputPurposeView, mask);
      drawPage(doc.pageAt(p), &dev, 72, 72, 0, false, false, false, doc.catalog(), nullptr, nullptr);
    };
    auto holding = [&] {
      std::string s;
      for (int p = 1; p <= pages; ++p) s += doc.pageAnnots(p) ? 'k' : doc.pageAt(p)->annotListDropped() ? 'd' : '-';
      return s;
    };
    for (int p = 1; p <= pages; ++p) draw(p, 0x7fffff);
    EXPECT_EQ(size_t(kept), doc.catalog()->keptAnnotLists());
    EXPECT_EQ(std::string(8, 'd') + std::string(size_t(kept), 'k'), holding());
    // Page 1 again: its list comes back whole, page 9 lets go of its own.
    draw(1, 0x7fffff);
    ASSERT_NE(nullptr, doc.pageAnnots(1));
    EXPECT_EQ(4, doc.pageAnnots(1)->count());
    EXPECT_EQ("k" + std::string(8, 'd') + std::string(size_t(kept - 1), 'k'), holding());
    // Page 10 drawn again goes to the back, so page 11 is the next to go;
    // a text device on page 2 changes nothing.
    draw(10, 0x7fffff);
    draw(2, 0);
    draw(3, 0x7fffff);
    EXPECT_EQ("kdkddddddkd" + std::string(size_t(pages - 11), 'k'), holding());
    EXPECT_EQ(size_t(kept), doc.catalog()->keptAnnotLists());
  }
  std::remove(path.c_str());
}

}  // namespace
