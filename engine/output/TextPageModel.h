#pragma once
// The text of one page: glyphs become words, words go into baseline pools by
// rotation, and at the end of the page the words are grouped into lines,
// blocks and flows in reading order. All geometry is in device space of the
// page as displayed (y grows downward).

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class Annotation;
class GfxFont;
class GfxGraphicsState;
class GString;
class GString16;
class UnicodeOutputMap;
class TextModelBlock;
class TextModelFlow;
class TextPageModel;

struct TextModelFont {
  GfxFont* font;  // not owned; null for a change to no font
  GString* name;  // owned; null when there is no font
  uint32_t flags;
};

class TextModelWord {
public:
  TextModelWord(int rotation, double x, double y, int contentPos, TextModelFont* font, double fontSize,
                double ascent, double descent);
  ~TextModelWord() = default;

  int compareAlong(const TextModelWord* other) const;
  double gapTo(const TextModelWord* other) const;
  void absorb(const TextModelWord* other);
  void appendGlyph(double x, double y, double dx, double dy, uint32_t u);
  // The code points through the current text-encoding map (empty without
  // one), or as UTF-16. The caller deletes the string.
  GString* encodedText() const;
  GString16* unicodeText() const;
  void glyphBox(int i, double* xMin, double* yMin, double* xMax, double* yMax) const;
  int length() const { return (int)text.size(); }

  int rotation;
  double xMin, xMax, yMin, yMax;
  double baseline;
  std::vector<uint32_t> text;
  std::vector<double> edges;  // length + 1 once a code point is in
  int contentPos;
  int byteCount = 0;
  TextModelFont* font;
  double fontSize;
  bool spaceAfter = false;
  TextModelWord* next = nullptr;
};

// Sort order by yMin, then xMin.
int textModelWordCompareYX(const TextModelWord* a, const TextModelWord* b);

// Words of one rotation in buckets of 4 device units of baseline, each
// bucket a chain sorted along the primary axis.
class TextModelPool {
public:
  // Widest range of buckets a pool spans; words beyond it are not kept.
  static constexpr int maxBuckets = 1 << 20;

  // work: the page's step counter, shared by its pools; once it passes
  // workLimit a word goes in where the walk stopped, unsorted.
  explicit TextModelPool(int64_t* work = nullptr) : work(work) {}
  ~TextModelPool();  // deletes the words still in it
  TextModelPool(const TextModelPool&) = delete;
  TextModelPool& operator=(const TextModelPool&) = delete;

  bool empty() const { return lowest > highest; }
  int bucketOf(double baseline) const;
  static int rawBucketOf(double baseline);
  TextModelWord* head(int i) const { return buckets[i - lowest]; }
  void setHead(int i, TextModelWord* w) { buckets[i - lowest] = w; }
  // Files the word; false (word not taken) when it lies out of reach.
  bool insertWord(TextModelWord* word);
  // Unlinks w, whose predecessor in bucket i is prev (null when it is the
  // head).
  void unlink(int i, TextModelWord* prev, TextModelWord* w);

  int lowest = 0, highest = -1;
  std::vector<TextModelWord*> buckets;
  TextModelWord* cursorWord = nullptr;
  int cursorBucket = -1;
  int64_t* work;
};

// Chain steps allowed for the pools and the grouping of one page. Ordinary
// pages use a small fraction; a pathological page (tens of thousands of
// words stacked in a few buckets) ends its grouping early with a coarser
// result instead of running for minutes.
constexpr int64_t textModelWorkLimit = 40000000;

class TextModelLine {
public:
  explicit TextModelLine(TextModelBlock* block, int rotation, double baseline);
  ~TextModelLine();
  void addWord(TextModelWord* w);
  void finish(UnicodeOutputMap* map);
  int compareAlong(const TextModelLine* o) const;
  double gapTo(const TextModelLine* o) const;
  int compareAcross(const TextModelLine* o) const;
  int compareYX(const TextModelLine* o) const;

  TextModelBlock* block;
  int rotation;
  double xMin = 0, xMax = -1, yMin = 0, yMax = -1;
  double baseline;
  TextModelWord* words = nullptr;
  TextModelWord* lastWord = nullptr;
  std::vector<uint32_t> text;
  std::vector<double> edges;
  std::vector<int> columns;
  int length = 0;
  int columnTotal = 0;
  TextModelLine* next = nullptr;
};

int textModelLineCompareXY(const TextModelLine* a, const TextModelLine* b);

class TextModelBlock {
public:
  TextModelBlock(TextPageModel* page, int rotation);
  ~TextModelBlock();
  void addWord(TextModelWord* w);
  void finish(UnicodeOutputMap* map);
  int compareAlong(const TextModelBlock* o) const;
  double gapAcross(const TextModelBlock* o) const;
  bool isBelow(const TextModelBlock* o) const;
  void narrowSpan(const TextModelBlock* o);

  TextPageModel* page;
  int rotation;
  double xMin = 0, xMax = -1, yMin = 0, yMax = -1;
  double spanMin, spanMax;
  TextModelPool* pool;
  TextModelLine* lines = nullptr;
  TextModelLine* lineCursor = nullptr;
  int lineCount = 0;
  int charCount = 0;
  int firstColumn = 0;
  int columnCount = 0;
  TextModelBlock* next = nullptr;
  TextModelBlock* stackNext = nullptr;
  bool taken = false;  // while flows are built

private:
  void removeDuplicates();
  void insertLine(TextModelLine* line);
  void assignColumns();
};

class TextModelFlow {
public:
  TextModelFlow(TextPageModel* page, TextModelBlock* first);
  ~TextModelFlow();
  bool accepts(const TextModelBlock* b) const;
  void addBlock(TextModelBlock* b);

  TextPageModel* page;
  double xMin, xMax, yMin, yMax, spanMin, spanMax;
  TextModelBlock* blocks = nullptr;
  TextModelBlock* lastBlock = nullptr;
  TextModelFlow* next = nullptr;
};

// A run of code points of one line, made while the text of a rectangle is
// taken in physical layout.
struct TextModelFragment {
  TextModelLine* line;
  int start, length;
  double xMin, xMax, yMin, yMax, baseline;
  int column;  // the line's column at start, then the fragment's own

  void set(TextModelLine* line, int start, int length);
  // The fragment's box: along the line from its edges, or, on a page with
  // lines of several rotations, turned into the page's primary rotation
  // through its block's box.
  void placeCoords(int primaryRotation, bool oneRotation);
  // Columns the fragment spans.
  int width() const;
  int rotation() const;
  double fontSize() const;
};

// Words handed out to PDFFile; the list does not own them.
class TextModelWordList {
public:
  TextModelWordList() = default;
  int count() const { return (int)words.size(); }
  TextModelWord* at(int i) const { return (i >= 0 && i < count()) ? words[i] : nullptr; }

  std::vector<TextModelWord*> words;
};

// An annotation's box in device space on the page, with the annotation
// (owned by the page's annotation list, not by the text page).
struct TextLinkArea {
  int xMin, yMin, xMax, yMax;
  Annotation* annotation;
};

typedef void (*TextWriteCallback)(void* stream, const char* bytes, int length);

// A space and a line end in the map's bytes. The line end follows eolKind:
// 0 LF, 1 CR LF, 2 CR; any other kind leaves it empty.
void encodeTextSeparators(const UnicodeOutputMap* map, int eolKind, std::string* space, std::string* eol);

class TextPageModel {
public:
  // Words kept per page; glyphs beyond are dropped (bounds pathological
  // pages that draw huge numbers of separate words).
  static constexpr int maxWords = 50000;
  // Small glyphs (under 3 x 3 device units) kept per page unless the
  // settings keep them all.
  static constexpr int maxSmallGlyphs = 50000;
  // Code points kept per page (bounds the memory of a page whose words are
  // long as well as many); glyphs beyond are dropped.
  static constexpr int maxCodePoints = 1000000;

  explicit TextPageModel(bool contentOrder);
  ~TextPageModel();
  TextPageModel(const TextPageModel&) = delete;
  TextPageModel& operator=(const TextPageModel&) = delete;

  void startPage(GfxGraphicsState* state);
  void clear();
  void setFont(GfxGraphicsState* state);
  void placeCharacter(GfxGraphicsState* state, double x, double y, double dx, double dy, int code, int byteCount,
                      const uint32_t* codePoints, int codePointCount);
  void finishPage();
  void buildReadingOrder();
  TextModelWordList* collectWords(bool physicalLayout);
  // Writes the page's words in content order (see TextOutputDev).
  void dumpText(void* stream, TextWriteCallback write);
  // Appends the code points in display order to s (a GString16 when Unicode
  // text output is on); returns the code points written, or the bytes for a
  // map that is not a Unicode map.
  int writeFragment(const uint32_t* codePoints, int count, UnicodeOutputMap* map, GString* s) const;
  // The text inside the device rectangle: a GString16 with Unicode text
  // output on, else the text-encoding map's bytes (empty without a map).
  // Without physical layout whole words touching it; with it the characters
  // whose middles lie inside, placed by their columns. The caller deletes
  // it.
  GString* textInRect(double xMin, double yMin, double xMax, double yMax, bool physicalLayout);
  // Finds the query on the page (see TextOutputDev::searchText); the hit's
  // box in device space, and its top-left corner becomes the last hit.
  bool searchText(const uint32_t* query, int length, bool startAtTop, bool stopAtBottom, bool startAtLast,
                  bool stopAtLast, bool caseSensitive, bool wholeWord, bool backward, double* xMin, double* yMin,
                  double* xMax, double* yMax);

  bool contentOrder;
  double pageWidth = 0, pageHeight = 0;
  TextModelWord* curWord = nullptr;
  int contentPos = 0;
  TextModelFont* curFont = nullptr;
  double curFontSize = 0;
  int smallGlyphs = 0;
  bool lastCharOverlap = false;
  TextModelPool* pools[4] = {nullptr, nullptr, nullptr, nullptr};
  TextModelFlow* flows = nullptr;
  std::vector<TextModelBlock*> blocks;
  int primaryRotation = -1;
  bool primaryLR = true;
  TextModelWord* firstWord = nullptr;
  TextModelWord* lastWord = nullptr;
  std::vector<TextModelFont*> fonts;
  double lastHitX = 0, lastHitY = 0;
  bool haveLastHit = false;
  // Whether the page keeps the annotation areas it is given (off unless a
  // caller turns it on; it outlives the page), and those of this page.
  bool collectsLinkAreas = false;
  std::vector<TextLinkArea> linkAreas;
  int wordCount = 0;  // words opened this page
  int codePointCount = 0;  // code points kept this page
  int64_t work = 0;   // grouping steps taken this page

  // Counts grouping steps; false once the page's budget is spent.
  bool spend(int64_t steps);

private:
  void openWord(GfxGraphicsState* state, double x, double y);
  void closeWord();
  void fileWord(TextModelWord* w);
  TextModelBlock* buildBlock(TextModelPool* pool, int rotation, int* scan);
  void assignBlockColumns();
  void buildFlows();
  std::vector<TextModelFragment> collectFragments(double xMin, double yMin, double xMax, double yMax,
                                                  bool* oneRotation);
  void assignFragmentColumns(std::vector<TextModelFragment>& fragments, bool oneRotation);
};
