// Text strings of a document (titles, labels): PDFDocEncoding bytes, or
// UTF-16BE after the bytes FE FF.
#pragma once

#include <cstdint>
#include <string>

class GString;

// A PDFDocEncoding byte as a code point; the control codes that titles
// cannot show give 0.
uint32_t pdfDocEncodingToUnicode(uint8_t c);

// True when the string's bytes are the same text in PDFDocEncoding, ASCII
// and every ANSI code page: no byte of 0x80 or above (so no FE FF marker)
// and none of 0x18 to 0x1f, where PDFDocEncoding has accents.
bool isPlainAsciiText(const GString* s);

// The text of a text string as UTF-16, up to its first U+0000 (or zero
// byte). A byte PDFDocEncoding leaves undefined gives U+FFFD; an odd last
// byte after FE FF is dropped.
std::u16string textStringUtf16(const GString* s);
