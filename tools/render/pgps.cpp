// pgps: prints pages of a PDF file as PostScript through the engine's print
// calls, one page a sheet at the paper size of the settings.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/textmap/EngineSettings.h"
#include "engine/front/PDFFile.h"
#include "tools/render/ToolSettings.h"

namespace {

void usage() {
  fprintf(stderr,
          "usage: pgps [-level 1|1sep|2|2sep|3|3sep] [-eps|-form] [-f first] [-l last] [-opw password] [-upw password]\n"
          "            [-paper width height | -paper page] [-base14 folder] [-font PDFName file]... [-hex] [-preload]\n"
          "            file.pdf out.ps\n"
          "Writes PostScript (out.ps '-': standard output). Each page is centred on the paper\n"
          "(A4 unless -paper says otherwise; 'page' takes the first page's size), turned when\n"
          "its orientation differs and shrunk when larger. -eps writes the first page as EPS,\n"
          "-form as a form resource named /Foo.\n"
          "-base14 folder: the standard fonts' substitutes (URW base 35) for pages drawn as\n"
          "rasters (default " PG_TOOL_URW_FOLDER "; '-' for none).\n"
          "-font names a substitute font file (.pfb, .t1 or .ttf) for a PDF font name, as the\n"
          "ini file's font maps do; it is sent with the job for fonts that are not embedded.\n"
          "-hex: image data in hexadecimal rather than ASCII85; -preload: images and forms\n"
          "written once ahead of the pages.\n");
}

// The print callback: data is the FILE* given to beginPrint, and the result is fwrite's count,
// which falls short of count on a write error.
int writeTo(void* data, const char* bytes, int count) {
  return (int)fwrite(bytes, 1, (size_t)count, static_cast<FILE*>(data));
}

}  // namespace

int main(int argc, char** argv) {
  // Level 2 is index 2 of the -level names; last 0 is widened to the page count below; 595 by 842
  // is A4 in points.
  int level = 2, first = 1, last = 0, paperW = 595, paperH = 842;
  bool eps = false, form = false, hex = false, preload = false;
  const char* opw = nullptr;
  const char* upw = nullptr;
  std::string base14 = PG_TOOL_URW_FOLDER;
  std::vector<std::pair<std::string, std::string>> fonts;
  int i = 1;
  // Options end at the first argument not starting with '-', or at "-" alone. An option whose
  // values are missing falls to the usage branch.
  for (; i < argc && argv[i][0] == '-' && argv[i][1]; ++i) {
    std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "-eps") {
      eps = true;
    } else if (a == "-form") {
      form = true;
    } else if (a == "-hex") {
      hex = true;
    } else if (a == "-preload") {
      preload = true;
    } else if (a == "-level" && hasValue) {
      // level becomes the name's index, so "1" is 0 and "3sep" is 5, and that index goes to
      // setPsLevel.
      static const char* const names[] = {"1", "1sep", "2", "2sep", "3", "3sep"};
      std::string v = argv[++i];
      level = -1;
      for (int k = 0; k < 6; ++k)
        if (v == names[k]) level = k;
      if (level < 0) {
        usage();
        return 99;
      }
    } else if (a == "-f" && hasValue) {
      first = atoi(argv[++i]);
    } else if (a == "-l" && hasValue) {
      last = atoi(argv[++i]);
    } else if (a == "-opw" && hasValue) {
      opw = argv[++i];
    } else if (a == "-upw" && hasValue) {
      upw = argv[++i];
    } else if (a == "-base14" && hasValue) {
      base14 = argv[++i];
    } else if (a == "-font" && i + 2 < argc) {
      fonts.push_back({argv[i + 1], argv[i + 2]});
      i += 2;
    } else if (a == "-paper" && hasValue && std::string(argv[i + 1]) == "page") {
      paperW = paperH = -1;
      ++i;
    } else if (a == "-paper" && i + 2 < argc) {
      paperW = atoi(argv[i + 1]);
      paperH = atoi(argv[i + 2]);
      i += 2;
      if (paperW <= 0 || paperH <= 0) {
        usage();
        return 99;
      }
    } else {
      usage();
      return 99;
    }
  }
  if (argc - i != 2) {
    usage();
    return 99;
  }
  const char* in = argv[i];
  const std::string outName = argv[i + 1];
  // Clears the global pointer on every return from main, so it never points at freed settings.
  // Declared before file, the settings are destroyed after the document.
  struct SettingsScope {
    std::unique_ptr<EngineSettings> settings;
    ~SettingsScope() { theEngineSettings = nullptr; }
  } scope;
  scope.settings = std::make_unique<EngineSettings>();
  theEngineSettings = scope.settings.get();
  theEngineSettings->setPsLevel(level);
  theEngineSettings->setPrintPaperWidth(paperW);
  theEngineSettings->setPrintPaperHeight(paperH);
  theEngineSettings->setPrintHexEncoding(hex);
  theEngineSettings->setPrintImagesAsResources(preload);
  pgtool::addDisplayFonts(theEngineSettings, pgtool::withStandardFonts(base14, fonts));
  PDFFile file;
  auto t0 = std::chrono::steady_clock::now();
  if (!file.open(in, opw, upw)) {
    std::string why = file.lastOpenErrorText();
    fprintf(stderr, "pgps: cannot open %s%s%s\n", in, why.empty() ? "" : ": ", why.c_str());
    return 1;
  }
  const int pages = file.pageCount();
  // For 10 pages, -f 3 -l 40 prints pages 3 to 10 and -l 0 prints to the end. EPS and form output
  // take only the first page.
  if (last < 1 || last > pages) last = pages;
  if (first < 1) first = 1;
  if (eps || form) last = first;
  if (first > last) {
    fprintf(stderr, "pgps: no pages to print\n");
    return 1;
  }
  // "-paper page": the sheet of the first page as it is shown (crop box,
  // turned by its rotation).
  if (paperW < 0) {
    // Starting at 1 by 1 avoids a zero-sized sheet if getPageSheetSize leaves w and h unchanged.
    int w = 1, h = 1;
    file.getPageSheetSize(first, &w, &h);
    paperW = w, paperH = h;
    theEngineSettings->setPrintPaperWidth(paperW);
    theEngineSettings->setPrintPaperHeight(paperH);
  }
  FILE* out = outName == "-" ? stdout : fopen(outName.c_str(), "wb");
  if (!out) {
    fprintf(stderr, "pgps: cannot write %s\n", outName.c_str());
    return 2;
  }
  int failures = 0;
  // The sixth argument is 2 for -form, 1 for -eps and 0 otherwise; -form wins when both are given.
  if (!file.beginPrint(writeTo, out, first, last, 0, form ? 2 : eps ? 1 : 0, 0, 0, 0, 0, false)) {
    fprintf(stderr, "pgps: cannot start printing: %s\n", PDFFile::printErrorText(file.lastPrintError()));
    if (out != stdout) fclose(out);
    return 3;
  }
  const int sheetW = paperW, sheetH = paperH;
  for (int p = first; p <= last; ++p) {
    int w = 0, h = 0;
    int rot = file.getPageRotation(p);
    if (rot < 0) rot = 0;
    file.getPageSheetSize(p, &w, &h);
    // A landscape page on portrait paper (or the reverse) is turned.
    int turn = 0;
    // A square page or square paper is never turned. A page of 842 by 595 on A4 is turned 90
    // degrees, and its swapped size of 595 by 842 then fits unscaled.
    if ((w > h) != (sheetW > sheetH) && w != h && sheetW != sheetH) {
      turn = 90;
      std::swap(w, h);
    }
    double scale = 1;
    // Only a page larger than the sheet shrinks, by the tighter ratio. A 1190 by 842 page on A4,
    // once turned, gets min(595/842, 842/1190), about 0.7066. It is centred with offsets 0 and
    // (842 - 840.9) / 2, truncated to 0.
    if (w > sheetW || h > sheetH) scale = std::min((double)sheetW / w, (double)sheetH / h);
    const int offX = (int)((sheetW - w * scale) / 2), offY = (int)((sheetH - h * scale) / 2);
    // The page's own rotation and the turn add modulo 360 (270 + 90 gives 0). 72 times scale is
    // passed as both resolutions.
    if (!file.printPage(p, (rot + turn) % 360, (float)(72 * scale), (float)(72 * scale), 0, 0, sheetW, sheetH, offX,
                        offY, true)) {
      fprintf(stderr, "pgps: page %d could not be printed: %s\n", p, PDFFile::printErrorText(file.lastPrintError()));
      ++failures;
    }
  }
  // endPrint runs even after failed pages so the output is finished; its failure, or a failed
  // fclose, adds one more and makes the exit code 4.
  if (!file.endPrint()) {
    fprintf(stderr, "pgps: the output could not be written\n");
    ++failures;
  }
  if (out != stdout && fclose(out) != 0) ++failures;
  const double all = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  // The count is of pages asked for, failed ones included, and the time runs from before the file
  // was opened.
  fprintf(stderr, "pgps: %d page(s), %.2f ms\n", last - first + 1, all);
  return failures ? 4 : 0;
}
