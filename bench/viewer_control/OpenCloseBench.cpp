// Open and close cycles through the handle API: the time of one cycle and
// the resident memory the process gains over the run (it should stay flat:
// a closed document leaves nothing behind).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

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

void runCycles(benchmark::State& state, const char* file, const char* password, bool attach) {
  static const bool loaded = loadEngineSettings(nullptr) >= 0;
  (void)loaded;
  std::string path = std::string(PG_TEST_DATA_DIR) + file;
  NullViewHost host;
  int window;
  auto cycle = [&] {
    DocHandle h = pdfOpenDocument(path.c_str(), password, nullptr);
    if (!h) return false;
    if (attach) {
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

}  // namespace

BENCHMARK(BM_OpenClosePlain)->Iterations(1000);
BENCHMARK(BM_OpenCloseEncrypted)->Iterations(1000);
BENCHMARK(BM_OpenAttachClose)->Iterations(1000);
