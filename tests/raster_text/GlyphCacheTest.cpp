// The glyph cache of sized fonts over a font that counts its renders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "engine/raster/splash/SplashFont.h"

namespace {

class CountingFont : public SplashFont {
 public:
  CountingFont(int w, int h, bool aa, int madeW = -1) : SplashFont(nullptr, ident, ident, aa), madeW(madeW) {
    xMin_ = 0;
    yMin_ = 0;
    xMax_ = w;
    yMax_ = h;
    initCache();
  }
  bool makeGlyph(int code, int xFrac, int yFrac, SplashGlyphBitmap* g) override {
    ++renders;
    lastXFrac = xFrac;
    lastYFrac = yFrac;
    g->x = 0;
    g->y = 0;
    g->w = madeW > 0 ? madeW : 4;
    g->h = 4;
    g->aa = antialias();
    const int bytes = (antialias() ? g->w : (g->w + 7) / 8) * g->h;
    g->data = static_cast<uint8_t*>(std::malloc(bytes));
    std::memset(g->data, code & 0xff, bytes);
    g->freeData = 1;
    return true;
  }
  SplashRasterPath* getGlyphPath(int) override { return nullptr; }
  // Gets and frees what the caller would.
  bool get(int code, int xFrac = 0, int yFrac = 0, SplashGlyphBitmap* out = nullptr) {
    SplashGlyphBitmap g;
    if (!getGlyph(code, xFrac, yFrac, &g)) return false;
    if (out) *out = g;
    if (g.freeData) std::free(g.data);
    return true;
  }
  int renders = 0, lastXFrac = -1, lastYFrac = -1;
  int madeW;
  static constexpr double ident[4] = {1, 0, 0, 1};
};

TEST(GlyphCache, GeometryFollowsTheGlyphBox) {
  struct Case {
    int w, h;
    bool aa;
    int glyphW, glyphH;
    int64_t size;
    int sets;
  } cases[] = {
      // Small glyphs: as many sets as the cap allows.
      {20, 10, true, 23, 13, 299, 128},
      {20, 10, false, 23, 13, 39, 128},
      {29, 29, true, 32, 32, 1024, 128},
      // Larger ones: the most sets whose glyphs fit the memory budget.
      {40, 40, true, 43, 43, 1849, 64},
      {100, 100, true, 103, 103, 10609, 8},
      {200, 200, true, 203, 203, 41209, 2},
  };
  for (const Case& c : cases) {
    CountingFont f(c.w, c.h, c.aa);
    EXPECT_EQ(f.glyphW(), c.glyphW);
    EXPECT_EQ(f.glyphH(), c.glyphH);
    EXPECT_EQ(f.glyphSize(), c.size);
    EXPECT_EQ(f.cacheSets(), c.sets) << c.w << "x" << c.h;
    EXPECT_LE(f.cacheSets() * SplashFont::cacheWays * f.glyphSize(), SplashFont::cacheBudgetBytes);
    EXPECT_FALSE(f.drawsAsOutlines());
  }
  // A box whose glyphs would exceed the cap (or whose size overflows an
  // int) keeps no cache.
  CountingFont big(300, 300, true);
  EXPECT_TRUE(big.drawsAsOutlines());
  EXPECT_EQ(big.cacheSets(), 0);
  CountingFont huge(2000000000, 2000000000, true);
  EXPECT_TRUE(huge.drawsAsOutlines());
  EXPECT_TRUE(huge.get('a'));
  EXPECT_TRUE(huge.get('a'));
  EXPECT_EQ(huge.renders, 2);
}

TEST(GlyphCache, HitsReturnTheCachedSlotAndTheNinthGlyphReplacesTheOldest) {
  CountingFont f(100, 100, true);  // 8 sets: codes 0, 8, 16, ... share set 0
  const int n = f.cacheSets();
  ASSERT_EQ(n, 8);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(f.get(i * n));
  EXPECT_EQ(f.renders, 8);
  // Touch code 0 so that code 4 becomes the oldest.
  SplashGlyphBitmap g = {};
  EXPECT_TRUE(f.get(0, 0, 0, &g));
  EXPECT_FALSE(g.freeData);
  EXPECT_EQ(g.data[0], 0);
  EXPECT_EQ(f.renders, 8);
  EXPECT_TRUE(f.get(8 * n));  // ninth in the set
  EXPECT_EQ(f.renders, 9);
  EXPECT_TRUE(f.get(0));
  EXPECT_EQ(f.renders, 9);
  EXPECT_TRUE(f.get(n));  // evicted: rendered again
  EXPECT_EQ(f.renders, 10);
  // Other sets were untouched.
  EXPECT_TRUE(f.get(1));
  EXPECT_EQ(f.renders, 11);
}

TEST(GlyphCache, APageOfSmallTextIsRenderedOnce) {
  // Printable ASCII at every sub-pixel position in a 20-pixel box.
  CountingFont f(20, 20, true);
  for (int pass = 0; pass < 2; ++pass)
    for (int c = 32; c < 127; ++c)
      for (int frac = 0; frac < 4; ++frac) EXPECT_TRUE(f.get(c, frac));
  EXPECT_EQ(f.renders, 95 * 4);
}

TEST(GlyphCache, FractionsOnlyForSmallAntialiasedGlyphs) {
  struct Case {
    int h;
    bool aa;
    bool fractionsKept;
  } cases[] = {{10, true, true}, {10, false, false}, {47, true, true}, {48, true, false}};  // glyph heights 50 and 51 with the margin
  for (const Case& c : cases) {
    CountingFont f(10, c.h, c.aa);
    f.get('x', 2, 1);
    EXPECT_EQ(f.lastXFrac, c.fractionsKept ? 2 : 0) << c.h;
    EXPECT_EQ(f.lastYFrac, c.fractionsKept ? 1 : 0) << c.h;
    f.get('x', 0, 0);
    // Without fractions both requests share one entry.
    EXPECT_EQ(f.renders, c.fractionsKept ? 2 : 1) << c.h;
  }
}

TEST(GlyphCache, GlyphsLargerThanTheBoxAreHandedOutUncached) {
  CountingFont f(2, 2, true, 9);  // glyph box 5 x 5, glyphs made 9 wide
  SplashGlyphBitmap g;
  ASSERT_TRUE(f.get('a', 0, 0, &g));
  EXPECT_TRUE(g.freeData);
  EXPECT_EQ(g.w, 9);
  f.get('a');
  EXPECT_EQ(f.renders, 2);
}

}  // namespace
