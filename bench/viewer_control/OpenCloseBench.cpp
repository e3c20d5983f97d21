// Open and close cycles through the handle API: the time of one cycle and
// the resident memory the process gains over the run (it should stay flat:
// a closed document leaves nothing behind).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "engine/front/PDFFile.h"
#include "viewer/control/ControlMessages.h"
#include "viewer/control/HandleApi.h"
#include "viewer/control/SettingsLoader.h"
#include "viewer/control/ViewHost.h"

using namespace viewctl;

namespace {

// Resident set size in kilobytes (Linux), 0 when unknown.
long residentKb() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  long pages = 0, resident = 0;
  int n = std::fscanf(f, "%ld %ld", &pages, &resident);
  std::fclose(f);
  return n == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

int keepFirstAction(const uint16_t*, int, AnnotLinkAction* action, int, void* data) {
  AnnotLinkAction** first = static_cast<AnnotLinkAction**>(data);
  if (!*first) *first = action;
  return 1;
}

int countFont(const char*, int, const char*, int, int, void* data) {
  ++*static_cast<int*>(data);
  return 0;
}

// Everything the API and the messages do with a document between open and
// close, short of painting: page rendering, queries, the open action, an
// outline action, the font listing.
void useDocument(ViewHost& host, void* window, DocHandle h) {
  handleControlMessage(host, window, msgAttach, 0, reinterpret_cast<MessageLParam>(h));
  handleControlMessage(host, window, msgGoToPage, 1, 72);
  handleControlMessage(host, window, msgOpenAction, 0, 0);
  AnnotLinkAction* action = nullptr;
  pdfEnumOutline(h, keepFirstAction, &action);
  if (action) handleControlMessage(host, window, msgLinkAction, 0, reinterpret_cast<MessageLParam>(action));
  h->renderPageSlice(1, -1, -1, -1, -1, 0, 72, 72, outputPurposeView, nullptr, nullptr);
  static char info[8 * 1024];
  pdfGetDocInfo(h, info);
  int fonts = 0;
  pdfListFonts(h, 1, pdfGetPageCount(h), countFont, &fonts);
  benchmark::DoNotOptimize(fonts);
}

void runCycles(benchmark::State& state, const char* file, const char* password, bool attach, bool use = false) {
  static const bool loaded = loadEngineSettings(nullptr) >= 0;
  (void)loaded;
  std::string path = std::string(PG_TEST_DATA_DIR) + file;
  NullViewHost host;
  int window;
  auto cycle = [&] {
    DocHandle h = pdfOpenDocument(path.c_str(), password, nullptr);
    if (!h) return false;
    if (use) {
      useDocument(host, &window, h);
    } else if (attach) {
      handleControlMessage(host, &window, msgAttach, 0, reinterpret_cast<MessageLParam>(h));
      handleControlMessage(host, &window, msgGoToPage, 2, 72);
    }
    benchmark::DoNotOptimize(pdfGetPageCount(h));
    pdfCloseDocument(h);
    return true;
  };
  // Warm the settings caches and the allocator first, so that growth means
  // a leak.
  for (int i = 0; i < 200; ++i) cycle();
  long before = residentKb();
  for (auto _ : state) {
    if (!cycle()) {
      state.SkipWithError("the fixture does not open");
      return;
    }
  }
  state.counters["rss_growth_kb"] = (double)(residentKb() - before);
}

void BM_OpenClosePlain(benchmark::State& state) { runCycles(state, "/render/info.pdf", nullptr, false); }
void BM_OpenCloseEncrypted(benchmark::State& state) { runCycles(state, "/render/encrypted.pdf", "user", false); }
void BM_OpenAttachClose(benchmark::State& state) { runCycles(state, "/render/info.pdf", nullptr, true); }
void BM_OpenUseClose(benchmark::State& state) { runCycles(state, "/control/actions.pdf", nullptr, true, true); }

}  // namespace

BENCHMARK(BM_OpenClosePlain)->Iterations(1000);
BENCHMARK(BM_OpenCloseEncrypted)->Iterations(1000);
BENCHMARK(BM_OpenAttachClose)->Iterations(1000);
BENCHMARK(BM_OpenUseClose)->Iterations(1000);
