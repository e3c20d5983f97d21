// The Windows printer behind the print job, and the printer helpers of the
// print command.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "viewer/control/PrintJob.h"

namespace viewctl {

class Win32Printer : public PrinterDevice {
 public:
  // printingDialog (or none) gets the page texts and its messages while
  // the spooler pumps.
  Win32Printer(HDC dc, const std::string& printerName, HWND printingDialog);
  ~Win32Printer() override;
  PrinterMetrics metrics() override;
  bool startDoc(const std::string& docName, const std::string& outputFile) override;
  bool startPage() override;
  bool endPage() override;
  bool jobRestarting() override;
  bool endDoc() override;
  void abortDoc() override;
  bool postScriptPrinter() override;
  void passthrough(const uint8_t* block, size_t size) override;
  void setOrigin(int32_t x, int32_t y) override;
  void drawBand(const ControlRect& clip, const ControlRect& dest, const SplashRasterBitmap& band) override;
  void drawFrame(const ControlRect& rect) override;
  void pumpMessages() override;
  void setPageText(const std::string& text) override;

 private:
  HDC dc_;
  std::string printerName_;
  HWND dialog_;
  int jobId_ = 0;
  std::vector<uint8_t> converted_;
};

// A device context for the local or connected printer of that exact name;
// none, with last error 7008, when there is no such printer or it fails.
HDC createPrinterDC(const std::string& name);
// The printer's (none: the default printer's) orientation (field 1) or
// copies (field 256); 1 when its settings lack the field; 0 when the
// printer cannot be opened or read.
int32_t queryPrinterSetting(const char* printer, uint32_t field);

}  // namespace viewctl
