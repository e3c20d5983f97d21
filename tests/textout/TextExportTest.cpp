// Text export through PDFFile: byte-exact dumps in UTF-16 and Latin-1, the
// export's failure codes, and the word list of the kept text device.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "engine/core/textmap/EngineSettings.h"
#include "engine/front/PDFFile.h"
#include "engine/output/TextPageModel.h"
#include "tests/support/PdfTextWriter.h"

namespace {

// The names are fixed, so every test in the file reuses the same two paths; SetUp rewrites the PDF
// and deletes the output each time so no test sees another's file.
std::string tempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("pagora-textout-" + name)).string();
}

// Reads in binary so CR LF pairs and zero bytes compare exactly; a file that was never created
// reads as an empty string, the same as an empty one.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Two pages: two lines of Helvetica (with an e-acute), then a page without
// text.
std::string writeTwoPageFile() {
  // The indirect references below (2, 3, 4, 5, 6) point at the objects in the order they are added
  // here, so reordering the add calls breaks the file.
  PdfTextWriter w;
  w.add("<< /Type /Catalog /Pages 2 0 R >>");
  w.add("<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>");
  w.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 6 0 R >> "
        ">> >>");
  // \351 is the octal byte 0xE9, which WinAnsiEncoding maps to the e-acute; the three spaces
  // inside the second line come out as a single space in every expected dump.
  std::string content = "BT /F1 12 Tf 72 700 Td (Hello caf\\351) Tj 0 -14 Td (Second   line) Tj ET";
  w.add("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  w.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  std::string path = tempPath("two-pages.pdf");
  // The temporary stream is flushed and closed at the end of this statement, before the path is
  // handed back.
  std::ofstream(path, std::ios::binary) << w.finish();
  return path;
}

class TextExportTest : public ::testing::Test {
protected:
  // Each test gets its own settings object behind the global pointer, so encoding changes made by
  // one test never reach the next.
  void SetUp() override {
    previous = theEngineSettings;
    settings.reset(new EngineSettings());
    theEngineSettings = settings.get();
    pdf = writeTwoPageFile();
    out = tempPath("out.txt");
    std::remove(out.c_str());
  }
  // The global pointer is restored before the owned settings are freed, so it never points at a
  // deleted object.
  void TearDown() override {
    std::remove(out.c_str());
    std::remove(pdf.c_str());
    theEngineSettings = previous;
    settings.reset();
  }

  std::unique_ptr<EngineSettings> settings;
  std::string pdf, out;

private:
  EngineSettings* previous = nullptr;
};

std::string utf16le(const std::u16string& s) {
  std::string b;
  for (char16_t c : s) {
    b += (char)(c & 0xff);
    b += (char)(c >> 8);
  }
  return b;
}

TEST_F(TextExportTest, Utf16DumpHasAMarkPerPageAndPageEnds) {
  PDFFile f;
  ASSERT_TRUE(f.open(pdf.c_str(), nullptr, nullptr));
  // First 2 and last 1: the reversed range is accepted and still writes page 1 and then page 2.
  ASSERT_EQ(0, f.exportPages(out.c_str(), PDFFile::exportKindText, 2, 1, nullptr, nullptr, nullptr, nullptr));
  // Every page starts with its own FF FE mark; lines end in CR LF and the page in a form feed, so
  // the textless second page is just its mark and a form feed.
  std::string want = "\xff\xfe" + utf16le(u"Hello caf\u00e9\r\nSecond line\r\n\f") + "\xff\xfe" + utf16le(u"\f");
  EXPECT_EQ(want, readFile(out));
}

TEST_F(TextExportTest, Latin1DumpEndsLinesWithCrLf) {
  // With Unicode output off and Latin1 chosen there is no mark, and the e-acute is the single byte
  // E9.
  settings->setTextUnicode(0);
  settings->setTextEncoding("Latin1");
  PDFFile f;
  ASSERT_TRUE(f.open(pdf.c_str(), nullptr, nullptr));
  ASSERT_EQ(0, f.exportPages(out.c_str(), PDFFile::exportKindText, 1, 2, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(std::string("Hello caf\xe9\r\nSecond line\r\n\f\f"), readFile(out));
}

TEST_F(TextExportTest, UnknownEncodingWritesNothing) {
  settings->setTextUnicode(0);
  settings->setTextEncoding("No-Such-Encoding");
  PDFFile f;
  ASSERT_TRUE(f.open(pdf.c_str(), nullptr, nullptr));
  // An unknown encoding does not fail the export: the call still returns 0 but no text reaches the
  // file.
  ASSERT_EQ(0, f.exportPages(out.c_str(), PDFFile::exportKindText, 1, 2, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ("", readFile(out));
}

TEST_F(TextExportTest, PageFilterChoosesPages) {
  PDFFile f;
  ASSERT_TRUE(f.open(pdf.c_str(), nullptr, nullptr));
  // The filter gets each page number and keeps the page when it returns nonzero, so page 1 is
  // skipped and only page 2's mark and form feed are written.
  auto onlyTwo = [](int page, void*) { return page == 2 ? 1 : 0; };
  ASSERT_EQ(0, f.exportPages(out.c_str(), PDFFile::exportKindText, 1, 2, onlyTwo, nullptr, nullptr, nullptr));
  EXPECT_EQ("\xff\xfe" + utf16le(u"\f"), readFile(out));
}

TEST_F(TextExportTest, FailureCodes) {
  PDFFile none;
  // A PDFFile that was never opened reports a bad range rather than a device error.
  EXPECT_EQ(PDFFile::exportBadRange, none.exportPages(out.c_str(), 1, 1, 1, nullptr, nullptr, nullptr, nullptr));
  PDFFile f;
  ASSERT_TRUE(f.open(pdf.c_str(), nullptr, nullptr));
  // Page 0 and page 3 (the file has two pages) are bad ranges; kinds 4 and 0 yield no device.
  struct Case {
    const char* path;
    int kind, first, last, result;
  } cases[] = {
      {out.c_str(), 1, 0, 1, PDFFile::exportBadRange},
      {out.c_str(), 1, 1, 3, PDFFile::exportBadRange},
      {out.c_str(), 4, 1, 1, PDFFile::exportNoDevice},
      {out.c_str(), 0, 1, 1, PDFFile::exportNoDevice},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.result, f.exportPages(c.path, c.kind, c.first, c.last, nullptr, nullptr, nullptr, nullptr))
        << c.kind << " " << c.first << "-" << c.last;
  // A null path and a path in a directory that does not exist both give exportDeviceNotReady; only
  // the second is checked for its message on stderr, which names the path.
  EXPECT_EQ(PDFFile::exportDeviceNotReady, f.exportPages(nullptr, 1, 1, 1, nullptr, nullptr, nullptr, nullptr));
  std::string missingDir = tempPath("no-such-dir") + "/x/out.txt";
  testing::internal::CaptureStderr();
  EXPECT_EQ(PDFFile::exportDeviceNotReady,
            f.exportPages(missingDir.c_str(), 1, 1, 1, nullptr, nullptr, nullptr, nullptr));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, err.find("Couldn't open text file '" + missingDir + "'")) << err;
}

#if defined(__linux__)
TEST_F(TextExportTest, AFileThatCannotBeWrittenFailsTheExport) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  PDFFile f;
  ASSERT_TRUE(f.open(pdf.c_str(), nullptr, nullptr));
  testing::internal::CaptureStderr();
  // Opening /dev/full succeeds but every write to it fails, which is reported as exportFailed with
  // a write message, not as a device that is not ready.
  EXPECT_EQ(PDFFile::exportFailed, f.exportPages("/dev/full", 1, 1, 2, nullptr, nullptr, nullptr, nullptr));
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("Couldn't write text file"));
}
#endif

TEST_F(TextExportTest, AbortStopsBeforeTheNextPage) {
  PDFFile f;
  ASSERT_TRUE(f.open(pdf.c_str(), nullptr, nullptr));
  auto always = [](void*) { return 1; };
  // The abort callback is asked before each page, the first included; returning nonzero at once
  // leaves the file empty while the call still returns 0.
  ASSERT_EQ(0, f.exportPages(out.c_str(), 1, 1, 2, nullptr, nullptr, always, nullptr));
  EXPECT_EQ("", readFile(out));
}

TEST_F(TextExportTest, KeptTextDeviceGivesWordsInDeviceSpace) {
  PDFFile f;
  ASSERT_TRUE(f.open(pdf.c_str(), nullptr, nullptr));
  // The arguments are page, dpi and rotation; null comes back before startRendering, for a page
  // past the end, and after stopRendering.
  EXPECT_EQ(nullptr, f.collectPageWords(1, 72, 0));  // no text device before rendering starts
  ASSERT_TRUE(f.startRendering(255, 255, 255));
  EXPECT_EQ(nullptr, f.collectPageWords(3, 72, 0));
  // Four words: Hello, café, Second, line.
  std::unique_ptr<TextModelWordList> words(f.collectPageWords(1, 144, 0));
  ASSERT_TRUE(words);
  ASSERT_EQ(4, words->count());
  const TextModelWord* hello = words->at(0);
  EXPECT_EQ(0, hello->rotation);
  EXPECT_NEAR(144, hello->xMin, 1e-9);
  // At 144 dpi the scale is 2 and y runs down from the page top: x 72 gives 144, baseline y 700
  // gives (792 - 700) x 2 = 184.
  EXPECT_NEAR((792 - 700) * 2, hello->baseline, 1e-9);
  // Indexes outside 0 to count - 1 give null rather than failing.
  EXPECT_EQ(nullptr, words->at(4));
  EXPECT_EQ(nullptr, words->at(-1));
  // Rotated by 90 degrees the words run down the page.
  words.reset(f.collectPageWords(1, 72, 90));
  ASSERT_TRUE(words);
  ASSERT_EQ(4, words->count());
  // A rotation of 90 degrees is reported as 1, in quarter turns.
  EXPECT_EQ(1, words->at(0)->rotation);
  f.stopRendering();
  EXPECT_EQ(nullptr, f.collectPageWords(1, 72, 0));
}

}  // namespace
