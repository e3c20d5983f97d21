// A search through a 500-page document beside extracting its text once: the
// search draws every page on the text device too, so it should cost about
// the same.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/textmap/EngineSettings.h"
#include "engine/front/PDFFile.h"
#include "tests/support/PdfTextWriter.h"

namespace {

constexpr int pageCount = 500;

// 500 pages of 40 lines of Helvetica text each.
const std::string& documentPath() {
  static EngineSettings* settings = [] {
    EngineSettings* s = new EngineSettings();
    theEngineSettings = s;
    return s;
  }();
  (void)settings;
  static const std::string path = [] {
    PdfTextWriter w;
    // Objects: 1 catalog, 2 pages, 3 font, then a page and its content each.
    w.add("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int i = 0; i < pageCount; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
    w.add("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageCount) + " >>");
    w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < pageCount; ++i) {
      w.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
            "/Contents " + std::to_string(5 + 2 * i) + " 0 R >>");
      std::string c = "BT /F1 10 Tf 72 750 Td 12 TL\n";
      for (int l = 0; l < 40; ++l)
        c += "(Line " + std::to_string(l) + " of page " + std::to_string(i + 1) +
             ": the quick brown fox jumps over the lazy dog) '\n";
      c += "ET";
      w.add("<< /Length " + std::to_string(c.size()) + " >>\nstream\n" + c + "\nendstream");
    }
    std::string p = (std::filesystem::temp_directory_path() / "pg-bench-search.pdf").string();
    std::ofstream(p, std::ios::binary) << w.finish();
    return p;
  }();
  return path;
}

void BM_ExtractTextOnce(benchmark::State& state) {
  PDFFile f;
  if (!f.open(documentPath().c_str(), nullptr, nullptr)) {
    state.SkipWithError("open failed");
    return;
  }
  const std::string out = (std::filesystem::temp_directory_path() / "pg-bench-search.txt").string();
  for (auto _ : state) {
    int r = f.exportPages(out.c_str(), PDFFile::exportKindText, 1, pageCount, nullptr, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(r);
  }
  std::remove(out.c_str());
}
BENCHMARK(BM_ExtractTextOnce)->Unit(benchmark::kMillisecond);

void BM_SearchEveryPage(benchmark::State& state) {
  PDFFile f;
  if (!f.open(documentPath().c_str(), nullptr, nullptr) || !f.startRendering(255, 255, 255)) {
    state.SkipWithError("open failed");
    return;
  }
  // The text must be there for the timing to mean anything.
  const std::u32string fox = U"fox";
  std::vector<uint32_t> probe(fox.begin(), fox.end());
  probe.push_back(0);
  int a = 0, b = 0, c = 0, d = 0;
  if (!f.searchText(pageCount, 72, 0, probe.data(), &a, &b, &c, &d, true, true, true)) {
    state.SkipWithError("no text found");
    return;
  }
  // A word found nowhere: every page is searched to its end.
  const std::u32string q = U"zebra";
  std::vector<uint32_t> query(q.begin(), q.end());
  query.push_back(0);
  for (auto _ : state) {
    int hits = 0;
    for (int page = 1; page <= pageCount; ++page) {
      int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
      hits += f.searchText(page, 72, 0, query.data(), &x1, &y1, &x2, &y2, false, false, true);
    }
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(BM_SearchEveryPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
