#include <algorithm>
#include <cstring>

#include "engine/core/textmap/CodeToCidMap.h"
#include "engine/core/textmap/EngineSettings.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/textmap/ToUnicodeTable.h"
#include "engine/core/base/GString.h"
#include "engine/graphics/GfxObjectUtil.h"
#include "engine/graphics/font/GfxFont.h"

namespace {

// Range arrays grow in steps of 16 records.
template <typename T>
void growRanges(T*& ranges, int count, int need) {
  int cap = (count + 15) / 16 * 16;
  if (need <= cap) return;
  int newCap = (need + 15) / 16 * 16;
  T* bigger = new T[newCap];
  if (count > 0) std::copy(ranges, ranges + count, bigger);
  delete[] ranges;
  ranges = bigger;
}

}  // namespace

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

  // CMap.
  GString* cmapName = nullptr;
  fontDict->lookup("Encoding", obj.get());
  if (obj->isName()) {
    cmapName = new GString(obj->nameValue());
  } else if (obj->isStream()) {
    ScopedObject n;
    obj->streamDictValue()->lookup("CMapName", n.get());
    if (n->isName()) cmapName = new GString(n->nameValue());
  }
  obj.reset();
  if (!cmapName) return;
  if (!cmapName->compareCStr("Identity") || !cmapName->compareCStr("Identity-H"))
    encodingKind_ = fontEncodingIdentityH;
  else if (!cmapName->compareCStr("Identity-V"))
    encodingKind_ = fontEncodingIdentityV;
  if (theEngineSettings) cmap_ = theEngineSettings->getCodeToCidMap(&collection, cmapName);
  delete cmapName;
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
      while ((hi = str->readByte()) >= 0) {
        int lo = str->readByte();
        if (lo < 0) break;
        if (cidToGidLen_ == cap) {
          if (cap > (1 << 24)) break;  // past any CID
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
  int n = w->arrayCount();
  int i = 0;
  while (i + 1 < n) {
    ScopedObject a, b;
    w->arrayGet(i, a.get());
    w->arrayGet(i + 1, b.get());
    if (a->isInt() && b->isInt()) {
      if (i + 2 >= n) {
        i += 1;
        continue;
      }
      ScopedObject c;
      w->arrayGet(i + 2, c.get());
      if (c->isNumber()) {
        growRanges(widths_, widthCount_, widthCount_ + 1);
        widths_[widthCount_++] = WidthRange{a->intValue(), b->intValue(), c->numberValue() * 0.001};
      }
      i += 3;
    } else if (a->isInt() && b->isArray()) {
      int m = b->arrayCount();
      growRanges(widths_, widthCount_, widthCount_ + m);
      int32_t cid = a->intValue();
      for (int j = 0; j < m; ++j) {
        ScopedObject v;
        b->arrayGet(j, v.get());
        if (!v->isNumber()) continue;
        widths_[widthCount_++] = WidthRange{cid, cid, v->numberValue() * 0.001};
        if (cid < INT32_MAX) ++cid;
      }
      i += 2;
    } else {
      i += 1;
    }
  }
  std::stable_sort(widths_, widths_ + widthCount_,
                   [](const WidthRange& x, const WidthRange& y) { return x.first < y.first; });
}

void GfxCIDFont::readVerticalWidths(PdfDict* desc) {
  ScopedObject w;
  desc->lookup("W2", w.get());
  if (!w->isArray()) return;
  int n = w->arrayCount();
  int i = 0;
  while (i + 1 < n) {
    ScopedObject a, b;
    w->arrayGet(i, a.get());
    w->arrayGet(i + 1, b.get());
    if (a->isInt() && b->isInt()) {
      if (i + 4 >= n) {
        i += 1;
        continue;
      }
      ScopedObject c, d, e;
      w->arrayGet(i + 2, c.get());
      w->arrayGet(i + 3, d.get());
      w->arrayGet(i + 4, e.get());
      if (c->isNumber() && d->isNumber() && e->isNumber()) {
        growRanges(vWidths_, vWidthCount_, vWidthCount_ + 1);
        vWidths_[vWidthCount_++] = VerticalRange{a->intValue(), b->intValue(), c->numberValue() * 0.001,
                                                 d->numberValue() * 0.001, e->numberValue() * 0.001};
      }
      i += 5;
    } else if (a->isInt() && b->isArray()) {
      int m = b->arrayCount();
      growRanges(vWidths_, vWidthCount_, vWidthCount_ + m / 3 + 1);
      int32_t cid = a->intValue();
      for (int j = 0; j + 2 < m; j += 3) {
        ScopedObject c, d, e;
        b->arrayGet(j, c.get());
        b->arrayGet(j + 1, d.get());
        b->arrayGet(j + 2, e.get());
        if (!c->isNumber() || !d->isNumber() || !e->isNumber()) continue;
        vWidths_[vWidthCount_++] = VerticalRange{cid, cid, c->numberValue() * 0.001, d->numberValue() * 0.001,
                                                 e->numberValue() * 0.001};
        if (cid < INT32_MAX) ++cid;
      }
      i += 2;
    } else {
      i += 1;
    }
  }
  std::stable_sort(vWidths_, vWidths_ + vWidthCount_,
                   [](const VerticalRange& x, const VerticalRange& y) { return x.first < y.first; });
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
      *dy = defaultVAdvance_;
      *originX = defaultWidth_ * 0.5;
      *originY = defaultVOriginY_;
    }
  }
  return n;
}
