// Printing's pure computation: page ranges by label, sheet lists, n-up and
// booklet cells, and where each page goes in its cell. No window system:
// the print dialog's preview, the bitmap job and the PostScript job all
// place pages through layoutSheet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "viewer/control/ControlTypes.h"

namespace viewctl {

// Layout options of a print command (one word; the dialog's boxes map onto
// its fields).
enum PrintOption : uint32_t {
  printAutoRotate = 0x1,
  printPageBorder = 0x2,
  printReverse = 0x4,
  printSubsetAll = 0x10,
  printSubsetOdd = 0x20,
  printSubsetEven = 0x40,
  printSubsetMask = 0x70,
  printScaleFit = 0x100,
  printScaleShrink = 0x200,
  printScaleNUp = 0x400,
  printScaleBooklet = 0x800,
  printScaleMask = 0xF00,
  printOrderHorizontal = 0x1000,
  printOrderHorizontalReversed = 0x2000,
  printOrderVertical = 0x4000,
  printOrderVerticalReversed = 0x8000,
  printOrderMask = 0xF000,
  printBookletBoth = 0x10000,
  printBookletFront = 0x20000,
  printBookletBack = 0x40000,
  printBookletMask = 0x70000,
  printBindTop = 0x100000,
  printBindBottom = 0x200000,
  printBindLeft = 0x400000,
  printBindRight = 0x800000,
  printBindMask = 0xF00000,
};

// Print flags: how the job prints (decided per printer).
enum PrintFlag : uint32_t {
  printFlagBitmap = 0x1,
  printFlagPsOptions = 0x2,
  printFlagPostScript = 0x4,
  printFlagLowRes = 0x8,
  printFlagLevel1 = 0x10,
  printFlagLevel2 = 0x20,
  printFlagLevel3 = 0x40,
  printFlagLevelMask = 0x70,
  printFlagSeparable = 0x80,
  printFlagEmbedType1 = 0x100,
  printFlagEmbedTrueType = 0x200,
  printFlagEmbedCidTrueType = 0x400,
  printFlagEmbedCidCff = 0x800,
  printFlagOpi = 0x1000,
  printFlagHex = 0x2000,
  printFlagDuplex = 0x4000,
  printFlagQuick = 0x8000,
  printFlagsDefault = 0xF22,
};

// What layout needs to know of the document's pages.
class PrintPageSource {
 public:
  virtual ~PrintPageSource() = default;
  // The page's size at dpi with its own rotation applied; false for a page
  // that cannot be measured.
  virtual bool pageSize(int32_t page, double dpi, int32_t* width, int32_t* height) = 0;
  // The page's own rotation (0, 90, 180, 270).
  virtual int32_t pageRotation(int32_t page) = 0;
};

// One print command's choices. Texts and labels grow with the document:
// nothing from it is cut to a fixed size.
struct PrintJobSettings {
  std::string rangeText;
  std::string sheetsText;
  uint32_t printOptions = 0;
  int32_t rows = 1;
  int32_t columns = 1;
  // Device pixels per layout unit; 1.0 but in bitmap output.
  float scale = 1.0f;
  uint16_t printFlags = 0;
  // One per page: its label, or its number in decimal.
  std::vector<std::string> labels;
  // 1 portrait, 2 landscape.
  uint32_t orientation = 1;

  int32_t pageCount() const { return (int32_t)labels.size(); }
  uint32_t scaling() const { return printOptions & printScaleMask; }
  // Rows times columns, at least 1.
  int32_t cellsPerSheet() const;
  bool postScriptOutput() const { return (printFlags & (printFlagPsOptions | printFlagPostScript)) != 0; }
};

// The first page (1-based) whose label equals text exactly; 0 when none.
int32_t findPageByLabel(const PrintJobSettings& s, const std::string& text);
// The range text as a page list in print order (reverse and subset
// applied); at most as many entries as the document has pages.
std::vector<int32_t> parsePageRange(const PrintJobSettings& s);
// The sheet count for n pages in the settings' scaling mode.
int32_t countSheets(const PrintJobSettings& s, int32_t n);
// The sheets text as a sheet list for n pages (booklet side filter
// applied in booklet mode).
std::vector<int32_t> parseBookletSheets(const PrintJobSettings& s, int32_t n);
// List positions (0-based, end excluded) of the pages of sheet (1-based).
void sheetPageSpan(const PrintJobSettings& s, int32_t sheet, int32_t count, int32_t* first, int32_t* end);
// Booklet order of n list positions (1-based; 0 is a blank cell).
std::vector<int32_t> bookletSequence(int32_t n);
// The label text the range text uses for a page: in double quotes when it
// holds "-".
std::string rangeLabel(const PrintJobSettings& s, int32_t page);
// The range text of every page: the first page's label "-" the last's,
// both in double quotes when either holds "-" (a quoted start before an
// unquoted end is no range the parser reads).
std::string allRangeText(const PrintJobSettings& s);

// One page placed in its cell.
struct PlacedPage {
  int32_t page = 0;
  ControlRect cell{0, 0, 0, 0};
  // Rotation added to the page's own (0, 90, 180, 270).
  int32_t extraRotation = 0;
  double hScale = 72, vScale = 72;  // resolution in dpi
  int32_t width = 0, height = 0;    // the placed size in layout units
  int32_t offsetX = 0, offsetY = 0;
  // The page closes its sheet and another sheet follows.
  bool endOfSheet = false;
};

// The target of a layout: where the sheet lies, which way y grows, and
// how many layout units make an inch (the page's own size for shrinking).
struct SheetTarget {
  int32_t originX = 0, originY = 0;
  int32_t width = 0, height = 0;
  bool yUp = false;  // PostScript: the top row has the greatest y
  double unitsPerInch = 72;
};

// The cells of one sheet in the order pages fill them.
std::vector<ControlRect> sheetCells(const PrintJobSettings& s, const SheetTarget& t);
// Places one page into a cell.
bool placePage(const PrintJobSettings& s, PrintPageSource& pages, int32_t page, const ControlRect& cell,
               double unitsPerInch, PlacedPage* out);
// The pages of sheet (1-based) of the page list in the order of its cells
// (0 for a blank cell).
std::vector<int32_t> sheetPages(const PrintJobSettings& s, int32_t sheet, const std::vector<int32_t>& pageList);
// The placed pages of sheet (1-based) of the page list; blanks are left
// out. lastSheet marks the job's last sheet (no end-of-sheet flag there).
std::vector<PlacedPage> layoutSheet(const PrintJobSettings& s, PrintPageSource& pages, int32_t sheet,
                                    const SheetTarget& t, const std::vector<int32_t>& pageList, bool lastSheet);
// The label text of a sheet for the printing dialog: the page span of the
// sheet in n-up and booklet mode, else the page's label.
std::string sheetPageText(const PrintJobSettings& s, const std::vector<int32_t>& pageList, int32_t sheet);

}  // namespace viewctl
