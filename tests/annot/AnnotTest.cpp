// Annotation lists: reading rectangles, flags, borders, colours and
// appearances, the subtype table, the hit test and lookups by reference.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/base/GString.h"
#include "engine/core/document/LinkAction.h"
#include "engine/graphics/Annot.h"
#include "tests/graphics/ObjectText.h"

namespace {

// A list over an "Annots" array written as object text, with numbered
// objects defined in the xref.
struct ListFixture {
  // Declared before list, so it is destroyed after the list built over it; tests define extra
  // objects here before calling build or one.
  ObjectTextXref xref;
  std::unique_ptr<AnnotList> list;

  // Replaces any list from an earlier call; the parsed array is released as soon as the AnnotList
  // has been constructed from it.
  void build(const std::string& annots) {
    PdfObject arr;
    ASSERT_TRUE(parseObjectText(annots, &arr, &xref)) << annots;
    list.reset(new AnnotList(&xref, nullptr, &arr));
    arr.release();
  }
  // One annotation from a dictionary written as text, or null when dropped.
  Annotation* one(const std::string& dict) {
    // Wraps the dictionary text in an array, so the list sees exactly one entry and count() tells
    // whether it was kept.
    build("[" + dict + "]");
    return list->count() == 1 ? list->at(0) : nullptr;
  }
};

TEST(AnnotList, RectanglesAreOrderedAndMalformedOnesDropped) {
  ListFixture f;
  // Of the seven array items only the first and the last become annotations: a three-number Rect,
  // a missing Rect, a five-number Rect, the integer and the string are all dropped.
  f.build(
      "[ << /Subtype /Text /Rect [100 200 50 20] >>"
      "  << /Subtype /Text /Rect [1 2 3] >>"
      "  << /Subtype /Text >>"
      "  << /Subtype /Text /Rect [0 0 10 10 10] >>"
      "  42 (not a dictionary)"
      "  << /Subtype /Text /Rect [(x) 5 7 /y] >> ]");
  ASSERT_EQ(f.list->count(), 2);
  Annotation* a = f.list->at(0);
  // Rect [100 200 50 20] has its corners swapped; the list reports them sorted as 50, 20 to 100,
  // 200.
  EXPECT_EQ(a->xMin(), 50);
  EXPECT_EQ(a->yMin(), 20);
  EXPECT_EQ(a->xMax(), 100);
  EXPECT_EQ(a->yMax(), 200);
  // Non-numbers keep 0 and the corners are still ordered.
  Annotation* b = f.list->at(1);
  EXPECT_EQ(b->xMin(), 0);
  EXPECT_EQ(b->yMin(), 0);
  // [(x) 5 7 /y] reads as 0 5 7 0, so x spans 0 to 7 and y spans 0 to 5.
  EXPECT_EQ(b->xMax(), 7);
  EXPECT_EQ(b->yMax(), 5);
}

TEST(AnnotList, BorderStyles) {
  struct Case {
    const char* entries;
    int type;
    double width;
    std::vector<double> dash;
  } cases[] = {
      {"", AnnotBorderStyle::solid, 1, {}},
      {"/Border [0 0 2 [3 2]]", AnnotBorderStyle::dashed, 2, {3, 2}},
      {"/Border [0 0 2 1]", AnnotBorderStyle::solid, 0, {}},
      {"/Border [0 0]", AnnotBorderStyle::solid, 0, {}},
      {"/Border [0 0 3]", AnnotBorderStyle::solid, 3, {}},
      {"/Border [0 0 (w)]", AnnotBorderStyle::solid, 1, {}},
      {"/Border [0 0 2 [4 /x]]", AnnotBorderStyle::dashed, 2, {4, 1}},
      {"/BS << /S /D /W 4 /D [5 (q) 2] >>", AnnotBorderStyle::dashed, 4, {5, 1, 2}},
      {"/BS << /S /B >>", AnnotBorderStyle::beveled, 1, {}},
      {"/BS << /S /I /W 0 >>", AnnotBorderStyle::inset, 0, {}},
      {"/BS << /S /U >>", AnnotBorderStyle::underline, 1, {}},
      {"/BS << /S /Zigzag /W 2 >>", AnnotBorderStyle::solid, 2, {}},
      // BS wins over Border.
      {"/BS << /W 5 >> /Border [0 0 2 [1 1]]", AnnotBorderStyle::solid, 5, {}},
  };
  // The cases show: no entries give solid width 1; a Border of two items, or with a fourth item
  // that is not an array, gives width 0; a non-number width keeps 1; a non-number dash element
  // counts as 1; an unknown BS style stays solid.
  for (const Case& c : cases) {
    ListFixture f;
    Annotation* a = f.one(std::string("<< /Subtype /Link /Rect [0 0 10 10] ") + c.entries + " >>");
    ASSERT_NE(a, nullptr) << c.entries;
    EXPECT_EQ(a->borderStyle().type, c.type) << c.entries;
    EXPECT_EQ(a->borderStyle().width, c.width) << c.entries;
    EXPECT_EQ(a->borderStyle().dash, c.dash) << c.entries;
  }
}

TEST(AnnotList, FlagsContentsAndColour) {
  ListFixture f;
  // /F 39 is 1 + 2 + 4 + 32, setting the four flags checked below; the colour's string component
  // reads as -1.
  Annotation* a = f.one("<< /Subtype /Text /Rect [0 0 1 1] /F 39 /Contents (note) /C [0.5 (x) 1] >>");
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->isInvisible());
  EXPECT_TRUE(a->isHidden());
  EXPECT_TRUE(a->isPrintable());
  EXPECT_TRUE(a->isNoView());
  ASSERT_NE(a->contents(), nullptr);
  EXPECT_STREQ(a->contents()->cString(), "note");
  EXPECT_EQ(a->color()[0], 0.5);
  EXPECT_EQ(a->color()[1], -1);
  EXPECT_EQ(a->color()[2], 1);
  // The border takes the same colour.
  EXPECT_EQ(a->borderStyle().color[0], 0.5);
  EXPECT_EQ(a->borderStyle().color[1], -1);

  // A non-integer /F gives flags 0, a four-component C leaves all three colour slots at -1, and a
  // name under Contents gives no contents.
  Annotation* b = f.one("<< /Subtype /Text /Rect [0 0 1 1] /F 2.5 /C [1 0 0 0] /Contents /Name >>");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->flags(), 0);
  EXPECT_EQ(b->contents(), nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(b->color()[i], -1);
}

TEST(AnnotList, AppearanceChoice) {
  struct Case {
    const char* entries;
    int want;  // object number of the appearance, 0 for none
  } cases[] = {
      {"/AS /Off /AP << /N << /On 5 0 R /Off 6 0 R >> >>", 6},
      {"/AS /On /AP << /N << /On 5 0 R /Off 6 0 R >> >>", 5},
      {"/AP << /N << /On 5 0 R /Off 6 0 R >> >>", 0},
      {"/AP << /N 7 0 R >>", 7},
      {"/AS /On /AP << /N 7 0 R >>", 7},  // AS chooses only among states: a lone stream is drawn
      {"/AS /Gone /AP << /N << /On 5 0 R >> >>", 0},
      // Appearance streams written directly are not taken.
      {"/AP << /N << >> stream <20> >>", 0},
      {"/AS /On /AP << /N << /On << >> stream <20> >> >>", 0},
      {"/AS (On) /AP << /N 7 0 R >>", 7},
      {"/AP 7 0 R", 0},
  };
  // With a state dictionary under N, AS picks the entry and a missing or unmatched AS gives none;
  // a single stream under N is taken whatever AS holds. Only references count: inline streams, and
  // an AP that is itself a reference, leave appearance() not a reference.
  for (const Case& c : cases) {
    ListFixture f;
    f.xref.define(5, "<< /BBox [0 0 1 1] >> stream <20>");
    f.xref.define(6, "<< /BBox [0 0 1 1] >> stream <20>");
    f.xref.define(7, "<< /BBox [0 0 1 1] >> stream <20>");
    Annotation* a = f.one(std::string("<< /Subtype /Widget /Rect [0 0 1 1] ") + c.entries + " >>");
    ASSERT_NE(a, nullptr) << c.entries;
    if (c.want) {
      ASSERT_TRUE(a->appearance()->isRef()) << c.entries;
      EXPECT_EQ(a->appearance()->refNumber(), c.want) << c.entries;
    } else {
      EXPECT_FALSE(a->appearance()->isRef()) << c.entries;
    }
  }
}

TEST(AnnotList, SubtypeKinds) {
  struct Case {
    const char* subtype;
    int kind;
  } cases[] = {
      {"/Text", 0},      {"/Link", 1},       {"/FreeText", 2},   {"/Line", 3},      {"/Square", 4},
      {"/Circle", 5},    {"/Polygon", 6},    {"/PolyLine", 7},   {"/Highlight", 8}, {"/Underline", 9},
      {"/StrikeOut", 11}, {"/Stamp", 12},    {"/Ink", 14},       {"/Popup", 15},    {"/FileAttachment", 16},
      {"/Sound", 17},    {"/Movie", 18},     {"/Widget", 19},    {"/Squiggly", 25}, {"/Caret", 25},
      // Not a name: the unknown kind, never a missing subtype.
      {"(Text)", 25},    {"7", 25},          {"null", 25},
  };
  // Squiggly and Caret get kind 25, the same as a Subtype that is not a name; every case still has
  // a subtype object.
  for (const Case& c : cases) {
    ListFixture f;
    Annotation* a = f.one(std::string("<< /Subtype ") + c.subtype + " /Rect [0 0 1 1] >>");
    ASSERT_NE(a, nullptr) << c.subtype;
    ASSERT_NE(a->subtype(), nullptr) << c.subtype;
    EXPECT_EQ(a->kind(), c.kind) << c.subtype;
  }
  ListFixture f;
  Annotation* a = f.one("<< /Rect [0 0 1 1] >>");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->kind(), annotUnknown);

  // Called directly, makeAnnotSubtype returns null for a non-name Subtype, unlike the list, which
  // gave such an annotation a subtype of kind 25.
  PdfObject d;
  ASSERT_TRUE(parseObjectText("<< /Subtype (Text) >>", &d));
  EXPECT_EQ(makeAnnotSubtype(&d), nullptr);
  d.release();
}

TEST(AnnotList, HitTest) {
  ListFixture f;
  f.build(
      "[ << /Subtype /Text /Rect [10 10 20 20] >>"
      "  << /Subtype /Squiggly /Rect [30 30 40 40] >>"
      "  << /Subtype /Link /Rect [0 0 100 100] /A << /S /URI /URI (u) >> >> ]");
  ASSERT_EQ(f.list->count(), 3);
  struct Case {
    double x, y;
    int kind;  // -1: no subtype
  } cases[] = {
      {15, 15, annotText}, {10, 10, annotText}, {20, 20, annotText}, {20, 10, annotText},
      {20.001, 15, annotLink}, {50, 50, annotLink}, {0, 100, annotLink},
      // The first match is of unknown kind: nothing, even though the link
      // below also holds the point.
      {35, 35, -1}, {30, 40, -1},
      {100.5, 50, -1}, {-1, -1, -1},
  };
  // subtypeAt takes the first annotation in list order whose rectangle holds the point, edges
  // included: (20, 10) is the Text box's corner, while 20.001 lies past it and falls to the Link.
  for (const Case& c : cases) {
    AnnotSubtype* s = f.list->subtypeAt(c.x, c.y);
    if (c.kind < 0) {
      EXPECT_EQ(s, nullptr) << c.x << "," << c.y;
    } else {
      ASSERT_NE(s, nullptr) << c.x << "," << c.y;
      EXPECT_EQ(s->kind(), c.kind) << c.x << "," << c.y;
    }
  }
}

TEST(AnnotList, FindByReference) {
  ListFixture f;
  f.xref.define(4, "<< /Subtype /Widget /FT /Tx /Rect [0 0 1 1] >>");
  f.xref.define(9, "<< /Subtype /Text /Rect [0 0 1 1] >>");
  // Object 4 appears twice; findByRef returns its first occurrence, index 1, and also compares the
  // generation, so (4, 1) finds nothing.
  f.build("[ << /Subtype /Widget /Rect [0 0 1 1] >> 4 0 R << /Subtype /Text /Rect [0 0 1 1] >> 9 0 R 4 0 R ]");
  ASSERT_EQ(f.list->count(), 5);
  EXPECT_EQ(f.list->findByRef(4, 0), f.list->at(1));
  EXPECT_EQ(f.list->findByRef(9, 0), f.list->at(3));
  EXPECT_EQ(f.list->findByRef(4, 1), nullptr);
  EXPECT_EQ(f.list->findByRef(5, 0), nullptr);
  // Direct annotations carry (-1, -1), which names no object.
  EXPECT_TRUE(f.list->at(0)->isDirect());
  EXPECT_EQ(f.list->findByRef(-1, -1), nullptr);
}

TEST(AnnotSubtypes, LinkActions) {
  ListFixture f;
  Annotation* a = f.one("<< /Subtype /Link /Rect [0 0 1 1] /Dest [3 0 R /Fit] /A << /S /URI /URI (x) >> >>");
  ASSERT_NE(a, nullptr);
  auto* link = static_cast<AnnotLink*>(a->subtype());
  ASSERT_TRUE(link->isOk());
  EXPECT_EQ(link->action()->kind(), 0) << "Dest wins over A";

  // Without Dest the A action is used: a URI action gives kind 3.
  a = f.one("<< /Subtype /Link /Rect [0 0 1 1] /A << /S /URI /URI (x) >> >>");
  ASSERT_NE(a, nullptr);
  link = static_cast<AnnotLink*>(a->subtype());
  ASSERT_TRUE(link->isOk());
  EXPECT_EQ(link->action()->kind(), 3);

  // A null Dest counts as absent, so the Named action, kind 4, is taken.
  a = f.one("<< /Subtype /Link /Rect [0 0 1 1] /Dest null /A << /S /Named /N /NextPage >> >>");
  ASSERT_NE(a, nullptr);
  link = static_cast<AnnotLink*>(a->subtype());
  ASSERT_TRUE(link->isOk());
  EXPECT_EQ(link->action()->kind(), 4);

  // An A that is not a dictionary leaves the link not ok.
  a = f.one("<< /Subtype /Link /Rect [0 0 1 1] /A (not an action) >>");
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(a->subtype()->isOk());
}

TEST(AnnotSubtypes, FileAttachmentData) {
  ListFixture f;
  // 700 bytes: more than the first buffer holds.
  std::string hex;
  // Hex digits of i's low byte, so byte i of the stream holds i mod 256 and each byte can be
  // checked against its position.
  for (int i = 0; i < 700; ++i) {
    static const char digits[] = "0123456789abcdef";
    hex += digits[(i >> 4) & 15];
    hex += digits[i & 15];
  }
  f.xref.define(3, "<< >> stream <" + hex + ">");
  Annotation* a = f.one("<< /Subtype /FileAttachment /Rect [0 0 1 1] /FS << /EF << /F 3 0 R >> >> >>");
  ASSERT_NE(a, nullptr);
  AnnotSubtype* s = a->subtype();
  ASSERT_TRUE(s->isOk());
  ASSERT_EQ(s->dataLength(), 700);
  uint8_t buf[1000];
  // The buffer is larger than the data and prefilled with 0xee, so buf[700] shows that copyData
  // writes no more than the 700 data bytes.
  memset(buf, 0xee, sizeof buf);
  s->copyData(buf, sizeof buf);
  for (int i = 0; i < 700; ++i) ASSERT_EQ(buf[i], uint8_t(i)) << i;
  EXPECT_EQ(buf[700], 0xee);
  memset(buf, 0xee, sizeof buf);
  // A smaller size caps the copy: only bytes 0 to 4 are written.
  s->copyData(buf, 5);
  EXPECT_EQ(buf[4], 4);
  EXPECT_EQ(buf[5], 0xee);

  // FS as a string, an empty EF, an F that is a string rather than a stream, and no FS at all each
  // give a subtype that is not ok with length 0.
  for (const char* broken : {"/FS (file.txt)", "/FS << /EF << >> >>", "/FS << /EF << /F (bytes) >> >>", ""}) {
    Annotation* b = f.one(std::string("<< /Subtype /FileAttachment /Rect [0 0 1 1] ") + broken + " >>");
    ASSERT_NE(b, nullptr) << broken;
    EXPECT_FALSE(b->subtype()->isOk()) << broken;
    EXPECT_EQ(b->subtype()->dataLength(), 0) << broken;
  }
}

TEST(AnnotSubtypes, WidgetFieldTypes) {
  struct Case {
    const char* entries;
    bool ok;
    int type;
    int flags;
  } cases[] = {
      {"/FT /Btn /Ff 32768", true, fieldButton, 32768},
      {"/FT /Tx", true, fieldText, 0},
      {"/FT /Ch /Ff 131072", true, fieldChoice, 131072},
      {"/FT /Sig", true, fieldSignature, 0},
      {"/FT /Barcode", true, fieldOther, 0},
      {"/FT (Tx) /Ff 4", false, fieldOther, 4},
      // The type on a parent field is not inherited here.
      {"/Parent << /FT /Tx >>", false, fieldOther, 0},
  };
  // FT must be a name for isOk; an unknown name gives fieldOther yet stays ok, and Ff is read even
  // when FT is not a name.
  for (const Case& c : cases) {
    ListFixture f;
    Annotation* a = f.one(std::string("<< /Subtype /Widget /Rect [0 0 1 1] ") + c.entries + " >>");
    ASSERT_NE(a, nullptr) << c.entries;
    auto* w = static_cast<AnnotWidget*>(a->subtype());
    EXPECT_EQ(w->isOk(), c.ok) << c.entries;
    EXPECT_EQ(w->fieldType(), c.type) << c.entries;
    EXPECT_EQ(w->fieldFlags(), c.flags) << c.entries;
  }
}

}  // namespace
