/*
 * Turns a print command's range and sheet texts into page and sheet lists, and places each page
 * into a cell of its sheet, using only a PrintPageSource for page sizes and rotations.
 * parsePageRange resolves labels into a page list in print order, while countSheets and
 * parseBookletSheets decide which sheets exist and which are printed. For a sheet, sheetPages
 * picks its list entries (in booklet order through bookletSequence), sheetCells gives the cell
 * rectangles, and placePage scales and centres each page; layoutSheet joins these three.
 * sheetPageText builds the dialog's label from the same sheetPageSpan spans, so its labels follow
 * the layout's sheets.
 */
#include "viewer/control/PrintLayout.h"

#include <algorithm>
#include <cstdlib>

namespace viewctl {

namespace {

// Splits on ';' and drops empty items, so "1;;3-5;" gives "1" and "3-5". The loop runs while start
// <= size so a last item with no trailing ';' is still read.
std::vector<std::string> splitItems(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) items.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

// A decimal number as the sheets text writes it; anything else (or one out
// of the int range) gives 0, which no sheet has.
int64_t readNumber(const std::string& text) {
  // Blanks around the digits are skipped, and any other character spoils the whole text: " 12 "
  // gives 12, while "12a" gives 0.
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  int64_t v = 0;
  bool any = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    any = true;
    v = v * 10 + (text[i] - '0');
    // The range is checked after every digit, so v can never overflow before 0 is returned.
    if (v > 0x7FFFFFFF) return 0;
  }
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  return any && i == text.size() ? v : 0;
}

// A square size is neither landscape nor portrait, so it never counts as a shape that differs from
// its cell.
bool isLandscape(int64_t w, int64_t h) { return w > h; }
bool isPortrait(int64_t w, int64_t h) { return w < h; }

}  // namespace

int32_t PrintJobSettings::cellsPerSheet() const {
  // Rows or columns below 1 count as 1, and the product is taken in 64 bits and then clamped to
  // INT32_MAX.
  int64_t n = (int64_t)std::max(rows, 1) * std::max(columns, 1);
  return (int32_t)std::min<int64_t>(n, 0x7FFFFFFF);
}

int32_t findPageByLabel(const PrintJobSettings& s, const std::string& text) {
  // Linear scan, so when labels repeat, the first page with that label wins.
  for (size_t i = 0; i < s.labels.size(); ++i)
    if (s.labels[i] == text) return (int32_t)i + 1;
  return 0;
}

std::string rangeLabel(const PrintJobSettings& s, int32_t page) {
  if (page < 1 || page > s.pageCount()) return std::string();
  const std::string& label = s.labels[(size_t)page - 1];
  // The label is quoted only when it holds '-', which the range parser would otherwise take as a
  // range dash.
  if (label.find('-') == std::string::npos) return label;
  return "\"" + label + "\"";
}

std::string allRangeText(const PrintJobSettings& s) {
  if (s.pageCount() < 1) return std::string();
  const std::string& first = s.labels.front();
  const std::string& last = s.labels[(size_t)s.pageCount() - 1];
  // Both ends are quoted when either holds '-', giving the four-quote form that parsePageRange
  // reads.
  if (first.find('-') == std::string::npos && last.find('-') == std::string::npos) return first + "-" + last;
  return "\"" + first + "\"-\"" + last + "\"";
}

std::vector<int32_t> parsePageRange(const PrintJobSettings& s) {
  std::vector<int32_t> list;
  // limit is the document's page count, and both append and the loop check stop the list there, so
  // a range like 1-1000000 cannot grow past it.
  const size_t limit = (size_t)s.pageCount();
  auto append = [&](int32_t page) {
    if (list.size() < limit) list.push_back(page);
  };
  for (const std::string& item : splitItems(s.rangeText)) {
    if (list.size() >= limit) break;
    size_t dash = item.find('-');
    if (dash == std::string::npos) {
      if (int32_t p = findPageByLabel(s, item)) append(p);
      continue;
    }
    // The quote count picks the form: 0 means a-b split at the first dash, 2 means one quoted
    // label or a-"b", and 4 means "a"-"b"; any other count skips the item.
    size_t quotes = (size_t)std::count(item.begin(), item.end(), '"');
    std::string start, end;
    if (quotes == 0) {
      start = item.substr(0, dash);
      end = item.substr(dash + 1);
    } else if (quotes == 2) {
      if (item.size() >= 2 && item.front() == '"' && item.back() == '"') {
        // One label that holds "-".
        if (int32_t p = findPageByLabel(s, item.substr(1, item.size() - 2))) append(p);
        continue;
      }
      // A quoted start with an unquoted end is not read.
      if (item.front() == '"') continue;
      // a-"b"
      start = item.substr(0, dash);
      std::string rest = item.substr(dash + 1);
      // The end needs at least its two quotes; the substring then drops the first and last
      // characters.
      if (rest.size() < 2) continue;
      end = rest.substr(1, rest.size() - 2);
    } else if (quotes == 4) {
      // "a"-"b"
      size_t q1 = item.find('"');
      size_t q2 = item.find('"', q1 + 1);
      size_t q3 = item.find('"', q2 + 1);
      // This check makes sure a closing character follows the third quote, so the end's length
      // cannot underflow.
      if (item.size() < q3 + 2) continue;
      start = item.substr(q1 + 1, q2 - q1 - 1);
      end = item.substr(q3 + 1, item.size() - q3 - 2);
    } else {
      continue;
    }
    // Both ends must be known labels; if first is greater than last, the range adds nothing.
    int32_t last = findPageByLabel(s, end);
    if (!last) continue;
    int32_t first = findPageByLabel(s, start);
    if (!first) continue;
    for (int32_t p = first; p <= last && list.size() < limit; ++p) append(p);
  }
  // Reversing comes before the subset, so odd and even count positions in the reversed list: pages
  // 1-5 reversed with odd kept give 5, 3, 1.
  if (s.printOptions & printReverse) std::reverse(list.begin(), list.end());
  std::vector<int32_t> kept;
  kept.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    // With no subset bit set, nothing is kept.
    if ((s.printOptions & printSubsetAll) || ((s.printOptions & printSubsetOdd) && i % 2 == 0) ||
        ((s.printOptions & printSubsetEven) && i % 2 == 1))
      kept.push_back(list[i]);
  }
  return kept;
}

int32_t countSheets(const PrintJobSettings& s, int32_t n) {
  // In n-up mode, n pages need ceil(n / cells) sheets, so 7 pages at 2x2 give 2; booklet gives (n
  // + 1) / 2, so 7 pages give 4; other modes use one sheet per page.
  if (n <= 0) return 0;
  switch (s.scaling()) {
    case printScaleNUp: {
      int64_t per = s.cellsPerSheet();
      return (int32_t)((n + per - 1) / per);
    }
    case printScaleBooklet:
      return (int32_t)(((int64_t)n + 1) / 2);
    default:
      return n;
  }
}

std::vector<int32_t> parseBookletSheets(const PrintJobSettings& s, int32_t n) {
  // c is the highest sheet number accepted: numbers and range ends outside 1..c drop the whole
  // item, and the list stops at c entries.
  const int64_t c = countSheets(s, n);
  std::vector<int32_t> list;
  for (const std::string& item : splitItems(s.sheetsText)) {
    if ((int64_t)list.size() >= c) break;
    size_t dash = item.find('-');
    if (dash == std::string::npos) {
      int64_t a = readNumber(item);
      if (a >= 1 && a <= c) list.push_back((int32_t)a);
      continue;
    }
    int64_t a = readNumber(item.substr(0, dash)), b = readNumber(item.substr(dash + 1));
    if (a < 1 || a > c || b < 1 || b > c) continue;
    // A range whose start is above its end adds nothing.
    for (int64_t v = a; v <= b && (int64_t)list.size() < c; ++v) list.push_back((int32_t)v);
  }
  // Outside booklet mode, or when both sides are asked for, the list stays as parsed.
  if (s.scaling() != printScaleBooklet || (s.printOptions & printBookletBoth)) return list;
  std::vector<int32_t> kept;
  for (size_t i = 0; i < list.size(); ++i) {
    // Even list positions are fronts and odd ones are backs, counting entries rather than sheet
    // numbers; with neither flag set, nothing is kept.
    if (((s.printOptions & printBookletFront) && i % 2 == 0) || ((s.printOptions & printBookletBack) && i % 2 == 1))
      kept.push_back(list[i]);
  }
  return kept;
}

void sheetPageSpan(const PrintJobSettings& s, int32_t sheet, int32_t count, int32_t* first, int32_t* end) {
  int64_t per = s.cellsPerSheet();
  // Sheet k covers positions (k-1)*per up to k*per, clipped to count: per 4, sheet 3 and count 10
  // give 8 up to 10. A sheet past the end gives first == end == count.
  int64_t f = per * (std::max(sheet, 1) - 1);
  f = std::min<int64_t>(f, std::max(count, 0));
  *first = (int32_t)f;
  *end = (int32_t)std::min<int64_t>(f + per, std::max(count, 0));
}

std::vector<int32_t> bookletSequence(int32_t n) {
  std::vector<int32_t> seq;
  if (n <= 0) return seq;
  // Room for n entries plus the blank that an odd n adds.
  seq.reserve((size_t)n + 1);
  int32_t low = 1, high = n;
  // For odd n, page 1 is paired with a blank (0) and the rest fold from both ends: n = 5 gives
  // 1,0,2,5,3,4, and n = 4 gives 1,4,2,3.
  if (n % 2) {
    seq.push_back(1);
    seq.push_back(0);
    low = 2;
  }
  while (low < high) {
    seq.push_back(low++);
    seq.push_back(high--);
  }
  return seq;
}

std::vector<ControlRect> sheetCells(const PrintJobSettings& s, const SheetTarget& t) {
  const uint32_t mode = s.scaling();
  std::vector<ControlRect> cells;
  // Modes other than n-up and booklet use a single cell covering the whole target.
  if (mode != printScaleNUp && mode != printScaleBooklet) {
    cells.push_back(ControlRect{t.originX, t.originY, t.originX + t.width, t.originY + t.height});
    return cells;
  }
  const int32_t rows = std::max(s.rows, 1), cols = std::max(s.columns, 1);
  // Integer division, so any leftover width or height stays unused at the far edge.
  const int32_t cw = t.width / cols, ch = t.height / rows;
  auto cell = [&](int32_t c, int32_t r) {
    return ControlRect{t.originX + c * cw, t.originY + r * ch, t.originX + (c + 1) * cw, t.originY + (r + 1) * ch};
  };
  // The k-th row in the row direction: the top of the paper first.
  auto row = [&](int32_t k, bool against) {
    // With y growing down and no flip, row 0 is the top. Either yUp or binding at the bottom
    // reverses this, and both together cancel out.
    bool fromLow = t.yUp == against;
    return fromLow ? k : rows - 1 - k;
  };
  bool columnsFirst = false, rightToLeft = false, against = false;
  if (mode == printScaleNUp) {
    uint32_t order = s.printOptions & printOrderMask;
    // n-up follows the order flags; with no order flag, rows fill first, left to right.
    columnsFirst = order == printOrderVertical || order == printOrderVerticalReversed;
    rightToLeft = order == printOrderHorizontalReversed || order == printOrderVerticalReversed;
  } else {
    uint32_t bind = s.printOptions & printBindMask;
    // Booklet always fills columns first: right binding runs the columns right to left, and bottom
    // binding starts the rows at the bottom of the paper.
    columnsFirst = true;
    rightToLeft = bind == printBindRight;
    against = bind == printBindBottom;
  }
  cells.reserve((size_t)rows * (size_t)cols);
  auto column = [&](int32_t k) { return rightToLeft ? cols - 1 - k : k; };
  if (columnsFirst) {
    for (int32_t c = 0; c < cols; ++c)
      for (int32_t r = 0; r < rows; ++r) cells.push_back(cell(column(c), row(r, against)));
  } else {
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < cols; ++c) cells.push_back(cell(column(c), row(r, against)));
  }
  return cells;
}

bool placePage(const PrintJobSettings& s, PrintPageSource& pages, int32_t page, const ControlRect& cell,
               double unitsPerInch, PlacedPage* out) {
  *out = PlacedPage{};
  out->page = page;
  out->cell = cell;
  int32_t w = 0, h = 0;
  // The 72 dpi measure is used only to compare shapes and to compute the scaling factor.
  if (!pages.pageSize(page, 72, &w, &h) || w <= 0 || h <= 0) return false;
  const int64_t cw = (int64_t)cell.right - cell.left, ch = (int64_t)cell.bottom - cell.top;
  if (cw <= 0 || ch <= 0) return false;
  // Any rotation is brought into 0..359, so -90 gives 270.
  const int32_t rot = ((pages.pageRotation(page) % 360) + 360) % 360;
  const bool autoRotate = (s.printOptions & printAutoRotate) != 0;
  const bool differ = (isPortrait(w, h) && isLandscape(cw, ch)) || (isLandscape(w, h) && isPortrait(cw, ch));
  int32_t extra = 0;
  // A page whose shape differs from its cell is turned: a landscape page at rotation 0 gets 90, a
  // portrait page at 90 gets 180, and any page at 180 gets 270. w and h are then swapped to the
  // turned shape.
  if (autoRotate && differ) {
    if (rot == 180)
      extra = 270;
    else if (isLandscape(w, h))
      extra = rot == 0 ? 90 : 360 - rot;
    else
      extra = (270 - rot + 360) % 360;
    std::swap(w, h);
  }
  // sx and sy are the dpi that make the page fill the cell's width or height, and the smaller one
  // fits the whole page: a 612x792 page in a 1224x1584 cell gives 144.
  double sx = (double)cw * 72 / w, sy = (double)ch * 72 / h, f = std::min(sx, sy);
  const uint32_t mode = s.scaling();
  // Shrink keeps the fit only when it is below unitsPerInch in both directions, otherwise the page
  // prints at its own size. With no scaling mode and no auto-rotate, a page whose shape differs
  // from its cell is scaled by the cell side across from it.
  if (mode == printScaleShrink) {
    if (!(sx < unitsPerInch && sy < unitsPerInch)) f = unitsPerInch;
  } else if (mode == 0 && !autoRotate) {
    // w and h are unrotated here.
    if (isLandscape(w, h) && isPortrait(cw, ch))
      f = (double)cw * 72 / h;
    else if (isPortrait(w, h) && isLandscape(cw, ch))
      f = (double)ch * 72 / w;
  }
  // Zero, negative, NaN and huge factors are rejected before the page is measured again.
  if (!(f > 0) || f > 1e6) return false;
  int32_t pw = 0, ph = 0;
  if (!pages.pageSize(page, f, &pw, &ph)) return false;
  // The size at f already includes the page's own rotation, so only an extra quarter turn swaps
  // it.
  if (extra % 180) std::swap(pw, ph);
  out->extraRotation = extra;
  out->hScale = out->vScale = f;
  out->width = pw;
  out->height = ph;
  // Pages are centred only in these cases; otherwise the offsets stay 0. An offset is negative
  // when the page is larger than its cell.
  if (mode == printScaleNUp || mode == printScaleBooklet || autoRotate) {
    out->offsetX = (int32_t)((cw - pw) / 2);
    out->offsetY = (int32_t)((ch - ph) / 2);
  }
  return true;
}

std::vector<int32_t> sheetPages(const PrintJobSettings& s, int32_t sheet, const std::vector<int32_t>& pageList) {
  std::vector<int32_t> positions;
  const int32_t n = (int32_t)pageList.size();
  if (s.scaling() == printScaleBooklet) {
    // Booklet positions include blanks (0), while other modes use positions 1..n.
    positions = bookletSequence(n);
  } else {
    positions.resize(pageList.size());
    for (int32_t i = 0; i < n; ++i) positions[(size_t)i] = i + 1;
  }
  int32_t first = 0, end = 0;
  sheetPageSpan(s, sheet, (int32_t)positions.size(), &first, &end);
  std::vector<int32_t> sheetList;
  for (int32_t i = first; i < end; ++i) {
    const int32_t pos = positions[(size_t)i];
    // Position 0, or any position outside the list, becomes a blank page 0.
    sheetList.push_back(pos > 0 && pos <= n ? pageList[(size_t)pos - 1] : 0);
  }
  return sheetList;
}

std::vector<PlacedPage> layoutSheet(const PrintJobSettings& s, PrintPageSource& pages, int32_t sheet,
                                    const SheetTarget& t, const std::vector<int32_t>& pageList, bool lastSheet) {
  std::vector<PlacedPage> placed;
  const std::vector<int32_t> onSheet = sheetPages(s, sheet, pageList);
  const std::vector<ControlRect> cells = sheetCells(s, t);
  for (size_t i = 0; i < onSheet.size() && i < cells.size(); ++i) {
    PlacedPage p;
    // Blanks and pages that cannot be placed add no entry but still use up their cell, so the
    // pages after them keep their cells.
    if (onSheet[i] == 0 || !placePage(s, pages, onSheet[i], cells[i], t.unitsPerInch, &p)) continue;
    placed.push_back(p);
  }
  // Only the last placed page is marked, and only when another sheet follows.
  if (!placed.empty() && !lastSheet) placed.back().endOfSheet = true;
  return placed;
}

std::string sheetPageText(const PrintJobSettings& s, const std::vector<int32_t>& pageList, int32_t sheet) {
  auto label = [&](int32_t pos) -> std::string {
    // Positions outside the list and pages outside the document give an empty label.
    if (pos < 0 || (size_t)pos >= pageList.size()) return std::string();
    int32_t page = pageList[(size_t)pos];
    return page >= 1 && page <= s.pageCount() ? s.labels[(size_t)page - 1] : std::string();
  };
  const int32_t n = (int32_t)pageList.size();
  int32_t first = 0, end = 0;
  switch (s.scaling()) {
    case printScaleNUp:
      sheetPageSpan(s, sheet, n, &first, &end);
      if (end <= first) return std::string();
      return label(first) + "-" + label(end - 1);
    case printScaleBooklet:
      // Booklet spans count a length padded to even. With 2 cells and n = 5, sheet 3 covers
      // positions 4 up to 6; end - 1 equals n, so only label(4) shows.
      sheetPageSpan(s, sheet, n + (n % 2), &first, &end);
      if (end - 1 < n) return label(first) + "-" + label(end - 1);
      return label(first);
    default:
      // With one page per sheet, sheet k is list entry k - 1.
      return label(sheet - 1);
  }
}

}  // namespace viewctl
