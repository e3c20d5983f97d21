// pgrender: renders pages of a PDF file at a resolution into PNM or PNG
// files and prints how long each page took.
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
#include "engine/raster/splash/SplashRasterBitmap.h"
#include "tools/render/ImageWriter.h"
#include "tools/render/ToolSettings.h"

namespace {

void usage() {
  fprintf(stderr,
          "usage: pgrender [-r dpi] [-f first] [-l last] [-rot degrees] [-png] [-opw password] [-upw password]\n"
          "                [-cmaps folder] [-font PDFName file.pfb|file.t1|file.ttf]... file.pdf output-prefix\n"
          "Writes output-prefix-N.ppm (or .png) for each page N. -cmaps names a folder of\n"
          "Registry-Ordering-Supplement folders with a CMap folder each (Adobe's cmap-resources).\n"
          "-font names a substitute font file for a PDF font name, as the ini file's font maps do.\n"
          "-base14 folder: the standard fonts' substitutes from URW's base 35 Type 1 files there\n"
          "(default " PG_TOOL_URW_FOLDER " when it exists; '-base14 -' for none).\n");
}

}  // namespace

int main(int argc, char** argv) {
  double dpi = 150;
  int first = 1, last = 0, rot = 0;
  bool png = false;
  const char* opw = nullptr;
  const char* upw = nullptr;
  const char* cmaps = nullptr;
  std::vector<std::pair<std::string, std::string>> fonts;
  std::string base14 = PG_TOOL_URW_FOLDER;
  int i = 1;
  // -r takes fractions through atof; a value read as 0 or less, or not a number, is rejected below
  // by !(dpi > 0).
  for (; i < argc && argv[i][0] == '-' && argv[i][1]; ++i) {
    std::string a = argv[i];
    bool hasValue = i + 1 < argc;
    if (a == "-png") png = true;
    else if (a == "-r" && hasValue) dpi = atof(argv[++i]);
    else if (a == "-f" && hasValue) first = atoi(argv[++i]);
    else if (a == "-l" && hasValue) last = atoi(argv[++i]);
    else if (a == "-rot" && hasValue) rot = atoi(argv[++i]);
    else if (a == "-opw" && hasValue) opw = argv[++i];
    else if (a == "-upw" && hasValue) upw = argv[++i];
    else if (a == "-cmaps" && hasValue) cmaps = argv[++i];
    else if (a == "-base14" && hasValue) base14 = argv[++i];
    else if (a == "-font" && i + 2 < argc) {
      fonts.push_back({argv[i + 1], argv[i + 2]});
      i += 2;
    }
    else {
      usage();
      return 99;
    }
  }
  if (argc - i != 2 || !(dpi > 0)) {
    usage();
    return 99;
  }
  const char* in = argv[i];
  std::string prefix = argv[i + 1];
  // Settings outlive the document (declared before it, destroyed after).
  struct SettingsScope {
    std::unique_ptr<EngineSettings> settings;
    ~SettingsScope() { theEngineSettings = nullptr; }
  } scope;
  // Settings are created only when there is a CMap folder or a font to register; otherwise
  // theEngineSettings is not set here at all.
  fonts = pgtool::withStandardFonts(base14, fonts);
  if (cmaps || !fonts.empty()) {
    scope.settings = std::make_unique<EngineSettings>();
    theEngineSettings = scope.settings.get();
    if (cmaps) pgtool::addCMapDirs(theEngineSettings, cmaps);
    pgtool::addDisplayFonts(theEngineSettings, fonts);
  }
  PDFFile file;
  auto t0 = std::chrono::steady_clock::now();
  if (!file.open(in, opw, upw)) {
    std::string why = file.lastOpenErrorText();
    fprintf(stderr, "pgrender: cannot open %s%s%s\n", in, why.empty() ? "" : ": ", why.c_str());
    return 1;
  }
  // Rows stored as the files want them: written without a conversion pass.
  if (!file.startRendering(255, 255, 255, true)) {
    fprintf(stderr, "pgrender: cannot start rendering\n");
    return 2;
  }
  int pages = file.pageCount();
  // An empty range, first past last, renders nothing, and the summary still prints with n clamped
  // to 0, exiting 0.
  if (last < 1 || last > pages) last = pages;
  if (first < 1) first = 1;
  int failures = 0;
  double total = 0;
  for (int p = first; p <= last; ++p) {
    // Each page's time covers rendering and fetching the bitmap; writing the file falls outside it
    // but inside the overall time.
    auto s = std::chrono::steady_clock::now();
    bool ok = file.renderPageSlice(p, -1, -1, -1, -1, rot, dpi, dpi, outputPurposeView, nullptr, nullptr);
    // The bitmap is fetched only after a successful render; either failure counts the page and
    // moves on to the next.
    SplashRasterBitmap* bm = ok ? file.rasterBitmap(false) : nullptr;
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s).count();
    total += ms;
    if (!bm) {
      fprintf(stderr, "pgrender: page %d could not be rendered\n", p);
      ++failures;
      continue;
    }
    // Page numbers are unpadded: prefix out and page 7 with -png give out-7.png. Grey bitmaps also
    // get ".ppm", though writePnm writes them as P5.
    std::string out = prefix + "-" + std::to_string(p) + (png ? ".png" : ".ppm");
    if (!(png ? writePng(bm, out) : writePnm(bm, out))) {
      fprintf(stderr, "pgrender: cannot write %s\n", out.c_str());
      ++failures;
      continue;
    }
    printf("page %d: %d x %d pixels, %.2f ms -> %s\n", p, bm->width, bm->height, ms, out.c_str());
  }
  double all = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  // Clamping to 0 keeps an empty range from printing a negative count or dividing by zero.
  int n = last - first + 1;
  printf("%d page(s) at %g dpi: %.2f ms rendering (%.2f ms per page), %.2f ms in all\n", n > 0 ? n : 0, dpi, total,
         n > 0 ? total / n : 0.0, all);
  // Any failed page or file gives 3; usage errors (99), an unopened file (1) and a failed start
  // (2) have already returned.
  return failures ? 3 : 0;
}
