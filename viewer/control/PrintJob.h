// The print job over a printer interface: the choice between PostScript
// pass-through and bitmaps, the loop over copies and sheets, bitmaps drawn
// in bands, Cancel. The Windows printer sits behind PrinterDevice; tests
// use a device of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/control/ControlTypes.h"
#include "viewer/control/PrintLayout.h"

struct SplashRasterBitmap;

namespace viewctl {

// A printer's sizes in device pixels and its resolution.
struct PrinterMetrics {
  int32_t resX = 0, resY = 0;
  int32_t physWidth = 0, physHeight = 0;
  int32_t printWidth = 0, printHeight = 0;
  bool canStretch = false;
};

class PrinterDevice {
 public:
  virtual ~PrinterDevice() = default;
  virtual PrinterMetrics metrics() = 0;
  // The spooler's document and pages; false on failure.
  virtual bool startDoc(const std::string& docName, const std::string& outputFile) = 0;
  virtual bool startPage() = 0;
  virtual bool endPage() = 0;
  // After a failed endPage: whether the spooler is restarting the job.
  virtual bool jobRestarting() { return false; }
  // False when the spooler did not take the job.
  virtual bool endDoc() = 0;
  virtual void abortDoc() = 0;
  // The driver answers the PostScript identification and pass-through
  // escapes.
  virtual bool postScriptPrinter() = 0;
  // One pass-through escape: a 16-bit little-endian count and the bytes.
  virtual void passthrough(const uint8_t* block, size_t size) = 0;
  // Bitmap output: moves the drawing origin (device pixels).
  virtual void setOrigin(int32_t /*x*/, int32_t /*y*/) {}
  // Stretches the band into dest, clipped to clip (device pixels).
  virtual void drawBand(const ControlRect& clip, const ControlRect& dest, const SplashRasterBitmap& band) = 0;
  // A 1-pixel frame in RGB(64, 64, 64) along the rectangle's inside.
  virtual void drawFrame(const ControlRect& rect) = 0;
  // Handles the thread's waiting messages (the job's abort procedure).
  virtual void pumpMessages() {}
  // The printing dialog's page text.
  virtual void setPageText(const std::string& /*text*/) {}
};

// Splits and sends one block of PostScript: a last line feed goes as CR LF,
// and no escape carries more than 65,535 bytes.
void writePostScriptPassthrough(PrinterDevice& device, const char* bytes, size_t count);

// The print flags the job uses on this printer (and, for PostScript, the
// engine's PostScript settings).
uint16_t preparePostScriptOutput(PrinterDevice& device, bool printToFile, const std::string& port,
                                 bool settingsAskDuplex, uint16_t printFlags);

struct PrintJobRequest {
  std::string docName;
  std::string outputFile;  // empty: the printer's port
  std::vector<int32_t> pageList;
  std::vector<int32_t> sheetList;
  uint16_t callerFlags = printFlagsDefault;
  int32_t copies = 1;
  bool frameCells = false;
  // Bitmap output: rows per rendered band are chosen so that one band
  // takes at most this many bytes.
  size_t bandBytes = size_t(4) << 20;
};

struct PrintJobResult {
  bool aborted = false;
  bool started = false;
  // The spooler took the job at its end (false when it was not started).
  bool delivered = false;
  int32_t sheetsPrinted = 0;
  // Why the job was aborted, for the user ("" when it was not).
  std::string message;
};

// Runs the spooler job for the settings (layout, flags, labels) over doc.
// Stops between bands and sheets once the print cancel flag is set.
PrintJobResult printJob(PrinterDevice& device, DocHandle doc, PrintJobSettings& settings, const PrintJobRequest& request);

// The page source over an engine document.
class DocumentPages : public PrintPageSource {
 public:
  explicit DocumentPages(DocHandle doc) : doc_(doc) {}
  bool pageSize(int32_t page, double dpi, int32_t* width, int32_t* height) override;
  int32_t pageRotation(int32_t page) override;

 private:
  DocHandle doc_;
};

// The labels of the document's pages (the number where a page has none),
// as long as they are.
std::vector<std::string> documentPageLabels(DocHandle doc);

}  // namespace viewctl
