/*
 * Converts UTF-16 to UTF-8 one code unit at a time. A high surrogate followed by a low one joins
 * into a single code point, and any other surrogate becomes U+FFFD. appendUtf8 then writes the 1
 * to 4 bytes for each code point.
 */
#include "platform/Text.h"

namespace platform {

namespace {

void appendUtf8(std::string* out, char32_t c) {
  if (c < 0x80) {
    out->push_back((char)c);
  } else if (c < 0x800) {
    out->push_back((char)(0xc0 | (c >> 6)));
    out->push_back((char)(0x80 | (c & 0x3f)));
  } else if (c < 0x10000) {
    out->push_back((char)(0xe0 | (c >> 12)));
    out->push_back((char)(0x80 | ((c >> 6) & 0x3f)));
    out->push_back((char)(0x80 | (c & 0x3f)));
  } else {
    out->push_back((char)(0xf0 | (c >> 18)));
    out->push_back((char)(0x80 | ((c >> 12) & 0x3f)));
    out->push_back((char)(0x80 | ((c >> 6) & 0x3f)));
    out->push_back((char)(0x80 | (c & 0x3f)));
  }
}

}  // namespace

std::string ansiFromUtf16(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xd800 && c < 0xdc00 && i + 1 < text.size() && text[i + 1] >= 0xdc00 && text[i + 1] < 0xe000) {
      // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is written as
      // four bytes; the ++i skips the low half.
      c = 0x10000 + ((c - 0xd800) << 10) + (char32_t)(text[++i] - 0xdc00);
    } else if (c >= 0xd800 && c < 0xe000) {
      c = 0xfffd;
    }
    appendUtf8(&out, c);
  }
  return out;
}

}  // namespace platform
