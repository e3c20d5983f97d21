#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/textmap/CodeToCidMap.h"
#include "engine/core/textmap/EngineSettings.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/textmap/ToUnicodeTable.h"
#include "engine/core/base/GString.h"
#include "engine/graphics/GfxObjectUtil.h"
#include "engine/graphics/font/GfxFont.h"

namespace {

// Range arrays hold 16 records, then a power of two: the room for count
// records follows from count alone, and a W array of many ranges is read
// in time proportional to its length.
int64_t rangeRoom(int64_t n) {
  int64_t room = 16;
  while (room < n) room *= 2;
  return room;
}

template <typename T>
void growRanges(T*& ranges, int count, int need) {
  if (ranges && need <= rangeRoom(count)) return;
  T* bigger = new T[(size_t)rangeRoom(need)];
  if (count > 0) std::copy(ranges, ranges + count, bigger);
  delete[] ranges;
  ranges = bigger;
}

// K numbers of arr from item at, in thousandths; false when one is not a
// number.
template <int K>
bool readMetricNumbers(PdfObject* arr, int at, double* v) {
  bool ok = true;
  for (int k = 0; k < K; ++k) {
    ScopedObject item;
    arr->arrayGet(at + k, item.get());
    if (item->isNumber())
      v[k] = item->numberValue() * 0.001;
    else
      ok = false;
  }
  return ok;
}

// The ranges of a W (K = 1) or W2 (K = 3) array, sorted by first CID:
// "first last v1..vK" gives all CIDs of a range the same metrics, "first
// [v1..vK v1..vK ...]" consecutive CIDs their own. An item that starts
// neither form is skipped; make builds a range from first, last and the K
// values.
template <int K, typename T, typename Make>
void readMetricRanges(PdfObject* w, T*& ranges, int& count, Make make) {
  const int n = w->arrayCount();
  int i = 0;
  while (i + 1 < n) {
    ScopedObject a, b;
    w->arrayGet(i, a.get());
    w->arrayGet(i + 1, b.get());
    if (a->isInt() && b->isInt()) {
      if (i + 1 + K >= n) {
        i += 1;
        continue;
      }
      double v[K];
      if (readMetricNumbers<K>(w, i + 2, v)) {
        growRanges(ranges, count, count + 1);
        ranges[count++] = make(a->intValue(), b->intValue(), v);
      }
      i += 2 + K;
    } else if (a->isInt() && b->isArray()) {
      const int m = b->arrayCount();
      growRanges(ranges, count, count + (m + K - 1) / K);
      int32_t cid = a->intValue();
      for (int j = 0; j + K - 1 < m; j += K) {
        double v[K];
        if (!readMetricNumbers<K>(b.get(), j, v)) continue;
        ranges[count++] = make(cid, cid, v);
        if (cid < INT32_MAX) ++cid;
      }
      i += 2;
    } else {
      i += 1;
    }
  }
  std::stable_sort(ranges, ranges + count, [](const T& x, const T& y) { return x.first < y.first; });
}

}  // namespace

namespace {

// Embedded CMaps larger than this are not read (Adobe's largest CMap files
// are under 1 MB).
constexpr size_t kMaxEmbeddedCMapBytes = 8u << 20;
// UseCMap streams that name further streams: chains deeper than this stop.
constexpr int kMaxUseCMapDepth = 8;
// One entry a CID.
constexpr int kMaxCidToGidEntries = 65536;

}  // namespace

// The map of an embedded CMap stream: its own text over the map its
// UseCMap names (an installed map) or holds (another stream). Null when the
// stream is too large or yields nothing.
CodeToCidMap* GfxCIDFont::parseEmbeddedCMap(PdfObject* streamObj, const GString* collection, int depth) {
  PdfDict* dict = streamObj->streamDictValue();
  ScopedObject obj;
  dict->lookup("CMapName", obj.get());
  GString name(obj->isName() ? obj->nameValue() : "(embedded)");
  obj.reset();

  CodeToCidMap* base = nullptr;
  dict->lookup("UseCMap", obj.get());
  if (obj->isName()) {
    GString usedName(obj->nameValue());
    if (theEngineSettings) base = theEngineSettings->getCodeToCidMap(collection, &usedName);
  } else if (obj->isStream() && depth < kMaxUseCMapDepth) {
    base = parseEmbeddedCMap(obj.get(), collection, depth + 1);
  }
  obj.reset();

  std::vector<uint8_t> data;
  Stream* str = streamObj->streamValue();
  str->rewind();
  uint8_t block[4096];
  bool tooLarge = false;
  for (int n; (n = str->readBlock(block, (int)sizeof block)) > 0;) {
    if (data.size() + (size_t)n > kMaxEmbeddedCMapBytes) {
      tooLarge = true;
      break;
    }
    data.insert(data.end(), block, block + n);
  }
  str->finish();
  CodeToCidMap* map = nullptr;
  if (!tooLarge) map = CodeToCidMap::parseBytes(nullptr, collection, &name, data.data(), data.size(), base);
  if (base) base->release();
  return map;
}

GfxCIDFont::GfxCIDFont(XrefTable* xref, const char* tag, int idNum, int idGen, GString* name, PdfDict* fontDict)
    : GfxFont(tag, idNum, idGen, name, fontProgramUnknown) {
  ascent_ = 0.95;
  descent_ = -0.35;

  ScopedObject descendants;
  fontDict->lookup("DescendantFonts", descendants.get());
  if (!descendants->isArray() || descendants->arrayCount() < 1) return;
  ScopedObject descObj;
  descendants->arrayGet(0, descObj.get());
  if (!descObj->isDict()) return;
  PdfDict* desc = descObj->dictValue();

  ScopedObject obj;
  desc->lookup("Subtype", obj.get());
  if (obj->isNameEqual("CIDFontType0"))
    type_ = fontProgramCIDType0;
  else if (obj->isNameEqual("CIDFontType2"))
    type_ = fontProgramCIDType2;
  else
    return;
  obj.reset();

  readFontDescriptor(xref, desc);
  findExternalFontFile();

  // Character collection.
  desc->lookup("CIDSystemInfo", obj.get());
  if (!obj->isDict()) return;
  ScopedObject registry, ordering;
  obj->dictLookup("Registry", registry.get());
  obj->dictLookup("Ordering", ordering.get());
  if (!registry->isString() || !ordering->isString()) return;
  GString collection(*registry->stringValue());
  collection.appendChar('-');
  collection.appendString(ordering->stringValue());
  obj.reset();

  toUnicode_ = readToUnicode(fontDict, 16, nullptr);
  bool sharedTable = false;
  if (!toUnicode_ && collection.compareCStr("Adobe-Identity") && collection.compareCStr("Adobe-UCS") &&
      theEngineSettings) {
    toUnicode_ = theEngineSettings->getCIDToUnicode(&collection);
    sharedTable = toUnicode_ != nullptr;
  }

  if (name_ && theEngineSettings) {
    if (ToUnicodeTable* utu = theEngineSettings->getUnicodeToUnicode(name_)) {
      if (toUnicode_) {
        // The collection's table is shared through the settings' cache:
        // remap a copy of it.
        if (sharedTable) {
          ToUnicodeTable* own = toUnicode_->copy();
          toUnicode_->release();
          toUnicode_ = own;
        }
        for (uint32_t cid = 0; cid < toUnicode_->directLength(); ++cid) {
          uint32_t u[ToUnicodeTable::maxValues];
          if (toUnicode_->lookup(cid, u, ToUnicodeTable::maxValues) < 1) continue;
          uint32_t v[ToUnicodeTable::maxValues];
          int nv = utu->lookup(u[0], v, ToUnicodeTable::maxValues);
          if (nv > 0) toUnicode_->setMapping(cid, v, nv);
        }
        utu->release();
      } else {
        toUnicode_ = utu;
      }
    }
  }

  // CMap: an installed one by name, or an embedded stream. A stream named
  // Identity-H or Identity-V is that map; any other is parsed, and only
  // when it yields nothing is its name looked up.
  fontDict->lookup("Encoding", obj.get());
  GString* cmapName = nullptr;
  if (obj->isName()) {
    cmapName = new GString(obj->nameValue());
  } else if (obj->isStream()) {
    ScopedObject n;
    obj->streamDictValue()->lookup("CMapName", n.get());
    if (n->isName()) cmapName = new GString(n->nameValue());
    const bool identity = cmapName && (!cmapName->compareCStr("Identity") || !cmapName->compareCStr("Identity-H") ||
                                       !cmapName->compareCStr("Identity-V"));
    if (!identity) cmap_ = parseEmbeddedCMap(obj.get(), &collection, 0);
  }
  obj.reset();
  if (cmapName) {
    if (!cmapName->compareCStr("Identity") || !cmapName->compareCStr("Identity-H"))
      encodingKind_ = fontEncodingIdentityH;
    else if (!cmapName->compareCStr("Identity-V"))
      encodingKind_ = fontEncodingIdentityV;
    if (!cmap_ && theEngineSettings) cmap_ = theEngineSettings->getCodeToCidMap(&collection, cmapName);
    delete cmapName;
  }
  if (!cmap_) return;

  // CID to glyph index.
  if (type_ == fontProgramCIDType2) {
    desc->lookup("CIDToGIDMap", obj.get());
    if (obj->isStream()) {
      Stream* str = obj->streamValue();
      int cap = 64;
      cidToGid_ = new uint16_t[cap];
      str->rewind();
      int hi;
      // CIDs end at 65535: the rest of the stream maps none (a stream
      // that decodes to far more is not read on).
      while (cidToGidLen_ < kMaxCidToGidEntries && (hi = str->readByte()) >= 0) {
        int lo = str->readByte();
        if (lo < 0) break;
        if (cidToGidLen_ == cap) {
          uint16_t* bigger = new uint16_t[cap * 2];
          memcpy(bigger, cidToGid_, cap * sizeof(uint16_t));
          delete[] cidToGid_;
          cidToGid_ = bigger;
          cap *= 2;
        }
        cidToGid_[cidToGidLen_++] = (uint16_t)((hi << 8) | lo);
      }
      str->finish();
    }
    obj.reset();
  }

  desc->lookup("DW", obj.get());
  if (obj->isInt()) defaultWidth_ = obj->intValue() * 0.001;
  obj.reset();
  readWidths(desc);

  desc->lookup("DW2", obj.get());
  if (obj->isArray() && obj->arrayCount() == 2) {
    ScopedObject a, b;
    obj->arrayGet(0, a.get());
    obj->arrayGet(1, b.get());
    if (a->isNumber()) defaultVOriginY_ = a->numberValue() * 0.001;
    if (b->isNumber()) defaultVAdvance_ = b->numberValue() * 0.001;
  }
  obj.reset();
  readVerticalWidths(desc);

  ok_ = true;
}

void GfxCIDFont::readWidths(PdfDict* desc) {
  ScopedObject w;
  desc->lookup("W", w.get());
  if (!w->isArray()) return;
  readMetricRanges<1>(w.get(), widths_, widthCount_,
                      [](int32_t first, int32_t last, const double* v) { return WidthRange{first, last, v[0]}; });
}

void GfxCIDFont::readVerticalWidths(PdfDict* desc) {
  ScopedObject w;
  desc->lookup("W2", w.get());
  if (!w->isArray()) return;
  readMetricRanges<3>(w.get(), vWidths_, vWidthCount_, [](int32_t first, int32_t last, const double* v) {
    return VerticalRange{first, last, v[0], v[1], v[2]};
  });
}

GfxCIDFont::~GfxCIDFont() {
  if (cmap_) cmap_->release();
  if (toUnicode_) toUnicode_->release();
  delete[] widths_;
  delete[] vWidths_;
  delete[] cidToGid_;
}

int GfxCIDFont::writingMode() const { return cmap_ ? cmap_->writingMode() : 0; }

ToUnicodeTable* GfxCIDFont::toUnicodeTableRef() const {
  if (toUnicode_) toUnicode_->addRef();
  return toUnicode_;
}

const GString* GfxCIDFont::collectionName() const { return cmap_ ? cmap_->collection() : nullptr; }

namespace {

// The range holding cid by bisection over ranges sorted by first CID.
template <typename T>
const T* findRange(const T* ranges, int count, int32_t cid) {
  if (count == 0 || cid < ranges[0].first) return nullptr;
  int lo = 0, hi = count;
  while (hi - lo > 1) {
    int mid = (lo + hi) / 2;
    if (ranges[mid].first > cid)
      hi = mid;
    else
      lo = mid;
  }
  return ranges[lo].last >= cid ? &ranges[lo] : nullptr;
}

}  // namespace

int GfxCIDFont::nextChar(const uint8_t* s, int len, int* code, uint32_t* u, int uSize, int* uLen, double* dx,
                         double* dy, double* originX, double* originY) const {
  if (len < 1) return 0;
  if (!cmap_) {
    *code = 0;
    *uLen = 0;
    *dx = *dy = *originX = *originY = 0;
    return 1;
  }
  // An Identity map reads two bytes; a lone trailing byte is no character.
  if (cmap_->isIdentity() && len < 2) return 0;
  int n = 0;
  uint32_t cid = cmap_->lookup(s, len, &n);
  if (n < 1) n = 1;
  if (n > len) n = len;
  *code = (int)cid;
  *uLen = toUnicode_ ? toUnicode_->lookup(cid, u, uSize) : 0;
  int32_t c = (int32_t)cid;
  if (cmap_->writingMode() == 0) {
    const WidthRange* r = findRange(widths_, widthCount_, c);
    *dx = r ? r->width : defaultWidth_;
    *dy = *originX = *originY = 0;
  } else {
    const VerticalRange* r = findRange(vWidths_, vWidthCount_, c);
    *dx = 0;
    if (r) {
      *dy = r->advance;
      *originX = r->originX;
      *originY = r->originY;
    } else {
      // The default position vector's x is half the glyph's own width.
      const WidthRange* h = findRange(widths_, widthCount_, c);
      *dy = defaultVAdvance_;
      *originX = (h ? h->width : defaultWidth_) * 0.5;
      *originY = defaultVOriginY_;
    }
  }
  return n;
}
