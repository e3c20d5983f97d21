/*
 * Extracts the font name and built-in encoding from the clear-text header of a Type 1 font
 * program, scanning only when fontName or encodingNames is first called. scanHeader walks the
 * bytes line by line with nextLine, copying lines into a 256-byte buffer with copyLine for string
 * work. On "/Encoding 256 array" it hands off to scanEncodingArray, which fills a heap array of
 * 256 names from the dup lines that follow. The encoding either points at the shared
 * StandardEncodingNames table or at that heap array, and ownsEncoding_ records which one so the
 * destructor frees only the heap array.
 */
#include "engine/graphics/fontfile/FoFiType1.h"

#include <cstring>

#include "engine/core/base/GMem.h"
#include "engine/graphics/fontfile/FoFiTables.h"

namespace {

// Caps how many header lines are searched for /FontName and /Encoding, so a header lacking them
// stops early.
constexpr int kMaxHeaderLines = 100;
// Caps the lines read after "/Encoding 256 array" when no line ending in def turns up.
constexpr int kMaxArrayLines = 300;
// Longest run copyLine copies; each buffer has one more byte for the terminating NUL.
constexpr int kLineCopy = 255;

// True when the avail bytes at p begin with s; avail is tested first so memcmp never reads past
// the end of the bytes.
bool startsWith(const uint8_t* p, int avail, const char* s) {
  int n = static_cast<int>(strlen(s));
  return avail >= n && memcmp(p, s, n) == 0;
}

bool isSpaceTab(char c) { return c == ' ' || c == '\t'; }
// Delimiters that end a name token; NUL also ends one, since every loop using this tests for it
// too.
bool isDelim(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

FoFiType1::FoFiType1(const char* bytes, int length, bool ownsBytes) : FoFiBase(bytes, length, ownsBytes) {}

FoFiType1* FoFiType1::loadFromBuffer(const char* bytes, int length) { return new FoFiType1(bytes, length, false); }

FoFiType1* FoFiType1::loadFromFile(const char* path) {
  int len = 0;
  char* buf = readWholeFile(path, &len);
  if (!buf) return nullptr;
  return new FoFiType1(buf, len, true);
}

// The shared StandardEncodingNames table is never freed: ownsEncoding_ is set only where the
// 256-slot array is allocated, and each slot there is null or a name allocated by
// scanEncodingArray.
FoFiType1::~FoFiType1() {
  checkedFree(name_);
  if (ownsEncoding_) {
    for (int i = 0; i < 256; ++i) checkedFree(const_cast<char*>(encoding_[i]));
    checkedFree(encoding_);
  }
}

// Both queries share one scan; scanned_ is set at its end even when nothing was found, so a header
// without a name is not rescanned.
const char* FoFiType1::fontName() {
  if (!scanned_) scanHeader();
  return name_;
}

const char* const* FoFiType1::encodingNames() {
  if (!scanned_) scanHeader();
  return encoding_;
}

// CR, LF and CR LF end a line; a line with no successor inside the bytes is
// the last one (-1).
int FoFiType1::nextLine(int p) const {
  while (p < len_ && file_[p] != '\r' && file_[p] != '\n') ++p;
  // Example: for "a\r\nb", starting at 0 the scan stops at the CR, steps over CR and LF and
  // returns 3; a terminator that is the last byte gives -1 rather than len_.
  if (p >= len_) return -1;
  if (file_[p] == '\r') {
    if (++p >= len_) return -1;
  }
  if (file_[p] == '\n') {
    if (++p >= len_) return -1;
  }
  return p;
}

// Copies at most 255 bytes from start, stopping before limit and at a NUL;
// returns the count (buf is terminated).
int FoFiType1::copyLine(int start, int limit, char* buf) const {
  // limit is clamped so a caller may pass a position past the bytes; a NUL inside the line also
  // ends the copy, so the string functions applied to buf see the same text.
  if (limit > len_) limit = len_;
  int n = 0;
  while (n < kLineCopy && start + n < limit && file_[start + n] != 0) {
    buf[n] = static_cast<char>(file_[start + n]);
    ++n;
  }
  buf[n] = 0;
  return n;
}

void FoFiType1::scanHeader() {
  char buf[kLineCopy + 1];
  int line = 0;
  // The scan ends after kMaxHeaderLines lines, at the end of the bytes (line -1 or len_), or once
  // both name and encoding are set.
  for (int i = 0; i < kMaxHeaderLines && line >= 0 && line < len_ && !(name_ && encoding_); ++i) {
    const uint8_t* p = file_ + line;
    int avail = len_ - line;
    if (!name_ && startsWith(p, avail, "/FontName")) {
      // The copy may run on into the next lines.
      int n = copyLine(line, len_, buf);
      // n > 9 means something follows the nine characters of "/FontName"; the name is the token
      // after the next slash, so "/FontName /Foo def" yields "Foo".
      if (n > 9) {
        char* slash = strchr(buf + 9, '/');
        if (slash) {
          char* tok = slash + 1;
          int tlen = 0;
          while (tok[tlen] && !isDelim(tok[tlen])) ++tlen;
          if (tlen > 0) {
            name_ = static_cast<char*>(checkedAlloc(tlen + 1));
            memcpy(name_, tok, tlen);
            name_[tlen] = 0;
          }
        }
      }
      line = nextLine(line);
    } else if (encoding_) {
      line = nextLine(line);
    } else if (startsWith(p, avail, "/Encoding StandardEncoding def")) {
      // Points at the shared table without owning it and leaves line unchanged: the next pass
      // takes the encoding_ branch, which steps over this line.
      encoding_ = const_cast<const char**>(StandardEncodingNames);
    } else if (startsWith(p, avail, "/Encoding 256 array")) {
      encoding_ = static_cast<const char**>(checkedAllocArray(256, sizeof(char*)));
      for (int c = 0; c < 256; ++c) encoding_[c] = nullptr;
      ownsEncoding_ = true;
      // Resumes from the line where the array scan stopped, which the encoding_ branch then steps
      // over.
      line = scanEncodingArray(line);
    } else {
      line = nextLine(line);
    }
  }
  scanned_ = true;
}

// Reads "dup <code> /<name> put" lines after the array line; returns the line
// where reading stopped (-1 when the bytes ended).
int FoFiType1::scanEncodingArray(int arrayLine) {
  char buf[kLineCopy + 1];
  int line = nextLine(arrayLine);
  for (int j = 0; j < kMaxArrayLines && line >= 0; ++j) {
    int next = nextLine(line);
    if (next < 0) break;  // the last line of the bytes is never examined
    copyLine(line, next, buf);
    char* p = buf;
    while (isSpaceTab(*p)) ++p;
    // Example: "  dup 65 /A put" stores "A" at code 65; a later dup line for the same code frees
    // that name and replaces it.
    if (!strncmp(p, "dup", 3)) {
      p += 3;
      while (isSpaceTab(*p)) ++p;
      // Saturates: a long run of digits cannot overflow.
      int code = 0;
      while (*p >= '0' && *p <= '9') {
        code = code > 100000 ? 100000 : code * 10 + (*p - '0');
        ++p;
      }
      if (*p) {
        // A radix number such as "8#101" first reads as 8, then the '#' switches to octal digits:
        // 101 octal gives code 65.
        if (code == 8 && *p == '#') {
          code = 0;
          for (++p; *p >= '0' && *p <= '7'; ++p) code = code > 100000 ? 100000 : code * 8 + (*p - '0');
        }
        // Codes of 256 or more are skipped, so a saturated value never indexes the array.
        if (code < 256) {
          while (isSpaceTab(*p)) ++p;
          if (*p == '/') {
            char* nameStart = ++p;
            while (*p && !isDelim(*p)) ++p;
            int n = static_cast<int>(p - nameStart);
            char* name = static_cast<char*>(checkedAlloc(n + 1));
            memcpy(name, nameStart, n);
            name[n] = 0;
            checkedFree(const_cast<char*>(encoding_[code]));
            encoding_[code] = name;
          }
        }
      }
    } else {
      // A line that is not a dup line ends the array when its second token is exactly "def", as in
      // "readonly def"; any other line is passed over.
      char* tok1 = p;
      while (*tok1 && isDelim(*tok1)) ++tok1;
      char* end1 = tok1;
      while (*end1 && !isDelim(*end1)) ++end1;
      if (end1 != tok1) {
        char* tok2 = end1;
        while (*tok2 && isDelim(*tok2)) ++tok2;
        char* end2 = tok2;
        while (*end2 && !isDelim(*end2)) ++end2;
        if (end2 - tok2 == 3 && !strncmp(tok2, "def", 3)) break;
      }
    }
    line = next;
  }
  return line;
}
