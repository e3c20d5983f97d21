/*
 * Treats ANSI and OEM both as Latin-1: each byte is one UTF-16 unit, the OEM/ANSI conversions do
 * nothing, and no byte leads a double-byte character.
 */
#include "archive/CodePage.h"

#include <cctype>

namespace arc {

bool ansiToWide(const std::string& in, std::u16string& out) {
  out.clear();
  for (unsigned char c : in) out.push_back(char16_t(c));
  return true;
}

bool wideToAnsi(const std::u16string& in, std::string& out) {
  out.clear();
  for (char16_t c : in) {
    // Characters above 0xFF have no Latin-1 byte; the call fails, leaving out with only the
    // characters before it.
    if (c > 0xFF) return false;
    out.push_back(char(c));
  }
  return true;
}

void oemToAnsi(std::string&) {}
void ansiToOem(std::string&) {}

char upperAnsi(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  // Only bytes below 0x80 change case; bytes from 0x80 up are returned unchanged.
  return u < 0x80 ? char(std::toupper(u)) : c;
}

char lowerAnsi(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u < 0x80 ? char(std::tolower(u)) : c;
}

bool isAnsiLeadByte(unsigned char) { return false; }

}  // namespace arc
