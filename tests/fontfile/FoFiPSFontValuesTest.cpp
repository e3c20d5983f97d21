// Font values held within what interpreters take: which matrices a font may
// be written with, and which hint values, boxes and paint types are written
// as given, put in order, or left out. The values an interpreter refused
// (gs stopped the job) are the cases; tests/postscript runs such fonts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/graphics/fontfile/FoFiPSFontValues.h"

namespace {

// A singular matrix, a zero matrix, a non-finite entry, or a scale or shift beyond the limits
// listed is not usable. Small scales down to a millionth of an em, and oblique, turned or mirrored
// matrices, stay usable. In the 8-digit case the determinant is about 1e-16 as a double, but once
// d is written to 8 digits it becomes 0.001, which makes the matrix singular.
TEST(FoFiPSFontValues, FontMatrices) {
  // These let the table hold an infinite scale entry and a NaN shift.
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  const struct Case {
    const char* what;
    double m[6];
    bool usable;
  } cases[] = {
      {"1000 units an em", {0.001, 0, 0, 0.001, 0, 0}, true},
      {"2048 units an em", {1 / 2048.0, 0, 0, 1 / 2048.0, 0, 0}, true},
      {"oblique", {0.001, 0, 0.000212, 0.001, 0, 0}, true},
      {"turned", {0, 0.001, -0.001, 0, 0, 0}, true},
      {"mirrored", {-0.001, 0, 0, 0.001, 0, 0}, true},
      {"a font dictionary's identity", {1, 0, 0, 1, 0, 0}, true},
      {"condensed to a hundredth", {0.00001, 0, 0, 0.001, 0, 0}, true},
      {"a millionth of an em", {1e-6, 0, 0, 1e-6, 0, 0}, true},
      {"shifted by 10 ems", {0.001, 0, 0, 0.001, 10, -10}, true},
      // gs: /limitcheck (the scaled fonts), /undefinedresult.
      {"scaled by 10,000", {10, 0, 0, 10, 0, 0}, false},
      {"scaled by 1e8", {1e5, 0, 0, 1e5, 0, 0}, false},
      {"shifted by 1e9", {0.001, 0, 0, 0.001, 1e9, 0}, false},
      {"shifted by 1e6 up", {0.001, 0, 0, 0.001, 0, 1e6}, false},
      {"singular", {0.001, 0.001, 0.001, 0.001, 0, 0}, false},
      {"singular once written to 8 digits", {0.001, 0.001, 0.001, 0.0010000000001, 0, 0}, false},
      {"zero", {0, 0, 0, 0, 0, 0}, false},
      {"squeezed past a thousandth", {0.001, 0, 0, 0.0000001, 0, 0}, false},
      {"below a millionth of an em", {1e-8, 0, 0, 1e-8, 0, 0}, false},
      {"infinite", {inf, 0, 0, 0.001, 0, 0}, false},
      {"not a number", {0.001, 0, 0, 0.001, nan, 0}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.usable, psFontMatrixUsable(c.m)) << c.what;

  // A font dictionary's matrix after the CIDFont's.
  const double fd[6] = {0.001, 0, 0, 0.001, 0, 0}, cid[6] = {1, 0, 0, 1, 5, 0};
  double m[6];
  psConcatFontMatrix(fd, cid, m);
  EXPECT_EQ(0.001, m[0]);
  EXPECT_EQ(0.001, m[3]);
  EXPECT_EQ(5, m[4]);
  const double scale[6] = {2, 0, 0, 3, 1, 1}, turn[6] = {0, 1, -1, 0, 0, 0};
  // Worked through in the row-vector form: the row (2,0) times the turn gives (0,2), (0,3) gives
  // (-3,0), and the shift (1,1) gives (-1,1).
  psConcatFontMatrix(scale, turn, m);
  const double expected[6] = {0, 2, -3, 0, -1, 1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(expected[i], m[i]) << i;
}

// Corners given in the wrong order are sorted per axis. A box 40000 units wide, or one with an
// infinite edge, is written as all zeros instead.
TEST(FoFiPSFontValues, BoxPaintTypeAndStrokeWidth) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct Case {
    double box[4], written[4];
  } cases[] = {
      {{-10, -20, 900, 800}, {-10, -20, 900, 800}},
      {{900, 800, -10, -20}, {-10, -20, 900, 800}},
      {{0, 0, 40000, 1000}, {0, 0, 0, 0}},
      {{0, -inf, 1000, 1000}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    double out[4];
    psFontBBox(c.box, out);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c.written[i], out[i]) << c.box[0] << " " << i;
  }
  // gs: /rangecheck in definefont for PaintType -1.
  EXPECT_EQ(0, psPaintType(0));
  EXPECT_EQ(2, psPaintType(2));
  EXPECT_EQ(0, psPaintType(-1));
  EXPECT_EQ(0, psPaintType(3));
  // A negative or infinite width becomes 0, and a huge finite width is clamped to
  // psMaxGlyphCoordinate.
  EXPECT_EQ(40, psStrokeWidth(40));
  EXPECT_EQ(0, psStrokeWidth(-40));
  EXPECT_EQ(0, psStrokeWidth(inf));
  EXPECT_EQ(psMaxGlyphCoordinate, psStrokeWidth(1e30));
}

// This renders the values as the Private dictionary text, so each case compares the exact bytes
// written.
std::string written(const PSPrivateValues& v) {
  GString out;
  appendPSPrivateValues(&out, v);
  return out.cString();
}

// Every value set here is written, one line per key, in a fixed order. StdHW and StdVW are wrapped
// as one-element arrays, and ForceBold false is still written.
TEST(FoFiPSFontValues, PrivateValues) {
  PSPrivateValues typical;
  typical.blueValues = {-15, 0, 700, 715};
  typical.otherBlues = {-250, -240};
  typical.blueScale = 0.039625;
  typical.blueShift = 7;
  typical.blueFuzz = 1;
  typical.stdHW = 50;
  typical.stdVW = 80;
  typical.stemSnapH = {50, 60};
  typical.forceBold = false;
  typical.languageGroup = 1;
  typical.expansionFactor = 0.06;
  EXPECT_EQ("/BlueValues [-15 0 700 715] def\n/OtherBlues [-250 -240] def\n/BlueScale 0.039625 def\n"
            "/BlueShift 7 def\n/BlueFuzz 1 def\n/StdHW [50] def\n/StdVW [80] def\n/StemSnapH [50 60] def\n"
            "/ForceBold false def\n/LanguageGroup 1 def\n/ExpansionFactor 0.06 def\n",
            written(typical));

  // Each case starts from a default PSPrivateValues, so an empty text means the default writes
  // nothing and the bad value was dropped. Values that are kept may be changed: BlueFuzz 0.5 and
  // BlueShift 6.6 round up, an odd BlueValues list loses its last entry, lists are cut to 14, 10
  // or 12 entries, zones are put in order with 0.4 rounded to 0, and stem widths that are not
  // positive or are too large are dropped before sorting.
  const struct Case {
    const char* what;
    void (*set)(PSPrivateValues*);
    std::string text;
  } cases[] = {
      // gs: /rangecheck in definefont.
      {"BlueFuzz 40000", [](PSPrivateValues* v) { v->blueFuzz = 40000; }, ""},
      {"BlueFuzz -1", [](PSPrivateValues* v) { v->blueFuzz = -1; }, ""},
      {"BlueFuzz 0.5 (gs takes whole numbers only)", [](PSPrivateValues* v) { v->blueFuzz = 0.5; },
       "/BlueFuzz 1 def\n"},
      {"odd BlueValues", [](PSPrivateValues* v) { v->blueValues = {-10, 0, 500}; }, "/BlueValues [-10 0] def\n"},
      // gs: /limitcheck in definefont.
      {"16 BlueValues", [](PSPrivateValues* v) { for (int i = 0; i < 16; ++i) v->blueValues.push_back(i * 10); },
       "/BlueValues [0 10 20 30 40 50 60 70 80 90 100 110 120 130] def\n"},
      {"12 OtherBlues", [](PSPrivateValues* v) { for (int i = 0; i < 12; ++i) v->otherBlues.push_back(i * 10); },
       "/OtherBlues [0 10 20 30 40 50 60 70 80 90] def\n"},
      {"13 StemSnapV", [](PSPrivateValues* v) { for (int i = 13; i > 0; --i) v->stemSnapV.push_back(i); },
       "/StemSnapV [2 3 4 5 6 7 8 9 10 11 12 13] def\n"},
      // Narrower than gs: what the format says and real fonts hold.
      {"zones out of order", [](PSPrivateValues* v) { v->familyBlues = {500, 510, -10, 0.4}; },
       "/FamilyBlues [-10 0 500 510] def\n"},
      {"a reversed zone", [](PSPrivateValues* v) { v->blueValues = {0, -10, 500, 510}; }, ""},
      {"a zone beyond glyph coordinates", [](PSPrivateValues* v) { v->familyOtherBlues = {-1e6, 0}; }, ""},
      {"a zone of infinity",
       [](PSPrivateValues* v) { v->blueValues = {-std::numeric_limits<double>::infinity(), 0}; }, ""},
      {"BlueScale 0", [](PSPrivateValues* v) { v->blueScale = 0; }, ""},
      {"BlueScale 1e30", [](PSPrivateValues* v) { v->blueScale = 1e30; }, ""},
      {"BlueShift 1e30", [](PSPrivateValues* v) { v->blueShift = 1e30; }, ""},
      {"BlueShift 6.6", [](PSPrivateValues* v) { v->blueShift = 6.6; }, "/BlueShift 7 def\n"},
      {"StdVW 0", [](PSPrivateValues* v) { v->stdVW = 0; }, ""},
      {"StdVW -80", [](PSPrivateValues* v) { v->stdVW = -80; }, ""},
      {"StemSnapH with widths of none and of 1e30",
       [](PSPrivateValues* v) { v->stemSnapH = {90, -5, 80, 1e30, 0}; }, "/StemSnapH [80 90] def\n"},
      {"LanguageGroup 2", [](PSPrivateValues* v) { v->languageGroup = 2; }, ""},
      {"LanguageGroup 0.5", [](PSPrivateValues* v) { v->languageGroup = 0.5; }, ""},
      {"ExpansionFactor -1", [](PSPrivateValues* v) { v->expansionFactor = -1; }, ""},
      {"ForceBoldThreshold 1e30", [](PSPrivateValues* v) { v->forceBoldThreshold = 1e30; }, ""},
      {"ForceBoldThreshold 0.5", [](PSPrivateValues* v) { v->forceBoldThreshold = 0.5; },
       "/ForceBoldThreshold 0.5 def\n"},
  };
  for (const Case& c : cases) {
    PSPrivateValues v;
    c.set(&v);
    EXPECT_EQ(c.text, written(v)) << c.what;
  }
}

}  // namespace
