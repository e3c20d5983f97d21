// Golden traces: each fixture page run into the recording device. Set
// PG_UPDATE_GOLDEN=1 to rewrite the traces (then read the diff).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/core/document/DocCatalog.h"
#include "engine/core/document/PdfDocument.h"
#include "engine/core/document/PdfPage.h"
#include "engine/core/base/GString.h"
#include "engine/graphics/ContentInterpreter.h"
#include "tests/interp/RecordingOutputDev.h"

namespace {

// Fixtures and golden traces both live in the interp folder of the build-time test data directory,
// so update mode rewrites the goldens in place.
std::string dataPath(const std::string& name) { return std::string(PG_TEST_DATA_DIR) + "/interp/" + name; }

// Runs one page at 72 dpi in both directions, with the crop box only when the page has one and the
// catalog's optional content usage, and returns the whole unfiltered trace. A missing page returns
// "<no page>", so the comparison fails with a readable value.
std::string runPage(PdfDocument& doc, int n, OutputPurpose purpose) {
  RecordingOutputDev dev(purpose);
  PdfPage* page = doc.pageAt(n);
  if (!page) return "<no page>";
  {
    // The interpreter goes out of scope before the trace is read, so any device calls made while
    // it is torn down are part of the golden.
    ContentInterpreter ci(doc.xref(), &dev, n, page->resourceDict(), 72, 72, &page->mediaBox(),
                          page->hasCropBox() ? &page->cropBox() : nullptr, page->rotation(),
                          doc.catalog()->optionalContentUsage(), nullptr, nullptr);
    PdfObject contents;
    page->fetchContents(&contents);
    ci.runContents(&contents, true);
    contents.release();
  }
  return dev.trace();
}

// A golden that does not exist reads as an empty string, so a new case fails until the traces are
// rewritten.
std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

TEST(InterpTrace, GoldenPages) {
  PdfDocument doc(new GString(dataPath("pages.pdf").c_str()), nullptr, nullptr, nullptr);
  ASSERT_TRUE(doc.isOk());
  // Checked first so that a changed fixture fails here rather than as differences in the oc-view
  // and oc-print traces.
  ASSERT_EQ(doc.catalog()->optionalContentUsage(), 6);
  const struct {
    int page;
    OutputPurpose purpose;
    const char* golden;
  } cases[] = {
      {1, outputPurposeView, "operands.trace"},   {2, outputPurposeView, "paths.trace"},
      {3, outputPurposeView, "clip.trace"},       {4, outputPurposeView, "restore.trace"},
      {5, outputPurposeView, "extgstate.trace"},  {6, outputPurposeView, "dash.trace"},
      {7, outputPurposeView, "oc-view.trace"},    {7, outputPurposePrint, "oc-print.trace"},
      {8, outputPurposeView, "color.trace"},
  };
  // Only the variable's presence is tested, so any value, even 0 or empty, switches to update
  // mode.
  bool update = getenv("PG_UPDATE_GOLDEN") != nullptr;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    std::string got = runPage(doc, c.page, c.purpose);
    // In update mode each golden is overwritten and not compared, so the test passes whatever the
    // output is.
    if (update) {
      std::ofstream(dataPath(c.golden), std::ios::binary) << got;
      continue;
    }
    EXPECT_EQ(got, readFile(dataPath(c.golden)));
  }
}

}  // namespace
