// What font discovery needs of the operating system. On Windows: the Fonts
// folder and the installed TrueType fonts (GDI enumeration and the
// registry). Elsewhere there is neither: only the folders the settings name
// are searched.
#pragma once

class GString;
class WinFontList;

// The system's Fonts folder, or null when unknown.
GString* fontPlatformFontsFolder();
// Adds the installed TrueType fonts to list.
void fontPlatformListFonts(WinFontList* list, const GString* fontsFolder);
