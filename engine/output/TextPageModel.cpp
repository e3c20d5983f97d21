/*
 * Builds a page's text layout from placed glyphs and answers text queries over it. placeCharacter
 * groups glyphs into words. Closed words go either to a content-order list or into one
 * TextModelPool per rotation, where each word sits in a bucket keyed by its baseline divided by 4,
 * sorted along the reading direction. buildReadingOrder pulls blocks out of each pool, splits each
 * block into lines, assigns output columns to lines and blocks, and chains blocks into flows.
 * Dumping, word collection, search and rectangle extraction then read that structure. A shared
 * work counter, checked through spend, caps every quadratic step, and clear resets all of it for
 * each page.
 */
#include "engine/output/TextPageModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/base/GString.h"
#include "engine/core/textmap/EngineSettings.h"
#include "engine/core/textmap/UnicodeOutputMap.h"
#include "engine/graphics/GfxGraphicsState.h"
#include "engine/graphics/font/GfxFont.h"
#include "engine/output/UnicodeDirection.h"
#include "engine/output/UnicodeFold.h"

namespace {

// NaN gives 0, because both comparisons fail.
int sign(double v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Without settings, Unicode (UTF-16) output is the default.
bool textUnicodeOn() { return theEngineSettings ? theEngineSettings->textUnicode.load() != 0 : true; }

// Returns null when there are no settings. A map that is obtained must be released, either through
// releaseMap or directly.
UnicodeOutputMap* textEncodingMap() { return theEngineSettings ? theEngineSettings->getTextEncodingMap() : nullptr; }

void releaseMap(UnicodeOutputMap* map) {
  if (map) map->release();
}

// Words, lines and blocks along the reading direction of their rotation:
// which of a and b starts first (-1, 0, 1), and the gap from the end of a
// to the start of b.
template <class Box>
int compareBoxesAlong(int rotation, const Box* a, const Box* b) {
  // For rotation 2 the text runs toward lower x, so the box with the larger xMax comes first.
  // Example: a->xMax 50 and b->xMax 40 give sign(40 - 50) = -1, so a starts first.
  switch (rotation) {
    case 0: return sign(a->xMin - b->xMin);
    case 1: return sign(a->yMin - b->yMin);
    case 2: return sign(b->xMax - a->xMax);
    default: return sign(b->yMax - a->yMax);
  }
}

template <class Box>
double gapAlong(int rotation, const Box* a, const Box* b) {
  // Rotation 0 example: a spans x 10..20 and b starts at 23, so the gap is 3. Overlapping boxes
  // give a negative gap.
  switch (rotation) {
    case 0: return b->xMin - a->xMax;
    case 1: return b->yMin - a->yMax;
    case 2: return a->xMin - b->xMax;
    default: return a->yMin - b->yMax;
  }
}

}  // namespace

// The space is encoded with 8 bytes of room. The end of line depends on eolKind: 0 is LF, 1 is CR
// followed by LF, and 2 is CR alone; any other kind leaves eol empty. For CR LF, the LF is encoded
// into the room left after CR's bytes in the 16-byte buffer.
void encodeTextSeparators(const UnicodeOutputMap* map, int eolKind, std::string* space, std::string* eol) {
  uint8_t buf[16];
  space->assign(reinterpret_cast<char*>(buf), (size_t)map->encode(0x20, buf, 8));
  int n = 0;
  if (eolKind == 0) {
    n = map->encode(0x0a, buf, 16);
  } else if (eolKind == 1) {
    n = map->encode(0x0d, buf, 16);
    n += map->encode(0x0a, buf + n, 16 - n);
  } else if (eolKind == 2) {
    n = map->encode(0x0d, buf, 16);
  }
  eol->assign(reinterpret_cast<char*>(buf), (size_t)n);
}

// ---------------------------------------------------------------- words

TextModelWord::TextModelWord(int rot, double x, double y, int pos, TextModelFont* f, double size, double ascent,
                             double descent)
    : rotation(rot), contentPos(pos), font(f), fontSize(size) {
  // The baseline is a y value for rotations 0 and 2, an x value for the
  // others; across it the box reaches towards lower values for 0 and 3 (and
  // any other rotation), towards higher ones for 1 and 2. The ascent is
  // added to the size unscaled.
  const bool vertical = rot != 0 && rot != 2;
  const bool towardLower = rot != 1 && rot != 2;
  baseline = vertical ? x : y;
  // Example for rotation 0 with baseline 100, size 10, ascent 0.9 and descent -0.2: lo = 100 - 10
  // - 0.9 = 89.1 and hi = 100 + 0.2 × 10 = 102.
  double lo = towardLower ? baseline - size - ascent : baseline + descent * size;
  double hi = towardLower ? baseline - descent * size : baseline + size + ascent;
  // A box with no height across the baseline is given one unit above it, so later box tests and
  // gaps have a nonzero extent to work with.
  if (lo == hi) lo = baseline, hi = baseline + 1;
  if (vertical) {
    // Along the text the box starts as a point at the glyph origin; appendGlyph widens it glyph by
    // glyph.
    yMin = yMax = y;
    xMin = lo;
    xMax = hi;
  } else {
    xMin = xMax = x;
    yMin = lo;
    yMax = hi;
  }
}

int TextModelWord::compareAlong(const TextModelWord* o) const { return compareBoxesAlong(rotation, this, o); }

double TextModelWord::gapTo(const TextModelWord* o) const { return gapAlong(rotation, this, o); }

// Merges o's box, text and edges into this word. Edges hold one more boundary than there are code
// points, so this word's closing edge is dropped and o's opening edge takes its place, leaving one
// boundary between the two runs. o is left as it was; the caller unlinks and deletes it.
void TextModelWord::absorb(const TextModelWord* o) {
  xMin = std::min(xMin, o->xMin);
  xMax = std::max(xMax, o->xMax);
  yMin = std::min(yMin, o->yMin);
  yMax = std::max(yMax, o->yMax);
  if (!o->text.empty()) {
    if (!edges.empty()) edges.pop_back();
    text.insert(text.end(), o->text.begin(), o->text.end());
    edges.insert(edges.end(), o->edges.begin(), o->edges.end());
  }
  // Summing the byte counts keeps contentPos + byteCount pointing just past the merged run, which
  // the adjacency test in TextModelLine::finish compares against the next word.
  byteCount += o->byteCount;
}

void TextModelWord::appendGlyph(double x, double y, double dx, double dy, uint32_t u) {
  // Both vectors grow 16 entries at a time, and edges always gets one slot more than text.
  if (text.size() == text.capacity()) {
    text.reserve(text.size() + 16);
    edges.reserve(text.size() + 17);
  }
  const bool first = text.empty();
  text.push_back(u);
  // The first glyph discards any earlier edges, so edges always starts at this glyph's origin.
  if (first) edges.clear();
  // Along the word's axis: x for rotations 0 and 2, y for the others; the
  // word starts at its low end for 0 and 1, at its high end for the others.
  const bool vertical = rotation != 0 && rotation != 2;
  const bool forward = rotation == 0 || rotation == 1;
  const double at = vertical ? y : x, step = vertical ? dy : dx;
  double& lo = vertical ? yMin : xMin;
  double& hi = vertical ? yMax : xMax;
  double& start = forward ? lo : hi;
  double& end = forward ? hi : lo;
  if (first) {
    start = at;
    edges.push_back(at);
  }
  // The last boundary is overwritten with this glyph's own origin before the far edge is pushed,
  // so a glyph that starts away from where the previous one ended moves that boundary. Rotation 0
  // example: a glyph at x 10 with width 5 gives edges 10, 15; a second glyph at 16 with width 5
  // gives 10, 16, 21.
  edges.back() = at;
  edges.push_back(at + step);
  end = at + step;
}

// The caller owns the result. It is empty when no encoding map exists; otherwise each code point
// is encoded into at most 8 bytes.
GString* TextModelWord::encodedText() const {
  GString* s = new GString();
  UnicodeOutputMap* map = textEncodingMap();
  if (!map) return s;
  uint8_t buf[8];
  for (uint32_t u : text) {
    int n = map->encode(u, buf, (int)sizeof buf);
    s->appendBytes(reinterpret_cast<const char*>(buf), n);
  }
  map->release();
  return s;
}

// The caller owns the result, which holds one appended code point per entry of text.
GString16* TextModelWord::unicodeText() const {
  GString16* s = new GString16();
  for (uint32_t u : text) s->appendCodePoint(u);
  return s;
}

void TextModelWord::glyphBox(int i, double* x0, double* y0, double* x1, double* y1) const {
  // An index outside the word leaves all four outputs untouched.
  if (i < 0 || i >= length()) return;
  double a = edges[i], b = edges[i + 1];
  // For rotations 2 and 3 the edges descend along the axis, so the pair is swapped to put the
  // minimum first.
  if (rotation >= 2) std::swap(a, b);
  if (rotation == 0 || rotation == 2) {
    *x0 = a;
    *x1 = b;
    *y0 = yMin;
    *y1 = yMax;
  } else {
    *y0 = a;
    *y1 = b;
    *x0 = xMin;
    *x1 = xMax;
  }
}

// Top to bottom by yMin, then left to right by xMin; collectWords uses this order for physical
// layout.
int textModelWordCompareYX(const TextModelWord* a, const TextModelWord* b) {
  int c = sign(a->yMin - b->yMin);
  return c ? c : sign(a->xMin - b->xMin);
}

// ---------------------------------------------------------------- pools

TextModelPool::~TextModelPool() {
  // The pool owns the words still linked in its buckets. Words unlinked into blocks or lines are
  // owned there.
  for (TextModelWord* w : buckets) {
    while (w) {
      TextModelWord* n = w->next;
      delete w;
      w = n;
    }
  }
}

// Each bucket spans 4 units of baseline. Truncation toward zero makes bucket 0 cover -3.99..3.99,
// twice as wide as the others. NaN and quotients beyond ±1e9 clamp to ±1e9, so the int conversion
// stays defined. Examples: baseline 101 gives bucket 25, and -6 gives -1.
int TextModelPool::rawBucketOf(double baseline) {
  double q = baseline / 4;
  if (!(q > -1e9)) return -1000000000;
  if (q > 1e9) return 1000000000;
  return (int)q;  // toward zero
}

// Clamping keeps range scans inside the allocated buckets, even for baselines far from any word.
int TextModelPool::bucketOf(double baseline) const {
  int i = rawBucketOf(baseline);
  if (i < lowest) i = lowest;
  if (i > highest) i = highest;
  return i;
}

// Keeps each bucket sorted along the reading direction. The array is allocated with 128 buckets on
// either side of the first word's bucket, and it grows by the same margin when a word falls
// outside. If growing would exceed maxBuckets, the word is refused and the caller deletes it. The
// cursor left by the previous insert lets a word that sorts after it skip the walk from the head,
// which keeps words arriving in drawing order cheap.
bool TextModelPool::insertWord(TextModelWord* word) {
  const int i = rawBucketOf(word->baseline);
  if (empty()) {
    lowest = i - 128;
    highest = i + 128;
    // 257 buckets: the word's own bucket plus 128 on either side.
    buckets.assign(257, nullptr);
  } else if (i < lowest) {
    if ((int64_t)highest - (i - 128) + 1 > maxBuckets) return false;
    // Enough null buckets are prepended that the new word's bucket sits 128 from the new low end.
    buckets.insert(buckets.begin(), (size_t)(lowest - (i - 128)), nullptr);
    lowest = i - 128;
  } else if (i > highest) {
    if ((int64_t)(i + 128) - lowest + 1 > maxBuckets) return false;
    buckets.resize(buckets.size() + (size_t)(i + 128 - highest), nullptr);
    highest = i + 128;
  }
  TextModelWord* prev = nullptr;
  TextModelWord* cur = head(i);
  if (cursorBucket == i && cursorWord && word->compareAlong(cursorWord) > 0) {
    prev = cursorWord;
    cur = cursorWord->next;
  }
  while (cur && word->compareAlong(cur) > 0) {
    // When the shared work budget runs out the walk stops, and the word is linked in where the
    // walk stopped rather than at its sorted place.
    if (work && ++*work > textModelWorkLimit) break;
    prev = cur;
    cur = cur->next;
  }
  word->next = cur;
  if (prev) prev->next = word;
  else setHead(i, word);
  cursorWord = word;
  cursorBucket = i;
  return true;
}

// The caller supplies the predecessor, or null for a bucket head. Clearing the cursor when it
// pointed at w stops insertWord from starting a walk at a word that has left the pool.
void TextModelPool::unlink(int i, TextModelWord* prev, TextModelWord* w) {
  if (prev) prev->next = w->next;
  else setHead(i, w->next);
  w->next = nullptr;
  if (cursorWord == w) {
    cursorWord = nullptr;
    cursorBucket = -1;
  }
}

// ---------------------------------------------------------------- lines

TextModelLine::TextModelLine(TextModelBlock* b, int rot, double base) : block(b), rotation(rot), baseline(base) {}

// A line owns its words and deletes them with itself.
TextModelLine::~TextModelLine() {
  while (words) {
    TextModelWord* n = words->next;
    delete words;
    words = n;
  }
}

// Words are appended in call order. The test xMin > xMax treats an inverted box as empty, so the
// first word sets the box outright.
void TextModelLine::addWord(TextModelWord* w) {
  w->next = nullptr;
  if (lastWord) lastWord->next = w;
  else words = w;
  lastWord = w;
  if (xMin > xMax) {
    xMin = w->xMin;
    xMax = w->xMax;
    yMin = w->yMin;
    yMax = w->yMax;
  } else {
    xMin = std::min(xMin, w->xMin);
    xMax = std::max(xMax, w->xMax);
    yMin = std::min(yMin, w->yMin);
    yMax = std::max(yMax, w->yMax);
  }
}

int TextModelLine::compareAlong(const TextModelLine* o) const { return compareBoxesAlong(rotation, this, o); }

double TextModelLine::gapTo(const TextModelLine* o) const { return gapAlong(rotation, this, o); }

// Rotations 0 and 3 order lines by increasing baseline, rotations 1 and 2 by decreasing baseline.
int TextModelLine::compareAcross(const TextModelLine* o) const {
  return (rotation == 0 || rotation == 3) ? sign(baseline - o->baseline) : sign(o->baseline - baseline);
}

// Across the text first, then along it: the order insertLine keeps a block's lines in.
int TextModelLine::compareYX(const TextModelLine* o) const {
  int c = compareAcross(o);
  return c ? c : compareAlong(o);
}

// Along the text first, then across it: the order assignColumns places lines in.
int textModelLineCompareXY(const TextModelLine* a, const TextModelLine* b) {
  int c = a->compareAlong(b);
  return c ? c : a->compareAcross(b);
}

// Turns the word list into the line's flat text, edges and columns. It first picks a space
// threshold, then walks adjacent pairs of words. A gap at or above the threshold marks a space
// after the first word. Below it, two words with the same font, sizes within 5% of the first
// word's size, and contiguous content bytes are merged. The result is text with a 0x20 at each
// space, edges with one more entry than text, and columns giving each code point's output column.
void TextModelLine::finish(UnicodeOutputMap* map) {
  if (!words) return;
  const double f = words->fontSize;
  // Space threshold from the gaps between single-glyph words.
  double threshold = 0.03 * f;
  TextModelWord* w1 = words;
  TextModelWord* w2 = w1->next;
  // Only when the line starts with two single-glyph words: m becomes the smallest gap across the
  // leading run of single-glyph words, and drops to 0 at the first longer word. Example at size 10
  // with gaps 1.5, 1.2 and 2: m = 1.2, so the threshold is min(1.56, 4) = 1.56. An m at or below 0
  // falls back to 0.03 × size.
  if (w2 && w1->length() <= 1 && w2->length() <= 1) {
    double m = w1->gapTo(w2);
    for (TextModelWord* a = w2; a->next && m > 0; a = a->next) {
      TextModelWord* b = a->next;
      if (b->length() > 1) m = 0;
      else m = std::min(m, a->gapTo(b));
    }
    threshold = m <= 0 ? 0.03 * f : std::min(1.3 * m, 0.4 * f);
  }
  for (TextModelWord* a = words; a && a->next;) {
    TextModelWord* b = a->next;
    // a advances only past a space or a pair that cannot merge. After a merge it stays put, so the
    // following word can merge into it as well.
    if (a->gapTo(b) >= threshold) {
      a->spaceAfter = true;
      a = b;
    } else if (a->font == b->font && std::fabs(a->fontSize - b->fontSize) < 0.05 * f &&
               b->contentPos == a->contentPos + a->byteCount) {
      a->absorb(b);
      a->next = b->next;
      // Keeps lastWord valid for addWord and for the closing edge pushed below.
      if (lastWord == b) lastWord = a;
      delete b;
    } else {
      a = b;
    }
  }
  text.clear();
  edges.clear();
  for (TextModelWord* w = words; w; w = w->next) {
    for (int i = 0; i < w->length(); ++i) {
      text.push_back(w->text[i]);
      edges.push_back(w->edges[i]);
    }
    if (w->spaceAfter && w->next) {
      text.push_back(0x20);
      // The space starts at the first word's closing edge and ends at the next word's opening
      // edge, so it covers the gap between them.
      edges.push_back(w->edges[w->length()]);
    }
  }
  // The closing edge of the last word completes the text.size() + 1 boundaries; it is 0 if that
  // word has no edges.
  edges.push_back(lastWord->edges.empty() ? 0 : lastWord->edges.back());
  length = (int)text.size();
  // columns[i] is the output column where code point i starts. With a Unicode map every code point
  // takes one column; otherwise it takes its encoded byte count. Example: two code points of one
  // byte each give columns 0, 1, 2. Without a map every column stays 0.
  columns.assign(length + 1, 0);
  int col = 0;
  uint8_t buf[8];
  for (int i = 0; i < length; ++i) {
    columns[i] = col;
    if (map) col += map->isUnicode() ? 1 : map->encode(text[i], buf, (int)sizeof buf);
  }
  columns[length] = col;
  columnTotal = col;
}

// ---------------------------------------------------------------- blocks

TextModelBlock::TextModelBlock(TextPageModel* p, int rot)
    : page(p), rotation(rot), spanMin(0), spanMax(p->pageWidth), pool(new TextModelPool(&p->work)) {}

// A block owns its pool and its lines.
TextModelBlock::~TextModelBlock() {
  delete pool;
  while (lines) {
    TextModelLine* n = lines->next;
    delete lines;
    lines = n;
  }
}

// The box grows even when the pool refuses the word, in which case the word is deleted.
void TextModelBlock::addWord(TextModelWord* w) {
  if (xMin > xMax) {
    xMin = w->xMin;
    xMax = w->xMax;
    yMin = w->yMin;
    yMax = w->yMax;
  } else {
    xMin = std::min(xMin, w->xMin);
    xMax = std::max(xMax, w->xMax);
    yMin = std::min(yMin, w->yMin);
    yMax = std::max(yMax, w->yMax);
  }
  if (!pool->insertWord(w)) delete w;
}

int TextModelBlock::compareAlong(const TextModelBlock* o) const { return compareBoxesAlong(rotation, this, o); }

// The distance from this block to o in the direction lines follow one another; a positive value
// means o lies wholly beyond this block. For rotation 0 it is o's top minus this block's bottom.
double TextModelBlock::gapAcross(const TextModelBlock* o) const {
  switch (rotation) {
    case 0: return o->yMin - yMax;
    case 1: return xMin - o->xMax;
    case 2: return yMin - o->yMax;
    default: return o->xMin - xMax;
  }
}

// True when this block fits inside o's span along the page's primary rotation and lies further on
// than o across it, as the per-rotation coordinate tests define.
bool TextModelBlock::isBelow(const TextModelBlock* o) const {
  switch (page->primaryRotation) {
    case 0: return o->spanMin <= xMin && o->spanMax >= xMax && yMin > o->yMin;
    case 1: return o->spanMin <= yMin && o->spanMax >= yMax && xMax < o->xMax;
    case 2: return o->spanMin <= xMin && o->spanMax >= xMax && yMax < o->yMax;
    default: return o->spanMin <= yMin && o->spanMax >= yMax && xMin > o->xMin;
  }
}

// Only blocks that overlap this one across the text narrow its span. One that starts before this
// block raises spanMin to its far edge, and one that ends after it lowers spanMax to its near
// edge. Each limit is then clamped by this block's xMin or xMax.
void TextModelBlock::narrowSpan(const TextModelBlock* o) {
  const int r = page->primaryRotation;
  bool haveLow = false, haveHigh = false;
  double low = 0, high = 0;
  if (r == 0 || r == 2) {
    if (o->yMin < yMax && yMin < o->yMax) {
      if (o->xMin < xMin) haveLow = true, low = o->xMax;
      if (o->xMax > xMax) haveHigh = true, high = o->xMin;
    }
  } else {
    if (o->xMin < xMax && xMin < o->xMax) {
      if (o->yMin < yMin) haveLow = true, low = o->yMax;
      if (o->yMax > yMax) haveHigh = true, high = o->yMin;
    }
  }
  if (haveLow) {
    if (low > xMin) low = xMin;
    if (low > spanMin) spanMin = low;
  }
  if (haveHigh) {
    if (high < xMax) high = xMax;
    if (high < spanMax) spanMax = high;
  }
}

// Deletes words whose text equals w0's and whose box matches it within 0.1 × size along the text
// and 0.2 × size across it. Candidates are the words after w0 in its own bucket and, for rotations
// 0 and 3, those in later buckets up to 0.2 × size away. After each deletion the scan restarts,
// because unlinking changed the lists. Running out of the work budget ends the pass at once.
void TextModelBlock::removeDuplicates() {
  TextModelPool* p = pool;
  if (p->empty()) return;
  for (int idx = p->lowest; idx <= p->highest; ++idx) {
    for (TextModelWord* w0 = p->head(idx); w0; w0 = w0->next) {
      const double near = 0.1 * w0->fontSize, s = 0.2 * w0->fontSize;
      const bool forward = rotation == 0 || rotation == 3;
      // For rotations 1 and 2 the bound is never above idx, so only w0's own bucket is searched.
      const int last = forward ? p->bucketOf(w0->baseline + s) : std::min(idx, p->bucketOf(w0->baseline - s));
      bool found = true;
      while (found) {
        found = false;
        for (int j = idx; j <= last && !found; ++j) {
          // In w0's bucket the walk starts at w0->next, so w0 is the predecessor of the first
          // candidate.
          TextModelWord* prev = j == idx ? w0 : nullptr;
          for (TextModelWord* w2 = j == idx ? w0->next : p->head(j); w2; prev = w2, w2 = w2->next) {
            if (!page->spend(1)) return;
            if (w2->text != w0->text) continue;
            double ax = std::fabs(w0->xMin - w2->xMin), bx = std::fabs(w0->xMax - w2->xMax);
            double ay = std::fabs(w0->yMin - w2->yMin), by = std::fabs(w0->yMax - w2->yMax);
            bool dup = (rotation == 0 || rotation == 2) ? (ax < near && bx < near && ay < s && by < s)
                                                         : (ax < s && bx < s && ay < near && by < near);
            if (!dup) continue;
            p->unlink(j, prev, w2);
            delete w2;
            found = true;
            break;
          }
        }
      }
    }
  }
}

// Keeps lines sorted by compareYX. A line that sorts after the previously inserted one starts its
// walk from it.
void TextModelBlock::insertLine(TextModelLine* line) {
  TextModelLine* prev = nullptr;
  TextModelLine* cur = lines;
  if (lineCursor && line->compareYX(lineCursor) > 0) {
    prev = lineCursor;
    cur = lineCursor->next;
  }
  while (cur && line->compareYX(cur) > 0) {
    prev = cur;
    cur = cur->next;
  }
  line->next = cur;
  if (prev) prev->next = line;
  else lines = line;
  lineCursor = line;
}

// Drains the pool into lines. Each line starts at the earliest word along the text among the heads
// of four buckets from the scan point. It then repeatedly takes the earliest candidate from the
// buckets within half a size of its baseline. A candidate must start no more than 0.2 × size
// before the line's last word and less than 1.5 × size after it. When no candidate remains, the
// line is inserted and finished.
void TextModelBlock::finish(UnicodeOutputMap* map) {
  removeDuplicates();
  TextModelPool* p = pool;
  if (!p->empty()) {
    int scan = p->lowest;
    for (;;) {
      while (scan <= p->highest && !p->head(scan)) ++scan;
      if (scan > p->highest) break;
      TextModelWord* best = nullptr;
      int bestIdx = scan;
      for (int i = scan; i <= p->highest && i <= scan + 3; ++i) {
        TextModelWord* w = p->head(i);
        if (w && (!best || w->compareAlong(best) < 0)) best = w, bestIdx = i;
      }
      p->unlink(bestIdx, nullptr, best);
      TextModelLine* line = new TextModelLine(this, best->rotation, best->baseline);
      line->addWord(best);
      const double f = best->fontSize;
      // Example: size 10 and baseline 100 give a window of 95..105, which covers buckets 23 to 26.
      const double minBase = best->baseline - 0.5 * f, maxBase = best->baseline + 0.5 * f;
      const int lo = p->bucketOf(minBase), hi = p->bucketOf(maxBase);
      for (;;) {
        TextModelWord* pick = nullptr;
        TextModelWord* pickPrev = nullptr;
        int pickIdx = 0;
        bool budget = true;
        for (int i = lo; i <= hi && budget; ++i) {
          TextModelWord* prev = nullptr;
          for (TextModelWord* w = p->head(i); w; prev = w, w = w->next) {
            if (!page->spend(1)) {
              budget = false;
              break;
            }
            if (w->baseline < minBase || w->baseline > maxBase) continue;
            double g = line->lastWord->gapTo(w);
            if (g < -0.2 * f) continue;
            if (g < 1.5 * f && (!pick || w->compareAlong(pick) < 0)) pick = w, pickPrev = prev, pickIdx = i;
            // Buckets are sorted along the text, so the first word not behind the line end is this
            // bucket's only candidate; if it is 1.5 × size or more away, the bucket offers
            // nothing.
            break;
          }
        }
        if (!pick) break;
        p->unlink(pickIdx, pickPrev, pick);
        line->addWord(pick);
      }
      insertLine(line);
      // Finishing right after insertion gives the line its length and columns, which charCount and
      // assignColumns use.
      line->finish(map);
      charCount += line->length;
      ++lineCount;
    }
  }
  // Columns are assigned once all lines exist, because each line's placement depends on the lines
  // before it.
  assignColumns();
}

// Gives each line a starting column so the block's lines line up in fixed-width output. Lines are
// visited in along-then-across order. An earlier line that ends before this one starts puts it at
// that line's last column plus one. An earlier line that overlaps it along the text puts it at the
// column of that line's first code point whose middle lies past this line's start. The largest
// value wins. Example: an earlier line ending at column 12 gives 13.
void TextModelBlock::assignColumns() {
  std::vector<TextModelLine*> sorted;
  for (TextModelLine* l = lines; l; l = l->next) sorted.push_back(l);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const TextModelLine* a, const TextModelLine* b) { return textModelLineCompareXY(a, b) < 0; });
  columnCount = 0;
  for (size_t i = 0; i < sorted.size(); ++i) {
    TextModelLine* l = sorted[i];
    int c = 0;
    // The pairwise step costs i units. Once the budget is spent, later lines keep a column offset
    // of 0.
    if (page->spend((int64_t)i)) {
      for (size_t j = 0; j < i; ++j) {
        const TextModelLine* m = sorted[j];
        int v;
        if (m->gapTo(l) >= 0) {
          v = m->columnTotal + 1;
        } else {
          int k = 0;
          for (; k < m->length; ++k) {
            double mid = (m->edges[k] + m->edges[k + 1]) / 2;
            bool past = false;
            switch (rotation) {
              case 0: past = mid > l->xMin; break;
              case 1: past = mid > l->yMin; break;
              case 2: past = mid < l->xMax; break;
              default: past = mid < l->yMax; break;
            }
            if (past) break;
          }
          // If no middle lies past the start, k ends at m->length and the column is m's total
          // width.
          v = m->columns[k];
        }
        c = std::max(c, v);
      }
    }
    // The whole column table shifts by c; columnCount ends up as the block's widest line.
    for (int& col : l->columns) col += c;
    l->columnTotal = l->columns[l->length];
    columnCount = std::max(columnCount, l->columnTotal);
  }
}

// ---------------------------------------------------------------- flows

TextModelFlow::TextModelFlow(TextPageModel* p, TextModelBlock* first)
    : page(p),
      xMin(first->xMin),
      xMax(first->xMax),
      yMin(first->yMin),
      yMax(first->yMax),
      spanMin(first->spanMin),
      spanMax(first->spanMax) {
  addBlock(first);
}

TextModelFlow::~TextModelFlow() = default;  // the page's block array owns the blocks

void TextModelFlow::addBlock(TextModelBlock* b) {
  // Blocks are chained in the order they are added.
  b->next = nullptr;
  if (lastBlock) lastBlock->next = b;
  else blocks = b;
  lastBlock = b;
  // The box holds every block: the area queries skip a flow by it, and a
  // box of the first block alone hid the later paragraphs from a selection.
  xMin = std::min(xMin, b->xMin);
  yMin = std::min(yMin, b->yMin);
  xMax = std::max(xMax, b->xMax);
  yMax = std::max(yMax, b->yMax);
}

namespace {
// The size of the first word of the first line, or 0 for a block without words.
double firstWordSize(const TextModelBlock* b) {
  return (b->lines && b->lines->words) ? b->lines->words->fontSize : 0;
}
}  // namespace

// A block whose first word is larger than the flow's last block's is refused. Otherwise the block
// must fit inside the flow's span along the primary rotation.
bool TextModelFlow::accepts(const TextModelBlock* b) const {
  if (firstWordSize(b) > firstWordSize(lastBlock)) return false;
  if (page->primaryRotation == 0 || page->primaryRotation == 2) return spanMin <= b->xMin && spanMax >= b->xMax;
  return spanMin <= b->yMin && spanMax >= b->yMax;
}

// ---------------------------------------------------------------- page

TextPageModel::TextPageModel(bool co) : contentOrder(co) {
  // Pools exist only outside content order; content order keeps words in a single list instead.
  if (!contentOrder)
    for (auto& p : pools) p = new TextModelPool(&work);
}

TextPageModel::~TextPageModel() {
  clear();
  for (auto& p : pools) {
    delete p;
    p = nullptr;
  }
}

// Clears the previous page. Without a state the page size is 0, which the on-page test in
// placeCharacter then uses.
void TextPageModel::startPage(GfxGraphicsState* state) {
  clear();
  pageWidth = state ? state->pageWidth : 0;
  pageHeight = state ? state->pageHeight : 0;
}

// Frees everything the page built and resets the counters. Pools are replaced with fresh ones, or
// left null in content order, so the next page starts from empty buckets. The work budget, word
// and code-point limits and link areas all reset here, so each page has its own limits. The
// remembered search hit is not touched.
void TextPageModel::clear() {
  delete curWord;
  curWord = nullptr;
  while (firstWord) {
    TextModelWord* n = firstWord->next;
    delete firstWord;
    firstWord = n;
  }
  lastWord = nullptr;
  while (flows) {
    TextModelFlow* n = flows->next;
    delete flows;
    flows = n;
  }
  for (TextModelBlock* b : blocks) delete b;
  blocks.clear();
  for (auto& p : pools) {
    delete p;
    p = contentOrder ? nullptr : new TextModelPool(&work);
  }
  for (TextModelFont* f : fonts) {
    // The model owns each font entry and its name.
    delete f->name;
    delete f;
  }
  fonts.clear();
  linkAreas.clear();
  contentPos = 0;
  curFont = nullptr;
  curFontSize = 0;
  smallGlyphs = 0;
  wordCount = 0;
  codePointCount = 0;
  work = 0;
  primaryRotation = -1;
  primaryLR = true;
}

// Fonts are matched by GfxFont pointer, so each distinct font pointer on a page (null included)
// gets one entry. Words hold these entries, and TextModelLine::finish compares them by pointer.
void TextPageModel::setFont(GfxGraphicsState* state) {
  GfxFont* gf = state ? state->font : nullptr;
  curFont = nullptr;
  for (TextModelFont* f : fonts)
    if (f->font == gf) {
      curFont = f;
      break;
    }
  if (!curFont) {
    curFont = new TextModelFont{gf, nullptr, 0};
    if (gf) {
      // Without a name, one is formatted from the font's id and generation numbers.
      curFont->name = gf->name() ? new GString(*gf->name())
                                 : GString::newFormatted("T-{0:d}-{1:d}", gf->idNum(), gf->idGen());
      curFont->flags = (uint32_t)gf->flags();
    }
    fonts.push_back(curFont);
  }
  if (!state) {
    curFontSize = 0;
    return;
  }
  curFontSize = state->transformedFontSize();
  // For Type 3 fonts, the size from the state is scaled by a glyph width. The last glyph named "m"
  // is divided by 0.6; failing that, the first single-letter name or the first glyph with a
  // positive width is divided by 0.5. The result is then scaled by |fm[3] / fm[0]|. Example: an
  // "m" of width 0.6 leaves the size unchanged.
  if (gf && gf->type() == fontProgramType3 && !gf->isCIDFont()) {
    const Gfx8BitFont* t3 = static_cast<const Gfx8BitFont*>(gf);
    const char* const* names = t3->encodingNames();
    const double* widths = t3->widths();
    int code = -1;
    double div = 0.5;
    for (int c = 255; c >= 0; --c)
      if (names[c] && !strcmp(names[c], "m")) {
        code = c;
        div = 0.6;
        break;
      }
    if (code < 0)
      for (int c = 0; c < 256; ++c)
        if (names[c] && ((names[c][0] >= 'A' && names[c][0] <= 'Z') || (names[c][0] >= 'a' && names[c][0] <= 'z')) &&
            names[c][1] == 0) {
          code = c;
          break;
        }
    if (code < 0)
      for (int c = 0; c < 256; ++c)
        if (names[c] && widths[c] > 0) {
          code = c;
          break;
        }
    if (code >= 0 && widths[code] > 0) curFontSize *= widths[code] / div;
    const double* fm = gf->fontMatrix();
    if (fm[0] != 0) curFontSize *= std::fabs(fm[3] / fm[0]);
  }
}

void TextPageModel::openWord(GfxGraphicsState* state, double x, double y) {
  double m0, m1, m2, m3;
  state->fontTransform(m0, m1, m2, m3);
  GfxFont* gf = state->font;
  if (gf && gf->type() == fontProgramType3) {
    const double* fm = gf->fontMatrix();
    double n0 = fm[0] * m0 + fm[1] * m2, n1 = fm[0] * m1 + fm[1] * m3;
    double n2 = fm[2] * m0 + fm[3] * m2, n3 = fm[2] * m1 + fm[3] * m3;
    m0 = n0, m1 = n1, m2 = n2, m3 = n3;
  }
  int rot;
  // When the diagonal product dominates, rotation is 0 if m3 < 0 and 2 otherwise; when it does
  // not, rotation is 1 if m2 > 0 and 3 otherwise. Example: m = (10, 0, 0, -10) gives |0| < |-100|
  // with m3 < 0, so rotation 0.
  if (std::fabs(m1 * m2) < std::fabs(m0 * m3)) rot = m3 < 0 ? 0 : 2;
  else rot = m2 > 0 ? 1 : 3;
  double px, py;
  state->transform(x, y, px, py);
  // Without a font, ascent 0.95 and descent -0.35 are used.
  double ascent = gf ? gf->ascent() : 0.95, descent = gf ? gf->descent() : -0.35;
  curWord = new TextModelWord(rot, px, py, contentPos, curFont, curFontSize, ascent, descent);
  ++wordCount;
}

void TextPageModel::closeWord() {
  if (!curWord) return;
  TextModelWord* w = curWord;
  curWord = nullptr;
  fileWord(w);
}

// Empty words are deleted. In content order words are appended in drawing order; otherwise each
// goes to the pool for its rotation and is deleted if the pool refuses it.
void TextPageModel::fileWord(TextModelWord* w) {
  if (w->text.empty()) {
    delete w;
    return;
  }
  if (contentOrder) {
    w->next = nullptr;
    if (lastWord) lastWord->next = w;
    else firstWord = w;
    lastWord = w;
    return;
  }
  if (!pools[w->rotation]->insertWord(w)) delete w;
}

// Turns one drawn character into code points in the current word, closing and opening words as
// position and font require. Every exit after the state check adds byteCount to contentPos, so
// contentPos counts the content bytes seen so far; TextModelLine::finish relies on this to
// recognise contiguous words.
void TextPageModel::placeCharacter(GfxGraphicsState* state, double x, double y, double dx, double dy, int code,
                                   int byteCount, const uint32_t* codePoints, int n) {
  if (!state) return;
  if (!curFont) setFont(state);
  // The advance, less character spacing (plus word spacing for code 32) scaled by horizontal
  // scaling and the text matrix, is the glyph's own extent. The CTM then maps it to the device
  // width w and height h.
  double s = state->charSpace + (code == 32 ? state->wordSpace : 0);
  dx -= s * state->horizScaling * state->textMatrix[0];
  dy -= s * state->horizScaling * state->textMatrix[1];
  const double* c = state->ctm;
  double w = c[0] * dx + c[2] * dy, h = c[1] * dx + c[3] * dy;
  double px, py;
  state->transform(x, y, px, py);
  // Off the page, or not a number at all: only the position moves on.
  if (!std::isfinite(w) || !std::isfinite(h) || !std::isfinite(px) || !std::isfinite(py) || px + w < 0 ||
      px > pageWidth || py + h < 0 || py > pageHeight || w > pageWidth || h > pageHeight) {
    contentPos += byteCount;
    return;
  }
  // Glyphs under 3 units in both directions count against maxSmallGlyphs for the page. Past that
  // limit they are dropped, unless the setting keeps them.
  if (std::fabs(w) < 3 && std::fabs(h) < 3) {
    bool keep = theEngineSettings && theEngineSettings->getTextKeepSmallChars();
    if (!keep && ++smallGlyphs > maxSmallGlyphs) {
      contentPos += byteCount;
      return;
    }
  }
  // A lone space is never stored as text. It ends the current word, so spaces reappear only from
  // gaps, in TextModelLine::finish and in dumping.
  if (n == 1 && codePoints[0] == 0x20) {
    if (curWord) curWord->byteCount += 1;
    contentPos += byteCount;
    closeWord();
    return;
  }
  if (curWord && !curWord->text.empty()) {
    const TextModelWord* cw = curWord;
    const double f = cw->fontSize;
    const double lastEdge = cw->edges[cw->length() - 1];
    double base, g, delta;
    switch (cw->rotation) {
      case 0: base = py, g = px - cw->xMax, delta = px - lastEdge; break;
      case 1: base = px, g = py - cw->yMax, delta = py - lastEdge; break;
      case 2: base = py, g = cw->xMin - px, delta = lastEdge - px; break;
      default: base = px, g = cw->yMin - py, delta = lastEdge - py; break;
    }
    const double shift = std::fabs(base - cw->baseline);
    const bool overlap = std::fabs(delta) < 0.1 * f && shift < 0.2 * f;
    // Along the text, g is the gap from the word's far edge and delta the distance from its last
    // glyph's start. The word closes on a glyph nearly on top of the previous one (delta under 0.1
    // × size with the baseline within 0.2 × size), on the glyph after such an overlap, on a gap
    // under -0.2 × size or over 0.1 × size, on a baseline shift over 0.5 units, or on a size
    // change. Example at size 10: a glyph 1.5 units past the word end gives g = 1.5 > 1, so a new
    // word starts.
    if (overlap || lastCharOverlap || g < -0.2 * f || g > 0.1 * f || shift > 0.5 || curFontSize != f) closeWord();
    lastCharOverlap = overlap;
  } else {
    lastCharOverlap = false;
  }
  // Past the page's code-point cap, characters only move contentPos.
  if (n > 0 && codePointCount + n > maxCodePoints) {
    contentPos += byteCount;
    return;
  }
  if (n > 0) {
    codePointCount += n;
    if (!curWord) {
      if (wordCount >= maxWords) {
        contentPos += byteCount;
        return;
      }
      openWord(state, x, y);
    }
    int r = curWord->rotation;
    // A glyph advancing against the word's direction, such as w < 0 for rotation 0, starts a new
    // word at the glyph's far end with the advance negated, so edges still grow in the word's own
    // direction.
    if ((r == 0 && w < 0) || (r == 1 && h < 0) || (r == 2 && w > 0) || (r == 3 && h > 0)) {
      closeWord();
      if (wordCount >= maxWords) {
        contentPos += byteCount;
        return;
      }
      // The new word starts at the far end in text space; px and py are moved to the same point in
      // device space.
      openWord(state, x + dx, y + dy);
      px += w;
      py += h;
      w = -w;
      h = -h;
    }
    // Several code points from one glyph share its advance equally: three code points over width 9
    // become three entries of width 3.
    for (int i = 0; i < n; ++i)
      curWord->appendGlyph(px + i * w / n, py + i * h / n, w / n, h / n, codePoints[i]);
  }
  // Bytes are counted even for a character that produced no code points, so contiguity checks
  // still match.
  if (curWord) curWord->byteCount += byteCount;
  contentPos += byteCount;
}

void TextPageModel::finishPage() { closeWord(); }

// Adds steps to the page's work counter and reports whether the counter is still within
// textModelWorkLimit. Once over, every later call fails until clear resets it. The pools add to
// the same counter through the pointer they were given.
bool TextPageModel::spend(int64_t steps) {
  work += steps;
  return work <= textModelWorkLimit;
}

// Pulls one block out of a rotation's pool. The seed is the earliest word along the text among the
// heads of four buckets from *scan; the caller keeps scan between calls. The block then grows in
// rounds. Words within 5% of the seed's size that overlap the block along the text, with baselines
// up to 1.5 × size beyond the current range, join and widen the range. Words within half a size of
// the range, overlapping the block widened by half a size and within 60% in size, join without
// widening it. When nothing moves, sideWords extends the block along the text.
TextModelBlock* TextPageModel::buildBlock(TextModelPool* p, int rot, int* scan) {
  while (*scan <= p->highest && !p->head(*scan)) ++*scan;
  if (*scan > p->highest) return nullptr;
  TextModelWord* best = nullptr;
  int bestIdx = *scan;
  for (int i = *scan; i <= p->highest && i <= *scan + 3; ++i) {
    TextModelWord* w = p->head(i);
    if (w && (!best || w->compareAlong(best) < 0)) best = w, bestIdx = i;
  }
  p->unlink(bestIdx, nullptr, best);
  TextModelBlock* blk = new TextModelBlock(this, rot);
  blk->addWord(best);
  const double f = best->fontSize;
  double minBase = best->baseline, maxBase = minBase;

  auto overlapsAlong = [&](const TextModelWord* w, double widen) {
    if (rot == 0 || rot == 2) return w->xMin < blk->xMax + widen && w->xMax > blk->xMin - widen;
    return w->yMin < blk->yMax + widen && w->yMax > blk->yMin - widen;
  };
  // Moves every word of buckets lo..hi (walked in the given direction) that
  // passes the test; returns whether any moved and the last one's baseline.
  auto sweep = [&](int from, int to, auto&& test, double* lastBase) {
    bool moved = false;
    const int step = from <= to ? 1 : -1;
    for (int i = from;; i += step) {
      TextModelWord* prev = nullptr;
      for (TextModelWord* w = p->head(i); w;) {
        // Running out of budget returns at once, reporting whatever had moved so far.
        if (!spend(1)) return moved;
        TextModelWord* nx = w->next;
        if (test(w)) {
          p->unlink(i, prev, w);
          // Buckets are walked outward from the block, so the last word moved lies in the furthest
          // bucket reached; its baseline becomes the new bound.
          if (lastBase) *lastBase = w->baseline;
          blk->addWord(w);
          moved = true;
        } else {
          prev = w;
        }
        w = nx;
      }
      if (i == to) break;
    }
    return moved;
  };
  // Looks for words just before (or after) the block along the text. A word fits if its baseline
  // is within half a size of the block's range, its size within 20% of the seed's, and it starts
  // within one size of the block edge without overlapping it. The first fitting word of each
  // bucket is a candidate. One to three candidates all join and widen the baseline range; none, or
  // four (where the scan stops), add nothing.
  auto sideWords = [&](bool before) {
    const int lo = p->bucketOf(minBase - 0.5 * f), hi = p->bucketOf(maxBase + 0.5 * f);
    const double bLo = minBase - 0.5 * f, bHi = maxBase + 0.5 * f;
    auto fits = [&](const TextModelWord* w) {
      if (w->baseline < bLo || w->baseline > bHi || std::fabs(w->fontSize - f) >= 0.2 * f) return false;
      if (rot == 0 || rot == 2)
        return before ? (w->xMax <= blk->xMin && w->xMax > blk->xMin - f) : (w->xMin >= blk->xMax && w->xMin < blk->xMax + f);
      return before ? (w->yMax <= blk->yMin && w->yMax > blk->yMin - f) : (w->yMin >= blk->yMax && w->yMin < blk->yMax + f);
    };
    std::vector<std::pair<int, TextModelWord*>> firsts;  // bucket, predecessor
    std::vector<TextModelWord*> found;
    for (int i = lo; i <= hi && firsts.size() < 4; ++i) {
      TextModelWord* prev = nullptr;
      for (TextModelWord* w = p->head(i); w; prev = w, w = w->next) {
        if (!spend(1)) return false;
        if (fits(w)) {
          firsts.push_back({i, prev});
          found.push_back(w);
          break;
        }
      }
    }
    if (firsts.empty() || firsts.size() > 3) return false;
    for (size_t k = 0; k < firsts.size(); ++k) {
      TextModelWord* w = found[k];
      p->unlink(firsts[k].first, firsts[k].second, w);
      minBase = std::min(minBase, w->baseline);
      maxBase = std::max(maxBase, w->baseline);
      blk->addWord(w);
    }
    return true;
  };

  for (;;) {
    bool moved;
    do {
      moved = false;
      double last;
      // Baselines below minBase, down to 1.5 × size, are searched; the sweep walks from minBase's
      // bucket toward lower buckets.
      const double lowAbove = minBase - 1.5 * f;
      const double curMin = minBase;
      if (sweep(p->bucketOf(minBase), p->bucketOf(lowAbove),
                [&](const TextModelWord* w) {
                  return w->baseline >= lowAbove && w->baseline < curMin && overlapsAlong(w, 0) &&
                         std::fabs(w->fontSize - f) < 0.05 * f;
                },
                &last)) {
        minBase = last;
        moved = true;
      }
      const double highBelow = maxBase + 1.5 * f;
      const double curMax = maxBase;
      if (sweep(p->bucketOf(maxBase), p->bucketOf(highBelow),
                [&](const TextModelWord* w) {
                  return w->baseline > curMax && w->baseline <= highBelow && overlapsAlong(w, 0) &&
                         std::fabs(w->fontSize - f) < 0.05 * f;
                },
                &last)) {
        maxBase = last;
        moved = true;
      }
      const double bLo = minBase - 0.5 * f, bHi = maxBase + 0.5 * f;
      if (sweep(p->bucketOf(bLo), p->bucketOf(bHi),
                [&](const TextModelWord* w) {
                  return w->baseline >= bLo && w->baseline <= bHi && overlapsAlong(w, 0.5 * f) &&
                         std::fabs(w->fontSize - f) < 0.6 * f;
                },
                nullptr))
        moved = true;
      // Once the budget is spent, the block is returned as it stands.
      if (work > textModelWorkLimit) return blk;
    } while (moved);
    bool side = sideWords(true);
    // sideWords(false) sits on the left of ||, so it runs whatever the first call returned.
    side = sideWords(false) || side;
    if (!side || work > textModelWorkLimit) break;
  }
  return blk;
}

// In content order this only fixes rotation 0 and left to right. Otherwise it drains the four
// pools into blocks in rotation order and finishes each block into lines. The primary rotation is
// the one whose blocks hold the most code points, with ties going to the lower rotation. The page
// reads left to right unless right-to-left letters outnumber left-to-right ones. Block columns and
// flows come last, because both depend on the primary rotation.
void TextPageModel::buildReadingOrder() {
  if (contentOrder) {
    primaryRotation = 0;
    primaryLR = true;
    return;
  }
  // Built once per page: the pools are empty afterwards.
  if (!blocks.empty() || flows) return;
  UnicodeOutputMap* map = textEncodingMap();
  primaryRotation = -1;
  int totals[4] = {0, 0, 0, 0};
  for (int rot = 0; rot < 4; ++rot) {
    TextModelPool* p = pools[rot];
    if (p->empty()) continue;
    int scan = p->lowest;
    while (TextModelBlock* b = buildBlock(p, rot, &scan)) {
      b->finish(map);
      blocks.push_back(b);
      totals[rot] += b->charCount;
      if (primaryRotation < 0 || totals[rot] > totals[primaryRotation]) primaryRotation = rot;
    }
  }
  // A page without blocks takes rotation 0.
  if (primaryRotation < 0) primaryRotation = 0;
  int lr = 0;
  for (TextModelBlock* b : blocks)
    for (TextModelLine* l = b->lines; l; l = l->next)
      for (TextModelWord* w = l->words; w; w = w->next)
        for (uint32_t u : w->text) {
          char c = unicodeDirectionClass(u);
          if (c == 'L') ++lr;
          else if (c == 'R') --lr;
        }
  // Equal counts, including none at all, count as left to right.
  primaryLR = lr >= 0;
  assignBlockColumns();
  buildFlows();
  // The map is released only after every line has used it to size its columns.
  releaseMap(map);
}

namespace {

// Along the primary rotation's text direction first, then across it. Rotations 2 and 3 compare by
// decreasing xMax or yMax.
int blockCompareXY(int r, const TextModelBlock* a, const TextModelBlock* o) {
  int c;
  switch (r) {
    case 0: c = sign(a->xMin - o->xMin); return c ? c : sign(a->yMin - o->yMin);
    case 1: c = sign(a->yMin - o->yMin); return c ? c : sign(o->xMax - a->xMax);
    case 2: c = sign(o->xMax - a->xMax); return c ? c : sign(o->yMin - a->yMin);
    default: c = sign(o->yMax - a->yMax); return c ? c : sign(a->xMax - o->xMax);
  }
}

// Across the text first, then along it: the order buildFlows walks blocks in.
int blockCompareYX(int r, const TextModelBlock* a, const TextModelBlock* o) {
  int c;
  switch (r) {
    case 0: c = sign(a->yMin - o->yMin); return c ? c : sign(a->xMin - o->xMin);
    case 1: c = sign(o->xMax - a->xMax); return c ? c : sign(a->yMin - o->yMin);
    case 2: c = sign(o->yMin - a->yMin); return c ? c : sign(o->xMax - a->xMax);
    default: c = sign(a->xMax - o->xMax); return c ? c : sign(o->yMax - a->yMax);
  }
}

}  // namespace

// Gives each block a first column in a page-wide grid, as assignColumns does for lines. Blocks are
// visited in along-then-across order. An earlier block wholly before this one puts it past that
// block's columns plus a gap of 3. An overlapping block places it proportionally. Example: a block
// at x 100..300 with 40 columns at column 0, and b starting at x 200, gives 0 + 100 / 200 × 40 =
// 20.
void TextPageModel::assignBlockColumns() {
  const int r = primaryRotation;
  std::vector<TextModelBlock*> sorted(blocks);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [r](const TextModelBlock* a, const TextModelBlock* b) { return blockCompareXY(r, a, b) < 0; });
  for (size_t i = 0; i < sorted.size(); ++i) {
    TextModelBlock* b = sorted[i];
    int col = 0;
    if (spend((int64_t)i)) {
      for (size_t j = 0; j < i; ++j) {
        const TextModelBlock* a = sorted[j];
        double aLo, aHi, bv;
        bool before, none;
        switch (r) {
          case 0: before = b->xMin > a->xMax; none = a->xMax == a->xMin; aLo = a->xMin, aHi = a->xMax, bv = b->xMin; break;
          case 1: before = b->yMin > a->yMax; none = a->yMax == a->yMin; aLo = a->yMin, aHi = a->yMax, bv = b->yMin; break;
          case 2: before = b->xMax < a->xMin; none = a->xMin == a->xMax; aLo = a->xMax, aHi = a->xMin, bv = b->xMax; break;
          default: before = b->yMax < a->yMin; none = a->yMin == a->yMax; aLo = a->yMax, aHi = a->yMin, bv = b->yMax; break;
        }
        int v;
        if (before) v = a->firstColumn + a->columnCount + 3;
        else if (none) v = a->firstColumn;
        else {
          double t = (bv - aLo) / (aHi - aLo) * a->columnCount;
          // Non-finite fractions count as 0, and others are clamped to ±1e9 before conversion.
          v = a->firstColumn + (std::isfinite(t) ? (int)std::max(-1e9, std::min(1e9, t)) : 0);
        }
        col = std::max(col, v);
      }
    }
    b->firstColumn = col;
    for (TextModelLine* l = b->lines; l; l = l->next) {
      // Line columns were relative to their block; adding col makes them page-wide.
      for (int& c : l->columns) c += col;
      l->columnTotal = l->columns[l->length];
    }
  }
}

// Chains blocks into flows. Blocks are sorted across then along. Each block's span starts at the
// full page width and is narrowed by every other block, an n² step the budget may skip. A flow
// starts with the earliest block along the text among the untaken blocks up to the first gap
// across. It then grows depth first: from the block on top of the stack, the earliest untaken
// block lying below it within 2.5 × its first word size and accepted by the flow is added and
// pushed; when none qualifies, the stack pops.
void TextPageModel::buildFlows() {
  const int r = primaryRotation;
  std::vector<TextModelBlock*> order(blocks);
  std::stable_sort(order.begin(), order.end(),
                   [r](const TextModelBlock* a, const TextModelBlock* b) { return blockCompareYX(r, a, b) < 0; });
  for (TextModelBlock* b : order) {
    b->spanMin = 0;
    b->spanMax = pageWidth;
    b->taken = false;
  }
  const size_t n = order.size();
  if (spend((int64_t)n * (int64_t)n)) {
    for (TextModelBlock* b : order)
      for (TextModelBlock* o : order)
        if (o != b) b->narrowSpan(o);
  }
  TextModelFlow* lastFlow = nullptr;
  size_t first = 0;
  for (;;) {
    while (first < n && order[first]->taken) ++first;
    if (first >= n) break;
    TextModelBlock* best = order[first];
    for (size_t j = first + 1; j < n; ++j) {
      if (order[j]->taken) continue;
      // The choice stays among untaken blocks up to the first one separated from best across the
      // text.
      if (!spend(1) || best->gapAcross(order[j]) > 0) break;
      if (order[j]->compareAlong(best) < 0) best = order[j];
    }
    best->taken = true;
    TextModelFlow* flow = new TextModelFlow(this, best);
    if (lastFlow) lastFlow->next = flow;
    else flows = flow;
    lastFlow = flow;
    std::vector<TextModelBlock*> stack{best};
    while (!stack.empty()) {
      TextModelBlock* t = stack.back();
      const double limit = 2.5 * firstWordSize(t);
      TextModelBlock* cand = nullptr;
      for (size_t j = first; j < n; ++j) {
        TextModelBlock* b = order[j];
        if (b->taken) continue;
        // The scan ends at a block too far across, or at one lying wholly beyond the candidate
        // already found.
        if (!spend(1) || t->gapAcross(b) > limit || (cand && cand->gapAcross(b) > 0)) break;
        if (b->isBelow(t) && (!cand || b->compareAlong(cand) < 0)) cand = b;
      }
      if (cand && flow->accepts(cand)) {
        cand->taken = true;
        flow->addBlock(cand);
        stack.push_back(cand);
      } else {
        stack.pop_back();
      }
    }
  }
}

// The list holds pointers into the model, which the next clear frees. Content order gives drawing
// order; otherwise flow, block and line order, re-sorted top to bottom then left to right for
// physical layout.
TextModelWordList* TextPageModel::collectWords(bool physicalLayout) {
  TextModelWordList* list = new TextModelWordList();
  if (contentOrder) {
    for (TextModelWord* w = firstWord; w; w = w->next) list->words.push_back(w);
    return list;
  }
  for (TextModelFlow* f = flows; f; f = f->next)
    for (TextModelBlock* b = f->blocks; b; b = b->next)
      for (TextModelLine* l = b->lines; l; l = l->next)
        for (TextModelWord* w = l->words; w; w = w->next) list->words.push_back(w);
  if (physicalLayout)
    std::sort(list->words.begin(), list->words.end(),
              [](const TextModelWord* a, const TextModelWord* b) { return textModelWordCompareYX(a, b) < 0; });
  return list;
}

// Appends count code points to s and returns the output units used. Without Unicode output and a
// Unicode map, code points are just encoded and their byte count returned; with no map nothing is
// written. Otherwise right-to-left runs are wrapped in embedding marks. Example on a left-to-right
// page with classes L L R R L: L L, RLE, the two R reversed, PDF, L, which returns 7. On a
// right-to-left page the whole text goes inside RLE…PDF from the end, with left-to-right runs in
// original order inside LRE…PDF.
int TextPageModel::writeFragment(const uint32_t* cp, int count, UnicodeOutputMap* map, GString* s) const {
  const bool unicode = textUnicodeOn();
  uint8_t buf[8];
  if (!unicode && (!map || !map->isUnicode())) {
    if (!map) return 0;
    int total = 0;
    for (int i = 0; i < count; ++i) {
      int n = map->encode(cp[i], buf, (int)sizeof buf);
      s->appendBytes(reinterpret_cast<const char*>(buf), n);
      total += n;
    }
    return total;
  }
  int written = 0;
  auto put = [&](uint32_t u) {
    if (unicode) {
      s->appendCodePoint(u);
    } else {
      int n = map->encode(u, buf, (int)sizeof buf);
      s->appendBytes(reinterpret_cast<const char*>(buf), n);
    }
    ++written;
  };
  const uint32_t lre = 0x202a, rle = 0x202b, pdf = 0x202c;
  if (primaryLR) {
    int i = 0;
    while (i < count) {
      while (i < count && unicodeDirectionClass(cp[i]) != 'R') put(cp[i++]);
      int j = i;
      while (j < count && unicodeDirectionClass(cp[j]) != 'L') ++j;
      if (j > i) {
        put(rle);
        for (int k = j - 1; k >= i; --k) put(cp[k]);
        put(pdf);
        i = j;
      }
    }
  } else {
    put(rle);
    int j = count;
    while (j > 0) {
      while (j > 0 && unicodeDirectionClass(cp[j - 1]) != 'L') put(cp[--j]);
      int k = j;
      while (k > 0 && unicodeDirectionClass(cp[k - 1]) != 'R') --k;
      if (k < j) {
        put(lre);
        for (int m = k; m < j; ++m) put(cp[m]);
        put(pdf);
        j = k;
      }
    }
    put(pdf);
  }
  return written;
}

// Walks firstWord, the list fileWord fills in content order. It writes each word's text, then a
// space when the next word sits within half a size of the same baseline and more than 0.115 × size
// away, otherwise an end of line. A page end follows when page breaks are on, the default without
// settings. Unicode output writes a little-endian byte-order mark on every call and uses CR LF;
// otherwise separators come from the encoding map, and without a map nothing is written.
void TextPageModel::dumpText(void* stream, TextWriteCallback write) {
  const bool unicode = textUnicodeOn();
  UnicodeOutputMap* map = nullptr;
  std::string space, eol;
  char pageEnd[8];
  int pageEndLen;
  if (unicode) {
    space.assign("\x20\x00", 2);
    eol.assign("\x0d\x00\x0a\x00", 4);
    memcpy(pageEnd, "\x0c\x00", 2);
    pageEndLen = 2;
    write(stream, "\xff\xfe", 2);
  } else {
    map = textEncodingMap();
    if (!map) return;
    encodeTextSeparators(map, theEngineSettings ? theEngineSettings->getTextEolKind() : 1, &space, &eol);
    pageEndLen = map->encode(0x0c, reinterpret_cast<uint8_t*>(pageEnd), 8);
  }
  for (TextModelWord* w = firstWord; w; w = w->next) {
    GString* s = unicode ? new GString16() : new GString();
    writeFragment(w->text.data(), w->length(), map, s);
    write(stream, s->cString(), s->byteLength());
    delete s;
    TextModelWord* nx = w->next;
    if (nx && std::fabs(nx->baseline - w->baseline) < 0.5 * w->fontSize) {
      // The gap along the word's own direction: for upright words the
      // distance in x, for turned pages (words running down or up) in y.
      double gap = nx->rotation == w->rotation ? w->gapTo(nx) : nx->xMin - w->xMax;
      if (gap > 0.115 * w->fontSize) write(stream, space.data(), (int)space.size());
    } else {
      write(stream, eol.data(), (int)eol.size());
    }
  }
  bool breaks = theEngineSettings ? theEngineSettings->getTextPageBreaks() != 0 : true;
  if (breaks) write(stream, pageEnd, pageEndLen);
  releaseMap(map);
}

namespace {

// Neighbours that end a word before and after a whole-word match.
bool separatesBefore(uint32_t u) { return u < 0x80 && std::strchr(" '\"+!%/=(\\|[$<#&@{?,;.:-*_", (int)u) && u != 0; }
bool separatesAfter(uint32_t u) { return u < 0x80 && std::strchr(" '\"+!%/=)\\|]$>#&@}?,;.:-*_", (int)u) && u != 0; }

}  // namespace

// Visits blocks in array order (reversed when searching backward) and prunes blocks and lines by y
// against the start and stop. Line text and query are case-folded when asked. Each match's device
// box comes from the line's edges. Only matches strictly after the start and before the stop, by y
// then x, count. The best match is the topmost, then leftmost (bottommost, then rightmost,
// backward), and its min corner becomes the remembered hit.
bool TextPageModel::searchText(const uint32_t* query, int length, bool startAtTop, bool stopAtBottom, bool startAtLast,
                               bool stopAtLast, bool caseSensitive, bool wholeWord, bool backward, double* xMin,
                               double* yMin, double* xMax, double* yMax) {
  if (contentOrder || !query || length <= 0) return false;
  // The query is copied so folding never touches the caller's array.
  std::vector<uint32_t> q(query, query + length);
  if (!caseSensitive)
    for (uint32_t& u : q) u = unicodeFoldCase(u);
  double xStart, yStart, xStop, yStop;
  if (startAtLast && haveLastHit) {
    xStart = lastHitX;
    yStart = lastHitY;
  } else if (startAtTop) {
    xStart = yStart = 0;
  } else {
    xStart = *xMin;
    yStart = *yMin;
  }
  if (stopAtLast && haveLastHit) {
    xStop = lastHitX;
    yStop = lastHitY;
  } else if (stopAtBottom) {
    xStop = yStop = 0;
  } else {
    xStop = *xMax;
    yStop = *yMax;
  }
  std::vector<uint32_t> folded;
  bool found = false;
  double bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
  const int nBlocks = (int)blocks.size();
  for (int bi = 0; bi < nBlocks; ++bi) {
    const TextModelBlock* b = blocks[backward ? nBlocks - 1 - bi : bi];
    if (!backward) {
      if (!startAtTop && b->yMax < yStart) continue;
      if (!stopAtBottom && b->yMin > yStop) break;
    } else {
      if (!startAtTop && b->yMin > yStart) continue;
      if (!stopAtBottom && b->yMax < yStop) break;
    }
    for (const TextModelLine* line = b->lines; line; line = line->next) {
      if (!backward) {
        if (!startAtTop && line->yMin < yStart) continue;
        if (!stopAtBottom && line->yMin > yStop) continue;
      } else {
        if (!startAtTop && line->yMin > yStart) continue;
        if (!stopAtBottom && line->yMin < yStop) continue;
      }
      const int len = line->length;
      // The edge check guards the read of edges[j + length] below.
      if (len < length || (int)line->edges.size() < len + 1) continue;
      const uint32_t* txt = line->text.data();
      if (!caseSensitive) {
        // One folded buffer is reused for every line, grown to the longest line seen.
        folded.resize(std::max(folded.size(), (size_t)len));
        for (int k = 0; k < len; ++k) folded[k] = unicodeFoldCase(txt[k]);
        txt = folded.data();
      }
      for (int step = 0; step <= len - length; ++step) {
        const int j = backward ? len - length - step : step;
        if (std::memcmp(txt + j, q.data(), sizeof(uint32_t) * (size_t)length) != 0) continue;
        if (wholeWord) {
          // The ends of the line count as spaces, so a match at either end can still be a whole
          // word.
          uint32_t before = j > 0 ? line->text[j - 1] : 0x20;
          uint32_t after = j + length < len ? line->text[j + length] : 0x20;
          if (!separatesBefore(before) || !separatesAfter(after)) continue;
        }
        double x0, y0, x1, y1;
        const double e0 = line->edges[j], e1 = line->edges[j + length];
        // For rotations 2 and 3 the edges descend, so e1 is the minimum.
        switch (line->rotation) {
          case 0: x0 = e0; x1 = e1; y0 = line->yMin; y1 = line->yMax; break;
          case 1: x0 = line->xMin; x1 = line->xMax; y0 = e0; y1 = e1; break;
          case 2: x0 = e1; x1 = e0; y0 = line->yMin; y1 = line->yMax; break;
          default: x0 = line->xMin; x1 = line->xMax; y0 = e1; y1 = e0; break;
        }
        bool ok;
        if (!backward) {
          // The comparisons are strict, so a hit exactly at the start point is skipped; searching
          // from the last hit moves on to the next one.
          ok = (startAtTop || y0 > yStart || (y0 == yStart && x0 > xStart)) &&
               (stopAtBottom || y0 < yStop || (y0 == yStop && x0 < xStop));
        } else {
          ok = (startAtTop || y0 < yStart || (y0 == yStart && x0 < xStart)) &&
               (stopAtBottom || y0 > yStop || (y0 == yStop && x0 > xStop));
        }
        if (!ok) continue;
        bool better;
        if (!found) better = true;
        else if (!backward) better = y0 < by0 || (y0 == by0 && x0 < bx0);
        else better = y0 > by0 || (y0 == by0 && x0 > bx0);
        if (better) {
          found = true;
          bx0 = x0; by0 = y0; bx1 = x1; by1 = y1;
        }
      }
    }
  }
  if (!found) return false;
  *xMin = bx0;
  *yMin = by0;
  *xMax = bx1;
  *yMax = by1;
  lastHitX = bx0;
  lastHitY = by0;
  haveLastHit = true;
  return true;
}

// ---------------------------------------------------------------- fragments

void TextModelFragment::set(TextModelLine* l, int s, int n) {
  // The fragment covers code points s..s+n-1 of the line, starting at the line's page-wide column
  // for code point s. Its coordinates stay zero until placeCoords runs.
  line = l;
  start = s;
  length = n;
  column = l->columns[s];
  xMin = xMax = yMin = yMax = baseline = 0;
}

int TextModelFragment::rotation() const { return line->rotation; }

// Output columns the fragment takes, read from the line's column table.
int TextModelFragment::width() const { return line->columns[start + length] - line->columns[start]; }

double TextModelFragment::fontSize() const { return line->words ? line->words->fontSize : 0; }

// With a single rotation, or upright text on an upright page, the box is the line's box cut to the
// fragment's edges. Otherwise the fragment becomes fractions of its block's box in its own
// rotation (d0 and d1 along, d2 and d3 across, d4 the baseline), which are laid out again in the
// page's primary rotation, so mixed rotations share one frame. Example: a rotation-0 fragment at x
// 150..200 in a block at x 100..300 gives d0 = 0.25 and d1 = 0.5.
void TextModelFragment::placeCoords(int primary, bool oneRotation) {
  const int rot = line->rotation;
  const double e0 = line->edges[start], e1 = line->edges[start + length];
  if (oneRotation || (rot == 0 && primary == 0)) {
    baseline = line->baseline;
    if (rot == 0 || rot == 2) {
      xMin = std::min(e0, e1);
      xMax = std::max(e0, e1);
      yMin = line->yMin;
      yMax = line->yMax;
    } else {
      yMin = std::min(e0, e1);
      yMax = std::max(e0, e1);
      xMin = line->xMin;
      xMax = line->xMax;
    }
    return;
  }
  const TextModelBlock* b = line->block;
  const double w = b->xMax - b->xMin, h = b->yMax - b->yMin;
  double d0, d1, d2, d3, d4;
  switch (rot) {
    case 0:
      d0 = (e0 - b->xMin) / w, d1 = (e1 - b->xMin) / w;
      d2 = (line->yMin - b->yMin) / h, d3 = (line->yMax - b->yMin) / h, d4 = (line->baseline - b->yMin) / h;
      break;
    case 1:
      d0 = (e0 - b->yMin) / h, d1 = (e1 - b->yMin) / h;
      d2 = (b->xMax - line->xMax) / w, d3 = (b->xMax - line->xMin) / w, d4 = (b->xMax - line->baseline) / w;
      break;
    case 2:
      d0 = (b->xMax - e0) / w, d1 = (b->xMax - e1) / w;
      d2 = (b->yMax - line->yMax) / h, d3 = (b->yMax - line->yMin) / h, d4 = (b->yMax - line->baseline) / h;
      break;
    default:
      d0 = (b->yMax - e0) / h, d1 = (b->yMax - e1) / h;
      d2 = (line->xMin - b->xMin) / w, d3 = (line->xMax - b->xMin) / w, d4 = (line->baseline - b->xMin) / w;
      break;
  }
  switch (primary) {
    case 0:
      xMin = b->xMin + d0 * w, xMax = b->xMin + d1 * w;
      yMin = b->yMin + d2 * h, yMax = b->yMin + d3 * h;
      baseline = b->yMin + d4 * h;
      break;
    case 1:
      xMin = b->xMax - d3 * w, xMax = b->xMax - d2 * w;
      yMin = b->yMin + d0 * h, yMax = b->yMin + d1 * h;
      baseline = b->xMax - d4 * w;
      break;
    case 2:
      xMin = b->xMax - d1 * w, xMax = b->xMax - d0 * w;
      yMin = b->yMax - d3 * h, yMax = b->yMax - d2 * h;
      baseline = b->yMax - d4 * h;
      break;
    default:
      xMin = b->xMin + d2 * w, xMax = b->xMin + d3 * w;
      yMin = b->yMax - d1 * h, yMax = b->yMax - d0 * h;
      baseline = b->xMin + d4 * w;
      break;
  }
}

namespace {

// Sign of a - b; with tolerance, differences below it count as ties.
int cmp(double a, double b, double tolerance = 0) {
  const double d = a - b;
  if (tolerance > 0 && std::fabs(d) < tolerance) return 0;
  return sign(d);
}

// Across the text in rotation r first, then along it; a positive tolerance lets near-equal
// coordinates tie.
int fragmentYX(int r, const TextModelFragment& a, const TextModelFragment& o, double tolerance) {
  int c;
  switch (r) {
    case 0: c = cmp(a.yMin, o.yMin, tolerance); return c ? c : cmp(a.xMin, o.xMin, tolerance);
    case 1: c = cmp(o.xMax, a.xMax, tolerance); return c ? c : cmp(a.yMin, o.yMin, tolerance);
    case 2: c = cmp(o.yMin, a.yMin, tolerance); return c ? c : cmp(o.xMax, a.xMax, tolerance);
    default: c = cmp(a.xMax, o.xMax, tolerance); return c ? c : cmp(o.yMax, a.yMax, tolerance);
  }
}

int fragmentXY(int r, const TextModelFragment& a, const TextModelFragment& o) {
  int c;
  switch (r) {
    case 0: c = cmp(a.xMin, o.xMin); return c ? c : cmp(a.yMin, o.yMin);
    case 1: c = cmp(a.yMin, o.yMin); return c ? c : cmp(o.xMax, a.xMax);
    case 2: c = cmp(o.xMax, a.xMax); return c ? c : cmp(o.yMin, a.yMin);
    default: c = cmp(o.yMax, a.yMax); return c ? c : cmp(a.xMax, o.xMax);
  }
}

// Fragments whose column ranges do not overlap order by column; overlapping ones order by position
// across the text. Example: a at column 0 and 5 wide, o at column 5: the ranges are apart, so a
// comes first.
int fragmentColumn(int r, const TextModelFragment& a, const TextModelFragment& o) {
  const bool apart = a.column + a.width() <= o.column || o.column + o.width() <= a.column;
  if (apart) return a.column < o.column ? -1 : (a.column > o.column ? 1 : 0);
  switch (r) {
    case 0: return cmp(a.yMin, o.yMin);
    case 1: return cmp(o.xMax, a.xMax);
    case 2: return cmp(o.yMin, a.yMin);
    default: return cmp(a.xMax, o.xMax);
  }
}

// A merge sort that stays in bounds whatever the order answers (the
// tolerant comparison is not transitive).
template <class Compare>
void mergeSort(std::vector<TextModelFragment>& v, size_t lo, size_t hi, std::vector<TextModelFragment>& tmp,
               Compare less) {
  if (hi - lo < 2) return;
  const size_t mid = lo + (hi - lo) / 2;
  mergeSort(v, lo, mid, tmp, less);
  mergeSort(v, mid, hi, tmp, less);
  // A right element is taken only when it is strictly less, so ties keep their order.
  size_t i = lo, j = mid, k = lo;
  while (i < mid && j < hi) tmp[k++] = less(v[j], v[i]) ? v[j++] : v[i++];
  while (i < mid) tmp[k++] = v[i++];
  while (j < hi) tmp[k++] = v[j++];
  for (size_t m = lo; m < hi; ++m) v[m] = tmp[m];
}

template <class Compare>
void sortFragments(std::vector<TextModelFragment>& v, size_t lo, size_t hi, Compare less) {
  // The slice is sorted as a copy and written back, so a sub-range can be sorted on its own.
  std::vector<TextModelFragment> part(v.begin() + (std::ptrdiff_t)lo, v.begin() + (std::ptrdiff_t)hi);
  std::vector<TextModelFragment> tmp(part.size());
  mergeSort(part, 0, part.size(), tmp, less);
  std::copy(part.begin(), part.end(), v.begin() + (std::ptrdiff_t)lo);
}

// The middle of code point i of the line along it.
double middleOf(const TextModelLine* l, int i) { return (l->edges[i] + l->edges[i + 1]) / 2; }

}  // namespace

// Keeps lines whose box overlaps the rectangle and whose middle across the text lies strictly
// inside it. From each, it takes the code points from the first whose middle is past the
// rectangle's start edge to the last whose middle is before its end edge. oneRotation turns false
// as soon as two kept lines differ in rotation.
std::vector<TextModelFragment> TextPageModel::collectFragments(double xMin, double yMin, double xMax, double yMax,
                                                               bool* oneRotation) {
  std::vector<TextModelFragment> fragments;
  fragments.reserve(256);
  *oneRotation = true;
  int lastRotation = -1;
  for (TextModelBlock* b : blocks) {
    if (!(xMin < b->xMax && xMax > b->xMin && yMin < b->yMax && yMax > b->yMin)) continue;
    for (TextModelLine* l = b->lines; l; l = l->next) {
      if (!(xMin < l->xMax && xMax > l->xMin && yMin < l->yMax && yMax > l->yMin) || l->length <= 0) continue;
      const int r = l->rotation;
      const double across = r == 0 || r == 2 ? (l->yMin + l->yMax) / 2 : (l->xMin + l->xMax) / 2;
      if (r == 0 || r == 2 ? !(across > yMin && across < yMax) : !(across > xMin && across < xMax)) continue;
      int first = -1, last = -1;
      for (int i = 0; i < l->length; ++i) {
        const double m = middleOf(l, i);
        bool afterStart, beforeEnd;
        switch (r) {
          case 0: afterStart = m > xMin, beforeEnd = m < xMax; break;
          case 1: afterStart = m > yMin, beforeEnd = m < yMax; break;
          case 2: afterStart = m < xMax, beforeEnd = m > xMin; break;
          default: afterStart = m < yMax, beforeEnd = m > yMin; break;
        }
        if (afterStart && first < 0) first = i;
        if (beforeEnd) last = i;
      }
      if (first < 0 || last < first) continue;
      if (lastRotation >= 0 && r != lastRotation) *oneRotation = false;
      lastRotation = r;
      TextModelFragment f;
      f.set(l, first, last - first + 1);
      fragments.push_back(f);
    }
  }
  return fragments;
}

// With mixed rotations, the page-wide line columns are kept and shifted so the smallest becomes 0.
// With one rotation, fragments are placed again in along-then-across order. An earlier fragment
// wholly before this one puts it past that fragment's columns plus one. An overlapping one puts it
// at the column of its first code point whose middle lies past this fragment's start.
void TextPageModel::assignFragmentColumns(std::vector<TextModelFragment>& frags, bool oneRotation) {
  if (frags.empty()) return;
  if (!oneRotation) {
    int lowest = frags[0].column;
    for (const TextModelFragment& f : frags) lowest = std::min(lowest, f.column);
    for (TextModelFragment& f : frags) f.column -= lowest;
    return;
  }
  const int r = frags[0].rotation();
  sortFragments(frags, 0, frags.size(),
                [r](const TextModelFragment& a, const TextModelFragment& b) { return fragmentXY(r, a, b) < 0; });
  for (size_t i = 0; i < frags.size(); ++i) {
    TextModelFragment& f = frags[i];
    int col = 0;
    // A pathological page gives up on the pairwise placement when its
    // budget is spent; the fragments then start at column 0.
    if (spend((int64_t)i)) {
      for (size_t j = 0; j < i; ++j) {
        const TextModelFragment& g = frags[j];
        bool after;
        switch (r) {
          case 0: after = f.xMin >= g.xMax; break;
          case 1: after = f.yMin >= g.yMax; break;
          case 2: after = f.xMax <= g.xMin; break;
          default: after = f.yMax <= g.yMin; break;
        }
        int v;
        if (after) {
          v = g.column + g.width() + 1;
        } else {
          int k = g.start;
          for (; k < g.start + g.length; ++k) {
            const double m = middleOf(g.line, k);
            bool past;
            switch (r) {
              case 0: past = m > f.xMin; break;
              case 1: past = m > f.yMin; break;
              case 2: past = m < f.xMax; break;
              default: past = m < f.yMax; break;
            }
            if (past) break;
          }
          // The column of that code point, measured from g's first code point and offset by g's
          // column.
          v = g.column + g.line->columns[k] - g.line->columns[g.start];
        }
        col = std::max(col, v);
      }
    }
    f.column = col;
  }
}

// Returns the text touching the rectangle; the caller owns the string, a GString16 for Unicode
// output. Physical layout outside content order rebuilds lines from fragments and pads each with
// spaces to its column. Content order writes each touching word in drawing order. Otherwise flows,
// blocks, lines and words are walked, with a space after each word and an end of line after each
// line that had one.
GString* TextPageModel::textInRect(double xMin, double yMin, double xMax, double yMax, bool physicalLayout) {
  const bool unicode = textUnicodeOn();
  GString* out = unicode ? new GString16() : new GString();
  UnicodeOutputMap* map = nullptr;
  std::string space, eol;
  if (unicode) {
    space.assign("\x20\x00", 2);
    eol.assign("\x0d\x00\x0a\x00", 4);
  } else {
    map = textEncodingMap();
    if (!map) return out;
  }
  // Releases the map on every return below.
  struct MapRef {
    UnicodeOutputMap* map;
    ~MapRef() { releaseMap(map); }
  } held{map};
  if (!unicode) encodeTextSeparators(map, theEngineSettings ? theEngineSettings->getTextEolKind() : 1, &space, &eol);
  // Separators are raw bytes; a GString16 counts them as units of two.
  auto put = [&](const std::string& bytes) {
    if (unicode) {
      // Each pair of bytes, low byte first, becomes one code point.
      for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        out->appendCodePoint((uint8_t)bytes[i] | (uint32_t)(uint8_t)bytes[i + 1] << 8);
    } else {
      out->appendBytes(bytes.data(), (int)bytes.size());
    }
  };
  auto touches = [&](double x0, double y0, double x1, double y1) {
    return !(yMax < y0 || yMin > y1 || xMax < x0 || xMin > x1);
  };
  if (physicalLayout && !contentOrder) {
    bool oneRotation = true;
    std::vector<TextModelFragment> frags = collectFragments(xMin, yMin, xMax, yMax, &oneRotation);
    if (frags.empty()) return out;
    for (TextModelFragment& f : frags) f.placeCoords(primaryRotation, oneRotation);
    assignFragmentColumns(frags, oneRotation);
    // Into lines: by position, then each run of fragments on one baseline
    // by column.
    const int lineRot = frags[0].rotation(), pageRot = primaryRotation;
    // With mixed rotations, coordinates within 0.01 of each other tie, since their frames were
    // rebuilt by placeCoords.
    sortFragments(frags, 0, frags.size(), [&](const TextModelFragment& a, const TextModelFragment& b) {
      return oneRotation ? fragmentYX(lineRot, a, b, 0) < 0 : fragmentYX(pageRot, a, b, 0.01) < 0;
    });
    for (size_t i = 0; i < frags.size();) {
      size_t j = i + 1;
      // A run is the fragments whose baselines lie within half the first one's size; each run is
      // then ordered by column.
      const double limit = 0.5 * frags[i].fontSize();
      while (j < frags.size() && std::fabs(frags[j].baseline - frags[i].baseline) < limit) ++j;
      const int colRot = oneRotation ? lineRot : pageRot;
      sortFragments(frags, i, j, [colRot](const TextModelFragment& a, const TextModelFragment& b) {
        return fragmentColumn(colRot, a, b) < 0;
      });
      i = j;
    }
    int col = 0;
    bool severalLines = false;
    for (size_t i = 0; i < frags.size(); ++i) {
      const TextModelFragment& f = frags[i];
      // A new line starts when the column goes backwards or the baseline jumps. Example: fragments
      // at columns 0 and 10 on one baseline, the first 4 wide, give 4 units of text, then 6
      // spaces.
      if (f.column < col ||
          (i > 0 && std::fabs(f.baseline - frags[i - 1].baseline) > 0.5 * frags[i - 1].fontSize())) {
        put(eol);
        col = 0;
        severalLines = true;
      }
      for (; col < f.column; ++col) put(space);
      // col advances by the units actually written, embedding marks included.
      col += writeFragment(f.line->text.data() + f.start, f.length, map, out);
    }
    if (severalLines) put(eol);
    return out;
  }
  if (contentOrder) {
    for (TextModelWord* w = firstWord; w; w = w->next) {
      if (!touches(w->xMin, w->yMin, w->xMax, w->yMax)) continue;
      writeFragment(w->text.data(), w->length(), map, out);
      TextModelWord* nx = w->next;
      // An end of line follows the last word and any word whose successor sits half a size or more
      // off its baseline; otherwise a space follows when the gap exceeds 0.115 × size.
      if (!nx || std::fabs(nx->baseline - w->baseline) >= 0.5 * w->fontSize) put(eol);
      else if (nx->xMin > w->xMax + 0.115 * w->fontSize) put(space);
    }
    return out;
  }
  for (TextModelFlow* f = flows; f; f = f->next) {
    if (!touches(f->xMin, f->yMin, f->xMax, f->yMax)) continue;
    for (TextModelBlock* b = f->blocks; b; b = b->next) {
      if (!touches(b->xMin, b->yMin, b->xMax, b->yMax)) continue;
      for (TextModelLine* line = b->lines; line; line = line->next) {
        if (!touches(line->xMin, line->yMin, line->xMax, line->yMax)) continue;
        bool any = false;
        for (TextModelWord* w = line->words; w; w = w->next) {
          if (!touches(w->xMin, w->yMin, w->xMax, w->yMax)) continue;
          // Words go out as plain text without writeFragment's embedding marks, and every word is
          // followed by a space.
          GString* t = unicode ? w->unicodeText() : w->encodedText();
          out->appendString(t);
          delete t;
          put(space);
          any = true;
        }
        if (any) put(eol);
      }
    }
  }
  return out;
}
