// Milliseconds per page at 150 dpi over the image-heavy and transparency
// fixtures (tests/data/images/bench-*.pdf), with the process's peak
// resident memory. images-vs-mutool.sh times the same pages beside mutool.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <string>

#include "engine/front/PDFFile.h"
#include "engine/raster/splash/SplashRasterBitmap.h"

namespace {

// Fixture folder taken from PG_TEST_DATA_DIR at static initialisation.
const std::string dataDir = std::string(PG_TEST_DATA_DIR) + "/images/";

// Opens the fixture once outside the loop; each iteration renders every page at 150 dpi.
// steady_clock time is kept apart from the library's timing to give ms_per_page = total /
// (iterations × pages). For example, 3 iterations of 4 pages taking 120 ms give 10 ms. The
// peak_rss_kb counter comes from getrusage.
void renderFile(benchmark::State& state, const std::string& name) {
  PDFFile file;
  if (!file.open((dataDir + name).c_str(), nullptr, nullptr) || !file.startRendering(255, 255, 255)) {
    state.SkipWithError("cannot open the fixture");
    return;
  }
  const int pages = file.pageCount();
  double totalMs = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int p = 1; p <= pages; ++p) {
      if (!file.renderPageSlice(p, -1, -1, -1, -1, 0, 150, 150, outputPurposeView, nullptr, nullptr)) {
        state.SkipWithError("page not rendered");
        return;
      }
      // Keeps the rendered bitmap's data pointer observed so each page's result counts as used.
      benchmark::DoNotOptimize(file.rasterBitmap(false)->data);
    }
    totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  state.counters["ms_per_page"] = totalMs / ((double)state.iterations() * pages);
  state.counters["peak_rss_kb"] = (double)ru.ru_maxrss;
}

void BM_RenderImagePages(benchmark::State& state) { renderFile(state, "bench-images.pdf"); }
void BM_RenderTransparencyPages(benchmark::State& state) { renderFile(state, "bench-transparency.pdf"); }

}  // namespace

BENCHMARK(BM_RenderImagePages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderTransparencyPages)->Unit(benchmark::kMillisecond);
