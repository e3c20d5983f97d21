// Range and sheet texts as a user or a pane writes them, over arbitrary
// bytes. Input: the range text, a zero byte, the sheets text; the first
// byte also picks the options. Labels: 1..40 with a few that hold "-".
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "viewer/control/PrintLayout.h"

namespace {

// Page sizes vary with the page number and scale from points to the dpi: page 3 at 72 dpi gives
// 239 by 321.
class SquarePages : public viewctl::PrintPageSource {
 public:
  bool pageSize(int32_t page, double dpi, int32_t* w, int32_t* h) override {
    *w = (int32_t)((200 + page * 13 % 500) * dpi / 72);
    *h = (int32_t)((300 + page * 7 % 400) * dpi / 72);
    return true;
  }
  // Rotation cycles by page: page 5 gives 90, page 6 gives 180.
  int32_t pageRotation(int32_t page) override { return page % 4 * 90; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!data || size == 0) return 0;
  using namespace viewctl;
  const char* bytes = reinterpret_cast<const char*>(data);
  const void* zero = std::memchr(bytes, 0, size);
  // Without a zero byte the whole input is the range text, and the sheets text stays empty.
  size_t split = zero ? (size_t)(static_cast<const char*>(zero) - bytes) : size;
  PrintJobSettings s;
  // Every ninth label holds a dash, so 9 becomes "A-9" and the same goes for 18, 27 and 36.
  for (int i = 1; i <= 40; ++i) s.labels.push_back(i % 9 == 0 ? "A-" + std::to_string(i) : std::to_string(i));
  s.rangeText.assign(bytes, split);
  if (zero) s.sheetsText.assign(bytes + split + 1, size - split - 1);
  uint8_t pick = data[0];
  static const uint32_t scalings[] = {0, printScaleFit, printScaleShrink, printScaleNUp, printScaleBooklet};
  // Each field draws on a different quotient of pick; with pick 77, scaling is printScaleShrink,
  // subset shift 0, order shift 1, booklet shift 1, bind shift 1, and bit 6 adds printAutoRotate.
  s.printOptions = scalings[pick % 5] | (printSubsetAll << (pick / 5 % 3)) | (pick & 0x80 ? (uint32_t)printReverse : 0u) |
                   (printOrderHorizontal << (pick / 15 % 4)) | (printBookletBoth << (pick / 60 % 3)) |
                   (printBindTop << (pick / 3 % 4)) | (pick & 0x40 ? (uint32_t)printAutoRotate : 0u);
  // With pick 77 this gives 2 rows and 4 columns.
  s.rows = 1 + pick % 4;
  s.columns = 1 + pick / 4 % 4;
  std::vector<int32_t> pages = parsePageRange(s);
  // No more pages than labels may come back, and each one must lie within pageCount.
  if (pages.size() > s.labels.size()) __builtin_trap();
  for (int32_t p : pages)
    if (p < 1 || p > s.pageCount()) __builtin_trap();
  std::vector<int32_t> sheets = parseBookletSheets(s, (int32_t)pages.size());
  int32_t count = countSheets(s, (int32_t)pages.size());
  // The sheets listed may not outnumber the sheets counted for the same pages.
  if ((int64_t)sheets.size() > count) __builtin_trap();
  SquarePages source;
  SheetTarget t;
  t.width = 2400;
  t.height = 3200;
  t.yUp = pick & 1;
  // At most 8 sheets are laid out; the last argument is true only for the final sheet of the list.
  for (size_t i = 0; i < sheets.size() && i < 8; ++i) {
    if (sheets[i] < 1 || sheets[i] > count) __builtin_trap();
    for (const PlacedPage& p : layoutSheet(s, source, sheets[i], t, pages, i + 1 == sheets.size()))
      if (p.width <= 0 || p.height <= 0 || p.cell.right > t.width || p.cell.bottom > t.height) __builtin_trap();
    sheetPageText(s, pages, sheets[i]);
  }
  return 0;
}
