// LZ decoding throughput of the archive reader, side by side with zlib's
// inflate of the same content in the same run, and the memory an open
// handle holds while it tests an entry.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "archive/ArchiveApi.h"
#include "archive/ArchiveEntryReader.h"
#include "tools/arcpack/ArchiveWriter.h"

namespace {

// Text-like content: words and numbers, compressible about 3:1.
const std::vector<uint8_t>& content() {
  static const std::vector<uint8_t> data = [] {
    static const char* words[] = {"stream ", "object ", "page ", "font\n", "glyph ", "width ", "matrix, ", "dict "};
    std::mt19937 rng(42);
    std::vector<uint8_t> out;
    while (out.size() < (8u << 20)) {
      std::string w = rng() % 5 == 0 ? std::to_string(rng() % 1000000) + " " : words[rng() % 8];
      out.insert(out.end(), w.begin(), w.end());
    }
    return out;
  }();
  return data;
}

const std::string& archivePath() {
  static const std::string path = [] {
    std::string p = (std::filesystem::temp_directory_path() / "archive_lz_bench.zpa").string();
    arcpack::ArchiveWriter w;
    w.addFile("content.bin", content());
    w.writeTo(p);
    return p;
  }();
  return path;
}

const std::vector<uint8_t>& zlibData() {
  static const std::vector<uint8_t> z = [] {
    uLongf n = compressBound(uLong(content().size()));
    std::vector<uint8_t> out(n);
    compress2(out.data(), &n, content().data(), uLong(content().size()), 6);
    out.resize(n);
    return out;
  }();
  return z;
}

int32_t discard(uint32_t, intptr_t, intptr_t, intptr_t) { return 0; }

void BM_ArchiveLzDecode(benchmark::State& state) {
  const std::string& path = archivePath();
  for (auto _ : state) {
    ArchiveOpenRecord rec{};
    rec.archiveName = path.c_str();
    rec.openMode = 1;
    ArchiveHandle* h = openArchive(&rec);
    setArchiveDataCallback(h, discard, 0);
    ArchiveEntryHeader e;
    readNextArchiveEntry(h, &e);
    int32_t r = extractArchiveEntry(h, 1, nullptr, nullptr);
    closeArchive(h);
    if (r != 0) state.SkipWithError("decoding failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(content().size()));
}
BENCHMARK(BM_ArchiveLzDecode)->Unit(benchmark::kMillisecond);

void BM_ZlibInflate(benchmark::State& state) {
  const std::vector<uint8_t>& z = zlibData();
  std::vector<uint8_t> out(content().size());
  for (auto _ : state) {
    uLongf n = uLongf(out.size());
    if (uncompress(out.data(), &n, z.data(), uLong(z.size())) != Z_OK) state.SkipWithError("inflate failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(content().size()));
}
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);

// Peak heap of one open handle testing the entry (window, input buffer, tables).
void BM_HandlePeakMemory(benchmark::State& state) {
  const std::string& path = archivePath();
  size_t peak = 0;
  for (auto _ : state) {
    struct mallinfo2 before = mallinfo2();
    ArchiveOpenRecord rec{};
    rec.archiveName = path.c_str();
    rec.openMode = 1;
    ArchiveHandle* h = openArchive(&rec);
    static size_t high;
    high = 0;
    setArchiveDataCallback(
        h,
        [](uint32_t, intptr_t, intptr_t, intptr_t) -> int32_t {
          size_t now = mallinfo2().uordblks;
          if (now > high) high = now;
          return 0;
        },
        0);
    ArchiveEntryHeader e;
    readNextArchiveEntry(h, &e);
    extractArchiveEntry(h, 1, nullptr, nullptr);
    closeArchive(h);
    if (high > before.uordblks) peak = std::max(peak, high - before.uordblks);
  }
  state.counters["peak_bytes_per_handle"] = double(peak);
}
BENCHMARK(BM_HandlePeakMemory)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
