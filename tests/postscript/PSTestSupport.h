#pragma once
// Shared helpers of the PostScript tests: printing a PDF through PDFFile's
// print calls into a string, a structure-comment checker, and running
// Ghostscript over a job (native builds only).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/textmap/EngineSettings.h"
#include "tests/postscript/PSJobLimits.h"

namespace pstest {

extern const std::string dataDir;

// Settings for one test: a fresh object installed as the engine's, the
// level code and paper set; the previous settings come back at the end.
struct SettingsScope {
  explicit SettingsScope(int level, int paperW = 595, int paperH = 842);
  ~SettingsScope();
  std::unique_ptr<EngineSettings> settings;
  EngineSettings* previous;
};

struct PrintOptions {
  int first = 1, last = 0;  // last 0: the last page
  int mode = 0;
  bool frame = false;
  // One sheet per page, placed at the lower-left corner unscaled.
  int rotation = -1;  // -1: each page's own rotation
  float scale = 72;
  int offsetX = 0, offsetY = 0;
  // The paper becomes the first page's shown size.
  bool pagePaper = false;
  // Bytes the job may reach (0: any): beyond them the write callback
  // fails, which ends a runaway job early (printPdf answers empty).
  size_t limit = 0;
};

// The job's bytes, or empty when the document cannot be opened or printed.
std::string printPdf(const std::string& path, const PrintOptions& o = PrintOptions());

// The ways a job is written: plain, hexadecimal data, preloaded images and
// forms, EPS, and a form resource.
struct JobMode {
  const char* name;
  int mode;
  bool hex, preload;
};
extern const JobMode kJobModes[5];
// The pages (to last, 0: every page) printed at the level code in the mode
// on sheets of their own size; a form resource's job ends by running the
// form (execform).
std::string printInMode(int level, const JobMode& m, const std::string& path, size_t limit = 0, int last = 0);

// The page printed at each level code on a sheet of its own size (the
// paper is the page); a job is empty when printing failed.
std::vector<std::string> printAtLevels(const std::string& path, const std::vector<int>& levels);

// What a page's picture takes in a job at most: a Legal page (612 x 1008
// points) at 300 dpi, 2550 x 4200 pixels, each a grey byte in hexadecimal
// at level 1, four planes at 1sep, RGB in ASCII85 or hexadecimal above,
// with line ends, rows' counts and strings' delimiters.
double legalPictureBytes(int level, bool hex);
// The picture of a page printed as its picture: its width in pixels (0
// when there is none), its height (the slices' rows added up) and the
// number of slices; widthsAgree is false when slices differ in width.
struct JobPicture {
  int width = 0;
  int64_t height = 0;
  int slices = 0;
  bool widthsAgree = true;
};
JobPicture pictureOf(const std::string& ps);

// Problems found in the structure comments (empty when none): header,
// prolog, set-up, pages numbered in order, the page count, atend values
// given in the trailer, the end of file.
std::vector<std::string> checkDsc(const std::string& ps);

// A PDF in the scratch folder: pageCount pages sharing one content stream
// (object 4), resources and box; the extra objects are numbered from 5.
std::string makePdf(const std::string& name, const std::string& content, const std::string& resources = "<< >>",
                    const std::string& box = "[0 0 200 200]", const std::vector<std::string>& extra = {},
                    const std::string& pageExtra = "", int pageCount = 1);
// The same with the content stream's object given whole (its own
// dictionary: filters, a length of its data as stored).
std::string makePdfWithContents(const std::string& name, const std::string& contents, const std::string& resources,
                                const std::string& box, const std::vector<std::string>& extra,
                                const std::string& pageExtra, int pageCount);

// Font fixture pieces: the data of a PFB's segments up to its end segment;
// a font descriptor of the name whose program is the entry given
// ("FontFile2 7 0 R"); a CID font of the subtype and name over the
// descriptor object, Identity ordering, default width 700.
std::vector<std::string> pfbSegments(const std::string& pfb);
std::string fontDescriptor(const std::string& name, const std::string& file);
std::string cidFontDict(const std::string& subtype, const std::string& name, int descriptor, const std::string& extra);

// A failure of the test for each problem checkJobLimits finds in a job (or
// a part of one) that neither printPdf nor gs sees.
void expectWithinLimits(const std::string& ps);
// head, total bytes of piece repeated, then tail, as a zlib stream of
// fixed-code deflate (the piece at most 32768 bytes): megabytes of data in
// a few kilobytes of document.
std::string repeatingFlate(const std::string& head, const std::string& piece, size_t total,
                           const std::string& tail = "");
// A stream object of the dictionary's entries whose data is head, piece
// repeated (total bytes) and tail, Flate-compressed.
std::string repeatingStream(const std::string& dict, const std::string& head, const std::string& piece, size_t total,
                            const std::string& tail = "");

// A write callback appending to the std::string at data.
int appendTo(void* data, const char* bytes, int count);
size_t countOf(const std::string& s, const std::string& what);

// Whether gs can be run here.
bool haveGhostscript();
// Ends the test as skipped where gs cannot run, so that the summary shows
// its interpreter half as not run (what the test checked before counts).
#define PS_SKIP_WITHOUT_GHOSTSCRIPT()   \
  if (!pstest::haveGhostscript())        \
  GTEST_SKIP() << "no Ghostscript here: the jobs were not run through an interpreter"
// gs's own operand stack, or a strict printer's of 500 entries (which the
// procedures and arrays a job builds use while they are read).
enum class PrinterStack { gs, strict };
// Runs gs -dSAFER over the jobs, one after the other in one run, on the
// null device; its output (empty when every job ran clean). Here and in
// the rendering each job is checked by checkJobLimits (a failure of the
// test for each problem).
std::string runGhostscript(const std::vector<std::string>& jobs, PrinterStack stack = PrinterStack::gs);
// The same with gs as a level-1 interpreter: its dictionaries do not grow
// past the room they are made with (dictfull), its FontDirectory holds 100
// fonts (its own resident fonts do not load) and the level-2 operators are
// gone.
std::string runGhostscriptAtLevel1(const std::vector<std::string>& jobs);
// Expects the jobs to run clean in gs: one run for all; when it says
// anything, the jobs one by one (each failure with its label) say which.
void expectCleanInGhostscript(const std::vector<std::string>& jobs, const std::vector<std::string>& labels);
// Renders the pages of the jobs in one run at dpi into RGB PNGs named
// prefix-N.png (N counts pages from 1 across the jobs); gs's output, empty
// on success. textAlpha: glyphs as the raster device draws them (anti-aliased,
// TrueType outlines without hinting).
std::string renderWithGhostscript(const std::vector<std::string>& jobs, int dpi, const std::string& prefix,
                                  bool textAlpha = false, PrinterStack stack = PrinterStack::gs);

}  // namespace pstest
