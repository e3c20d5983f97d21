// Font values held within what interpreters take, as they are written.
#include "engine/graphics/fontfile/FoFiPSFontValues.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>
#include <utility>

#include "engine/graphics/fontfile/FoFiPSText.h"
#include "engine/graphics/fontfile/FoFiTables.h"

namespace {

// v as the writers' "{0:.8g}" writes it, read back.
double asWritten(double v) {
  char buf[48];
  // The checks below judge the value as it will appear in the written output, after rounding to 8
  // significant digits, rather than the unrounded double.
  formatPSNumber(v, 8, true, buf);
  return std::strtod(buf, nullptr);
}

// NaN and infinities fail, as do values outside [lo, hi].
bool within(double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }

void zones(GString* out, const char* key, const std::vector<double>& given, size_t most) {
  std::vector<std::pair<double, double>> pairs;
  // Reads (bottom, top) pairs from the first `most` values; with most 14 that is at most 7 pairs.
  // A trailing odd value is dropped.
  for (size_t i = 0; i + 1 < given.size() && i + 1 < most; i += 2) {
    const double bottom = given[i], top = given[i + 1];
    // A single bad or inverted pair drops the whole key, since nothing has been written yet.
    if (!within(bottom, -psMaxGlyphCoordinate, psMaxGlyphCoordinate) ||
        !within(top, -psMaxGlyphCoordinate, psMaxGlyphCoordinate) || bottom > top)
      return;
    pairs.emplace_back(std::round(bottom), std::round(top));
  }
  if (pairs.empty()) return;
  // The pairs are rounded to integers and sorted by bottom, then by top.
  std::sort(pairs.begin(), pairs.end());
  out->appendFormat("/{0:s} [", key);
  for (size_t i = 0; i < pairs.size(); ++i)
    out->appendFormat(i ? " {0:d} {1:d}" : "{0:d} {1:d}", (int)pairs[i].first, (int)pairs[i].second);
  out->appendCStr("] def\n");
}

void stems(GString* out, const char* key, std::vector<double> widths, size_t most) {
  // Unlike zones, each bad width (non-finite, zero, negative or too large) is dropped on its own
  // and the rest are kept.
  widths.erase(std::remove_if(widths.begin(), widths.end(),
                              [](double w) { return !within(w, 0, psMaxGlyphCoordinate) || w == 0; }),
               widths.end());
  // The list is truncated before sorting, so the first `most` usable widths in their given order
  // are the ones kept.
  if (widths.size() > most) widths.resize(most);
  if (widths.empty()) return;
  std::sort(widths.begin(), widths.end());
  out->appendFormat("/{0:s} [", key);
  for (size_t i = 0; i < widths.size(); ++i) appendPSFormat(out, i ? " {0:.4g}" : "{0:.4g}", widths[i]);
  out->appendCStr("] def\n");
}

}  // namespace

bool psFontMatrixUsable(const double m[6]) {
  double w[6];
  for (int i = 0; i < 6; ++i) {
    if (!std::isfinite(m[i])) return false;
    w[i] = asWritten(m[i]);
  }
  // The largest entry of the linear part must lie in the scale range. The determinant must be at
  // least psMinFontAspect times its square, which rejects near-singular matrices. The translation
  // is bounded separately.
  const double largest = std::max(std::max(std::fabs(w[0]), std::fabs(w[1])), std::max(std::fabs(w[2]), std::fabs(w[3])));
  const double det = w[0] * w[3] - w[1] * w[2];
  return within(largest, psMinFontScale, psMaxFontScale) && std::fabs(det) >= psMinFontAspect * largest * largest &&
         std::fabs(w[4]) <= psMaxFontShift && std::fabs(w[5]) <= psMaxFontShift;
}

void psConcatFontMatrix(const double m1[6], const double m2[6], double out[6]) {
  // Row-vector convention, m1 applied first: a scale of 2 followed by m2 translating by (5, 0)
  // gives [2 0 0 2 5 0]. The temporary lets out alias m1 or m2.
  const double r[6] = {m1[0] * m2[0] + m1[1] * m2[2],         m1[0] * m2[1] + m1[1] * m2[3],
                       m1[2] * m2[0] + m1[3] * m2[2],         m1[2] * m2[1] + m1[3] * m2[3],
                       m1[4] * m2[0] + m1[5] * m2[2] + m2[4], m1[4] * m2[1] + m1[5] * m2[3] + m2[5]};
  std::copy(r, r + 6, out);
}

void psFontBBox(const double box[4], double out[4]) {
  for (int i = 0; i < 4; ++i) {
    // Any out-of-range coordinate zeroes the whole box.
    if (!within(box[i], -psMaxGlyphCoordinate, psMaxGlyphCoordinate)) {
      std::fill(out, out + 4, 0.0);
      return;
    }
  }
  // Corners are put in order: {10, 20, 0, 5} becomes {0, 5, 10, 20}.
  const double b[4] = {std::min(box[0], box[2]), std::min(box[1], box[3]), std::max(box[0], box[2]),
                       std::max(box[1], box[3])};
  std::copy(b, b + 4, out);
}

// Only 2 is kept; every other value, NaN included, becomes 0.
int psPaintType(double paintType) { return paintType == 2 ? 2 : 0; }

double psStrokeWidth(double strokeWidth) {
  if (!std::isfinite(strokeWidth) || strokeWidth < 0) return 0;
  return std::min(strokeWidth, psMaxGlyphCoordinate);
}

void appendPSPrivateValues(GString* out, const PSPrivateValues& v) {
  zones(out, "BlueValues", v.blueValues, 14);
  zones(out, "OtherBlues", v.otherBlues, 10);
  zones(out, "FamilyBlues", v.familyBlues, 14);
  zones(out, "FamilyOtherBlues", v.familyOtherBlues, 10);
  // BlueScale must lie in (0, 1], so 0 is not written.
  if (v.blueScale && within(*v.blueScale, 0, 1) && *v.blueScale > 0)
    appendPSFormat(out, "/BlueScale {0:.6g} def\n", *v.blueScale);
  if (v.blueShift && within(*v.blueShift, 0, 1000))
    out->appendFormat("/BlueShift {0:d} def\n", (int)std::round(*v.blueShift));
  if (v.blueFuzz && within(*v.blueFuzz, 0, 100))
    out->appendFormat("/BlueFuzz {0:d} def\n", (int)std::round(*v.blueFuzz));
  // A single width goes through the same filter as the snap lists, so a zero or out-of-range value
  // writes nothing.
  if (v.stdHW) stems(out, "StdHW", {*v.stdHW}, 1);
  if (v.stdVW) stems(out, "StdVW", {*v.stdVW}, 1);
  stems(out, "StemSnapH", v.stemSnapH, 12);
  stems(out, "StemSnapV", v.stemSnapV, 12);
  // ForceBold is written whenever it is present, whether true or false.
  if (v.forceBold) out->appendCStr(*v.forceBold ? "/ForceBold true def\n" : "/ForceBold false def\n");
  if (v.forceBoldThreshold && within(*v.forceBoldThreshold, 0, 1))
    appendPSFormat(out, "/ForceBoldThreshold {0:.4g} def\n", *v.forceBoldThreshold);
  if (v.languageGroup && (*v.languageGroup == 0 || *v.languageGroup == 1))
    out->appendFormat("/LanguageGroup {0:d} def\n", (int)*v.languageGroup);
  if (v.expansionFactor && within(*v.expansionFactor, 0, 1))
    appendPSFormat(out, "/ExpansionFactor {0:.4g} def\n", *v.expansionFactor);
}

std::vector<size_t> psSeacsNoInterpreterRuns(const std::vector<std::string>& names,
                                             const std::vector<PSSeacGlyph>& seacs) {
  std::unordered_map<std::string, size_t> byName;
  // With duplicate names, the last index wins.
  for (size_t k = 0; k < names.size(); ++k) byName[names[k]] = k;
  std::vector<bool> isSeac(names.size(), false);
  for (const PSSeacGlyph& s : seacs) isSeac[s.index] = true;
  // A code is unusable when it lies outside 0 to 255, has no standard name, or names a glyph that
  // is itself a seac. A name absent from the font counts as usable.
  auto usable = [&](int code) {
    if (code < 0 || code > 255 || !StandardEncodingNames[code]) return false;
    auto it = byName.find(StandardEncodingNames[code]);
    return it == byName.end() || !isSeac[it->second];
  };
  std::vector<size_t> stops;
  // Returns the indexes of seac glyphs whose base or accent is not usable.
  for (const PSSeacGlyph& s : seacs)
    if (!usable(s.base) || !usable(s.accent)) stops.push_back(s.index);
  return stops;
}
