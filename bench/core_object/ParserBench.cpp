// Objects per second when the parser reads a large page content stream, the
// way the content interpreter does (no streams, no cross-reference table).
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/object/PdfObject.h"
#include "engine/core/object/PdfParser.h"
#include "engine/core/object/PdfTokenizer.h"
#include "engine/core/stream/Stream.h"

namespace {

// About 4 MB of typical content: text, paths, colours, arrays, names.
const std::string& contentStream() {
  static const std::string text = [] {
    std::string s;
    for (int i = 0; s.size() < (4u << 20); ++i) {
      s += "q 1 0 0 1 " + std::to_string(i % 600) + ".25 " + std::to_string(700 - i % 700) + " cm\n";
      s += "BT /F1 11.5 Tf 0 0 0 rg 14.2 TL [(Hello, wor) -20 (ld \\(page\\)) 12.5 (text)] TJ T* "
           "<48656c6c6f> Tj ET\n";
      s += "0.5 0.25 0.75 RG 2 w 10 10 m 100.5 10 l 100.5 -80 l h S\n";
      s += "/GS1 gs /Im1 Do << /MCID " + std::to_string(i) + " >> BDC EMC Q\n";
    }
    return s;
  }();
  return text;
}

void BM_ParseContentStream(benchmark::State& state) {
  const std::string& text = contentStream();
  int64_t objects = 0;
  for (auto _ : state) {
    Stream* s = new MemStream(reinterpret_cast<const uint8_t*>(text.data()), 0, static_cast<int64_t>(text.size()), nullptr);
    PdfParser parser(nullptr, new PdfTokenizer(nullptr, s), false);
    for (;;) {
      PdfObject o;
      parser.readObject(&o);
      bool end = o.isEOF();
      o.release();
      if (end) break;
      ++objects;
    }
  }
  state.counters["objects/s"] = benchmark::Counter(static_cast<double>(objects), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseContentStream)->Unit(benchmark::kMillisecond);

}  // namespace
