/*
 * Maps the reader's code-page services onto the Windows ANSI and OEM code pages and their
 * character functions.
 */
#include "archive/CodePage.h"

#include <windows.h>

#include <vector>

namespace arc {

bool ansiToWide(const std::string& in, std::u16string& out) {
  out.clear();
  if (in.empty()) return true;
  // The first call only measures the output length; the second converts into a buffer of exactly
  // that size.
  int n = MultiByteToWideChar(CP_ACP, 0, in.data(), int(in.size()), nullptr, 0);
  if (n <= 0) return false;
  std::vector<wchar_t> buf(static_cast<size_t>(n));
  MultiByteToWideChar(CP_ACP, 0, in.data(), int(in.size()), buf.data(), n);
  out.assign(buf.begin(), buf.end());
  return true;
}

bool wideToAnsi(const std::u16string& in, std::string& out) {
  out.clear();
  if (in.empty()) return true;
  const wchar_t* w = reinterpret_cast<const wchar_t*>(in.data());
  BOOL usedDefault = FALSE;
  int n = WideCharToMultiByte(CP_ACP, 0, w, int(in.size()), nullptr, 0, nullptr, &usedDefault);
  if (n <= 0) return false;
  std::vector<char> buf(static_cast<size_t>(n));
  WideCharToMultiByte(CP_ACP, 0, w, int(in.size()), buf.data(), n, nullptr, &usedDefault);
  // A character replaced by the default character has no ANSI form, so the whole conversion fails
  // and out stays empty.
  if (usedDefault) return false;
  out.assign(buf.begin(), buf.end());
  return true;
}

void oemToAnsi(std::string& s) {
  // Converts in place, with the string's own storage as the destination.
  if (!s.empty()) OemToCharBuffA(s.c_str(), &s[0], DWORD(s.size()));
}

void ansiToOem(std::string& s) {
  if (!s.empty()) CharToOemBuffA(s.c_str(), &s[0], DWORD(s.size()));
}

char upperAnsi(char c) {
  if (c == 'i') return 'I';
  // CharUpperA treats a pointer value below 0x10000 as one character and returns the converted
  // character in the low word.
  return char(reinterpret_cast<uintptr_t>(CharUpperA(reinterpret_cast<LPSTR>(uintptr_t(static_cast<unsigned char>(c))))));
}

char lowerAnsi(char c) {
  return char(reinterpret_cast<uintptr_t>(CharLowerA(reinterpret_cast<LPSTR>(uintptr_t(static_cast<unsigned char>(c))))));
}

bool isAnsiLeadByte(unsigned char c) { return IsDBCSLeadByte(c) != 0; }

}  // namespace arc
