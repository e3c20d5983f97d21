#include "engine/graphics/fontfile/FoFiPSText.h"

#include <cstring>

#include "engine/core/base/GString.h"

void appendPSName(GString* out, const char* name) {
  static const char kHex[] = "0123456789abcdef";
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
    unsigned char c = *p;
    if (c <= 0x20 || c >= 0x7f || strchr("()<>[]{}/%#", c)) {
      out->appendChar('#');
      out->appendChar(kHex[c >> 4]);
      out->appendChar(kHex[c & 15]);
    } else {
      out->appendChar(static_cast<char>(c));
    }
  }
}

void appendPSString(GString* out, const char* s) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) {
    unsigned char c = *p;
    if (c == '(' || c == ')' || c == '\\') {
      out->appendChar('\\');
      out->appendChar(static_cast<char>(c));
    } else if (c < 0x20 || c >= 0x7f) {
      out->appendChar('\\');
      out->appendChar(static_cast<char>('0' + (c >> 6)));
      out->appendChar(static_cast<char>('0' + ((c >> 3) & 7)));
      out->appendChar(static_cast<char>('0' + (c & 7)));
    } else {
      out->appendChar(static_cast<char>(c));
    }
  }
}
