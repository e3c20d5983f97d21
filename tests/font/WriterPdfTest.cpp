// PDFs made by reportlab and cairo (tests/data/font/make_pdfs.py) and by
// hand (make_handmade.py: Identity-H and Identity-V text over an embedded
// TrueType program, a bare CID-keyed CFF program, a Type 3 font): every
// string shown on the page gives the text, start point and advance that
// its writer recorded, and every code of an embedded TrueType or CID-keyed
// CFF font finds a glyph of the embedded program.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/base/GMem.h"
#include "engine/core/base/GString.h"
#include "engine/core/document/PdfDocument.h"
#include "engine/core/document/PdfPage.h"
#include "engine/core/object/XrefTable.h"
#include "engine/core/textmap/EngineSettings.h"
#include "engine/core/textmap/UnicodeOutputMap.h"
#include "engine/graphics/ContentInterpreter.h"
#include "engine/graphics/GfxGraphicsState.h"
#include "engine/graphics/font/GfxFont.h"
#include "engine/graphics/fontfile/FoFiTrueType.h"
#include "engine/graphics/fontfile/FoFiType1C.h"

namespace {

struct Shown {
  double x = 0, y = 0, advance = 0;
  std::string utf8;
};

void appendUtf8(std::string& s, uint32_t u) {
  uint8_t buf[4];
  s.append(reinterpret_cast<const char*>(buf), encodeUtf8(u, buf, 4));
}

// Collects the shown strings in default user space (72 dpi, y up), and the
// codes shown with each embedded TrueType font.
class CollectingDev : public OutputDev {
public:
  bool isTopDown() override { return false; }
  bool wantsCharByChar() override { return true; }
  // Type 3 text arrives as characters too.
  bool runsType3Glyphs() override { return false; }
  void beginShownString(GfxGraphicsState* state, GString*) override {
    shown.emplace_back();
    started = false;
  }
  void drawCharacter(GfxGraphicsState* state, double x, double y, double dx, double dy, double, double, int code,
                     int, const uint32_t* u, int uLen) override {
    Shown& s = shown.back();
    double x0, y0, x1, y1;
    state->transform(x, y, x0, y0);
    state->transform(x + dx, y + dy, x1, y1);
    if (!started) {
      s.x = x0, s.y = y0;
      started = true;
    }
    s.advance += std::hypot(x1 - x0, y1 - y0);
    for (int i = 0; i < uLen; ++i) appendUtf8(s.utf8, u[i]);
    GfxFont* f = state->font;
    if (f->hasEmbeddedFont() && (f->type() == fontProgramTrueType || f->type() == fontProgramCIDType2 ||
                                 f->type() == fontProgramCIDType0C))
      codes.insert({f, code});
  }
  std::vector<Shown> shown;
  std::set<std::pair<GfxFont*, int>> codes;
  bool started = false;
};

std::vector<Shown> readRecord(const std::string& path) {
  std::vector<Shown> out;
  std::ifstream in(path);
  int page;
  Shown s;
  std::string hex;
  while (in >> page >> s.x >> s.y >> s.advance >> hex) {
    s.utf8.clear();
    for (size_t i = 0; i + 1 < hex.size(); i += 2) s.utf8 += (char)std::stoi(hex.substr(i, 2), nullptr, 16);
    out.push_back(s);
  }
  return out;
}

class WriterPdf : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    previous = theEngineSettings;
    settings.reset(new EngineSettings());
    theEngineSettings = settings.get();
  }
  void TearDown() override {
    theEngineSettings = previous;
    settings.reset();
  }
  std::unique_ptr<EngineSettings> settings;
  EngineSettings* previous = nullptr;
};

TEST_P(WriterPdf, ShownTextMatchesTheWritersRecord) {
  std::string base = std::string(PG_TEST_DATA_DIR) + "/font/" + GetParam();
  std::vector<Shown> expected = readRecord(base + ".txt");
  ASSERT_FALSE(expected.empty());
  PdfDocument doc(new GString((base + ".pdf").c_str()), nullptr, nullptr, nullptr);
  ASSERT_TRUE(doc.isOk());
  PdfPage* page = doc.pageAt(1);
  ASSERT_NE(page, nullptr);
  CollectingDev dev;
  {
    ContentInterpreter ci(doc.xref(), &dev, 1, page->resourceDict(), 72, 72, &page->mediaBox(), nullptr, 0, 7,
                          nullptr, nullptr);
    PdfObject contents;
    page->fetchContents(&contents);
    ci.runContents(&contents, true);
    contents.release();
  }
  // Writers may split a line into several strings; join the pieces that
  // continue where the one before ended.
  std::vector<Shown> lines;
  for (const Shown& s : dev.shown) {
    if (!lines.empty() && std::fabs(lines.back().y - s.y) < 0.01 &&
        std::fabs(lines.back().x + lines.back().advance - s.x) < 0.05) {
      lines.back().advance += s.advance;
      lines.back().utf8 += s.utf8;
    } else if (!s.utf8.empty()) {
      lines.push_back(s);
    }
  }
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(expected[i].utf8);
    EXPECT_EQ(lines[i].utf8, expected[i].utf8);
    EXPECT_NEAR(lines[i].x, expected[i].x, 0.01);
    EXPECT_NEAR(lines[i].y, expected[i].y, 0.01);
    // Widths are stored in whole thousandths of the size (14 at most here),
    // and cairo records advances from its unrounded metrics: a thousandth
    // of the size per character.
    int chars = 0;
    for (char c : expected[i].utf8) chars += ((unsigned char)c & 0xC0) != 0x80;
    EXPECT_NEAR(lines[i].advance, expected[i].advance, 0.001 * 14 * chars);
  }

  // Every code shown with an embedded TrueType or CID-keyed CFF font has a
  // glyph there.
  ASSERT_FALSE(dev.codes.empty());
  for (const auto& fc : dev.codes) {
    GfxFont* f = fc.first;
    int len = 0;
    std::unique_ptr<uint8_t[]> bytes(f->readEmbeddedFontFile(doc.xref(), &len));
    ASSERT_TRUE(bytes);
    if (f->type() == fontProgramCIDType0C) {
      std::unique_ptr<FoFiType1C> cff(FoFiType1C::loadFromBuffer(reinterpret_cast<const char*>(bytes.get()), len));
      ASSERT_TRUE(cff);
      int n = 0;
      std::unique_ptr<uint16_t, decltype(&checkedFree)> cidToGid(cff->buildCidToGidMap(&n), &checkedFree);
      ASSERT_TRUE(cidToGid);
      ASSERT_LT(fc.second, n) << "CID " << fc.second;
      EXPECT_GT(cidToGid.get()[fc.second], 0) << "CID " << fc.second;
      continue;
    }
    std::unique_ptr<FoFiTrueType> ff(FoFiTrueType::loadFromBuffer(reinterpret_cast<const char*>(bytes.get()), len));
    ASSERT_TRUE(ff);
    int gid;
    if (f->isCIDFont()) {
      auto* cid = static_cast<GfxCIDFont*>(f);
      gid = cid->cidToGid() ? (fc.second < cid->cidToGidLength() ? cid->cidToGid()[fc.second] : 0) : fc.second;
    } else {
      std::unique_ptr<uint16_t[]> map(static_cast<Gfx8BitFont*>(f)->buildCodeToGlyphMap(ff.get()));
      gid = map[fc.second];
    }
    EXPECT_GT(gid, 0) << f->name()->cString() << " code " << fc.second;
    EXPECT_LT(gid, ff->glyphCount()) << f->name()->cString() << " code " << fc.second;
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, WriterPdf, ::testing::Values("reportlab", "cairo", "handmade"));

}  // namespace
