// Natively there is no system font registry: no Fonts folder, no installed
// font list. Fonts come from the folders the settings name.
#include "engine/core/textmap/FontDiscoveryPlatform.h"

GString* fontPlatformFontsFolder() { return nullptr; }

void fontPlatformListFonts(WinFontList*, const GString*) {}
