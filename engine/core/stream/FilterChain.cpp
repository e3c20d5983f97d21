/*
 * Builds the decoder chain of a stream from its dictionary, wrapping the stream once per filter
 * name so the last name listed is outermost. Unknown names, non-name entries and image filters
 * whose maker is missing or returns null become an empty EOFStream over their source. Makers for
 * the four image filters sit in an atomic table that may be changed while other threads look them
 * up.
 */
#include "engine/core/stream/FilterChain.h"

#include <atomic>
#include <cstring>

#include "engine/core/stream/CCITTFaxStream.h"
#include "engine/core/stream/DCTStream.h"
#include "engine/core/stream/FlateStream.h"
#include "engine/core/object/PdfObject.h"
#include "engine/core/stream/SimpleDecoders.h"

namespace {

// The fax and DCT decoders live in this library and are always present;
// the JBIG2 and JPEG 2000 decoders are installed by the rasteriser's side.
// Plugged in by the raster side while other threads may be decoding.
std::atomic<FilterMaker> gMakers[int(PluggedFilter::Count)] = {{makeCCITTFaxFilter}, {makeDCTFilter}, {nullptr}, {nullptr}};

// Real documents stack two or three filters; a longer chain only costs
// memory (each decoder holds its own buffers), so it yields no data.
const int kMaxFilters = 16;

}  // namespace

// Out-of-range values are ignored. The release store pairs with the acquire load in filterMaker.
void setFilterMaker(PluggedFilter which, FilterMaker maker) {
  if (which >= PluggedFilter::CCITTFax && which < PluggedFilter::Count) gMakers[int(which)].store(maker, std::memory_order_release);
}

FilterMaker filterMaker(PluggedFilter which) {
  if (which >= PluggedFilter::CCITTFax && which < PluggedFilter::Count) return gMakers[int(which)].load(std::memory_order_acquire);
  return nullptr;
}

// A value of the wrong type, such as a real for an integer key, also gives the default. The
// looked-up object is released before returning.
int filterParamInt(PdfObject* params, const char* key, int defaultValue) {
  if (!params || !params->isDict()) return defaultValue;
  PdfObject v;
  params->dictLookup(key, &v);
  int result = v.isInt() ? v.intValue() : defaultValue;
  v.release();
  return result;
}

bool filterParamBool(PdfObject* params, const char* key, bool defaultValue) {
  if (!params || !params->isDict()) return defaultValue;
  PdfObject v;
  params->dictLookup(key, &v);
  bool result = v.isBool() ? v.boolValue() : defaultValue;
  v.release();
  return result;
}

// A maker returning null is treated like a missing one.
static Stream* makePlugged(PluggedFilter which, Stream* source, PdfObject* params) {
  FilterMaker maker = filterMaker(which);
  Stream* s = maker ? maker(source, params) : nullptr;
  return s ? s : new EOFStream(source);
}

Stream* Stream::makeFilterStream(const char* name, Stream* source, PdfObject* params) {
  auto is = [name](const char* a, const char* b) {
    return std::strcmp(name, a) == 0 || (b && std::strcmp(name, b) == 0);
  };
  // The lambda compares only after name is known to be non-null. Its second spelling is null for
  // filters without an abbreviation.
  if (!name) return new EOFStream(source);
  if (is("ASCIIHexDecode", "AHx")) return new ASCIIHexStream(source);
  if (is("ASCII85Decode", "A85")) return new ASCII85Stream(source);
  if (is("LZWDecode", "LZW"))
    return new LZWStream(source, filterParamInt(params, "Predictor", 1), filterParamInt(params, "Columns", 1),
                         filterParamInt(params, "Colors", 1), filterParamInt(params, "BitsPerComponent", 8),
                         filterParamInt(params, "EarlyChange", 1));
  if (is("RunLengthDecode", "RL")) return new RunLengthStream(source);
  if (is("FlateDecode", "Fl"))
    return new FlateStream(source, filterParamInt(params, "Predictor", 1), filterParamInt(params, "Columns", 1),
                           filterParamInt(params, "Colors", 1), filterParamInt(params, "BitsPerComponent", 8));
  // Image decoders plug in through setFilterMaker.
  if (is("CCITTFaxDecode", "CCF")) return makePlugged(PluggedFilter::CCITTFax, source, params);
  if (is("DCTDecode", "DCT")) return makePlugged(PluggedFilter::DCT, source, params);
  if (is("JBIG2Decode", nullptr)) return makePlugged(PluggedFilter::JBIG2, source, params);
  if (is("JPXDecode", nullptr)) return makePlugged(PluggedFilter::JPX, source, params);
  return new EOFStream(source);
}

// Filter wins over the abbreviated F, which is read only when Filter is null; DecodeParms and DP
// work the same way. A single name takes the whole parameter object.
Stream* Stream::addFilters(Stream* str, PdfObject* dict) {
  if (!dict || !dict->isDict()) return str;
  PdfObject filter, params;
  dict->dictLookup("Filter", &filter);
  if (filter.isNull()) {
    filter.release();
    dict->dictLookup("F", &filter);
  }
  dict->dictLookup("DecodeParms", &params);
  if (params.isNull()) {
    params.release();
    dict->dictLookup("DP", &params);
  }

  if (filter.isName()) {
    str = makeFilterStream(filter.nameValue(), str, &params);
  } else if (filter.isArray()) {
    int n = filter.arrayCount();
    for (int i = 0; i < n; ++i) {
      // With 20 names, the first 16 are built and an EOFStream goes on top; the other four are
      // never looked at.
      if (i == kMaxFilters) {
        str = new EOFStream(str);
        break;
      }
      PdfObject item, itemParams;
      filter.arrayGet(i, &item);
      // The i-th filter gets the i-th parameter entry only when the parameters are an array too.
      // Otherwise itemParams stays empty and the filter gets defaults.
      if (params.isArray()) params.arrayGet(i, &itemParams);
      // A non-name entry is capped with an empty stream, yet later names are still wrapped over
      // it.
      if (item.isName()) str = makeFilterStream(item.nameValue(), str, &itemParams);
      else str = new EOFStream(str);
      item.release();
      itemParams.release();
    }
  }
  filter.release();
  params.release();
  return str;
}
