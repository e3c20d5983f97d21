// Pages are found down the page tree by its counts when first asked for;
// the whole tree is walked only when the counts cannot be followed.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/core/document/DocCatalog.h"
#include "engine/core/document/PdfDocument.h"
#include "engine/core/document/PdfPage.h"
#include "engine/core/base/GString.h"
#include "tests/support/PdfTextWriter.h"

namespace {

// Writes objects 2.. (object 1 is the catalog, Pages 2 0 R) to a file.
std::string writeTree(const std::string& name, const std::map<int, std::string>& objects) {
  PdfTextWriter w;
  w.add("<< /Type /Catalog /Pages 2 0 R >>");
  int last = objects.rbegin()->first;
  for (int n = 2; n <= last; ++n) {
    auto it = objects.find(n);
    w.add(it == objects.end() ? "null" : it->second);
  }
  std::string path = ::testing::TempDir() + "pagetree-" + name + ".pdf";
  std::string data = w.finish();
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
  return path;
}

std::string page(const std::string& extra = "") { return "<< /Type /Page " + extra + " >>"; }

struct Doc {
  PdfDocument doc;
  explicit Doc(const std::string& path) : doc(new GString(path.c_str()), nullptr, nullptr, nullptr) {}
};

// Three levels, an empty node, inherited boxes and rotation.
const std::map<int, std::string> nested = {
    {2, "<< /Type /Pages /Count 7 /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /MediaBox [0 0 100 100] /Rotate 90 >>"},
    {3, page()},
    {4, "<< /Type /Pages /Count 3 /Kids [7 0 R 8 0 R 9 0 R] /MediaBox [0 0 200 200] >>"},
    {5, "<< /Type /Pages /Count 0 /Kids [] >>"},
    {6, "<< /Type /Pages /Count 3 /Kids [10 0 R 11 0 R] /Rotate 180 >>"},
    {7, page()},
    {8, page()},
    {9, page("/MediaBox [0 0 300 300]")},
    {10, page()},
    {11, "<< /Type /Pages /Count 2 /Kids [12 0 R 13 0 R] >>"},
    {12, page()},
    {13, page("/Rotate 0")},
};

TEST(PageTree, PagesAskedForInAnyOrderMatchTheTree) {
  const struct {
    int obj;
    double width;
    int rotation;
  } expected[] = {{3, 100, 90}, {7, 200, 90}, {8, 200, 90}, {9, 300, 90}, {10, 100, 180}, {12, 100, 180}, {13, 100, 0}};
  std::string path = writeTree("nested", nested);
  Doc d(path);
  ASSERT_TRUE(d.doc.isOk());
  ASSERT_EQ(d.doc.pageCount(), 7);
  for (int n : {7, 2, 5, 1, 6, 4, 3, 7}) {
    SCOPED_TRACE(n);
    PdfPage* p = d.doc.pageAt(n);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pageNum(), n);
    EXPECT_EQ(d.doc.catalog()->pageRef(n).num, expected[n - 1].obj);
    EXPECT_EQ(p->mediaWidth(), expected[n - 1].width);
    EXPECT_EQ(p->rotation(), expected[n - 1].rotation);
  }
  EXPECT_EQ(d.doc.pageAt(8), nullptr);
  // A page reference is found before its page was asked for.
  Doc fresh(path);
  EXPECT_EQ(fresh.doc.catalog()->findPage(12, 0), 6);
  EXPECT_EQ(fresh.doc.catalog()->findPage(6, 0), 0) << "a node is no page";
  EXPECT_EQ(fresh.doc.catalog()->pageRef(4).num, 9);
}

// A CropBox inherited from a Pages node without a MediaBox applies whole
// under the page's own, larger MediaBox: the node's default media box (a
// Letter page) did cut 830 to 792, and the rotated slides lost 38 points.
TEST(PageTree, InheritedCropBoxIsCutByThePagesOwnMediaBox) {
  std::string path = writeTree("cropbox", {
      {2, "<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R] /CropBox [10 35 594 830] /Rotate 90 >>"},
      {3, page("/MediaBox [0 0 595 842]")},
      {4, page("/MediaBox [0 0 500 800]")},
  });
  Doc d(path);
  ASSERT_TRUE(d.doc.isOk());
  const double want[2][4] = {{10, 35, 594, 830}, {10, 35, 500, 800}};
  for (int n : {1, 2}) {
    SCOPED_TRACE(n);
    PdfPage* p = d.doc.pageAt(n);
    ASSERT_NE(p, nullptr);
    const PdfRect& c = p->cropBox();
    EXPECT_EQ(c.x1, want[n - 1][0]);
    EXPECT_EQ(c.y1, want[n - 1][1]);
    EXPECT_EQ(c.x2, want[n - 1][2]);
    EXPECT_EQ(c.y2, want[n - 1][3]);
  }
}

TEST(PageTree, CountsThatCannotBeFollowedFallBackToTheWalk) {
  const struct {
    const char* name;
    std::map<int, std::string> objects;
    int askFirst;                  // the request that meets the fault
    std::vector<int> walkOrder;    // page objects as the walk finds them
  } cases[] = {
      {"root-count-too-large",
       {{2, "<< /Type /Pages /Count 5 /Kids [3 0 R 4 0 R] >>"}, {3, page()}, {4, page()}, {5, page()}, {6, page()}},
       5,
       {3, 4}},
      {"node-holds-more-than-its-count",
       {{2, "<< /Type /Pages /Count 3 /Kids [3 0 R 4 0 R] >>"},
        {3, "<< /Type /Pages /Count 1 /Kids [5 0 R 6 0 R] >>"},
        {4, page()},
        {5, page()},
        {6, page()}},
       1,  // scanning node 3 for page 1 stops at its first kid; page 2 is asked next
       {5, 6, 4}},
      {"node-without-count",
       {{2, "<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R] >>"},
        {3, page()},
        {4, "<< /Type /Pages /Kids [5 0 R] >>"},
        {5, page()}},
       2,
       {3, 5}},
      {"inline-node",
       {{2, "<< /Type /Pages /Count 2 /Kids [3 0 R << /Type /Pages /Count 1 /Kids [4 0 R] >>] >>"},
        {3, page()},
        {4, page()}},
       2,
       {3, 4}},
      {"node-inside-itself",
       {{2, "<< /Type /Pages /Count 3 /Kids [3 0 R 4 0 R] >>"},
        {3, page()},
        {4, "<< /Type /Pages /Count 2 /Kids [4 0 R 5 0 R] >>"},
        {5, page()}},
       2,
       {3, 5}},
      {"missing-page-object",
       {{2, "<< /Type /Pages /Count 3 /Kids [3 0 R 4 0 R 5 0 R] >>"}, {3, page()}, {5, page()}},
       3,
       {3, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Doc d(writeTree(c.name, c.objects));
    ASSERT_TRUE(d.doc.isOk());
    PdfPage* first = d.doc.pageAt(1);
    ASSERT_NE(first, nullptr);
    d.doc.pageAt(c.askFirst);
    for (int n = 1; n <= d.doc.pageCount(); ++n)
      d.doc.pageAt(n);
    ASSERT_EQ(d.doc.pageCount(), (int)c.walkOrder.size());
    for (int n = 1; n <= d.doc.pageCount(); ++n) {
      ASSERT_NE(d.doc.pageAt(n), nullptr) << n;
      EXPECT_EQ(d.doc.catalog()->pageRef(n).num, c.walkOrder[(size_t)n - 1]) << n;
      EXPECT_EQ(d.doc.pageAt(n)->pageNum(), n);
    }
    EXPECT_EQ(first->pageNum(), 1) << "a page given out earlier stays usable";
  }
}

TEST(PageTree, OnlyPagesAskedForAreRead) {
  // Every page but the first has Contents of a wrong kind. The walk at open
  // would refuse the document; read on demand, the good page opens and the
  // bad ones are refused one by one.
  std::map<int, std::string> objects = {{2, "<< /Type /Pages /Count 4 /Kids [3 0 R 4 0 R 5 0 R 6 0 R] >>"},
                                        {3, page("/Contents []")}};
  for (int n = 4; n <= 6; ++n)
    objects[n] = page("/Contents 42");
  Doc d(writeTree("bad-later-pages", objects));
  ASSERT_TRUE(d.doc.isOk());
  EXPECT_EQ(d.doc.pageCount(), 4);
  EXPECT_NE(d.doc.pageAt(1), nullptr);
  EXPECT_EQ(d.doc.pageAt(3), nullptr);
  EXPECT_EQ(d.doc.pageAt(2), nullptr);
  EXPECT_NE(d.doc.pageAt(1), nullptr) << "refusing one page keeps the others";

  // A bad first page still refuses the document at open, as the walk does.
  objects[3] = page("/Contents 42");
  objects[4] = page();
  Doc bad(writeTree("bad-first-page", objects));
  EXPECT_FALSE(bad.doc.isOk());
  EXPECT_EQ(bad.doc.errorCode(), pdfDocBadCatalog);
}

}  // namespace
