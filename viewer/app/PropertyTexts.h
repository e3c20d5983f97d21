// What the document-properties pages show, free of the operating system:
// the description's page size and version, the security lines, and the
// lines of one font of the fonts page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pgapp {

// "8.50 x 11.00 in" from a size in points, whatever the units preference.
std::string pageSizeInches(int width, int height);
// "1.4".
std::string pdfVersionText(double version);

// One line of the security page: its control, its text, whether it shows.
struct SecurityLine {
  int control;
  std::string text;
  bool shown;
};
// The eleven lines from the security bits and the permission bits of the
// handle API, in control order of the page's table.
std::vector<SecurityLine> securityLines(int32_t security, int32_t permissions);

// One font of the fonts page: its top-level text and image (1 for a Type 1
// font, else 0) and its child lines in order.
struct FontEntryText {
  std::string title;
  int image = 0;
  std::vector<std::string> lines;
};
// From what the font listing reports: name, flags word, file base name of
// the font file used for it (null or empty: none) and the file kind.
FontEntryText describeFont(const char* name, int flags, const char* fileBase, int fileKind);
// The progress line: "caption (40%)" for page 2 of 5.
std::string fontProgressText(const std::string& caption, int page, int pageCount);

}  // namespace pgapp
