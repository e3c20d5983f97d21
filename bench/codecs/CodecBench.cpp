// Decoding speed of the DCT and CCITT decoders in megapixels per second,
// next to the reference tools on the same inputs: a 24-megapixel photo as a
// baseline and as a progressive JPEG (against djpeg), and an A4 page at
// 600 dpi as Group 4 (against libtiff's tiffcp). The inputs are made once
// per run with cjpeg and tiffcp in a temporary folder. The reference tools
// run as processes, so their figures include start-up and writing the
// decoded image to a file; ours only decode to memory. All figures are wall
// time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/core/CCITTFaxStream.h"
#include "engine/core/DCTStream.h"

namespace fs = std::filesystem;

namespace {

// 6000 × 4000 gives 24,000,000 pixels, used both to write the PPM and as the per-iteration pixel
// count behind MP/s.
constexpr int photoWidth = 6000, photoHeight = 4000;
// At 1 bit per pixel a 4960-pixel row takes (4960 + 7) / 8 = 620 bytes in makePage.
constexpr int pageWidth = 4960, pageHeight = 7016;  // A4 at 600 dpi

// An unreadable file gives an empty vector, which makePhoto and makePage treat as failure.
std::vector<uint8_t> readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Success only when the shell reports exit status zero, so a missing tool counts as failure.
bool run(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

// Built once by inputs() on first use; when ok is false every benchmark skips with an error
// instead of timing nothing.
struct Inputs {
  fs::path dir;
  std::vector<uint8_t> baseline, progressive, g4;
  bool ok = false;

  Inputs() {
    // A random suffix gives each run its own folder, so separate runs do not overwrite each
    // other's inputs.
    dir = fs::temp_directory_path() / ("pg-codecs-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    // The && short-circuits, so the page is made only if the photo was.
    ok = makePhoto() && makePage();
  }
  ~Inputs() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing while statics are destroyed at
    // exit.
    fs::remove_all(dir, ec);
  }

  std::string path(const char* name) const { return (dir / name).string(); }

  // Gradients, edges and noise: a photo-like load for the entropy decoder.
  bool makePhoto() {
    std::ofstream out(dir / "photo.ppm", std::ios::binary);
    out << "P6\n" << photoWidth << " " << photoHeight << "\n255\n";
    std::mt19937 rng(3);
    std::vector<uint8_t> row(size_t(photoWidth) * 3);
    for (int y = 0; y < photoHeight; ++y) {
      for (int x = 0; x < photoWidth; ++x) {
        // Noise in [-8, 8] is added to red and subtracted from green; at x = 3000 red is 127 + n,
        // clamped to 0..255 below.
        int n = int(rng() % 17) - 8;
        int r = (x * 255) / photoWidth + n, g = (y * 255) / photoHeight - n;
        // Blue alternates 200 and 40 in 40-pixel checkerboard squares, giving the sharp edges next
        // to smooth gradients.
        int b = ((x / 40 + y / 40) & 1) ? 200 : 40;
        row[size_t(x) * 3] = uint8_t(r < 0 ? 0 : (r > 255 ? 255 : r));
        row[size_t(x) * 3 + 1] = uint8_t(g < 0 ? 0 : (g > 255 ? 255 : g));
        row[size_t(x) * 3 + 2] = uint8_t(b);
      }
      out.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
    }
    out.close();
    // Both JPEGs come from the same PPM at the same quality, so baseline and progressive differ
    // only in scan structure.
    if (!run("cjpeg -quality 85 -outfile " + path("baseline.jpg") + " " + path("photo.ppm")) ||
        !run("cjpeg -quality 85 -progressive -outfile " + path("progressive.jpg") + " " + path("photo.ppm")))
      return false;
    baseline = readFile(dir / "baseline.jpg");
    progressive = readFile(dir / "progressive.jpg");
    return !baseline.empty() && !progressive.empty();
  }

  // Lines of "words" (black blocks of varying width) like a typed page.
  bool makePage() {
    int rowBytes = (pageWidth + 7) / 8;
    std::vector<uint8_t> bits(size_t(rowBytes) * pageHeight, 0);  // 0 = white
    std::mt19937 rng(4);
    // Text lines start at row 300 and repeat every 100 rows, leaving a 300-row bottom margin; each
    // word block is 50 rows tall.
    for (int line = 300; line + 60 < pageHeight - 300; line += 100) {
      int x = 300;
      while (x < pageWidth - 600) {
        int w = 40 + int(rng() % 260);
        for (int y = line; y < line + 50; ++y)
          for (int i = x; i < x + w; ++i)
            if ((i * 7 + y * 3) % 11 != 0) bits[size_t(y) * rowBytes + size_t(i / 8)] |= uint8_t(0x80 >> (i % 8));
        x += w + 30 + int(rng() % 30);
      }
    }
    // Uncompressed little-endian TIFF, 0 = white, one strip.
    std::ofstream out(dir / "page.tif", std::ios::binary);
    // Little-endian writers to match the "II" byte order in the header.
    auto u16 = [&](uint16_t v) { out.put(char(v & 0xFF)).put(char(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(uint16_t(v & 0xFFFF)); u16(uint16_t(v >> 16)); };
    out.write("II*\0", 4);
    // The directory follows the 8-byte header and the pixel data, which is why the strip offset
    // tag below holds 8.
    u32(uint32_t(8 + bits.size()));
    out.write(reinterpret_cast<const char*>(bits.data()), std::streamsize(bits.size()));
    struct Entry { uint16_t tag, type; uint32_t value; };
    // Standard TIFF tags: width, length, 1 bit per sample, no compression, photometric 0 (white is
    // zero), strip offset, 1 sample per pixel, whole height per strip, strip byte count.
    const Entry entries[] = {{256, 4, pageWidth}, {257, 4, pageHeight}, {258, 3, 1}, {259, 3, 1}, {262, 3, 0},
                             {273, 4, 8}, {277, 3, 1}, {278, 4, pageHeight}, {279, 4, uint32_t(bits.size())}};
    u16(uint16_t(std::size(entries)));
    for (const Entry& e : entries) {
      u16(e.tag);
      u16(e.type);
      u32(1);
      // A SHORT value sits in the first two bytes of the 4-byte value field, padded with a zero
      // short.
      if (e.type == 3) {
        u16(uint16_t(e.value));
        u16(0);
      } else {
        u32(e.value);
      }
    }
    // A next-directory offset of zero ends the directory chain.
    u32(0);
    out.close();
    // Rows per strip set to the full height keeps a single strip, so stripOf's one offset and
    // count cover the whole page.
    if (!run("tiffcp -c g4 -r " + std::to_string(pageHeight) + " " + path("page.tif") + " " + path("page-g4.tif")))
      return false;
    // Only the raw Group 4 bytes are kept, since CCITTFaxStream decodes the code stream, not the
    // TIFF container.
    g4 = stripOf(readFile(dir / "page-g4.tif"));
    return !g4.empty();
  }

  // The one strip of a little-endian TIFF as written by tiffcp.
  static std::vector<uint8_t> stripOf(const std::vector<uint8_t>& t) {
    auto rd16 = [&](size_t o) { return uint32_t(t[o] | (t[o + 1] << 8)); };
    auto rd32 = [&](size_t o) { return rd16(o) | (rd16(o + 2) << 16); };
    if (t.size() < 8 || t[0] != 'I') return {};
    size_t ifd = rd32(4);
    uint32_t n = rd16(ifd), offset = 0, count = 0;
    for (uint32_t i = 0; i < n; ++i) {
      size_t e = ifd + 2 + 12 * i;
      // Each value is read from the entry itself: a SHORT from its first two bytes, otherwise a
      // LONG.
      uint32_t v = rd16(e + 2) == 3 ? rd16(e + 8) : rd32(e + 8);
      if (rd16(e) == 273) offset = v;
      if (rd16(e) == 279) count = v;
    }
    // Widened to size_t before adding, so offset + count cannot wrap around in 32 bits.
    if (size_t(offset) + count > t.size()) return {};
    return std::vector<uint8_t>(t.begin() + offset, t.begin() + offset + count);
  }
};

Inputs& inputs() {
  // A function-local static: made on the first benchmark that asks, and its destructor deletes the
  // folder at exit.
  static Inputs in;
  return in;
}

void setRate(benchmark::State& state, double pixels) {
  // kIsIterationInvariantRate multiplies the per-iteration megapixels by the iteration count and
  // divides by elapsed time, giving MP/s.
  state.counters["MP/s"] =
      benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void decodeAll(Stream& s) {
  // One 64 KB buffer shared by all calls; the bytes are read and discarded.
  static std::vector<uint8_t> buf(1 << 16);
  s.rewind();
  while (s.readBlock(buf.data(), int(buf.size())) > 0) {
  }
  s.finish();
}

void BM_DCT(benchmark::State& state, bool progressive) {
  Inputs& in = inputs();
  if (!in.ok) {
    state.SkipWithError("could not make the inputs (cjpeg, tiffcp)");
    return;
  }
  const std::vector<uint8_t>& data = progressive ? in.progressive : in.baseline;
  for (auto _ : state) {
    // A fresh decoder over the in-memory file each iteration, so its setup is timed along with
    // decoding.
    DCTStream s(new MemStream(data.data(), 0, int64_t(data.size()), nullptr), -1);
    decodeAll(s);
  }
  setRate(state, double(photoWidth) * photoHeight);
}

void BM_Tool(benchmark::State& state, const std::string& cmd, double pixels) {
  if (!inputs().ok) {
    state.SkipWithError("could not make the inputs (cjpeg, tiffcp)");
    return;
  }
  for (auto _ : state) {
    // Manual time wraps the whole process, so start-up and writing the output are in the tool's
    // figure.
    auto t0 = std::chrono::steady_clock::now();
    if (!run(cmd)) {
      // Stops at the first failed command rather than timing further failures.
      state.SkipWithError(("failed: " + cmd).c_str());
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  setRate(state, pixels);
}

void BM_G4(benchmark::State& state) {
  Inputs& in = inputs();
  if (!in.ok) {
    state.SkipWithError("could not make the inputs (cjpeg, tiffcp)");
    return;
  }
  for (auto _ : state) {
    CCITTFaxStream s(new MemStream(in.g4.data(), 0, int64_t(in.g4.size()), nullptr), -1, false, false,
                     pageWidth, pageHeight, true, false);
    decodeAll(s);
  }
  setRate(state, double(pageWidth) * pageHeight);
}

void registerAll() {
  double photo = double(photoWidth) * photoHeight, page = double(pageWidth) * pageHeight;
  // Wall time for ours, to be comparable with the tools' manually measured wall time.
  benchmark::RegisterBenchmark("DCT/baseline/ours", BM_DCT, false)->UseRealTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("DCT/baseline/djpeg", [photo](benchmark::State& st) {
    BM_Tool(st, "djpeg -outfile /dev/null " + inputs().path("baseline.jpg"), photo);
  })->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("DCT/progressive/ours", BM_DCT, true)->UseRealTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("DCT/progressive/djpeg", [photo](benchmark::State& st) {
    BM_Tool(st, "djpeg -outfile /dev/null " + inputs().path("progressive.jpg"), photo);
  })->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("G4/A4-600dpi/ours", BM_G4)->UseRealTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("G4/A4-600dpi/tiffcp", [page](benchmark::State& st) {
    // tiffcp decodes the Group 4 strip and writes it uncompressed, so its figure includes writing
    // page-out.tif.
    BM_Tool(st, "tiffcp -c none " + inputs().path("page-g4.tif") + " " + inputs().path("page-out.tif"), page);
  })->UseManualTime()->Unit(benchmark::kMillisecond);
}

// Calling registerAll during static initialisation registers the benchmarks before the benchmark
// runner starts.
const bool registered = (registerAll(), true);

}  // namespace
