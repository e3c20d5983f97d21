// PPMd decoding throughput of the archive reader: text-like content packed by
// our PPMd encoder (order 6, 8 MB of model memory) and tested through the
// handle interface, beside the same content as LZ for comparison.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "archive/ArchiveApi.h"
#include "bench/archive/ArchiveBenchSupport.h"
#include "tools/arcpack/ArchiveWriter.h"

namespace {

// Text-like content: words and numbers, as in the LZ benchmark.
const std::vector<uint8_t>& content() {
  static const std::vector<uint8_t> data = [] {
    static const char* words[] = {"stream ", "object ", "page ", "font\n", "glyph ", "width ", "matrix, ", "dict "};
    std::mt19937 rng(42);
    std::vector<uint8_t> out;
    while (out.size() < (4u << 20)) {
      std::string w = rng() % 5 == 0 ? std::to_string(rng() % 1000000) + " " : words[rng() % 8];
      out.insert(out.end(), w.begin(), w.end());
    }
    return out;
  }();
  return data;
}

std::string makeArchive(const char* name, arcpack::ArchiveWriter::Method method) {
  std::string p = (std::filesystem::temp_directory_path() / name).string();
  arcpack::ArchiveWriter w;
  arcpack::PpmdBlockOptions o;
  o.order = 6;
  o.megabytes = 8;
  w.setPpmdOptions(o);
  w.addFile("content.bin", content(), method);
  w.writeTo(p);
  return p;
}

void testEntry(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    if (!archbench::testFirstEntry(path)) state.SkipWithError("decoding failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(content().size()));
}

void BM_ArchivePpmdDecode(benchmark::State& state) {
  static const std::string path = makeArchive("archive_ppmd_bench.zpa", arcpack::ArchiveWriter::Method::Ppmd);
  testEntry(state, path);
}
BENCHMARK(BM_ArchivePpmdDecode)->Unit(benchmark::kMillisecond);

void BM_ArchiveLzDecodeSameContent(benchmark::State& state) {
  static const std::string path = makeArchive("archive_ppmd_bench_lz.zpa", arcpack::ArchiveWriter::Method::Lz);
  testEntry(state, path);
}
BENCHMARK(BM_ArchiveLzDecodeSameContent)->Unit(benchmark::kMillisecond);

}  // namespace
