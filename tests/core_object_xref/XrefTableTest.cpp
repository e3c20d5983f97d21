#include "engine/core/object/XrefTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/source/DataSource.h"
#include "engine/core/object/PdfObject.h"
#include "engine/core/security/SecurityHandler.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/base/GString.h"
#include "tests/support/PdfTextWriter.h"

namespace {

std::string fixture(const char* name) { return std::string(PG_TEST_DATA_DIR) + "/xref/" + name; }

// An open file with its table.
struct Doc {
  DataSource source;
  FileStream* file = nullptr;
  std::unique_ptr<XrefTable> xref;
  explicit Doc(const std::string& path) {
    EXPECT_EQ(source.open(path.c_str(), "rb"), 1) << path;
    file = new FileStream(&source, 0, false, 0, nullptr);
    xref.reset(new XrefTable(file));
  }
  ~Doc() {
    xref.reset();
    delete file;
  }
  // Unlocks an encrypted file the way the document opener does.
  bool unlock(const char* owner, const char* user) {
    PdfObject encrypt, id;
    PdfObject* trailer = xref->trailerDict();
    trailer->dictLookup("Encrypt", &encrypt);
    trailer->dictLookup("ID", &id);
    SecurityHandler* h = makeSecurityHandler(&encrypt, &id);
    bool ok = false;
    if (h) {
      GString o(owner ? owner : ""), u(user ? user : "");
      ok = h->checkPasswords(owner ? &o : nullptr, user ? &u : nullptr) == 1;
      if (ok)
        xref->setEncryption(h->permissionFlags(), h->ownerPasswordOk(), h->fileKey(), h->fileKeyLength(),
                            h->encVersion(), h->encRevision(), h->encAlgorithm());
      delete h;
    }
    encrypt.release();
    id.release();
    return ok;
  }
  std::string fetchText(int num, int gen = 0) {
    PdfObject o;
    xref->fetch(num, gen, &o);
    std::string s = describe(&o);
    o.release();
    return s;
  }
  static std::string describe(PdfObject* o) {
    if (o->isString())
      return std::string("(") + std::string(o->stringValue()->cString(), o->stringValue()->length()) + ")";
    if (o->isNull())
      return "null";
    if (o->isDict())
      return "dict";
    if (o->isStream())
      return "stream";
    return "other";
  }
};

std::string readStream(Stream* s) {
  std::string out;
  s->rewind();
  uint8_t buf[512];
  int n;
  while ((n = s->readBlock(buf, sizeof buf)) > 0)
    out.append(reinterpret_cast<char*>(buf), (size_t)n);
  s->finish();
  return out;
}

// Compares the object graphs reachable from two values, following
// references on both sides; stream data is compared decoded.
class GraphCompare {
 public:
  GraphCompare(XrefTable* a, XrefTable* b) : a_(a), b_(b) {}
  size_t visited() const { return seen_.size(); }
  bool same(PdfObject* x, PdfObject* y, int depth, std::string* where) {
    if (depth > 40)
      return true;
    if (x->isRef() && y->isRef()) {
      auto key = std::make_pair(x->refNumber(), y->refNumber());
      if (seen_.count(key))
        return true;
      seen_.insert(key);
      PdfObject fx, fy;
      a_->fetch(x->refNumber(), x->refGeneration(), &fx);
      b_->fetch(y->refNumber(), y->refGeneration(), &fy);
      bool r = same(&fx, &fy, depth + 1, where);
      if (!r)
        *where = "object " + std::to_string(x->refNumber()) + " > " + *where;
      fx.release();
      fy.release();
      return r;
    }
    if (x->tag() != y->tag()) {
      *where = "tags " + std::to_string(x->tag()) + " vs " + std::to_string(y->tag());
      return false;
    }
    switch (x->tag()) {
      case pdfBool: return x->boolValue() == y->boolValue();
      case pdfInt: return x->intValue() == y->intValue();
      case pdfReal: return x->realValue() == y->realValue();
      case pdfName: return strcmp(x->nameValue(), y->nameValue()) == 0;
      case pdfString:
        if (x->stringValue()->length() != y->stringValue()->length() ||
            memcmp(x->stringValue()->cString(), y->stringValue()->cString(), (size_t)x->stringValue()->length())) {
          *where = "string";
          return false;
        }
        return true;
      case pdfArray: {
        if (x->arrayCount() != y->arrayCount())
          return false;
        for (int i = 0; i < x->arrayCount(); ++i) {
          PdfObject ix, iy;
          x->arrayGetRaw(i, &ix);
          y->arrayGetRaw(i, &iy);
          bool r = same(&ix, &iy, depth + 1, where);
          ix.release();
          iy.release();
          if (!r)
            return false;
        }
        return true;
      }
      case pdfDict: return sameDict(x->dictValue(), y->dictValue(), depth, where);
      case pdfStream: {
        if (readStream(x->streamValue()) != readStream(y->streamValue())) {
          *where = "stream data";
          return false;
        }
        return true;
      }
      default: return true;
    }
  }

 private:
  bool sameDict(PdfDict* x, PdfDict* y, int depth, std::string* where) {
    // Keys that the writer changes: lengths and filters of rewritten streams.
    static const std::set<std::string> skip = {"Length", "Filter", "DecodeParms"};
    std::map<std::string, int> keysY;
    for (int i = 0; i < y->count(); ++i)
      keysY[y->keyAt(i)] = i;
    for (int i = 0; i < x->count(); ++i) {
      std::string k = x->keyAt(i);
      if (skip.count(k))
        continue;
      auto it = keysY.find(k);
      if (it == keysY.end()) {
        *where = "missing key " + k;
        return false;
      }
      PdfObject vx, vy;
      x->rawValueAt(i, &vx);
      y->rawValueAt(it->second, &vy);
      bool r = same(&vx, &vy, depth + 1, where);
      vx.release();
      vy.release();
      if (!r) {
        *where = "/" + k + " > " + *where;
        return false;
      }
    }
    return true;
  }
  XrefTable* a_;
  XrefTable* b_;
  std::set<std::pair<int, int>> seen_;
};

TEST(XrefTable, RewrittenFilesHoldTheSameObjectGraph) {
  Doc ref(fixture("reference.pdf"));
  ASSERT_TRUE(ref.xref->isOk());
  const struct {
    const char* file;
    const char* user;
    const char* owner;
  } cases[] = {
      {"objstm.pdf", nullptr, nullptr},           {"linearized.pdf", nullptr, nullptr},
      {"objstm-rc4.pdf", "user", nullptr},        {"objstm-rc4.pdf", nullptr, "owner"},
      {"objstm-aes.pdf", "user", nullptr},        {"objstm-aes.pdf", nullptr, "owner"},
      {"restricted-rc4.pdf", "user", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.owner ? " owner" : " user"));
    Doc other(fixture(c.file));
    ASSERT_TRUE(other.xref->isOk());
    EXPECT_FALSE(other.xref->wasRebuilt());
    if (c.user || c.owner) {
      // Compressed objects read before the key is known must not stay.
      for (int n = 1; n < other.xref->entryCount(); ++n)
        other.fetchText(n);
      ASSERT_TRUE(other.unlock(c.owner, c.user));
      EXPECT_EQ(other.xref->ownerPasswordAccepted(), c.owner != nullptr);
    }
    PdfObject rootA, rootB;
    rootA.makeRef(ref.xref->rootNum(), ref.xref->rootGen());
    rootB.makeRef(other.xref->rootNum(), other.xref->rootGen());
    GraphCompare cmp(ref.xref.get(), other.xref.get());
    std::string where;
    EXPECT_TRUE(cmp.same(&rootA, &rootB, 0, &where)) << where;
    // catalog, page tree, three pages and their contents
    EXPECT_GE(cmp.visited(), 8u);
  }
}

// A value written out whole: references as numbers, streams as their
// dictionary and decoded data.
void writeValue(PdfObject* o, std::string* out, int depth) {
  if (depth > 64) {
    *out += "...";
    return;
  }
  switch (o->tag()) {
    case pdfBool: *out += o->boolValue() ? "true" : "false"; break;
    case pdfInt: *out += std::to_string(o->intValue()); break;
    case pdfReal: {
      char buf[40];
      snprintf(buf, sizeof buf, "%.17g", o->realValue());
      *out += buf;
      break;
    }
    case pdfString:
      *out += "(" + std::string(o->stringValue()->cString(), (size_t)o->stringValue()->length()) + ")";
      break;
    case pdfName: *out += "/" + std::string(o->nameValue()); break;
    case pdfRef: *out += std::to_string(o->refNumber()) + " " + std::to_string(o->refGeneration()) + " R"; break;
    case pdfArray:
      *out += "[";
      for (int i = 0; i < o->arrayCount(); ++i) {
        PdfObject item;
        writeValue(o->arrayGetRaw(i, &item), out, depth + 1);
        item.release();
        *out += " ";
      }
      *out += "]";
      break;
    case pdfDict:
    case pdfStream: {
      PdfObject dict;
      if (o->isStream())
        dict.wrapDict(o->streamDictValue());
      else
        o->copyTo(&dict);
      *out += "<<";
      for (int i = 0; i < dict.dictCount(); ++i) {
        PdfObject v;
        *out += "/" + std::string(dict.dictKeyAt(i)) + " ";
        writeValue(dict.dictRawValueAt(i, &v), out, depth + 1);
        v.release();
        *out += " ";
      }
      *out += ">>";
      dict.release();
      if (o->isStream())
        *out += "stream " + readStream(o->streamValue());
      break;
    }
    default: *out += "null"; break;
  }
}

// The cache of parsed objects changes no result. Every object of files
// with object streams (some encrypted, one rebuilt), fetched in several
// orders, reads byte for byte as a table without the cache reads it, with
// the default budget and with one so small that objects keep being pushed
// out. PG_XREF_CACHE_FILES adds files (paths separated by ':'): the
// real-document corpus's object-stream documents are checked this way.
TEST(XrefTable, CacheChangesNoObject) {
  struct Case {
    std::string path;
    const char* user;
  };
  // objstm-many.pdf is left to the test above: its chains of Lengths are
  // cut by the nesting limit, so what it reads depends on what was parsed
  // before, with or without the cache.
  std::vector<Case> cases = {{fixture("objstm.pdf"), nullptr},         {fixture("objstm-rc4.pdf"), "user"},
                             {fixture("objstm-aes.pdf"), "user"},      {fixture("repair-objstm.pdf"), nullptr},
                             {fixture("repair-objstm-aes.pdf"), "user"}, {fixture("hybrid.pdf"), nullptr},
                             {fixture("update.pdf"), nullptr}};
  if (const char* extra = getenv("PG_XREF_CACHE_FILES")) {
    std::string list = extra;
    for (size_t at = 0; at <= list.size();) {
      size_t end = list.find(':', at);
      if (end == std::string::npos)
        end = list.size();
      if (end > at)
        cases.push_back({list.substr(at, end - at), nullptr});
      at = end + 1;
    }
  }
  auto readAll = [](Doc& d, const std::vector<int>& order) {
    std::vector<std::string> text((size_t)d.xref->entryCount());
    for (int n : order) {
      const XrefEntry* e = d.xref->entry(n);
      PdfObject o;
      d.xref->fetch(n, e && e->type == xrefEntryUncompressed ? e->gen : 0, &o);
      writeValue(&o, &text[(size_t)n], 0);
      o.release();
    }
    return text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Doc plain(c.path);
    ASSERT_TRUE(plain.xref->isOk());
    if (c.user) {
      ASSERT_TRUE(plain.unlock(nullptr, c.user));
      plain.xref->repair();  // a rebuild before the key was known
    }
    plain.xref->setCacheBudget(0);
    std::vector<int> forward;
    for (int n = 0; n < plain.xref->entryCount(); ++n)
      forward.push_back(n);
    std::vector<int> backward(forward.rbegin(), forward.rend()), strided;
    for (size_t start = 0; start < 7; ++start)
      for (size_t j = start; j < forward.size(); j += 7)
        strided.push_back(forward[j]);
    const std::vector<std::string> want = readAll(plain, forward);
    for (int64_t budget : {XrefTable::kDefaultCacheBudget, int64_t(2000)}) {
      SCOPED_TRACE(budget);
      Doc cached(c.path);
      if (c.user) {
        ASSERT_TRUE(cached.unlock(nullptr, c.user));
        cached.xref->repair();
      }
      cached.xref->setCacheBudget(budget);
      for (const auto* order : {&forward, &backward, &strided, &forward}) {
        std::vector<std::string> got = readAll(cached, *order);
        int differ = 0;
        for (size_t n = 0; n < got.size(); ++n) {
          if (got[n] != want[n] && differ++ < 3)
            ADD_FAILURE() << "object " << n << ": " << got[n].substr(0, 200) << " against "
                          << want[n].substr(0, 200);
        }
      }
      if (budget == XrefTable::kDefaultCacheBudget) {
        EXPECT_LE(cached.xref->cachedBytes(), budget);
      }
    }
  }
}

TEST(XrefTable, WrongPasswordIsRefused) {
  Doc d(fixture("objstm-aes.pdf"));
  ASSERT_TRUE(d.xref->isOk());
  EXPECT_FALSE(d.unlock("nope", "nope"));
}

TEST(XrefTable, SectionRules) {
  {
    Doc d(fixture("update.pdf"));
    ASSERT_TRUE(d.xref->isOk());
    EXPECT_EQ(d.fetchText(5), "(new)") << "the newest section wins";
  }
  {
    Doc d(fixture("misnumbered.pdf"));
    ASSERT_TRUE(d.xref->isOk());
    EXPECT_FALSE(d.xref->wasRebuilt());
    EXPECT_EQ(d.xref->entry(0)->gen, 65535);
    EXPECT_EQ(d.fetchText(1), "dict");
    EXPECT_EQ(d.fetchText(4), "stream");
  }
  {
    Doc d(fixture("hybrid.pdf"));
    ASSERT_TRUE(d.xref->isOk());
    EXPECT_FALSE(d.xref->wasRebuilt());
    EXPECT_EQ(d.fetchText(5), "(from the object stream)") << "only in the stream: added";
    EXPECT_EQ(d.fetchText(6), "(from the table)") << "in both: the table wins";
  }
}

TEST(XrefTable, FetchChecksTheObjectHeader) {
  Doc d(fixture("reference.pdf"));
  ASSERT_TRUE(d.xref->isOk());
  EXPECT_EQ(d.fetchText(1, 0), "dict");
  EXPECT_EQ(d.fetchText(1, 1), "null") << "generation differs";
  EXPECT_EQ(d.fetchText(0), "null") << "free entry";
  EXPECT_EQ(d.fetchText(-1), "null");
  EXPECT_EQ(d.fetchText(100000), "null");
}

TEST(XrefTable, DamagedFilesAreRebuilt) {
  {
    Doc d(fixture("rebuild.pdf"));
    ASSERT_TRUE(d.xref->isOk());
    EXPECT_TRUE(d.xref->wasRebuilt());
    EXPECT_EQ(d.xref->rootNum(), 1);
    EXPECT_EQ(d.fetchText(7), "(second)") << "the later header of the same generation wins";
    EXPECT_EQ(d.fetchText(8, 2), "(gen two)") << "a lower generation after a higher one is ignored";
    EXPECT_EQ(d.fetchText(8, 1), "null");
    EXPECT_EQ(d.fetchText(4), "stream");
  }
  for (const char* name : {"truncated.pdf", "ten-digits.pdf", "huge-size.pdf", "prev-loop.pdf"}) {
    SCOPED_TRACE(name);
    Doc d(fixture(name));
    ASSERT_TRUE(d.xref->isOk());
    EXPECT_EQ(d.fetchText(3), "dict");
    EXPECT_LT(d.xref->entryCount(), 1 << 20) << "no entry table sized by a hostile count";
  }
}

// Cross-reference stream fields wider than needed are read as long as each
// value fits: 8-byte offsets with 4-byte generations, 2-byte types with
// 6-byte offsets and 3-byte generations.
TEST(XrefTable, WideStreamFieldsAreRead) {
  for (const char* name : {"wide-w.pdf", "wide-w2.pdf"}) {
    SCOPED_TRACE(name);
    Doc d(fixture(name));
    ASSERT_TRUE(d.xref->isOk());
    EXPECT_FALSE(d.xref->wasRebuilt());
    EXPECT_EQ(d.xref->rootNum(), 1);
    for (int n = 1; n <= 5; ++n)
      EXPECT_EQ(d.fetchText(n), "dict") << n;
    EXPECT_EQ(d.fetchText(6), "stream");
  }
}

// A rebuild reads the object streams it finds: objects stored only there
// (here the catalog and the page tree) are found, and the Root with them.
TEST(XrefTable, RebuildFindsObjectsInObjectStreams) {
  Doc d(fixture("repair-objstm.pdf"));
  ASSERT_TRUE(d.xref->isOk());
  EXPECT_TRUE(d.xref->wasRebuilt());
  ASSERT_NE(d.xref->entry(d.xref->rootNum()), nullptr);
  EXPECT_EQ(d.xref->entry(d.xref->rootNum())->type, xrefEntryCompressed);
  PdfObject root;
  d.xref->fetch(d.xref->rootNum(), d.xref->rootGen(), &root);
  EXPECT_TRUE(root.isDictOfType("Catalog"));
  root.release();
}

// Without a trailer whose Root leads to a catalog, the rebuild makes one
// from the last catalog object in the file, keeping the other entries of
// the last trailer dictionary it saw.
TEST(XrefTable, RebuildFindsTheCatalogWithoutAUsableTrailer) {
  for (const char* name : {"repair-root-missing.pdf", "repair-trailer-array.pdf", "repair-objects-only.pdf"}) {
    SCOPED_TRACE(name);
    Doc d(fixture(name));
    ASSERT_TRUE(d.xref->isOk());
    EXPECT_TRUE(d.xref->wasRebuilt());
    EXPECT_EQ(d.xref->rootNum(), 1);
    PdfObject root;
    d.xref->trailerDict()->dictLookup("Root", &root);
    EXPECT_TRUE(root.isDictOfType("Catalog"));
    root.release();
  }
  Doc d(fixture("repair-root-missing.pdf"));
  PdfObject size;
  d.xref->trailerDict()->dictLookup("Size", &size);
  EXPECT_TRUE(size.isInt());
  size.release();
}

// Objects spread over more object streams than the table keeps parsed,
// Lengths inside other object streams (one, a chain too deep, a loop):
// whatever order they are fetched in, each reads at least as a fresh table
// reads it.
TEST(XrefTable, CompressedObjectsDoNotDependOnFetchOrder) {
  const std::string path = fixture("objstm-many.pdf");
  std::vector<int> nums;
  for (int k = 0; k < 10; ++k)
    for (int i = 0; i < 3; ++i)
      nums.push_back(200 + 10 * k + i);
  nums.insert(nums.end(), {293, 294, 295, 296, 297, 298, 299});
  std::map<int, std::string> fresh;
  for (int n : nums) {
    Doc d(path);
    ASSERT_TRUE(d.xref->isOk());
    fresh[n] = d.fetchText(n);
  }
  // Stream 103's length needs fetches nested too deep, 108's and 109's need
  // themselves: each is read up to its "endstream" instead.
  for (int k = 0; k < 10; ++k)
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(fresh[200 + 10 * k + i], "(" + std::to_string(k) + "." + std::to_string(i) + ")");

  std::vector<int> forward = nums, backward(nums.rbegin(), nums.rend()), strided;
  for (int start = 0; start < 3; ++start)
    for (size_t j = (size_t)start; j < nums.size(); j += 3)
      strided.push_back(nums[j]);
  // Parsed streams shorten later chains, so what a fresh table could not
  // reach may then be read; nothing a fresh table reads may be lost.
  Doc d(path);
  for (const auto* order : {&forward, &backward, &strided, &forward})
    for (int n : *order) {
      std::string got = d.fetchText(n);
      if (fresh[n] == "null" && n < 290)
        EXPECT_TRUE(got == "null" || got == "(" + std::to_string(n / 10 % 10) + "." + std::to_string(n % 10) + ")")
            << n << " " << got;
      else
        EXPECT_EQ(got, fresh[n]) << n;
    }
}

TEST(XrefTable, ReferenceCyclesEndWithNull) {
  Doc d(fixture("cycles.pdf"));
  ASSERT_TRUE(d.xref->isOk());
  EXPECT_EQ(d.fetchText(6), "null") << "an object stream inside itself";
  EXPECT_EQ(d.fetchText(5), "null");
  PdfObject o;
  d.xref->fetch(9, 0, &o);  // /Length 9 0 R: must come back, whatever it yields
  o.release();
}

TEST(XrefTable, Permissions) {
  {
    Doc d(fixture("restricted-rc4.pdf"));
    ASSERT_TRUE(d.unlock(nullptr, "user"));
    EXPECT_EQ(d.xref->encRevision(), 3);
    EXPECT_FALSE(d.xref->okToPrint());
    EXPECT_FALSE(d.xref->okToCopy());
    EXPECT_FALSE(d.xref->okToAccessibility());
    EXPECT_FALSE(d.xref->okToChange());
    EXPECT_TRUE(d.xref->isHighResPrintDenied());
  }
  {
    Doc d(fixture("restricted-rc4.pdf"));
    ASSERT_TRUE(d.unlock("owner", nullptr));
    EXPECT_TRUE(d.xref->okToPrint());
    EXPECT_TRUE(d.xref->okToCopy());
    EXPECT_TRUE(d.xref->okToAccessibility());
    EXPECT_TRUE(d.xref->okToAssemble());
    EXPECT_FALSE(d.xref->isHighResPrintDenied());
    EXPECT_FALSE(d.xref->okToCopy(true)) << "ignoring the owner password";
  }
  {
    Doc d(fixture("reference.pdf"));
    EXPECT_FALSE(d.xref->isEncrypted());
    EXPECT_EQ(d.xref->permissions(), 0xfffc);
    EXPECT_TRUE(d.xref->okToPrint());
    EXPECT_TRUE(d.xref->okToCopy());
  }
}

TEST(XrefTable, LinearizedHintsFindPageObjects) {
  Doc d(fixture("linearized.pdf"));
  ASSERT_TRUE(d.xref->isOk());
  ASSERT_TRUE(d.xref->isLinearized());
  EXPECT_FALSE(d.xref->isModified());
  EXPECT_EQ(d.xref->linearizedPageCount(), 3);
  d.xref->readHintTables();
  ASSERT_TRUE(d.xref->isLinearized()) << "hint table rejected";
  for (int page = 1; page <= 3; ++page) {
    int num = d.xref->pageObjNum(page);
    ASSERT_GT(num, 0) << page;
    EXPECT_EQ(d.xref->findPageByObjNum(num), page);
    PdfObject o;
    d.xref->fetch(num, 0, &o);
    EXPECT_TRUE(o.isDictOfType("Page")) << page;
    o.release();
  }
}

}  // namespace

namespace {

// A file whose only table is a cross-reference stream with the given
// dictionary entries and no catalog anywhere, so the open fails and
// reports why the stream was refused.
std::string writeXrefStreamOnly(const char* name, const std::string& entries) {
  std::string pdf = "%PDF-1.5\n";
  size_t at = pdf.size();
  pdf += "1 0 obj\n<< /Type /XRef " + entries + " /Length 0 >>\nstream\n\nendstream\nendobj\n";
  pdf += "startxref\n" + std::to_string(at) + "\n%%EOF\n";
  std::string path = testing::TempDir() + name;
  FILE* f = fopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr);
  if (f) {
    fwrite(pdf.data(), 1, pdf.size(), f);
    fclose(f);
  }
  return path;
}

}  // namespace

// Each refusal of a cross-reference stream names the entry at fault.
TEST(XrefTable, StreamRefusalsNameTheirEntry) {
  struct Case {
    const char* entries;
    const char* reason;
  } cases[] = {
      {"/W [1 2 1]", "Size is missing or unusable"},
      {"/Size -4 /W [1 2 1]", "Size is missing or unusable"},
      {"/Size 2 /W 5", "W is not an array of three numbers"},
      {"/Size 2 /W [1 2]", "W is not an array of three numbers"},
      {"/Size 2 /W [1 99 1]", "W has a field width out of range"},
      {"/Size 2 /W [1 -1 1]", "W has a field width out of range"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    std::string path = writeXrefStreamOnly(("xref-refusal-" + std::to_string(n++) + ".pdf").c_str(), c.entries);
    Doc d(path);
    EXPECT_FALSE(d.xref->isOk());
    std::string text = d.xref->failureText();
    EXPECT_NE(text.find(std::string("cross-reference stream ") + c.reason), std::string::npos) << text;
    remove(path.c_str());
  }
}

// Objects fetched one after another out of one object stream read it once,
// whatever the budget of the cache: the objects entered as they are read
// pushed the stream out before (at once when the stream alone was larger
// than the budget), and every fetch decoded and indexed it again.
TEST(XrefTable, OneObjectStreamIsReadOnceForAllItsObjects) {
  PdfTextWriter w;
  w.add("<< /Type /Catalog /Pages 2 0 R >>");
  w.add("<< /Type /Pages /Count 0 /Kids [] >>");
  // 3,000 annotation-like dictionaries, about 2.3 MB: more than the
  // default budget.
  std::vector<std::string> bodies;
  const std::string filler(700, 'x');
  for (int i = 0; i < 3000; ++i)
    bodies.push_back("<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /NM (" + std::to_string(i) + ") /Contents (" +
                     filler + ") >>");
  const int first = w.addObjectStream(bodies);
  const std::string file = w.finish();
  for (int64_t budget : {int64_t(0), int64_t(2000), XrefTable::kDefaultCacheBudget}) {
    SCOPED_TRACE(budget);
    MemStream str(reinterpret_cast<const uint8_t*>(file.data()), 0, (int64_t)file.size(), nullptr);
    XrefTable xref(&str);
    ASSERT_TRUE(xref.isOk());
    ASSERT_FALSE(xref.wasRebuilt());
    xref.setCacheBudget(budget);
    for (int pass = 0; pass < 2; ++pass) {
      for (int i = pass; i < 3000; i += 7) {
        PdfObject o, nm;
        xref.fetch(first + i, 0, &o);
        ASSERT_TRUE(o.isDict()) << i;
        o.dictLookup("NM", &nm);
        ASSERT_TRUE(nm.isString());
        EXPECT_EQ(std::string(nm.stringValue()->cString()), std::to_string(i));
        nm.release();
        o.release();
      }
    }
    EXPECT_EQ(xref.objectStreamReads(), 1);
    EXPECT_LE(xref.cachedBytes(), std::max<int64_t>(budget, 0) + 4096);
  }
}
