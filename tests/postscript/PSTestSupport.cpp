/*
 * Shared helpers for the PostScript tests: a scope that swaps the global engine settings, writers
 * of small PDF files into the scratch directory, a printer that drives PDFFile's beginPrint,
 * printPage and endPrint calls into a string, a scanner that adds up the image slices in a job, a
 * DSC structure checker, and wrappers that hand jobs to Ghostscript as temporary files. printPdf
 * and printAtLevels read theEngineSettings, so a SettingsScope must be alive while they run;
 * printInMode and printAtLevels open their own. Every job that is printed or sent to gs is checked
 * against checkJobLimits.
 */
#include "tests/postscript/PSTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <sstream>

#include "engine/front/PDFFile.h"
#include "tests/support/PdfTextWriter.h"
#include "tests/support/RepeatingFlate.h"
#include "tests/support/ScratchFile.h"

namespace pstest {

// The trailing slash lets a file name be appended directly.
const std::string dataDir = std::string(PG_TEST_DATA_DIR) + "/";

// The scope owns a fresh settings object and installs it as the global one, keeping the previous
// pointer; scopes must end in reverse order, because each destructor restores only the pointer it
// saw.
SettingsScope::SettingsScope(int level, int paperW, int paperH)
    : settings(std::make_unique<EngineSettings>()), previous(theEngineSettings) {
  theEngineSettings = settings.get();
  settings->setPsLevel(level);
  settings->setPrintPaperWidth(paperW);
  settings->setPrintPaperHeight(paperH);
}

SettingsScope::~SettingsScope() { theEngineSettings = previous; }

// The stream's Length is content.size(), which does not count the newline written before
// endstream.
std::string makePdf(const std::string& name, const std::string& content, const std::string& resources,
                    const std::string& box, const std::vector<std::string>& extra,
                    const std::string& pageExtra, int pageCount) {
  return makePdfWithContents(name,
                             "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
                             resources, box, extra, pageExtra, pageCount);
}

// Objects are added in order, so the tests can refer to the Pages node as 2 0 R, the contents as 4
// 0 R and the first extra object as 5 0 R.
std::string makePdfWithContents(const std::string& name, const std::string& contents, const std::string& resources,
                                const std::string& box, const std::vector<std::string>& extra,
                                const std::string& pageExtra, int pageCount) {
  PdfTextWriter w;
  w.add("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  // Every kid is the same page object 3: a pageCount of 30 lists it thirty times with Count 30, so
  // all pages share one dictionary, one content stream and one set of resources.
  for (int i = 0; i < pageCount; ++i) kids += "3 0 R ";
  w.add("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageCount) + " >>");
  // resources and pageExtra are spliced in raw, so resources may be a dictionary or a reference,
  // and pageExtra adds entries such as /Rotate 90.
  w.add("<< /Type /Page /Parent 2 0 R /MediaBox " + box + " /Resources " + resources + " /Contents 4 0 R " +
        pageExtra + " >>");
  w.add(contents);
  for (const std::string& e : extra) w.add(e);
  const std::string pdf = w.finish();
  // The file is named after name alone, so a repeated name overwrites the earlier file.
  const std::string path = scratchDir() + name + ".pdf";
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(pdf.data(), 1, pdf.size(), f);
  std::fclose(f);
  return path;
}



// Splits a PFB font file into the data of its segments and drops the headers.
std::vector<std::string> pfbSegments(const std::string& pfb) {
  std::vector<std::string> segments;
  // The walk stops at a marker byte other than 0x80, at a type byte of 3, or when fewer than six
  // header bytes remain.
  for (size_t at = 0; at + 6 <= pfb.size() && (uint8_t)pfb[at] == 0x80 && pfb[at + 1] != 3;) {
    size_t n = 0;
    // The length is little-endian, so the bytes 10 00 00 00 give 16.
    for (int k = 0; k < 4; ++k) n |= (size_t)(uint8_t)pfb[at + 2 + k] << (8 * k);
    segments.push_back(pfb.substr(at + 6, n));
    at += 6 + n;
  }
  return segments;
}

// file follows a slash and ends the dictionary, so it must hold both the key and its value.
std::string fontDescriptor(const std::string& name, const std::string& file) {
  return "<< /Type /FontDescriptor /FontName /" + name +
         " /Flags 32 /FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 "
         "/StemV 80 /" + file + " >>";
}

// descriptor is an object number; extra comes straight after "0 R", so it must start with a space.
std::string cidFontDict(const std::string& subtype, const std::string& name, int descriptor, const std::string& extra) {
  return "<< /Type /Font /Subtype /" + subtype + " /BaseFont /" + name +
         " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 700 /FontDescriptor " +
         std::to_string(descriptor) + " 0 R" + extra + " >>";
}

// Each problem becomes a non-fatal failure, so the test goes on to its later checks.
void expectWithinLimits(const std::string& ps) {
  for (const std::string& problem : checkJobLimits(ps)) ADD_FAILURE() << problem;
}

// A write callback for beginPrint; data must be a std::string. Returning the whole count reports
// success, while a callback that returns 0 stops the job.
int appendTo(void* data, const char* bytes, int count) {
  static_cast<std::string*>(data)->append(bytes, (size_t)count);
  return count;
}

// Matches do not overlap: countOf("aaaa", "aa") is 2.
size_t countOf(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + what.size())) ++n;
  return n;
}

std::string repeatingFlate(const std::string& head, const std::string& piece, size_t total, const std::string& tail) {
  return testsupport::repeatingFlate(head, piece, total, tail);
}

// Length is the size of the compressed data.
std::string repeatingStream(const std::string& dict, const std::string& head, const std::string& piece, size_t total,
                            const std::string& tail) {
  const std::string data = repeatingFlate(head, piece, total, tail);
  return "<< " + dict + " /Filter /FlateDecode /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

namespace {

// Appends until the limit, then fails.
struct LimitedJob {
  // A limit of 0 means no limit. A write that would pass the limit is refused whole and the job
  // keeps what it already holds: with a limit of 100 and 90 bytes held, a write of 20 returns 0.
  std::string* out;
  size_t limit;
  static int write(void* data, const char* bytes, int count) {
    LimitedJob* j = static_cast<LimitedJob*>(data);
    if (j->limit > 0 && j->out->size() + (size_t)count > j->limit) return 0;
    j->out->append(bytes, (size_t)count);
    return count;
  }
};

}  // namespace

// Any failure (open, begin, a page, end, or a write past the limit) returns an empty string, so
// callers test for empty; a last of 0 prints through the final page.
std::string printPdf(const std::string& path, const PrintOptions& o) {
  PDFFile f;
  if (!f.open(path.c_str(), nullptr, nullptr)) return std::string();
  std::string out;
  LimitedJob job{&out, o.limit};
  const int last = o.last > 0 ? o.last : f.pageCount();
  // With pagePaper the settings' paper becomes the first page's size at 72 dpi, and every page of
  // the job uses it.
  if (o.pagePaper && theEngineSettings) {
    int w = 0, h = 0;
    f.getPageSizeAtDpi(o.first, &w, &h, 72, true);
    theEngineSettings->setPrintPaperWidth(w);
    theEngineSettings->setPrintPaperHeight(h);
  }
  if (!f.beginPrint(LimitedJob::write, &job, o.first, last, 0, o.mode, 0, 0, 0, 0, o.frame)) return std::string();
  for (int p = o.first; p <= last; ++p) {
    // A negative rotation takes each page's own /Rotate.
    const int rot = o.rotation >= 0 ? o.rotation : f.getPageRotation(p);
    if (!f.printPage(p, rot, o.scale, o.scale, 0, 0, 0, 0, o.offsetX, o.offsetY, true)) return std::string();
  }
  if (!f.endPrint()) return std::string();
  // Limits are checked only on jobs that completed.
  for (const std::string& problem : checkJobLimits(out)) ADD_FAILURE() << path << ": " << problem;
  return out;
}

// Each mode gives a name, the mode passed to beginPrint (0, 1 for EPS, 2 for a form), hexadecimal
// data, and images preloaded as resources.
const JobMode kJobModes[5] = {{"plain", 0, false, false},
                              {"-hex", 0, true, false},
                              {"-preload", 0, false, true},
                              {"-eps", 1, false, false},
                              {"-form", 2, false, false}};

// The scope's 200 x 200 paper is replaced by the page's size because pagePaper is set.
std::string printInMode(int level, const JobMode& m, const std::string& path, size_t limit, int last) {
  SettingsScope scope(level, 200, 200);
  scope.settings->setPrintHexEncoding(m.hex);
  scope.settings->setPrintImagesAsResources(m.preload);
  PrintOptions o;
  o.pagePaper = true;
  o.mode = m.mode;
  o.limit = limit;
  o.last = last;
  std::string ps = printPdf(path, o);
  // A form job only defines its form, so a line that runs it and shows the page is appended to
  // give gs something to draw.
  if (m.mode == 2 && !ps.empty()) ps += "/Foo /Form findresource execform showpage\n";
  return ps;
}

// The jobs come back in the order of levels; a job that fails to print leaves an empty string in
// its place.
std::vector<std::string> printAtLevels(const std::string& path, const std::vector<int>& levels) {
  std::vector<std::string> jobs;
  for (int level : levels) {
    SettingsScope scope(level);
    PrintOptions o;
    o.pagePaper = true;
    jobs.push_back(printPdf(path, o));
  }
  return jobs;
}

// The bytes a Legal page's picture takes at 300 dpi (2550 x 4200 pixels) at this level code: level
// 2 without hexadecimal data gives 10,710,000 x 3.96 = 42,411,600. hex changes the result only
// above level 1.
double legalPictureBytes(int level, bool hex) {
  const double perPixel = level == 0 ? 2.1 : level == 1 ? 8.25 : hex ? 6.25 : 3.96;
  return 2550.0 * 4200.0 * perPixel;
}

// The picture's height is the sum of its slices' heights and its width is the widest slice;
// widthsAgree turns false as soon as a slice's width differs from the widest seen so far.
JobPicture pictureOf(const std::string& ps) {
  JobPicture p;
  auto add = [&](int w, int h) {
    if (p.slices > 0 && w != p.width) p.widthsAgree = false;
    p.width = std::max(p.width, w);
    p.height += h;
    ++p.slices;
  };
  // Above level 1 an image dictionary a slice; at level 1 an operator line
  // ("w h 8 [w 0 0 -h 0 h] _im1", _im1s at 1sep, ...a in arrays).
  const std::string width = "\n  /Width ";
  for (size_t at = ps.find(width); at != std::string::npos; at = ps.find(width, at + 1)) {
    int w = 0, h = 0;
    // The Height line must come directly after the Width line, with the same two-space indent.
    if (std::sscanf(ps.c_str() + at + width.size(), "%d\n  /Height %d", &w, &h) == 2) add(w, h);
  }
  // Each operator is searched for separately, and its numbers are read from the start of its line.
  for (const char* op : {" _im1\n", " _im1s\n", " _im1a\n", " _im1sa\n"}) {
    for (size_t at = ps.find(op); at != std::string::npos; at = ps.find(op, at + 1)) {
      const size_t line = ps.rfind('\n', at);
      int w = 0, h = 0, w2 = 0, h2 = 0;
      // The matrix must match the sizes: "100 50 8 [100 0 0 -50 0 50] _im1" counts as a slice of
      // 100 x 50, while a line whose matrix differs is skipped.
      if (line != std::string::npos &&
          std::sscanf(ps.c_str() + line + 1, "%d %d 8 [%d 0 0 %d ", &w, &h, &w2, &h2) == 4 && w == w2 && h == -h2)
        add(w, h);
    }
  }
  return p;
}

// Returns the structural problems it finds, empty when there are none. Header comments are read up
// to EndComments, recording the declared page count and the keys deferred with (atend); the body
// is then checked for prolog, set-up, balanced resources, ordered pages and their trailers, and
// the Trailer section must supply every deferred key.
std::vector<std::string> checkDsc(const std::string& ps) {
  std::vector<std::string> problems;
  std::istringstream in(ps);
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  if (lines.empty() || lines[0].rfind("%!PS-Adobe-3.0", 0) != 0) problems.push_back("no PostScript header line");
  bool endComments = false, inProlog = false, prologDone = false, setup = false, trailer = false, eof = false;
  int declaredPages = -1, pages = 0, resources = 0, pageOpen = 0;
  std::vector<std::string> atend;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    // Only lines that begin with %% are looked at.
    if (l.rfind("%%", 0) != 0) continue;
    auto key = l.substr(0, l.find(' ') == std::string::npos ? l.size() : l.find(' '));
    if (!endComments) {
      if (l.find("(atend)") != std::string::npos) atend.push_back(key);
      // The page count starts 8 characters in, just after "%%Pages:".
      if (key == "%%Pages:") declaredPages = std::atoi(l.c_str() + 8);
      if (key == "%%EndComments") endComments = true;
      continue;
    }
    if (key == "%%BeginProlog") inProlog = true;
    else if (key == "%%EndProlog") {
      if (!inProlog) problems.push_back("EndProlog without BeginProlog");
      inProlog = false, prologDone = true;
    } else if (key == "%%BeginResource:") ++resources;
    else if (key == "%%EndResource") --resources;
    else if (key == "%%BeginSetup") setup = true;
    else if (key == "%%Page:") {
      if (pageOpen) problems.push_back("page without PageTrailer before line " + std::to_string(i + 1));
      ++pages;
      pageOpen = 1;
      int label = 0, ordinal = 0;
      // The ordinal must equal the running count, so "%%Page: 2 2" must be the second page.
      if (std::sscanf(l.c_str(), "%%%%Page: %d %d", &label, &ordinal) != 2 || ordinal != pages)
        problems.push_back("page ordinal out of order: " + l);
      // BeginPageSetup must be the very next line.
      if (i + 1 >= lines.size() || lines[i + 1] != "%%BeginPageSetup") problems.push_back("no BeginPageSetup");
    } else if (key == "%%PageTrailer") {
      if (!pageOpen) problems.push_back("PageTrailer outside a page");
      pageOpen = 0;
    } else if (key == "%%Trailer") {
      trailer = true;
    } else if (key == "%%EOF") {
      eof = true;
      if (i + 1 != lines.size()) problems.push_back("lines after EOF");
    } else if (trailer) {
      for (size_t k = 0; k < atend.size(); ++k)
        if (atend[k] == key) atend.erase(atend.begin() + (long)k--);
    }
  }
  if (!endComments) problems.push_back("no EndComments");
  if (!prologDone) problems.push_back("no prolog");
  if (!setup) problems.push_back("no set-up");
  if (resources != 0) problems.push_back("resources unbalanced");
  if (pageOpen) problems.push_back("last page without PageTrailer");
  if (declaredPages != pages) problems.push_back("Pages says " + std::to_string(declaredPages) + ", found " +
                                                 std::to_string(pages));
  if (!trailer) problems.push_back("no Trailer");
  if (!eof) problems.push_back("no EOF");
  for (const std::string& k : atend) problems.push_back("atend value missing in the trailer: " + k);
  return problems;
}

#ifdef _WIN32
// Without Ghostscript the runners return a non-empty message, so callers check haveGhostscript
// first.
bool haveGhostscript() { return false; }
std::string runGhostscript(const std::vector<std::string>&, PrinterStack) { return "no Ghostscript"; }
std::string runGhostscriptAtLevel1(const std::vector<std::string>&) { return "no Ghostscript"; }
std::string renderWithGhostscript(const std::vector<std::string>&, int, const std::string&, bool, PrinterStack) {
  return "no Ghostscript";
}
#else
namespace {
// Runs a shell command and returns its output; callers add 2>&1 so that messages are included. A
// non-zero status with no output becomes "exit status N", so a silent failure never looks like a
// clean run.
std::string run(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return "cannot run: " + command;
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = pclose(p);
  if (status != 0 && out.empty()) out = "exit status " + std::to_string(status);
  return out;
}
// What a strict printer holds: an operand stack of 500 entries (gs's own
// grows much further), which the procedures and arrays a job builds use
// while they are read.
const char* const kStrictPrinter = " -c '<< /MaxOpStack 500 >> setuserparams' -f";
// The jobs as files, quoted for the command line. Every job that goes to
// gs is also checked against the limits of every interpreter.
std::string writeJobs(const std::vector<std::string>& jobs, std::vector<std::string>* paths) {
  // The counter persists across calls, so the job files of one run get distinct names; callers
  // delete the listed paths after gs has run.
  static int counter = 0;
  std::string args;
  for (const std::string& ps : jobs) {
    for (const std::string& problem : checkJobLimits(ps)) ADD_FAILURE() << "job " << counter + 1 << ": " << problem;
    const std::string path = scratchDir() + "job" + std::to_string(++counter) + ".ps";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return std::string();
    std::fwrite(ps.data(), 1, ps.size(), f);
    std::fclose(f);
    paths->push_back(path);
    args += " '" + path + "'";
  }
  return args;
}
}  // namespace

// Worked out once: the environment variable must be unset, and the output of gs --version must
// contain a dot.
bool haveGhostscript() {
  // The sanitizer build makes the same jobs as the native one, whose run
  // takes them through the interpreter: it checks what our code does and
  // leaves gs's time to that run (PG_TESTS_WITHOUT_GHOSTSCRIPT).
  static const bool have = !std::getenv("PG_TESTS_WITHOUT_GHOSTSCRIPT") &&
                           run("gs --version 2>/dev/null").find('.') != std::string::npos;
  return have;
}

// The nullpage device discards the pages and -q drops the banner, so an empty result means every
// job ran without a message.
std::string runGhostscript(const std::vector<std::string>& jobs, PrinterStack stack) {
  std::vector<std::string> paths;
  const std::string args = writeJobs(jobs, &paths);
  std::string out = run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage" +
                        std::string(stack == PrinterStack::strict ? kStrictPrinter : "") + args + " 2>&1 </dev/null");
  for (const std::string& p : paths) std::remove(p.c_str());
  return out;
}

std::string runGhostscriptAtLevel1(const std::vector<std::string>& jobs) {
  std::vector<std::string> paths;
  const std::string args = writeJobs(jobs, &paths);
  // The language level is set before the jobs run and set back for gs's
  // own ending; reaching the operator takes DELAYBIND, and the procedures
  // are bound before the jobs run.
  std::string out = run("gs -q -dSAFER -dDELAYBIND -dBATCH -dNOPAUSE -sDEVICE=nullpage"
                        " -c '/.pgLevel /.setlanguagelevel load def .bindnow 1 .pgLevel' -f" +
                        args + " -c '3 .pgLevel' 2>&1 </dev/null");
  for (const std::string& p : paths) std::remove(p.c_str());
  // gs's warning that DELAYBIND comes with SAFER.
  const size_t from = out.find(" *** WARNING - you have selected SAFER");
  const char* const last = "limited security offered by the SAFER option.\n";
  const size_t to = out.find(last, from == std::string::npos ? 0 : from);
  if (from != std::string::npos && to != std::string::npos) {
    // The newline in front of the warning is removed as well, so no blank line is left behind.
    const size_t start = from > 0 && out[from - 1] == '\n' ? from - 1 : from;
    out.erase(start, to + std::strlen(last) - start);
  }
  return out;
}

// Writes one PNG per page, named prefix-1.png, prefix-2.png and so on.
std::string renderWithGhostscript(const std::vector<std::string>& jobs, int dpi, const std::string& prefix,
                                  bool textAlpha, PrinterStack stack) {
  std::vector<std::string> paths;
  // Glyphs as the raster device draws them: anti-aliased, TrueType outlines unhinted.
  // The switches come before the stack's setting, which opens the device.
  const std::string args = std::string(textAlpha ? " -dTextAlphaBits=4 -dGridFitTT=0" : "") +
                           (stack == PrinterStack::strict ? kStrictPrinter : "") + writeJobs(jobs, &paths);
  std::string out = run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -dGraphicsAlphaBits=4 -r" + std::to_string(dpi) +
                        " -sOutputFile='" + prefix + "-%d.png'" + args + " 2>&1 </dev/null");
  for (const std::string& p : paths) std::remove(p.c_str());
  return out;
}
#endif

// All jobs run together first; only when that run reports something is each job run alone, so that
// the failure carries its label. A job without a label gets an empty one.
void expectCleanInGhostscript(const std::vector<std::string>& jobs, const std::vector<std::string>& labels) {
  const std::string out = runGhostscript(jobs);
  EXPECT_EQ("", out);
  if (out.empty()) return;
  for (size_t i = 0; i < jobs.size(); ++i)
    EXPECT_EQ("", runGhostscript({jobs[i]})) << (i < labels.size() ? labels[i] : std::string());
}

}  // namespace pstest
