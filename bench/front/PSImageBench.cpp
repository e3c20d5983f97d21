// One 3000 x 3000 RGB image (Flate) printed as PostScript at each level
// code, the output counted and thrown away: time per page and output
// bytes. BM_PrintTinyHugeImage: a grey image of 32768 x 32768 samples
// whose stream holds 16 bytes (a 700-byte document) over a 200-point page. The fixture is written at start-up. ps-images-vs-ps2write.sh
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

std::string writeFixture() {
  const std::vector<uint8_t> rgb = picture();
  uLongf zlen = compressBound((uLong)rgb.size());
  std::vector<uint8_t> z(zlen);
  if (compress2(z.data(), &zlen, rgb.data(), (uLong)rgb.size(), 6) != Z_OK) std::abort();
  char name[] = "/tmp/pg_ps_image_benchXXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) std::abort();
  FILE* f = fdopen(fd, "wb");
  std::vector<long> offsets;
  std::string head = "%PDF-1.4\n";
  fwrite(head.data(), 1, head.size(), f);
  auto obj = [&](const std::string& body) {
    offsets.push_back(ftell(f));
    fprintf(f, "%d 0 obj\n%s\nendobj\n", (int)offsets.size(), body.c_str());
  };
  obj("<< /Type /Catalog /Pages 2 0 R >>");
  obj("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  obj("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 612] /Resources << /XObject << /Im1 5 0 R >> >> "
      "/Contents 4 0 R >>");
  const std::string content = "q 576 0 0 576 18 18 cm /Im1 Do Q\n";
  obj("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
  offsets.push_back(ftell(f));
  fprintf(f,
          "5 0 obj\n<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
          "/BitsPerComponent 8 /Filter /FlateDecode /Length %lu >>\nstream\n",
          kSide, kSide, (unsigned long)zlen);
  fwrite(z.data(), 1, zlen, f);
  fputs("\nendstream\nendobj\n", f);
  const long xref = ftell(f);
  fprintf(f, "xref\n0 %d\n0000000000 65535 f \n", (int)offsets.size() + 1);
  for (long o : offsets) fprintf(f, "%010ld 00000 n \n", o);
  fprintf(f, "trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%ld\n%%%%EOF\n", (int)offsets.size() + 1, xref);
  fclose(f);
  return name;
}

const std::string& fixture() {
  static const std::string path = [] {
    std::string p = writeFixture();
    std::atexit([] { std::remove(fixture().c_str()); });
    return p;
  }();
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
void BM_PrintImagePage(benchmark::State& state) { printPage(state, fixture(), 612); }

std::string writeTinyHugeFixture() {
  char name[] = "/tmp/pg_ps_tiny_hugeXXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) std::abort();
  FILE* f = fdopen(fd, "wb");
  std::vector<long> offsets;
  fputs("%PDF-1.4\n", f);
  auto obj = [&](const std::string& body) {
    offsets.push_back(ftell(f));
    fprintf(f, "%d 0 obj\n%s\nendobj\n", (int)offsets.size(), body.c_str());
  };
  const std::string content = "q 200 0 0 200 0 0 cm /Im Do Q";
  obj("<< /Type /Catalog /Pages 2 0 R >>");
  obj("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  obj("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /Im 5 0 R >> >> "
      "/Contents 4 0 R >>");
  obj("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  obj("<< /Type /XObject /Subtype /Image /Width 32768 /Height 32768 /ColorSpace /DeviceGray /BitsPerComponent 8 "
      "/Length 16 >>\nstream\n0123456789abcdef\nendstream");
  const long xref = ftell(f);
  fprintf(f, "xref\n0 %d\n0000000000 65535 f \n", (int)offsets.size() + 1);
  for (long o : offsets) fprintf(f, "%010ld 00000 n \n", o);
  fprintf(f, "trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%ld\n%%%%EOF\n", (int)offsets.size() + 1, xref);
  fclose(f);
  return name;
}

// Argument: the level code.
void BM_PrintTinyHugeImage(benchmark::State& state) {
  static const std::string path = [] {
    std::string p = writeTinyHugeFixture();
    std::atexit([] { std::remove(path.c_str()); });
    return p;
  }();
  printPage(state, path, 200);
}

}  // namespace

BENCHMARK(BM_PrintTinyHugeImage)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_PrintImagePage)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
