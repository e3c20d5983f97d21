// The values of a font dictionary that the font writers put into
// PostScript (Type 1 programs written again, CFF fonts written as Type 1,
// Type 0 and CIDFontType 0 fonts), held within what interpreters take. An
// interpreter stops the whole job on a value it refuses (gs: /rangecheck in
// definefont for a BlueFuzz of 2000 or an odd count of BlueValues,
// /limitcheck for 13 StemSnapH values or a matrix that moves glyphs 1e6
// ems away, /undefinedresult for a matrix that is singular as written), so
// every value is checked here as it is written. The bounds are narrower
// than gs's: what real fonts hold, so that a stricter interpreter takes
// them too.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/base/GString.h"

// A font matrix is written with 8 digits ("{0:.8g}"). It is taken when,
// as written, its entries are finite, the largest of a, b, c, d lies
// within [psMinFontScale, psMaxFontScale] (glyph units of 1 em down to a
// millionth of one), its determinant is at least psMinFontAspect times
// the square of that largest entry (not singular, nor squeezed past a
// thousandth: real fonts stay near 1), and e and f stay within
// psMaxFontShift ems. A font with a matrix outside them is not written:
// it is substituted.
constexpr double psMinFontScale = 1e-6;
constexpr double psMaxFontScale = 1;
constexpr double psMinFontAspect = 1e-3;
constexpr double psMaxFontShift = 10;
bool psFontMatrixUsable(const double m[6]);
// m1 followed by m2 (as concatmatrix: a point through m1, then m2).
void psConcatFontMatrix(const double m1[6], const double m2[6], double out[6]);

// Glyph coordinates that hint values and boxes may take.
constexpr double psMaxGlyphCoordinate = 32767;
// FontBBox: the box with its corners in order, or [0 0 0 0] (which tells
// the interpreter to find the box itself) when a value is not finite or
// beyond psMaxGlyphCoordinate.
void psFontBBox(const double box[4], double out[4]);
// PaintType 2 (outlines stroked) stays, any other value is 0 (filled);
// StrokeWidth is kept within 0 .. psMaxGlyphCoordinate (0 when not finite).
int psPaintType(double paintType);
double psStrokeWidth(double strokeWidth);

// The private dictionary's values that steer hinting, as a font gives
// them; empty arrays and absent values are not written.
struct PSPrivateValues {
  std::vector<double> blueValues, otherBlues, familyBlues, familyOtherBlues;
  std::optional<double> blueScale, blueShift, blueFuzz;
  std::optional<double> stdHW, stdVW;
  std::vector<double> stemSnapH, stemSnapV;
  std::optional<bool> forceBold;
  std::optional<double> forceBoldThreshold, languageGroup, expansionFactor;
};
// Appends the "/Key value def" lines of the values an interpreter takes:
// blue zones as whole units in ascending pairs (bottom <= top), at most 14
// values (10 for OtherBlues and FamilyOtherBlues), within
// psMaxGlyphCoordinate, a zone array with a reversed pair or a value
// beyond that dropped; BlueScale in (0, 1]; BlueShift within 0 .. 1000 and
// BlueFuzz within 0 .. 100, as whole numbers; StdHW and StdVW one width in
// (0, psMaxGlyphCoordinate]; StemSnapH and StemSnapV at most 12 such widths
// in ascending order; LanguageGroup 0 or 1; ExpansionFactor and
// ForceBoldThreshold in [0, 1]. A value outside is left out (the
// interpreter's default hints the font): hints only steer hinting.
void appendPSPrivateValues(GString* out, const PSPrivateValues& values);

// A glyph that ends in a seac: its index, and its base and accent codes.
struct PSSeacGlyph {
  size_t index;
  int base, accent;
};
// The seac glyphs (of those given, in the font whose glyph names are
// `names`) that stop an interpreter's job: whose base or accent code names
// no glyph of the standard encoding, or names a glyph that is a seac
// itself (the glyph itself too). A part the font does not have is no such
// stop. Their indices, in the order given.
std::vector<size_t> psSeacsNoInterpreterRuns(const std::vector<std::string>& names,
                                             const std::vector<PSSeacGlyph>& seacs);
