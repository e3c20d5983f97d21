/*
 * Turns the bytes of one stream, or of an array of stream objects read in order, into PdfObject
 * tokens. The constructors build or borrow the array, and openCurrent makes the first stream item
 * current and rewinds it. Token readers get their bytes through take and look, which serve a
 * decoded run from peekRun and count what they used. syncRun must commit that count before
 * anything reads the stream directly. readToken skips white space and comments, then picks a
 * reader by the first byte; all readers stage bytes in tokenBuf_.
 */
#include "engine/core/object/PdfTokenizer.h"

#include <cstring>
#include <initializer_list>

#include "engine/core/stream/Stream.h"
#include "engine/core/base/GMem.h"
#include "engine/core/base/GString.h"
#include "engine/core/base/TextScan.h"

namespace {

// 0 regular, 1 whitespace, 2 delimiter.
struct CharClasses {
  unsigned char cls[256];
  CharClasses() {
    std::memset(cls, 0, sizeof cls);
    for (int c : {0, 9, 10, 12, 13, 32}) cls[c] = 1;
    for (int c : {'%', '(', ')', '/', '<', '>', '[', ']', '{', '}'}) cls[c] = 2;
  }
};
const CharClasses kClasses;

// -1 (end of data) and values above 255 are not regular, so the name and keyword loops stop at the
// end.
bool isRegular(int c) { return c >= 0 && c <= 255 && kClasses.cls[c] == 0; }

constexpr int kMaxTokenBytes = 127;

}  // namespace

bool pdfCharIsWhitespace(int ch) { return ch >= 0 && ch <= 255 && kClasses.cls[ch] == 1; }

bool pdfCharIsDelimiter(int ch) { return ch >= 0 && ch <= 255 && kClasses.cls[ch] == 2; }

// The caller's stream is wrapped in a stream object inside an array this tokenizer owns.
PdfTokenizer::PdfTokenizer(XrefTable* xref, Stream* stream)
    : streams_(new PdfArray(xref)), index_(0), ownsArray_(true) {
  PdfObject obj;
  obj.makeStream(stream);
  streams_->append(&obj);
  openCurrent();
}

PdfTokenizer::PdfTokenizer(XrefTable* xref, const PdfObject* obj) : streams_(nullptr), index_(0), ownsArray_(false) {
  if (obj->isStream()) {
    streams_ = new PdfArray(xref);
    ownsArray_ = true;
    PdfObject copy;
    obj->copyTo(&copy);
    streams_->append(&copy);
  } else if (obj->isArray()) {
    streams_ = obj->arrayValue();
  }
  openCurrent();
}

PdfTokenizer::~PdfTokenizer() {
  // Bytes taken from the run are committed before the stream is finished.
  syncRun();
  if (Stream* s = current_.streamValue()) s->finish();
  current_.release();
  // A borrowed array is left alone; an owned one is deleted once its reference count falls to
  // zero.
  if (ownsArray_ && streams_->decRef() == 0) delete streams_;
}

void PdfTokenizer::openCurrent() {
  current_.release();
  if (!streams_) return;
  // Items that are not streams are passed over; if no stream remains, current_ stays released and
  // reads return -1.
  while (index_ < streams_->count()) {
    streams_->fetchItem(index_, &current_);
    if (Stream* s = current_.streamValue()) {
      s->rewind();
      return;
    }
    // Items that are not streams hold no bytes.
    current_.release();
    ++index_;
  }
}

int PdfTokenizer::readChar() {
  syncRun();
  // At the end of one stream it finishes it and opens the next. With streams "ab" and "c", the
  // third call returns 'c'.
  while (Stream* s = current_.streamValue()) {
    int c = s->readByte();
    if (c != -1) return c;
    s->finish();
    ++index_;
    openCurrent();
  }
  return -1;
}

int PdfTokenizer::peekChar() {
  syncRun();
  Stream* s = current_.streamValue();
  return s ? s->peekByte() : -1;
}

void PdfTokenizer::syncRun() {
  // Moves the stream past the bytes take() handed out, so a direct read starts right after the
  // last token.
  if (runUsed_ > 0) current_.streamValue()->consumeRun(runUsed_);
  run_ = nullptr;
  runLen_ = runUsed_ = 0;
}

bool PdfTokenizer::refillRun() {
  syncRun();
  Stream* s = current_.streamValue();
  if (!s) return false;
  // A run length of 0 sends take and look to readChar and peekChar.
  runLen_ = s->peekRun(&run_);
  return runLen_ > 0;
}

int PdfTokenizer::takeSlow() {
  if (refillRun()) return run_[runUsed_++];
  // readChar crosses into the next stream, but lookSlow uses peekChar, which does not. A name,
  // number or keyword therefore ends at a stream boundary.
  return readChar();
}

int PdfTokenizer::lookSlow() {
  if (refillRun()) return run_[runUsed_];
  return peekChar();
}

PdfObject* PdfTokenizer::nextToken(PdfObject* out) { return readToken(out); }

Stream* PdfTokenizer::currentStream() {
  // Whoever reads the stream itself (inline image data, a stream's bytes)
  // finds it right after the last token.
  syncRun();
  return current_.streamValue();
}

void PdfTokenizer::skipLine() {
  for (;;) {
    int c = readChar();
    if (c == -1 || c == '\n') return;
    if (c == '\r') {
      if (peekChar() == '\n') readChar();
      return;
    }
  }
}

PdfObject* PdfTokenizer::readToken(PdfObject* out) {
  int c;
  for (;;) {
    c = take();
    if (c == -1) return out->makeEOF();
    // A comment runs to CR or LF; a comment cut off by the end of data yields EOF.
    if (c == '%') {
      do {
        c = take();
      } while (c != -1 && c != '\r' && c != '\n');
      if (c == -1) return out->makeEOF();
      continue;
    }
    if (!pdfCharIsWhitespace(c)) break;
  }

  switch (c) {
    case '-':
    case '.':
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
      readNumber(c, out);
      break;
    case '(':
      readLiteralString(out);
      break;
    case '/':
      readName(out);
      break;
    // "<<" opens a dictionary; a single '<' starts a hex string.
    case '<':
      if (look() == '<') {
        take();
        out->makeCommand("<<");
      } else {
        readHexString(out);
      }
      break;
    case '>':
      if (look() == '>') {
        take();
        out->makeCommand(">>");
      } else {
        out->makeError();
      }
      break;
    case ')':
    case '{':
    case '}':
      out->makeError();
      break;
    case '[':
      out->makeCommand("[");
      break;
    case ']':
      out->makeCommand("]");
      break;
    // Any other byte starts a keyword, even one that is not regular (the first byte is always
    // kept).
    default:
      readKeyword(c, out);
      break;
  }
  return out;
}

// "-12.5" gives intPart 12, then x = 12 + 0.5, so the result is -12.5. A lone "-" gives int 0, and
// a lone "." gives real 0.0. In "1-2" the minus ends the integer, so it reads as 1 and then -2.
void PdfTokenizer::readNumber(int first, PdfObject* out) {
  bool negative = false;
  // Integer digits are kept modulo 2^32: overflow wraps, it never traps.
  uint32_t intPart = 0;
  bool isReal = false;
  if (first == '-') {
    negative = true;
  } else if (first == '.') {
    isReal = true;
  } else {
    intPart = static_cast<uint32_t>(first - '0');
  }
  if (!isReal) {
    for (;;) {
      int c = look();
      if (c >= '0' && c <= '9') {
        take();
        intPart = intPart * 10u + static_cast<uint32_t>(c - '0');
      } else if (c == '.') {
        take();
        isReal = true;
        break;
      } else {
        break;
      }
    }
  }
  if (!isReal) {
    // Negation is done in unsigned arithmetic, then cast: "-5" becomes 4294967291, which reads as
    // int32 -5.
    uint32_t v = negative ? 0u - intPart : intPart;
    out->makeInt(static_cast<int32_t>(v));
    return;
  }
  double x = static_cast<double>(intPart);
  double f = 0.1;
  for (;;) {
    int c = look();
    if (c == '-') {
      // Stray minus signs among the fraction digits are skipped.
      take();
    } else if (c >= '0' && c <= '9') {
      take();
      x += (c - '0') * f;
      f *= 0.1;
    } else {
      break;
    }
  }
  out->makeReal(negative ? -x : x);
}

void PdfTokenizer::readLiteralString(PdfObject* out) {
  GString* s = new GString();
  int n = 0;
  // The opening '(' was already taken, so depth starts at 1. Balanced inner parentheses are kept,
  // and a string without its closing ')' runs to the end of data.
  int depth = 1;
  auto put = [&](int ch) {
    if (n == static_cast<int>(sizeof tokenBuf_)) {
      s->appendBytes(tokenBuf_, n);
      n = 0;
    }
    tokenBuf_[n++] = static_cast<char>(ch);
  };
  for (;;) {
    int c = take();
    if (c == -1) break;
    if (c == '(') {
      ++depth;
      put(c);
    } else if (c == ')') {
      if (--depth == 0) break;
      put(c);
    } else if (c == '\\') {
      c = take();
      if (c == -1) break;
      switch (c) {
        case 'n': put('\n'); break;
        case 'r': put('\r'); break;
        case 't': put('\t'); break;
        case 'b': put('\b'); break;
        case 'f': put('\f'); break;
        // A backslash before a line end continues the line and adds no byte.
        case '\n':
          break;
        case '\r':
          if (look() == '\n') take();
          break;
        default:
          // Up to three octal digits are read and the value is masked to a byte: "\101" gives 65
          // and "\400" gives 0.
          if (c >= '0' && c <= '7') {
            int v = c - '0';
            for (int k = 0; k < 2; ++k) {
              int d = look();
              if (d < '0' || d > '7') break;
              take();
              v = v * 8 + (d - '0');
            }
            put(v & 0xff);
          } else {
            put(c);
          }
          break;
      }
    } else {
      put(c);
    }
  }
  s->appendBytes(tokenBuf_, n);
  out->makeString(s);
}

// A name is kept whole, whatever its length: a font key of 190 bytes must
// match its Tf operand, and a cut name's rest would become a token of its
// own. Bytes gather in the token buffer and move to a string when it fills.
void PdfTokenizer::readName(PdfObject* out) {
  int n = 0;
  std::string longName;
  for (;;) {
    int c = look();
    if (!isRegular(c)) break;
    take();
    // "#41" gives 'A'. For "#4G", 'G' is consumed and gives 0x40. A '#' not followed by a hex
    // digit is kept as is.
    if (c == '#') {
      int h = hexDigitValue(look());
      if (h >= 0) {
        take();
        // The second digit is taken whatever it is; a non-digit counts as 0.
        int l = hexDigitValue(take());
        c = (h << 4) | (l < 0 ? 0 : l);
      }
    }
    if (n == static_cast<int>(sizeof tokenBuf_)) {
      longName.append(tokenBuf_, static_cast<size_t>(n));
      n = 0;
    }
    tokenBuf_[n++] = static_cast<char>(c);
  }
  longName.append(tokenBuf_, static_cast<size_t>(n));
  // The cap keeps len + 1 within int for the allocation.
  if (longName.size() > static_cast<size_t>(INT32_MAX - 1)) longName.resize(INT32_MAX - 1);
  const int len = static_cast<int>(longName.size());
  char* name = static_cast<char*>(checkedAlloc(len + 1));
  std::memcpy(name, longName.data(), static_cast<size_t>(len));
  name[len] = 0;
  out->adoptName(name);
}

void PdfTokenizer::readHexString(PdfObject* out) {
  GString* s = new GString();
  int n = 0;
  int high = -1;
  for (;;) {
    int c = take();
    if (c == -1 || c == '>') break;
    // White space is skipped and any other non-hex byte counts as 0. An odd final digit gets a low
    // nibble of 0, so "<ABC>" gives the bytes AB C0.
    if (pdfCharIsWhitespace(c)) continue;
    int v = hexDigitValue(c);
    if (v < 0) v = 0;
    if (high < 0) {
      high = v;
      continue;
    }
    if (n == static_cast<int>(sizeof tokenBuf_)) {
      s->appendBytes(tokenBuf_, n);
      n = 0;
    }
    tokenBuf_[n++] = static_cast<char>((high << 4) | v);
    high = -1;
  }
  if (high >= 0) {
    if (n == static_cast<int>(sizeof tokenBuf_)) {
      s->appendBytes(tokenBuf_, n);
      n = 0;
    }
    tokenBuf_[n++] = static_cast<char>(high << 4);
  }
  s->appendBytes(tokenBuf_, n);
  out->makeString(s);
}

// Keeps at most 127 bytes, so the terminator at tokenBuf_[n] fits the 128-byte buffer; the bytes
// after the lost 128th begin the next token.
void PdfTokenizer::readKeyword(int first, PdfObject* out) {
  int n = 0;
  tokenBuf_[n++] = static_cast<char>(first);
  for (;;) {
    int c = look();
    if (!isRegular(c)) break;
    take();
    if (n == kMaxTokenBytes) break;  // the 128th byte ends the keyword, lost
    tokenBuf_[n++] = static_cast<char>(c);
  }
  tokenBuf_[n] = 0;
  // Only an exact "true", "false" or "null" becomes a value; everything else, such as "obj", "R"
  // or "stream", becomes a command.
  if (n == 4 && std::memcmp(tokenBuf_, "true", 4) == 0) {
    out->makeBool(true);
  } else if (n == 5 && std::memcmp(tokenBuf_, "false", 5) == 0) {
    out->makeBool(false);
  } else if (n == 4 && std::memcmp(tokenBuf_, "null", 4) == 0) {
    out->makeNull();
  } else {
    char* cmd = static_cast<char*>(checkedAlloc(n + 1));
    // The copy includes the terminating NUL written above.
    std::memcpy(cmd, tokenBuf_, static_cast<size_t>(n) + 1);
    out->adoptCommand(cmd);
  }
}
