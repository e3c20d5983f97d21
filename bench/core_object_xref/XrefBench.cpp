// Open time of a file's cross-reference table at two page counts, and the
// rebuild of the same files with their table removed: both should grow
// linearly with the file.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/stream/Stream.h"
#include "engine/core/object/XrefTable.h"
#include "tests/support/PdfTextWriter.h"

namespace {

// pages page objects with a small content stream each; the table is left
// out when withTable is false (the reader then rebuilds).
std::string makeFile(int pages, bool withTable) {
  PdfTextWriter w;
  w.add("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < pages; ++i)
    kids += std::to_string(3 + 2 * i) + " 0 R ";
  w.add("<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [" + kids + "] >>");
  for (int i = 0; i < pages; ++i) {
    w.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(4 + 2 * i) + " 0 R >>");
    w.add("<< /Length 15 >>\nstream\n0 0 m 10 10 l S\nendstream");
  }
  return w.finish(withTable);
}

void openTable(benchmark::State& state, bool withTable) {
  std::string file = makeFile((int)state.range(0), withTable);
  for (auto _ : state) {
    MemStream str(reinterpret_cast<const uint8_t*>(file.data()), 0, (int64_t)file.size(), nullptr);
    XrefTable xref(&str);
    PdfObject root;
    xref.fetch(xref.rootNum(), xref.rootGen(), &root);
    if (!root.isDict() || xref.wasRebuilt() == withTable)
      state.SkipWithError("the file did not open as expected");
    root.release();
  }
  state.counters["bytes"] = (double)file.size();
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)file.size());
}

void BM_OpenWithTable(benchmark::State& state) { openTable(state, true); }
void BM_Rebuild(benchmark::State& state) { openTable(state, false); }

BENCHMARK(BM_OpenWithTable)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rebuild)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
