// Plug-in point of the filter chain for the image decoders (CCITT fax, DCT,
// JBIG2, JPEG 2000). They live in their own files (some in other libraries),
// so the chain calls them through makers installed here. The fax and DCT
// makers are there from the start; without a maker, a filter name builds an
// empty stream, like any unknown filter.
//
// Example, from the decoder's own set-up code:
//   setFilterMaker(PluggedFilter::DCT, [](Stream* src, PdfObject* params) -> Stream* {
//     return new DCTStream(src, filterParamInt(params, "ColorTransform", -1));
//   });
#pragma once

#include "engine/core/stream/Stream.h"

enum class PluggedFilter {
  CCITTFax = 0,  // "CCITTFaxDecode", "CCF"
  DCT,           // "DCTDecode", "DCT"
  JBIG2,         // "JBIG2Decode"
  JPX,           // "JPXDecode"
  Count
};

// Builds the decoder over source (which it then owns); params is the decode
// parameter object (a dictionary, or anything else / null for defaults).
// Must not return null.
using FilterMaker = Stream* (*)(Stream* source, PdfObject* params);

// Installs (or, with null, removes) the maker for one plugged filter.
void setFilterMaker(PluggedFilter which, FilterMaker maker);
FilterMaker filterMaker(PluggedFilter which);

// Decode parameter lookups: the entry's value when params is a dictionary
// holding key with the expected type (integer or boolean), else the default.
int filterParamInt(PdfObject* params, const char* key, int defaultValue);
bool filterParamBool(PdfObject* params, const char* key, bool defaultValue);
