// The document set-up of a print job over many pages that share one
// resource dictionary of many references: the pages (state.range(0)) all
// name one Resources object whose XObject dictionary holds
// state.range(1) references to small images; that dictionary is an object
// of its own (state.range(2) 0) or held in the Resources (1). Only the
// set-up is timed (beginPrint over every page, then endPrint; no page
// printed), at level code 2, as a plain job and with preloading (which
// walks the images too).
//   bench_ps_setup [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "bench/front/BenchPdfFile.h"
#include "engine/core/textmap/EngineSettings.h"
#include "engine/front/PDFFile.h"

namespace {

// The document in a temporary file, objects numbered from 1.
std::string writeFixture(int pages, int refs, bool direct) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "", "", ""};
  // 3: the shared Resources, 4: its XObject dictionary, then the images,
  // then the pages and their one content stream.
  const int firstImage = 5, firstPage = firstImage + refs, content = firstPage + pages;
  std::string xobjects = "<<";
  for (int i = 0; i < refs; ++i) {
    xobjects += " /Im" + std::to_string(i) + " " + std::to_string(firstImage + i) + " 0 R";
    objects.push_back("<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                      "/BitsPerComponent 8 /Length 1 >>\nstream\n\x80\nendstream");
  }
  objects[2] = direct ? "<< /XObject " + xobjects + " >> >>" : "<< /XObject 4 0 R >>";
  objects[3] = direct ? "<< >>" : xobjects + " >>";
  std::string kids;
  for (int p = 0; p < pages; ++p) {
    kids += std::to_string(firstPage + p) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 3 0 R /Contents " +
                      std::to_string(content) + " 0 R >>");
  }
  objects.push_back("<< /Length 0 >>\nstream\n\nendstream");
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";

  return benchpdf::writePdf("/tmp/pg_ps_setupXXXXXX", objects);
}

// Each fixture once, removed at exit.
const std::string& fixture(int pages, int refs, bool direct) {
  static std::map<std::tuple<int, int, bool>, std::string> made;
  static const bool removeAtExit = [] {
    return std::atexit([] {
      for (const auto& m : made) std::remove(m.second.c_str());
    }) == 0;
  }();
  (void)removeAtExit;
  const auto key = std::make_tuple(pages, refs, direct);
  auto it = made.find(key);
  if (it == made.end()) it = made.emplace(key, writeFixture(pages, refs, direct)).first;
  return it->second;
}

int countBytes(void* data, const char*, int count) {
  *static_cast<int64_t*>(data) += count;
  return count;
}

void setUp(benchmark::State& state, bool preload) {
  const int pages = (int)state.range(0);
  const std::string& path = fixture(pages, (int)state.range(1), state.range(2) != 0);
  EngineSettings settings;
  theEngineSettings = &settings;
  settings.setPsLevel(2);
  settings.setPrintImagesAsResources(preload);
  PDFFile file;
  if (!file.open(path.c_str(), nullptr, nullptr)) {
    state.SkipWithError("cannot open the fixture");
    theEngineSettings = nullptr;
    return;
  }
  int64_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    if (!file.beginPrint(countBytes, &bytes, 1, pages, 0, 0, 0, 0, 0, 0, false) || !file.endPrint()) {
      state.SkipWithError("the set-up was not written");
      break;
    }
  }
  state.counters["output_MB"] = (double)bytes / 1e6;
  theEngineSettings = nullptr;
}

// Arguments: pages, references in the shared dictionary, 1 when it is
// held in the Resources.
void BM_SetupSharedResources(benchmark::State& state) { setUp(state, false); }
void BM_SetupSharedResourcesPreload(benchmark::State& state) { setUp(state, true); }

}  // namespace

BENCHMARK(BM_SetupSharedResources)
    ->ArgsProduct({{200, 2000}, {10000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_SetupSharedResourcesPreload)
    ->ArgsProduct({{200, 2000}, {10000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
