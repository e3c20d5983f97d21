#include "engine/graphics/fontfile/FoFiPSText.h"

#include <cstdarg>
#include <cstring>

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

GString psNameString(const char* name) {
  GString s;
  appendPSName(&s, name ? name : "");
  return s;
}

void psPut(FoFiWriteCallback cb, void* data, const char* s) { cb(data, s, static_cast<int>(strlen(s))); }

void psPut(FoFiWriteCallback cb, void* data, const GString& s) { cb(data, s.cString(), s.length()); }

void psPutf(FoFiWriteCallback cb, void* data, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  GString s;
  s.appendFormatArgs(fmt, args);
  va_end(args);
  psPut(cb, data, s);
}

void psPutNameDef(FoFiWriteCallback cb, void* data, const char* key, const GString& name, int part) {
  GString line(key);
  line.appendCStr(" /");
  line.appendString(&name);
  if (part >= 0) line.appendFormat("_{0:02x}", part);
  line.appendCStr(" def\n");
  psPut(cb, data, line);
}

void psPutType0(FoFiWriteCallback cb, void* data, const GString& name, int cidCount, const double* fontMatrix) {
  psPut(cb, data, "16 dict begin\n");
  psPutNameDef(cb, data, "/FontName", name);
  psPut(cb, data, "/FontType 0 def\n");
  if (fontMatrix) {
    const double* m = fontMatrix;
    psPutf(cb, data, "/FontMatrix [{0:.8g} {1:.8g} {2:.8g} {3:.8g} {4:.8g} {5:.8g}] def\n", m[0], m[1], m[2], m[3],
           m[4], m[5]);
  } else {
    psPut(cb, data, "/FontMatrix [1 0 0 1 0 0] def\n");
  }
  psPut(cb, data, "/FMapType 2 def\n");
  psPut(cb, data, "/Encoding [\n");
  for (int s = 0; s < cidCount; s += 256) psPutf(cb, data, "{0:d}\n", s / 256);
  psPut(cb, data, "] def\n");
  psPut(cb, data, "/FDepVector [\n");
  for (int s = 0; s < cidCount; s += 256) {
    GString l("/");
    l.appendString(&name);
    l.appendFormat("_{0:02x} findfont\n", s / 256);
    psPut(cb, data, l);
  }
  psPut(cb, data, "] def\n");
  psPut(cb, data, "FontName currentdict end definefont pop\n");
}
