// The print job's printer on Windows: a printer device context, its
// spooler calls, the PostScript escapes and bitmap bands through
// StretchDIBits.
#include "viewer/control/PrintJobWin32.h"

#include <winspool.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/raster/splash/SplashRasterBitmap.h"
#include "viewer/control/ControlState.h"

namespace viewctl {

namespace {

// Each escape number is checked with QUERYESCSUPPORT before postScriptPrinter uses it, and the
// mode word is the identification escape's only input.
constexpr int escapePostScriptPassthrough = 4115, escapePostScriptIdentify = 4117, psIdentPsCentric = 1;

// One value shared by every Win32Printer: startDoc sets it to that printer's dialog, and a
// destructor clears it only while it still points at its own dialog, so destroying one printer
// leaves another's dialog in place.
HWND abortDialog = nullptr;

// The spooler calls this between bands and pages: the printing dialog's
// Cancel and the rest of the program keep working.
BOOL CALLBACK abortPrintProc(HDC, int) {
  ControlState& st = controlState();
  MSG msg;
  // Draining stops as soon as cancel is set, so a Cancel click handled by a dispatched message
  // ends the loop before more messages run.
  while (!st.printCancelRequested.load() && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // A WM_QUIT taken off the queue is posted again so the main loop still sees it, and the print
    // job is cancelled as well.
    if (msg.message == WM_QUIT) {
      PostQuitMessage((int)msg.wParam);
      st.printCancelRequested = true;
      break;
    }
    // The printing dialog gets its own keyboard and button messages through IsDialogMessageA
    // instead of the normal translate and dispatch path.
    if (abortDialog && IsDialogMessageA(abortDialog, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  // Always TRUE, so the spooler is never told to abort from here; cancelling goes only through
  // printCancelRequested.
  return TRUE;
}

bool escapeSupported(HDC dc, int escape) {
  int query = escape;
  // QUERYESCSUPPORT takes the escape number as its input, and a positive result means the driver
  // implements that escape.
  return Escape(dc, QUERYESCSUPPORT, sizeof query, reinterpret_cast<LPCSTR>(&query), nullptr) > 0;
}

}  // namespace

Win32Printer::Win32Printer(HDC dc, const std::string& printerName, HWND printingDialog)
    : dc_(dc), printerName_(printerName), dialog_(printingDialog) {}

Win32Printer::~Win32Printer() {
  if (abortDialog == dialog_) abortDialog = nullptr;
}

PrinterMetrics Win32Printer::metrics() {
  PrinterMetrics m;
  m.resX = GetDeviceCaps(dc_, LOGPIXELSX);
  m.resY = GetDeviceCaps(dc_, LOGPIXELSY);
  m.physWidth = GetDeviceCaps(dc_, PHYSICALWIDTH);
  m.physHeight = GetDeviceCaps(dc_, PHYSICALHEIGHT);
  m.printWidth = GetDeviceCaps(dc_, HORZRES);
  m.printHeight = GetDeviceCaps(dc_, VERTRES);
  // Displays and some drivers give no physical size: the printable area.
  if (m.physWidth <= 0) m.physWidth = m.printWidth;
  if (m.physHeight <= 0) m.physHeight = m.printHeight;
  // canStretch reports whether RASTERCAPS includes RC_STRETCHBLT.
  m.canStretch = (GetDeviceCaps(dc_, RASTERCAPS) & RC_STRETCHBLT) != 0;
  return m;
}

bool Win32Printer::startDoc(const std::string& docName, const std::string& outputFile) {
  // The abort procedure is installed before StartDocA so the spooler can pump messages from the
  // first page, and abortDialog sends dialog messages to this printer's dialog.
  abortDialog = dialog_;
  SetAbortProc(dc_, abortPrintProc);
  DOCINFOA di;
  ZeroMemory(&di, sizeof di);
  di.cbSize = sizeof di;
  di.lpszDocName = docName.c_str();
  // An empty output file becomes a null lpszOutput, so the job goes to the printer's port.
  di.lpszOutput = outputFile.empty() ? nullptr : outputFile.c_str();
  // StartDocA returns a positive job id or a failure value of zero or less; the id is kept for
  // jobRestarting.
  jobId_ = StartDocA(dc_, &di);
  return jobId_ > 0;
}

bool Win32Printer::startPage() { return StartPage(dc_) > 0; }

bool Win32Printer::endPage() { return EndPage(dc_) > 0; }

bool Win32Printer::jobRestarting() {
  // This reads the last error left by the failed EndPage, so it must run right after endPage,
  // before any other call changes the last error.
  if (GetLastError() == 0) return false;
  HANDLE printer = nullptr;
  if (!OpenPrinterA(const_cast<char*>(printerName_.c_str()), &printer, nullptr)) return false;
  bool restarting = false;
  DWORD needed = 0;
  // The first GetJobA only asks for the size of the level-1 job info; needed stays 0 when the job
  // cannot be queried, and false is returned.
  GetJobA(printer, (DWORD)jobId_, 1, nullptr, 0, &needed);
  if (needed) {
    std::vector<BYTE> buffer(needed);
    if (GetJobA(printer, (DWORD)jobId_, 1, buffer.data(), needed, &needed))
      restarting = (reinterpret_cast<JOB_INFO_1A*>(buffer.data())->Status & JOB_STATUS_RESTART) != 0;
  }
  ClosePrinter(printer);
  return restarting;
}

bool Win32Printer::endDoc() { return EndDoc(dc_) > 0; }

void Win32Printer::abortDoc() { AbortDoc(dc_); }

bool Win32Printer::postScriptPrinter() {
  // Three checks must all pass: the identification escape is supported, switching to
  // PostScript-centric mode succeeds, and the pass-through escape is supported.
  if (!escapeSupported(dc_, escapePostScriptIdentify)) return false;
  DWORD mode = psIdentPsCentric;
  if (ExtEscape(dc_, escapePostScriptIdentify, sizeof mode, reinterpret_cast<LPCSTR>(&mode), 0, nullptr) <= 0)
    return false;
  return escapeSupported(dc_, escapePostScriptPassthrough);
}

void Win32Printer::passthrough(const uint8_t* block, size_t size) {
  // The block already carries its 16-bit count prefix, so size covers the whole block; the
  // escape's result is not checked.
  ExtEscape(dc_, escapePostScriptPassthrough, (int)size, reinterpret_cast<LPCSTR>(block), 0, nullptr);
}

// The viewport origin offsets all later drawing by (x, y) device pixels.
void Win32Printer::setOrigin(int32_t x, int32_t y) { SetViewportOrgEx(dc_, x, y, nullptr); }

void Win32Printer::drawBand(const ControlRect& clip, const ControlRect& dest, const SplashRasterBitmap& band) {
  if (band.width <= 0 || band.height <= 0 || !band.data) return;
  // A top-down 24-bit DIB: blue, green, red, rows padded to 4 bytes.
  const size_t stride = ((size_t)band.width * 3 + 3) & ~(size_t)3;
  const uint8_t* bits = band.data;
  // The band's own bits are passed through only when they are already BGR8 with exactly this
  // stride; otherwise every pixel is read back into converted_, a buffer kept between bands.
  if (band.mode != splashModeBGR8 || band.rowSize != (int)stride) {
    converted_.resize(stride * (size_t)band.height);
    for (int y = 0; y < band.height; ++y) {
      uint8_t* row = converted_.data() + stride * (size_t)y;
      for (int x = 0; x < band.width; ++x) {
        // The triple starts as white before the pixel is read into it.
        uint8_t rgb[3] = {255, 255, 255};
        splashRasterBitmapPixel(&band, x, y, rgb);
        // rgb holds red, green, blue, while the DIB stores blue first.
        row[3 * x] = rgb[2];
        row[3 * x + 1] = rgb[1];
        row[3 * x + 2] = rgb[0];
      }
    }
    bits = converted_.data();
  }
  BITMAPINFO bi;
  ZeroMemory(&bi, sizeof bi);
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = band.width;
  // A negative height marks the DIB as top-down, so row 0 of the band is its top row.
  bi.bmiHeader.biHeight = -band.height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  bi.bmiHeader.biCompression = BI_RGB;
  // SaveDC and RestoreDC bracket the clip and stretch mode, so neither lasts beyond this band.
  int saved = SaveDC(dc_);
  IntersectClipRect(dc_, clip.left, clip.top, clip.right, clip.bottom);
  // COLORONCOLOR drops rows and columns when shrinking instead of blending them.
  SetStretchBltMode(dc_, COLORONCOLOR);
  StretchDIBits(dc_, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, 0, 0, band.width,
                band.height, bits, &bi, DIB_RGB_COLORS, SRCCOPY);
  RestoreDC(dc_, saved);
}

void Win32Printer::drawFrame(const ControlRect& rect) {
  // The pen is made for each call and deleted only after the old pen is selected back, because a
  // selected GDI object cannot be deleted.
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(64, 64, 64));
  HGDIOBJ oldPen = SelectObject(dc_, pen);
  // NULL_BRUSH keeps Rectangle from filling the inside.
  HGDIOBJ oldBrush = SelectObject(dc_, GetStockObject(NULL_BRUSH));
  Rectangle(dc_, rect.left, rect.top, rect.right, rect.bottom);
  SelectObject(dc_, oldBrush);
  SelectObject(dc_, oldPen);
  DeleteObject(pen);
}

// Runs the same drain as the spooler's callback, between the job's own steps; both arguments go
// unused.
void Win32Printer::pumpMessages() { abortPrintProc(dc_, 0); }

void Win32Printer::setPageText(const std::string& text) {
  // Without a dialog the text is dropped.
  if (dialog_) SetDlgItemTextA(dialog_, 1001, text.c_str());
}

HDC createPrinterDC(const std::string& name) {
  DWORD needed = 0, count = 0;
  const DWORD where = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  // This first call only learns the size of the level-2 buffer.
  EnumPrintersA(where, nullptr, 2, nullptr, 0, &needed, &count);
  HDC dc = nullptr;
  if (needed) {
    std::vector<BYTE> buffer(needed);
    if (EnumPrintersA(where, nullptr, 2, buffer.data(), needed, &needed, &count)) {
      const PRINTER_INFO_2A* info = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
      for (DWORD i = 0; i < count; ++i) {
        // The match is exact and case-sensitive, and the first matching printer wins.
        if (info[i].pPrinterName && name == info[i].pPrinterName) {
          // The enumeration's DEVMODE gives the new device context that printer's current
          // settings.
          dc = CreateDCA(info[i].pDriverName, info[i].pPrinterName, nullptr, info[i].pDevMode);
          break;
        }
      }
    }
  }
  // Every failure path ends here with the error set: no printers, a failed enumeration, no
  // matching name, or a failed CreateDCA.
  if (!dc) setControlLastError(errPrinterSetup);
  return dc;
}

int32_t queryPrinterSetting(const char* printer, uint32_t field) {
  std::string name;
  if (printer) {
    name = printer;
  } else {
    DWORD size = 0;
    // With no printer named, the default printer's name is fetched, and this first call only gets
    // its size.
    GetDefaultPrinterA(nullptr, &size);
    if (!size) return 0;
    std::vector<char> buffer(size);
    if (!GetDefaultPrinterA(buffer.data(), &size)) return 0;
    name = buffer.data();
  }
  HANDLE h = nullptr;
  if (!OpenPrinterA(const_cast<char*>(name.c_str()), &h, nullptr)) return 0;
  // With mode 0, DocumentPropertiesA returns the size of the DEVMODE the driver needs.
  LONG size = DocumentPropertiesA(nullptr, h, const_cast<char*>(name.c_str()), nullptr, nullptr, 0);
  int32_t value = 0;
  if (size > 0) {
    std::vector<BYTE> buffer((size_t)size);
    DEVMODEA* dm = reinterpret_cast<DEVMODEA*>(buffer.data());
    if (DocumentPropertiesA(nullptr, h, const_cast<char*>(name.c_str()), dm, nullptr, DM_OUT_BUFFER) == IDOK) {
      // The value is 1 once the settings were read, and it is replaced only when the asked field
      // is present; any other field number also gives 1.
      value = 1;
      if (field == DM_ORIENTATION && (dm->dmFields & DM_ORIENTATION)) value = dm->dmOrientation;
      if (field == DM_COPIES && (dm->dmFields & DM_COPIES)) value = dm->dmCopies;
    }
  }
  ClosePrinter(h);
  return value;
}

}  // namespace viewctl
