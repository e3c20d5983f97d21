/*
 * Builds the texts of the document-properties pages from raw values of the document handle API,
 * using only the standard library. Numbers are formatted through fixed-size snprintf buffers, and
 * the security and font lines come from testing bits of the integer words passed in, each set bit
 * choosing a fixed phrase.
 */
#include "viewer/app/PropertyTexts.h"

#include <cstdio>

namespace pgapp {

std::string pageSizeInches(int width, int height) {
  char text[64];
  // Points are 1/72 inch, so 612 x 792 gives "8.50 x 11.00 in".
  std::snprintf(text, sizeof text, "%.2f x %.2f in", width / 72.0, height / 72.0);
  return text;
}

std::string pdfVersionText(double version) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", version);
  return text;
}

std::vector<SecurityLine> securityLines(int32_t s, int32_t p) {
  auto allowed = [p](int32_t bit) { return std::string((p & bit) ? "Allowed" : "Not Allowed"); };
  std::string level = "No";
  // Any non-zero security word reads as encrypted. Bit 0x100 picks 40-bit over 128-bit and bit
  // 0x10 picks RC4 over AES, so 0x110 gives "40-bit RC4".
  if (s != 0) level = std::string((s & 0x100) ? "40-bit " : "128-bit ") + ((s & 0x10) ? "RC4" : "AES");
  // The line of control 1044 shows only when permission bit 0x4 is set, the same bit that makes
  // the line of 1038 read "Allowed".
  bool printing = (p & 0x4) != 0;
  return {
      {1035, (s & 0x1) ? "Yes" : "No", true},
      {1036, (s & 0x2) ? "Yes" : "No", true},
      {1045, s != 0 ? "Password Security" : "No", true},
      {1037, level, true},
      {1038, allowed(0x4), true},
      {1044, (p & 0x800) ? "Low" : "High", printing},
      {1039, allowed(0x8), true},
      {1040, allowed(0x10), true},
      {1041, allowed(0x20), true},
      {1042, allowed(0x100), true},
      {1043, allowed(0x400), true},
  };
}

namespace {

// Type 3 fonts have neither the Type 1 nor the TrueType bit.
const char* propsFontType(int bits) {
  if (bits & 0x1) return "Type1";
  if (bits & 0x2) return "TrueType";
  return "Type3";
}

const char* propsEncoding(int flags) {
  if (flags & 0x100) return "Ansi";
  if (flags & 0x200) return "Identity-H";
  if (flags & 0x400) return "Identity-V";
  if (flags & 0x800) return "Built-in";
  if (flags & 0x1000) return "Custom";
  return "";
}

}  // namespace

FontEntryText describeFont(const char* name, int flags, const char* fileBase, int fileKind) {
  FontEntryText e;
  std::string font = name ? name : "";
  std::string note = (flags & 0x4) ? "Embedded" : "";
  // With both bits set the title is "Name (Embedded Subset)"; with neither it is the bare name.
  if (flags & 0x8) note += note.empty() ? "Subset" : " Subset";
  e.title = note.empty() ? font : font + " (" + note + ")";
  e.image = (flags & 0x1) ? 1 : 0;
  e.lines.push_back(std::string("Type: ") + propsFontType(flags) + ((flags & 0x10) ? " (CID)" : ""));
  e.lines.push_back(std::string("Encoding: ") + propsEncoding(flags));
  if (fileBase && *fileBase) {
    e.lines.push_back(std::string("Actual Font: ") + fileBase);
    const char* kind = (fileKind & 0x1) ? "Type1" : (fileKind & 0x2) ? "TrueType" : "Unknown";
    e.lines.push_back(std::string("Actual Font Type: ") + kind);
  }
  return e;
}

std::string fontProgressText(const std::string& caption, int page, int pageCount) {
  char percent[32];
  // A page count of zero or less gives 0% instead of dividing by zero; page 2 of 5 gives " (40%)".
  std::snprintf(percent, sizeof percent, " (%.0f%%)", pageCount > 0 ? page * 100.0 / pageCount : 0.0);
  return caption + percent;
}

}  // namespace pgapp
