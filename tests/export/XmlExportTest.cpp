/*
 * Exports pages of fixture PDFs as XML through PDFFile::exportPages and checks the text, the
 * element files written beside it, and XmlOutputDev's name helpers. Each fixture test installs its
 * own EngineSettings as the global one, sets the XML options on it, exports into a temporary
 * folder of its own and reads the result back as bytes. Images are checked pixel by pixel as
 * 24-bit BMP files, and xmllint and a Pillow script check the files on non-Windows builds. The
 * name tests call static helpers without opening a document.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/textmap/EngineSettings.h"
#include "engine/front/PDFFile.h"
#include "engine/output/XmlOutputDev.h"
#include "tests/support/PdfTextWriter.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

const std::string dataDir = std::string(PG_TEST_DATA_DIR) + "/export";
const std::string xmlPdf = dataDir + "/xml.pdf";

// Reads the whole file as bytes; a missing file gives an empty string, which the later size checks
// then fail on.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Counts overlapping matches too, since the search resumes one byte after each hit: "aa" occurs
// twice in "aaa".
int countOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Each byte is cast to uint8_t so that a negative char does not spread its sign, and the top byte
// goes to uint32_t first so that shifting it by 24 cannot overflow an int.
uint32_t le32(const std::string& b, size_t at) {
  return (uint8_t)b[at] | (uint8_t)b[at + 1] << 8 | (uint8_t)b[at + 2] << 16 | (uint32_t)(uint8_t)b[at + 3] << 24;
}

// The value of attribute name in the first element that starts with tag.
std::string attributeOf(const std::string& xml, const std::string& tag, const std::string& name) {
  // Returns an empty string when the tag, or the attribute after it, is not found; the value runs
  // up to the next double quote.
  const size_t at = xml.find(tag);
  if (at == std::string::npos) return "";
  const size_t v = xml.find(name + "=\"", at);
  if (v == std::string::npos) return "";
  const size_t start = v + name.size() + 2;
  return xml.substr(start, xml.find('"', start) - start);
}

// Swaps in a fresh EngineSettings for each test and restores the previous global pointer in
// TearDown, so options set by one test do not reach the next.
class XmlExportTest : public ::testing::Test {
protected:
  void SetUp() override {
    previous = theEngineSettings;
    settings = std::make_unique<EngineSettings>();
    theEngineSettings = settings.get();
    // The seed and the test name keep the folders of different tests and runs apart; leftovers are
    // removed before use.
    dir = fs::temp_directory_path() /
          ("pg-xml-export-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    ASSERT_TRUE(f.open(xmlPdf.c_str(), nullptr, nullptr));
  }
  void TearDown() override {
    f.close();
    theEngineSettings = previous;
    fs::remove_all(dir);
  }
  // Exports page 1 with the options; the XML text.
  std::string exportXml(int options, bool unicode = true) {
    settings->setXmlOptions(options);
    settings->setTextUnicode(unicode);
    const std::string out = (dir / "out.xml").string();
    // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning
    // void; a failed export leaves the text read back empty.
    EXPECT_EQ(0, f.exportPages(out.c_str(), PDFFile::exportKindXml, 1, 1, nullptr, nullptr, nullptr, nullptr));
    return readFile(out);
  }
  // xmllint's verdict on the exported file.
  void expectWellFormed() {
#if !defined(_WIN32)
    // Runs only on non-Windows builds; elsewhere nothing is checked.
    const std::string command = "xmllint --noout '" + (dir / "out.xml").string() + "' 2>&1";
    EXPECT_EQ(0, std::system(command.c_str())) << "xmllint (libxml2-utils) refused " << command;
#endif
  }

  EngineSettings* previous = nullptr;
  std::unique_ptr<EngineSettings> settings;
  fs::path dir;
  PDFFile f;
};

TEST_F(XmlExportTest, TextRunsEscapedInUtf8) {
  const std::string xml = exportXml(XmlOutputDev::optText);
  // The file starts with a UTF-8 byte order mark, and its lines end in CR LF with tab indents.
  EXPECT_EQ(0u, xml.find("\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                         "<Document Creator=\"ZPdf XML Export\" Version=\"2.00\">\r\n\t<Source File=\""));
  // Markup in the information is escaped; bytes XML cannot take there
  // (0x01, and 0xE9 in UTF-8 mode) become spaces.
  EXPECT_NE(std::string::npos, xml.find("Title=\"Tom &amp; Jerry &lt;&quot;1&quot;&gt; caf \" ")) << xml;
  EXPECT_NE(std::string::npos, xml.find("Author=\"A B\""));
  EXPECT_NE(std::string::npos, xml.find("\t<Page Number=\"1\" Width=\"200\" Height=\"100\" Res=\"72dpi\">\r\n"));
  // One Text element a line; words apart get a space.
  EXPECT_NE(std::string::npos, xml.find("\">a&lt;b cd</Text>\r\n")) << xml;
  EXPECT_NE(std::string::npos, xml.find("\">Big</Text>\r\n"));
  EXPECT_NE(std::string::npos, xml.find("\">caf\xc3\xa9</Text>\r\n"));
  // Page 1 has four lines, so there are four Text elements; without optFont and optCharByChar, no
  // Font or Char elements appear.
  EXPECT_EQ(4, countOf(xml, "\t\t<Text x=\""));
  EXPECT_EQ(0, countOf(xml, "<Font"));
  EXPECT_EQ(0, countOf(xml, "<Char"));
  // 21 is the length of the closing text (8 + 2 + 11 bytes), so the file ends right after
  // </Document> with no line break.
  EXPECT_EQ(xml.size() - 21, xml.rfind("\t</Page>\r\n</Document>"));
  expectWellFormed();
}

TEST_F(XmlExportTest, CharactersWithBoxesAndFontChanges) {
  const std::string xml =
      exportXml(XmlOutputDev::optText | XmlOutputDev::optCharByChar | XmlOutputDev::optFont |
                XmlOutputDev::optNoTextPosition);
  // optNoTextPosition leaves the Text elements without their coordinate attributes.
  EXPECT_EQ(4, countOf(xml, "\t\t<Text>"));
  // The two words of the first line share one Font element; the larger
  // size and the return to 10 points each write another.
  EXPECT_EQ(2, countOf(xml, "<Font Name=\"Helvetica\" Size=\"10\" Bold=\"false\" Italic=\"false\"/>")) << xml;
  EXPECT_EQ(1, countOf(xml, "<Font Name=\"Helvetica\" Size=\"14\""));
  // The subset font keeps its six-letter prefix in the Font element.
  EXPECT_EQ(1, countOf(xml, "<Font Name=\"ABCDEF+Sample\""));
  EXPECT_NE(std::string::npos, xml.find("\r\n\t\t\t<Char Code=\"60\" BBox=\"")) << xml;
  EXPECT_NE(std::string::npos, xml.find("\">&lt;</Char>"));
  EXPECT_NE(std::string::npos, xml.find("<Char Code=\"233\" BBox="));
  // The gap between the first line's words is a space character of its own.
  EXPECT_EQ(1, countOf(xml, "<Char Code=\"32\" BBox="));
  // Fourteen Char elements in all on the page's four lines, the single space included.
  EXPECT_EQ(3 + 2 + 3 + 4 + 1 + 1, countOf(xml, "<Char Code="));
  // Each Text element closes on its own line after its Char elements.
  EXPECT_EQ(4, countOf(xml, "\r\n\t\t\t</Text>\r\n"));
  expectWellFormed();
}

TEST_F(XmlExportTest, PathsWithColoursAndWidths) {
  const std::string xml = exportXml(XmlOutputDev::optGraphics);
  // Colours are written as #rrggbb, and each path lists one Point element per vertex.
  EXPECT_NE(std::string::npos, xml.find("\t\t<Stroke LineWidth=\"2\" Color=\"#ff0000\">\r\n"
                                        "\t\t\t<Path Closed=\"false\">\r\n"
                                        "\t\t\t\t<Point Curve=\"false\" x=\"10\" y=\"90\"/>\r\n"
                                        "\t\t\t\t<Point Curve=\"false\" x=\"50\" y=\"90\"/>\r\n"
                                        "\t\t\t</Path>\r\n\t\t</Stroke>\r\n"))
      << xml;
  EXPECT_NE(std::string::npos, xml.find("\t\t<Fill Rule=\"Winding\" Color=\"#0000ff\">\r\n"
                                        "\t\t\t<Path Closed=\"true\">\r\n"
                                        "\t\t\t\t<Point Curve=\"false\" x=\"60\" y=\"90\"/>\r\n"));
  // Without optText, no Text element is written.
  EXPECT_EQ(0, countOf(xml, "<Text"));
  expectWellFormed();
}

TEST_F(XmlExportTest, ImagesAndFontFilesInTheElementFolder) {
  const std::string xml = exportXml(XmlOutputDev::optText | XmlOutputDev::optImages | XmlOutputDev::optFontFiles);
  // The folder is named after the document's name without its extension and sits beside the XML
  // file.
  const fs::path folder = dir / "ElementsOf.xml";
  ASSERT_TRUE(fs::is_directory(folder));
  // The embedded program, copied as it is, named after the program's own name.
  EXPECT_EQ(readFile(dataDir + "/xml-font.cff"), readFile(folder / "Sample.t1c"));

  // 10 x 10 pixels drawn into 20 x 20: each pixel covers 2 x 2.
  const std::string image = "<Image Source=\"" + (folder / "Image").string();
  ASSERT_NE(std::string::npos, xml.find(image)) << xml;
  // Left 100 to Right 119 spans 20 device pixels, both ends included.
  EXPECT_EQ("100", attributeOf(xml, image, "Left"));
  EXPECT_EQ("70", attributeOf(xml, image, "Top"));
  EXPECT_EQ("119", attributeOf(xml, image, "Right"));
  EXPECT_EQ("89", attributeOf(xml, image, "Bottom"));
  EXPECT_EQ("38dpi", attributeOf(xml, image, "HorzRes"));  // 10 x 72 / 19
  EXPECT_EQ("38dpi", attributeOf(xml, image, "VertRes"));
  std::string bmp = readFile(attributeOf(xml, image, "Source"));
  // Each BMP row holds 20 x 3 = 60 bytes, already a multiple of 4, after the 54-byte header.
  ASSERT_EQ(54u + 20 * 60, bmp.size());
  EXPECT_EQ(bmp.size(), le32(bmp, 2));
  EXPECT_EQ(20u, le32(bmp, 18));
  EXPECT_EQ(20u, le32(bmp, 22));
  int wrong = 0;
  for (int row = 0; row < 20; ++row)
    for (int col = 0; col < 20; ++col) {
      const int q = 19 - row;  // rows run bottom-up
      const uint8_t* p = reinterpret_cast<const uint8_t*>(bmp.data()) + 54 + row * 60 + col * 3;
      // Bytes are blue, green, red. Green grows with the image row counted from the top and red
      // with the column, by 25 per source pixel: the bottom row (q = 19) has green 225.
      if (p[0] != 128 || p[1] != 25 * (q / 2) || p[2] != 25 * (col / 2)) ++wrong;
    }
  EXPECT_EQ(0, wrong);

  // The 8 x 8 checkerboard mask in green into 16 x 16: samples 0 paint.
  const size_t second = xml.find(image, xml.find(image) + 1);
  // The mask's image is the next element whose Source starts with the same folder path.
  ASSERT_NE(std::string::npos, second);
  const std::string mask = xml.substr(second);
  // A mask's Image element carries no resolution attributes.
  EXPECT_EQ(std::string::npos, mask.find("HorzRes"));
  EXPECT_EQ("150", attributeOf(mask, "<Image", "Left"));
  EXPECT_EQ("165", attributeOf(mask, "<Image", "Right"));
  bmp = readFile(attributeOf(mask, "<Image", "Source"));
  ASSERT_EQ(54u + 16 * 48, bmp.size());
  wrong = 0;
  for (int row = 0; row < 16; ++row)
    for (int col = 0; col < 16; ++col) {
      const int q = 15 - row;
      // Checkerboard cells are 2 x 2 pixels; the top-left cell (q = 0, col = 0) sums to 0 and
      // stays white.
      const bool painted = ((q / 2) + (col / 2)) % 2 == 1;
      const uint8_t* p = reinterpret_cast<const uint8_t*>(bmp.data()) + 54 + row * 48 + col * 3;
      // Painted pixels are pure green in blue, green, red order; the rest are white.
      const uint8_t want[3] = {(uint8_t)(painted ? 0 : 255), 255, (uint8_t)(painted ? 0 : 255)};
      if (p[0] != want[0] || p[1] != want[1] || p[2] != want[2]) ++wrong;
    }
  EXPECT_EQ(0, wrong);
  expectWellFormed();
}

TEST_F(XmlExportTest, TurnedAndInlineImages) {
  settings->setXmlOptions(XmlOutputDev::optText | XmlOutputDev::optImages);
  const std::string out = (dir / "out.xml").string();
  ASSERT_EQ(0, f.exportPages(out.c_str(), PDFFile::exportKindXml, 2, 2, nullptr, nullptr, nullptr, nullptr));
  const std::string xml = readFile(out);
  // Page 2 holds three images; the turned one is taken as the first and the inline one as the
  // last.
  EXPECT_EQ(3, countOf(xml, "<Image Source="));
  // The inline image's data was read to its end: the text after it is there.
  EXPECT_NE(std::string::npos, xml.find("\">after</Text>")) << xml;
  // Turned by 90 degrees: the image's first column ends up at the bottom
  // and its first row on the left.
  const std::string turned = xml.substr(xml.find("<Image Source="));
  // The turned image spans 20 pixels each way: Left 120 to Right 139 and Top 51 to Bottom 70.
  EXPECT_EQ("120", attributeOf(turned, "<Image", "Left"));
  EXPECT_EQ("51", attributeOf(turned, "<Image", "Top"));
  EXPECT_EQ("139", attributeOf(turned, "<Image", "Right"));
  EXPECT_EQ("70", attributeOf(turned, "<Image", "Bottom"));
  std::string bmp = readFile(attributeOf(turned, "<Image", "Source"));
  ASSERT_EQ(54u + 20 * 60, bmp.size());
  int wrong = 0;
  for (int row = 0; row < 20; ++row)
    for (int col = 0; col < 20; ++col) {
      // i is the stored row from the bottom halved and j the column halved: stored row 0, column 4
      // gives red 0 and green 50.
      const int q = 19 - row, i = (19 - q) / 2, j = col / 2;
      const uint8_t* p = reinterpret_cast<const uint8_t*>(bmp.data()) + 54 + row * 60 + col * 3;
      if (p[0] != 128 || p[1] != 25 * j || p[2] != 25 * i) ++wrong;
    }
  EXPECT_EQ(0, wrong);
  // The 2 x 2 inline image: red, green over blue, white.
  const std::string inlined = xml.substr(xml.rfind("<Image Source="));
  bmp = readFile(attributeOf(inlined, "<Image", "Source"));
  ASSERT_EQ(54u + 20 * 60, bmp.size());
  // Each of the 2 x 2 samples covers 10 x 10 pixels. top points at the last stored row, the top of
  // the picture, and offset 57 is pixel 19, the last in its row.
  const uint8_t* top = reinterpret_cast<const uint8_t*>(bmp.data()) + 54 + 19 * 60;
  const uint8_t* bottom = reinterpret_cast<const uint8_t*>(bmp.data()) + 54;
  EXPECT_EQ((std::vector<int>{0, 0, 255}), (std::vector<int>{top[0], top[1], top[2]}));
  EXPECT_EQ((std::vector<int>{0, 255, 0}), (std::vector<int>{top[57], top[58], top[59]}));
  EXPECT_EQ((std::vector<int>{255, 0, 0}), (std::vector<int>{bottom[0], bottom[1], bottom[2]}));
  EXPECT_EQ((std::vector<int>{255, 255, 255}), (std::vector<int>{bottom[57], bottom[58], bottom[59]}));
  expectWellFormed();
}

TEST_F(XmlExportTest, InlineImagesOfOneCompressedStreamKeepTheirOwnFiles) {
  settings->setXmlOptions(XmlOutputDev::optImages);
  const std::string out = (dir / "out.xml").string();
  ASSERT_EQ(0, f.exportPages(out.c_str(), PDFFile::exportKindXml, 3, 3, nullptr, nullptr, nullptr, nullptr));
  const std::string xml = readFile(out);
  // The two inline images of page 3 come from one compressed content stream.
  ASSERT_EQ(2, countOf(xml, "<Image Source="));
  const std::string first = attributeOf(xml, "<Image", "Source");
  const std::string second = attributeOf(xml.substr(xml.rfind("<Image")), "<Image", "Source");
  EXPECT_NE(first, second);
  // Red, then blue: the second did not overwrite the first.
  const std::string red = readFile(first), blue = readFile(second);
  // 10 pixels of 3 bytes give 30 bytes a row, padded to 32; ten rows follow the header.
  ASSERT_EQ(54u + 10 * 32, red.size());
  ASSERT_EQ(red.size(), blue.size());
  // The first pixel's bytes in blue, green, red order: red for the first file, blue for the
  // second.
  EXPECT_EQ(std::string("\x00\x00\xff", 3), red.substr(54, 3));
  EXPECT_EQ(std::string("\xff\x00\x00", 3), blue.substr(54, 3));
  expectWellFormed();
}

TEST_F(XmlExportTest, MapEncodingWhenUnicodeIsOff) {
  const std::string xml = exportXml(XmlOutputDev::optText, false);
  // With Unicode off, the file starts without the byte order mark and declares Latin1.
  EXPECT_EQ(0u, xml.find("<?xml version=\"1.0\" encoding=\"Latin1\"?>\r\n"));
  // The 0xE9 byte is written as it is, in the text and in the title, where UTF-8 mode wrote a
  // space.
  EXPECT_NE(std::string::npos, xml.find("\">caf\xe9</Text>\r\n"));
  EXPECT_NE(std::string::npos, xml.find("Title=\"Tom &amp; Jerry &lt;&quot;1&quot;&gt; caf\xe9\""));
  expectWellFormed();
}

TEST_F(XmlExportTest, FailuresAreReported) {
  settings->setXmlOptions(XmlOutputDev::optText);
  const std::string missing = (dir / "no-such-folder" / "out.xml").string();
  // The folder does not exist, so the device cannot be opened and no file is left behind.
  EXPECT_EQ(PDFFile::exportDeviceNotReady,
            f.exportPages(missing.c_str(), PDFFile::exportKindXml, 1, 1, nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(fs::exists(missing));
  // Pages 1 to 3 export in the other tests; a range reaching page 4 is refused.
  EXPECT_EQ(PDFFile::exportBadRange,
            f.exportPages((dir / "x.xml").string().c_str(), PDFFile::exportKindXml, 1, 4, nullptr, nullptr, nullptr,
                          nullptr));
  // An export kind of 4 has no device.
  EXPECT_EQ(PDFFile::exportNoDevice,
            f.exportPages((dir / "x.xml").string().c_str(), 4, 1, 1, nullptr, nullptr, nullptr, nullptr));
#if defined(__linux__)
  // A device that takes no more bytes: the failure is the export's.
  if (fs::exists("/dev/full")) {
    // Writes to /dev/full fail with no space left, which comes back as -1.
    EXPECT_EQ(-1, f.exportPages("/dev/full", PDFFile::exportKindXml, 1, 1, nullptr, nullptr, nullptr, nullptr));
  }
#endif
}

// The text, image and drawing fixtures of other components exported with
// every option: xmllint takes the XML, Pillow every image file it names.
TEST_F(XmlExportTest, FixtureDocumentsGiveWellFormedFiles) {
  int exported = 0, round = 0;
  std::string files;
  for (const char* folder : {"textout", "images", "render", "search"}) {
    for (const auto& entry : fs::directory_iterator(fs::path(PG_TEST_DATA_DIR) / folder)) {
      const fs::path pdf = entry.path();
      // rfind at position 0 is a prefix test: files whose names start with bench are skipped.
      if (pdf.extension() != ".pdf" || pdf.filename().string().rfind("bench", 0) == 0) continue;
      PDFFile doc;
      // Documents that fail to open are skipped and not counted.
      if (!doc.open(pdf.string().c_str(), nullptr, nullptr)) continue;
      ++round;
      // Odd rounds use mask 0x3f and even rounds 0x7f, and every third round turns Unicode off, so
      // the combinations vary across documents.
      settings->setXmlOptions(round % 2 ? 0x3f : 0x7f);
      settings->setTextUnicode(round % 3 != 0);
      // Each export gets its own folder, so the element folders of documents with the same name do
      // not mix.
      const fs::path out = dir / ("x" + std::to_string(round)) / "out.xml";
      fs::create_directories(out.parent_path());
      EXPECT_EQ(0, doc.exportPages(out.string().c_str(), PDFFile::exportKindXml, 1, doc.pageCount(), nullptr,
                                   nullptr, nullptr, nullptr))
          << pdf;
      // The paths are collected into one quoted argument list for a single xmllint run and a
      // single Pillow run.
      files += " '" + out.string() + "'";
      ++exported;
    }
  }
  EXPECT_GT(exported, 30);
#if !defined(_WIN32)
  const std::string lint = "xmllint --noout" + files + " 2>&1";
  EXPECT_EQ(0, std::system(lint.c_str())) << lint;
  const std::string pillow = "/usr/bin/python3 '" + dataDir + "/pillow_check.py' xml" + files;
  EXPECT_EQ(0, std::system(pillow.c_str())) << pillow;
#endif
}

// A page with two embedded Type 1C fonts whose programs are named after
// Windows devices.
std::string deviceFontDocument() {
  const std::string cff = readFile(dataDir + "/xml-font.cff");
  PdfTextWriter w;
  w.add("<< /Type /Catalog /Pages 2 0 R >>");
  w.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R /F2 8 0 R >> >> >>");
  const std::string content = "BT /F1 10 Tf 10 50 Td (A) Tj /F2 10 Tf (A) Tj ET";
  // The stream length is taken from the content, so editing the operators keeps it right.
  w.add("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  // Object numbers 5, 6, 7 for the first font and 8, 9, 10 for the second, matching /F2 8 0 R.
  int font = 5;  // each font: its dictionary, descriptor and program
  for (const char* name : {"COM1.a", "nul.ab"}) {  // as long as "Sample", the program's own name
    std::string program = cff;
    // The replacement has the six bytes of "Sample", so the program's length and every offset
    // after the name stay the same.
    program.replace(program.find("Sample"), 6, name);
    w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Dev /FirstChar 65 /LastChar 65 /Widths [600] "
          "/FontDescriptor " + std::to_string(font + 1) + " 0 R >>");
    w.add("<< /Type /FontDescriptor /FontName /Dev /Flags 4 /FontBBox [0 0 600 700] /ItalicAngle 0 /Ascent 800 "
          "/Descent -200 /CapHeight 700 /StemV 80 /FontFile3 " + std::to_string(font + 2) + " 0 R >>");
    w.add("<< /Subtype /Type1C /Length " + std::to_string(program.size()) + " >>\nstream\n" + program +
          "\nendstream");
    font += 3;
  }
  return w.finish();
}

TEST_F(XmlExportTest, DeviceNamedFontsBecomeFiles) {
  const std::string pdf = deviceFontDocument();
  const fs::path source = dir / "devices.pdf";
  std::ofstream(source, std::ios::binary) << pdf;
  PDFFile doc;
  ASSERT_TRUE(doc.open(source.string().c_str(), nullptr, nullptr));
  settings->setXmlOptions(XmlOutputDev::optText | XmlOutputDev::optFontFiles);
  const std::string out = (dir / "out.xml").string();
  ASSERT_EQ(0, doc.exportPages(out.c_str(), PDFFile::exportKindXml, 1, 1, nullptr, nullptr, nullptr, nullptr));
  const fs::path folder = dir / "ElementsOf.devices";
  // Names that are Windows device names get a leading underscore; the rest of the name, dot
  // included, is kept.
  EXPECT_TRUE(fs::is_regular_file(folder / "_COM1.a.t1c"));
  EXPECT_TRUE(fs::is_regular_file(folder / "_nul.ab.t1c"));
  // The folder holds exactly the two font files and nothing else.
  EXPECT_EQ(2, (int)std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

#if !defined(_WIN32)
// Element files are never written through links planted in the folder, and
// a folder that is a link (or someone else's) stops the export.
TEST_F(XmlExportTest, ElementFolderLinksAreRefused) {
  const int options = XmlOutputDev::optText | XmlOutputDev::optImages | XmlOutputDev::optFontFiles;
  const std::string first = exportXml(options);
  const fs::path folder = dir / "ElementsOf.xml";
  const std::string image = attributeOf(first, "<Image Source=", "Source");
  ASSERT_FALSE(image.empty());
  const fs::path victim = dir / "victim";
  std::ofstream(victim) << "keep";
  // Links in our own folder where the next export writes: replaced.
  for (const fs::path& name : {folder / "Sample.t1c", fs::path(image)}) {
    // The font file and the image file of the first export are replaced by links to victim.
    fs::remove(name);
    fs::create_symlink(victim, name);
  }
  const std::string second = exportXml(options);
  // The second export writes the same XML and replaces the links with regular files, leaving
  // victim untouched.
  EXPECT_EQ(first, second);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "Sample.t1c")));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(image)));
  EXPECT_EQ(readFile(dataDir + "/xml-font.cff"), readFile(folder / "Sample.t1c"));
  EXPECT_EQ("keep", readFile(victim));

  // The folder itself a link to somewhere else: nothing is written.
  const fs::path elsewhere = dir / "elsewhere";
  fs::create_directory(elsewhere);
  fs::remove_all(folder);
  // The element folder becomes a link to another folder.
  fs::create_directory_symlink(elsewhere, folder);
  settings->setXmlOptions(options);
  const std::string out = (dir / "out.xml").string();
  EXPECT_EQ(PDFFile::exportDeviceNotReady,
            f.exportPages(out.c_str(), PDFFile::exportKindXml, 1, 1, nullptr, nullptr, nullptr, nullptr));
  // Neither the linked-to folder nor the XML file receives anything.
  EXPECT_TRUE(fs::is_empty(elsewhere));
  EXPECT_FALSE(fs::exists(out));
  // Without element files the folder is not used at all.
  settings->setXmlOptions(XmlOutputDev::optText);
  // With optText only, the export succeeds even though the folder is still a link.
  EXPECT_EQ(0, f.exportPages(out.c_str(), PDFFile::exportKindXml, 1, 1, nullptr, nullptr, nullptr, nullptr));

  // A real folder of another user (only root can make one here).
  if (geteuid() == 0) {
    // remove takes away the link itself, not the folder it points to.
    fs::remove(folder);
    fs::create_directory(folder);
    ASSERT_EQ(0, chown(folder.c_str(), 65534, 65534));
    settings->setXmlOptions(options);
    EXPECT_EQ(PDFFile::exportDeviceNotReady,
              f.exportPages(out.c_str(), PDFFile::exportKindXml, 1, 1, nullptr, nullptr, nullptr, nullptr));
    // The refused folder stays empty.
    EXPECT_TRUE(fs::is_empty(folder));
  }
}
#endif

TEST(XmlOutputDevNames, ElementFolderStaysBesideTheExport) {
  // The separator is read from a result that is "a" followed by the separator, so the cases hold
  // on either platform.
  const char sep = std::string(XmlOutputDev::elementFolderFor("a/b.xml", "x.pdf")).at(1);
  const std::string s(1, sep);
  const struct {
    const char* exportPath;
    const char* docName;
    std::string folder;
  } cases[] = {
      {"C:\\out\\r.xml", "C:\\docs\\report.pdf", "C:\\out" + s + "ElementsOf.report"},
      {"/tmp/out/r.xml", "/home/u/report.pdf", "/tmp/out" + s + "ElementsOf.report"},
      {"r.xml", "report.pdf", "ElementsOf.report"},  // no folder: the current one
      {"my.dir/r", "a.b.pdf", "my.dir" + s + "ElementsOf.a.b"},
      {"out/r.xml", "noext", "out" + s + "ElementsOf"},
      {"out/r.xml", nullptr, "out" + s + "ElementsOf"},
      {"out/r.xml", "../..", "out" + s + "ElementsOf._."},
  };
  // The folder comes from the export path's directory, never from the document's. Only the
  // document name's last extension is cut, as with a.b.pdf.
  for (const auto& c : cases)
    EXPECT_EQ(c.folder, XmlOutputDev::elementFolderFor(c.exportPath, c.docName)) << c.exportPath << " " << c.docName;
}

TEST(XmlOutputDevNames, DocumentNamesCannotLeaveTheFolder) {
  const struct {
    const char* name;
    const char* file;
  } cases[] = {
      {"ABCDEF+Sample", "ABCDEF+Sample"}, {"../../etc/passwd", ".._.._etc_passwd"}, {"..\\x", ".._x"},
      {"C:evil", "C_evil"},               {"..", "_.."},                            {"", "_"},
      {"a\x01<b>?*|\"", "a__b_____"},
  };
  // Separators, colons, control bytes and the characters <>?*|" each become an underscore; ".."
  // gets a leading underscore and an empty name becomes one.
  for (const auto& c : cases) EXPECT_EQ(c.file, XmlOutputDev::safeFileName(c.name)) << c.name;
  // Kind 2 maps to t1c and kind 10 to ct2, while kind 6 gives an empty extension.
  EXPECT_STREQ("t1c", XmlOutputDev::fontFileExtension(2));
  EXPECT_STREQ("ct2", XmlOutputDev::fontFileExtension(10));
  EXPECT_STREQ("", XmlOutputDev::fontFileExtension(6));
}

}  // namespace
