// Pages per second of text extraction over a long text document written in
// memory (100 pages of two-column Times text, about 900 words a page):
// the text export to a file (content order) and the reading order of the
// kept text device, with the process's peak resident memory.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/core/textmap/EngineSettings.h"
#include "engine/front/PDFFile.h"
#include "engine/output/TextPageModel.h"
#include "tests/support/PdfTextWriter.h"

namespace {

constexpr int pageCount = 100;

// ru_maxrss is the process's high-water mark, not current use, so it never falls. A later
// benchmark reports at least the peak reached by any earlier one.
double peakRssKb() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return (double)ru.ru_maxrss;
}

// Objects are numbered in the order they are added: 1 the catalog and 2 the page tree. Each page p
// gets object 3 + 2p, with its content at 4 + 2p. The font comes last. For example, page 0 is
// object 3 with content 4, and page 99 is object 201 with content 202.
std::string longDocument() {
  static const char* words[] = {"text", "extraction", "groups", "glyphs", "into", "words", "and", "lines",
                                "blocks", "flows", "reading", "order", "follows", "the", "columns", "page"};
  PdfTextWriter w;
  w.add("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int p = 0; p < pageCount; ++p) kids += std::to_string(3 + 2 * p) + " 0 R ";
  w.add("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageCount) + " >>");
  // With 100 pages the font is object 203, the number the font added last will receive.
  const int font = 3 + 2 * pageCount;
  // A fixed seed for this linear congruential step gives the same text on every run. (seed >> 16)
  // % 16 picks one of the 16 words.
  unsigned seed = 1;
  for (int p = 0; p < pageCount; ++p) {
    std::string content = "BT /F1 9 Tf 11 TL ";
    for (int col = 0; col < 2; ++col) {
      // Tm sets an absolute origin, so the second column starts again at the top, at x 320, y 800.
      // T* then steps down by the 11-unit leading, and the 66th line sits at 800 - 65 * 11 = 85.
      // That makes two columns of 66 lines of 7 words, or 924 words a page.
      content += "1 0 0 1 " + std::to_string(50 + col * 270) + " 800 Tm ";
      for (int line = 0; line < 66; ++line) {
        std::string text;
        for (int k = 0; k < 7; ++k) {
          seed = seed * 1103515245u + 12345u;
          text += std::string(k ? " " : "") + words[(seed >> 16) % 16];
        }
        content += "(" + text + ") Tj T* ";
      }
    }
    content += "ET";
    w.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents " + std::to_string(4 + 2 * p) +
          " 0 R /Resources << /Font << /F1 " + std::to_string(font) + " 0 R >> >> >>");
    w.add("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>");
  std::string path = (std::filesystem::temp_directory_path() / "pagora-bench-textout.pdf").string();
  std::ofstream(path, std::ios::binary) << w.finish();
  return path;
}

// One page of a million glyphs of a 1-point font (1,000 rows of 1,000): the
// small-glyph limit and the word budget keep it bounded.
std::string tinyGlyphPage() {
  PdfTextWriter w;
  w.add("<< /Type /Catalog /Pages 2 0 R >>");
  w.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R "
        ">> >> >>");
  std::string row(1000, 'i');
  // The ' operator moves to the next line before showing, so the first row is drawn at 819.2 and
  // the thousandth at 820 - 1000 * 0.8 = 20.
  std::string content = "BT /F1 1 Tf 0.8 TL 20 820 Td ";
  for (int r = 0; r < 1000; ++r) content += "(" + row + ") ' ";
  content += "ET";
  w.add("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  std::string path = (std::filesystem::temp_directory_path() / "pagora-bench-tiny-glyphs.pdf").string();
  std::ofstream(path, std::ios::binary) << w.finish();
  return path;
}

struct Setup {
  // The global settings pointer is set before either document is built or opened. Setup owns the
  // object while the global only points at it. As a function-local static, setup() builds both
  // files once, on first use.
  Setup() : settings(new EngineSettings()) {
    theEngineSettings = settings.get();
    path = longDocument();
    tinyPath = tinyGlyphPage();
  }
  std::unique_ptr<EngineSettings> settings;
  std::string path, tinyPath;
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_TextExport(benchmark::State& state) {
  PDFFile file;
  if (!file.open(setup().path.c_str(), nullptr, nullptr)) {
    state.SkipWithError("cannot open the document");
    return;
  }
  std::string out = (std::filesystem::temp_directory_path() / "pagora-bench-textout.txt").string();
  for (auto _ : state) {
    // A nonzero return from the export is treated as failure and stops the benchmark.
    if (file.exportPages(out.c_str(), PDFFile::exportKindText, 1, pageCount, nullptr, nullptr, nullptr, nullptr)) {
      state.SkipWithError("export failed");
      return;
    }
  }
  std::remove(out.c_str());
  state.counters["pages_per_second"] =
      benchmark::Counter((double)pageCount * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["peak_rss_kb"] = peakRssKb();
}

void BM_ReadingOrder(benchmark::State& state) {
  PDFFile file;
  if (!file.open(setup().path.c_str(), nullptr, nullptr) || !file.startRendering(255, 255, 255)) {
    state.SkipWithError("cannot open the document");
    return;
  }
  int64_t words = 0;
  for (auto _ : state) {
    for (int p = 1; p <= pageCount; ++p) {
      // The caller owns the returned list and must delete it. Null means the page produced no word
      // list.
      TextModelWordList* list = file.collectPageWords(p, 72, 0);
      if (!list) {
        state.SkipWithError("page not drawn");
        return;
      }
      words += list->count();
      delete list;
    }
  }
  state.counters["pages_per_second"] =
      benchmark::Counter((double)pageCount * state.iterations(), benchmark::Counter::kIsRate);
  // The word count accumulates over every iteration, so dividing by pages times iterations gives
  // the average per page.
  state.counters["words_per_page"] = (double)words / ((double)pageCount * state.iterations());
  state.counters["peak_rss_kb"] = peakRssKb();
}

void BM_MillionTinyGlyphs(benchmark::State& state) {
  PDFFile file;
  if (!file.open(setup().tinyPath.c_str(), nullptr, nullptr) || !file.startRendering(255, 255, 255)) {
    state.SkipWithError("cannot open the document");
    return;
  }
  int64_t codePoints = 0;
  for (auto _ : state) {
    TextModelWordList* list = file.collectPageWords(1, 72, 0);
    if (!list) {
      state.SkipWithError("page not drawn");
      return;
    }
    // The count is reset on each pass, so kept_glyphs reports one collection of the page: the sum
    // of the lengths of its kept words.
    codePoints = 0;
    for (int i = 0; i < list->count(); ++i) codePoints += list->at(i)->length();
    delete list;
  }
  state.counters["kept_glyphs"] = (double)codePoints;
  state.counters["peak_rss_kb"] = peakRssKb();
}

}  // namespace

// Benchmarks run in registration order, so this one runs first and its peak is included in the
// peak_rss_kb of the two that follow.
BENCHMARK(BM_MillionTinyGlyphs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextExport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadingOrder)->Unit(benchmark::kMillisecond);
