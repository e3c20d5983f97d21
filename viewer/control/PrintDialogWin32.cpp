// The print command on Windows: the system's print dialog with the
// control's own template and hook (ranges by label, subsets, n-up,
// booklets, a live sheet preview), quick print with the last job's
// choices, the modeless printing dialog with Cancel, and the job.
#include "viewer/control/PrintDialog.h"

#include <cderr.h>
#include <commctrl.h>
#include <commdlg.h>
#include <winspool.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/front/PDFFile.h"
#include "engine/raster/splash/SplashRasterBitmap.h"
#include "viewer/control/ControlState.h"
#include "viewer/control/DialogTemplateWin32.h"
#include "viewer/control/DocRecord.h"
#include "viewer/control/KeptPrinter.h"
#include "viewer/control/PrintJob.h"
#include "viewer/control/PrintJobWin32.h"
#include "viewer/control/TranslateDialog.h"

namespace viewctl {

namespace {

// Ids shared by buildPrintTemplate, the hook and the printing dialog. showScalingControls walks
// every value from idAutoRotateCenter to idBookletAutoRotate, so the n-up ids (idPagesPerSheet to
// idAutoRotatePages) and the booklet ids (idBookletSubset to idBookletAutoRotate) must stay
// contiguous and in that order.
enum : int {
  idPrinterGroup = 1075, idNameLabel = 1093, idStatusLabel = 1095, idTypeLabel = 1094, idTypeText = 1098,
  idStatusText = 1099, idPrintToFile = 1040, idProperties = 1025, idPrinterBox = 1139, idRangeGroup = 1072,
  idAll = 1056, idPages = 1010, idRangeEdit = 1009, idCurrent = 1011, idSubsetLabel = 1163, idSubset = 1012,
  idReverse = 1013, idHandlingGroup = 1073, idCopiesLabel = 1092, idCopies = 1154, idCollate = 1041,
  idScalingLabel = 1164, idScaling = 1113, idAutoRotateCenter = 1114, idPagesPerSheet = 1115, idColumns = 1116,
  idBy = 1117, idRows = 1118, idOrder = 1119, idBorder = 1120, idPerSheetLabel = 1121, idOrderLabel = 1122,
  idAutoRotatePages = 1123, idBookletSubset = 1124, idBookletSheets = 1125, idBinding = 1126,
  idBookletSubsetLabel = 1127, idBookletSheetLabel = 1128, idBindingLabel = 1129, idBookletAutoRotate = 1130,
  idPreviewSheet = 1131, idPreview = 1158, idSheetCount = 1162, idPreviewGroup = 1165, idSheetLabel = 1166,
  idSheetSpin = 1008,
  // The printing dialog.
  idDocName = 1000, idPageText = 1001, idPrinterText = 1002, idPortText = 1003, idPrinterLabel = 1004,
  idPortLabel = 1005, idDocLabel = 1006, idPageLabel = 1007,
};

// Window property that holds the hook's DialogContext. It is set on WM_INITDIALOG, read on every
// later message and removed on WM_DESTROY.
constexpr const char* contextProp = "pg.print";

// Choices kept from one print command to the next, for the program's life.
struct Remembered {
  // Stored by hookCommand on OK and by quick print; initHook checks that button again and
  // re-applies its range text.
  int rangeChoice = 0;  // idAll, idCurrent, idPages or 0
  std::string rangeText, sheetsText;
  // printOptions at the last OK. 0 means none, and runPrintCommand then starts from auto-rotate
  // with all pages in range.
  uint32_t options = 0;
  // The n-up column and row edits as read at OK. Both 0 when never set, which leaves the
  // pages-per-sheet combo on its first preset.
  int32_t rows = 0, columns = 0;
  // PRINTDLG flags of the last confirmed dialog, without those that runPrintCommand adds back
  // itself on every call.
  DWORD dialogFlags = 0;
  // 0 means one copy, both in the dialog and in the print request.
  WORD copies = 0;
  // The printer's DEVMODE and DEVNAMES global handles; the deleter given here frees each one with
  // GlobalFree.
  KeptPrinter printer{[](void* h) { GlobalFree(static_cast<HGLOBAL>(h)); }};
  // printOptions as the last command ended; a quick print reuses it once a job has set fromJob.
  uint32_t jobOptions = 0;
  // The printer settings came from a job (not from Print Setup alone).
  bool fromJob = false;
};
// One instance for the process, so every control window shares the last print choices.
Remembered kept;

// Why the last print command printed nothing, for the application to show.
std::string lastFailure;

// Lives on runPrintCommand's stack for as long as the dialog exists. pageList and sheetList are
// recomputed on each preview paint. ready stays false until initHook ends, so the preview-sheet
// edit's change notifications during setup are ignored.
struct DialogContext {
  DocRecord* record;
  PrintJobSettings* settings;
  std::vector<int32_t> pageList, sheetList;
  int32_t previewSheet = 1;
  bool ready = false;
};

// Columns and rows for the pages-per-sheet items 2, 4, 6, 9 and 16 by index (1x2, 2x2, 2x3, 3x3,
// 4x4); index 5, Custom, has no entry and enables the edits.
const int presetColumns[] = {1, 2, 2, 3, 4}, presetRows[] = {2, 2, 3, 3, 4};

void addItems(HWND d, int id, std::initializer_list<const char*> items) {
  for (const char* s : items) SendDlgItemMessageA(d, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
}

// Reads into a buffer one byte longer than the reported length, then trims at the first NUL, since
// the text can come back shorter than reported. A missing control gives an empty string.
std::string itemText(HWND d, int id) {
  HWND w = GetDlgItem(d, id);
  int n = w ? GetWindowTextLengthA(w) : 0;
  std::string s((size_t)std::max(n, 0) + 1, '\0');
  if (n > 0) GetWindowTextA(w, &s[0], n + 1);
  s.resize(std::strlen(s.c_str()));
  return s;
}

int comboIndex(HWND d, int id) { return (int)SendDlgItemMessageA(d, id, CB_GETCURSEL, 0, 0); }

// CB_SETCURSEL raises no notification, so SELCHANGE is sent by hand. That runs hookCommand, which
// stores the choice in the settings and shows the controls that go with it, just as a user's
// choice would.
void setCombo(HWND d, int id, int index) {
  SendDlgItemMessageA(d, id, CB_SETCURSEL, (WPARAM)index, 0);
  SendMessageA(d, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), (LPARAM)GetDlgItem(d, id));
}

// Floor of log2, and 0 for both 0 and 1. Example: 8 gives 3 and 12 gives 3. It turns a single-bit
// option back into a combo index.
int log2Of(uint32_t v) {
  int i = 0;
  while (v > 1) {
    v >>= 1;
    ++i;
  }
  return i;
}

// 0 when no scaling bit is set; otherwise one more than log2Of of the field shifted down by 8.
// Example: a field of 0x400 gives log2Of(4) + 1 = 3.
int scalingIndex(uint32_t options) {
  uint32_t v = options & printScaleMask;
  return v ? log2Of(v >> 8) + 1 : 0;
}

// Indices 0 to 2 (none, fit, shrink) show only the auto-rotate-and-center box, 3 shows the n-up
// group and 4 the booklet group; every other id in the range is hidden. The groups share template
// positions, so only one may show at a time.
void showScalingControls(HWND d, int index) {
  for (int id = idAutoRotateCenter; id <= idBookletAutoRotate; ++id) {
    bool show = (id == idAutoRotateCenter && index <= 2) || (index == 3 && id >= idPagesPerSheet && id <= idAutoRotatePages) ||
                (index == 4 && id >= idBookletSubset && id <= idBookletAutoRotate);
    if (HWND w = GetDlgItem(d, id)) ShowWindow(w, show ? SW_SHOWNA : SW_HIDE);
  }
}

// Each scaling mode has its own auto-rotate box, all sharing the printAutoRotate bit. This picks
// the box visible for the index so its check can follow that bit.
int autoRotateBox(int scaling) {
  return scaling == 3 ? idAutoRotatePages : scaling == 4 ? idBookletAutoRotate : idAutoRotateCenter;
}

// Rows and columns of the layout for the chosen mode: the edits in n-up,
// two cells along the binding for booklets (exchanged on landscape paper).
void gridFor(const PrintJobSettings& s, int32_t nupColumns, int32_t nupRows, int32_t* columns, int32_t* rows) {
  *columns = *rows = 1;
  if (s.scaling() == printScaleNUp) {
    *columns = std::max(nupColumns, 1);
    *rows = std::max(nupRows, 1);
  } else if (s.scaling() == printScaleBooklet) {
    // Example: binding left on portrait paper gives 2 columns by 1 row; the same binding on
    // landscape (orientation 2) gives 1 column by 2 rows.
    bool sideways = (s.printOptions & (printBindLeft | printBindRight)) != 0;
    if (s.orientation == 2) sideways = !sideways;
    *columns = sideways ? 2 : 1;
    *rows = sideways ? 1 : 2;
  }
}

// All sheets: "1-" followed by the sheet count that countSheets gives for that many pages under
// the settings.
std::string defaultSheetsText(const PrintJobSettings& s, size_t pages) {
  return "1-" + std::to_string(countSheets(s, (int32_t)pages));
}

// The preview's page source draws nothing of its own.
void drawPreview(HWND d, DialogContext& ctx, const DRAWITEMSTRUCT& di) {
  PrintJobSettings& s = *ctx.settings;
  HDC dc = di.hDC;
  const RECT item = di.rcItem;
  FillRect(dc, &item, GetSysColorBrush(COLOR_BTNFACE));
  // The page list is recomputed on every paint. OK stays disabled while the range yields no pages,
  // so the dialog cannot be confirmed on an empty job.
  ctx.pageList = parsePageRange(s);
  HWND ok = GetDlgItem(d, IDOK);
  EnableWindow(ok, !ctx.pageList.empty());
  if (ctx.pageList.empty()) return;
  // Paper and printable area of the printer in the box.
  PrinterMetrics m;
  // Fallback when the printer in the box gives no metrics: 8.5 by 11 inches at 100 units per inch,
  // with the whole paper printable.
  m.resX = m.resY = 100;
  m.physWidth = m.printWidth = 850;
  m.physHeight = m.printHeight = 1100;
  if (HDC pdc = createPrinterDC(itemText(d, idPrinterBox))) {
    Win32Printer probe(pdc, std::string(), nullptr);
    PrinterMetrics got = probe.metrics();
    if (got.physWidth > 0 && got.physHeight > 0) m = got;
    DeleteDC(pdc);
  }
  // The paper takes the item's width with the printer's aspect ratio (swapped on landscape) and
  // shrinks to the height when too tall. Example: a 200 by 150 item with 850 by 1100 portrait
  // gives a height of about 258.8, so the paper becomes about 115.9 by 150.
  const int iw = item.right - item.left, ih = item.bottom - item.top;
  const bool landscape = s.orientation == 2;
  double paperW = iw, paperH = landscape ? (double)iw * m.physWidth / m.physHeight
                                         : (double)iw * m.physHeight / m.physWidth;
  double physW = landscape ? m.physHeight : m.physWidth, physH = landscape ? m.physWidth : m.physHeight;
  double printW = landscape ? m.printHeight : m.printWidth, printH = landscape ? m.printWidth : m.printHeight;
  if (paperH > ih) {
    paperW = paperW * ih / paperH;
    paperH = ih;
  }
  RECT paper{item.left + (int)(iw - paperW) / 2, item.top + (int)(ih - paperH) / 2, 0, 0};
  paper.right = paper.left + (int)paperW;
  paper.bottom = paper.top + (int)paperH;
  // The printable area keeps the printer's ratio of printable to physical size and is centred in
  // the item like the paper, so it is shown with equal margins.
  const int pw = (int)(paperW * printW / physW), ph = (int)(paperH * printH / physH);
  RECT printable{item.left + (iw - pw) / 2, item.top + (ih - ph) / 2, 0, 0};
  printable.right = printable.left + pw;
  printable.bottom = printable.top + ph;
  HBRUSH paperBrush = CreateSolidBrush(RGB(215, 215, 215));
  FillRect(dc, &paper, paperBrush);
  DeleteObject(paperBrush);
  FrameRect(dc, &paper, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));

  int32_t columns = 1, rows = 1;
  gridFor(s, (int32_t)GetDlgItemInt(d, idColumns, nullptr, FALSE), (int32_t)GetDlgItemInt(d, idRows, nullptr, FALSE),
          &columns, &rows);
  // Storing the grid in the settings lets countSheets, parseBookletSheets and layoutSheet below
  // use what the edits show now.
  s.columns = columns;
  s.rows = rows;
  // A page border applies only in n-up with its box checked; otherwise the bit is cleared in the
  // settings themselves.
  if (s.scaling() != printScaleNUp || !IsDlgButtonChecked(d, idBorder)) s.printOptions &= ~(uint32_t)printPageBorder;
  std::string sheets = itemText(d, idBookletSheets);
  const bool multi = s.scaling() == printScaleNUp || s.scaling() == printScaleBooklet;
  // In n-up or booklet mode a non-empty sheets edit is used; every other case takes all sheets.
  s.sheetsText = multi && !sheets.empty() ? sheets : defaultSheetsText(s, ctx.pageList.size());
  ctx.sheetList = parseBookletSheets(s, (int32_t)ctx.pageList.size());
  EnableWindow(ok, !ctx.sheetList.empty());
  const int32_t count = (int32_t)ctx.sheetList.size();
  char text[32];
  std::snprintf(text, sizeof text, " / %d", (int)count);
  SetDlgItemTextA(d, idSheetCount, text);
  SendDlgItemMessageA(d, idSheetSpin, UDM_SETRANGE32, 1, std::max(count, 1));
  // Keeps previewSheet within 1 to count (1 when there are no sheets), so the 1-based index into
  // sheetList below stays in range.
  ctx.previewSheet = std::clamp(ctx.previewSheet, 1, std::max(count, 1));
  if (ctx.sheetList.empty()) return;

  // No scaling and booklets place pages on the whole paper; fit, shrink and n-up place them on the
  // printable area.
  const bool wholePaper = s.scaling() == 0 || s.scaling() == printScaleBooklet;
  const RECT target = wholePaper ? paper : printable;
  int saved = SaveDC(dc);
  // Clipped one pixel inside the printable rectangle, so pages placed on the whole paper show only
  // what falls in the printable area.
  IntersectClipRect(dc, printable.left + 1, printable.top + 1, printable.right - 1, printable.bottom - 1);
  FillRect(dc, &printable, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SheetTarget t;
  t.originX = target.left;
  t.originY = target.top;
  t.width = target.right - target.left;
  t.height = target.bottom - target.top;
  // Preview pixels per inch: the paper width in pixels over its width in inches (physW / resX);
  // the factors of 72 cancel. Example: paperW 116 with physW 850 at resX 100 gives 116 / 8.5,
  // about 13.6.
  t.unitsPerInch = paperW * 72.0 / std::max(1.0, physW * 72.0 / std::max(m.resX, 1));
  DocumentPages pages(ctx.record->document);
  // sheetList holds the sheet numbers chosen by the sheets text; previewSheet picks among them,
  // counting from 1.
  const int32_t sheet = ctx.sheetList[(size_t)ctx.previewSheet - 1];
  HPEN borderPen = CreatePen(PS_SOLID, 1, RGB(64, 64, 64));
  HGDIOBJ oldPen = SelectObject(dc, borderPen);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  // Each placed page is rendered at its own scale and extra rotation. It is drawn only when the
  // engine returns a 24-bit BGR raster with rows padded to 4 bytes, as a DIB needs; the negative
  // height makes the DIB top-down.
  for (const PlacedPage& p : layoutSheet(s, pages, sheet, t, ctx.pageList, true)) {
    DocHandle doc = ctx.record->document;
    if (doc->renderPageSlice(p.page, 0, 0, p.width, p.height, p.extraRotation, p.hScale, p.vScale,
                             outputPurposeView, nullptr, nullptr)) {
      SplashRasterBitmap* bmp = doc->rasterBitmap(false);
      if (bmp && bmp->data && bmp->mode == splashModeBGR8) {
        BITMAPINFO bi;
        ZeroMemory(&bi, sizeof bi);
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = bmp->width;
        bi.bmiHeader.biHeight = -bmp->height;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 24;
        bi.bmiHeader.biCompression = BI_RGB;
        if (bmp->rowSize == (int)(((size_t)bmp->width * 3 + 3) & ~(size_t)3))
          SetDIBitsToDevice(dc, p.cell.left + p.offsetX, p.cell.top + p.offsetY, (DWORD)bmp->width,
                            (DWORD)bmp->height, 0, 0, 0, (UINT)bmp->height, bmp->data, &bi, DIB_RGB_COLORS);
      }
    }
    // The page border as the job draws it, inside the placed page.
    if (s.printOptions & printPageBorder) {
      const int x1 = p.cell.left + p.offsetX, y1 = p.cell.top + p.offsetY;
      Rectangle(dc, x1 + 1, y1 + 1, x1 + p.width - 2, y1 + p.height - 2);
    }
  }
  // The old pen and brush go back into the DC before the pen is deleted, and RestoreDC then drops
  // the clip.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(borderPen);
  RestoreDC(dc, saved);
}

void redrawPreview(HWND d) { InvalidateRect(GetDlgItem(d, idPreview), nullptr, FALSE); }

// Opens the driver's properties for the printer in the box, seeded with the dialog's orientation
// and duplex, and reads both back when the user confirms. The first call gets the DEVMODE size,
// the second the current settings, and the third prompts with them as input. Failing steps leave
// the settings unchanged.
void printerProperties(HWND d, DialogContext& ctx) {
  std::string name = itemText(d, idPrinterBox);
  HANDLE h = nullptr;
  if (!OpenPrinterA(&name[0], &h, nullptr)) return;
  LONG size = DocumentPropertiesA(d, h, &name[0], nullptr, nullptr, 0);
  if (size > 0) {
    std::vector<BYTE> in((size_t)size), out((size_t)size);
    DEVMODEA* dm = reinterpret_cast<DEVMODEA*>(in.data());
    if (DocumentPropertiesA(d, h, &name[0], dm, nullptr, DM_OUT_BUFFER) == IDOK) {
      dm->dmOrientation = (short)ctx.settings->orientation;
      // Duplex is seeded as long-edge (DMDUP_VERTICAL) whenever the flag is set; any non-simplex
      // answer sets the flag again.
      dm->dmDuplex = (ctx.settings->printFlags & printFlagDuplex) ? DMDUP_VERTICAL : DMDUP_SIMPLEX;
      dm->dmFields |= DM_ORIENTATION | DM_DUPLEX;
      DEVMODEA* result = reinterpret_cast<DEVMODEA*>(out.data());
      if (DocumentPropertiesA(d, h, &name[0], result, dm, DM_IN_BUFFER | DM_OUT_BUFFER | DM_IN_PROMPT) == IDOK) {
        if (result->dmDuplex != DMDUP_SIMPLEX && (result->dmFields & DM_DUPLEX))
          ctx.settings->printFlags |= printFlagDuplex;
        else
          ctx.settings->printFlags &= (uint16_t)~printFlagDuplex;
        if (result->dmFields & DM_ORIENTATION) ctx.settings->orientation = (uint32_t)result->dmOrientation;
        redrawPreview(d);
      }
    }
  }
  ClosePrinter(h);
}

void setOption(PrintJobSettings& s, uint32_t mask, uint32_t value) { s.printOptions = (s.printOptions & ~mask) | value; }

// Fills the combos, translates labels, then restores the last choices. Each setCombo sends
// SELCHANGE, so hookCommand stores the choice and shows the matching controls as during use. ready
// is set last, so the preview edit's EN_CHANGE from SetDlgItemInt is ignored until then.
void initHook(HWND d, DialogContext& ctx, int currentPage) {
  PrintJobSettings& s = *ctx.settings;
  addItems(d, idSubset, {"All pages in range", "Odd pages only", "Even pages only"});
  addItems(d, idScaling, {"None", "Fit to Printable Area", "Shrink to Printable Area", "Multiple pages per sheet",
                          "Booklet Printing"});
  addItems(d, idOrder, {"Horizontal", "Horizontal Reversed", "Vertical", "Vertical Reversed"});
  addItems(d, idBookletSubset, {"Both sides", "Front side only", "Back side only"});
  addItems(d, idBinding, {"Top", "Bottom", "Left (Tall)", "Right (Tall)"});
  addItems(d, idPagesPerSheet, {"2", "4", "6", "9", "16", "Custom..."});
  static const TranslationKey keys[] = {
      {"Printer", idPrinterGroup}, {"Name", idNameLabel}, {"Status", idStatusLabel}, {"Type", idTypeLabel},
      {"PrintToFile", idPrintToFile}, {"Properties", idProperties}, {"PrintRange", idRangeGroup}, {"All", idAll},
      {"Pages", idPages}, {"CurrentPage", idCurrent}, {"PrintRangeSubset", idSubsetLabel},
      {"PrintRangeSubsetData", idSubset}, {"ReversePages", idReverse}, {"PageHandling", idHandlingGroup},
      {"Copies", idCopiesLabel}, {"Collate", idCollate}, {"Scaling", idScalingLabel}, {"ScalingData", idScaling},
      {"Order", idOrderLabel}, {"OrderData", idOrder}, {"BookletSubset", idBookletSubsetLabel},
      {"BookletSubsetData", idBookletSubset}, {"PagePerSheet", idPerSheetLabel}, {"PagePerSheetBy", idBy},
      {"AutoRotateAndCenter", idAutoRotateCenter}, {"Binding", idBindingLabel}, {"BindingData", idBinding},
      {"PrintPageBorder", idBorder}, {"AutoRotatePages", idAutoRotatePages}, {"Preview", idPreviewGroup},
      {"PreviewSheet", idSheetLabel}, {"CountOfSheet", idSheetCount}, {"BookletSheet", idBookletSheetLabel},
      {"BookletAutoRotPages", idBookletAutoRotate}};
  translateDialog(d, "PrintDlg.Lang.%s", keys, sizeof keys / sizeof keys[0]);
  (void)currentPage;
  CheckDlgButton(d, idAutoRotateCenter, (s.printOptions & printAutoRotate) ? BST_CHECKED : BST_UNCHECKED);
  int choice = kept.rangeChoice ? kept.rangeChoice : idAll;
  CheckDlgButton(d, choice, BST_CHECKED);
  // Setting the edit's text raises EN_CHANGE, which stores it in s.rangeText through hookCommand.
  if (choice == idPages) SetDlgItemTextA(d, idRangeEdit, kept.rangeText.c_str());
  // The sent click lets hookCommand write the All or Current range text into the edit.
  SendMessageA(d, WM_COMMAND, MAKEWPARAM(choice, BN_CLICKED), (LPARAM)GetDlgItem(d, choice));
  CheckDlgButton(d, idReverse, (s.printOptions & printReverse) ? BST_CHECKED : BST_UNCHECKED);
  setCombo(d, idSubset, (int)((s.printOptions >> 5) & 7));
  SetDlgItemInt(d, idCopies, kept.copies ? kept.copies : 1, FALSE);
  setCombo(d, idScaling, scalingIndex(s.printOptions));
  // The order, booklet subset and binding combos get their index back as the position of the
  // single bit set within their field; an empty field gives 0.
  setCombo(d, idOrder, (s.printOptions & printOrderMask) ? log2Of((s.printOptions & printOrderMask) >> 12) : 0);
  int preset = 0;
  // Example: 3 columns by 3 rows picks index 3 (9 per sheet); a grid that matches no preset picks
  // 5 (Custom); nothing kept leaves 0.
  if (kept.rows || kept.columns) {
    preset = 5;
    for (int i = 0; i < 5; ++i)
      if (presetColumns[i] == kept.columns && presetRows[i] == kept.rows) preset = i;
  }
  setCombo(d, idPagesPerSheet, preset);
  // The kept grid is written after the preset's SELCHANGE filled the edits, so a Custom grid
  // survives.
  if (kept.rows && kept.columns) {
    SetDlgItemInt(d, idColumns, (UINT)kept.columns, FALSE);
    SetDlgItemInt(d, idRows, (UINT)kept.rows, FALSE);
  }
  CheckDlgButton(d, idBorder, (s.printOptions & printPageBorder) ? BST_CHECKED : BST_UNCHECKED);
  setCombo(d, idBookletSubset, (s.printOptions & printBookletMask) ? log2Of((s.printOptions & printBookletMask) >> 16) : 0);
  SetDlgItemTextA(d, idBookletSheets, kept.sheetsText.c_str());
  setCombo(d, idBinding, (s.printOptions & printBindMask) ? log2Of((s.printOptions & printBindMask) >> 20) : 0);
  SetDlgItemInt(d, idPreviewSheet, 1, FALSE);
  SendDlgItemMessageA(d, idSheetSpin, UDM_SETBUDDY, (WPARAM)GetDlgItem(d, idPreviewSheet), 0);
  // Until the first preview paint, the spin's range is the page count; drawPreview then sets it to
  // the sheet count.
  SendDlgItemMessageA(d, idSheetSpin, UDM_SETRANGE32, 1, std::max(s.pageCount(), 1));
  ctx.ready = true;
  redrawPreview(d);
}

// Returns true only when the message is handled here and must not reach the common dialog.
// Everything else returns false, so the common dialog still processes it, OK included.
bool hookCommand(HWND d, DialogContext& ctx, int id, int code) {
  PrintJobSettings& s = *ctx.settings;
  switch (id) {
    case idAll:
    case idCurrent:
      if (code == BN_CLICKED) {
        // The range text goes into the edit, whose EN_CHANGE then updates s.rangeText and the
        // preview; the comparison skips setting identical text.
        std::string text = id == idAll ? allRangeText(s) : rangeLabel(s, ctx.record->currentPage);
        if (itemText(d, idRangeEdit) != text) SetDlgItemTextA(d, idRangeEdit, text.c_str());
      }
      return false;
    case idRangeEdit:
      // Focusing the edit selects Pages, so typed text always counts as a page range.
      if (code == EN_SETFOCUS) {
        CheckDlgButton(d, idAll, BST_UNCHECKED);
        CheckDlgButton(d, idCurrent, BST_UNCHECKED);
        CheckDlgButton(d, idPages, BST_CHECKED);
      } else if (code == EN_CHANGE) {
        s.rangeText = itemText(d, idRangeEdit);
        redrawPreview(d);
      }
      return false;
    case idSubset:
    case idScaling:
    case idOrder:
    case idBookletSubset:
    case idBinding:
    case idPagesPerSheet: {
      if (code != CBN_SELCHANGE) return false;
      // With no selection (-1), a combo counts as index 0. Each combo stores its base bit shifted
      // by the index; for example, the third order item sets printOrderHorizontal << 2. Scaling
      // index 0 clears the scaling bits.
      int i = std::max(comboIndex(d, id), 0);
      if (id == idSubset) setOption(s, printSubsetMask, (uint32_t)printSubsetAll << i);
      if (id == idOrder) setOption(s, printOrderMask, (uint32_t)printOrderHorizontal << i);
      if (id == idBookletSubset) setOption(s, printBookletMask, (uint32_t)printBookletBoth << i);
      if (id == idBinding) setOption(s, printBindMask, (uint32_t)printBindTop << i);
      if (id == idScaling) {
        setOption(s, printScaleMask, i ? (uint32_t)printScaleFit << (i - 1) : 0);
        showScalingControls(d, i);
        CheckDlgButton(d, autoRotateBox(i), (s.printOptions & printAutoRotate) ? BST_CHECKED : BST_UNCHECKED);
      }
      if (id == idPagesPerSheet) {
        // Presets write their grid into the edits; only Custom lets the user type in them.
        if (i < 5) {
          SetDlgItemInt(d, idColumns, (UINT)presetColumns[i], FALSE);
          SetDlgItemInt(d, idRows, (UINT)presetRows[i], FALSE);
        }
        EnableWindow(GetDlgItem(d, idColumns), i == 5);
        EnableWindow(GetDlgItem(d, idRows), i == 5);
      }
      redrawPreview(d);
      return false;
    }
    case idAutoRotateCenter:
    case idAutoRotatePages:
    case idBookletAutoRotate:
    case idBorder:
    case idReverse: {
      if (code != BN_CLICKED) return false;
      // The three auto-rotate boxes share printAutoRotate, so whichever one is visible sets it.
      uint32_t bit = id == idBorder ? printPageBorder : id == idReverse ? printReverse : printAutoRotate;
      setOption(s, bit, IsDlgButtonChecked(d, id) ? bit : 0);
      redrawPreview(d);
      return false;
    }
    case idColumns:
    case idRows:
    case idBookletSheets:
      if (code == EN_CHANGE) redrawPreview(d);
      return false;
    case idPreviewSheet:
      if (code == EN_CHANGE && ctx.ready) {
        ctx.previewSheet = (int32_t)GetDlgItemInt(d, idPreviewSheet, nullptr, FALSE);
        redrawPreview(d);
      }
      return false;
    case idPrinterBox:
      if (code == CBN_SELCHANGE) {
        // A newly chosen printer's own orientation replaces the settings' when it reports portrait
        // (1) or landscape (2).
        int32_t o = queryPrinterSetting(itemText(d, idPrinterBox).c_str(), DM_ORIENTATION);
        if (o == 1 || o == 2) s.orientation = (uint32_t)o;
        redrawPreview(d);
      }
      return false;
    case idProperties:
      if (code == BN_CLICKED) printerProperties(d, ctx);
      return true;  // the common dialog does not handle it
    case IDOK:
      // Keeps the choices for the next command and returns false so the common dialog still
      // closes. The range falls to Pages when neither All nor Current is checked.
      kept.rangeChoice = IsDlgButtonChecked(d, idAll) ? idAll : IsDlgButtonChecked(d, idCurrent) ? idCurrent : idPages;
      kept.options = s.printOptions;
      kept.columns = (int32_t)GetDlgItemInt(d, idColumns, nullptr, FALSE);
      kept.rows = (int32_t)GetDlgItemInt(d, idRows, nullptr, FALSE);
      kept.rangeText = s.rangeText;
      kept.sheetsText = itemText(d, idBookletSheets);
      return false;
  }
  return false;
}

UINT_PTR CALLBACK printOptionsHookProc(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  // The property is missing before WM_INITDIALOG; the messages handled below check ctx, and
  // unhandled ones go to the common dialog.
  DialogContext* ctx = static_cast<DialogContext*>(GetPropA(d, contextProp));
  switch (msg) {
    case WM_INITDIALOG: {
      const PRINTDLGA* pd = reinterpret_cast<const PRINTDLGA*>(lp);
      // The common dialog passes the PRINTDLGA as lParam, and lCustData carries the context from
      // runPrintCommand.
      ctx = reinterpret_cast<DialogContext*>(pd->lCustData);
      SetPropA(d, contextProp, ctx);
      CheckDlgButton(d, idPrintToFile, (pd->Flags & PD_PRINTTOFILE) ? BST_CHECKED : BST_UNCHECKED);
      initHook(d, *ctx, pd->nFromPage);
      return TRUE;
    }
    case WM_COMMAND:
      if (!ctx) return FALSE;
      return hookCommand(d, *ctx, LOWORD(wp), HIWORD(wp)) ? TRUE : FALSE;
    case WM_DRAWITEM:
      if (ctx && wp == (WPARAM)idPreview) {
        drawPreview(d, *ctx, *reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
        return TRUE;
      }
      return FALSE;
    case WM_DESTROY:
      RemovePropA(d, contextProp);
      return FALSE;
  }
  return FALSE;
}

// Template 907: the common dialog's controls and the control's own.
HGLOBAL buildPrintTemplate() {
  TemplateWriter t;
  t.dword(DS_MODALFRAME | DS_SETFONT | DS_CONTEXTHELP | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_3DLOOK);
  t.dword(0);
  // Position of the item-count word, patched once all items are added.
  size_t countAt = t.size();
  t.word(0);
  // Position 0, 0 and 306 by 306 dialog units, then no menu and no class, as the dialog header
  // lays out.
  t.word(0);
  t.word(0);
  t.word(306);
  t.word(306);
  t.word(0);
  t.word(0);
  t.text("Print");
  t.word(8);
  t.text("MS Shell Dlg");
  int n = 0;
  auto add = [&](DWORD style, short x, short y, short cx, short cy, int id, WORD atom, const char* text) {
    t.item(style, x, y, cx, cy, id, atom, nullptr, text);
    ++n;
  };
  const DWORD check = BS_AUTOCHECKBOX | WS_TABSTOP, combo = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
  const DWORD edit = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
  // The n-up and booklet controls share positions (both groups start at 158, 116), as does the
  // auto-rotate-and-center box; showScalingControls leaves one group visible.
  add(BS_GROUPBOX, 6, 4, 294, 58, idPrinterGroup, buttonAtom, "Printer");
  add(SS_LEFT, 12, 18, 34, 8, idNameLabel, staticAtom, "&Name:");
  add(combo | CBS_SORT, 50, 16, 170, 120, idPrinterBox, comboAtom, "");
  add(BS_PUSHBUTTON | WS_TABSTOP, 226, 15, 68, 14, idProperties, buttonAtom, "&Properties...");
  add(SS_LEFT, 12, 32, 34, 8, idStatusLabel, staticAtom, "Status:");
  add(SS_LEFT | SS_NOPREFIX, 50, 32, 170, 8, idStatusText, staticAtom, "");
  add(SS_LEFT, 12, 44, 34, 8, idTypeLabel, staticAtom, "Type:");
  add(SS_LEFT | SS_NOPREFIX, 50, 44, 170, 8, idTypeText, staticAtom, "");
  add(check, 226, 44, 68, 12, idPrintToFile, buttonAtom, "Print to fi&le");
  add(BS_GROUPBOX, 6, 66, 140, 96, idRangeGroup, buttonAtom, "Print range");
  add(BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 12, 78, 60, 12, idAll, buttonAtom, "&All");
  add(BS_AUTORADIOBUTTON, 12, 92, 60, 12, idCurrent, buttonAtom, "C&urrent Page");
  add(BS_AUTORADIOBUTTON, 12, 106, 36, 12, idPages, buttonAtom, "Pa&ges");
  add(edit | WS_GROUP, 50, 105, 90, 13, idRangeEdit, editAtom, "");
  add(SS_LEFT, 12, 126, 36, 8, idSubsetLabel, staticAtom, "Su&bset:");
  add(combo, 50, 124, 90, 60, idSubset, comboAtom, "");
  add(check, 12, 144, 120, 12, idReverse, buttonAtom, "&Reverse pages");
  add(BS_GROUPBOX, 152, 66, 148, 170, idHandlingGroup, buttonAtom, "Page Handling");
  add(SS_LEFT, 158, 80, 40, 8, idCopiesLabel, staticAtom, "&Copies:");
  add(edit | ES_NUMBER, 200, 78, 30, 13, idCopies, editAtom, "1");
  add(check, 238, 78, 56, 12, idCollate, buttonAtom, "C&ollate");
  add(SS_LEFT, 158, 98, 40, 8, idScalingLabel, staticAtom, "&Scaling:");
  add(combo, 200, 96, 94, 80, idScaling, comboAtom, "");
  add(check, 158, 116, 136, 12, idAutoRotateCenter, buttonAtom, "Auto-&Rotate and center");
  add(SS_LEFT, 158, 118, 60, 8, idPerSheetLabel, staticAtom, "Pages per &sheet:");
  add(combo, 220, 116, 74, 80, idPagesPerSheet, comboAtom, "");
  add(edit | ES_NUMBER | WS_DISABLED, 220, 134, 26, 13, idColumns, editAtom, "");
  add(SS_CENTER, 248, 136, 18, 8, idBy, staticAtom, "by");
  add(edit | ES_NUMBER | WS_DISABLED, 268, 134, 26, 13, idRows, editAtom, "");
  add(SS_LEFT, 158, 154, 60, 8, idOrderLabel, staticAtom, "Order:");
  add(combo, 220, 152, 74, 80, idOrder, comboAtom, "");
  add(check, 158, 172, 136, 12, idBorder, buttonAtom, "Print page &border");
  add(check, 158, 188, 136, 12, idAutoRotatePages, buttonAtom, "Auto-R&otate Pages");
  add(SS_LEFT, 158, 118, 60, 8, idBookletSubsetLabel, staticAtom, "Subset:");
  add(combo, 220, 116, 74, 60, idBookletSubset, comboAtom, "");
  add(SS_LEFT, 158, 136, 60, 8, idBookletSheetLabel, staticAtom, "Sheets:");
  add(edit, 220, 134, 74, 13, idBookletSheets, editAtom, "");
  add(SS_LEFT, 158, 154, 60, 8, idBindingLabel, staticAtom, "Binding:");
  add(combo, 220, 152, 74, 80, idBinding, comboAtom, "");
  add(check, 158, 172, 136, 12, idBookletAutoRotate, buttonAtom, "Auto-R&otate Pages");
  add(BS_GROUPBOX, 6, 166, 140, 114, idPreviewGroup, buttonAtom, "Preview");
  add(BS_OWNERDRAW, 12, 178, 128, 80, idPreview, buttonAtom, "");
  add(SS_LEFT, 12, 264, 28, 8, idSheetLabel, staticAtom, "Sheet:");
  add(edit | ES_NUMBER, 42, 262, 30, 13, idPreviewSheet, editAtom, "1");
  // Added with a class name instead of an atom through t.item, so it is counted by hand.
  t.item(UDS_ALIGNRIGHT | UDS_SETBUDDYINT | UDS_ARROWKEYS, 72, 262, 10, 13, idSheetSpin, 0, UPDOWN_CLASSA, "");
  ++n;
  add(SS_LEFT, 84, 264, 56, 8, idSheetCount, staticAtom, " / 0");
  add(BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 190, 286, 50, 14, IDOK, buttonAtom, "OK");
  add(BS_PUSHBUTTON | WS_TABSTOP, 248, 286, 50, 14, IDCANCEL, buttonAtom, "Cancel");
  // The header's count must equal the items written, or the dialog reads the template wrongly.
  t.setWord(countAt, (WORD)n);
  const size_t bytes = t.size() * sizeof(WORD);
  // The common dialog locks the handle as a resource: fixed memory.
  HGLOBAL h = GlobalAlloc(GMEM_FIXED, bytes);
  // bytes counts the template's WORDs at two bytes each.
  if (h) std::memcpy(h, t.get(), bytes);
  return h;
}

INT_PTR CALLBACK printingDialogProc(HWND d, UINT msg, WPARAM wp, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG: {
      static const TranslationKey keys[] = {
          {"Printer", idPrinterLabel}, {"Document", idDocLabel}, {"Page", idPageLabel}, {"Port", idPortLabel}};
      translateDialog(d, "PrintingDlg.Lang.%s", keys, sizeof keys / sizeof keys[0]);
      // Cleared when the dialog opens, so a cancel from an earlier job cannot stop this one.
      controlState().printCancelRequested = false;
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDCANCEL) {
        // The job sees the flag between bands and sheets; printDocument
        // destroys the window after the job.
        controlState().printCancelRequested = true;
        // Ending the dialog gives its owner back its input: the job runs
        // on until it sees the flag, with the document it prints, so the
        // window that could close the document stays disabled until then.
        HWND owner = GetWindow(d, GW_OWNER);
        const bool ownerDisabled = owner && !IsWindowEnabled(owner);
        EndDialog(d, IDCANCEL);
        if (ownerDisabled) EnableWindow(owner, FALSE);
        return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

// Header with 9 items, 220 by 82 dialog units, visible from creation. It is modeless: the caller
// keeps it alive during the job and destroys it after.
HWND createPrintingDialog(HWND owner, const std::string& printer, const std::string& port, const std::string& doc) {
  TemplateWriter t;
  t.dword(DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_VISIBLE);
  t.dword(0);
  t.word(9);
  t.word(0);
  t.word(0);
  t.word(220);
  t.word(82);
  t.word(0);
  t.word(0);
  t.text("Printing");
  t.word(8);
  t.text("MS Shell Dlg");
  t.item(SS_LEFT, 8, 8, 44, 8, idPrinterLabel, staticAtom, nullptr, "Printer:");
  t.item(SS_LEFT | SS_NOPREFIX, 56, 8, 156, 8, idPrinterText, staticAtom, nullptr, printer.c_str());
  t.item(SS_LEFT, 8, 20, 44, 8, idPortLabel, staticAtom, nullptr, "Port:");
  t.item(SS_LEFT | SS_NOPREFIX, 56, 20, 156, 8, idPortText, staticAtom, nullptr, port.c_str());
  t.item(SS_LEFT, 8, 32, 44, 8, idDocLabel, staticAtom, nullptr, "Document:");
  t.item(SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, 56, 32, 156, 8, idDocName, staticAtom, nullptr, doc.c_str());
  t.item(SS_LEFT, 8, 44, 44, 8, idPageLabel, staticAtom, nullptr, "Page:");
  t.item(SS_LEFT | SS_NOPREFIX, 56, 44, 156, 8, idPageText, staticAtom, nullptr, "");
  t.item(BS_DEFPUSHBUTTON | WS_TABSTOP, 85, 62, 50, 14, IDCANCEL, buttonAtom, nullptr, "Cancel");
  return CreateDialogIndirectParamA(reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(owner, GWLP_HINSTANCE)), t.get(),
                                    owner, printingDialogProc, 0);
}

// which selects the field: 0 for the device name, 1 for the output port, anything else for the
// driver. Offsets count bytes from the start of DEVNAMES. Gives an empty string when the handle is
// null or cannot be locked.
std::string devNamesText(HGLOBAL names, int which) {
  std::string s;
  if (!names) return s;
  const DEVNAMES* dn = static_cast<const DEVNAMES*>(GlobalLock(names));
  if (!dn) return s;
  WORD offset = which == 0 ? dn->wDeviceOffset : which == 1 ? dn->wOutputOffset : dn->wDriverOffset;
  s = reinterpret_cast<const char*>(dn) + offset;
  GlobalUnlock(names);
  return s;
}

// The file name without directories or its last extension; a leading dot stays. Example:
// "C:\docs\report.v2.pdf" gives "report.v2".
std::string documentTitle(DocHandle doc) {
  std::string name = doc->fileName() ? doc->fileName() : "";
  size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
  return name;
}

// A new moveable block with the same bytes. Gives null for a null or empty handle, a failed lock
// or a failed allocation; the source stays the caller's.
HGLOBAL copyOfGlobal(HGLOBAL h) {
  const SIZE_T n = h ? GlobalSize(h) : 0;
  const void* from = n ? GlobalLock(h) : nullptr;
  if (!from) return nullptr;
  HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, n);
  if (void* to = copy ? GlobalLock(copy) : nullptr) {
    std::memcpy(to, from, n);
    GlobalUnlock(copy);
  } else if (copy) {
    GlobalFree(copy);
    copy = nullptr;
  }
  GlobalUnlock(h);
  return copy;
}

// Whether a local or connected printer has that name (empty: any printer).
bool printerInstalled(const std::string& name) {
  const DWORD where = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  DWORD needed = 0, count = 0;
  // The first call only asks for the buffer size; with no printers, needed stays 0. Level 4 gives
  // names and attributes only.
  EnumPrintersA(where, nullptr, 4, nullptr, 0, &needed, &count);
  if (!needed) return false;
  std::vector<BYTE> buffer(needed);
  if (!EnumPrintersA(where, nullptr, 4, buffer.data(), needed, &needed, &count)) return false;
  const PRINTER_INFO_4A* info = reinterpret_cast<const PRINTER_INFO_4A*>(buffer.data());
  for (DWORD i = 0; i < count; ++i)
    if (name.empty() || (info[i].pPrinterName && name == info[i].pPrinterName)) return true;
  return false;
}

// Why the printer of that name (empty: the default printer) gave no device
// context.
std::string unavailablePrinterText(const std::string& name) {
  if (name.empty())
    return printerInstalled(std::string()) ? "No default printer is chosen to print the document."
                                           : "No printer is installed to print the document.";
  return "The printer \"" + name + "\" " + (printerInstalled(name) ? "cannot be opened." : "cannot be found.");
}

}  // namespace

std::string takePrintFailure() {
  std::string text;
  // Swapping hands over the text and leaves lastFailure empty in one step.
  text.swap(lastFailure);
  return text;
}

void usePrintSetupPrinter(void* devMode, void* devNames) {
  // Both handles are copied, or nothing changes; when one copy fails, the other is freed.
  HGLOBAL mode = copyOfGlobal(static_cast<HGLOBAL>(devMode)), names = copyOfGlobal(static_cast<HGLOBAL>(devNames));
  if (!mode || !names) {
    if (mode) GlobalFree(mode);
    if (names) GlobalFree(names);
    return;
  }
  // The kept handles are the ones the last dialog returned, still ours.
  kept.printer.replace(mode, names);
}

bool runPrintCommand(DocRecord& r, const char* range, uint16_t printFlags) {
  ControlState& st = controlState();
  HWND owner = static_cast<HWND>(r.window);
  DocHandle doc = r.document;
  // Cleared first, so a failure text always belongs to this command.
  lastFailure.clear();
  PrintJobSettings s;
  s.labels = documentPageLabels(doc);
  s.scale = 1.0f;
  // Anything but 2 (landscape) counts as portrait (1).
  int32_t o = queryPrinterSetting(nullptr, DM_ORIENTATION);
  s.orientation = o == 2 ? 2 : 1;
  s.printOptions = kept.options ? kept.options : printAutoRotate | printSubsetAll;

  PRINTDLGA pd;
  ZeroMemory(&pd, sizeof pd);
  pd.lStructSize = sizeof pd;
  pd.hwndOwner = owner;
  // PRINTDLG page numbers are 16-bit, so the current page and the page count are clamped to 1
  // through 65535; a currentPage of 0 or less gives 1.
  pd.nFromPage = pd.nToPage = (WORD)std::clamp(r.currentPage, 1, 0xFFFF);
  pd.nMinPage = 1;
  pd.nMaxPage = (WORD)std::clamp(doc->pageCount(), 1, 0xFFFF);
  pd.nCopies = kept.copies ? kept.copies : 1;
  // The hook and the template are always added; PD_RETURNDC makes the dialog create the printer DC
  // used by the job.
  const DWORD ownFlags = PD_RETURNDC | PD_ENABLEPRINTHOOK | PD_ENABLEPRINTTEMPLATEHANDLE;
  pd.Flags = (kept.dialogFlags ? kept.dialogFlags : 0) | ownFlags;
  DialogContext ctx{&r, &s, {}, {}, 1, false};
  pd.lCustData = reinterpret_cast<LPARAM>(&ctx);
  pd.lpfnPrintHook = printOptionsHookProc;

  const bool quick = (printFlags & printFlagQuick) != 0;
  bool ok = false, failed = false;
  if (quick) {
    // A quick print after an earlier job reuses the kept printer and that job's options unchanged.
    if (kept.printer.complete() && kept.fromJob) {
      s.printOptions = kept.jobOptions ? kept.jobOptions : s.printOptions;
    } else {
      // No job yet: the printer of Print Setup, else the default one.
      kept.printer.completeWith([&pd](void** mode, void** names) {
        // A copy of pd with PD_RETURNDEFAULT fetches the default printer's handles without showing
        // a dialog; both handles must be null for that.
        PRINTDLGA def = pd;
        def.Flags = PD_RETURNDEFAULT;
        def.hDevMode = def.hDevNames = nullptr;
        if (!PrintDlgA(&def)) return false;
        *mode = def.hDevMode;
        *names = def.hDevNames;
        return true;
      });
      // With no earlier job, a quick print uses one page per sheet, the whole range and all pages.
      kept.rows = kept.columns = 1;
      s.printOptions = (s.printOptions & ~(uint32_t)printSubsetMask) | printSubsetAll;
      kept.rangeChoice = idAll;
    }
    pd.hDevMode = static_cast<HGLOBAL>(kept.printer.devMode());
    pd.hDevNames = static_cast<HGLOBAL>(kept.printer.devNames());
    // Set even when the DC below fails, so the next quick print takes the kept printer as is.
    kept.fromJob = true;
    pd.hDC = createPrinterDC(devNamesText(pd.hDevNames, 0));
    ok = pd.hDC != nullptr;
    if (!ok) lastFailure = unavailablePrinterText(devNamesText(pd.hDevNames, 0));
    if (ok) {
      // The range text is rebuilt from the kept choice, so Current follows this record's current
      // page.
      s.rangeText = kept.rangeChoice == idPages     ? kept.rangeText
                    : kept.rangeChoice == idCurrent ? rangeLabel(s, r.currentPage)
                                                    : allRangeText(s);
    }
  } else {
    // A range from the caller preselects Pages with that text, and initHook shows it.
    if (range) {
      kept.rangeChoice = idPages;
      kept.rangeText = range;
    }
    // The dialog opens on the default printer: the printer settings kept
    // from the last job (or Print Setup) serve quick print.
    HGLOBAL tmpl = buildPrintTemplate();
    pd.hPrintTemplate = tmpl;
    // ok needs the template, a confirmed dialog and a DC.
    ok = tmpl && PrintDlgA(&pd) && pd.hDC;
    // No printer or a failing dialog, unlike a cancelled one, is an error.
    // The dialog itself says that no printer is installed.
    const DWORD error = ok ? 0 : CommDlgExtendedError();
    // Cancel returns false with extended error 0, so it is no failure; a missing template or any
    // nonzero error is.
    if (!ok && (!tmpl || error != 0)) failed = true;
    if (error == PDERR_PRINTERNOTFOUND || error == PDERR_CREATEICFAILURE)
      lastFailure = unavailablePrinterText(devNamesText(pd.hDevNames, 0));
    else if (failed && error != PDERR_NODEFAULTPRN && error != PDERR_NODEVICES)
      lastFailure = "The print dialog could not be opened.";
    if (tmpl) GlobalFree(tmpl);
    // The dialog's printer settings are kept for quick print.
    kept.printer.adopt(pd.hDevMode, pd.hDevNames);
    if (ok) {
      kept.fromJob = true;
      // Flags are kept without those this function sets on every call.
      kept.dialogFlags = pd.Flags & ~(DWORD)(PD_RETURNDEFAULT | PD_ENABLEPRINTTEMPLATEHANDLE | PD_ENABLEPRINTHOOK);
      kept.copies = pd.nCopies;
    } else if (pd.hDC) {
      DeleteDC(pd.hDC);
      pd.hDC = nullptr;
    }
  }
  std::string outputFile;
  // Print to file asks for a file name; cancelling it ends the command without printing or
  // failing. Quick print never asks.
  if (ok && (pd.Flags & PD_PRINTTOFILE) && !quick) {
    std::vector<char> file(MAX_PATH + 1, '\0');
    OPENFILENAMEA ofn;
    ZeroMemory(&ofn, sizeof ofn);
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = MAX_PATH;
    ofn.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
    ok = GetSaveFileNameA(&ofn) != 0;
    if (ok) outputFile = file.data();
  }
  PrintJobResult result;
  if (ok) {
    PrintJobRequest req;
    req.pageList = parsePageRange(s);
    req.docName = documentTitle(doc);
    req.outputFile = outputFile;
    // A copy count of 0 from the dialog prints once.
    req.copies = std::max<int32_t>(pd.nCopies, 1);
    req.callerFlags = printFlags;
    const std::string printer = devNamesText(pd.hDevNames, 0);
    const std::string port = outputFile.empty() ? devNamesText(pd.hDevNames, 1) : outputFile;
    // The chosen printer's settings: its orientation and duplex.
    bool askDuplex = false;
    // The chosen printer's orientation replaces the settings' only for portrait or landscape;
    // askDuplex records whether the DEVMODE asks for two-sided printing.
    if (DEVMODEA* dm = pd.hDevMode ? static_cast<DEVMODEA*>(GlobalLock(pd.hDevMode)) : nullptr) {
      if ((dm->dmFields & DM_ORIENTATION) && (dm->dmOrientation == 1 || dm->dmOrientation == 2))
        s.orientation = (uint32_t)dm->dmOrientation;
      askDuplex = (dm->dmFields & DM_DUPLEX) && dm->dmDuplex != DMDUP_SIMPLEX;
      GlobalUnlock(pd.hDevMode);
    }
    // The grid comes from the kept edits, which OK stored, just as the preview computed it.
    gridFor(s, kept.columns, kept.rows, &s.columns, &s.rows);
    const bool multi = s.scaling() == printScaleNUp || s.scaling() == printScaleBooklet;
    if (s.scaling() != printScaleNUp) s.printOptions &= ~(uint32_t)printPageBorder;
    req.frameCells = (s.printOptions & printPageBorder) != 0;
    s.sheetsText = multi && !kept.sheetsText.empty() ? kept.sheetsText : defaultSheetsText(s, req.pageList.size());
    req.sheetList = parseBookletSheets(s, (int32_t)req.pageList.size());
    if (req.pageList.empty() || req.sheetList.empty()) {
      // A quick print with the pages or sheets of the last print, which
      // this document does not have: said, not spooled as an empty job.
      lastFailure = req.pageList.empty()
                        ? "The pages \"" + s.rangeText + "\" chosen for the last print are not in this document."
                        : "The sheets \"" + s.sheetsText + "\" chosen for the last print are not in this document.";
      // No job takes the DC, so it is deleted here; ok stays true, so the command does not count
      // as failed.
      DeleteDC(pd.hDC);
    } else {
      Win32Printer probe(pd.hDC, printer, nullptr);
      // preparePostScriptOutput sets the job's flags, duplex included. Its result is written back
      // into the DEVMODE, and ResetDCA applies the orientation and duplex to the DC before the job
      // starts.
      s.printFlags = preparePostScriptOutput(probe, !outputFile.empty(), port, askDuplex, printFlags);
      if (DEVMODEA* dm = pd.hDevMode ? static_cast<DEVMODEA*>(GlobalLock(pd.hDevMode)) : nullptr) {
        dm->dmOrientation = (short)s.orientation;
        dm->dmDuplex = (s.printFlags & printFlagDuplex) ? DMDUP_VERTICAL : DMDUP_SIMPLEX;
        dm->dmFields |= DM_ORIENTATION | DM_DUPLEX;
        ResetDCA(pd.hDC, dm);
        GlobalUnlock(pd.hDevMode);
      }
      // The top-level window stays disabled while printJob runs, so the document cannot be closed
      // or printed again meanwhile. It is enabled again before the printing dialog is destroyed,
      // so activation returns to it.
      HWND top = GetAncestor(owner, GA_ROOT);
      if (top) EnableWindow(top, FALSE);
      HWND dialog = createPrintingDialog(owner, printer, port, req.docName);
      if (dialog) ShowWindow(dialog, SW_SHOW);
      st.printCancelRequested = false;
      Win32Printer device(pd.hDC, printer, dialog);
      // The job hook is called twice: before the job with a null result, and after it with the
      // result.
      if (st.printJobHook) st.printJobHook(st.printJobHookData, &s, &req, nullptr);
      result = printJob(device, doc, s, req);
      if (top) EnableWindow(top, TRUE);
      if (dialog) DestroyWindow(dialog);
      DeleteDC(pd.hDC);
      if (st.printJobHook) st.printJobHook(st.printJobHookData, &s, &req, &result);
      // Checked in this order: not started, then aborted (with the job's own message), then not
      // delivered.
      if (!result.started)
        lastFailure = "The printer \"" + printer + "\" could not start the job.";
      else if (result.aborted)
        lastFailure = result.message;
      else if (!result.delivered)
        lastFailure = "The printer \"" + printer + "\" could not take the job.";
    }
  }
  // Kept whether or not anything printed; a later quick print after a job reuses it.
  kept.jobOptions = s.printOptions;
  st.printCancelRequested = false;
  // A quick print that got no printer DC fails, unlike a cancelled dialog or file prompt; failing
  // sets the control's last error.
  if (quick && !ok) failed = true;
  if (failed) setControlLastError(errPrinterSetup);
  return !failed;
}

}  // namespace viewctl
