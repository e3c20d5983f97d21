// Image colour conversion through GfxImageColorTable, in megapixels per second.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/GfxColorSpace.h"
#include "engine/graphics/GfxImageColorTable.h"
#include "tests/graphics/ObjectText.h"

namespace {

// The converted image is 1024 by 256 pixels, 262144 in all; Mpixel/s divides that count per
// iteration by the elapsed time.
constexpr int kWidth = 1024;
constexpr int kHeight = 256;

// Builds the hex string of 256 RGB entries for the Indexed space with hival 255: byte i is (i *
// 37) & 255, so i = 1 gives 25 and i = 7 gives 259 & 255 = 3, written 03.
std::string palette() {
  std::string s = "<";
  const char* hex = "0123456789ABCDEF";
  for (int i = 0; i < 256 * 3; ++i) {
    int v = (i * 37) & 255;
    s += hex[v >> 4];
    s += hex[v & 15];
  }
  return s + ">";
}

// Parses the colour space text, builds the space from it and wraps it in a table of 8 bits per
// component with a null decode array; returns null when the space does not parse.
std::unique_ptr<GfxImageColorTable> makeTable(const std::string& spaceText) {
  PdfObject obj;
  parseObjectText(spaceText, &obj);
  GfxColorSpace* cs = GfxColorSpace::parseObject(&obj);
  obj.release();
  if (!cs) return nullptr;
  return std::unique_ptr<GfxImageColorTable>(
      new GfxImageColorTable(8, static_cast<const std::vector<double>*>(nullptr), cs));
}

void convertImage(benchmark::State& state, const std::string& spaceText) {
  std::unique_ptr<GfxImageColorTable> table = makeTable(spaceText);
  if (!table || !table->isOk()) {
    state.SkipWithError("colour space did not parse");
    return;
  }
  const int comps = table->componentCount();
  std::vector<unsigned char> pixels((size_t)kWidth * kHeight * comps);
  // A fixed-seed linear congruential generator, keeping the top byte, so every run converts the
  // same pixels.
  uint32_t seed = 12345;
  for (unsigned char& b : pixels) {
    seed = seed * 1103515245u + 12345u;
    b = (unsigned char)(seed >> 24);
  }
  std::vector<unsigned char> out((size_t)kWidth * kHeight * 3);
  for (auto _ : state) {
    const unsigned char* p = pixels.data();
    unsigned char* o = out.data();
    for (int i = 0; i < kWidth * kHeight; ++i, p += comps, o += 3) {
      GfxRGBValue rgb;
      table->pixelToRGB(p, rgb);
      // Scales each channel to a byte with rounding: 65536 gives (16711680 + 32768) >> 16 = 255
      // and 32768 gives 8388608 >> 16 = 128.
      o[0] = (unsigned char)((rgb.r * 255 + 32768) >> 16);
      o[1] = (unsigned char)((rgb.g * 255 + 32768) >> 16);
      o[2] = (unsigned char)((rgb.b * 255 + 32768) >> 16);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["Mpixel/s"] =
      benchmark::Counter((double)kWidth * kHeight * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

void BM_ImageRGB(benchmark::State& state) { convertImage(state, "/DeviceRGB"); }
void BM_ImageIndexed(benchmark::State& state) { convertImage(state, "[/Indexed /DeviceRGB 255 " + palette() + "]"); }
void BM_ImageSeparation(benchmark::State& state) {
  // The exponential function with N 1 maps tint t to C0 + t (C1 - C0), here t times C1: t = 0.5
  // gives CMYK 0.05 0.35 0.45 0.025.
  convertImage(state, "[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
                      "/C1 [0.1 0.7 0.9 0.05] /N 1 >>]");
}
void BM_ImageDeviceNCalculator(benchmark::State& state) {
  // Three inks to CMYK: the spot ink adds to magenta and yellow.
  convertImage(state, "[/DeviceN [/Cyan /Magenta /Spot] /DeviceCMYK << /FunctionType 4 /Domain [0 1 0 1 0 1] "
                      "/Range [0 1 0 1 0 1 0 1] >> rawstream ({ dup 0.8 mul 3 1 roll 0.6 mul add exch 0 })]");
}

BENCHMARK(BM_ImageRGB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageIndexed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageSeparation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageDeviceNCalculator)->Unit(benchmark::kMillisecond);

}  // namespace
