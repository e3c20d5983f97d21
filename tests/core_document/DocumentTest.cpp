#include "engine/core/document/PdfDocument.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/document/DocCatalog.h"
#include "engine/core/document/LinkAction.h"
#include "engine/core/document/Outline.h"
#include "engine/core/document/PdfPage.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/object/XrefTable.h"
#include "engine/core/base/GString.h"
#include "engine/core/base/PtrList.h"
#include "platform/Text.h"

namespace {

std::string fixture(const char* dir, const char* name) {
  return std::string(PG_TEST_DATA_DIR) + "/" + dir + "/" + name;
}

struct Open {
  PdfDocument doc;
  explicit Open(const std::string& path, const char* owner = nullptr, const char* user = nullptr)
      : doc(new GString(path.c_str()), owner ? std::unique_ptr<GString>(new GString(owner)).get() : nullptr,
            user ? std::unique_ptr<GString>(new GString(user)).get() : nullptr, nullptr) {}
};

std::string label(const PdfDocument& doc, int page, int size = 64) {
  std::vector<char> buf((size_t)size + 1, '#');
  if (!doc.pageLabel(page, buf.data(), size))
    return "<none>";
  return buf.data();
}

// Each failure has its code and the engine's words for what failed and
// where (compared in full, or from the start where a file offset follows).
TEST(PdfDocument, OpenResults) {
  const struct {
    const char* dir;
    const char* file;
    const char* user;
    int error;
    int pages;
    const char* text;
  } cases[] = {
      {"document", "missing.pdf", nullptr, pdfDocCannotOpen, 0, "the file does not exist"},
      {"document", "bad-catalog.pdf", nullptr, pdfDocBadCatalog, 0,
       "bad catalog: the catalog (object 1) is not a dictionary"},
      {"document", "no-kids.pdf", nullptr, pdfDocBadCatalog, 0, "bad catalog: the page tree's root has no Kids array"},
      {"document", "bad-contents.pdf", nullptr, pdfDocBadCatalog, 0,
       "bad catalog: page 1 (object 3) has a Contents or Annots entry of an unusable kind"},
      {"xref", "no-catalog.pdf", nullptr, pdfDocDamaged, 0, "damaged file: cross-reference data at offset "},
      {"xref", "huge-size.pdf", nullptr, pdfDocOk, 1, ""},
      {"security", "rc4-128.pdf", nullptr, pdfDocEncrypted, 0, "password needed"},
      {"security", "rc4-128.pdf", "wrong", pdfDocEncrypted, 0, "password needed: the passwords given do not open it"},
      {"security", "rc4-128.pdf", "user", pdfDocOk, 1, ""},
      // Methods no password opens here are not "password needed".
      {"security", "aes-256.pdf", "user", pdfDocUnsupportedEncryption, 0,
       "unsupported encryption: AES-256 (V 5, R 6)"},
      {"security", "aes-256.pdf", nullptr, pdfDocUnsupportedEncryption, 0,
       "unsupported encryption: AES-256 (V 5, R 6)"},
      {"security", "aes-256-r5.pdf", nullptr, pdfDocUnsupportedEncryption, 0,
       "unsupported encryption: AES-256 (V 5, R 5)"},
      {"security", "pubsec.pdf", nullptr, pdfDocUnsupportedEncryption, 0,
       "unsupported encryption: security handler Adobe.PubSec"},
      {"security", "empty-user.pdf", nullptr, pdfDocOk, 1, ""},
      {"document", "no-header.pdf", nullptr, pdfDocOk, 1, ""},
      {"document", "page-loop.pdf", nullptr, pdfDocOk, 2, ""},
      // Opened, but no page can be shown: refused with why.
      {"open", "no-pages-huge-count.pdf", nullptr, pdfDocBadCatalog, 0,
       "no page that can be shown: the page tree names 213804087 pages, but none of its kids is a usable page: "
       "object 3 is missing"},
      {"open", "no-pages-broken-kids.pdf", nullptr, pdfDocBadCatalog, 0,
       "no page that can be shown: the page tree names 3 pages, but none of its 3 kids is a usable page (the "
       "first: object 3 is not a dictionary)"},
      {"open", "no-pages-empty.pdf", nullptr, pdfDocBadCatalog, 0, "no page that can be shown: the page tree holds no page"},
      {"xref", "linearized.pdf", nullptr, pdfDocOk, 3, ""},
      {"xref", "objstm-aes.pdf", "user", pdfDocOk, 3, ""},
      // Rebuilt before the password is known, and again after it: the
      // catalog lies in an encrypted object stream.
      {"xref", "repair-objstm-aes.pdf", "user", pdfDocOk, 3, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + (c.user ? c.user : "-"));
    Open o(fixture(c.dir, c.file), nullptr, c.user);
    EXPECT_EQ(o.doc.errorCode(), c.error);
    EXPECT_EQ(o.doc.isOk(), c.error == pdfDocOk);
    if (o.doc.isOk()) {
      EXPECT_EQ(o.doc.pageCount(), c.pages);
    }
    std::string text = o.doc.errorText();
    if (c.error == pdfDocDamaged)
      text = text.substr(0, strlen(c.text));
    EXPECT_EQ(text, c.text);
  }
  // The reader's terms: a tree that names pages but gives none is damaged;
  // one that names none is empty.
  for (const char* file : {"no-pages-huge-count.pdf", "no-pages-broken-kids.pdf", "no-pages-empty.pdf"}) {
    SCOPED_TRACE(file);
    Open o(fixture("open", file));
    EXPECT_EQ(o.doc.failure(), std::string(file) == "no-pages-empty.pdf" ? pdfOpenNoPages : pdfOpenPagesDamaged);
  }
  // Where and what for a damaged file: the section's offset and its fault.
  Open damaged(fixture("xref", "no-catalog.pdf"));
  EXPECT_NE(damaged.doc.errorText().find(": table row is not offset, generation and \"n\" or \"f\"; a scan of the "
                                         "whole file found no catalog"),
            std::string::npos)
      << damaged.doc.errorText();
}

TEST(PdfDocument, HeaderVersionAndCaseFallback) {
  {
    Open o(fixture("document", "no-header.pdf"));
    EXPECT_EQ(o.doc.pdfVersion(), 0.0);
  }
  {
    Open o(fixture("document", "labels.pdf"));
    EXPECT_DOUBLE_EQ(o.doc.pdfVersion(), 1.6);
  }
  {
    // Upper-case name of a lower-case file (on a case-sensitive store the
    // lower-cased name is tried next).
    std::string path = fixture("document", "labels.pdf");
    size_t slash = path.rfind('/');
    std::string upper = path.substr(0, slash + 1) + "LABELS.PDF";
    Open o(upper);
    EXPECT_TRUE(o.doc.isOk());
  }
}

TEST(PdfDocument, PageLabels) {
  {
    Open o(fixture("document", "labels.pdf"));
    const char* expected[] = {"i", "ii", "iii", "iv", "1", "2"};
    for (int p = 1; p <= 6; ++p)
      EXPECT_EQ(label(o.doc, p), expected[p - 1]) << p;
  }
  {
    Open o(fixture("document", "letters.pdf"));
    EXPECT_EQ(label(o.doc, 1), "A");
    EXPECT_EQ(label(o.doc, 26), "Z");
    EXPECT_EQ(label(o.doc, 27), "AA");
  }
  {
    Open o(fixture("document", "prefix.pdf"));
    EXPECT_EQ(label(o.doc, 1), "Ch-1");
    EXPECT_EQ(label(o.doc, 2), "Ch-2");
    EXPECT_EQ(label(o.doc, 1, 5), "Ch-") << "no room for the number: only the prefix";
    EXPECT_EQ(label(o.doc, 1, 4), "1") << "no room for the prefix";
  }
  {
    // St of 2^31 - 1 in roman numerals: bounded, no runaway string.
    Open o(fixture("document", "huge-label.pdf"));
    std::string l = label(o.doc, 2, 100000);
    EXPECT_LE(l.size(), 1100u);
  }
  {
    Open o(fixture("document", "ocg.pdf"));
    EXPECT_EQ(label(o.doc, 1), "<none>");
  }
}

// A prefix is a text string: UTF-16 (with FE FF) or PDFDocEncoding beyond
// ASCII gives its text in the system's 8-bit encoding, whose conversion
// platform tests check; plain ASCII is copied as it is.
TEST(PdfDocument, TextStringLabelPrefixes) {
  Open o(fixture("document", "text-labels.pdf"));
  ASSERT_TRUE(o.doc.isOk());
  auto system = [](const std::u16string& text) { return platform::ansiFromUtf16(text); };
  const struct {
    int page;
    std::string expected;
    int size;
  } cases[] = {
      {1, "1", 64},
      {2, "10", 64},
      {2, "10", 4},  // room for two characters, not for the six bytes
      {2, "", 3},
      {3, "A-1", 64},
      {4, "A-2", 64},
      {5, "", 64},  // an empty UTF-16 text: no marker bytes
      {6, system(u"\u00e9t\u00e9"), 64},
      {7, system(u"\u00e9t\u00e9"), 64},  // the same in PDFDocEncoding
      {8, system(u"\u2022\u20ac"), 64},
      {9, system(u"\u4e2d1"), 64},
      {10, system(u"\U0001F600"), 64},
      {11, "1", 64},  // the odd byte left out
      {12, system(u"\ufffdA"), 64},
      {13, system(u"x\u02d8") + "i", 64},
      {14, "plain1", 64},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.expected, label(o.doc, c.page, c.size)) << "page " << c.page << ", " << c.size << " bytes";
}

TEST(PdfDocument, BoxesAndRotation) {
  Open o(fixture("document", "boxes.pdf"));
  ASSERT_TRUE(o.doc.isOk());
  const struct {
    int page;
    PdfRect media, crop;
    int rotation;
  } cases[] = {
      {1, {0, 0, 100, 100}, {0, 0, 100, 100}, 180},  // inherited from the Pages node
      {2, {0, 0, 200, 300}, {0, 0, 200, 300}, 180},  // crop clamped to the media box
      {3, {0, 0, 612, 792}, {0, 0, 612, 792}, 180},  // corners in any order
      {4, {0, 0, 100, 100}, {0, 0, 100, 100}, 270},
      {5, {0, 0, 100, 100}, {0, 0, 100, 100}, 90},
      {6, {0, 0, 100, 100}, {0, 0, 100, 100}, 232},  // -2147483648 mod 360, made positive
  };
  for (const auto& c : cases) {
    PdfPage* p = o.doc.pageAt(c.page);
    ASSERT_NE(p, nullptr) << c.page;
    EXPECT_EQ(p->mediaBox().x1, c.media.x1) << c.page;
    EXPECT_EQ(p->mediaBox().y2, c.media.y2) << c.page;
    EXPECT_EQ(p->mediaBox().x2, c.media.x2) << c.page;
    EXPECT_EQ(p->cropBox().x1, c.crop.x1) << c.page;
    EXPECT_EQ(p->cropBox().x2, c.crop.x2) << c.page;
    EXPECT_EQ(p->cropBox().y2, c.crop.y2) << c.page;
    EXPECT_EQ(p->rotation(), c.rotation) << c.page;
  }
  PdfPage* p = o.doc.pageAt(4);
  p->setRotation(-90);
  EXPECT_EQ(p->rotation(), 90);
  p->setRotation(INT32_MIN);
  EXPECT_EQ(p->rotation(), 128);  // 2147483648 mod 360
  EXPECT_EQ(o.doc.pageAt(0), nullptr);
  EXPECT_EQ(o.doc.pageAt(8), nullptr);

  // Defaults without any box anywhere.
  Open plain(fixture("document", "labels.pdf"));
  EXPECT_EQ(plain.doc.pageAt(1)->mediaBox().x2, 612);
  EXPECT_EQ(plain.doc.pageAt(1)->cropBox().y2, 792);
}

TEST(PdfPage, SliceBoxOverRotations) {
  Open o(fixture("document", "labels.pdf"));
  PdfPage* p = o.doc.pageAt(1);  // 612 x 792
  const struct {
    int rotation;
    bool topDown;
    PdfRect box;
  } cases[] = {
      {0, true, {0, 742, 50, 792}},  {0, false, {0, 0, 50, 50}},     {90, true, {0, 0, 50, 50}},
      {90, false, {562, 0, 612, 50}}, {180, true, {562, 0, 612, 50}}, {270, true, {562, 742, 612, 792}},
  };
  for (const auto& c : cases) {
    PdfRect box;
    bool crop = true;
    p->computeSliceBox(144, 144, c.rotation, false, c.topDown, 0, 0, 100, 100, &box, &crop);
    EXPECT_DOUBLE_EQ(box.x1, c.box.x1) << c.rotation << c.topDown;
    EXPECT_DOUBLE_EQ(box.y1, c.box.y1) << c.rotation << c.topDown;
    EXPECT_DOUBLE_EQ(box.x2, c.box.x2) << c.rotation << c.topDown;
    EXPECT_DOUBLE_EQ(box.y2, c.box.y2) << c.rotation << c.topDown;
    EXPECT_TRUE(crop);
  }
  PdfRect whole;
  bool crop = true;
  p->computeSliceBox(72, 72, 0, false, true, -1, -1, -1, -1, &whole, &crop);
  EXPECT_EQ(whole.x2, 612);
  EXPECT_FALSE(crop) << "the whole crop box needs no further crop";
}

// The page sizes of an open document, "WxH" each.
std::vector<std::string> pageSizes(const PdfDocument& doc) {
  std::vector<std::string> sizes;
  for (int i = 1; i <= doc.pageCount(); ++i) {
    PdfPage* p = doc.pageAt(i);
    if (!p) {
      sizes.push_back("<none>");
      continue;
    }
    char buf[64];
    snprintf(buf, sizeof buf, "%gx%g", p->mediaWidth(), p->mediaHeight());
    sizes.push_back(buf);
  }
  return sizes;
}

// Damaged cross-reference data and trailers (tests/data/xref/
// make_repair_fixtures.py): each file opens with the pages and sizes the
// reference reader finds, through the rebuild when the table cannot serve.
TEST(PdfDocument, DamagedFilesOpenWithAllTheirPages) {
  FILE* f = fopen(fixture("xref", "repair-expected.txt").c_str(), "r");
  ASSERT_NE(f, nullptr);
  char line[512];
  int files = 0;
  while (fgets(line, sizeof line, f)) {
    char name[128];
    int count = 0, used = 0;
    if (sscanf(line, "%127s %d%n", name, &count, &used) != 2)
      continue;
    std::vector<std::string> want;
    const char* p = line + used;
    char size[64];
    int n = 0;
    while (sscanf(p, "%63s%n", size, &n) == 1 && size[0] != '(') {
      want.push_back(size);
      p += n;
    }
    SCOPED_TRACE(name);
    ++files;
    Open o(fixture("xref", name));
    ASSERT_TRUE(o.doc.isOk()) << "error " << o.doc.errorCode();
    EXPECT_EQ(o.doc.pageCount(), count);
    EXPECT_EQ(pageSizes(o.doc), want);
    // Wide fields are read as they stand, without the rebuild.
    if (strncmp(name, "wide-", 5) == 0) {
      EXPECT_FALSE(o.doc.xref()->wasRebuilt());
    }
  }
  fclose(f);
  EXPECT_GE(files, 9);
}

// Nodes are pages or tree nodes by what they hold; a wrong or missing Type,
// a node that is neither and kids whose objects are missing lose nothing
// else.
TEST(DocCatalog, PageTreeNodesByWhatTheyHold) {
  Open o(fixture("document", "page-types.pdf"));
  ASSERT_TRUE(o.doc.isOk()) << "error " << o.doc.errorCode();
  // The root's Count (5) holds until a request finds the tree shorter; the
  // count is then what the tree holds.
  EXPECT_EQ(o.doc.pageCount(), 5);
  EXPECT_EQ(o.doc.pageAt(5), nullptr);
  EXPECT_EQ(o.doc.pageCount(), 4);
  EXPECT_EQ(pageSizes(o.doc), (std::vector<std::string>{"100x200", "300x150", "250x250", "612x792"}));
  EXPECT_EQ(o.doc.catalog()->findPage(4, 0), 1);
  EXPECT_EQ(o.doc.catalog()->findPage(8, 0), 4);
  EXPECT_EQ(o.doc.catalog()->findPage(9, 0), 0);
}

TEST(DocCatalog, PageTreeLoopsReadOnce) {
  Open o(fixture("document", "page-loop.pdf"));
  ASSERT_TRUE(o.doc.isOk());
  EXPECT_EQ(o.doc.pageCount(), 2);
  EXPECT_EQ(o.doc.catalog()->findPage(3, 0), 1);
  EXPECT_EQ(o.doc.catalog()->findPage(5, 0), 2);
  EXPECT_EQ(o.doc.catalog()->findPage(5, 1), 0);
}

TEST(DocCatalog, OptionalContentUsage) {
  Open o(fixture("document", "ocg.pdf"));
  EXPECT_EQ(o.doc.catalog()->optionalContentUsage(), 6);
  Open plain(fixture("document", "labels.pdf"));
  EXPECT_EQ(plain.doc.catalog()->optionalContentUsage(), 7);
}

TEST(DocCatalog, NamedDestinations) {
  Open o(fixture("document", "dests.pdf"));
  ASSERT_TRUE(o.doc.isOk());
  DocCatalog* cat = o.doc.catalog();
  const struct {
    const char* name;
    int pageObj;  // -1: not found
    LinkDestKind kind;
  } cases[] = {
      {"a", 3, destFit},     // the Dests dictionary wins over the tree
      {"b", 4, destFitH},    // a dictionary with D
      {"c", -1, destFit},    // not ok: unknown kind
      {"q", -1, destFit},    // in a kid that loops back
      {"zz", -1, destFit},
  };
  for (const auto& c : cases) {
    GString name(c.name);
    LinkDestination* d = cat->findDest(&name);
    if (c.pageObj < 0) {
      EXPECT_EQ(d, nullptr) << c.name;
    } else {
      ASSERT_NE(d, nullptr) << c.name;
      EXPECT_TRUE(d->pageIsRef());
      EXPECT_EQ(d->page(), c.pageObj) << c.name;
      EXPECT_EQ(d->kind(), c.kind) << c.name;
    }
    delete d;
  }
  ASSERT_NE(cat->baseURI(), nullptr);
  EXPECT_STREQ(cat->baseURI()->cString(), "http://example.invalid/");
  const OpenActionRecord* action = o.doc.openAction();
  ASSERT_NE(action, nullptr);
  ASSERT_EQ(action->isDestination, 1);
  EXPECT_TRUE(action->dest->changeTop());
  EXPECT_EQ(action->dest->top(), 700);
}

std::string titleOf(const OutlineEntry* e) {
  std::string s;
  for (int i = 0; i < e->titleLength(); ++i)
    s += e->title()[i] < 128 ? (char)e->title()[i] : '?';
  return s;
}

TEST(OutlineTree, LazyLevelsTitlesAndActions) {
  Open o(fixture("document", "outline.pdf"));
  ASSERT_TRUE(o.doc.isOk());
  PtrList* top = o.doc.outline()->items();
  ASSERT_NE(top, nullptr);
  ASSERT_EQ(top->count(), 2) << "the Next loop back to the first entry ends the level";
  auto* first = static_cast<OutlineEntry*>(top->get(0));
  auto* second = static_cast<OutlineEntry*>(top->get(1));
  EXPECT_EQ(titleOf(first), "AB");
  ASSERT_EQ(second->titleLength(), 3);
  EXPECT_EQ(second->title()[0], 0x2022u);
  EXPECT_EQ(second->title()[1], 0x20acu);
  EXPECT_EQ(second->title()[2], 0u);
  EXPECT_TRUE(first->isOpen());
  EXPECT_TRUE(first->hasKids());
  EXPECT_FALSE(second->hasKids());
  ASSERT_NE(first->action(), nullptr);
  EXPECT_EQ(first->action()->kind(), linkGoTo);
  ASSERT_NE(second->action(), nullptr);
  EXPECT_EQ(second->action()->kind(), linkGoTo);

  EXPECT_EQ(first->kids(), nullptr);
  first->openChildren();
  ASSERT_NE(first->kids(), nullptr);
  ASSERT_EQ(first->kids()->count(), 1);
  auto* child = static_cast<OutlineEntry*>(first->kids()->get(0));
  EXPECT_EQ(titleOf(child), "child");
  EXPECT_FALSE(child->isOpen()) << "Count -3 is closed";
  ASSERT_NE(child->action(), nullptr);
  EXPECT_EQ(child->action()->kind(), linkNamed);
  first->closeChildren();
  EXPECT_EQ(first->kids(), nullptr);

  const OpenActionRecord* action = o.doc.openAction();
  ASSERT_NE(action, nullptr);
  ASSERT_EQ(action->isDestination, 0);
  ASSERT_NE(action->action, nullptr);
  EXPECT_EQ(action->action->kind(), linkURI);
}

}  // namespace

namespace {

TEST(DocCatalog, LinearizedPagesAreMadeOnDemandAndABadHintFallsBackToTheTree) {
  {
    Open o(fixture("xref", "linearized.pdf"));
    ASSERT_TRUE(o.doc.isOk());
    ASSERT_TRUE(o.doc.xref()->isLinearized()) << "lazy mode";
    for (int p = 1; p <= 3; ++p) {
      ASSERT_NE(o.doc.pageAt(p), nullptr) << p;
      PdfRef ref = o.doc.catalog()->pageRef(p);
      EXPECT_EQ(o.doc.catalog()->findPage(ref.num, ref.gen), p);
    }
  }
  {
    Open o(fixture("xref", "linearized-badhint.pdf"));
    ASSERT_TRUE(o.doc.isOk());
    ASSERT_EQ(o.doc.pageCount(), 3);
    ASSERT_NE(o.doc.pageAt(1), nullptr);
    ASSERT_NE(o.doc.pageAt(3), nullptr) << "page 3 comes from the page tree after the hint fails";
    EXPECT_FALSE(o.doc.xref()->isLinearized());
    Open plain(fixture("xref", "reference.pdf"));
    for (int p = 1; p <= 3; ++p) {
      ASSERT_NE(o.doc.pageAt(p), nullptr) << p;
      // Same contents stream data as the reference document's page.
      PdfObject a, b;
      o.doc.pageAt(p)->fetchContents(&a);
      plain.doc.pageAt(p)->fetchContents(&b);
      ASSERT_TRUE(a.isStream() && b.isStream()) << p;
      std::string sa, sb;
      for (auto [obj, out] : {std::make_pair(&a, &sa), std::make_pair(&b, &sb)}) {
        Stream* s = obj->streamValue();
        s->rewind();
        for (int c; (c = s->readByte()) >= 0;)
          *out += (char)c;
        s->finish();
      }
      EXPECT_EQ(sa, sb) << p;
      a.release();
      b.release();
    }
  }
}

}  // namespace
