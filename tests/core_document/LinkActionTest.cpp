/*
 * Checks how link destinations, link actions and file specifications are read from PDF values
 * parsed out of literal text. Each test parses a string with Parsed and hands the object to
 * LinkDestination, makeLinkAction or fileSpecToPath. It then compares the outcome with a table of
 * expected values. Rejected input shows up as isOk() being false or as a null result, and a test
 * deletes any action or path it gets back.
 */
#include "engine/core/document/LinkAction.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/object/PdfObject.h"
#include "engine/core/object/PdfParser.h"
#include "engine/core/object/PdfTokenizer.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/base/GString.h"

namespace {

// A value parsed from PDF text (direct objects only).
struct Parsed {
  // The memory stream is given a pointer into this string's buffer, so the string has to live as
  // long as the Parsed value.
  std::string text;
  PdfObject obj;
  explicit Parsed(const char* t) : text(t) {
    // The stream spans the whole text from offset 0, and no xref table is passed, so a reference
    // such as 3 0 R comes back as a reference.
    MemStream* s = new MemStream(reinterpret_cast<const uint8_t*>(text.data()), 0, (int64_t)text.size(), nullptr);
    PdfParser parser(nullptr, new PdfTokenizer(nullptr, s), false);
    // Only the first object is read; any text after it is ignored.
    parser.readObject(&obj);
  }
  ~Parsed() { obj.release(); }
};

TEST(LinkDestination, Parsing) {
  {
    // Left is null, so changeLeft is false, while top 700 and zoom 0 are both flagged as given: a
    // zero zoom still counts as a value.
    Parsed p("[3 0 R /XYZ null 700 0]");
    LinkDestination d(&p.obj);
    ASSERT_TRUE(d.isOk());
    EXPECT_EQ(d.kind(), destXYZ);
    EXPECT_TRUE(d.pageIsRef());
    EXPECT_EQ(d.page(), 3);
    EXPECT_FALSE(d.changeLeft());
    EXPECT_TRUE(d.changeTop());
    EXPECT_EQ(d.top(), 700);
    EXPECT_TRUE(d.changeZoom());
    EXPECT_EQ(d.zoom(), 0);
  }
  {
    // A bare integer is a page number, not a reference, and the test expects the stored 4 to come
    // back as page 5.
    Parsed p("[4 /Fit]");
    LinkDestination d(&p.obj);
    ASSERT_TRUE(d.isOk());
    EXPECT_FALSE(d.pageIsRef());
    EXPECT_EQ(d.page(), 5);
  }
  {
    // FitR operands are taken in left, bottom, right, top order.
    Parsed p("[3 0 R /FitR 1 2 3 4]");
    LinkDestination d(&p.obj);
    ASSERT_TRUE(d.isOk());
    EXPECT_EQ(d.left(), 1);
    EXPECT_EQ(d.bottom(), 2);
    EXPECT_EQ(d.right(), 3);
    EXPECT_EQ(d.top(), 4);
  }
  // All but the last must be refused: three FitR numbers instead of four, a name where a number
  // belongs, no kind, a string as page, FitH alone and an unknown kind.
  const char* bad[] = {"[3 0 R /FitR 0 0 100]", "[3 0 R /XYZ /Left]", "[3 0 R]", "[(x) /Fit]",
                       "[3 0 R /FitH]",         "[3 0 R /Unknown]",   "[2147483647 /Fit]"};
  for (const char* text : bad) {
    Parsed p(text);
    LinkDestination d(&p.obj);
    // Adding one to INT32_MAX would overflow, so the page number is expected to stop at INT32_MAX
    // rather than wrap.
    if (strcmp(text, "[2147483647 /Fit]") == 0) {
      EXPECT_TRUE(d.isOk());
      EXPECT_EQ(d.page(), INT32_MAX) << "no overflow past the largest page number";
    } else {
      EXPECT_FALSE(d.isOk()) << text;
    }
  }
}

// A GoTo with a bad destination, a GoToR without F, a URI without URI, a dictionary without S and
// a bare array all give no action, while an unrecognized S still gives one of kind linkUnknown.
TEST(LinkAction, Factory) {
  const struct {
    const char* text;
    int kind;  // -1: no action
  } cases[] = {
      {"<< /S /GoTo /D [3 0 R /Fit] >>", linkGoTo},
      {"<< /S /GoTo /D (name) >>", linkGoTo},
      {"<< /S /GoTo /D [3 0 R /Bad] >>", -1},
      {"<< /S /GoToR /F (other.pdf) /D [0 /Fit] >>", linkGoToR},
      {"<< /S /GoToR /D [0 /Fit] >>", -1},
      {"<< /S /Launch /F (a.exe) >>", linkLaunch},
      {"<< /S /URI /URI (http://x.invalid/) >>", linkURI},
      {"<< /S /URI >>", -1},
      {"<< /S /Named /N /NextPage >>", linkNamed},
      {"<< /S /SubmitForm >>", linkUnknown},
      {"<< /D [3 0 R /Fit] >>", -1},
      {"[3 0 R /Fit]", -1},
  };
  for (const auto& c : cases) {
    Parsed p(c.text);
    AnnotLinkAction* a = makeLinkAction(&p.obj);
    if (c.kind < 0) {
      EXPECT_EQ(a, nullptr) << c.text;
    } else {
      ASSERT_NE(a, nullptr) << c.text;
      EXPECT_EQ(a->kind(), c.kind) << c.text;
    }
    // Deleting null does nothing, so this line also covers the cases with no action.
    delete a;
  }
}

TEST(LinkAction, LaunchPrefersFOverWin) {
  {
    Parsed p("<< /S /Launch /F (a.exe) /Win << /F (b.exe) /P (-x) >> >>");
    AnnotLinkAction* a = makeLinkAction(&p.obj);
    ASSERT_NE(a, nullptr);
    // The cast relies on S /Launch producing the launch type, as the factory test checks by kind.
    auto* l = static_cast<AnnotLinkLaunch*>(a);
    EXPECT_STREQ(l->fileName()->cString(), "a.exe");
    EXPECT_EQ(l->params(), nullptr);
    delete a;
  }
  {
    Parsed p("<< /S /Launch /Win << /F (b.exe) /P (-x) >> >>");
    AnnotLinkAction* a = makeLinkAction(&p.obj);
    ASSERT_NE(a, nullptr);
    auto* l = static_cast<AnnotLinkLaunch*>(a);
    EXPECT_STREQ(l->fileName()->cString(), "b.exe");
    ASSERT_NE(l->params(), nullptr);
    EXPECT_STREQ(l->params()->cString(), "-x");
    delete a;
  }
}

// A single-letter first part becomes a drive (c:), one leading slash before a longer part gives
// two backslashes and a server name, and two leading slashes give one backslash. In (a\\\\/b) the
// PDF escape leaves a backslash before the slash, which keeps that slash as a plain character. A
// dictionary's DOS entry wins over F.
TEST(FileSpecToPath, Conversions) {
  const struct {
    const char* spec;
    const char* path;
  } cases[] = {
      {"(/c/Program Files/x.pdf)", "c:\\Program Files\\x.pdf"},
      {"(a\\\\/b)", "a/b"},
      {"(//server/share/f.pdf)", "\\server\\share\\f.pdf"},
      {"(/server/share/f.pdf)", "\\\\server\\share\\f.pdf"},
      {"(/c)", "c:"},
      {"(dir/f.pdf)", "dir\\f.pdf"},
      {"<< /F (u/v.pdf) /DOS (d.pdf) >>", "d.pdf"},
      {"<< /F (u/v.pdf) >>", "u\\v.pdf"},
  };
  for (const auto& c : cases) {
    Parsed p(c.spec);
    GString* path = fileSpecToPath(&p.obj);
    ASSERT_NE(path, nullptr) << c.spec;
    EXPECT_STREQ(path->cString(), c.path) << c.spec;
    delete path;
  }
  // A number is no file specification, so there is no path.
  Parsed n("42");
  EXPECT_EQ(fileSpecToPath(&n.obj), nullptr);
}

}  // namespace
