/*
 * Tests PDFFile, which opens a PDF and answers questions about it: page count, version, rotations,
 * sizes, labels, document information, outline, encryption and why an open failed, plus
 * conversions between page and device coordinates and rendering into a raster bitmap. Nearly every
 * query needs a successful open() first. Rendering and coordinate conversion also need
 * startRendering(), which stopRendering() undoes. Calling open() again on the same object replaces
 * the previous document, and close() returns every query to its no-document answer. The later
 * tests run open and render on several threads at once, and use page trees that count pages they
 * cannot deliver.
 */
#include "engine/front/PDFFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/document/LinkAction.h"
#include "engine/core/document/PdfDocument.h"
#include "engine/core/object/PdfObject.h"
#include "engine/core/object/PdfParser.h"
#include "engine/core/object/PdfTokenizer.h"
#include "engine/core/stream/Stream.h"
#include "engine/raster/splash/SplashRasterBitmap.h"
#include "tests/support/BrokenPageTrees.h"
#include "tests/support/ScratchFile.h"

namespace {

// PG_TEST_DATA_DIR is a build-time path; info.pdf is the three-page fixture most tests below rely
// on.
const std::string dataDir = std::string(PG_TEST_DATA_DIR) + "/render/";
const std::string infoPdf = dataDir + "info.pdf";
const std::string encryptedPdf = dataDir + "encrypted.pdf";

// Before any open, each query gives its no-document answer: -1 for counts and rotations, false,
// zero or null for the rest.
TEST(PDFFileTest, WithoutDocumentEveryQueryIsNeutral) {
  PDFFile f;
  int w = 7, h = 7;
  double ux, uy;
  int dx, dy;
  char label[16];
  // getDocInfo writes into docInfoSlotCount consecutive slots, each docInfoSlotSize bytes long, so
  // the buffer must be at least that large.
  std::vector<char> info(docInfoSlotCount * docInfoSlotSize);
  EXPECT_EQ(-1, f.pageCount());
  EXPECT_FALSE(f.isProtected());
  EXPECT_EQ(0.0f, f.getPdfVersion());
  EXPECT_EQ(nullptr, f.fileName());
  EXPECT_EQ(0, f.getKeyLengthBits());
  EXPECT_EQ(-1, f.getPageRotation(1));
  EXPECT_FALSE(f.getPageSizeAtDpi(1, &w, &h, 72, false));
  EXPECT_EQ(0, f.getPageLabel(1, label, sizeof label));
  EXPECT_FALSE(f.getDocInfo(info.data()));
  // The callback's return value steers the walk; -1 is the answer when there is no outline to
  // walk.
  EXPECT_EQ(-1, f.enumOutline([](const uint16_t*, int, AnnotLinkAction*, int, void*) { return 1; }, nullptr));
  EXPECT_FALSE(f.startRendering(255, 255, 255));
  EXPECT_FALSE(f.renderPageSlice(1, -1, -1, -1, -1, 0, 72, 72, outputPurposeView, nullptr, nullptr));
  EXPECT_EQ(nullptr, f.rasterBitmap(false));
  EXPECT_FALSE(f.deviceToUser(1, 72, 0, 0, 0, &ux, &uy));
  EXPECT_FALSE(f.userToDevice(1, 72, 0, 0, 0, &dx, &dy));
}

// Rotations come from the pages themselves; page 4 lies past the three pages, so its rotation is
// -1.
TEST(PDFFileTest, OpenReadsPagesVersionAndRotations) {
  PDFFile f;
  ASSERT_TRUE(f.open(infoPdf.c_str(), nullptr, nullptr));
  EXPECT_EQ(3, f.pageCount());
  EXPECT_FLOAT_EQ(1.6f, f.getPdfVersion());
  EXPECT_STREQ(infoPdf.c_str(), f.fileName());
  EXPECT_FALSE(f.isProtected());
  EXPECT_EQ(90, f.getPageRotation(1));
  EXPECT_EQ(270, f.getPageRotation(3));
  EXPECT_EQ(-1, f.getPageRotation(4));
  EXPECT_EQ(0, f.setPageRotation(2, -450));
  EXPECT_EQ(90, f.getPageRotation(2));
  f.close();
  EXPECT_EQ(-1, f.pageCount());
  EXPECT_EQ(nullptr, f.fileName());
}

// Sizes scale points by dpi/72. For example, 612 × 96/72 = 816 and 792 × 96/72 = 1056. Page 2 is
// its 200 × 160 crop box, and at 100 dpi 200 × 100/72 = 277.8 becomes 277. Swapping exchanges the
// sides only for pages turned by 90 or 270, so page 2, with no rotation, keeps its order. Page
// numbers outside 1..3 and resolutions that are zero, negative or NaN fail.
TEST(PDFFileTest, PageSizeAtDpi) {
  PDFFile f;
  ASSERT_TRUE(f.open(infoPdf.c_str(), nullptr, nullptr));
  struct Case {
    int page;
    double dpi;
    bool swap;
    bool ok;
    int w, h;
  } cases[] = {
      {1, 72, false, true, 612, 792},
      {1, 72, true, true, 792, 612},
      {1, 96, false, true, 816, 1056},
      {2, 72, true, true, 200, 160},  // CropBox, no rotation
      {2, 100, false, true, 277, 222},  // cut toward zero
      {3, 72, true, true, 792, 612},
      {0, 72, false, false, 0, 0},
      {4, 72, false, false, 0, 0},
      {1, 0, false, false, 0, 0},
      {1, -72, false, false, 0, 0},
      {1, std::numeric_limits<double>::quiet_NaN(), false, false, 0, 0},
  };
  for (const Case& c : cases) {
    int w = -1, h = -1;
    // Streaming page and dpi identifies which case failed.
    EXPECT_EQ(c.ok, f.getPageSizeAtDpi(c.page, &w, &h, c.dpi, c.swap)) << c.page << " " << c.dpi;
    if (c.ok) {
      EXPECT_EQ(c.w, w) << c.page << " " << c.dpi;
      EXPECT_EQ(c.h, h) << c.page << " " << c.dpi;
    }
  }
  // A huge resolution saturates instead of overflowing.
  int w = 0, h = 0;
  // 612 × 1e12/72 is far beyond int range; the width clamps to INT_MAX instead of wrapping.
  ASSERT_TRUE(f.getPageSizeAtDpi(1, &w, &h, 1e12, false));
  EXPECT_EQ(2147483647, w);
}

// getPageLabel returns the label's length. Page 2 starts a range prefixed "A-" and numbered from
// 7, and page 3 continues it at 8.
TEST(PDFFileTest, LabelsAndDocumentInformation) {
  PDFFile f;
  ASSERT_TRUE(f.open(infoPdf.c_str(), nullptr, nullptr));
  char label[32];
  EXPECT_EQ(1, f.getPageLabel(1, label, sizeof label));
  EXPECT_STREQ("i", label);
  EXPECT_EQ(3, f.getPageLabel(2, label, sizeof label));
  EXPECT_STREQ("A-7", label);
  EXPECT_EQ(3, f.getPageLabel(3, label, sizeof label));
  EXPECT_STREQ("A-8", label);

  // Filling with 'x' means an empty slot only reads as "" if getDocInfo actually terminates it.
  std::vector<char> info(docInfoSlotCount * docInfoSlotSize, 'x');
  ASSERT_TRUE(f.getDocInfo(info.data()));
  // Each slot is read as a C string starting at its own offset.
  auto slot = [&](int i) { return std::string(&info[i * docInfoSlotSize]); };
  EXPECT_EQ(std::string("A\xe9"), slot(0));  // UTF-16 title, low bytes
  EXPECT_EQ("", slot(1));
  EXPECT_EQ("Ann", slot(4));
  EXPECT_EQ("2024.01.15 10:30:00", slot(5));
  EXPECT_EQ("2023.01.02 03:04:05", slot(7));  // no "D:": every digit kept
}

// One outline entry as the callback saw it: its title narrowed to bytes and its nesting depth.
struct Visit {
  std::string title;
  int depth;
};

TEST(PDFFileTest, OutlineWalkReportsDepthsAndStops) {
  PDFFile f;
  ASSERT_TRUE(f.open(infoPdf.c_str(), nullptr, nullptr));
  std::vector<Visit> seen;
  // Titles arrive as zero-terminated UTF-16; each unit is cut to a char, which is enough for these
  // ASCII titles. The user pointer is the vector passed to enumOutline.
  auto record = [](const uint16_t* t, int depth, AnnotLinkAction*, int, void* u) {
    std::string s;
    for (; *t; ++t) s += (char)*t;
    static_cast<std::vector<Visit>*>(u)->push_back({s, depth});
    return 1;
  };
  // The return value counts the entries visited: two at depth 0 and one child at depth 1.
  EXPECT_EQ(3, f.enumOutline(record, &seen));
  ASSERT_EQ(3u, seen.size());
  EXPECT_EQ("One", seen[0].title);
  EXPECT_EQ(0, seen[0].depth);
  EXPECT_EQ("One.a", seen[1].title);
  EXPECT_EQ(1, seen[1].depth);
  EXPECT_EQ("Two", seen[2].title);
  EXPECT_EQ(0, seen[2].depth);
  // A zero answer skips the rest of the level.
  EXPECT_EQ(1, f.enumOutline([](const uint16_t*, int, AnnotLinkAction*, int, void*) { return 0; }, nullptr));
}

// The key length is the file key's: a crypt filter's length counts, and a
// length that is no whole number of bytes counts its whole bytes.
TEST(PDFFileTest, KeyLengthIsTheFileKeys) {
  // Algorithm 1 is AES and 0 is RC4; a plain file reports 0 bits. The /Length 44 case has 44/8 = 5
  // whole bytes, which counts as 40 bits.
  const std::string props = std::string(PG_TEST_DATA_DIR) + "/properties/";
  const struct {
    std::string path;
    int algorithm, bits;
  } cases[] = {
      {encryptedPdf, 1, 128},                       // AES-128
      {props + "props-rc4-40.pdf", 0, 40},          // R 2
      {props + "props-rc4-cf-128.pdf", 0, 128},     // V 4 crypt filter, /Length 16 there, none beside it
      {props + "props-rc4-44.pdf", 0, 40},          // /Length 44: five bytes
      {props + "props-noprint.pdf", 0, 128},        // R 3, /Length 128
      {props + "props-plain.pdf", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    PDFFile f;
    // Only encrypted.pdf needs the "user" password; the others open with the empty user password.
    ASSERT_TRUE(f.open(c.path.c_str(), nullptr, c.path == encryptedPdf ? "user" : nullptr));
    EXPECT_EQ(c.algorithm, f.getEncryptionAlgorithm());
    EXPECT_EQ(c.bits, f.getKeyLengthBits());
    // isProtected follows whether the file has an encryption key at all.
    EXPECT_EQ(c.bits != 0, f.isProtected());
    if (c.bits) {
      // Opened with the empty user password, and decrypted: the title reads.
      std::vector<char> info(docInfoSlotCount * docInfoSlotSize);
      ASSERT_TRUE(f.getDocInfo(info.data()));
      // encrypted.pdf carries a different title, so for it only the call's success is checked.
      if (c.path != encryptedPdf) {
        EXPECT_EQ("Properties Test", std::string(&info[0]));
      }
    }
    f.close();
    // close() clears the key length along with the document.
    EXPECT_EQ(0, f.getKeyLengthBits());
  }
}

// After a wrong password the document stays closed, yet isProtected remains true, so a caller can
// tell that it should ask for a password. A later successful open of an unencrypted file clears
// that flag again.
TEST(PDFFileTest, PasswordsAndProtection) {
  PDFFile f;
  EXPECT_FALSE(f.open(encryptedPdf.c_str(), nullptr, "wrong"));
  EXPECT_EQ(-1, f.pageCount());
  EXPECT_TRUE(f.isProtected());
  ASSERT_TRUE(f.open(infoPdf.c_str(), nullptr, nullptr));
  EXPECT_FALSE(f.isProtected());

  ASSERT_TRUE(f.open(encryptedPdf.c_str(), nullptr, "user"));
  EXPECT_TRUE(f.isProtected());
  EXPECT_EQ(3, f.pageCount());
  EXPECT_EQ(1, f.getEncryptionAlgorithm());
  EXPECT_EQ(128, f.getKeyLengthBits());
  // Opening with the user password sets the user flag only; isOwnerPasswordOk stays false.
  EXPECT_TRUE(f.wasUserPasswordGiven());
  EXPECT_FALSE(f.wasOwnerPasswordGiven());
  EXPECT_FALSE(f.isOwnerPasswordOk());
  std::vector<char> info(docInfoSlotCount * docInfoSlotSize);
  ASSERT_TRUE(f.getDocInfo(info.data()));
  // The author slot decodes correctly, which shows that strings are decrypted with the
  // user-password key.
  EXPECT_EQ("Ann", std::string(&info[4 * docInfoSlotSize]));

  ASSERT_TRUE(f.open(encryptedPdf.c_str(), "owner", nullptr));
  EXPECT_TRUE(f.isOwnerPasswordOk());
  EXPECT_TRUE(f.wasOwnerPasswordGiven());

  // A missing file is not reported as protected, and it sets both an error code and its text.
  EXPECT_FALSE(f.open((dataDir + "no-such-file.pdf").c_str(), nullptr, nullptr));
  EXPECT_FALSE(f.isProtected());
  EXPECT_NE(0, f.lastOpenError());
  EXPECT_EQ("the file does not exist", f.lastOpenErrorText());

  // Encryption no password opens: not protected (no password to ask for),
  // and the reason is told.
  EXPECT_FALSE(f.open((std::string(PG_TEST_DATA_DIR) + "/security/aes-256.pdf").c_str(), nullptr, "user"));
  EXPECT_FALSE(f.isProtected());
  EXPECT_EQ(pdfDocUnsupportedEncryption, f.lastOpenError());
  EXPECT_EQ("unsupported encryption: AES-256 (V 5, R 6)", f.lastOpenErrorText());
  // A wrong password on a supported scheme gives the password-needed text instead of the
  // encryption one.
  EXPECT_FALSE(f.open(encryptedPdf.c_str(), nullptr, "wrong"));
  EXPECT_EQ("password needed: the passwords given do not open it", f.lastOpenErrorText());
  ASSERT_TRUE(f.open(infoPdf.c_str(), nullptr, nullptr));
  // A successful open resets the error text to empty.
  EXPECT_EQ("", f.lastOpenErrorText());
}

// Why a file did not open, in the terms the viewer tells its reader.
TEST(PDFFileTest, OpenFailuresNameTheirReason) {
  const std::string data = std::string(PG_TEST_DATA_DIR) + "/";
  struct Case {
    std::string path;
    const char* password;
    int failure;
  } cases[] = {
      {data + "render/no-such-file.pdf", nullptr, pdfOpenNoFile},
      {data + "no-such-folder/a.pdf", nullptr, pdfOpenNoFile},
      {data + "security/aes-256.pdf", "user", pdfOpenUnsupportedEncryption},
      {encryptedPdf, "wrong", pdfOpenPassword},
      {data + "open/truncated.pdf", nullptr, pdfOpenDamaged},
      {data + "open/html.pdf", nullptr, pdfOpenNotPdf},
      {"http://127.0.0.1:9/a.pdf", nullptr, pdfOpenUnreadable},
      {infoPdf, nullptr, pdfOpenFine},
  };
  // A single PDFFile serves every case, so each open must overwrite the previous failure,
  // including setting pdfOpenFine after a failure.
  PDFFile f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.failure == pdfOpenFine, f.open(c.path.c_str(), nullptr, c.password));
    EXPECT_EQ(c.failure, f.lastOpenFailure()) << f.lastOpenErrorText();
  }
}

TEST(PDFFileTest, CoordinateConversions) {
  PDFFile f;
  ASSERT_TRUE(f.open(infoPdf.c_str(), nullptr, nullptr));
  double ux = 0, uy = 0;
  int dx = 0, dy = 0;
  // Converting fails until startRendering has set up the raster device.
  EXPECT_FALSE(f.deviceToUser(2, 72, 0, 0, 0, &ux, &uy));  // needs the raster device
  ASSERT_TRUE(f.startRendering(255, 255, 255));
  // Page 3 turns by 270; 90 more brings it upright.
  ASSERT_TRUE(f.deviceToUser(3, 72, 90, 0, 0, &ux, &uy));
  // Device (0,0) is the top-left corner of the upright page, which is user (0, 792) because user y
  // runs upward.
  EXPECT_NEAR(0, ux, 1e-9);
  EXPECT_NEAR(792, uy, 1e-9);
  ASSERT_TRUE(f.userToDevice(3, 72, 90, 0, 792, &dx, &dy));
  EXPECT_EQ(0, dx);
  EXPECT_EQ(0, dy);
  // Crop box 50 20 250 180: device results count from its lower-left corner.
  ASSERT_TRUE(f.deviceToUser(2, 144, 0, 100, 40, &ux, &uy));
  EXPECT_NEAR(50, ux, 1e-9);
  EXPECT_NEAR(140, uy, 1e-9);
  double x1, y1, x2, y2;
  // The full 200 × 160 device rectangle at 72 dpi maps to user corners with y flipped: the top
  // edge at 160, the bottom at 0.
  ASSERT_TRUE(f.deviceRectToUser(2, 72, 0, 0, 0, 200, 160, &x1, &y1, &x2, &y2));
  EXPECT_NEAR(0, x1, 1e-9);
  EXPECT_NEAR(160, y1, 1e-9);
  EXPECT_NEAR(200, x2, 1e-9);
  EXPECT_NEAR(0, y2, 1e-9);
  int a, b, c, d;
  // The inverse maps the flipped user rectangle back to device (0,0)–(200,160).
  ASSERT_TRUE(f.userRectToDevice(2, 72, 0, 0, 160, 200, 0, &a, &b, &c, &d));
  EXPECT_EQ(0, a);
  EXPECT_EQ(0, b);
  EXPECT_EQ(200, c);
  EXPECT_EQ(160, d);
  // The two directions are inverses on the cropped page, for every rotation.
  for (int rotation : {0, 90, 180, 270}) {
    for (double dpi : {72.0, 144.0}) {
      // Setting dy to 2px+3 keeps the two axes distinct, and px 199 sits at the last column of the
      // 200-pixel crop at 72 dpi.
      for (int px : {0, 30, 199}) {
        ASSERT_TRUE(f.deviceToUser(2, dpi, rotation, px, 2 * px + 3, &ux, &uy));
        ASSERT_TRUE(f.userToDevice(2, dpi, rotation, ux, uy, &dx, &dy));
        EXPECT_EQ(px, dx) << rotation << " " << dpi;
        EXPECT_EQ(2 * px + 3, dy) << rotation << " " << dpi;
      }
    }
  }
  // A zero resolution and a page past the end both fail.
  EXPECT_FALSE(f.userToDevice(2, 0, 0, 0, 0, &dx, &dy));
  EXPECT_FALSE(f.userToDevice(9, 72, 0, 0, 0, &dx, &dy));
}

TEST(PDFFileTest, RenderingDrawsThePageAndRefusesBadRequests) {
  PDFFile f;
  ASSERT_TRUE(f.open(infoPdf.c_str(), nullptr, nullptr));
  // Rendering without startRendering fails even on a valid page.
  EXPECT_FALSE(f.renderPageSlice(1, -1, -1, -1, -1, 0, 72, 72, outputPurposeView, nullptr, nullptr));
  ASSERT_TRUE(f.startRendering(255, 255, 255));
  struct Bad {
    int page;
    double h, v;
  } bad[] = {{0, 72, 72}, {4, 72, 72}, {1, 0, 72}, {1, 72, -1}, {1, std::nan(""), 72}, {1, 1e7, 1e7}};
  for (const Bad& c : bad)
    EXPECT_FALSE(f.renderPageSlice(c.page, -1, -1, -1, -1, 0, c.h, c.v, outputPurposeView, nullptr, nullptr))
        << c.page << " " << c.h;

  // Page 1: a blue rectangle 100 100 200 300 on a page turned by 90.
  ASSERT_TRUE(f.renderPageSlice(1, -1, -1, -1, -1, 0, 72, 72, outputPurposeView, nullptr, nullptr));
  SplashRasterBitmap* b = f.rasterBitmap(false);
  ASSERT_NE(nullptr, b);
  // Page 1 is 612 × 792 points turned by 90, so its bitmap is 792 wide and 612 high.
  EXPECT_EQ(792, b->width);
  EXPECT_EQ(612, b->height);
  int dx, dy;
  // A rotation argument of 0 still lands on the turned bitmap, because the page's own rotation is
  // applied in the conversion.
  ASSERT_TRUE(f.userToDevice(1, 72, 0, 200, 250, &dx, &dy));
  uint8_t px[3];
  splashRasterBitmapPixel(b, dx, dy, px);
  EXPECT_EQ(0, px[0]);
  EXPECT_EQ(0, px[1]);
  EXPECT_EQ(255, px[2]);
  ASSERT_TRUE(f.userToDevice(1, 72, 0, 50, 50, &dx, &dy));
  splashRasterBitmapPixel(b, dx, dy, px);
  // A red channel of 255 at (50,50) means paper there, outside the blue rectangle.
  EXPECT_EQ(255, px[0]);

  // A slice of the page: 100 x 50 pixels.
  ASSERT_TRUE(f.renderPageSlice(1, 100, 100, 100, 50, 0, 72, 72, outputPurposeView, nullptr, nullptr));
  // Passing true hands the bitmap to the caller, who must free it with splashRasterBitmapFree.
  SplashRasterBitmap* taken = f.rasterBitmap(true);
  ASSERT_NE(nullptr, taken);
  EXPECT_EQ(100, taken->width);
  EXPECT_EQ(50, taken->height);
  splashRasterBitmapFree(taken);
  SplashRasterBitmap* fresh = f.rasterBitmap(false);
  ASSERT_NE(nullptr, fresh);
  // Once the bitmap has been taken, the next non-taking call returns a new bitmap only one pixel
  // wide.
  EXPECT_EQ(1, fresh->width);

  // Paper colour and a page without contents.
  f.stopRendering();
  // stopRendering discards the bitmap, so there is none to return.
  EXPECT_EQ(nullptr, f.rasterBitmap(false));
  ASSERT_TRUE(f.startRendering(10, 20, 30));
  // At 36 dpi page 2's crop box is 200/2 × 160/2 = 100 × 80. Its centre pixel shows the paper
  // colour because the page draws nothing.
  ASSERT_TRUE(f.renderPageSlice(2, -1, -1, -1, -1, 0, 36, 36, outputPurposeView, nullptr, nullptr));
  b = f.rasterBitmap(false);
  EXPECT_EQ(100, b->width);
  EXPECT_EQ(80, b->height);
  splashRasterBitmapPixel(b, 50, 40, px);
  EXPECT_EQ(10, px[0]);
  EXPECT_EQ(20, px[1]);
  EXPECT_EQ(30, px[2]);
}

// The packed red, green, blue layout (for image files) holds the same
// pixels as the padded blue, green, red one, with no padding between rows.
TEST(PDFFileTest, PackedRgbRowsHoldTheSamePixels) {
  const char* files[] = {"fill_rgb.pdf", "sample.pdf", "rotate90.pdf", "tikzscale-test.pdf"};
  for (const char* name : files) {
    SCOPED_TRACE(name);
    PDFFile padded, packed;
    const std::string path = dataDir + name;
    ASSERT_TRUE(padded.open(path.c_str(), nullptr, nullptr));
    ASSERT_TRUE(packed.open(path.c_str(), nullptr, nullptr));
    ASSERT_TRUE(padded.startRendering(250, 240, 200));
    // The extra true argument selects the packed RGB8 layout instead of the padded BGR8 one.
    ASSERT_TRUE(packed.startRendering(250, 240, 200, true));
    // 37 dpi gives odd widths, so that padded rows are longer than packed.
    ASSERT_TRUE(padded.renderPageSlice(1, -1, -1, -1, -1, 0, 37, 37, outputPurposeView, nullptr, nullptr));
    ASSERT_TRUE(packed.renderPageSlice(1, -1, -1, -1, -1, 0, 37, 37, outputPurposeView, nullptr, nullptr));
    SplashRasterBitmap* a = padded.rasterBitmap(false);
    SplashRasterBitmap* b = packed.rasterBitmap(false);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->width, b->width);
    ASSERT_EQ(a->height, b->height);
    EXPECT_EQ(splashModeBGR8, a->mode);
    EXPECT_EQ(splashModeRGB8, b->mode);
    // Packed rows are exactly three bytes per pixel.
    EXPECT_EQ(b->width * 3, b->rowSize);
    int differing = 0, inked = 0;
    for (int y = 0; y < a->height; ++y) {
      for (int x = 0; x < a->width; ++x) {
        uint8_t pa[3], pb[3];
        splashRasterBitmapPixel(a, x, y, pa);
        splashRasterBitmapPixel(b, x, y, pb);
        differing += std::memcmp(pa, pb, 3) != 0;
        // The inked count confirms each page drew something, so a pair of blank bitmaps cannot
        // pass.
        inked += pa[0] != 250 || pa[1] != 240 || pa[2] != 200;
      }
    }
    EXPECT_EQ(0, differing);
    EXPECT_GT(inked, 0);
  }
}

// Two documents rendered on two threads at once (also run under the
// thread sanitizer).
TEST(PDFFileTest, TwoDocumentsOnTwoThreads) {
  // Each thread owns its own PDFFile and adds up the pixel area of every page it renders. An early
  // return leaves the total short, and the expectations below then fail.
  auto work = [](std::string path, int* pixels) {
    PDFFile f;
    if (!f.open(path.c_str(), nullptr, nullptr) || !f.startRendering(255, 255, 255)) return;
    for (int p = 1; p <= f.pageCount(); ++p) {
      if (!f.renderPageSlice(p, -1, -1, -1, -1, 0, 30, 30, outputPurposeView, nullptr, nullptr)) return;
      SplashRasterBitmap* b = f.rasterBitmap(false);
      *pixels += b->width * b->height;
    }
  };
  int a = 0, b = 0;
  std::thread t1(work, dataDir + "sample.pdf", &a);
  std::thread t2(work, dataDir + "curves.pdf", &b);
  t1.join();
  t2.join();
  // sample.pdf has four 612 × 792 pages, which at 30 dpi become 612 × 30/72 = 255 by 792 × 30/72 =
  // 330.
  EXPECT_EQ(4 * 255 * 330, a);
  EXPECT_EQ(42 * 31, b);
}

// The unlocked queries of one PDFFile read from another thread while the
// document is opened and closed (the view control's find thread does so).
TEST(PDFFileTest, UnlockedQueriesDuringOpenAndClose) {
  PDFFile f;
  std::atomic<bool> done{false};
  // The reader thread keeps calling queries while the main thread opens, renders and closes the
  // document, so it sees either no document (-1) or the three pages, and never a partial count.
  std::thread reader([&] {
    while (!done) {
      int n = f.pageCount();
      EXPECT_TRUE(n == -1 || n == 3);
      f.isProtected();
      f.getPdfVersion();
      f.getKeyLengthBits();
      f.isOwnerPasswordOk();
      // Page 0 is invalid in every state, so this call must fail whether a document is open or
      // not.
      EXPECT_FALSE(f.renderPageSlice(0, -1, -1, -1, -1, 0, 72, 72, outputPurposeView, nullptr, nullptr));
    }
  });
  // Forty cycles of open, render and close give the reader many state changes to overlap with.
  for (int i = 0; i < 40; ++i) {
    EXPECT_TRUE(f.open(infoPdf.c_str(), nullptr, nullptr));
    EXPECT_TRUE(f.startRendering(255, 255, 255));
    EXPECT_TRUE(f.renderPageSlice(2, -1, -1, -1, -1, 0, 9, 9, outputPurposeView, nullptr, nullptr));
    f.close();
  }
  // The atomic flag is the only thing that ends the reader's loop.
  done = true;
  reader.join();
  EXPECT_EQ(-1, f.pageCount());
}

// Every call that takes a page by number, on pages the document counts but
// its page tree cannot deliver: each answers as for a page it does not have
// (and the pages that exist still work). Each call gets a freshly opened
// document, so that it is the first to ask for the page (which makes the
// catalog read the whole tree) as well as a later one.
TEST(PDFFileTest, PagesCountedButNotDeliveredAreNeverUsed) {
  // Each broken tree counts more pages than it can deliver. Every call is tried on pages 2 through
  // the counted number, and must answer as if the page were missing.
  const std::string dir = scratchDir();
  struct Call {
    const char* name;
    std::function<void(PDFFile&, int page, int counted)> run;
  };
  // Both callbacks fail the test if they are ever called, because a page that does not exist has
  // no words or rectangles.
  auto noWords = [](int, double, double, double, double, void*) { ADD_FAILURE() << "a word was reported"; };
  auto noRects = [](int, int, int, int, int, void*) { ADD_FAILURE() << "a rectangle was reported"; };
  // Records each event kind into the vector passed as user data and returns 1.
  auto event = [](int kind, void*, void* data) {
    static_cast<std::vector<int>*>(data)->push_back(kind);
    return 1;
  };
  const std::vector<Call> calls = {
      {"getPageRotation", [](PDFFile& f, int p, int) { EXPECT_EQ(-1, f.getPageRotation(p)); }},
      {"setPageRotation", [](PDFFile& f, int p, int) { EXPECT_EQ(0, f.setPageRotation(p, 90)); }},
      {"getPageSizeAtDpi",
       [](PDFFile& f, int p, int) {
         int w = -7, h = -7;
         EXPECT_FALSE(f.getPageSizeAtDpi(p, &w, &h, 72, true));
       }},
      {"renderPageSlice",
       [](PDFFile& f, int p, int) {
         EXPECT_FALSE(f.renderPageSlice(p, -1, -1, -1, -1, 0, 72, 72, outputPurposePrint, nullptr, nullptr));
       }},
      {"getTextInRect",
       [](PDFFile& f, int p, int) { EXPECT_EQ(-1, f.getTextInRect(p, 72, 0, 0, 0, 200, 200, true, false, nullptr, 0)); }},
      {"collectPageWords", [](PDFFile& f, int p, int) { EXPECT_EQ(nullptr, f.collectPageWords(p, 72, 0)); }},
      {"searchText",
       [](PDFFile& f, int p, int) {
         // The search string is zero-terminated UTF-32.
         const uint32_t what[] = {'a', 0};
         int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
         EXPECT_FALSE(f.searchText(p, 72, 0, what, &x1, &y1, &x2, &y2, false, false, true));
       }},
      {"enumTextRects",
       [&](PDFFile& f, int p, int) { EXPECT_EQ(0, f.enumTextRects(p, 72, 0, 0, 0, 200, 200, noRects, nullptr)); }},
      {"enumWordRects",
       [&](PDFFile& f, int p, int) { EXPECT_EQ(0, f.enumWordRects(p, 72, 0, 0, 0, 200, 200, 5, false, noWords, nullptr)); }},
      {"deviceToUser",
       [](PDFFile& f, int p, int) {
         double ux, uy;
         EXPECT_FALSE(f.deviceToUser(p, 72, 0, 10, 10, &ux, &uy));
       }},
      {"userToDevice",
       [](PDFFile& f, int p, int) {
         int dx, dy;
         EXPECT_FALSE(f.userToDevice(p, 72, 0, 10, 10, &dx, &dy));
       }},
      {"hit tests",
       [](PDFFile& f, int p, int) {
         const PagePoint at{p, 72, 0, 20, 20};
         EXPECT_EQ(-1, f.getAnnotKindAt(at));
         EXPECT_EQ(-1, f.getWidgetFieldTypeAt(at));
         EXPECT_EQ(0, f.getLinkCursorAt(at));
         AnnotClickHandlers handlers{};
         EXPECT_EQ(0, f.clickAt(p, 72, 0, 20, 20, &handlers, nullptr));
       }},
      {"goToDestination",
       [&](PDFFile& f, int p, int) {
         // A destination by page index (counted from 0).
         const std::string text = "[" + std::to_string(p - 1) + " /Fit]";
         // The stream covers the text's bytes from offset 0. The parser reads one array from it,
         // the destination is built from that array, and then the array is released.
         MemStream* s = new MemStream(reinterpret_cast<const uint8_t*>(text.data()), 0, (int64_t)text.size(), nullptr);
         PdfParser parser(nullptr, new PdfTokenizer(nullptr, s), false);
         PdfObject array;
         parser.readObject(&array);
         LinkDestination dest(&array);
         array.release();
         ASSERT_TRUE(dest.isOk());
         // Index p−1 must come back as the 1-based page p.
         ASSERT_EQ(p, dest.page());
         std::vector<int> events;
         // Going to an undelivered page returns 0 and fires no event.
         EXPECT_EQ(0, f.goToDestination(72, 0, &dest, event, &events));
         EXPECT_TRUE(events.empty());
       }},
      {"exportPages",
       [&](PDFFile& f, int, int counted) {
         // The whole counted range: the page that exists comes out.
         for (int kind : {PDFFile::exportKindText, PDFFile::exportKindBmp, PDFFile::exportKindXml}) {
           const std::string out = dir + "broken-export-" + std::to_string(kind);
           // Exporting the whole counted range succeeds for text, BMP and XML output.
           EXPECT_EQ(0, f.exportPages(out.c_str(), kind, 1, counted, nullptr, nullptr, nullptr, nullptr)) << kind;
         }
         // Page 1's BMP lands in the "_1.bmp" file, which shows that the existing page was still
         // exported.
         EXPECT_FALSE(readWholeFile(dir + "broken-export-" + std::to_string(PDFFile::exportKindBmp) + "_1.bmp").empty());
       }},
      {"listFonts",
       [](PDFFile& f, int, int counted) {
         EXPECT_EQ(1, f.listFonts(1, counted, [](const char*, int, const char*, int, int, void*) { return 0; }, nullptr));
       }},
  };
  for (const BrokenPageTree& tree : brokenPageTrees()) {
    // Each tree is written to a scratch file. A new PDFFile is opened for every call and page, so
    // each call can be the first to read the tree.
    const std::string path = tree.saveIn(dir);
    ASSERT_FALSE(path.empty());
    for (const Call& call : calls) {
      for (int page = 2; page <= tree.counted; ++page) {
        SCOPED_TRACE(std::string(tree.name) + ", " + call.name + ", page " + std::to_string(page));
        PDFFile f;
        ASSERT_TRUE(f.open(path.c_str(), nullptr, nullptr));
        ASSERT_EQ(tree.counted, f.pageCount());
        ASSERT_TRUE(f.startRendering(255, 255, 255));
        call.run(f, page, tree.counted);
        // Asked again, after whatever the first call read.
        call.run(f, page, tree.counted);
        // Page 1 is still drawn: a blue square on white.
        ASSERT_TRUE(f.renderPageSlice(1, -1, -1, -1, -1, 0, 72, 72, outputPurposeView, nullptr, nullptr));
        SplashRasterBitmap* bmp = f.rasterBitmap(false);
        ASSERT_NE(nullptr, bmp);
        uint8_t rgb[3];
        // (30,170) lies inside page 1's square, so it must read blue: no red, full blue.
        splashRasterBitmapPixel(bmp, 30, 170, rgb);
        EXPECT_EQ(255, rgb[2]);
        EXPECT_EQ(0, rgb[0]);
        f.close();
      }
    }
  }
}

}  // namespace
