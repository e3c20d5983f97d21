// A page of 65,000 link annotations kept in one object stream, opened and
// drawn at 36 dpi: each annotation is read out of that one stream, so the
// stream must be read once for the page, not once per annotation. The file
// is written at start (about 10 MB in a temporary folder). Reports the time
// of an open and a page, with the process's peak resident memory.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/front/PDFFile.h"
#include "tests/support/PdfTextWriter.h"

namespace {

double peakRssKb() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return (double)ru.ru_maxrss;
}

// The fixture's path, or "" when it cannot be written.
std::string writeFixture(int count) {
  std::vector<std::string> annots;
  char rect[96];
  for (int i = 0; i < count; ++i) {
    double x = 20 + (i % 250) * 2.3, y = 20 + (i / 250) * 2.9;
    std::snprintf(rect, sizeof rect, "[%.1f %.1f %.1f %.1f]", x, y, x + 2, y + 2.5);
    annots.push_back(std::string("<< /Type /Annot /Subtype /Link /Rect ") + rect +
                     " /Border [0 0 1] /C [1 0 0] /A << /S /URI /URI (http://example.org/" + std::to_string(i) +
                     ") >> >>");
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench-annots-" + std::to_string(count) + ".pdf";
  std::string data = onePageWithAnnotsInObjectStream("0 0 612 792", "0 0 1 rg 72 72 468 648 re f", {}, annots);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return "";
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  ok = std::fclose(f) == 0 && ok;
  return ok ? path : "";
}

void BM_AnnotationsInOneObjectStream(benchmark::State& state) {
  const std::string path = writeFixture((int)state.range(0));
  if (path.empty()) {
    state.SkipWithError("cannot write the fixture");
    return;
  }
  for (auto _ : state) {
    PDFFile file;
    if (!file.open(path.c_str(), nullptr, nullptr) || !file.startRendering(255, 255, 255) ||
        !file.renderPageSlice(1, -1, -1, -1, -1, 0, 36, 36, outputPurposeView, nullptr, nullptr)) {
      state.SkipWithError("page not rendered");
      break;
    }
  }
  state.counters["peak_rss_kb"] = peakRssKb();
  std::remove(path.c_str());
}

BENCHMARK(BM_AnnotationsInOneObjectStream)->Arg(65000)->Unit(benchmark::kMillisecond);

}  // namespace
