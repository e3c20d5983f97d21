/*
 * Creates the text tests' global engine settings on first use and registers the standard fonts
 * from the host's urw-base35 Type 1 folder.
 */
#include "tests/raster_text/TextTestSupport.h"

#include <string>

#include "engine/core/textmap/EngineSettings.h"
#include "tools/render/ToolSettings.h"

namespace texttest {

void installStandardFonts() {
  // Any later call returns here, so the fonts are registered only once.
  if (theEngineSettings) return;
  theEngineSettings = new EngineSettings();
  pgtool::addDisplayFonts(theEngineSettings,
                          pgtool::withStandardFonts(std::string(PG_HOST_PATH_PREFIX_FONTS) + "/type1/urw-base35", {}));
}

}  // namespace texttest
