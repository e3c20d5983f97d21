// Our Flate decoder next to zlib's inflate on the same data, read in blocks
// of 4096 bytes. Inputs are made in the program: a content-stream-like text
// and an image-like binary, about 8 MB each before compression, and a 16 KiB
// piece of the text, where setting up the decoder and its code tables counts
// (font programs and content streams are mostly that small).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/core/stream/FlateStream.h"

namespace {

using Bytes = std::vector<uint8_t>;
const size_t kSize = 8 << 20;
const int kBlock = 4096;

Bytes makeText() {
  std::mt19937 rng(1);
  static const char* ops[] = {"BT", "ET", "Tf", "Tj", "TJ", "Td", "re", "f", "q", "Q", "cm", "m", "l", "S", "gs"};
  std::string s;
  char num[32];
  while (s.size() < kSize) {
    int n = int(rng() % 4);
    for (int i = 0; i < n; ++i) {
      std::snprintf(num, sizeof num, "%d.%02d ", int(rng() % 800), int(rng() % 100));
      s += num;
    }
    if (rng() % 5 == 0) s += "(Some text of the page " + std::to_string(rng() % 50) + ") ";
    s += ops[rng() % 15];
    s += '\n';
  }
  s.resize(kSize);
  return Bytes(s.begin(), s.end());
}

Bytes makeBinary() {
  // Smooth image rows with noise: what scanned and rendered images look like.
  std::mt19937 rng(2);
  Bytes b(kSize);
  const size_t width = 3 * 1024;
  for (size_t i = 0; i < kSize; ++i) {
    int left = i >= 3 ? b[i - 3] : 128;
    int up = i >= width ? b[i - width] : 128;
    int v = (left + up) / 2 + int(rng() % 9) - 4;
    b[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
  }
  return b;
}

Bytes compress(const Bytes& in) {
  uLongf len = compressBound(uLong(in.size()));
  Bytes out(len);
  if (compress2(out.data(), &len, in.data(), uLong(in.size()), 6) != Z_OK) std::abort();
  out.resize(len);
  return out;
}

struct Data {
  Bytes plain, packed;
};

const Data& data(int which) {
  static const Data text{makeText(), {}};
  static const Data binary{makeBinary(), {}};
  static Data textZ{text.plain, compress(text.plain)};
  static Data binaryZ{binary.plain, compress(binary.plain)};
  static const Bytes piece(text.plain.begin(), text.plain.begin() + 16384);
  static Data smallZ{piece, compress(piece)};
  return which == 0 ? textZ : which == 1 ? binaryZ : smallZ;
}

void BM_OurFlate(benchmark::State& state) {
  const Data& d = data(int(state.range(0)));
  uint8_t buf[kBlock];
  size_t total = 0;
  for (auto _ : state) {
    FlateStream s(new MemStream(d.packed.data(), 0, int64_t(d.packed.size()), nullptr), 1, 1, 1, 8);
    s.rewind();
    total = 0;
    int got;
    while ((got = s.readBlock(buf, kBlock)) > 0) {
      benchmark::DoNotOptimize(buf);
      total += size_t(got);
    }
  }
  if (total != d.plain.size()) state.SkipWithError("wrong output size");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.plain.size()));
  state.SetLabel(state.range(0) == 0 ? "text" : state.range(0) == 1 ? "binary" : "small");
}

void BM_ZlibInflate(benchmark::State& state) {
  const Data& d = data(int(state.range(0)));
  uint8_t buf[kBlock];
  size_t total = 0;
  for (auto _ : state) {
    z_stream z{};
    inflateInit(&z);
    z.next_in = const_cast<uint8_t*>(d.packed.data());
    z.avail_in = uInt(d.packed.size());
    total = 0;
    int rc;
    do {
      z.next_out = buf;
      z.avail_out = kBlock;
      rc = inflate(&z, Z_NO_FLUSH);
      benchmark::DoNotOptimize(buf);
      total += size_t(kBlock - z.avail_out);
    } while (rc == Z_OK);
    inflateEnd(&z);
  }
  if (total != d.plain.size()) state.SkipWithError("wrong output size");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.plain.size()));
  state.SetLabel(state.range(0) == 0 ? "text" : state.range(0) == 1 ? "binary" : "small");
}

}  // namespace

BENCHMARK(BM_OurFlate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OurFlate)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZlibInflate)->Arg(2)->Unit(benchmark::kMicrosecond);
