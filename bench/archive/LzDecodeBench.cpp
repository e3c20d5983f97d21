// LZ decoding throughput of the archive reader, side by side with zlib's
// inflate of the same content in the same run, and the memory an open
// handle holds while it tests an entry.
//
// Both sides verify a checksum over the whole output: ours the entry's
// CRC-32 (always computed while testing), zlib's uncompress() the zlib
// wrapper's Adler-32, and the gzip variant the gzip wrapper's CRC-32, the
// same checksum as ours. Ours also opens the archive, reads the packed bytes
// from a file (in the page cache) and allocates its 4 MB window on every
// iteration; zlib inflates from memory into a buffer made once.
//
// Argument 0 is text-like content, 1 binary-like content, 2 this program's
// own executable file (real machine code and data; it changes from build to
// build, so compare its figures within one run only).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "archive/ArchiveApi.h"
#include "bench/archive/ArchiveBenchSupport.h"
#include "tools/arcpack/ArchiveWriter.h"

namespace {

constexpr size_t kContentSize = 8u << 20;

// Prose-like text: a vocabulary of 3000 made-up words used with Zipf-like
// frequencies, sentences, punctuation, line breaks and some numbers.
std::vector<uint8_t> makeText() {
  std::mt19937 rng(42);
  std::vector<std::string> vocab;
  for (int i = 0; i < 3000; ++i) {
    std::string w;
    size_t len = 2 + rng() % 9;
    for (size_t k = 0; k < len; ++k) w += k % 2 ? "aeiouy"[rng() % 6] : char('a' + rng() % 26);
    vocab.push_back(w);
  }
  std::vector<double> weights(vocab.size());
  for (size_t i = 0; i < weights.size(); ++i) weights[i] = 1.0 / double(i + 1);
  std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
  std::vector<uint8_t> out;
  size_t column = 0;
  bool capital = true;
  while (out.size() < kContentSize) {
    std::string w = rng() % 40 == 0 ? std::to_string(rng() % 100000) : vocab[pick(rng)];
    if (capital) w[0] = char(std::toupper(static_cast<unsigned char>(w[0])));
    capital = false;
    uint32_t r = rng() % 100;
    if (r < 6) {
      w += ".";
      capital = true;
    } else if (r < 11) {
      w += ",";
    }
    column += w.size() + 1;
    w += column > 72 ? "\n" : " ";
    if (column > 72) column = 0;
    out.insert(out.end(), w.begin(), w.end());
  }
  out.resize(kContentSize);
  return out;
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Executable-like bytes: code made of instruction patterns with addresses
// and small immediates, tables of records with rising ids and smooth
// values, and zero padding to alignment. Patterns and addresses recur
// anywhere in the content, so many short matches reach far back: harder on
// the caches than real executables, whose repeats are more local.
std::vector<uint8_t> makeBinary() {
  std::mt19937 rng(7);
  std::vector<std::vector<uint8_t>> patterns;
  for (int i = 0; i < 400; ++i) {
    std::vector<uint8_t> p(1 + rng() % 4);
    for (auto& b : p) b = uint8_t(rng() % 3 == 0 ? 0x40 + rng() % 16 : rng());
    patterns.push_back(p);
  }
  std::vector<uint32_t> addresses;
  for (int i = 0; i < 600; ++i) addresses.push_back(0x401000 + (rng() % 0x40000) * 4);
  std::vector<double> weights(patterns.size());
  for (size_t i = 0; i < weights.size(); ++i) weights[i] = 1.0 / double(i + 1);
  std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
  std::vector<uint8_t> out;
  uint32_t id = 1000;
  double phase = 0;
  while (out.size() < kContentSize) {
    if (rng() % 4 != 0) {
      // A function: instructions, then padding to 16 bytes.
      size_t n = 20 + rng() % 200;
      for (size_t i = 0; i < n; ++i) {
        const std::vector<uint8_t>& p = patterns[pick(rng)];
        out.insert(out.end(), p.begin(), p.end());
        uint32_t r = rng() % 8;
        if (r < 3)
          put32(out, addresses[rng() % addresses.size()]);
        else if (r < 5)
          out.push_back(uint8_t(rng() % 32 * 4));
      }
      out.push_back(0xC3);
      while (out.size() % 16) out.push_back(0xCC);
    } else {
      // A table of records: id, kind, flags, value.
      size_t n = 16 + rng() % 256;
      for (size_t i = 0; i < n; ++i) {
        id += 1 + rng() % 3;
        put32(out, id);
        out.push_back(uint8_t(rng() % 6));
        out.push_back(uint8_t(rng() % 4 == 0 ? 0x80 : 0));
        out.push_back(0);
        out.push_back(0);
        float v = float(std::sin(phase) * 1000.0);
        phase += 0.01;
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        put32(out, bits);
      }
      while (out.size() % 4096 && rng() % 2) out.push_back(0);
    }
  }
  out.resize(kContentSize);
  return out;
}

std::vector<uint8_t> readOwnExecutable() {
  std::vector<uint8_t> out(kContentSize);
  FILE* f = std::fopen("/proc/self/exe", "rb");
  size_t n = f ? std::fread(out.data(), 1, out.size(), f) : 0;
  if (f) std::fclose(f);
  out.resize(n);
  return out;
}

const std::vector<uint8_t>& content(int kind) {
  static const std::vector<uint8_t> text = makeText();
  static const std::vector<uint8_t> binary = makeBinary();
  static const std::vector<uint8_t> executable = readOwnExecutable();
  return kind == 0 ? text : kind == 1 ? binary : executable;
}

struct Packed {
  std::string archivePath;
  size_t archiveSize = 0;
  std::vector<uint8_t> zlib, gzip;
};

const Packed& packed(int kind) {
  static Packed p[3];
  Packed& r = p[kind];
  if (r.archivePath.empty()) {
    const std::vector<uint8_t>& c = content(kind);
    r.archivePath =
        (std::filesystem::temp_directory_path() / ("archive_lz_bench_" + std::to_string(kind) + ".zpa")).string();
    arcpack::ArchiveWriter w;
    w.addFile("content.bin", c);
    r.archiveSize = w.finish().size();
    w.writeTo(r.archivePath);
    for (int wrapper : {MAX_WBITS, MAX_WBITS + 16}) {
      z_stream z{};
      deflateInit2(&z, 6, Z_DEFLATED, wrapper, 8, Z_DEFAULT_STRATEGY);
      std::vector<uint8_t> out(deflateBound(&z, uLong(c.size())));
      z.next_in = const_cast<Bytef*>(c.data());
      z.avail_in = uInt(c.size());
      z.next_out = out.data();
      z.avail_out = uInt(out.size());
      deflate(&z, Z_FINISH);
      out.resize(z.total_out);
      deflateEnd(&z);
      (wrapper == MAX_WBITS ? r.zlib : r.gzip) = out;
    }
  }
  return r;
}

void report(benchmark::State& state, size_t packedSize) {
  size_t n = content(int(state.range(0))).size();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
  state.counters["ratio"] = double(n) / double(packedSize);
}

// Tests the entry through the handle interface: open, decode, CRC-32, close.
void BM_ArchiveLzDecode(benchmark::State& state) {
  const Packed& p = packed(int(state.range(0)));
  for (auto _ : state) {
    if (!archbench::testFirstEntry(p.archivePath)) state.SkipWithError("decoding failed");
  }
  report(state, p.archiveSize);
}
BENCHMARK(BM_ArchiveLzDecode)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void inflateAll(benchmark::State& state, const std::vector<uint8_t>& in, int wrapper) {
  std::vector<uint8_t> out(content(int(state.range(0))).size());
  for (auto _ : state) {
    z_stream z{};
    inflateInit2(&z, wrapper);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = uInt(in.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    int r = inflate(&z, Z_FINISH);  // checks the wrapper's checksum at the end
    inflateEnd(&z);
    if (r != Z_STREAM_END || z.total_out != out.size()) state.SkipWithError("inflate failed");
    benchmark::DoNotOptimize(out.data());
  }
  report(state, in.size());
}

// zlib wrapper: Adler-32 checked.
void BM_ZlibInflate(benchmark::State& state) { inflateAll(state, packed(int(state.range(0))).zlib, MAX_WBITS); }
BENCHMARK(BM_ZlibInflate)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// gzip wrapper: CRC-32 checked, as ours.
void BM_ZlibInflateGzip(benchmark::State& state) {
  inflateAll(state, packed(int(state.range(0))).gzip, MAX_WBITS + 16);
}
BENCHMARK(BM_ZlibInflateGzip)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Peak heap of one open handle testing the entry (window, input buffer,
// tables), large blocks from mmap included.
size_t heapInUse() {
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

size_t gHigh = 0;

void BM_HandlePeakMemory(benchmark::State& state) {
  const Packed& p = packed(int(state.range(0)));
  size_t peak = 0;
  for (auto _ : state) {
    size_t before = heapInUse();
    ArchiveOpenRecord rec{};
    rec.archiveName = p.archivePath.c_str();
    rec.openMode = 1;
    ArchiveHandle* h = openArchive(&rec);
    gHigh = 0;
    setArchiveDataCallback(
        h,
        [](uint32_t, intptr_t, intptr_t, intptr_t) -> int32_t {
          gHigh = std::max(gHigh, heapInUse());
          return 0;
        },
        0);
    ArchiveEntryHeader e;
    readNextArchiveEntry(h, &e);
    extractArchiveEntry(h, 1, nullptr, nullptr);
    closeArchive(h);
    if (gHigh > before) peak = std::max(peak, gHigh - before);
  }
  state.counters["peak_bytes_per_handle"] = double(peak);
}
BENCHMARK(BM_HandlePeakMemory)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
