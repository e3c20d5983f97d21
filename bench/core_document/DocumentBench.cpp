// A 10,000-page document: time to open it and reach page 1, for a plain
// file (page 1 found down the tree by its counts) and for the same file
// linearized (page 1 through the hint table), and to reach every page.
// qpdf linearizes it. The plain open also runs at 20,000 pages: it should
// not grow with the page count beyond reading the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/document/PdfDocument.h"
#include "engine/core/document/PdfPage.h"
#include "engine/core/base/GString.h"
#include "tests/support/PdfTextWriter.h"

namespace {

// A multiple of 100, since writePlain builds pages / 100 intermediate nodes of 100 pages each.
const int kPages = 10000;

std::string writePlain(const std::string& path, int pages) {
  PdfTextWriter w;
  w.add("<< /Type /Catalog /Pages 2 0 R >>");
  // A two-level tree: nodes of 100 pages.
  int nodes = pages / 100;
  std::string kids;
  for (int n = 0; n < nodes; ++n)
    kids += std::to_string(3 + n) + " 0 R ";
  w.add("<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [" + kids + "] >>");
  int firstPage = 3 + nodes;
  for (int n = 0; n < nodes; ++n) {
    std::string pk;
    for (int i = 0; i < 100; ++i)
      pk += std::to_string(firstPage + 2 * (n * 100 + i)) + " 0 R ";
    w.add("<< /Type /Pages /Parent 2 0 R /Count 100 /Kids [" + pk + "] >>");
  }
  for (int p = 0; p < pages; ++p) {
    int node = 3 + p / 100;
    w.add("<< /Type /Page /Parent " + std::to_string(node) + " 0 R /MediaBox [0 0 612 792] /Contents " +
          std::to_string(firstPage + 2 * p + 1) + " 0 R >>");
    // The content "0 0 m 10 10 l S" is exactly 15 bytes, matching /Length.
    w.add("<< /Length 15 >>\nstream\n0 0 m 10 10 l S\nendstream");
  }
  std::string out = w.finish();
  FILE* f = fopen(path.c_str(), "wb");
  fwrite(out.data(), 1, out.size(), f);
  fclose(f);
  return path;
}

struct Files {
  std::string plain, plain20k, linearized;
  Files() {
    // A fixed folder: the files are written again on every run.
    auto dir = std::filesystem::temp_directory_path() / "pagora-bench-document";
    std::filesystem::create_directories(dir);
    plain = writePlain((dir / "plain.pdf").string(), kPages);
    plain20k = writePlain((dir / "plain-20k.pdf").string(), 2 * kPages);
    linearized = (dir / "linearized.pdf").string();
    // Paths are quoted for the shell and qpdf's output discarded; a failure clears linearized,
    // which openFirstPage turns into a skip.
    std::string cmd = "qpdf --linearize '" + plain + "' '" + linearized + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0)
      linearized.clear();
  }
};

const Files& files() {
  static Files f;
  return f;
}

// pages is the count the opened document must report, so a mis-parsed tree fails instead of timing
// too little work.
void openFirstPage(benchmark::State& state, const std::string& path, int pages = kPages) {
  if (path.empty()) {
    state.SkipWithError("qpdf could not linearize the file");
    return;
  }
  for (auto _ : state) {
    // The document is opened anew each iteration, so opening and reading the table are part of the
    // time.
    PdfDocument doc(new GString(path.c_str()), nullptr, nullptr, nullptr);
    PdfPage* p = doc.pageAt(1);
    if (!doc.isOk() || doc.pageCount() != pages || !p)
      state.SkipWithError("the document did not open");
    benchmark::DoNotOptimize(p);
  }
}

void BM_PlainOpenAndFirstPage(benchmark::State& state) { openFirstPage(state, files().plain); }
void BM_Plain20kOpenAndFirstPage(benchmark::State& state) { openFirstPage(state, files().plain20k, 2 * kPages); }
void BM_PlainOpenAndEveryPage(benchmark::State& state) {
  for (auto _ : state) {
    PdfDocument doc(new GString(files().plain.c_str()), nullptr, nullptr, nullptr);
    // Pages are fetched in order from 1 to pageCount, measuring the walk to every page rather than
    // one lookup.
    for (int i = 1; i <= doc.pageCount(); ++i)
      benchmark::DoNotOptimize(doc.pageAt(i));
  }
}
void BM_LinearizedOpenAndFirstPage(benchmark::State& state) { openFirstPage(state, files().linearized); }
void BM_LinearizedOpenAndEveryPage(benchmark::State& state) {
  for (auto _ : state) {
    // The same walk on the linearized file, so the two every-page figures can be compared
    // directly.
    PdfDocument doc(new GString(files().linearized.c_str()), nullptr, nullptr, nullptr);
    for (int i = 1; i <= doc.pageCount(); ++i)
      benchmark::DoNotOptimize(doc.pageAt(i));
  }
}

BENCHMARK(BM_PlainOpenAndFirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plain20kOpenAndFirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainOpenAndEveryPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinearizedOpenAndFirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinearizedOpenAndEveryPage)->Unit(benchmark::kMillisecond);

}  // namespace
