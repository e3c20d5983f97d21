// Text-heavy pages at 150 dpi: milliseconds per page and the process's
// peak resident memory, the standard fonts from fonts-urw-base35 (as a
// configured viewer has them). bench/front/text-vs-mutool.sh pairs the
// same pages with the reference renderer, whole processes.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <string>

#include "engine/front/PDFFile.h"
#include "engine/raster/splash/SplashRasterBitmap.h"
#include "tests/raster_text/TextTestSupport.h"

namespace {

const std::string dataDir = std::string(PG_TEST_DATA_DIR) + "/text/";

void renderText(benchmark::State& state, const std::string& name, double dpi) {
  texttest::installStandardFonts();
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
      if (!file.renderPageSlice(p, -1, -1, -1, -1, 0, dpi, dpi, outputPurposeView, nullptr, nullptr)) {
        state.SkipWithError("page not rendered");
        return;
      }
      benchmark::DoNotOptimize(file.rasterBitmap(false)->data);
    }
    totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  state.counters["ms_per_page"] = totalMs / ((double)state.iterations() * pages);
  state.counters["pages_per_s"] = 1000.0 * state.iterations() * pages / totalMs;
  state.counters["peak_rss_kb"] = (double)ru.ru_maxrss;
}

void BM_TextPages150(benchmark::State& state) { renderText(state, "bench-text.pdf", 150); }
void BM_TextPages300(benchmark::State& state) { renderText(state, "bench-text.pdf", 300); }
// Small pages of many fonts: font loading and the sized-font cache.
void BM_FontMix(benchmark::State& state) { renderText(state, "cairo.pdf", 150); }
// Large text filled with a fine tiling pattern: every cell saves the state
// with the glyph outlines as its clip.
void BM_PatternText150(benchmark::State& state) { renderText(state, "bench-pattern-text.pdf", 150); }

}  // namespace

BENCHMARK(BM_TextPages150)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextPages300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FontMix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PatternText150)->Unit(benchmark::kMillisecond);
