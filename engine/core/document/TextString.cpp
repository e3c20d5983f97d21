/*
 * Converts document text strings to Unicode. Single bytes go through PDFDocEncoding, using two
 * tables where it departs from Latin-1, and strings opening with FE FF are read as big-endian
 * UTF-16.
 */
#include "engine/core/document/TextString.h"

#include "engine/core/base/GString.h"

namespace {

// PDFDocEncoding where it differs from Latin-1: 0x18-0x1f and 0x80-0xad.
const uint16_t kDocEncodingHigh[0xae - 0x80] = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203a, 0x2212, 0x2030,
    0x201e, 0x201c, 0x201d, 0x2018, 0x2019, 0x201a, 0x2122, 0xfb01, 0xfb02, 0x0141, 0x0152, 0x0160,
    0x0178, 0x017d, 0x0131, 0x0142, 0x0153, 0x0161, 0x017e, 0x0000, 0x20ac, 0x00a1, 0x00a2, 0x00a3,
    0x00a4, 0x00a5, 0x00a6, 0x00a7, 0x00a8, 0x00a9, 0x00aa, 0x00ab, 0x00ac, 0x0000};
const uint16_t kDocEncodingLow[8] = {0x02d8, 0x02c7, 0x02c6, 0x02d9, 0x02dd, 0x02db, 0x02da, 0x02dc};

}  // namespace

uint32_t pdfDocEncodingToUnicode(uint8_t c) {
  if (c >= 1 && c <= 23)
    return 0;
  if (c >= 0x18 && c <= 0x1f)
    return kDocEncodingLow[c - 0x18];
  // This is tested before the high table, so 159 and 173 give 0 even though their slots lie in
  // that table's range.
  if (c == 127 || c == 159 || c == 173)
    return 0;
  if (c >= 0x80 && c < 0xae)
    return kDocEncodingHigh[c - 0x80];
  return c;
}

bool isPlainAsciiText(const GString* s) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s->cString());
  // Walks all length() bytes, so an embedded zero byte does not end the test.
  for (int i = 0; i < s->length(); ++i)
    if (p[i] >= 0x80 || (p[i] >= 0x18 && p[i] <= 0x1f))
      return false;
  return true;
}

std::u16string textStringUtf16(const GString* s) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s->cString());
  const int n = s->length();
  std::u16string out;
  if (n >= 2 && p[0] == 0xfe && p[1] == 0xff) {
    // With n = 5 (FE FF 00 41 plus one byte), this reads 0x0041 at i = 2 and stops at i = 4,
    // dropping the odd byte.
    for (int i = 2; i + 1 < n; i += 2) {
      const char16_t unit = (char16_t)((p[i] << 8) | p[i + 1]);
      if (unit == 0)
        break;
      out.push_back(unit);
    }
    return out;
  }
  for (int i = 0; i < n && p[i]; ++i) {
    // ASCII as it is (the control codes too, as a byte copy keeps them).
    uint32_t c = p[i] < 0x80 && (p[i] < 0x18 || p[i] > 0x1f) ? p[i] : pdfDocEncodingToUnicode(p[i]);
    out.push_back(c ? (char16_t)c : u'\xfffd');
  }
  return out;
}
