// One 3000 x 3000 RGB image (Flate) printed as PostScript at each level
// code, the output counted and thrown away: time per page and output
// bytes. BM_PrintTinyHugeImage: a grey image of 32768 x 32768 samples
// whose stream holds 16 bytes (a 700-byte document) over a 200-point page.
// BM_PrintNestedForms: nested forms that multiply a page, a 2000 x 2000
// RGB image placed 10,000 times through four levels of forms (its page
// printed as a picture). The fixtures are written at start-up. ps-images-vs-ps2write.sh
// times the same page as whole processes (peak memory too) beside
// gs -sDEVICE=ps2write.
//   bench_ps_images [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/front/BenchPdfFile.h"
#include "engine/core/textmap/EngineSettings.h"
#include "engine/front/PDFFile.h"

namespace {

constexpr int kSide = 3000;

// A photograph-like picture: smooth gradients, a few hard edges and a
// little noise, so neither Flate nor run-length finds it trivial.
std::vector<uint8_t> picture() {
  std::vector<uint8_t> rgb((size_t)kSide * kSide * 3);
  uint32_t seed = 12345;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int noise = (int)((seed >> 16) & 7) - 4;
      const bool disc = (x - 1500) * (x - 1500) + (y - 1200) * (y - 1200) < 700 * 700;
      int r = x * 255 / kSide, g = y * 255 / kSide, b = disc ? 200 : (x + y) * 255 / (2 * kSide);
      if ((x / 300 + y / 300) % 7 == 0) r = 255 - r;
      uint8_t* p = &rgb[((size_t)y * kSide + x) * 3];
      p[0] = (uint8_t)std::min(255, std::max(0, r + noise));
      p[1] = (uint8_t)std::min(255, std::max(0, g + noise));
      p[2] = (uint8_t)std::min(255, std::max(0, b + noise));
    }
  }
  return rgb;
}

using benchpdf::writePdf;

std::string streamObject(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

std::string flate(const std::vector<uint8_t>& data) {
  uLongf zlen = compressBound((uLong)data.size());
  std::string z(zlen, '\0');
  if (compress2(reinterpret_cast<Bytef*>(&z[0]), &zlen, data.data(), (uLong)data.size(), 6) != Z_OK) std::abort();
  z.resize(zlen);
  return z;
}

std::string writeFixture() {
  const std::string content = "q 576 0 0 576 18 18 cm /Im1 Do Q\n";
  return writePdf("/tmp/pg_ps_image_benchXXXXXX",
                  {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 612] /Resources << /XObject << /Im1 5 0 R >> >> "
                   "/Contents 4 0 R >>",
                   streamObject("", content),
                   streamObject("/Type /XObject /Subtype /Image /Width " + std::to_string(kSide) + " /Height " +
                                    std::to_string(kSide) +
                                    " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode",
                                flate(picture()))});
}

// The fixture its maker writes, once, removed at exit (registered after
// the path is made, so it runs before the path is destroyed).
template <std::string (*Make)()>
const std::string& fixtureOf() {
  static const std::string path = Make();
  static const bool removeAtExit = [] { return std::atexit([] { std::remove(path.c_str()); }) == 0; }();
  (void)removeAtExit;
  return path;
}

int countBytes(void* data, const char*, int count) {
  *static_cast<int64_t*>(data) += count;
  return count;
}

// Prints the one page of the document on paper of its size at the level
// code state.range(0), as often as the benchmark asks.
void printPage(benchmark::State& state, const std::string& path, int side) {
  EngineSettings settings;
  theEngineSettings = &settings;
  settings.setPsLevel((int)state.range(0));
  settings.setPrintPaperWidth(side);
  settings.setPrintPaperHeight(side);
  PDFFile file;
  if (!file.open(path.c_str(), nullptr, nullptr)) {
    state.SkipWithError("cannot open the fixture");
    theEngineSettings = nullptr;
    return;
  }
  int64_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    if (!file.beginPrint(countBytes, &bytes, 1, 1, 0, 0, 0, 0, 0, 0, false) ||
        !file.printPage(1, 0, 72, 72, 0, 0, side, side, 0, 0, true) || !file.endPrint()) {
      state.SkipWithError("the page was not printed");
      break;
    }
  }
  state.counters["output_MB"] = (double)bytes / 1e6;
  theEngineSettings = nullptr;
}

// Argument: the level code (0 level 1 ... 5 level 3 separable).
void BM_PrintImagePage(benchmark::State& state) { printPage(state, fixtureOf<writeFixture>(), 612); }

std::string writeTinyHugeFixture() {
  return writePdf("/tmp/pg_ps_tiny_hugeXXXXXX",
                  {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /Im 5 0 R >> >> "
                   "/Contents 4 0 R >>",
                   streamObject("", "q 200 0 0 200 0 0 cm /Im Do Q"),
                   streamObject("/Type /XObject /Subtype /Image /Width 32768 /Height 32768 /ColorSpace /DeviceGray "
                                "/BitsPerComponent 8",
                                "0123456789abcdef")});
}

// The page draws F1 at half size, F1 to F4 each draw the next ten times
// at 0.3 of their size, F5 draws the image ten times.
std::string writeNestedFormsFixture() {
  std::vector<uint8_t> rgb((size_t)2000 * 2000 * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = (uint8_t)i;
  auto form = [](const std::string& inner, const std::string& name) {
    std::string c;
    for (int i = 0; i < 10; ++i)
      c += "q 0.3 0 0 0.3 " + std::to_string(i * 10) + " " + std::to_string(i * 10) + " cm /" + name + " Do Q ";
    return streamObject("/Type /XObject /Subtype /Form /BBox [0 0 1000 1000] /Resources << /XObject << /" + name +
                            " " + inner + " >> >>",
                        c);
  };
  return writePdf("/tmp/pg_ps_nested_formsXXXXXX",
                  {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /F1 5 0 R >> >> "
                   "/Contents 4 0 R >>",
                   streamObject("", "q 0.5 0 0 0.5 0 0 cm /F1 Do Q"), form("6 0 R", "F2"), form("7 0 R", "F3"),
                   form("8 0 R", "F4"), form("9 0 R", "Im"),
                   streamObject("/Type /XObject /Subtype /Image /Width 2000 /Height 2000 /ColorSpace /DeviceRGB "
                                "/BitsPerComponent 8 /Filter /FlateDecode",
                                flate(rgb))});
}

// Argument: the level code.
void BM_PrintTinyHugeImage(benchmark::State& state) { printPage(state, fixtureOf<writeTinyHugeFixture>(), 200); }

// Argument: the level code.
void BM_PrintNestedForms(benchmark::State& state) { printPage(state, fixtureOf<writeNestedFormsFixture>(), 612); }

}  // namespace

BENCHMARK(BM_PrintNestedForms)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_PrintTinyHugeImage)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_PrintImagePage)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
