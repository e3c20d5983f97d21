// Milliseconds per page at 150 dpi over the vector-heavy fixtures, with the
// process's peak resident memory after the pages (the bitmap of one page
// is the largest single block).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <string>

#include "engine/front/PDFFile.h"
#include "engine/raster/splash/SplashRasterBitmap.h"

namespace {

const std::string dataDir = std::string(PG_TEST_DATA_DIR) + "/render/";

double peakRssKb() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return (double)ru.ru_maxrss;
}

void renderFile(benchmark::State& state, const std::string& name) {
  PDFFile file;
  if (!file.open((dataDir + name).c_str(), nullptr, nullptr) || !file.startRendering(255, 255, 255)) {
    state.SkipWithError("cannot open the fixture");
    return;
  }
  int pages = file.pageCount();
  int64_t bitmapBytes = 0;
  double totalMs = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int p = 1; p <= pages; ++p) {
      if (!file.renderPageSlice(p, -1, -1, -1, -1, 0, 150, 150, outputPurposeView, nullptr, nullptr)) {
        state.SkipWithError("page not rendered");
        return;
      }
      SplashRasterBitmap* b = file.rasterBitmap(false);
      bitmapBytes = (int64_t)splashRasterBitmapRowLength(b) * b->height;
      benchmark::DoNotOptimize(b->data);
    }
    totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["ms_per_page"] = totalMs / ((double)state.iterations() * pages);
  state.counters["page_bitmap_kb"] = bitmapBytes / 1024.0;
  state.counters["peak_rss_kb"] = peakRssKb();
}

void BM_RenderSample(benchmark::State& state) { renderFile(state, "sample.pdf"); }
// The fixed cost of an A4 page at 150 dpi: a blank page and one with a
// single small rectangle (page set-up, clearing, the paper composite).
void BM_FixedCostA4(benchmark::State& state) { renderFile(state, "blank-a4.pdf"); }
void BM_RenderScenes(benchmark::State& state) {
  static const char* const scenes[] = {"joins.pdf", "dashes.pdf", "clip.pdf", "evenodd.pdf", "curves.pdf",
                                       "transformed.pdf"};
  renderFile(state, scenes[state.range(0)]);
}

}  // namespace

BENCHMARK(BM_RenderSample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FixedCostA4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderScenes)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
