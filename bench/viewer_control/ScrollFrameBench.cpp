// The frame time of scrolling a text page in the view against rendering
// the page once: a full-page scroll renders one client-sized slice, a scroll
// by a few pixels one strip (what the control asks of the engine in each
// case), all at 144 dpi in a 784 x 584 client area; and a pointer move
// over the page's text.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "engine/front/PDFFile.h"
#include "viewer/control/HandleApi.h"
#include "viewer/control/SettingsLoader.h"

using namespace viewctl;

namespace {

constexpr double dpi = 144;
constexpr int clientW = 784, clientH = 584;

DocHandle openTextPage() {
  static const bool loaded = loadEngineSettings(nullptr) >= 0;
  (void)loaded;
  std::string path = std::string(PG_TEST_DATA_DIR) + "/textout/three-columns.pdf";
  DocHandle h = pdfOpenDocument(path.c_str(), nullptr, nullptr);
  if (h) h->startRendering(255, 255, 255);
  return h;
}

void run(benchmark::State& state, int sliceH, bool wholePage) {
  DocHandle h = openTextPage();
  if (!h) {
    state.SkipWithError("the fixture does not open");
    return;
  }
  int w = 0, ht = 0;
  h->getPageSizeAtDpi(1, &w, &ht, dpi, true);
  int y = 0;
  for (auto _ : state) {
    bool ok = wholePage ? h->renderPageSlice(1, -1, -1, -1, -1, 0, dpi, dpi, outputPurposeView, nullptr, nullptr)
                        : h->renderPageSlice(1, 0, y, std::min(clientW, w), sliceH, 0, dpi, dpi, outputPurposeView,
                                             nullptr, nullptr);
    if (!ok) {
      state.SkipWithError("rendering failed");
      break;
    }
    y += sliceH;
    if (y + sliceH > ht) y = 0;
  }
  state.counters["page_w"] = w;
  state.counters["page_h"] = ht;
  h->stopRendering();
  pdfCloseDocument(h);
}

void BM_TextPageWhole(benchmark::State& state) { run(state, 0, true); }
void BM_TextPageFullScroll(benchmark::State& state) { run(state, clientH, false); }
void BM_TextPageScrollFivePixels(benchmark::State& state) { run(state, 5, false); }

// What the control asks of the engine for one pointer move over page text:
// the annotation under the pointer and, with none there, the word under it
// (a text extraction of the page).
void BM_TextPagePointerMove(benchmark::State& state) {
  DocHandle h = openTextPage();
  if (!h) {
    state.SkipWithError("the fixture does not open");
    return;
  }
  int w = 0, ht = 0;
  h->getPageSizeAtDpi(1, &w, &ht, dpi, true);
  h->renderPageSlice(1, -1, -1, -1, -1, 0, dpi, dpi, outputPurposeView, nullptr, nullptr);
  uint16_t word[256];
  int x = 0;
  for (auto _ : state) {
    PagePoint at{1, dpi, 0, 100 + x % (w - 200), ht / 3};
    benchmark::DoNotOptimize(h->getAnnotKindAt(at));
    benchmark::DoNotOptimize(h->getTextInRect(1, dpi, 0, at.x, at.y, at.x, at.y, true, false, word, 256));
    x += 7;
  }
  h->stopRendering();
  pdfCloseDocument(h);
}

}  // namespace

BENCHMARK(BM_TextPageWhole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextPageFullScroll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextPageScrollFivePixels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextPagePointerMove)->Unit(benchmark::kMillisecond);
