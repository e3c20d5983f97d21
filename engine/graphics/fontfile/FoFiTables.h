// Static name tables shared by the font-file parsers and the font layer.
#pragma once

#include <cstdint>

// Adobe StandardEncoding and ExpertEncoding by code; null where a code has
// no glyph. Shared and never freed.
extern const char* const StandardEncodingNames[256];
extern const char* const ExpertEncodingNames[256];
// The 258 standard Macintosh glyph names of TrueType 'post' tables.
extern const char* const MacGlyphNames[258];
// CFF standard strings, SID 0 to 390.
extern const char* const CffStandardStrings[391];
// Predefined CFF charsets as SIDs, glyph 0 first.
extern const uint16_t CffISOAdobeCharset[229];
extern const uint16_t CffExpertCharset[166];
extern const uint16_t CffExpertSubsetCharset[87];
