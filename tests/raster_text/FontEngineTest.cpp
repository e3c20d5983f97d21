// The raster font layer over real font programs: loaders, the sized-font
// cache, glyph bitmaps and outlines, temporary files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/base/GMem.h"
#include "engine/core/base/GString.h"
#include "engine/core/source/DataSource.h"
#include "engine/raster/font/SplashFTFont.h"
#include "engine/raster/font/SplashFontEngine.h"
#include "engine/raster/font/SplashFontFile.h"
#include "tests/fontfile/CffBuilder.h"

namespace {

const std::string fonts = PG_HOST_PATH_PREFIX_FONTS;
const std::string dejavu = fonts + "/truetype/dejavu/DejaVuSans.ttf";
const std::string nimbusT1 = fonts + "/type1/urw-base35/NimbusSans-Regular.t1";
const std::string nimbusOtf = fonts + "/opentype/urw-base35/NimbusSans-Regular.otf";

class TestID : public SplashFontFileID {
 public:
  explicit TestID(int n) : n(n) {}
  bool matches(const SplashFontFileID* o) const override { return static_cast<const TestID*>(o)->n == n; }
  int n;
};

bool fileExists(const std::string& p) {
  FILE* f = std::fopen(p.c_str(), "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

// A temporary copy of a file; its name.
std::string tempCopy(const std::string& from) {
  GString* name = nullptr;
  DataSource out;
  if (!openTempDataSource(&name, &out, "wb", nullptr)) return "";
  FILE* in = std::fopen(from.c_str(), "rb");
  char buf[8192];
  size_t n;
  while (in && (n = std::fread(buf, 1, sizeof buf, in)) > 0) out.write(buf, (int)n);
  if (in) std::fclose(in);
  out.close();
  std::string s = name->cString();
  delete name;
  return s;
}

// The code-to-glyph map of DejaVu Sans for 'A' .. 'Z' (codes 65..90) and a
// code 200 that maps to glyph 0.
uint16_t* asciiMap(SplashFontEngine&) {
  uint16_t* map = static_cast<uint16_t*>(checkedAllocArray(256, sizeof(uint16_t)));
  std::memset(map, 0, 512);
  // DejaVu Sans: glyph of 'A' is 36, letters follow in order.
  for (int c = 65; c <= 90; ++c) map[c] = (uint16_t)(36 + c - 65);
  return map;
}

const char* const* standardNames() {
  static const char* names[256] = {};
  static const char* letters[26] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
  for (int i = 0; i < 26; ++i) names[65 + i] = letters[i];
  return names;
}

int inkOf(const SplashGlyphBitmap& g) {
  int ink = 0;
  const int rowBytes = g.aa ? g.w : (g.w + 7) / 8;
  for (int i = 0; i < rowBytes * g.h; ++i) ink += g.aa ? g.data[i] : __builtin_popcount(g.data[i]);
  return ink;
}

const double identity[4] = {1, 0, 0, -1};  // CTM with y flipped, as on a page

TEST(FontEngine, LoadersOpenEachProgramKindAndDrawItsGlyphs) {
  SplashFontEngine engine(true, true);
  ASSERT_TRUE(engine.hasFreeType());
  const double tm[4] = {24, 0, 0, 24};
  struct Case {
    const char* what;
    SplashFontFile* file;
  } cases[] = {
      {"TrueType", engine.loadTrueTypeFile(new TestID(1), dejavu.c_str(), false, asciiMap(engine), 256)},
      {"Type 1", engine.loadType1File(new TestID(2), nimbusT1.c_str(), false, standardNames())},
      {"OpenType CFF", engine.loadType1File(new TestID(3), nimbusOtf.c_str(), false, standardNames())},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.file, nullptr) << c.what;
    SplashFont* f = engine.sizedFont(c.file, tm, identity);
    ASSERT_NE(f, nullptr);
    SplashGlyphBitmap g;
    ASSERT_TRUE(f->getGlyph('H', 0, 0, &g)) << c.what;
    EXPECT_TRUE(g.aa);
    // An upright 24-pixel H: about 17 pixels tall, its top above the origin.
    EXPECT_GE(g.h, 16) << c.what;
    EXPECT_LE(g.h, 20) << c.what;
    EXPECT_GT(g.y, 14) << c.what;
    EXPECT_GT(inkOf(g), 255 * 40) << c.what;
    SplashRasterPath* p = f->getGlyphPath('H');
    ASSERT_NE(p, nullptr) << c.what;
    EXPECT_GT(p->length, 8) << c.what;
    // Outlines are in text space: the H stands within 0..24 units.
    for (int i = 0; i < p->length; ++i) {
      EXPECT_GE(p->points[i].y, -0.5) << c.what;
      EXPECT_LE(p->points[i].y, 24.5) << c.what;
    }
    splashRasterPathFree(p);

    // A round glyph's outline keeps its curves (TrueType's quadratic ones
    // included) and encloses about the ink of its bitmap: stroked text,
    // text clips and large glyphs are drawn from these outlines.
    ASSERT_TRUE(f->getGlyph('O', 0, 0, &g)) << c.what;
    const double inkArea = inkOf(g) / 255.0;
    p = f->getGlyphPath('O');
    ASSERT_NE(p, nullptr) << c.what;
    int curvePoints = 0;
    double area = 0;  // of the control polygons, each subpath closed
    int start = 0;
    for (int i = 0; i < p->length; ++i) {
      if (p->flags[i] & splashPathCurve) ++curvePoints;
      if (p->flags[i] & splashPathFirst) start = i;
      const int next = (p->flags[i] & splashPathLast) ? start : i + 1;
      if (next >= p->length) break;
      area += p->points[i].x * p->points[next].y - p->points[next].x * p->points[i].y;
    }
    area = std::fabs(area) / 2;
    EXPECT_GT(curvePoints, 8) << c.what;
    EXPECT_NEAR(area / inkArea, 1.0, 0.2) << c.what << ": outline area " << area << ", bitmap ink " << inkArea;
    splashRasterPathFree(p);
  }
}

TEST(FontEngine, FailedLoadsLeaveTheIdToTheCallerAndFreeTheMap) {
  SplashFontEngine engine(true, true);
  TestID id(1);
  EXPECT_EQ(engine.loadType1File(&id, "/nonexistent/font.pfb", false, standardNames()), nullptr);
  EXPECT_EQ(engine.loadCIDFile(&id, "/nonexistent/font.cff", false), nullptr);
  // The map is the engine's in every case (ASan reports a leak otherwise).
  EXPECT_EQ(engine.loadTrueTypeFile(&id, "/nonexistent/font.ttf", false, asciiMap(engine), 256), nullptr);
  SplashFontEngine none(false, true);
  EXPECT_FALSE(none.hasFreeType());
  EXPECT_EQ(none.loadTrueTypeFile(&id, dejavu.c_str(), false, asciiMap(none), 256), nullptr);
  EXPECT_EQ(none.loadType1File(&id, nimbusT1.c_str(), false, standardNames()), nullptr);
}

// A CFF program of 65,535 glyphs whose names all share one string of 1 MB
// (1.2 MB in all) is refused, from a file and from memory: FreeType reads
// each glyph's name as it opens the font, and took minutes (the page went
// on to other fonts). The same glyphs each named by a string of their own
// load.
TEST(FontEngine, CffProgramsWhoseGlyphsShareOneLongNameAreRefused) {
  using namespace fontfile_test;
  auto font = [](bool shared) {
    CffBuilder b;
    b.charStrings.assign(65535, std::string(1, char(14)));
    b.charset = std::string(1, char(0));
    for (int g = 1; g < 65535; ++g) {
      const int sid = 391 + (shared ? 0 : g - 1);
      b.charset += char(sid >> 8);
      b.charset += char(sid & 0xff);
      if (!shared) b.strings.push_back("g" + std::to_string(g));
    }
    if (shared) b.strings.push_back(std::string(1 << 20, 'N'));
    return b.build();
  };
  std::vector<std::string> files;
  {
    SplashFontEngine engine(true, true);
    for (const bool shared : {true, false}) {
      const std::vector<char> cff = font(shared);
      GString* name = nullptr;
      DataSource out;
      ASSERT_TRUE(openTempDataSource(&name, &out, "wb", nullptr));
      out.write(cff.data(), (int)cff.size());
      out.close();
      // A loaded font is the engine's, with its id; a refused one leaves the
      // id to the caller.
      TestID* fileId = new TestID(shared ? 1 : 2);
      TestID* bytesId = new TestID(shared ? 3 : 4);
      SplashFontFile* fromFile = engine.loadType1File(fileId, name->cString(), false, standardNames());
      SplashFontFile* fromBytes =
          engine.loadType1Bytes(bytesId, std::vector<uint8_t>(cff.begin(), cff.end()), standardNames());
      EXPECT_EQ(shared, fromFile == nullptr);
      EXPECT_EQ(shared, fromBytes == nullptr);
      if (!fromFile) delete fileId;
      if (!fromBytes) delete bytesId;
      files.push_back(name->cString());
      delete name;
    }
  }
  // Once the engine has closed them.
  for (const std::string& f : files) std::remove(f.c_str());
}

TEST(FontEngine, SizedFontCacheKeepsSixteenMostRecentlyUsedFirst) {
  SplashFontEngine engine(true, true);
  SplashFontFile* file = engine.loadTrueTypeFile(new TestID(1), dejavu.c_str(), false, asciiMap(engine), 256);
  ASSERT_NE(file, nullptr);
  const double tm[4] = {10, 0, 0, 10};
  SplashFont* first = engine.sizedFont(file, tm, identity);
  EXPECT_EQ(engine.sizedFont(file, tm, identity), first);
  // The file list's reference and the sized font's.
  EXPECT_EQ(file->refCount(), 2);
  // Found again by id.
  TestID same(1), other(2);
  EXPECT_EQ(engine.findFontFile(&same), file);
  EXPECT_EQ(engine.findFontFile(&other), nullptr);
  std::vector<SplashFont*> made;
  for (int i = 1; i <= 15; ++i) {
    const double t[4] = {10.0 + i, 0, 0, 10.0 + i};
    made.push_back(engine.sizedFont(file, t, identity));
  }
  EXPECT_EQ(engine.cachedFont(15), first);
  // Asking for the oldest moves it to the front without making a new one.
  EXPECT_EQ(engine.sizedFont(file, tm, identity), first);
  EXPECT_EQ(engine.cachedFont(0), first);
  EXPECT_EQ(engine.cachedFont(1), made.back());
  // A 17th distinct size evicts the least recently used (size 11).
  const double t17[4] = {30, 0, 0, 30};
  engine.sizedFont(file, t17, identity);
  for (int i = 0; i < SplashFontEngine::cacheSize; ++i) EXPECT_NE(engine.cachedFont(i), made[0]);
  EXPECT_EQ(file->refCount(), 17);
}

// FreeType is given whole pixel sizes: a font of 19.9 pixels must still
// come out 19.9 pixels tall (glyph bitmaps and outlines), not 19.
TEST(FontEngine, FractionalPixelSizesKeepTheirTrueSize) {
  SplashFontEngine engine(true, true);
  SplashFontFile* file = engine.loadTrueTypeFile(new TestID(1), dejavu.c_str(), false, asciiMap(engine), 256);
  ASSERT_NE(file, nullptr);
  auto measure = [&](double size, double* ink, double* top) {
    const double tm[4] = {size, 0, 0, size};
    SplashFont* f = engine.sizedFont(file, tm, identity);
    SplashGlyphBitmap g;
    ASSERT_TRUE(f->getGlyph('H', 0, 0, &g));
    *ink = inkOf(g);
    SplashRasterPath* p = f->getGlyphPath('H');
    ASSERT_NE(p, nullptr);
    *top = 0;
    for (int i = 0; i < p->length; ++i) *top = std::max(*top, p->points[i].y);
    splashRasterPathFree(p);
  };
  double ink19, top19, ink199, top199;
  measure(19.0, &ink19, &top19);
  measure(19.9, &ink199, &top199);
  const double r = 19.9 / 19.0;
  EXPECT_NEAR(top199 / top19, r, 0.01);
  EXPECT_NEAR(ink199 / ink19, r * r, 0.06);
}

TEST(FontEngine, DegenerateTextMatrixMakesATinyFontInsteadOfFailing) {
  SplashFontEngine engine(true, true);
  SplashFontFile* file = engine.loadTrueTypeFile(new TestID(1), dejavu.c_str(), false, asciiMap(engine), 256);
  ASSERT_NE(file, nullptr);
  const double zero[4] = {0, 0, 0, 0};
  const double nan[4] = {0.0 / 0.0, 0, 0, 12};
  for (const double* tm : {zero, nan}) {
    SplashFont* f = engine.sizedFont(file, tm, identity);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->matrix()[0], 0.01);
    EXPECT_EQ(f->matrix()[1], 0);
    EXPECT_EQ(f->matrix()[2], 0);
    EXPECT_EQ(f->matrix()[3], 0.01);
    SplashGlyphBitmap g;
    if (f->getGlyph('A', 0, 0, &g)) {
      EXPECT_LE(g.w, 3);
      EXPECT_LE(g.h, 3);
    }
    SplashRasterPath* p = f->getGlyphPath('A');
    if (p) splashRasterPathFree(p);
  }
}

TEST(FontEngine, TrueTypeCodeOfGlyphZeroDrawsNothing) {
  SplashFontEngine engine(true, true);
  SplashFontFile* file = engine.loadTrueTypeFile(new TestID(1), dejavu.c_str(), false, asciiMap(engine), 256);
  ASSERT_NE(file, nullptr);
  const double tm[4] = {20, 0, 0, 20};
  SplashFont* f = engine.sizedFont(file, tm, identity);
  SplashGlyphBitmap g;
  EXPECT_FALSE(f->getGlyph(200, 0, 0, &g));
  EXPECT_EQ(f->getGlyphPath(200), nullptr);
  // Codes beyond the map count as glyph 0 too.
  EXPECT_FALSE(f->getGlyph(300, 0, 0, &g));
}

TEST(FontEngine, TrueTypeTemporaryFilesLiveAsLongAsTheirFonts) {
  const std::string caller = tempCopy(dejavu);
  ASSERT_FALSE(caller.empty());
  std::string repaired;
  {
    SplashFontEngine engine(true, true);
    SplashFontFile* file = engine.loadTrueTypeFile(new TestID(1), caller.c_str(), true, asciiMap(engine), 256);
    ASSERT_NE(file, nullptr);
    // Only the repaired copy is used from now on: the caller's file is gone.
    EXPECT_FALSE(fileExists(caller));
    repaired = file->fileName()->cString();
    EXPECT_NE(repaired, caller);
    EXPECT_TRUE(fileExists(repaired));
    const double tm[4] = {10, 0, 0, 10};
    engine.sizedFont(file, tm, identity);
    // Sixteen other sized fonts push the file's last sized font out; the
    // file stays loaded on the engine's list.
    SplashFontFile* other = engine.loadTrueTypeFile(new TestID(2), dejavu.c_str(), false, asciiMap(engine), 256);
    ASSERT_NE(other, nullptr);
    for (int i = 0; i < 16; ++i) {
      const double t[4] = {11.0 + i, 0, 0, 11.0 + i};
      engine.sizedFont(other, t, identity);
    }
    TestID first(1);
    EXPECT_EQ(engine.findFontFile(&first), file);
    EXPECT_TRUE(fileExists(repaired));
    // Sixty-four files loaded after it push it off the list: it goes, and
    // its repaired copy with it.
    for (int i = 0; i < SplashFontEngine::fileListSize; ++i)
      ASSERT_NE(engine.loadType1File(new TestID(100 + i), nimbusT1.c_str(), false, standardNames()), nullptr);
    EXPECT_FALSE(fileExists(repaired));
    EXPECT_EQ(engine.findFontFile(&first), nullptr);
  }
}

TEST(FontEngine, FileListFindsFilesMostRecentlyUsedFirstAndKeepsThoseInUse) {
  SplashFontEngine engine(true, true);
  SplashFontFile* a = engine.loadType1File(new TestID(1), nimbusT1.c_str(), false, standardNames());
  SplashFontFile* b = engine.loadType1File(new TestID(2), nimbusT1.c_str(), false, standardNames());
  ASSERT_TRUE(a && b);
  EXPECT_EQ(engine.listedFile(0), b);
  TestID idA(1);
  EXPECT_EQ(engine.findFontFile(&idA), a);
  EXPECT_EQ(engine.listedFile(0), a);
  EXPECT_EQ(engine.listedFile(1), b);
  // A file off the list whose sized font is still cached is found through
  // that font and listed again.
  const double tm[4] = {10, 0, 0, 10};
  SplashFont* sized = engine.sizedFont(a, tm, identity);
  for (int i = 0; i < SplashFontEngine::fileListSize; ++i)
    ASSERT_NE(engine.loadType1File(new TestID(100 + i), nimbusT1.c_str(), false, standardNames()), nullptr);
  EXPECT_EQ(a->refCount(), 1);
  EXPECT_EQ(engine.findFontFile(&idA), a);
  EXPECT_EQ(engine.listedFile(0), a);
  EXPECT_EQ(a->refCount(), 2);
  EXPECT_EQ(engine.sizedFont(a, tm, identity), sized);
}

// Glyph bitmaps equal in box and bytes.
bool sameGlyph(const SplashGlyphBitmap& a, const SplashGlyphBitmap& b) {
  if (a.x != b.x || a.y != b.y || a.w != b.w || a.h != b.h || a.aa != b.aa) return false;
  const int rowBytes = a.aa ? a.w : (a.w + 7) / 8;
  return std::memcmp(a.data, b.data, (size_t)rowBytes * a.h) == 0;
}

void freeGlyph(SplashGlyphBitmap& g) {
  if (g.freeData) std::free(g.data);
  g.data = nullptr;
}

// PDF fonts that one program file on disk stands for (the standard fonts'
// substitutes) share one FreeType face, each with its own encoding and
// sizes; a temporary copy of a font's own keeps a face of its own. Glyphs
// drawn in turn from the sharing fonts come out as from faces of their own.
TEST(FontEngine, FontsOfOneProgramFileShareOneFaceWithTheirOwnEncodingsAndSizes) {
  static const char* reversed[256] = {};
  static const char* letters[26] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
  for (int i = 0; i < 26; ++i) reversed[65 + i] = letters[25 - i];
  const std::string copyA = tempCopy(nimbusT1), copyB = tempCopy(nimbusT1);
  ASSERT_FALSE(copyA.empty() || copyB.empty());
  SplashFontEngine engine(true, true);
  SplashFontFile* a = engine.loadType1File(new TestID(1), nimbusT1.c_str(), false, standardNames());
  SplashFontFile* b = engine.loadType1File(new TestID(2), nimbusT1.c_str(), false, reversed);
  SplashFontFile* ownA = engine.loadType1File(new TestID(3), copyA.c_str(), true, standardNames());
  SplashFontFile* ownB = engine.loadType1File(new TestID(4), copyB.c_str(), true, reversed);
  ASSERT_TRUE(a && b && ownA && ownB);
  auto face = [](SplashFontFile* f) { return static_cast<SplashFTFontFile*>(f)->face(); };
  EXPECT_EQ(face(a), face(b));
  EXPECT_NE(face(ownA), face(a));
  EXPECT_NE(face(ownB), face(ownA));

  const double big[4] = {24, 0, 0, 24}, small[4] = {13, 0, 0, 13}, slanted[4] = {11, 0, 4, 11};
  SplashFont* fa = engine.sizedFont(a, big, identity);
  SplashFont* fb = engine.sizedFont(b, small, identity);
  SplashFont* fa2 = engine.sizedFont(a, slanted, identity);
  SplashFont* ra = engine.sizedFont(ownA, big, identity);
  SplashFont* rb = engine.sizedFont(ownB, small, identity);
  SplashFont* ra2 = engine.sizedFont(ownA, slanted, identity);
  struct Case {
    SplashFont* shared;
    SplashFont* own;
    int code, frac;
  } cases[] = {{fa, ra, 'A', 0}, {fb, rb, 'A', 1}, {fa2, ra2, 'R', 3}, {fa, ra, 'Q', 2}, {fb, rb, 'Q', 0}};
  for (const Case& c : cases) {
    SplashGlyphBitmap gs, go;
    ASSERT_TRUE(c.shared->makeGlyph(c.code, c.frac, 0, &gs));
    ASSERT_TRUE(c.own->makeGlyph(c.code, c.frac, 0, &go));
    EXPECT_TRUE(sameGlyph(gs, go)) << "code " << c.code << " fraction " << c.frac;
    freeGlyph(gs);
    freeGlyph(go);
    SplashRasterPath* ps = c.shared->getGlyphPath(c.code);
    SplashRasterPath* po = c.own->getGlyphPath(c.code);
    ASSERT_TRUE(ps && po);
    ASSERT_EQ(ps->length, po->length) << "code " << c.code;
    for (int i = 0; i < ps->length; ++i) {
      EXPECT_EQ(ps->points[i].x, po->points[i].x);
      EXPECT_EQ(ps->points[i].y, po->points[i].y);
    }
    splashRasterPathFree(ps);
    splashRasterPathFree(po);
  }
  // The reversed encoding draws Z at code A.
  SplashGlyphBitmap ga, gb;
  ASSERT_TRUE(fa->makeGlyph('Z', 0, 0, &ga));
  const double bigToo[4] = {24, 0, 0, 24};
  ASSERT_TRUE(engine.sizedFont(b, bigToo, identity)->makeGlyph('A', 0, 0, &gb));
  EXPECT_TRUE(sameGlyph(ga, gb));
  freeGlyph(ga);
  freeGlyph(gb);
}

// A TrueType program file that stays is repaired once for every font that
// uses it; the copy goes with the last of them.
TEST(FontEngine, TrueTypeFontsOfOneFileShareOneRepairedCopy) {
  std::string repaired;
  {
    SplashFontEngine engine(true, true);
    SplashFontFile* a = engine.loadTrueTypeFile(new TestID(1), dejavu.c_str(), false, asciiMap(engine), 256);
    SplashFontFile* b = engine.loadTrueTypeFile(new TestID(2), dejavu.c_str(), false, asciiMap(engine), 256);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(static_cast<SplashFTFontFile*>(a)->face(), static_cast<SplashFTFontFile*>(b)->face());
    repaired = a->fileName()->cString();
    EXPECT_EQ(repaired, b->fileName()->cString());
    EXPECT_NE(repaired, dejavu);
    EXPECT_TRUE(fileExists(repaired));
    EXPECT_TRUE(fileExists(dejavu));
    const double tm[4] = {10, 0, 0, 10};
    engine.sizedFont(a, tm, identity);
    // Files loaded after them push both off the list; the sized font of a
    // keeps the face, and its copy, alive.
    for (int i = 0; i < SplashFontEngine::fileListSize; ++i)
      ASSERT_NE(engine.loadType1File(new TestID(100 + i), nimbusT1.c_str(), false, standardNames()), nullptr);
    EXPECT_TRUE(fileExists(repaired));
    const double other[4] = {9, 0, 0, 9};
    SplashFontFile* t1 = engine.listedFile(0);
    for (int i = 0; i < SplashFontEngine::cacheSize; ++i) {
      const double t[4] = {other[0] + i, 0, 0, other[3] + i};
      engine.sizedFont(t1, t, identity);
    }
    EXPECT_FALSE(fileExists(repaired));
  }
}

TEST(FontEngine, MonochromeGlyphsArePackedBitsAndIgnoreTheFraction) {
  SplashFontEngine engine(true, false);
  SplashFontFile* file = engine.loadTrueTypeFile(new TestID(1), dejavu.c_str(), false, asciiMap(engine), 256);
  ASSERT_NE(file, nullptr);
  const double tm[4] = {30, 0, 0, 30};
  SplashFont* f = engine.sizedFont(file, tm, identity);
  EXPECT_FALSE(f->antialias());
  SplashGlyphBitmap a, b;
  ASSERT_TRUE(f->getGlyph('O', 0, 0, &a));
  EXPECT_FALSE(a.aa);
  EXPECT_FALSE(a.freeData);
  const uint8_t* first = a.data;
  ASSERT_TRUE(f->getGlyph('O', 2, 0, &b));
  // The same cache slot: fractions are dropped without anti-aliasing.
  EXPECT_EQ(b.data, first);
  // Ink: about half of the O's box is set.
  const int bits = inkOf(b);
  EXPECT_GT(bits, b.w * b.h / 5);
  EXPECT_LT(bits, b.w * b.h);
}

// A 1-bit request at the size of an embedded 8-bit grey strike gets the
// grey bitmap from FreeType; it is thresholded into bits (grey 200 set,
// grey 60 clear) instead of being copied as bytes. Anti-aliased fonts load
// outlines only.
TEST(FontEngine, GreyStrikesOfMonochromeFontsAreThresholdedIntoBits) {
  const std::string greyStrike = std::string(PG_TEST_DATA_DIR) + "/text/greystrike.ttf";
  uint16_t* map = static_cast<uint16_t*>(checkedAllocArray(256, sizeof(uint16_t)));
  std::memset(map, 0, 256 * sizeof(uint16_t));
  map['A'] = 1;
  SplashFontEngine mono(true, false);
  SplashFontFile* file = mono.loadTrueTypeFile(new TestID(1), greyStrike.c_str(), false, map, 256);
  ASSERT_NE(file, nullptr);
  const double tm[4] = {16, 0, 0, 16};
  SplashFont* f = mono.sizedFont(file, tm, identity);
  SplashGlyphBitmap g;
  ASSERT_TRUE(f->getGlyph('A', 0, 0, &g));
  EXPECT_FALSE(g.aa);
  ASSERT_EQ(g.w, 8);
  ASSERT_EQ(g.h, 10);
  for (int r = 0; r < g.h; ++r) EXPECT_EQ(g.data[r], 0xF0) << "row " << r;

  uint16_t* map2 = static_cast<uint16_t*>(checkedAllocArray(256, sizeof(uint16_t)));
  std::memset(map2, 0, 256 * sizeof(uint16_t));
  map2['A'] = 1;
  SplashFontEngine aa(true, true);
  SplashFontFile* aaFile = aa.loadTrueTypeFile(new TestID(1), greyStrike.c_str(), false, map2, 256);
  ASSERT_NE(aaFile, nullptr);
  SplashGlyphBitmap o;
  ASSERT_TRUE(aa.sizedFont(aaFile, tm, identity)->getGlyph('A', 0, 0, &o));
  EXPECT_TRUE(o.aa);
  // The outline: a box 8 pixels wide and 11.2 high, fully covered inside.
  EXPECT_EQ(o.data[(o.h / 2) * o.w + o.w / 2], 255);
  EXPECT_GE(o.h, 11);
}

TEST(FontEngine, LargeSizesKeepNoBitmapCacheButStillHaveOutlines) {
  SplashFontEngine engine(true, true);
  SplashFontFile* file = engine.loadTrueTypeFile(new TestID(1), dejavu.c_str(), false, asciiMap(engine), 256);
  ASSERT_NE(file, nullptr);
  const double huge[4] = {3000, 0, 0, 3000};
  SplashFont* f = engine.sizedFont(file, huge, identity);
  EXPECT_TRUE(f->drawsAsOutlines());
  EXPECT_EQ(f->cacheSets(), 0);
  SplashRasterPath* p = f->getGlyphPath('H');
  ASSERT_NE(p, nullptr);
  splashRasterPathFree(p);
  const double small[4] = {12, 0, 0, 12};
  SplashFont* s = engine.sizedFont(file, small, identity);
  EXPECT_FALSE(s->drawsAsOutlines());
  EXPECT_GT(s->cacheSets(), 0);
}

}  // namespace
