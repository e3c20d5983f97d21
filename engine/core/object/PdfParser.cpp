#include "engine/core/object/PdfParser.h"

#include <cstring>

#include "engine/core/object/PdfTokenizer.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/object/XrefTable.h"
#include "engine/core/base/GMem.h"
#include "engine/core/base/GString.h"

namespace {

// Shared by every parser of the thread: a stream length fetched while a
// dictionary is read starts a second parser whose calls count too.
thread_local int tParseDepth = 0;

struct DepthScope {
  explicit DepthScope(int* own) : own_(own) {
    ++tParseDepth;
    ++*own_;
  }
  ~DepthScope() {
    --tParseDepth;
    --*own_;
  }
  int* own_;
};

// Extra bytes given to a stream with an integer length whose "endstream"
// keyword cannot be found at all.
constexpr int64_t kMissingEndstreamSlack = 5000;

// Whether the "endstream" keyword, after optional whitespace, stands at pos.
// Reads cur directly (the tokenizer would drop a stream it reads to the end).
bool endstreamAt(Stream* cur, int64_t pos) {
  cur->seekTo(pos, 0);
  uint8_t buf[64];
  int n = cur->readBlock(buf, (int)sizeof buf);
  int i = 0;
  while (i < n && pdfCharIsWhitespace(buf[i])) ++i;
  if (n - i < 9 || std::memcmp(buf + i, "endstream", 9) != 0) return false;
  return n - i == 9 || pdfCharIsWhitespace(buf[i + 9]) || pdfCharIsDelimiter(buf[i + 9]);
}

// Where the data of a stream starting at start ends when its length cannot
// be trusted: before the first "endstream" keyword at or after start, less
// the end-of-line in front of it; -1 when no keyword follows (up to end, or
// the end of the data when end is -1). Leaves cur at an unspecified place.
int64_t findDataEndBeforeEndstream(Stream* cur, int64_t start, int64_t end) {
  static const char kWord[] = "endstream";
  constexpr int kWordLen = sizeof kWord - 1;
  cur->seekTo(start, 0);
  uint8_t buf[4096 + kWordLen];
  int kept = 0;           // bytes carried over from the previous block
  int64_t bufStart = start;  // file position of buf[0]
  for (;;) {
    int64_t want = (int64_t)sizeof buf - kept;
    if (end >= 0 && bufStart + kept + want > end) want = end - bufStart - kept;
    int n = want > 0 ? cur->readBlock(buf + kept, (int)want) : 0;
    if (n <= 0) return -1;
    const int avail = kept + n;
    for (int i = 0; i + kWordLen <= avail; ++i) {
      if (buf[i] != 'e' || std::memcmp(buf + i, kWord, kWordLen) != 0) continue;
      int64_t at = bufStart + i;
      // The end-of-line before the keyword is not data (CR LF, LF or CR).
      uint8_t before[2] = {0, 0};
      int64_t back = at - start >= 2 ? 2 : at - start;
      if (back > 0) {
        cur->seekTo(at - back, 0);
        cur->readBlock(before + 2 - back, (int)back);
      }
      if (back == 2 && before[0] == '\r' && before[1] == '\n') return at - 2;
      if (back >= 1 && (before[1] == '\n' || before[1] == '\r')) return at - 1;
      return at;
    }
    kept = avail < kWordLen - 1 ? avail : kWordLen - 1;
    std::memmove(buf, buf + avail - kept, kept);
    bufStart += avail - kept;
  }
}

}  // namespace

int PdfParser::currentDepth() { return tParseDepth; }

PdfParser::PdfParser(XrefTable* xref, PdfTokenizer* tokenizer, bool allowStreams)
    : xref_(xref), tokenizer_(tokenizer), allowStreams_(allowStreams), ownDepth_(0), inlineImage_(0) {
  tokenizer_->nextToken(&buf1_);
  tokenizer_->nextToken(&buf2_);
}

PdfParser::~PdfParser() {
  buf1_.release();
  buf2_.release();
  delete tokenizer_;
}

Stream* PdfParser::currentStream() const { return tokenizer_->currentStream(); }

void PdfParser::advance() {
  if (inlineImage_ > 0) {
    inlineImage_ = inlineImage_ == 1 ? 2 : 0;
  } else if (buf2_.isCommandEqual("ID")) {
    // The single whitespace byte after "ID" belongs to neither token nor data.
    tokenizer_->readChar();
    inlineImage_ = 1;
  }
  buf1_.release();
  buf2_.moveTo(&buf1_);
  if (inlineImage_ > 0)
    buf2_.makeNull();
  else
    tokenizer_->nextToken(&buf2_);
}

PdfObject* PdfParser::readObject(PdfObject* out, const uint8_t* fileKey, CryptAlgorithm algorithm, int keyLength,
                                 int objNum, int objGen) {
  DepthScope depth(&ownDepth_);

  if (inlineImage_ == 2) {
    // The image reader consumed the data: start afresh after it.
    buf1_.release();
    buf2_.release();
    tokenizer_->nextToken(&buf1_);
    tokenizer_->nextToken(&buf2_);
    inlineImage_ = 0;
  }

  if (buf1_.isCommandEqual("[")) {
    advance();
    out->makeArray(xref_);
    if (tParseDepth >= kMaxDepth) {
      skipNested();
      return out;
    }
    while (!buf1_.isCommandEqual("]") && !buf1_.isEOF()) {
      PdfObject item;
      readObject(&item, fileKey, algorithm, keyLength, objNum, objGen);
      out->arrayAppend(&item);
    }
    advance();
  } else if (buf1_.isCommandEqual("<<")) {
    advance();
    out->makeDict(xref_);
    if (tParseDepth >= kMaxDepth) {
      skipNested();
      return out;
    }
    while (!buf1_.isCommandEqual(">>") && !buf1_.isEOF()) {
      if (!buf1_.isName()) {
        advance();
        continue;
      }
      char* key = duplicateCString(buf1_.nameValue());
      advance();
      if (buf1_.isEOF() || buf1_.isError()) {
        checkedFree(key);
        break;
      }
      PdfObject value;
      readObject(&value, fileKey, algorithm, keyLength, objNum, objGen);
      out->dictValue()->append(key, &value);
    }
    // A stream is always a whole indirect object, never nested in another
    // value: nested dictionaries stay dictionaries. Otherwise every nested
    // level could fetch its own length, and fetches would multiply.
    if (allowStreams_ && ownDepth_ == 1 && buf2_.isCommandEqual("stream")) {
      if (!makeStreamObject(out, fileKey, algorithm, keyLength, objNum, objGen)) {
        out->release();
        out->makeError();
      }
    } else {
      advance();
    }
  } else if (buf1_.isInt()) {
    int32_t num = buf1_.intValue();
    advance();
    if (buf1_.isInt() && buf2_.isCommandEqual("R")) {
      out->makeRef(num, buf1_.intValue());
      advance();
      advance();
    } else {
      out->makeInt(num);
    }
  } else if (buf1_.isString() && fileKey) {
    GString* in = buf1_.stringValue();
    MemStream* mem = new MemStream(reinterpret_cast<const uint8_t*>(in->cString()), 0, in->length(), nullptr);
    DecryptStream dec(mem, fileKey, algorithm, keyLength, objNum, objGen);
    dec.rewind();
    GString* plain = new GString();
    uint8_t chunk[256];
    int n;
    while ((n = dec.readBlock(chunk, sizeof chunk)) > 0) plain->appendBytes(reinterpret_cast<char*>(chunk), n);
    dec.finish();
    out->makeString(plain);
    advance();
  } else {
    buf1_.moveTo(out);
    advance();
  }
  return out;
}

void PdfParser::skipNested() {
  // The array or dictionary just opened comes back empty; its tokens, with
  // whatever they nest, are passed over up to its closing token, so the
  // enclosing object keeps its step and the keys after it.
  for (int level = 1; level > 0 && !buf1_.isEOF(); advance()) {
    if (buf1_.isCommandEqual("[") || buf1_.isCommandEqual("<<"))
      ++level;
    else if (buf1_.isCommandEqual("]") || buf1_.isCommandEqual(">>"))
      --level;
  }
}

bool PdfParser::makeStreamObject(PdfObject* obj, const uint8_t* fileKey, CryptAlgorithm algorithm, int keyLength,
                                 int objNum, int objGen) {
  tokenizer_->skipLine();
  Stream* cur = tokenizer_->currentStream();
  int64_t start = cur ? cur->position() : -1;

  // A missing length, or one that is not an integer, is found by looking for
  // "endstream", as a wrong one is: every reader does so, and dropping the
  // stream would blank the page it draws.
  PdfObject lengthObj;
  obj->dictValue()->lookup("Length", &lengthObj);
  const bool haveLength = lengthObj.isInt();
  int64_t length = haveLength ? lengthObj.intValue() : 0;
  lengthObj.release();
  if (!cur) return false;

  int64_t recordedEnd;
  bool trusted = haveLength;
  if (xref_ && xref_->getStreamEnd(start, &recordedEnd)) {
    length = recordedEnd - start;
    trusted = true;
  }

  // Find where the stored bytes end, so that a negative or oversized length
  // cannot reach past them.
  int64_t dataEnd = -1;
  if (cur->wrappedStream() == nullptr) {
    cur->seekTo(0, -1);
    dataEnd = cur->position();
  }
  auto clampLength = [&]() {
    if (dataEnd >= start && length > dataEnd - start) length = dataEnd - start;
    if (length < 0) length = 0;
  };
  clampLength();

  bool found = trusted && endstreamAt(cur, start + length);
  if (!found) {
    // Not where the length says (too short, zero or too long): the first
    // "endstream" after the start ends the data, so a following object's
    // bytes never become part of this stream.
    int64_t keywordEnd = findDataEndBeforeEndstream(cur, start, dataEnd);
    if (keywordEnd >= 0) {
      length = keywordEnd - start;
      found = true;
    } else {
      // No keyword at all: the old slack for a stated length, the rest of
      // the data for none.
      length = haveLength ? length + kMissingEndstreamSlack : (dataEnd >= 0 ? dataEnd - start : 0);
      clampLength();
    }
  }
  cur->seekTo(start + length, 0);
  advance();
  advance();
  if (found && buf1_.isCommandEqual("endstream")) advance();

  BaseStream* root = cur->rootStream();
  if (!root) return false;
  PdfObject dictObj;
  obj->moveTo(&dictObj);
  BaseStream* sub = root->openSubrange(start, true, length, &dictObj);
  dictObj.release();  // left none when the stream took it
  if (!sub) return false;

  Stream* str = sub;
  if (fileKey) str = new DecryptStream(str, fileKey, algorithm, keyLength, objNum, objGen);
  PdfObject filterDict;
  if (PdfDict* d = sub->streamDict()) filterDict.wrapDict(d);
  str = Stream::addFilters(str, &filterDict);
  filterDict.release();
  obj->makeStream(str);
  return true;
}
