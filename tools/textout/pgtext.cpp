// pgtext: the text of pages of a PDF file to a text file (or "-" for the
// standard output) through PDFFile's text export, in content order, as
// UTF-16LE with a byte-order mark per page or through a text encoding.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/core/base/GString.h"
#include "engine/core/textmap/EngineSettings.h"
#include "engine/core/textmap/UnicodeOutputMap.h"
#include "engine/front/PDFFile.h"
#include "engine/output/TextPageModel.h"
#include "tools/render/ToolSettings.h"

namespace {

void usage() {
  fprintf(stderr,
          "usage: pgtext [-f first] [-l last] [-enc name] [-cmaps dir] [-langdata dir] [-opw password]\n"
          "              [-upw password] [-q] [-words] file.pdf output.txt\n"
          "Without -enc the text is UTF-16LE, each page starting with FF FE; -enc Latin1 (or\n"
          "another encoding name, such as UTF-8) writes through that encoding instead.\n"
          "-cmaps names a folder holding Adobe's CMap collections (Adobe-Japan1-7/CMap ...),\n"
          "-langdata the generated language data (ToUnicode/Cid/<collection>).\n"
          "-words writes the words of the kept text device in reading order instead, as UTF-8,\n"
          "one line of text a line (a word that does not continue the line before starts one).\n");
}

void putUtf8(std::string& out, uint32_t c) {
  uint8_t buf[4];
  out.append(reinterpret_cast<const char*>(buf), encodeUtf8(c, buf, 4));
}

// The reading-order words of pages first..last, for checking the order of
// real documents by eye; 0 on success.
int writeWords(PDFFile& file, int first, int last, const char* path) {
  if (!file.startRendering(255, 255, 255)) return 1;
  FILE* f = strcmp(path, "-") ? fopen(path, "wb") : stdout;
  if (!f) return 1;
  for (int p = first; p <= last; ++p) {
    TextModelWordList* list = file.collectPageWords(p, 72, 0);
    std::string out;
    const TextModelWord* prev = nullptr;
    for (int i = 0; list && i < list->count(); ++i) {
      const TextModelWord* w = list->at(i);
      if (prev) {
        bool sameLine = w->rotation == prev->rotation && std::fabs(w->baseline - prev->baseline) < 0.5 * prev->fontSize &&
                        prev->gapTo(w) > -0.2 * prev->fontSize;
        out += sameLine ? " " : "\n";
      }
      for (uint32_t c : w->text) putUtf8(out, c);
      prev = w;
    }
    delete list;
    out += "\n\f\n";
    fwrite(out.data(), 1, out.size(), f);
  }
  bool ok = fflush(f) == 0 && !ferror(f);
  if (f != stdout) ok = fclose(f) == 0 && ok;
  return ok ? 0 : 1;
}

void addToUnicodeFiles(EngineSettings* s, const std::string& dir) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(dir) / "ToUnicode" / "Cid", ec)) {
    GString coll(e.path().filename().string().c_str()), file(e.path().string().c_str());
    s->setCIDToUnicodeFile(&coll, &file);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1, last = 0;
  const char* enc = nullptr;
  const char* opw = nullptr;
  const char* upw = nullptr;
  const char* cmaps = nullptr;
  const char* langdata = nullptr;
  bool quiet = false, words = false;
  int i = 1;
  for (; i < argc && argv[i][0] == '-' && argv[i][1]; ++i) {
    std::string a = argv[i];
    bool hasValue = i + 1 < argc;
    if (a == "-q") quiet = true;
    else if (a == "-words") words = true;
    else if (a == "-f" && hasValue) first = atoi(argv[++i]);
    else if (a == "-l" && hasValue) last = atoi(argv[++i]);
    else if (a == "-enc" && hasValue) enc = argv[++i];
    else if (a == "-cmaps" && hasValue) cmaps = argv[++i];
    else if (a == "-langdata" && hasValue) langdata = argv[++i];
    else if (a == "-opw" && hasValue) opw = argv[++i];
    else if (a == "-upw" && hasValue) upw = argv[++i];
    else {
      usage();
      return 99;
    }
  }
  if (argc - i != 2) {
    usage();
    return 99;
  }
  const char* in = argv[i];
  const char* out = argv[i + 1];
  EngineSettings* settings = new EngineSettings();
  theEngineSettings = settings;
  if (enc) {
    settings->setTextUnicode(0);
    settings->setTextEncoding(enc);
  }
  if (cmaps) pgtool::addCMapDirs(settings, cmaps);
  if (langdata) addToUnicodeFiles(settings, langdata);

  int rc = 0;
  {
    PDFFile file;
    auto t0 = std::chrono::steady_clock::now();
    if (!file.open(in, opw, upw)) {
      std::string why = file.lastOpenErrorText();
      fprintf(stderr, "pgtext: cannot open %s%s%s\n", in, why.empty() ? "" : ": ", why.c_str());
      rc = 1;
    } else {
      int pages = file.pageCount();
      if (last < 1 || last > pages) last = pages;
      if (first < 1) first = 1;
      int result = words ? writeWords(file, first, last, out)
                         : file.exportPages(out, PDFFile::exportKindText, first, last, nullptr, nullptr, nullptr,
                                            nullptr);
      double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      if (result != 0) {
        fprintf(stderr, "pgtext: text export of pages %d-%d to %s failed (%d)\n", first, last, out, result);
        rc = 2;
      } else if (!quiet && strcmp(out, "-") != 0) {
        int n = last - first + 1;
        fprintf(stderr, "%d page(s) in %.2f ms (%.1f pages per second)\n", n, ms, ms > 0 ? n * 1000.0 / ms : 0.0);
      }
    }
  }
  theEngineSettings = nullptr;
  delete settings;
  return rc;
}
