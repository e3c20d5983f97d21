// Open time of a file's cross-reference table at two page counts, and the
// rebuild of the same files with their table removed: both should grow
// linearly with the file. Fetches that go round several object streams in
// turn: while they fit the table's parsed streams each stream is parsed once,
// beyond that every fetch parses one again.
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

// streams object streams of 50 font-like dictionaries each (numbers 1000 +
// 50 k + i); no table, so the rebuild indexes them.
std::string makeObjectStreamFile(int streams) {
  PdfTextWriter w;
  w.add("<< /Type /Catalog /Pages 2 0 R >>");
  w.add("<< /Type /Pages /Count 0 /Kids [] >>");
  for (int k = 0; k < streams; ++k) {
    std::string head, body;
    for (int i = 0; i < 50; ++i) {
      head += std::to_string(1000 + 50 * k + i) + " " + std::to_string(body.size()) + " ";
      body += "<< /Type /Font /Subtype /Type1 /BaseFont /F" + std::to_string(i) +
              " /FirstChar 32 /LastChar 126 /Widths [" + std::string(95 * 4, '5') + "] >>\n";
    }
    head += "\n";
    std::string data = head + body;
    w.add("<< /Type /ObjStm /N 50 /First " + std::to_string(head.size()) + " /Length " + std::to_string(data.size()) +
          " >>\nstream\n" + data + "\nendstream");
  }
  return w.finish(false);
}

void BM_FetchAcrossObjectStreams(benchmark::State& state) {
  const int streams = (int)state.range(0);
  std::string file = makeObjectStreamFile(streams);
  MemStream str(reinterpret_cast<const uint8_t*>(file.data()), 0, (int64_t)file.size(), nullptr);
  XrefTable xref(&str);
  int i = 0;
  for (auto _ : state) {
    for (int k = 0; k < streams; ++k) {
      PdfObject o;
      xref.fetch(1000 + 50 * k + i, 0, &o);
      if (!o.isDict()) state.SkipWithError("a compressed object did not read");
      o.release();
    }
    i = (i + 1) % 50;
  }
  state.SetItemsProcessed((int64_t)state.iterations() * streams);
}

BENCHMARK(BM_FetchAcrossObjectStreams)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenWithTable)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rebuild)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
