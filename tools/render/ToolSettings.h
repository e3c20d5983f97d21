#pragma once
// The engine settings the command-line tools share: CMap folders and
// display fonts (the standard 14 from URW's base 35 files, then the fonts
// named on the command line).
#include <string>
#include <utility>
#include <vector>

class EngineSettings;

namespace pgtool {

// Where Debian's fonts-urw-base35 puts the Type 1 files.
#define PG_TOOL_URW_FOLDER "/usr/share/fonts/type1/urw-base35"

// A PDF font name and the file that stands in for it.
using FontFile = std::pair<std::string, std::string>;

// Registers every collection folder "<name>-<supplement>/CMap" under dir.
void addCMapDirs(EngineSettings* s, const std::string& dir);

// The standard 14 fonts' URW files found in folder (none for "-"), before
// fonts, so that a font named on the command line can replace one of them.
std::vector<FontFile> withStandardFonts(const std::string& folder, const std::vector<FontFile>& fonts);

// Registers each font as a display font, TrueType by a ".ttf" ending and
// Type 1 otherwise.
void addDisplayFonts(EngineSettings* s, const std::vector<FontFile>& fonts);

}  // namespace pgtool
