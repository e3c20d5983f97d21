/*
 * Turns command-line choices into engine settings. addCMapDirs scans one folder and registers each
 * collection's CMap subfolder. withStandardFonts builds a font list with the URW files for the
 * standard 14 ahead of the given fonts. addDisplayFonts registers every pair of such a list. The
 * tools pass withStandardFonts' result straight to addDisplayFonts, so the URW entries are
 * registered first.
 */
#include "tools/render/ToolSettings.h"

#include <filesystem>

#include "engine/core/base/GString.h"
#include "engine/core/textmap/DisplayFontParam.h"
#include "engine/core/textmap/EngineSettings.h"

namespace pgtool {

namespace {

// The standard 14 fonts and their metric-compatible URW files.
const char* const kUrwFiles[][2] = {
    {"Courier", "NimbusMonoPS-Regular.t1"},       {"Courier-Bold", "NimbusMonoPS-Bold.t1"},
    {"Courier-Oblique", "NimbusMonoPS-Italic.t1"}, {"Courier-BoldOblique", "NimbusMonoPS-BoldItalic.t1"},
    {"Helvetica", "NimbusSans-Regular.t1"},        {"Helvetica-Bold", "NimbusSans-Bold.t1"},
    {"Helvetica-Oblique", "NimbusSans-Italic.t1"}, {"Helvetica-BoldOblique", "NimbusSans-BoldItalic.t1"},
    {"Times-Roman", "NimbusRoman-Regular.t1"},     {"Times-Bold", "NimbusRoman-Bold.t1"},
    {"Times-Italic", "NimbusRoman-Italic.t1"},     {"Times-BoldItalic", "NimbusRoman-BoldItalic.t1"},
    {"Symbol", "StandardSymbolsPS.t1"},            {"ZapfDingbats", "D050000L.t1"},
};

}  // namespace

void addCMapDirs(EngineSettings* s, const std::string& dir) {
  std::error_code ec;
  // The error_code overload makes an unreadable dir end the loop quietly instead of throwing.
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    std::string name = e.path().filename().string();
    std::filesystem::path cmap = e.path() / "CMap";
    // The collection is the name up to its last dash, so "Adobe-Japan1-7" gives "Adobe-Japan1";
    // names with no dash or no CMap subfolder are skipped.
    size_t dash = name.rfind('-');
    if (dash == std::string::npos || !std::filesystem::is_directory(cmap, ec)) continue;
    GString coll(name.substr(0, dash).c_str()), folder(cmap.string().c_str());
    s->addCMapDir(&coll, &folder);
  }
}

std::vector<FontFile> withStandardFonts(const std::string& folder, const std::vector<FontFile>& fonts) {
  std::vector<FontFile> all;
  // A URW file missing from folder is skipped, not reported.
  if (folder != "-") {
    for (const auto& u : kUrwFiles) {
      std::string path = folder + "/" + u[1];
      std::error_code ec;
      if (std::filesystem::is_regular_file(path, ec)) all.push_back({u[0], path});
    }
  }
  all.insert(all.end(), fonts.begin(), fonts.end());
  return all;
}

void addDisplayFonts(EngineSettings* s, const std::vector<FontFile>& fonts) {
  for (const auto& f : fonts) {
    const std::string& path = f.second;
    // Only an all-lower or all-upper ".ttf" ending counts: "a.Ttf", and any path of four
    // characters or fewer, become Type 1.
    const std::string ext = path.size() > 4 ? path.substr(path.size() - 4) : "";
    const bool tt = ext == ".ttf" || ext == ".TTF";
    DisplayFontParam* p =
        new DisplayFontParam(new GString(f.first.c_str()), tt ? DisplayFontParam::trueType : DisplayFontParam::type1);
    p->path = new GString(path.c_str());
    s->addDisplayFont(p);
  }
}

}  // namespace pgtool
