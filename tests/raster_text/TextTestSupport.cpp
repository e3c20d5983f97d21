#include "tests/raster_text/TextTestSupport.h"

#include <string>

#include "engine/core/base/GString.h"
#include "engine/core/textmap/DisplayFontParam.h"
#include "engine/core/textmap/EngineSettings.h"

namespace texttest {

void installStandardFonts() {
  if (theEngineSettings) return;
  theEngineSettings = new EngineSettings();
  const std::string dir = std::string(PG_HOST_PATH_PREFIX_FONTS) + "/type1/urw-base35/";
  const struct {
    const char *pdf, *file;
  } fonts[] = {
      {"Helvetica", "NimbusSans-Regular"},       {"Helvetica-Bold", "NimbusSans-Bold"},
      {"Helvetica-Oblique", "NimbusSans-Italic"}, {"Helvetica-BoldOblique", "NimbusSans-BoldItalic"},
      {"Times-Roman", "NimbusRoman-Regular"},     {"Times-Bold", "NimbusRoman-Bold"},
      {"Times-Italic", "NimbusRoman-Italic"},     {"Times-BoldItalic", "NimbusRoman-BoldItalic"},
      {"Courier", "NimbusMonoPS-Regular"},        {"Courier-Bold", "NimbusMonoPS-Bold"},
      {"Courier-Oblique", "NimbusMonoPS-Italic"}, {"Courier-BoldOblique", "NimbusMonoPS-BoldItalic"},
      {"Symbol", "StandardSymbolsPS"},            {"ZapfDingbats", "D050000L"},
  };
  for (const auto& f : fonts) {
    DisplayFontParam* p = new DisplayFontParam(new GString(f.pdf), DisplayFontParam::type1);
    p->path = new GString((dir + f.file + ".t1").c_str());
    theEngineSettings->addDisplayFont(p);
  }
}

}  // namespace texttest
