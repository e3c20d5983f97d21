#include "engine/core/object/PdfParser.h"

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

// Extra bytes given to a stream whose "endstream" is not where its length
// says.
constexpr int64_t kMissingEndstreamSlack = 5000;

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
    while (!buf1_.isCommandEqual("]") && !buf1_.isEOF() && tParseDepth < kMaxDepth) {
      PdfObject item;
      readObject(&item, fileKey, algorithm, keyLength, objNum, objGen);
      out->arrayAppend(&item);
    }
    advance();
  } else if (buf1_.isCommandEqual("<<")) {
    advance();
    out->makeDict(xref_);
    while (!buf1_.isCommandEqual(">>") && !buf1_.isEOF() && tParseDepth < kMaxDepth) {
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

bool PdfParser::makeStreamObject(PdfObject* obj, const uint8_t* fileKey, CryptAlgorithm algorithm, int keyLength,
                                 int objNum, int objGen) {
  tokenizer_->skipLine();
  Stream* cur = tokenizer_->currentStream();
  int64_t start = cur ? cur->position() : -1;

  PdfObject lengthObj;
  obj->dictValue()->lookup("Length", &lengthObj);
  if (!lengthObj.isInt()) {
    lengthObj.release();
    return false;
  }
  int64_t length = lengthObj.intValue();
  lengthObj.release();
  if (!cur) return false;

  int64_t recordedEnd;
  if (xref_ && xref_->getStreamEnd(start, &recordedEnd)) length = recordedEnd - start;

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

  cur->seekTo(start + length, 0);
  advance();
  advance();
  if (buf1_.isCommandEqual("endstream")) {
    advance();
  } else {
    length += kMissingEndstreamSlack;
    clampLength();
  }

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
