#include "engine/core/object/XrefTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "engine/core/object/PdfParser.h"
#include "engine/core/object/PdfTokenizer.h"
#include "engine/core/stream/Stream.h"

namespace {

// Fetches nest through indirect stream lengths and object streams (three
// levels in real files); a file whose references loop or fan out stops
// here instead of recursing without end.
const int kMaxFetchDepth = 8;
// Cross-reference sections nest through "XRefStm".
const int kMaxXrefDepth = 8;
// Cross-reference stream fields wider than this are refused outright.
const int64_t kMaxFieldWidth = 32;
// Decoded object streams larger than this are not read.
const int64_t kMaxObjectStreamBytes = int64_t(256) << 20;
// Estimated heap bytes of a parsed value: what the cache is bounded by.
int64_t approxBytes(const PdfObject& o, int depth) {
  const int64_t node = 32;  // an allocation's own cost
  int64_t n = (int64_t)sizeof(PdfObject);
  if (depth > 64)
    return n;
  if (o.isString()) {
    n += node + o.stringValue()->length();
  } else if (o.isName()) {
    n += node + (int64_t)strlen(o.nameValue());
  } else if (const PdfArray* a = o.arrayValue()) {
    n += node + (int64_t)sizeof(PdfArray);
    for (int i = 0; i < a->count(); ++i)
      n += approxBytes(*a->itemAt(i), depth + 1);
  } else if (const PdfDict* d = o.dictValue()) {
    n += node + (int64_t)sizeof(PdfDict);
    for (int i = 0; i < d->count(); ++i)
      n += node + (int64_t)sizeof(PdfDictEntry) + (int64_t)strlen(d->keyAt(i)) + approxBytes(*d->entryValueAt(i), depth + 1);
  }
  return n;
}

// A scope that releases PdfObjects on exit.
struct Released {
  PdfObject* objs[4];
  int n = 0;
  template <typename... T>
  explicit Released(T*... o) : objs{o...}, n(sizeof...(T)) {}
  ~Released() {
    for (int i = 0; i < n; ++i)
      objs[i]->release();
  }
};

}  // namespace

const int64_t XrefTable::kDefaultCacheBudget = int64_t(2) << 20;

XrefTable::XrefTable() { trailer_.makeNull(); }

XrefTable::XrefTable(BaseStream* file, bool useLinearization)
    : file_(file), start_(file->startOffset()), useLinearization_(useLinearization) {
  trailer_.makeNull();
  // Every object needs at least a byte of the file, so more entries than
  // bytes (plus room for sparse numbering) means hostile counts.
  file_->seekTo(0, -1);
  fileLength_ = file_->position();
  int64_t available = fileLength_ - start_;
  if (available < 0)
    available = 0;
  maxEntries_ = available + 65536;

  if (useLinearization_)
    readLinearization();

  int64_t pos = findStartXref();
  lastXrefPos_ = pos;
  if (pos != 0) {
    int64_t next = pos;
    while (readXref(&next)) {
    }
    if (!ok_)
      ok_ = rebuild();
  } else {
    ok_ = rebuild();
  }
  if (!ok_) {
    errorCode_ = 3;
    return;
  }

  PdfObject root;
  if (trailer_.isDict())
    trailer_.dictLookupRaw("Root", &root);
  if (root.isRef()) {
    rootNum_ = root.refNumber();
    rootGen_ = root.refGeneration();
    // A table read without complaint can still point to the wrong places
    // (offsets off by some bytes, or a Root that is not there): the
    // catalog must come out of it, or the file is rebuilt.
    if (!rebuilt_ && !rootIsDict())
      ok_ = rebuild();
  } else {
    // rebuild() takes the Root from the trailer it finds.
    ok_ = !rebuilt_ && rebuild();
  }
  root.release();
  if (!ok_) {
    errorCode_ = 3;
    return;
  }
  if (PdfDict* d = trailer_.dictValue())
    d->setXref(this);
  repairOnMismatch_ = true;
}

bool XrefTable::rootIsDict() {
  PdfObject root;
  fetch(rootNum_, rootGen_, &root);
  bool good = root.isDict();
  root.release();
  return good;
}

bool XrefTable::repair() {
  // Once is enough, unless the first rebuild ran before the file key was
  // known: its object streams could not be read then.
  if (rebuilt_ && !(encrypted_ && !rebuiltWithKey_))
    return false;
  if (!rebuild()) {
    errorCode_ = 3;
    return false;
  }
  if (PdfDict* d = trailer_.dictValue())
    d->setXref(this);
  return true;
}

XrefTable::~XrefTable() {
  for (XrefAttachment*& a : attachments_) {
    delete a;
    a = nullptr;
  }
  dropObjectStreams();
  trailer_.release();
  secureWipe(fileKey_, sizeof fileKey_);
}

void XrefTable::setAttachment(XrefAttachmentSlot slot, XrefAttachment* a) {
  if (attachments_[slot] != a) delete attachments_[slot];
  attachments_[slot] = a;
}

PdfParser* XrefTable::parserAt(int64_t offset, XrefTable* xref, bool allowStreams) {
  BaseStream* sub = file_->openSubrange(start_ + offset, false, 0, nullptr);
  if (!sub)
    return nullptr;
  return new PdfParser(xref, new PdfTokenizer(xref, sub), allowStreams);
}

void XrefTable::readLinearization() {
  char buf[1025];
  file_->seekTo(start_, 0);
  int n = 0;
  while (n < 1024) {
    int c = file_->readByte();
    if (c < 0 || c == 0xff)
      break;
    buf[n++] = (char)c;
  }
  // The byte before the stop is not examined.
  n = n > 0 ? n - 1 : 0;
  buf[n] = '\0';
  std::string text(buf, (size_t)n);
  size_t at = text.find("Linearized");
  if (at == std::string::npos)
    return;
  size_t objAt = text.rfind("obj", at);
  if (objAt == std::string::npos)
    return;  // nothing before it: not linearized
  size_t dictAt = text.find("<<", objAt);
  if (dictAt == std::string::npos)
    return;
  PdfParser* parser = parserAt((int64_t)dictAt, nullptr, false);
  if (!parser)
    return;
  PdfObject dict, nObj, hObj, oObj, lObj;
  parser->readObject(&dict);
  delete parser;
  Released scope(&dict, &nObj, &hObj, &oObj);
  if (!dict.isDict())
    return;
  dict.dictLookup("N", &nObj);
  dict.dictLookup("H", &hObj);
  dict.dictLookup("O", &oObj);
  dict.dictLookup("L", &lObj);
  if (!hObj.isArray()) {
    lObj.release();
    return;
  }
  linearized_ = true;
  int pages = nObj.isInt() ? nObj.intValue() : 0;
  // One page object per page at the most; pages beyond the file size are
  // not real.
  if (pages < 0 || pages > fileLength_)
    pages = 0;
  linearizedPages_ = pages;
  for (int i = 0; i + 1 < hObj.arrayCount(); i += 2) {
    PdfObject a, b;
    hObj.arrayGet(i, &a);
    hObj.arrayGet(i + 1, &b);
    if (a.isInt() && b.isInt())
      hintStreams_.emplace_back(a.intValue(), b.intValue());
    a.release();
    b.release();
  }
  pageObjNums_.assign((size_t)pages, 0);
  if (pages > 0)
    pageObjNums_[0] = oObj.isInt() ? oObj.intValue() : 0;
  modified_ = !lObj.isInt() || lObj.intValue() != fileLength_;
  lObj.release();
}

int64_t XrefTable::findStartXref() {
  file_->seekTo(1024, -1);
  char buf[1025];
  int n = file_->readBlock(reinterpret_cast<uint8_t*>(buf), 1024);
  if (n < 0)
    n = 0;
  buf[n] = '\0';
  const char* key = "startxref";
  const int keyLen = 9;
  int found = -1;
  for (int i = n - keyLen; i >= 0; --i)
    if (memcmp(buf + i, key, keyLen) == 0) {
      found = i;
      break;
    }
  if (found < 0)
    return 0;
  int p = found + keyLen;
  while (p < n && (buf[p] == ' ' || buf[p] == '\t' || buf[p] == '\r' || buf[p] == '\n' || buf[p] == '\f' ||
                   buf[p] == '\0'))
    ++p;
  int64_t value = 0;
  for (int digits = 0; digits < 10 && p < n && buf[p] >= '0' && buf[p] <= '9'; ++digits, ++p)
    value = value * 10 + (buf[p] - '0');
  return value;
}

void XrefTable::fail(const char* what) {
  ok_ = false;
  if (!failure_.empty())
    return;
  char buf[64];
  snprintf(buf, sizeof buf, "cross-reference data at offset %lld: ", (long long)sectionAt_);
  failure_ = std::string(buf) + what;
}

std::string XrefTable::failureText() const {
  if (errorCode_ == 0)
    return std::string();
  std::string reason = failure_;
  if (reason.empty())
    reason = lastXrefPos_ == 0 ? "no startxref at the end of the file" : "no trailer with a Root";
  return reason + "; a scan of the whole file found no catalog";
}

bool XrefTable::readXref(int64_t* offset) {
  int64_t at = *offset;
  int64_t outerSection = sectionAt_;
  sectionAt_ = at;
  if (at <= 0 || at >= fileLength_ - start_ || xrefDepth_ >= kMaxXrefDepth) {
    fail("no cross-reference section there (offset outside the file, or sections nested too deeply)");
    sectionAt_ = outerSection;
    return false;
  }
  // A Prev or XRefStm chain that comes back to a section already read ends.
  if (std::find(visitedSections_.begin(), visitedSections_.end(), at) != visitedSections_.end()) {
    sectionAt_ = outerSection;
    return false;
  }
  visitedSections_.push_back(at);
  ++xrefDepth_;
  int plain = readPlainXrefTable(at, offset);
  if (plain >= 0) {
    --xrefDepth_;
    sectionAt_ = outerSection;
    return plain && ok_;
  }
  PdfParser* parser = parserAt(at, nullptr, true);
  bool more = false;
  if (!parser) {
    fail("cannot read there");
  } else {
    PdfObject first;
    parser->readObject(&first);
    if (first.isCommandEqual("xref")) {
      more = readXrefTable(parser, offset);
    } else if (first.isInt()) {
      PdfObject gen, cmd, stream;
      parser->readObject(&gen);
      parser->readObject(&cmd);
      if (gen.isInt() && cmd.isCommandEqual("obj")) {
        parser->readObject(&stream);
        if (stream.isStream())
          more = readXrefStream(&stream, offset);
        else
          fail("object there is no cross-reference stream");
      } else {
        fail("neither a table (\"xref\") nor a cross-reference stream there");
      }
      gen.release();
      cmd.release();
      stream.release();
    } else {
      fail("neither a table (\"xref\") nor a cross-reference stream there");
    }
    first.release();
    delete parser;
  }
  --xrefDepth_;
  sectionAt_ = outerSection;
  return more && ok_;
}

bool XrefTable::growEntries(int64_t size) {
  if (size <= (int64_t)entries_.size())
    return true;
  if (size > maxEntries_)
    return false;
  entries_.resize((size_t)size, XrefEntry{-1, 0, xrefEntryFree});
  return true;
}

bool XrefTable::growForSection(int64_t end) {
  if (end <= (int64_t)entries_.size())
    return true;
  // Doubling from 1024, but never past the cap when the section itself fits.
  int64_t size = entries_.empty() ? 1024 : (int64_t)entries_.size() * 2;
  while (size < end)
    size *= 2;
  if (size > maxEntries_)
    size = end;
  return growEntries(size);
}

bool XrefTable::readXrefTable(PdfParser* parser, int64_t* offset) {
  PdfObject obj;
  while (true) {
    parser->readObject(&obj);
    if (obj.isCommandEqual("trailer")) {
      obj.release();
      break;
    }
    if (!obj.isInt()) {
      obj.release();
      fail("table subsection header is not two numbers");
      return false;
    }
    int64_t first = obj.intValue();
    obj.release();
    parser->readObject(&obj);
    if (!obj.isInt() || first < 0 || obj.intValue() < 0) {
      obj.release();
      fail("table subsection header is not two non-negative numbers");
      return false;
    }
    int64_t count = obj.intValue();
    obj.release();
    if (!growForSection(first + count)) {
      fail("table subsection holds more entries than the file could");
      return false;
    }
    std::vector<XrefEntry> rows;
    for (int64_t i = 0; i < count; ++i) {
      PdfObject off, gen, kind;
      parser->readObject(&off);
      parser->readObject(&gen);
      parser->readObject(&kind);
      Released scope(&off, &gen, &kind);
      if (!off.isInt() || !gen.isInt() || !(kind.isCommandEqual("n") || kind.isCommandEqual("f"))) {
        fail("table row is not offset, generation and \"n\" or \"f\"");
        return false;
      }
      rows.push_back(XrefEntry{(int64_t)(uint32_t)off.intValue(), gen.intValue(),
                               kind.isCommandEqual("n") ? xrefEntryUncompressed : xrefEntryFree});
    }
    // A table that numbers its first section from 1 by mistake.
    if (first == 1 && !rows.empty() && rows[0].offset == 0 && rows[0].gen == 65535 && rows[0].type == xrefEntryFree)
      first = 0;
    for (size_t i = 0; i < rows.size(); ++i)
      if (entries_[(size_t)first + i].offset == -1)
        entries_[(size_t)first + i] = rows[i];
  }

  return readTableTrailer(parser, offset);
}

namespace {

// Bytes of the file from an offset, a block at a time.
class ByteScanner {
 public:
  ByteScanner(BaseStream* file, int64_t pos) : file_(file), pos_(pos) {}
  // The next byte, or -1 at the end.
  int get() {
    if (at_ >= len_ && !fill())
      return -1;
    ++pos_;
    return buf_[at_++];
  }
  // Steps back over the byte just read.
  void unget() {
    --at_;
    --pos_;
  }
  int64_t position() const { return pos_; }
  // The next n bytes when the block holds them, else null.
  const uint8_t* span(int n) const { return len_ - at_ >= n ? buf_ + at_ : nullptr; }
  void skip(int n) {
    at_ += n;
    pos_ += n;
  }

 private:
  bool fill() {
    file_->seekTo(pos_, 0);
    len_ = file_->readBlock(buf_, int(sizeof buf_));
    at_ = 0;
    return len_ > 0;
  }
  BaseStream* file_;
  int64_t pos_;
  uint8_t buf_[8192];
  int at_ = 0, len_ = 0;
};

// Byte classes: 1 white space, 2 delimiter (or comment), 0 regular.
struct ByteClasses {
  uint8_t c[256];
};
constexpr ByteClasses makeByteClasses() {
  ByteClasses t{};
  for (int ch : {int(' '), int('\n'), int('\r'), int('\t'), int('\f'), 0})
    t.c[ch] = 1;
  for (int ch : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'})
    t.c[ch] = 2;
  return t;
}
constexpr ByteClasses byteClasses = makeByteClasses();
inline bool isPdfSpace(int c) { return byteClasses.c[c] == 1; }
inline bool isPdfDelimiter(int c) { return byteClasses.c[c] == 2; }
inline bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// A row in its usual twenty bytes ("oooooooooo ggggg n" and two bytes of
// white space) read at once; false when the bytes are not that, or the
// offset does not fit 31 bits (the token reader then takes the row).
bool usualRow(ByteScanner& in, XrefEntry* row) {
  int c;
  while ((c = in.get()) >= 0 && isPdfSpace(c)) {
  }
  if (c < 0)
    return false;
  in.unget();
  const uint8_t* b = in.span(20);
  if (!b || b[10] != ' ' || b[16] != ' ' || (b[17] != 'n' && b[17] != 'f') || !isPdfSpace(b[18]) ||
      !isPdfSpace(b[19]))
    return false;
  int64_t off = 0;
  int gen = 0;
  for (int i = 0; i < 10; ++i) {
    if (!isDigit(b[i]))
      return false;
    off = off * 10 + (b[i] - '0');
  }
  for (int i = 11; i < 16; ++i) {
    if (!isDigit(b[i]))
      return false;
    gen = gen * 10 + (b[i] - '0');
  }
  if (off > 0x7FFFFFFF)
    return false;
  *row = XrefEntry{off, gen, b[17] == 'n' ? xrefEntryUncompressed : xrefEntryFree};
  in.skip(20);
  return true;
}

// The next token of regular characters into tok (the first 15 kept, len
// the whole length); false at the end or at a delimiter or comment, which
// the plain reader leaves to the parser.
bool nextToken(ByteScanner& in, char* tok, int* len) {
  int c;
  do {
    c = in.get();
  } while (c >= 0 && isPdfSpace(c));
  if (c < 0 || isPdfDelimiter(c))
    return false;
  int n = 0;
  while (c >= 0 && !isPdfSpace(c) && !isPdfDelimiter(c)) {
    if (n < 15)
      tok[n] = char(c);
    ++n;
    c = in.get();
  }
  if (c >= 0)
    in.unget();
  *len = n;
  tok[n < 15 ? n : 15] = 0;
  return true;
}

// A token of decimal digits whose value fits 31 bits (read as the parser
// reads it); false for anything else.
bool digitsValue(const char* tok, int len, int64_t* v) {
  if (len < 1 || len > 10)
    return false;
  int64_t x = 0;
  for (int i = 0; i < len; ++i) {
    if (tok[i] < '0' || tok[i] > '9')
      return false;
    x = x * 10 + (tok[i] - '0');
  }
  *v = x;
  return x <= 0x7FFFFFFF;
}

}  // namespace

// Most tables are lines of plain digits; reading them without the parser
// (one object per token) is what keeps opening a large file quick. Anything
// unusual, broken or hostile goes to readXrefTable, before any effect.
int XrefTable::readPlainXrefTable(int64_t at, int64_t* offset) {
  ByteScanner in(file_, start_ + at);
  char tok[16];
  int len = 0;
  if (!nextToken(in, tok, &len) || std::strcmp(tok, "xref") != 0)
    return -1;
  struct Section {
    int64_t first;
    size_t begin, end;
  };
  std::vector<Section> sections;
  std::vector<XrefEntry> rows;
  for (;;) {
    if (!nextToken(in, tok, &len))
      return -1;
    if (len == 7 && std::strcmp(tok, "trailer") == 0)
      break;
    int64_t first = 0, count = 0;
    if (!digitsValue(tok, len, &first) || !nextToken(in, tok, &len) || !digitsValue(tok, len, &count) ||
        first + count > maxEntries_)
      return -1;
    Section sec{first, rows.size(), rows.size()};
    // Rows take at least six bytes each: the reservation is bounded by the file.
    int64_t left = fileLength_ - in.position();
    rows.reserve(rows.size() + (size_t)std::min(count, (left > 0 ? left : 0) / 6 + 1));
    for (int64_t i = 0; i < count; ++i) {
      XrefEntry row;
      if (usualRow(in, &row)) {
        rows.push_back(row);
        continue;
      }
      int64_t off = 0, gen = 0;
      if (!nextToken(in, tok, &len) || !digitsValue(tok, len, &off) || !nextToken(in, tok, &len) ||
          !digitsValue(tok, len, &gen) || !nextToken(in, tok, &len) || len != 1 || (tok[0] != 'n' && tok[0] != 'f'))
        return -1;
      rows.push_back(XrefEntry{off, (int)gen, tok[0] == 'n' ? xrefEntryUncompressed : xrefEntryFree});
    }
    sec.end = rows.size();
    sections.push_back(sec);
  }
  // The effects readXrefTable has, subsection by subsection.
  for (const Section& sec : sections) {
    int64_t first = sec.first;
    size_t n = sec.end - sec.begin;
    if (!growForSection(first + (int64_t)n)) {
      fail("table subsection holds more entries than the file could");
      return 0;
    }
    const XrefEntry* r = rows.data() + sec.begin;
    // A table that numbers its first section from 1 by mistake.
    if (first == 1 && n > 0 && r[0].offset == 0 && r[0].gen == 65535 && r[0].type == xrefEntryFree)
      first = 0;
    for (size_t i = 0; i < n; ++i)
      if (entries_[(size_t)first + i].offset == -1)
        entries_[(size_t)first + i] = r[i];
  }
  PdfParser* parser = parserAt(in.position() - start_, nullptr, true);
  if (!parser) {
    fail("cannot read there");
    return 0;
  }
  bool more = readTableTrailer(parser, offset);
  delete parser;
  return more ? 1 : 0;
}

bool XrefTable::readTableTrailer(PdfParser* parser, int64_t* offset) {
  bool more = false;
  PdfObject dict;
  parser->readObject(&dict);
  if (!dict.isDict()) {
    dict.release();
    fail("the trailer is not a dictionary");
    return false;
  }
  PdfObject prev;
  dict.dictLookupRaw("Prev", &prev);
  if (prev.isInt()) {
    *offset = (uint32_t)prev.intValue();
    more = true;
  } else if (prev.isRef()) {
    *offset = (uint32_t)prev.refNumber();
    more = true;
  }
  prev.release();
  if (trailer_.isNull())
    dict.copyTo(&trailer_);
  PdfObject xrefStm;
  dict.dictLookupRaw("XRefStm", &xrefStm);
  if (xrefStm.isInt()) {
    int64_t pos = (uint32_t)xrefStm.intValue();
    readXref(&pos);
  }
  xrefStm.release();
  dict.release();
  return more && ok_;
}

bool XrefTable::readXrefStream(PdfObject* stream, int64_t* offset) {
  PdfDict* dict = stream->streamDictValue();
  if (!dict) {
    fail("cross-reference stream has no dictionary");
    return false;
  }
  PdfObject size, w, index, prev;
  Released scope(&size, &w, &index, &prev);
  dict->lookup("Size", &size);
  if (!size.isInt() || size.intValue() < 0 || !growEntries(size.intValue())) {
    fail("cross-reference stream Size is missing or unusable");
    return false;
  }
  dict->lookup("W", &w);
  if (!w.isArray() || w.arrayCount() < 3) {
    fail("cross-reference stream W is not an array of three numbers");
    return false;
  }
  int widths[3];
  for (int i = 0; i < 3; ++i) {
    PdfObject x;
    w.arrayGet(i, &x);
    // Wider fields than needed are read; each value must still fit.
    bool good = x.isInt() && x.intValue() >= 0 && x.intValue() <= kMaxFieldWidth;
    widths[i] = x.intValue();
    x.release();
    if (!good) {
      fail("cross-reference stream W has a field width out of range");
      return false;
    }
  }
  Stream* str = stream->streamValue();
  str->rewind();
  dict->lookup("Index", &index);
  if (index.isArray()) {
    for (int i = 0; i + 1 < index.arrayCount(); i += 2) {
      PdfObject a, b;
      index.arrayGet(i, &a);
      index.arrayGet(i + 1, &b);
      bool good = a.isInt() && b.isInt() && a.intValue() >= 0 && b.intValue() >= 0;
      int64_t first = a.intValue(), count = b.intValue();
      a.release();
      b.release();
      if (!good || !readXrefStreamSection(str, widths, first, count)) {
        fail("cross-reference stream Index or rows unreadable");
        return false;
      }
    }
  } else if (!readXrefStreamSection(str, widths, 0, size.intValue())) {
    fail("cross-reference stream rows unreadable");
    return false;
  }
  str->finish();

  dict->lookup("Prev", &prev);
  bool more = false;
  if (prev.isInt()) {
    *offset = (uint32_t)prev.intValue();
    more = true;
  }
  if (trailer_.isNull())
    trailer_.wrapDict(dict);
  return more;
}

bool XrefTable::readXrefStreamSection(Stream* stream, const int w[3], int64_t first, int64_t count) {
  if (first < 0 || count < 0)
    return false;
  if (!growForSection(first + count))
    return false;
  for (int64_t i = first; i < first + count; ++i) {
    uint64_t field[3];
    for (int f = 0; f < 3; ++f) {
      uint64_t v = 0;
      for (int k = 0; k < w[f]; ++k) {
        int c = stream->readByte();
        if (c < 0)
          return false;
        if (v >> 56)
          return false;  // more than 64 bits of value
        v = (v << 8) | (uint64_t)c;
      }
      field[f] = v;
    }
    uint64_t type = w[0] == 0 ? 1 : field[0];
    if (type > 2)
      return false;
    // Offsets (and object stream numbers) must fit an offset, generations
    // and indexes a 32-bit number; a free entry's fields are not used.
    if (type != 0 && (field[1] > (uint64_t)INT64_MAX || field[2] > (uint64_t)INT32_MAX))
      return false;
    XrefEntry& e = entries_[(size_t)i];
    if (e.offset != -1)
      continue;
    e.offset = (int64_t)std::min(field[1], (uint64_t)INT64_MAX);
    e.gen = (int32_t)std::min(field[2], (uint64_t)INT32_MAX);
    e.type = (XrefEntryType)type;
  }
  return true;
}

bool XrefTable::takeTrailerIfRooted(PdfObject* obj) {
  if (!obj->isDict())
    return false;
  PdfObject root;
  obj->dictLookupRaw("Root", &root);
  bool rooted = root.isRef();
  if (rooted) {
    trailer_.release();
    obj->copyTo(&trailer_);
    rootNum_ = root.refNumber();
    rootGen_ = root.refGeneration();
  }
  root.release();
  return rooted;
}

bool XrefTable::rebuild() {
  rebuilt_ = true;
  rebuiltWithKey_ = encrypted_;
  entries_.clear();
  streamEnds_.clear();
  dropObjectStreams();
  bool gotRoot = false;
  trailer_.release();
  trailer_.makeNull();
  rootNum_ = rootGen_ = -1;

  // The last trailer dictionary seen, with or without a Root: its
  // Encrypt, ID and Info still serve when the catalog must be searched for.
  PdfObject anyTrailer;
  anyTrailer.makeNull();

  file_->rewind();
  char line[257];
  while (true) {
    int64_t pos = file_->position();
    if (!file_->readLine(line, sizeof line))
      break;
    int skip = 0;
    while (line[skip] == ' ' || line[skip] == '\t' || line[skip] == '\f' || line[skip] == '\r')
      ++skip;
    const char* p = line + skip;
    int64_t linePos = pos + skip;
    if (strncmp(p, "trailer", 7) == 0) {
      PdfParser* parser = parserAt(linePos + 7 - start_, nullptr, false);
      if (parser) {
        PdfObject obj;
        parser->readObject(&obj);
        delete parser;
        if (obj.isDict()) {
          anyTrailer.release();
          obj.copyTo(&anyTrailer);
        }
        if (takeTrailerIfRooted(&obj))
          gotRoot = true;
        obj.release();
      }
    } else if (*p >= '0' && *p <= '9') {
      // "num gen obj": up to ten digits each, blanks after both.
      auto numberThenBlanks = [](const char*& q, int64_t& value) {
        if (!(*q >= '0' && *q <= '9'))
          return false;
        value = 0;
        int digits = 0;
        while (*q >= '0' && *q <= '9') {
          if (++digits <= 10)
            value = value * 10 + (*q - '0');
          ++q;
        }
        if (digits > 10 || !(*q == ' ' || *q == '\t' || *q == '\r' || *q == '\f'))
          return false;
        while (*q == ' ' || *q == '\t' || *q == '\r' || *q == '\f')
          ++q;
        return true;
      };
      const char* q = p;
      int64_t num = 0, gen = 0;
      if (!numberThenBlanks(q, num) || !numberThenBlanks(q, gen))
        continue;
      if (strncmp(q, "obj", 3) != 0 || num <= 0 || num > INT32_MAX || gen > INT32_MAX)
        continue;
      if (!gotRoot) {
        PdfParser* parser = parserAt(linePos + (q + 3 - p) - start_, nullptr, false);
        if (parser) {
          PdfObject obj;
          parser->readObject(&obj);
          delete parser;
          if (takeTrailerIfRooted(&obj))
            gotRoot = true;
          obj.release();
        }
      }
      if (num >= (int64_t)entries_.size()) {
        int64_t size = (num + 256) / 256 * 256;
        if (!growEntries(size))
          continue;
      }
      XrefEntry& e = entries_[(size_t)num];
      if (e.offset == -1 || e.type != xrefEntryUncompressed || e.gen <= gen)
        e = XrefEntry{linePos - start_, (int32_t)gen, xrefEntryUncompressed};
    } else if (strncmp(p, "endstream", 9) == 0) {
      streamEnds_.push_back(linePos);
    }
  }
  file_->finish();

  indexObjectStreams();
  if (!gotRoot || !rootIsDict()) {
    if (findCatalog(&anyTrailer))
      gotRoot = true;
  }
  anyTrailer.release();
  return gotRoot;
}

void XrefTable::indexObjectStreams() {
  // Objects stored in object streams have no line of their own: each
  // object stream found by the scan lists them. Objects with a line of
  // their own keep it; of two object streams, the later in the file wins.
  std::vector<std::pair<int64_t, int>> streams;  // file offset, number
  for (size_t n = 0; n < entries_.size(); ++n) {
    const XrefEntry& e = entries_[n];
    if (e.type != xrefEntryUncompressed || e.offset < 0)
      continue;
    PdfObject obj;
    fetch((int)n, e.gen, &obj);
    PdfDict* dict = obj.streamDictValue();
    if (dict) {
      PdfObject type;
      dict->lookup("Type", &type);
      if (type.isName() && strcmp(type.nameValue(), "ObjStm") == 0 && e.gen == 0)
        streams.emplace_back(e.offset, (int)n);
      type.release();
    }
    obj.release();
  }
  std::sort(streams.begin(), streams.end());
  for (const auto& s : streams) {
    ObjectStream objStm(this, s.second);
    for (int i = 0; i < objStm.objectCount(); ++i) {
      int num = objStm.objectNumber(i);
      if (num <= 0 || num == s.second)
        continue;
      if (num >= (int64_t)entries_.size() && !growEntries(((int64_t)num + 256) / 256 * 256))
        continue;
      XrefEntry& e = entries_[(size_t)num];
      if (e.type == xrefEntryUncompressed && e.offset >= 0)
        continue;
      e = XrefEntry{s.second, i, xrefEntryCompressed};
    }
  }
  dropObjectStreams();
}

bool XrefTable::findCatalog(PdfObject* trailer) {
  // The catalog of the latest update comes last in the file; a compressed
  // object counts at the place of its object stream.
  int best = -1;
  int64_t bestPos = -1;
  for (size_t n = 1; n < entries_.size(); ++n) {
    const XrefEntry& e = entries_[n];
    int64_t pos;
    if (e.type == xrefEntryUncompressed && e.offset >= 0)
      pos = e.offset;
    else if (e.type == xrefEntryCompressed && e.offset >= 0 && e.offset < (int64_t)entries_.size())
      pos = entries_[(size_t)e.offset].offset;
    else
      continue;
    if (pos < bestPos)
      continue;
    PdfObject obj;
    fetch((int)n, e.type == xrefEntryCompressed ? 0 : e.gen, &obj);
    if (obj.isDict() && obj.isDictOfType("Catalog")) {
      PdfObject pages;
      obj.dictLookupRaw("Pages", &pages);
      if (!pages.isNull()) {
        best = (int)n;
        bestPos = pos;
      }
      pages.release();
    }
    obj.release();
  }
  if (best < 0)
    return false;
  const XrefEntry& e = entries_[(size_t)best];
  int gen = e.type == xrefEntryCompressed ? 0 : e.gen;
  // A trailer made for it: the Root, and whatever else the last trailer
  // dictionary of the file said.
  PdfObject made;
  made.makeDict(nullptr);
  if (trailer->isDict()) {
    for (int i = 0; i < trailer->dictCount(); ++i) {
      const char* key = trailer->dictKeyAt(i);
      if (strcmp(key, "Root") == 0)
        continue;
      PdfObject v;
      trailer->dictRawValueAt(i, &v);
      made.dictAppend(key, &v);
    }
  }
  PdfObject ref;
  ref.makeRef(best, gen);
  made.dictAppend("Root", &ref);
  trailer_.release();
  trailer_ = made;  // takes over the dictionary
  rootNum_ = best;
  rootGen_ = gen;
  return true;
}

PdfObject* XrefTable::fetch(int num, int gen, PdfObject* out) {
  if (num < 0 || num >= (int)entries_.size())
    return out->makeNull();
  // An object that needs itself to be read (a stream whose Length refers
  // back to it, directly or through others) reads as null, as does one
  // nested too deep.
  if (fetchDepth_ >= kMaxFetchDepth || std::find(fetchStack_.begin(), fetchStack_.end(), num) != fetchStack_.end()) {
    ++fetchesRefused_;
    return out->makeNull();
  }
  const XrefEntry e = entries_[(size_t)num];
  ++fetchDepth_;
  fetchStack_.push_back(num);
  bool headerMismatch = false;
  CachedItem* kept = nullptr;
  if (e.type == xrefEntryUncompressed && e.gen == gen && e.offset >= 0 &&
      (kept = cacheFind(2 * (int64_t)num + 1)) != nullptr && kept->gen == gen) {
    kept->object.copyTo(out);
  } else if (e.type == xrefEntryUncompressed && e.gen == gen && e.offset >= 0) {
    int64_t refusedBefore = fetchesRefused_;
    PdfParser* parser = parserAt(e.offset, this, true);
    if (!parser) {
      out->makeNull();
    } else {
      PdfObject n, g, cmd;
      parser->readObject(&n);
      parser->readObject(&g);
      parser->readObject(&cmd);
      if (n.isInt() && n.intValue() == num && g.isInt() && g.intValue() == gen && cmd.isCommandEqual("obj")) {
        if (encrypted_)
          parser->readObject(out, fileKey_, encAlgorithm_, keyLength_, num, gen);
        else
          parser->readObject(out);
      } else {
        out->makeNull();
        headerMismatch = true;
      }
      n.release();
      g.release();
      cmd.release();
      delete parser;
      // Streams are read through a position of their own, so each fetch
      // makes its own; other values are kept once read whole.
      if (cacheBudget_ > 0 && !out->isStream() && !out->isNull() && fetchesRefused_ == refusedBefore) {
        CachedItem item{2 * (int64_t)num + 1, approxBytes(*out, 0), nullptr, PdfObject(), gen};
        out->copyTo(&item.object);
        cacheInsert(item);
      }
    }
  } else if (e.type == xrefEntryCompressed && gen == 0 && e.offset >= 0 && e.offset <= INT32_MAX) {
    fetchCompressed((int)e.offset, e.gen, num, out);
  } else {
    out->makeNull();
  }
  fetchStack_.pop_back();
  --fetchDepth_;
  // An entry whose offset holds another object (or none) is a damaged
  // table: rebuild it once and fetch again, as for a catalog that cannot be
  // read. Only from an outermost fetch, so no parser or object stream of
  // the old table is still in use.
  if (headerMismatch && repairOnMismatch_ && fetchDepth_ == 0 && repair()) return fetch(num, gen, out);
  return out;
}

void XrefTable::fetchCompressed(int streamNum, int index, int num, PdfObject* out) {
  // The object itself when it was read before, else its stream's bytes
  // (kept decoded but unparsed: a tenth of the memory of parsed objects,
  // so far more streams fit) and the one object parsed from them.
  const int64_t objectKey = 2 * (int64_t)num + 1;
  if (CachedItem* kept = cacheFind(objectKey)) {
    if (kept->gen == 0) {
      kept->object.copyTo(out);
      return;
    }
  }
  // The stream in use is kept apart from the budget: the objects it holds,
  // entered as they are read, would otherwise push it out (a stream larger
  // than the budget at once), and each of its objects would read it again.
  if (!currentStream_ || currentStream_->streamNumber() != streamNum) {
    ObjectStream* next = nullptr;
    auto found = cacheIndex_.find(2 * (int64_t)streamNum);
    if (found != cacheIndex_.end()) {
      next = found->second->objStream;
      found->second->objStream = nullptr;
      cacheErase(found->second);
    } else {
      // Reading it may fetch (a Length kept in another object stream),
      // which changes the cache and the stream in use: it takes its place
      // only once it is whole. One read while a fetch was refused (too
      // deep, or a loop) may lack objects that a read from elsewhere would
      // find, so it serves this fetch only.
      int64_t refusedBefore = fetchesRefused_;
      ++objectStreamReads_;
      ObjectStream* fresh = new ObjectStream(this, streamNum);
      if (fetchesRefused_ != refusedBefore) {
        fresh->getObject(index, num, out);
        delete fresh;
        return;
      }
      next = fresh;
    }
    retireCurrentStream();
    currentStream_ = next;
  }
  currentStream_->getObject(index, num, out);
  if (cacheBudget_ > 0 && !out->isNull()) {
    CachedItem item{objectKey, approxBytes(*out, 0), nullptr, PdfObject(), 0};
    out->copyTo(&item.object);
    cacheInsert(item);
  }
}

XrefTable::CachedItem* XrefTable::cacheFind(int64_t key) {
  auto found = cacheIndex_.find(key);
  if (found == cacheIndex_.end())
    return nullptr;
  if (found->second != cache_.begin())
    cache_.splice(cache_.begin(), cache_, found->second);
  return &*found->second;
}

void XrefTable::cacheInsert(CachedItem item) {
  auto old = cacheIndex_.find(item.key);
  if (old != cacheIndex_.end())
    cacheErase(old->second);
  cache_.push_front(item);
  cacheIndex_[item.key] = cache_.begin();
  cacheBytes_ += item.bytes;
  while (cache_.size() > 1 && cacheBytes_ > cacheBudget_)
    cacheErase(std::prev(cache_.end()));
}

void XrefTable::cacheErase(std::list<CachedItem>::iterator it) {
  cacheBytes_ -= it->bytes;
  delete it->objStream;
  it->object.release();
  cacheIndex_.erase(it->key);
  cache_.erase(it);
}

void XrefTable::retireCurrentStream() {
  ObjectStream* old = currentStream_;
  currentStream_ = nullptr;
  if (!old)
    return;
  // Kept among the parsed objects while it fits the budget.
  if (old->byteCost() > cacheBudget_) {
    delete old;
    return;
  }
  CachedItem item{2 * (int64_t)old->streamNumber(), old->byteCost(), old, PdfObject(), 0};
  cacheInsert(item);
}

void XrefTable::dropObjectStreams() {
  delete currentStream_;
  currentStream_ = nullptr;
  while (!cache_.empty())
    cacheErase(cache_.begin());
  cacheBytes_ = 0;
}

void XrefTable::setCacheBudget(int64_t bytes) {
  cacheBudget_ = bytes < 0 ? 0 : bytes;
  while (cache_.size() > 1 && cacheBytes_ > cacheBudget_)
    cacheErase(std::prev(cache_.end()));
}

bool XrefTable::getStreamEnd(int64_t start, int64_t* end) {
  auto it = std::lower_bound(streamEnds_.begin(), streamEnds_.end(), start);
  if (it == streamEnds_.end())
    return false;
  *end = *it;
  return true;
}

PdfObject* XrefTable::fetchInfoDict(PdfObject* out) {
  if (!trailer_.isDict())
    return out->makeNull();
  return trailer_.dictLookup("Info", out);
}

void XrefTable::setEncryption(int32_t permissions, bool ownerPasswordOk, const uint8_t* key, int keyLength,
                              int version, int revision, CryptAlgorithm algorithm) {
  encrypted_ = true;
  permissions_ = permissions;
  ownerPasswordOk_ = ownerPasswordOk;
  keyLength_ = keyLength < 0 ? 0 : keyLength > 16 ? 16 : keyLength;
  if (keyLength_ > 0)
    memcpy(fileKey_, key, (size_t)keyLength_);
  encVersion_ = version;
  encRevision_ = revision;
  encAlgorithm_ = algorithm;
  // Compressed objects cached before decryption was known are stale.
  dropObjectStreams();
}

int XrefTable::okToPrint(bool ignoreOwnerPassword) const {
  return (!ignoreOwnerPassword && ownerPasswordOk_) || (permissions_ & 0x4);
}

int XrefTable::isHighResPrintDenied(bool ignoreOwnerPassword) const {
  if (!ignoreOwnerPassword && ownerPasswordOk_)
    return 0;
  return encRevision_ >= 3 && !(permissions_ & 0x800);
}

int XrefTable::okToChange(bool ignoreOwnerPassword) const {
  return (!ignoreOwnerPassword && ownerPasswordOk_) || (permissions_ & 0x8);
}

int XrefTable::okToCopy(bool ignoreOwnerPassword) const {
  return (!ignoreOwnerPassword && ownerPasswordOk_) || (permissions_ & 0x10);
}

int XrefTable::okToAddNotes(bool ignoreOwnerPassword) const {
  return (!ignoreOwnerPassword && ownerPasswordOk_) || (permissions_ & 0x20);
}

int XrefTable::okToFillForm(bool ignoreOwnerPassword) const {
  if (!ignoreOwnerPassword && ownerPasswordOk_)
    return 1;
  return (permissions_ & 0x20) && (encRevision_ < 3 || (permissions_ & 0x100));
}

int XrefTable::okToAccessibility(bool ignoreOwnerPassword) const {
  if (!ignoreOwnerPassword && ownerPasswordOk_)
    return 1;
  return encRevision_ < 3 || (permissions_ & 0x200);
}

int XrefTable::okToAssemble(bool ignoreOwnerPassword) const {
  if (!ignoreOwnerPassword && ownerPasswordOk_)
    return 1;
  return (permissions_ & 0x8) && (encRevision_ < 3 || (permissions_ & 0x400));
}

// ---------------------------------------------------------------- hints

namespace {

// Reads bit fields most significant bit first from a byte vector.
struct BitReader {
  const std::vector<uint8_t>& data;
  size_t bitPos = 0;
  explicit BitReader(const std::vector<uint8_t>& d) : data(d) {}
  bool read(int bits, uint32_t* out) {
    uint32_t v = 0;
    for (int i = 0; i < bits; ++i) {
      size_t byte = bitPos >> 3;
      if (byte >= data.size())
        return false;
      v = (v << 1) | ((data[byte] >> (7 - (bitPos & 7))) & 1);
      ++bitPos;
    }
    *out = v;
    return true;
  }
};

}  // namespace

bool XrefTable::pageIsPageDict(int objNum) {
  PdfObject page;
  fetch(objNum, 0, &page);
  bool isPage = page.isDict() && page.isDictOfType("Page");
  page.release();
  return isPage;
}

void XrefTable::readHintTables() {
  bool good = linearized_ && !modified_ && !hintStreams_.empty() && linearizedPages_ > 0;
  std::vector<uint8_t> data;
  for (size_t h = 0; good && h < hintStreams_.size() && h < 1; ++h) {
    int64_t off = hintStreams_[h].first;
    if (off < 0 || off >= fileLength_ - start_) {
      good = false;
      break;
    }
    PdfParser* parser = parserAt(off, nullptr, false);
    PdfObject num;
    if (parser)
      parser->readObject(&num);
    delete parser;
    if (!num.isInt()) {
      num.release();
      good = false;
      break;
    }
    PdfObject stream;
    fetch(num.intValue(), 0, &stream);
    num.release();
    if (!stream.isStream()) {
      stream.release();
      good = false;
      break;
    }
    Stream* s = stream.streamValue();
    s->rewind();
    // The page offset table: a header and one record of bits per page.
    uint8_t chunk[4096];
    int64_t limit = 36 + ((int64_t)linearizedPages_ * 32 + 7) / 8 + 16;
    int n;
    while ((int64_t)data.size() < limit && (n = s->readBlock(chunk, sizeof chunk)) > 0)
      data.insert(data.end(), chunk, chunk + n);
    s->finish();
    stream.release();
  }
  if (good && data.size() < 36)
    good = false;
  uint32_t leastObjects = 0, firstPageLoc = 0, bitsPerPage = 0, lastField = 0;
  if (good) {
    auto be32 = [&](size_t at) {
      return ((uint32_t)data[at] << 24) | ((uint32_t)data[at + 1] << 16) | ((uint32_t)data[at + 2] << 8) |
             data[at + 3];
    };
    leastObjects = be32(0);
    firstPageLoc = be32(4);
    bitsPerPage = ((uint32_t)data[8] << 8) | data[9];
    lastField = ((uint32_t)data[34] << 8) | data[35];
    if ((bitsPerPage & 0x8000) || lastField == 1 || (int64_t)firstPageLoc > fileLength_ || bitsPerPage > 32)
      good = false;
  }
  if (good && !pageIsPageDict(pageObjNums_[0]))
    good = false;
  if (good && linearizedPages_ > 1) {
    std::vector<uint8_t> bits(data.begin() + 36, data.end());
    BitReader reader(bits);
    uint32_t diff;
    if (bitsPerPage % 8 == 0) {
      size_t bytes = bitsPerPage / 8;
      reader.bitPos = bytes * 8;  // the first page's entry is skipped
    } else if (!reader.read((int)bitsPerPage, &diff)) {
      good = false;
    }
    int64_t obj = 1;  // page 2's page object
    for (int k = 1; good && k < linearizedPages_; ++k) {
      if (k == 1) {
        obj = 1;
      } else {
        if (!reader.read((int)bitsPerPage, &diff)) {
          good = false;
          break;
        }
        obj = (int64_t)pageObjNums_[(size_t)k - 1] + leastObjects + diff;
      }
      // Each page object is checked when its page is first asked for, so
      // that opening touches only page 1.
      if (obj <= 0 || obj > INT32_MAX) {
        good = false;
        break;
      }
      pageObjNums_[(size_t)k] = (int)obj;
    }
  }
  if (!good)
    dropLinearization();
}

void XrefTable::dropLinearization() {
  linearized_ = false;
  modified_ = false;
  pageObjNums_.clear();
}

int XrefTable::findPageByObjNum(int num) const {
  for (size_t i = 0; i < pageObjNums_.size(); ++i)
    if (pageObjNums_[i] == num)
      return (int)i + 1;
  return 0;
}

int XrefTable::pageObjNum(int page) const {
  return (page >= 1 && page <= (int)pageObjNums_.size()) ? pageObjNums_[(size_t)page - 1] : 0;
}

// ---------------------------------------------------------------- object streams

ObjectStream::ObjectStream(XrefTable* xref, int objStreamNum) : xref_(xref), objStreamNum_(objStreamNum) {
  // An object stream stored inside another object stream is not allowed.
  const XrefEntry* own = xref->entry(objStreamNum);
  if (!own || own->type != xrefEntryUncompressed)
    return;
  PdfObject stream, n, first;
  xref->fetch(objStreamNum, 0, &stream);
  Released scope(&stream, &n, &first);
  if (!stream.isStream())
    return;
  PdfDict* dict = stream.streamDictValue();
  dict->lookup("N", &n);
  dict->lookup("First", &first);
  if (!n.isInt() || n.intValue() <= 0 || !first.isInt() || first.intValue() < 0)
    return;
  int64_t count = n.intValue();
  int64_t firstOffset = first.intValue();

  std::vector<uint8_t> data;
  Stream* s = stream.streamValue();
  s->rewind();
  uint8_t chunk[8192];
  int got;
  while ((got = s->readBlock(chunk, sizeof chunk)) > 0) {
    data.insert(data.end(), chunk, chunk + got);
    if ((int64_t)data.size() > kMaxObjectStreamBytes) {
      s->finish();
      return;
    }
  }
  s->finish();
  if (firstOffset > (int64_t)data.size())
    return;

  // The (number, offset) pairs; each needs at least four bytes, which
  // bounds a hostile N.
  std::vector<int64_t> offsets;
  {
    MemStream* header = new MemStream(data.data(), 0, firstOffset, nullptr);
    PdfParser parser(nullptr, new PdfTokenizer(nullptr, header), false);
    for (int64_t i = 0; i < count; ++i) {
      PdfObject num, off;
      parser.readObject(&num);
      parser.readObject(&off);
      bool good = num.isInt() && off.isInt() && num.intValue() >= 0 && off.intValue() >= 0 &&
                  (offsets.empty() || off.intValue() >= offsets.back());
      if (good) {
        objNums_.push_back(num.intValue());
        offsets.push_back(off.intValue());
      }
      num.release();
      off.release();
      if (!good)
        break;
    }
  }
  for (size_t i = 0; i < offsets.size(); ++i) {
    int64_t from = firstOffset + offsets[i];
    int64_t to = i + 1 < offsets.size() ? firstOffset + offsets[i + 1] : (int64_t)data.size();
    if (from > (int64_t)data.size()) {
      objNums_.resize(i);
      break;
    }
    if (to > (int64_t)data.size())
      to = (int64_t)data.size();
    ranges_.push_back({from, to});
  }
  data.shrink_to_fit();
  data_.swap(data);
  byteCost_ = (int64_t)sizeof(ObjectStream) + (int64_t)data_.size() +
              (int64_t)objNums_.size() * (int64_t)(sizeof(int) + 2 * sizeof(int64_t));
}

ObjectStream::~ObjectStream() = default;

PdfObject* ObjectStream::getObject(int index, int num, PdfObject* out) {
  if (index < 0 || index >= (int)ranges_.size() || objNums_[(size_t)index] != num)
    return out->makeNull();
  // Each object is parsed from its own bytes, as every object was when the
  // stream was read whole.
  const std::pair<int64_t, int64_t>& r = ranges_[(size_t)index];
  MemStream* body = new MemStream(data_.data(), r.first, r.second - r.first, nullptr);
  PdfParser parser(xref_, new PdfTokenizer(xref_, body), false);
  parser.readObject(out);
  return out;
}
