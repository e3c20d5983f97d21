/*
 * Exercises PdfObject and its dictionary and array containers: the make calls, release, copying,
 * lookups, out-of-range access, resolution through a cross-reference table and dumping as PDF
 * text. Copying duplicates strings, names and commands, while arrays, dictionaries and streams are
 * shared and reference counted, and the tests check both. FakeXref and parserFor from the support
 * file supply objects parsed from text. CountingStream reports when a shared stream is finally
 * destroyed.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/object/PdfObject.h"
#include "engine/core/object/PdfParser.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/base/GString.h"
#include "tests/core_object/ObjectTestSupport.h"

namespace {

// Counts destructions so that tests can see when the last reference went.
class CountingStream : public MemStream {
 public:
  // An empty memory stream; the counter belongs to the test and must outlive the stream.
  explicit CountingStream(int* deaths) : MemStream(nullptr, 0, 0, nullptr), deaths_(deaths) {}
  ~CountingStream() override { ++*deaths_; }

 private:
  int* deaths_;
};

TEST(PdfObject, NewObjectIsNoneAndReleaseResets) {
  PdfObject o;
  EXPECT_TRUE(o.isNone());
  o.makeInt(5);
  EXPECT_TRUE(o.isInt());
  EXPECT_TRUE(o.isNumber());
  EXPECT_EQ(o.numberValue(), 5.0);
  // release returns the object to none, so it can be remade as another kind.
  o.release();
  EXPECT_TRUE(o.isNone());
  o.makeReal(2.5);
  EXPECT_TRUE(o.isNumber());
  EXPECT_EQ(o.numberValue(), 2.5);
  // Readers of another kind give neutral values, never reinterpret the payload.
  EXPECT_EQ(o.intValue(), 0);
  EXPECT_EQ(o.nameValue(), nullptr);
  EXPECT_EQ(o.arrayValue(), nullptr);
  o.release();
}

TEST(PdfObject, CopyDuplicatesOwnedText) {
  PdfObject s, n, c;
  s.makeString(new GString("abc"));
  n.makeName("Name");
  c.makeCommand("BT");
  PdfObject s2, n2, c2;
  s.copyTo(&s2);
  n.copyTo(&n2);
  c.copyTo(&c2);
  // The copies own separate buffers, which is why the originals can be released before the copies
  // are read.
  EXPECT_NE(s.stringValue(), s2.stringValue());
  EXPECT_NE(n.nameValue(), n2.nameValue());
  s.release();
  n.release();
  c.release();
  EXPECT_EQ(describe(s2), "str:abc");
  EXPECT_TRUE(n2.isNameEqual("Name"));
  EXPECT_TRUE(c2.isCommandEqual("BT"));
  // A command and a name with the same text stay distinct by kind.
  EXPECT_FALSE(c2.isNameEqual("BT"));
  s2.release();
  n2.release();
  c2.release();
}

TEST(PdfObject, SharedContainersAreCounted) {
  PdfObject a;
  a.makeArray(nullptr);
  PdfObject item;
  // makeInt returns the item itself, and appending moves it out, leaving item as none with nothing
  // to release.
  a.arrayAppend(item.makeInt(1));
  EXPECT_TRUE(item.isNone());  // moved into the array
  PdfObject copy;
  // The copy shares the same container, raising its count to 2; releasing the original drops it to
  // 1 and keeps the item.
  a.copyTo(&copy);
  EXPECT_EQ(copy.arrayValue(), a.arrayValue());
  EXPECT_EQ(a.arrayValue()->refCount(), 2);
  a.release();
  ASSERT_TRUE(copy.isArray());
  EXPECT_EQ(copy.arrayValue()->refCount(), 1);
  EXPECT_EQ(copy.arrayCount(), 1);
  copy.release();

  PdfObject d;
  d.makeDict(nullptr);
  PdfObject wrapped;
  // wrapDict adds a reference to an existing dictionary instead of making a new one.
  wrapped.wrapDict(d.dictValue());
  EXPECT_EQ(d.dictValue()->refCount(), 2);
  d.release();
  EXPECT_EQ(wrapped.dictValue()->refCount(), 1);
  wrapped.release();
}

TEST(PdfObject, StreamDeletedWithLastReference) {
  int deaths = 0;
  PdfObject s;
  s.makeStream(new CountingStream(&deaths));
  PdfObject copy;
  s.copyTo(&copy);
  // After the first release one reference remains, so no stream has died yet.
  s.release();
  EXPECT_EQ(deaths, 0);
  copy.release();
  EXPECT_EQ(deaths, 1);
}

TEST(PdfDict, LookupOrderDuplicatesAndType) {
  PdfObject d;
  d.makeDict(nullptr);
  PdfObject v;
  // A duplicate key is appended, not merged: lookup of A returns the first value (1), index 1
  // still holds the second (2), and the count is 3.
  d.dictAppend("A", v.makeInt(1));
  d.dictAppend("A", v.makeInt(2));
  d.dictAppend("Type", v.makeName("Page"));
  PdfObject out;
  EXPECT_EQ(d.dictLookup("A", &out)->intValue(), 1);
  out.release();
  EXPECT_TRUE(d.dictLookup("missing", &out)->isNull());
  EXPECT_TRUE(d.isDictOfType("Page"));
  EXPECT_FALSE(d.isDictOfType("Pages"));
  EXPECT_EQ(d.dictCount(), 3);
  EXPECT_STREQ(d.dictKeyAt(1), "A");
  EXPECT_EQ(d.dictRawValueAt(1, &out)->intValue(), 2);
  // Index 3 is past the three entries, so the value is null and, below, key 9 is nullptr.
  EXPECT_TRUE(d.dictRawValueAt(3, &out)->isNull());
  EXPECT_EQ(d.dictKeyAt(9), nullptr);

  // Type given as a string, a reference, or absent: no type.
  const char* typeSources[] = {"<< /Type (Page) >>", "<< /Type 4 0 R >>", "<< /Typ /Page >>"};
  FakeXref xref;
  // Object 4 0 is a name, but the test expects the Type behind a reference not to be followed, so
  // the dictionary stays untyped.
  xref.objects[{4, 0}] = "/Page";
  for (const char* src : typeSources) {
    PdfParser* p = parserFor(src, &xref);
    PdfObject o;
    p->readObject(&o);
    EXPECT_FALSE(o.isDictOfType("Page")) << src;
    o.release();
    delete p;
  }

  PdfObject r;
  // set replaces the value of A, so the next lookup yields the real 0.5.
  d.dictValue()->set("A", r.makeReal(0.5));
  EXPECT_EQ(d.dictLookup("A", &out)->realValue(), 0.5);
  out.release();
  d.release();
}

TEST(PdfArray, OutOfRangeItemsAreNull) {
  PdfObject a;
  a.makeArray(nullptr);
  PdfObject v;
  for (int i = 0; i < 20; ++i) a.arrayAppend(v.makeInt(i));  // past the first 8 slots
  PdfObject out;
  // Negative and past-the-end indexes give a null object for both arrayGet and arrayGetRaw, while
  // itemAt gives nullptr.
  EXPECT_TRUE(a.arrayGet(-1, &out)->isNull());
  EXPECT_TRUE(a.arrayGet(20, &out)->isNull());
  EXPECT_TRUE(a.arrayGetRaw(20, &out)->isNull());
  EXPECT_EQ(a.arrayGet(19, &out)->intValue(), 19);
  EXPECT_EQ(a.arrayValue()->itemAt(20), nullptr);
  a.release();
}

TEST(PdfObject, ResolveThroughXref) {
  FakeXref xref;
  xref.objects[{3, 0}] = "(fetched)";
  PdfObject ref;
  ref.makeRef(3, 0);
  PdfObject out;
  // Without an xref the reference comes back as it is; with one it is fetched and parsed from its
  // stored text.
  EXPECT_EQ(describe(*ref.resolve(nullptr, &out)), "ref:3 0");
  EXPECT_EQ(describe(*ref.resolve(&xref, &out)), "str:fetched");
  out.release();
  // Generation 1 is not in the table, so the fetch yields null.
  ref.makeRef(3, 1);
  EXPECT_TRUE(ref.resolve(&xref, &out)->isNull());

  // Items of an array with an xref are fetched on every access, raw items are not.
  PdfObject a;
  a.makeArray(&xref);
  PdfObject item;
  a.arrayAppend(item.makeRef(3, 0));
  // Reset so the check below counts exactly the two arrayGet calls.
  xref.fetches = 0;
  EXPECT_EQ(describe(*a.arrayGet(0, &out)), "str:fetched");
  out.release();
  EXPECT_EQ(describe(*a.arrayGet(0, &out)), "str:fetched");
  out.release();
  EXPECT_EQ(xref.fetches, 2);
  EXPECT_EQ(describe(*a.arrayGetRaw(0, &out)), "ref:3 0");
  a.release();
}

TEST(PdfObject, Dump) {
  int deaths = 0;
  PdfObject o;
  struct Case {
    PdfObject* (*make)(PdfObject*);
    const char* text;
  };
  // Each case builds one kind of value into o along with its exact dump; the last leaves o as
  // none.
  const Case cases[] = {
      {[](PdfObject* x) { return x->makeBool(true); }, "true"},
      {[](PdfObject* x) { return x->makeBool(false); }, "false"},
      {[](PdfObject* x) { return x->makeInt(-12); }, "-12"},
      {[](PdfObject* x) { return x->makeReal(0.25); }, "0.25"},
      {[](PdfObject* x) { return x->makeString(new GString("a)b", 3)); }, "(a)b)"},
      {[](PdfObject* x) { return x->makeName("N"); }, "/N"},
      {[](PdfObject* x) { return x->makeNull(); }, "null"},
      {[](PdfObject* x) { return x->makeRef(5, 2); }, "5 2 R"},
      {[](PdfObject* x) { return x->makeCommand("Tj"); }, "Tj"},
      {[](PdfObject* x) { return x->makeError(); }, "<error>"},
      {[](PdfObject* x) { return x->makeEOF(); }, "<EOF>"},
      {[](PdfObject* x) { return x; }, "<none>"},
  };
  for (const Case& c : cases) {
    c.make(&o);
    EXPECT_EQ(dumpText(o), c.text);
    o.release();
  }
  // A stream dumps as a placeholder, not as its data.
  o.makeStream(new CountingStream(&deaths));
  EXPECT_EQ(dumpText(o), "<stream>");
  o.release();

  // Three objects read in turn from one parser: nested containers and references dump on one line,
  // and an empty array dumps as [].
  PdfParser* p = parserFor("<< /Type /Page /Count 3 >> [1 [2.5 /x] 4 0 R << >> (s)] []");
  p->readObject(&o);
  EXPECT_EQ(dumpText(o), "<< /Type /Page /Count 3 >>");
  o.release();
  p->readObject(&o);
  EXPECT_EQ(dumpText(o), "[1 [2.5 /x] 4 0 R << >> (s)]");
  o.release();
  p->readObject(&o);
  EXPECT_EQ(dumpText(o), "[]");
  o.release();
  delete p;
}

}  // namespace
