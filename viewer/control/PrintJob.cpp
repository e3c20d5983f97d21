/*
 * Runs a print job from a document to a printer device, either as PostScript streamed through
 * driver escapes or as bitmaps rendered band by band. preparePostScriptOutput picks the output
 * mode from the print flags and pushes the PostScript options into the engine settings. printJob
 * then builds a sheet target, lays out each sheet and hands its pages to the document's print
 * calls or to printPlacedBitmap. In PostScript mode the document writes through psWrite into
 * writePostScriptPassthrough between beginPrint and endPrint. Cancellation is read from shared
 * control state between copies, sheets and bands.
 */
#include "viewer/control/PrintJob.h"

#include <algorithm>
#include <cmath>

#include "engine/core/textmap/EngineSettings.h"
#include "engine/front/PDFFile.h"
#include "engine/raster/splash/SplashRasterBitmap.h"
#include "viewer/control/ControlMessages.h"
#include "viewer/control/ControlState.h"

namespace viewctl {

namespace {

// Largest payload of one passthrough block, so its length fits the two-byte prefix.
constexpr size_t maxEscapeBytes = 65535;

// Converts device pixels to points, rounding to nearest: 2480 pixels at 300 dpi gives 2480*72/300
// = 595.2, so 595. A non-positive resolution yields 0 instead of dividing by zero.
int32_t toPoints(int64_t pixels, int32_t resolution) {
  if (resolution <= 0) return 0;
  return (int32_t)std::lround((double)pixels * 72.0 / resolution);
}

struct PsContext {
  PrinterDevice* device;
};

// The driver's answer to the escapes is not checked: a block counts as
// written.
int psWrite(void* data, const char* bytes, int count) {
  if (count > 0) writePostScriptPassthrough(*static_cast<PsContext*>(data)->device, bytes, (size_t)count);
  return count;
}

// Polled between copies, sheets and bands; the flag is only read here.
bool cancelled() { return controlState().printCancelRequested.load(); }

// Draws one placed page as bitmaps, band by band. False when a band could
// not be rendered (the job is then aborted).
bool printPlacedBitmap(PrinterDevice& device, DocHandle doc, const PrintJobSettings& s, const PlacedPage& p,
                       const PrinterMetrics& m, bool frame, size_t bandBytes) {
  const double scale = s.scale;
  // Page rectangle in device units is cell position plus offset, times the job scale: cell.left
  // 100, offsetX 10 and scale 2 give x1 = 220.
  const int32_t x1 = (int32_t)((p.cell.left + p.offsetX) * scale);
  const int32_t y1 = (int32_t)((p.cell.top + p.offsetY) * scale);
  const int32_t x2 = x1 + (int32_t)(p.width * scale);
  const int32_t y2 = y1 + (int32_t)(p.height * scale);
  // Inset by one unit at top-left and two at bottom-right; bands are clipped to it and the frame
  // is drawn on it.
  const ControlRect clip{x1 + 1, y1 + 1, x2 - 2, y2 - 2};
  // Without stretch support no band is drawn, only the frame if asked, and the page still counts
  // as printed.
  if (m.canStretch && p.width > 0 && p.height > 0) {
    // Row size of a 3-byte-per-pixel bitmap rounded up to a multiple of 4: width 1001 gives 3003,
    // rounded to 3004.
    const size_t rowBytes = ((size_t)p.width * 3 + 3) & ~(size_t)3;
    // Rows per band from the memory budget, at least one and at most the page height: 1,000,000 /
    // 3004 gives 332 rows.
    const int32_t bandRows = (int32_t)std::clamp<size_t>(bandBytes / rowBytes, 1, (size_t)p.height);
    for (int32_t top = 0; top < p.height; top += bandRows) {
      // Cancel stops the job between bands; the page keeps what was drawn.
      if (cancelled()) break;
      // The last band may be shorter than the others.
      const int32_t rows = std::min(bandRows, p.height - top);
      if (!doc->renderPageSlice(p.page, 0, top, p.width, rows, p.extraRotation, p.hScale, p.vScale,
                                outputPurposePrint, printCancelCheck, nullptr))
        return false;
      // The slice rendered above is read back from the document's raster bitmap.
      SplashRasterBitmap* bmp = doc->rasterBitmap(false);
      if (!bmp || !bmp->data) return false;
      // Band rows top..top+rows map to device rows through the same scale as the page rectangle.
      const ControlRect dest{x1, y1 + (int32_t)(top * scale), x2, y1 + (int32_t)((top + rows) * scale)};
      device.drawBand(clip, dest, *bmp);
    }
  }
  if (frame) device.drawFrame(clip);
  return true;
}

}  // namespace

// Each block is a two-byte little-endian length followed by up to 65535 bytes: 70000 bytes go out
// as 65535 (prefix FF FF) and 4465 (prefix 71 11).
void writePostScriptPassthrough(PrinterDevice& device, const char* bytes, size_t count) {
  if (!bytes || count == 0) return;
  std::string data(bytes, count);
  // Only a trailing newline becomes CR LF; newlines inside the data are left alone.
  if (data.back() == '\n') data.insert(data.size() - 1, 1, '\r');
  std::vector<uint8_t> block;
  for (size_t at = 0; at < data.size(); at += maxEscapeBytes) {
    const size_t n = std::min(maxEscapeBytes, data.size() - at);
    block.resize(n + 2);
    block[0] = (uint8_t)(n & 0xFF);
    block[1] = (uint8_t)(n >> 8);
    std::copy(data.begin() + (ptrdiff_t)at, data.begin() + (ptrdiff_t)(at + n), block.begin() + 2);
    device.passthrough(block.data(), block.size());
  }
}

// Printing to a file or a FILE: port forces low-resolution bitmaps and clears the PostScript bits;
// a bitmap request is returned unchanged; a printer without PostScript falls back to bitmaps.
uint16_t preparePostScriptOutput(PrinterDevice& device, bool printToFile, const std::string& port,
                                 bool settingsAskDuplex, uint16_t flags) {
  const uint16_t psBits = printFlagPsOptions | printFlagLevelMask | printFlagSeparable;
  if (printToFile || port.find("FILE:") != std::string::npos)
    return (uint16_t)((flags & ~psBits) | printFlagBitmap | printFlagLowRes);
  if (flags & printFlagBitmap) return flags;
  if (!device.postScriptPrinter()) return (uint16_t)((flags & ~psBits) | printFlagBitmap);
  // With no PostScript options from the caller, a fixed default set of bits is added.
  if (!(flags & printFlagPsOptions)) flags |= 0xF02;
  if (EngineSettings* es = theEngineSettings) {
    int level = 2;
    // Level 1 maps to 0, level 3 to 4, anything else to 2; the separable bit adds one, so
    // separable level 3 gives 5.
    switch (flags & printFlagLevelMask) {
      case printFlagLevel1: level = 0; break;
      case printFlagLevel3: level = 4; break;
      default: level = 2; break;
    }
    if (flags & printFlagSeparable) ++level;
    es->setPsLevel(level);
    es->setPrintEmbedType1((flags & printFlagEmbedType1) ? 1 : 0);
    es->setPrintEmbedTrueType((flags & printFlagEmbedTrueType) ? 1 : 0);
    es->setPrintEmbedCIDTrueType((flags & printFlagEmbedCidTrueType) ? 1 : 0);
    es->setPrintEmbedCIDCff((flags & printFlagEmbedCidCff) ? 1 : 0);
    es->setPrintOpi((flags & printFlagOpi) ? 1 : 0);
    es->setPrintHexEncoding((flags & printFlagHex) ? 1 : 0);
    es->setPrintDuplex((flags & printFlagDuplex) || settingsAskDuplex ? 1 : 0);
  }
  return flags;
}

// Nothing is started when the document is null or startDoc fails; otherwise the result records
// sheets printed, abort and delivery.
PrintJobResult printJob(PrinterDevice& device, DocHandle doc, PrintJobSettings& s, const PrintJobRequest& req) {
  PrintJobResult result;
  const bool ps = s.postScriptOutput();
  if (!doc || !device.startDoc(req.docName, req.outputFile)) return result;
  result.started = true;
  const PrinterMetrics m = device.metrics();
  const uint32_t mode = s.scaling();
  // Fit, shrink and N-up lay out within the printable area; other modes use the whole paper.
  const bool printableArea = mode == printScaleFit || mode == printScaleShrink || mode == printScaleNUp;
  SheetTarget target;
  bool aborted = false;
  if (ps) {
    const int32_t paperW = toPoints(m.physWidth, m.resX), paperH = toPoints(m.physHeight, m.resY);
    int32_t sw = paperW, sh = paperH;
    if (printableArea) {
      sw = toPoints(m.printWidth, m.resX);
      sh = toPoints(m.printHeight, m.resY);
    }
    if (EngineSettings* es = theEngineSettings) {
      es->setPrintPaperWidth(paperW);
      es->setPrintPaperHeight(paperH);
    }
    // The target is centred on the paper: 612 points wide with 576 printable gives originX 18.
    target.originX = (paperW - sw) / 2;
    target.originY = (paperH - sh) / 2;
    target.width = sw;
    target.height = sh;
    target.yUp = true;
    target.unitsPerInch = 72;
    // PostScript layout is already in points, so no further scale applies.
    s.scale = 1.0f;
  } else {
    int32_t w = m.printWidth, h = m.printHeight;
    if (!printableArea) {
      w = m.physWidth;
      h = m.physHeight;
      // Full-paper layout shifts the origin by half the margin, negative when the paper is larger
      // than the printable area.
      device.setOrigin((m.printWidth - m.physWidth) / 2, (m.printHeight - m.physHeight) / 2);
    }
    const bool low = doc->isHighQualityPrintDenied() || (s.printFlags & printFlagLowRes);
    const double unit = low ? 100 : 300;
    // Device pixels per layout unit, resolution at least 1: 600 dpi over 300 units gives 2, so the
    // target is printWidth/2 units wide.
    const double scale = std::max(1, std::min(m.resX, m.resY)) / unit;
    s.scale = (float)scale;
    target.width = (int32_t)(w / scale);
    target.height = (int32_t)(h / scale);
    target.unitsPerInch = unit;
  }
  DocumentPages pages(doc);
  // The PostScript device writes through it until endPrint.
  PsContext context{&device};
  if (ps) {
    if (!req.sheetList.empty()) device.setPageText(sheetPageText(s, req.pageList, req.sheetList.front()));
    int32_t first = 0, last = 0;
    if (!req.pageList.empty()) {
      // The pages the job draws, whatever their order.
      first = *std::min_element(req.pageList.begin(), req.pageList.end());
      last = *std::max_element(req.pageList.begin(), req.pageList.end());
    }
    // Sheets times copies, capped to the int range for beginPrint.
    const int64_t sheetsAnnounced = (int64_t)req.sheetList.size() * std::max(req.copies, 1);
    doc->beginPrint(psWrite, &context, first, last, (int)std::min<int64_t>(sheetsAnnounced, 0x7FFFFFFF),
                    (req.callerFlags & printFlagPsOptions) ? 0 : 1, target.originX, target.originY,
                    target.originX + target.width, target.originY + target.height, req.frameCells);
    // In PostScript one device page wraps the whole job and is closed only after endPrint.
    if (!device.startPage()) aborted = true;
  }
  const int32_t copies = std::max(req.copies, 1);
  for (int32_t copy = 0; copy < copies && !aborted && !cancelled(); ++copy) {
    for (size_t j = 0; j < req.sheetList.size() && !aborted && !cancelled(); ++j) {
      const int32_t sheet = req.sheetList[j];
      device.setPageText(sheetPageText(s, req.pageList, sheet));
      // Bitmap jobs open one device page per sheet.
      if (!ps && !device.startPage()) {
        aborted = true;
        break;
      }
      // In PostScript every sheet, the job's last as well, ends with its
      // own showpage: a PostScript-centric driver adds none at the end of
      // its page, so the last sheet would never come out.
      const bool lastSheet = !ps && copy == copies - 1 && j + 1 == req.sheetList.size();
      std::vector<PlacedPage> placed = layoutSheet(s, pages, sheet, target, req.pageList, lastSheet);
      // Only when the caller set PostScript options is an empty sheet padded with a page.
      if (ps && placed.empty() && (req.callerFlags & printFlagPsOptions)) {
        // A sheet of pages the document cannot deliver still comes out
        // empty, as in a bitmap job: the job announced it in its page count
        // (an EPS file holds no such count).
        const std::vector<int32_t> onSheet = sheetPages(s, sheet, req.pageList);
        const auto page = std::find_if(onSheet.begin(), onSheet.end(), [](int32_t n) { return n > 0; });
        const std::vector<ControlRect> cells = sheetCells(s, target);
        if (page != onSheet.end() && !cells.empty()) {
          PlacedPage empty;
          empty.page = *page;
          empty.cell = cells.front();
          empty.endOfSheet = true;
          placed.push_back(empty);
        }
      }
      for (const PlacedPage& p : placed) {
        if (ps) {
          // Extra and page rotation combine modulo 360: 270 plus 180 gives 90.
          const int32_t rotation = (p.extraRotation + pages.pageRotation(p.page)) % 360;
          doc->printPage(p.page, rotation, (float)p.hScale, (float)p.vScale, p.cell.left, p.cell.top, p.cell.right,
                         p.cell.bottom, p.offsetX, p.offsetY, p.endOfSheet);
        } else if (!printPlacedBitmap(device, doc, s, p, m, req.frameCells, req.bandBytes)) {
          aborted = true;
          // Any band failure is reported as lack of memory.
          result.message = "There is not enough memory to print page " + std::to_string(p.page) + ".";
          break;
        }
      }
      // A failed endPage is tolerated while the device reports the job restarting.
      if (!ps && !aborted && !device.endPage() && !device.jobRestarting()) aborted = true;
      // Counts each sheet of each copy reached without abort.
      if (!aborted) ++result.sheetsPrinted;
      // Messages are pumped after every sheet, aborted or not.
      device.pumpMessages();
    }
  }
  if (ps && !aborted) {
    doc->endPrint();
    if (!device.endPage()) aborted = true;
  }
  // A default message covers aborts that set none.
  if (aborted) {
    if (result.message.empty()) result.message = "The printer stopped the job.";
    device.abortDoc();
  } else {
    result.delivered = device.endDoc();
  }
  result.aborted = aborted;
  return result;
}

// Outputs are written only on success.
bool DocumentPages::pageSize(int32_t page, double dpi, int32_t* width, int32_t* height) {
  int w = 0, h = 0;
  if (!doc_ || !doc_->getPageSizeAtDpi(page, &w, &h, dpi, true)) return false;
  *width = w;
  *height = h;
  return true;
}

int32_t DocumentPages::pageRotation(int32_t page) {
  // Negative rotations and a missing document both give 0.
  int r = doc_ ? doc_->getPageRotation(page) : 0;
  return r < 0 ? 0 : r;
}

// One label per page, falling back to the page number when the label is empty.
std::vector<std::string> documentPageLabels(DocHandle doc) {
  std::vector<std::string> labels;
  if (!doc) return labels;
  const int n = doc->pageCount();
  labels.reserve((size_t)std::max(n, 0));
  std::vector<char> buffer(256);
  for (int page = 1; page <= n; ++page) {
    int len = 0;
    // A label that fills the buffer may be longer: grow and ask again.
    while ((len = doc->getPageLabel(page, buffer.data(), (int)buffer.size())) >= (int)buffer.size() - 1 &&
           buffer.size() < (size_t(1) << 24))
      buffer.resize(buffer.size() * 2);
    labels.push_back(len > 0 ? std::string(buffer.data(), (size_t)len) : std::to_string(page));
  }
  return labels;
}

}  // namespace viewctl
