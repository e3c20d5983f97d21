// Time per sheet and peak memory of the bitmap print job on a printer that
// keeps nothing: the tikzscale sample (five real pages) fitted on A4 at
// 600 dpi (scale 2.0: rendered at 300 units an inch) and in low resolution
// (scale 6.0). Run one benchmark per
// process (--benchmark_filter) to read its own peak resident size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <string>

#include "engine/core/textmap/EngineSettings.h"
#include "engine/front/PDFFile.h"
#include "engine/raster/splash/SplashRasterBitmap.h"
#include "viewer/control/ControlState.h"
#include "viewer/control/HandleApi.h"
#include "viewer/control/PrintJob.h"
#include "viewer/control/SettingsLoader.h"

using namespace viewctl;

namespace {

// Stands in for a printer that accepts every call and keeps nothing, so a run measures rendering
// and banding; it counts the bands it receives and keeps the byte size of the largest one.
class NullPrinter : public PrinterDevice {
 public:
  size_t bands = 0, largestBand = 0;
  // The metrics are the same on every call; 4961 x 7016 is A4 at 600 dots an inch (210 mm / 25.4 *
  // 600 ≈ 4961), with a printable area of 4800 x 6800 inside it.
  PrinterMetrics metrics() override {
    PrinterMetrics m;
    m.resX = m.resY = 600;
    m.physWidth = 4961;  // A4
    m.physHeight = 7016;
    m.printWidth = 4800;
    m.printHeight = 6800;
    m.canStretch = true;
    return m;
  }
  bool startDoc(const std::string&, const std::string&) override { return true; }
  bool startPage() override { return true; }
  bool endPage() override { return true; }
  bool endDoc() override { return true; }
  void abortDoc() override {}
  bool postScriptPrinter() override { return false; }
  void passthrough(const uint8_t*, size_t) override {}
  // A band's size is its row length times its height, so any padding in the row length counts
  // toward largestBand; reading data[0] through DoNotOptimize keeps the band's contents in use.
  void drawBand(const ControlRect&, const ControlRect&, const SplashRasterBitmap& band) override {
    ++bands;
    largestBand = std::max(largestBand, (size_t)splashRasterBitmapRowLength(&band) * (size_t)band.height);
    benchmark::DoNotOptimize(band.data[0]);
  }
  void drawFrame(const ControlRect&) override {}
};

// Opens the fixture under PG_TEST_DATA_DIR and sets up a job that prints every page with
// auto-rotation, cells columns by one row per sheet, then runs the whole job once per iteration.
void printDocument(benchmark::State& state, const char* file, uint32_t options, int32_t cells, uint16_t flags) {
  if (!theEngineSettings) loadEngineSettings(nullptr);
  DocHandle doc = pdfOpenDocument((std::string(PG_TEST_DATA_DIR) + file).c_str(), nullptr, nullptr);
  if (!doc) {
    state.SkipWithError("cannot open the document");
    return;
  }
  doc->startRendering(255, 255, 255);
  PrintJobSettings s;
  s.labels = documentPageLabels(doc);
  s.printOptions = options | printSubsetAll | printAutoRotate;
  s.columns = cells;
  s.rows = 1;
  s.printFlags = flags;
  // The page range runs from 1 to the last label, so the document needs at least one label; the
  // sheet range is worked out from the parsed page list, so the page list has to be parsed first.
  s.rangeText = "1-" + s.labels.back();
  PrintJobRequest req;
  req.pageList = parsePageRange(s);
  s.sheetsText = "1-" + std::to_string(countSheets(s, (int32_t)req.pageList.size()));
  req.sheetList = parseBookletSheets(s, (int32_t)req.pageList.size());
  NullPrinter printer;
  int64_t sheets = 0;
  // sheets is summed over all iterations, and the kIsRate counter divides it by the elapsed time
  // to give sheets per second.
  for (auto _ : state) sheets += printJob(printer, doc, s, req).sheetsPrinted;
  state.counters["sheets_per_s"] = benchmark::Counter((double)sheets, benchmark::Counter::kIsRate);
  state.counters["largest_band_bytes"] = (double)printer.largestBand;
  state.counters["scale"] = s.scale;
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  // ru_maxrss is in kilobytes on Linux, so dividing by 1024 gives megabytes; it is the peak of the
  // whole process, not of this benchmark alone.
  state.counters["peak_rss_mb"] = (double)u.ru_maxrss / 1024.0;
  pdfCloseDocument(doc);
}

void BM_PrintFitScale2(benchmark::State& state) {
  printDocument(state, "/render/tikzscale-test.pdf", printScaleFit, 1, printFlagBitmap);
}
void BM_PrintFitScale6(benchmark::State& state) {
  printDocument(state, "/render/tikzscale-test.pdf", printScaleFit, 1, printFlagBitmap | printFlagLowRes);
}

}  // namespace

BENCHMARK(BM_PrintFitScale2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintFitScale6)->Unit(benchmark::kMillisecond);
