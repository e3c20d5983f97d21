// Opens the input as a document and prints its first pages as PostScript
// through PDFFile's print calls into a string. The first byte chooses the
// level code (0..5), EPS mode, the frame, preloaded images, hexadecimal
// image data and form resource mode (its top bit, over EPS mode). A job
// must hold nothing an interpreter or spooler does not take: no name or
// comment line too long, no number it cannot read, no procedure, array,
// dictionary or string beyond the language's limits; and every page
// printed is in it once.
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/core/textmap/EngineSettings.h"
#include "engine/front/PDFFile.h"
#include "tests/postscript/PSJobLimits.h"
#include "tests/support/ScratchFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static EngineSettings* settings = [] {
    EngineSettings* s = new EngineSettings();
    theEngineSettings = s;
    return s;
  }();
  if (size < 1) return 0;
  settings->setPsLevel(data[0] % 6);
  const int mode = (data[0] & 0x80) ? 2 : (data[0] >> 3) & 1;
  const bool frame = (data[0] >> 4) & 1;
  settings->setPrintImagesAsResources((data[0] >> 5) & 1);
  settings->setPrintHexEncoding((data[0] >> 6) & 1);
  std::string path = writeScratchFile("psprint", data + 1, size - 1);
  if (path.empty()) return 0;
  PDFFile file;
  if (file.open(path.c_str(), nullptr, nullptr)) {
    const int last = file.pageCount() < 2 ? file.pageCount() : 2;
    // Kept up to a size that checks quickly; the rest is dropped.
    std::string job;
    auto keep = [](void* data, const char* bytes, int n) {
      std::string* s = static_cast<std::string*>(data);
      if (s->size() < (64u << 20)) s->append(bytes, (size_t)n);
      return n;
    };
    if (last >= 1 && file.beginPrint(keep, &job, 1, mode ? 1 : last, 0, mode, 0, 0, 0, 0, frame)) {
      const int pages = mode ? 1 : last;
      bool printed = true;
      for (int p = 1; p <= pages; ++p)
        printed = file.printPage(p, (p - 1) * 90, 72, 72, 0, 0, 595, 842, 0, 0, true) && printed;
      printed = file.endPrint() && printed;
      if (job.size() < (64u << 20) && !pstest::checkJobLimits(job).empty()) __builtin_trap();
      // Each page printed is in the job once, whole, whether it went as
      // PostScript or as its picture (a page held and dropped leaves
      // nothing behind).
      if (printed && job.size() < (64u << 20) && mode == 0) {
        auto count = [&](const char* line) {
          int n = 0;
          for (size_t at = job.find(line); at != std::string::npos; at = job.find(line, at + 1)) ++n;
          return n;
        };
        if (count("\n%%Page: ") != pages || count("\n%%PageTrailer\n") != pages) __builtin_trap();
      }
    }
  }
  file.close();
  std::remove(path.c_str());
  return 0;
}
