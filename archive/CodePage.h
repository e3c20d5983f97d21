// Code-page services of the archive reader. Entry names are stored in the
// OEM code page; file-system names are ANSI. On Windows these are the
// system's code pages; elsewhere both are taken as Latin-1, so that every
// byte maps to one character and back.
#pragma once

#include <string>

namespace arc {

bool ansiToWide(const std::string& in, std::u16string& out);
// False when a character has no ANSI form.
bool wideToAnsi(const std::u16string& in, std::string& out);
void oemToAnsi(std::string& s);
void ansiToOem(std::string& s);
char upperAnsi(char c);
char lowerAnsi(char c);
// True for bytes that start a double-byte character of the ANSI code page.
bool isAnsiLeadByte(unsigned char c);

// UTF-8 and UTF-16 helpers (no code page involved).
std::string wideToUtf8(const std::u16string& in);

}  // namespace arc
