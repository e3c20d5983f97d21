// PostScript output: pages that use transparency are drawn by the raster
// device and written as images inside an ordinary page frame.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include <memory>
#include <string>

#include "engine/core/document/PdfPage.h"
#include "engine/core/stream/Encoders.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/textmap/EngineSettings.h"
#include "engine/graphics/GfxGraphicsState.h"
#include "engine/output/postscript/PSImageGrid.h"
#include "engine/output/postscript/PSOutputDev.h"
#include "engine/output/postscript/PreScanOutputDev.h"
#include "engine/raster/SplashOutputDev.h"
#include "engine/raster/splash/SplashRasterBitmap.h"

namespace {

// A picture's least resolution (a page too large for its cap even at 1 dpi
// still fits), and what its page frame (comments, placement, the reason,
// the page's end) may take of the cap besides the image data.
constexpr double minPictureDpi = 0.01;
constexpr double pictureFrameBytes = 16384;

void readAll(Stream* s, std::string& out) {
  s->rewind();
  uint8_t buf[4096];
  int n;
  while ((n = s->readBlock(buf, (int)sizeof buf)) > 0) out.append((const char*)buf, (size_t)n);
}

// The most bytes the picture's image data and operators take in the job:
// fullH rows of fullW pixels in slices of bandH rows. Level 1 writes each
// row as strings of hexadecimal (four planes at 1 sep.), 32 bytes a line,
// a run's count or copies once per row at most; above, a slice is RGB
// samples (run-length data only where shorter) in ASCII85 or hexadecimal
// lines, or strings of at most 246 characters in arrays.
double pictureDataBytes(int level, bool hex, bool arrays, int64_t fullW, int64_t fullH, int64_t bandH) {
  // Operators around a slice: gsave, its matrix, the image's dictionary
  // or operator line, the data's end, grestore.
  constexpr double sliceText = 1024;
  const double w = (double)fullW;
  auto slice = [&](double rows) {
    if (level <= psLevel1Sep) {
      // A row alone in its run takes its count line ("1\n", file) or
      // nothing more (array); a run of k rows one row and at most 30
      // bytes (its count, or "k { 4 copy } repeat").
      const double strings = level == psLevel1Sep ? 4 : 1;
      const double text = strings * (2 * w + std::floor((w - 1) / 32) + (arrays ? 3 : 1));
      const double row = std::max(text + (arrays ? 0 : 2), (text + 30) / 2);
      return rows * row + sliceText;
    }
    const double data = 3 * w * rows;
    const double text = hex ? 2 * data + 1 : 5 * std::ceil(data / 4) + 2;
    // Line ends (and a space before a line's leading '%' in ASCII85), or
    // the strings' delimiters in an array.
    return text * (hex ? 65.0 / 64 : 67.0 / 65) + text * 5 / 240 + sliceText;
  };
  const int64_t full = fullH / bandH, rest = fullH % bandH;
  return (double)full * slice((double)bandH) + (rest ? slice((double)rest) : 0);
}

}  // namespace

bool PSOutputDev::acceptPageSlice(PdfPage* page, double hDPI, double vDPI, int rotate, bool useMediaBox, bool crop,
                                  int sliceX, int sliceY, int sliceW, int sliceH, bool printing, DocCatalog* catalog,
                                  AbortCallback abortCheck, void* abortData) {
  // The page being held is drawn on this device (below).
  if (held.active) return true;
  // Without a page drawer (no creator gave one) the page is written as
  // vector output whatever it holds.
  if (!sliceDrawer || !page) return true;
  const double picture = pictureBytes(page, rotate, useMediaBox, sliceX, sliceY, sliceW, sliceH);
  const double jobCap = std::min(maxPageJobBytes, std::max(minPageJobBytes, picture));
  {
    // Content that runs again (forms, pattern cells, glyphs, images placed
    // again) could make a job out of all proportion to the document, or
    // one the printer never finishes: the pre-scan's estimate decides
    // early where it already passes the page's cap.
    PreScanOutputDev scan(xref, level);
    sliceDrawer(page, &scan, 72, 72, rotate, useMediaBox, crop, sliceX, sliceY, sliceW, sliceH, printing, catalog,
                abortCheck, abortData);
    if (scan.usesTransparency() || scan.workBytes() > maxPageWorkBytes || scan.jobBytes() > jobCap) {
      if (setupHeld) {
        cutSetupItems(true);
        releaseSetup();
      }
      rasterisePage(page, rotate, useMediaBox, sliceX, sliceY, sliceW, sliceH, printing, catalog, abortCheck,
                    abortData);
      return false;
    }
  }
  // The page is held until it ends: what it writes is the bound. Drawing
  // stops once it passes its cap (or the caller stops it).
  struct Stop {
    AbortCallback check;
    void* data;
    PSOutputDev* dev;
    static int call(void* p) {
      const Stop* s = static_cast<const Stop*>(p);
      return (s->check && s->check(s->data)) || s->dev->abandoned() ? 1 : 0;
    }
  } stop{abortCheck, abortData, this};
  // The drawer takes the page's own unit again.
  const double unit = page->userUnit() > 0 ? page->userUnit() : 1;
  beginHeldPage(jobCap);
  try {
    sliceDrawer(page, this, hDPI / unit, vDPI / unit, rotate, useMediaBox, crop, sliceX, sliceY, sliceW, sliceH,
                printing, catalog, Stop::call, &stop);
  } catch (...) {
    endHeldPage();
    throw;
  }
  const std::string reason = held.reason;
  if (!endHeldPage())
    rasterisePage(page, rotate, useMediaBox, sliceX, sliceY, sliceW, sliceH, printing, catalog, abortCheck,
                  abortData, reason.c_str());
  flush();
  return false;
}

// What a pixel of a picture takes in the job for a page's cap, its line
// ends and rows' counts included: a grey byte in hexadecimal at level 1,
// four planes at 1sep, RGB in ASCII85 above (pictureDataBytes). The
// picture itself has its own bound (pictureCap).
double PSOutputDev::pictureBytesPerPixel() const {
  return level == psLevel1 ? 2.1 : level == psLevel1Sep ? 8.25 : 3.96;
}

double PSOutputDev::picturePixels(double width, double height) {
  return std::fabs(width) * std::fabs(height) * (rasterDpi / 72) * (rasterDpi / 72);
}

double PSOutputDev::pictureBytes(PdfPage* page, int rotate, bool useMediaBox, int sliceX, int sliceY, int sliceW,
                                 int sliceH) const {
  PdfRect box;
  bool cropOut = false;
  page->computeSliceBox(rasterDpi, rasterDpi, rotate, useMediaBox, true, sliceX, sliceY, sliceW, sliceH, &box,
                        &cropOut);
  return picturePixels(box.x2 - box.x1, box.y2 - box.y1) * pictureBytesPerPixel();
}

int64_t PSOutputDev::pictureSliceRows(int64_t fullW, int64_t fullH, bool arrays) const {
  // A form resource is a procedure: its data are arrays of strings, which
  // the language limits (a slice's run-length data in at most 65535
  // strings of 240 characters; at level 1 a string a row, four at 1sep).
  const int64_t sliceCap = arrays ? std::min<int64_t>(rasterSliceCap, int64_t(1) << 21) : rasterSliceCap;
  int64_t rows = std::max<int64_t>(1, sliceCap / std::max<int64_t>(1, fullW));
  if (arrays && level <= psLevel1Sep)
    rows = std::min<int64_t>(rows, (psMaxArrayLength - 2) / (level == psLevel1Sep ? 4 : 1));
  return std::max<int64_t>(1, std::min<int64_t>(rows, fullH));
}

double PSOutputDev::pictureCap() const {
  // The largest paper either way up: its rows and slices differ.
  const bool arrays = imageArrays();
  const bool hex = theEngineSettings && theEngineSettings->getPrintHexEncoding();
  const int64_t w = (int64_t)std::ceil(pictureSheetWidth * rasterDpi / 72);
  const int64_t h = (int64_t)std::ceil(pictureSheetHeight * rasterDpi / 72);
  const double portrait = pictureDataBytes(level, hex, arrays, w, h, pictureSliceRows(w, h, arrays));
  const double landscape = pictureDataBytes(level, hex, arrays, h, w, pictureSliceRows(h, w, arrays));
  return std::max(portrait, landscape) + pictureFrameBytes;
}

void PSOutputDev::rasterisePage(PdfPage* page, int rotate, bool useMediaBox, int sliceX, int sliceY, int sliceW,
                                int sliceH, bool printing, DocCatalog* catalog, AbortCallback abortCheck,
                                void* abortData, const char* reason) {
  int pageRotate = rotate + page->rotation();
  pageRotate = ((pageRotate % 360) + 360) % 360;
  // The page's box and state for the page frame.
  PdfRect box;
  bool cropOut = false;
  page->computeSliceBox(rasterDpi, rasterDpi, pageRotate, useMediaBox, true, sliceX, sliceY, sliceW, sliceH, &box,
                        &cropOut);
  {
    PageBox pb{box.x1, box.y1, box.x2, box.y2};
    GfxGraphicsState state(rasterDpi, rasterDpi, pb, pageRotate, false);
    beginPage(page->pageNum(), &state);
  }
  if (reason && *reason) {
    printText("% printed as its picture: ");
    printText(reason);
    printText("\n");
  }
  const bool swap = pageRotate == 90 || pageRotate == 270;
  // The resolution is the sheet's: a page scaled onto it (placed now)
  // needs pixels in proportion, fewer where it is shrunk.
  const double sheetScale = std::max(std::fabs(pageSx), std::fabs(pageSy));
  double dpi = rasterDpi * (sheetScale > 0 && std::isfinite(sheetScale) ? sheetScale : 1);
  {
    // No more pixels than the raster's cap for a page; at level 1 a row of
    // the picture is one string: at most that many pixels wide.
    const double w = std::fabs(box.x2 - box.x1) * dpi / 72, h = std::fabs(box.y2 - box.y1) * dpi / 72;
    double scale = w * h > (double)rasterPageCap ? std::sqrt((double)rasterPageCap / (w * h)) : 1;
    const double row = (swap ? h : w) * scale;
    if (level <= psLevel1Sep && row > (double)(psMaxStringLength - 1)) scale *= (double)(psMaxStringLength - 1) / row;
    dpi *= scale;
    if (!(dpi > minPictureDpi)) dpi = minPictureDpi;
  }
  const bool arrays = imageArrays();
  const bool hex = theEngineSettings && theEngineSettings->getPrintHexEncoding();
  // Whole-page size in pixels at a resolution; slices of rows keep each
  // raster under the slice cap.
  int fullW = 1, fullH = 1, bandH = 1;
  auto measure = [&](double at) {
    const double bw = (box.x2 - box.x1) * at / 72, bh = (box.y2 - box.y1) * at / 72;
    double fw = std::ceil(std::fabs(swap ? bh : bw)), fh = std::ceil(std::fabs(swap ? bw : bh));
    if (sliceW > 0 && sliceH > 0) {
      fw = std::min(fw, std::floor(sliceW * at / 72));
      fh = std::min(fh, std::floor(sliceH * at / 72));
    }
    fullW = fw >= 1 ? (int)std::min(fw, 1e9) : 1;
    fullH = fh >= 1 ? (int)std::min(fh, 1e9) : 1;
    bandH = (int)pictureSliceRows(fullW, fullH, arrays);
  };
  measure(dpi);
  // The picture takes no more than a picture of the largest paper: the
  // resolution comes down until its data as written (with the page's
  // frame) fits.
  const double room = pictureCap() - pictureFrameBytes;
  for (int tries = 0; tries < 100 && (fullW > 1 || fullH > 1); ++tries) {
    const double bytes = pictureDataBytes(level, hex, arrays, fullW, fullH, bandH);
    if (bytes <= room || dpi <= minPictureDpi) break;
    dpi = std::max(minPictureDpi, dpi * std::min(0.99, 0.995 * std::sqrt(room / bytes)));
    measure(dpi);
  }
  const int baseX = sliceW > 0 ? (int)(sliceX * dpi / 72) : 0;
  const int baseY = sliceH > 0 ? (int)(sliceY * dpi / 72) : 0;
  const uint8_t paper[3] = {255, 255, 255};
  const double unit = page->userUnit() > 0 ? page->userUnit() : 1;
  // Every slice draws the whole page's content: soft masks reduced for one
  // serve the others.
  SplashImageCache masks;
  for (int y = 0; y < fullH; y += bandH) {
    const int h = std::min(bandH, fullH - y);
    SplashOutputDev raster(level == psLevel1 ? splashModeMono8 : splashModeRGB8, 1, false, paper, true, false,
                           outputPurposePrint | outputPurposeView);
    raster.shareImageCache(&masks);
    raster.beginDocument(xref);
    // The drawer takes the page's own unit again: the picture's pixels
    // are those of the page's box in points.
    sliceDrawer(page, &raster, dpi / unit, dpi / unit, rotate, useMediaBox, false, baseX, baseY + y, fullW, h,
                printing, catalog, abortCheck, abortData);
    SplashRasterBitmap* bm = raster.bitmap();
    if (!bm || bm->width <= 0 || bm->height <= 0) continue;
    PdfRect sb;
    bool c2 = false;
    page->computeSliceBox(dpi, dpi, pageRotate, useMediaBox, true, baseX, baseY + y, fullW, h, &sb, &c2);
    const double x1 = sb.x1, y1 = sb.y1, x2 = sb.x2, y2 = sb.y2;
    double m[6];
    switch (pageRotate) {
      case 90: m[0] = 0, m[1] = y2 - y1, m[2] = -(x2 - x1), m[3] = 0, m[4] = x2, m[5] = y1; break;
      case 180: m[0] = -(x2 - x1), m[1] = 0, m[2] = 0, m[3] = -(y2 - y1), m[4] = x2, m[5] = y2; break;
      case 270: m[0] = 0, m[1] = -(y2 - y1), m[2] = x2 - x1, m[3] = 0, m[4] = x1, m[5] = y2; break;
      default: m[0] = x2 - x1, m[1] = 0, m[2] = 0, m[3] = y2 - y1, m[4] = x1, m[5] = y1; break;
    }
    const int w = bm->width, bh = bm->height;
    const int row = splashRasterBitmapRowLength(bm);
    printText("gsave\n");
    printFormatted("[{0:.4g} {1:.4g} {2:.4g} {3:.4g} {4:.4g} {5:.4g}] concat\n", m[0], m[1], m[2], m[3], m[4], m[5]);
    if (level == psLevel1 || level == psLevel1Sep) {
      const bool sep = level == psLevel1Sep;
      if (arrays) printText("[");
      else printFormatted("{0:d} {1:d} 8 [{2:d} 0 0 {3:d} 0 {4:d}] {5:s}\n", w, bh, w, -bh, bh, sep ? "_im1s" : "_im1");
      // Runs of equal rows (paper between objects) are written once.
      PSRowRunWriter rows([this](const char* p, size_t n) { printBytes(p, (int)n); }, arrays, sep ? 4 : 1,
                          (size_t)w);
      std::vector<uint8_t> planes((size_t)w * 4);
      for (int yy = 0; yy < bh; ++yy) {
        const uint8_t* p = bm->data + (size_t)yy * row;
        if (!sep) {
          rows.row(p);
          continue;
        }
        // Under-colour removal: black is the darkness all three share.
        for (int x = 0; x < w; ++x) {
          const uint8_t c = 255 - p[3 * x], mg = 255 - p[3 * x + 1], ye = 255 - p[3 * x + 2];
          const uint8_t k = std::min(c, std::min(mg, ye));
          planes[x] = c - k, planes[w + x] = mg - k, planes[2 * w + x] = ye - k, planes[3 * w + x] = k;
        }
        for (int pl = 0; pl < 4; ++pl)
          for (int x = 0; x < w; ++x)
            if (planes[(size_t)pl * w + x]) processColors |= 1 << pl;
        rows.row(planes.data());
      }
      rows.finish();
      if (arrays)
        printFormatted("<>]\n0\n{0:d} {1:d} 8 [{2:d} 0 0 {3:d} 0 {4:d}] {5:s}\n", w, bh, w, -bh, bh,
                       sep ? "_im1sa" : "_im1a");
    } else {
      // Run-length data with its end marker, so the decoders stop at the
      // image's end and the lines after it are read as program again; the
      // samples as they are where that is shorter (run-length data of
      // pixels such as ff 00 00 takes a third more).
      std::vector<uint8_t> rgb((size_t)w * bh * 3);
      for (int yy = 0; yy < bh; ++yy)
        std::memcpy(&rgb[(size_t)yy * w * 3], bm->data + (size_t)yy * row, (size_t)w * 3);
      std::string rl;
      {
        MemStream mem(rgb.data(), 0, (int64_t)rgb.size(), nullptr);
        RunLengthEncoder enc(&mem);
        readAll(&enc, rl);
      }
      rl += (char)128;
      const bool runLength = rl.size() <= rgb.size();
      if (!runLength) {
        rl.clear();
        rl.shrink_to_fit();
      }
      MemStream rlMem(runLength ? reinterpret_cast<const uint8_t*>(rl.data()) : rgb.data(), 0,
                      runLength ? (int64_t)rl.size() : (int64_t)rgb.size(), nullptr);
      std::unique_ptr<Stream> text(hex ? (Stream*)new ASCIIHexEncoder(&rlMem) : (Stream*)new ASCII85Encoder(&rlMem));
      // In arrays the strings hold the data itself.
      if (arrays) writeDataArray(text.get(), hex);
      printText("/DeviceRGB setcolorspace\n");
      printText("<<\n  /ImageType 1\n");
      printFormatted("  /Width {0:d}\n", w);
      printFormatted("  /Height {0:d}\n", bh);
      printFormatted("  /ImageMatrix [{0:d} 0 0 {1:d} 0 {2:d}]\n", w, -bh, bh);
      printText("  /BitsPerComponent 8\n");
      printText("  /Decode [0 1 0 1 0 1]\n");
      if (arrays) {
        printText("  /DataSource { 2 copy get exch 1 add exch }\n");
      } else {
        printText("  /DataSource currentfile\n");
        printText(hex ? "    /ASCIIHexDecode filter\n" : "    /ASCII85Decode filter\n");
      }
      if (runLength) printText("    /RunLengthDecode filter\n");
      printText(">>\n");
      if (arrays) {
        printText("{ image } _ima\n");
      } else {
        printText("_im\n");
        writeStream(text.get());
        printText("\n%-EOD-\n");
      }
      processColors |= 15;
    }
    printText("grestore\n");
  }
  finishPage();
}
