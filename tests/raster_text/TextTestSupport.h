#pragma once
// The engine settings of the text tests: the standard 14 fonts from
// fonts-urw-base35, as a viewer configured with those fonts would have them.
namespace texttest {
// Creates the global settings once and registers the fonts.
void installStandardFonts();
}  // namespace texttest
