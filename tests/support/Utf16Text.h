#pragma once
// The engine's UTF-16 strings as UTF-8, for comparing extracted text with
// the strings the tests expect.
#include <cstdint>
#include <string>

#include "engine/core/base/GString.h"
#include "engine/core/textmap/UnicodeOutputMap.h"

inline std::string utf8Of(const GString16& s) {
  std::string out;
  const uint16_t* u = s.units();
  for (int i = 0; i < s.length(); ++i) {
    uint32_t c = u[i];
    if (c >= 0xd800 && c < 0xdc00 && i + 1 < s.length()) c = 0x10000 + ((c - 0xd800) << 10) + (u[++i] - 0xdc00);
    uint8_t buf[4];
    out.append(reinterpret_cast<const char*>(buf), encodeUtf8(c, buf, 4));
  }
  return out;
}
