/*
 * Turns PDF font dictionaries into font objects and reads their font programs. createFromDict
 * picks the font class from Subtype. A class constructor then calls readFontDescriptor, which sets
 * flags and metrics and decides which embedded program stream to use and what kind of program it
 * is. The embedded program, or an external file found by name, is later read into a new[] buffer
 * under a byte bound. FontDictionary builds one font for each entry of a resource Font dictionary,
 * taking shared fonts from a FontCache when the entry has a lasting identity, and finds them by
 * tag.
 */
#include "engine/graphics/font/GfxFont.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "engine/core/textmap/EngineSettings.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/textmap/ToUnicodeTable.h"
#include "engine/core/object/XrefTable.h"
#include "engine/core/base/GString.h"
#include "engine/graphics/GfxObjectUtil.h"
#include "engine/graphics/font/FontCache.h"

// ------------------------------------------------------------------- base

GfxFont::GfxFont(const char* tag, int idNum, int idGen, GString* name, int type)
    : tag_(new GString(tag)), idNum_(idNum), idGen_(idGen), name_(name), baseName_(name), type_(type) {}

// The constructor sets baseName_ to the same pointer as name_, so baseName_ is deleted separately
// only when the two have been made to differ; otherwise it would be freed twice.
GfxFont::~GfxFont() {
  delete tag_;
  if (baseName_ != name_) delete baseName_;
  delete name_;
  delete embeddedName_;
  delete externalFile_;
}

// The BaseFont name, which may be null, passes to the new font, which deletes it. Type0 becomes a
// CID font. Any other or missing Subtype becomes an 8-bit font, with MMType1 read as Type1 and
// anything unknown as fontProgramUnknown.
GfxFont* GfxFont::createFromDict(XrefTable* xref, const char* tag, int idNum, int idGen, PdfDict* fontDict) {
  GString* name = nullptr;
  {
    ScopedObject obj;
    fontDict->lookup("BaseFont", obj.get());
    if (obj->isName()) name = new GString(obj->nameValue());
  }
  ScopedObject subtype;
  fontDict->lookup("Subtype", subtype.get());
  const char* st = subtype->isName() ? subtype->nameValue() : "";
  if (!strcmp(st, "Type0")) return new GfxCIDFont(xref, tag, idNum, idGen, name, fontDict);
  int type = fontProgramUnknown;
  if (!strcmp(st, "Type1") || !strcmp(st, "MMType1"))
    type = fontProgramType1;
  else if (!strcmp(st, "Type1C"))
    type = fontProgramType1C;
  else if (!strcmp(st, "Type3"))
    type = fontProgramType3;
  else if (!strcmp(st, "TrueType"))
    type = fontProgramTrueType;
  return new Gfx8BitFont(xref, tag, idNum, idGen, name, type, fontDict);
}

void GfxFont::readFontDescriptor(XrefTable* xref, PdfDict* fontDict) {
  // embeddedRef_ num -1 means no embedded program; it stays so when no descriptor is found.
  missingWidth_ = 0;
  flags_ = fontFlagSerif;
  embeddedRef_ = PdfRef{-1, -1};
  ScopedObject descObj;
  fontDict->lookup("FontDescriptor", descObj.get());
  if (!descObj->isDict()) return;
  PdfDict* desc = descObj->dictValue();
  ScopedObject obj;
  desc->lookup("Flags", obj.get());
  if (obj->isInt()) flags_ = obj->intValue();
  obj.reset();
  desc->lookup("FontName", obj.get());
  if (obj->isName()) {
    delete embeddedName_;
    embeddedName_ = new GString(obj->nameValue());
  }
  obj.reset();
  // lookupRaw keeps the reference itself, since only the reference is stored and the stream is
  // fetched later.
  desc->lookupRaw("FontFile", obj.get());
  if (obj->isRef()) {
    embeddedRef_ = obj->refValue();
    type_ = fontProgramType1;
  }
  obj.reset();
  // FontFile, then FontFile2, then FontFile3: the first one that gives a reference wins, since
  // each later step runs only while num is still negative.
  if (embeddedRef_.num < 0) {
    desc->lookupRaw("FontFile2", obj.get());
    if (obj->isRef()) {
      embeddedRef_ = obj->refValue();
      if (type_ != fontProgramTrueType && type_ != fontProgramCIDType2)
        type_ = type_ == fontProgramCIDType0 ? fontProgramCIDType2 : fontProgramTrueType;
    }
    obj.reset();
  }
  if (embeddedRef_.num < 0) {
    desc->lookupRaw("FontFile3", obj.get());
    if (obj->isRef()) {
      // FontFile3 must be resolved because its program kind lies in the stream's own Subtype.
      ScopedObject stream;
      obj->resolve(xref, stream.get());
      if (stream->isStream()) {
        ScopedObject sub;
        stream->streamDictValue()->lookup("Subtype", sub.get());
        const char* st = sub->isName() ? sub->nameValue() : "";
        bool known = true;
        if (!strcmp(st, "Type1")) {
          type_ = fontProgramType1;
        } else if (!strcmp(st, "Type1C")) {
          if (type_ != fontProgramCIDType0) type_ = fontProgramType1C;
        } else if (!strcmp(st, "TrueType")) {
          type_ = fontProgramTrueType;
        } else if (!strcmp(st, "CIDFontType0C")) {
          type_ = fontProgramCIDType0C;
        } else if (!strcmp(st, "OpenType")) {
          // OpenType refines the type already chosen; any type not listed stays as it is.
          switch (type_) {
            case fontProgramTrueType: type_ = fontProgramTrueTypeOT; break;
            case fontProgramType1: type_ = fontProgramType1COT; break;
            case fontProgramCIDType0: type_ = fontProgramCIDType0COT; break;
            case fontProgramCIDType2: type_ = fontProgramCIDType2OT; break;
            default: break;
          }
        } else {
          known = false;
        }
        // An unknown FontFile3 Subtype leaves the font with no embedded program.
        if (known) embeddedRef_ = obj->refValue();
      }
    }
    obj.reset();
  }
  desc->lookup("MissingWidth", obj.get());
  if (obj->isNumber()) missingWidth_ = obj->numberValue();
  obj.reset();
  desc->lookup("Ascent", obj.get());
  if (obj->isNumber()) {
    double a = 0.001 * obj->numberValue();
    // A zero value keeps the ascent set before this call.
    if (a != 0) ascent_ = a;
  }
  obj.reset();
  desc->lookup("Descent", obj.get());
  if (obj->isNumber()) {
    double d = 0.001 * obj->numberValue();
    if (d != 0) descent_ = d;
    // A positive descent is negated, so Descent 200 gives -0.2.
    if (descent_ > 0) descent_ = -descent_;
  }
  obj.reset();
  desc->lookup("FontBBox", obj.get());
  if (obj->isArray()) {
    for (int i = 0; i < 4 && i < obj->arrayCount(); ++i) {
      ScopedObject item;
      obj->arrayGet(i, item.get());
      // Up to four numbers are read; a non-number entry leaves that corner unchanged.
      if (item->isNumber()) fontBBox_[i] = 0.001 * item->numberValue();
    }
  }
}

void GfxFont::findExternalFontFile() {
  // Without a name or settings, the previous external file is kept.
  if (name_ && theEngineSettings) {
    delete externalFile_;
    externalFile_ = theEngineSettings->findFontFile(name_);
  }
}

// With a table given, the ToUnicode text is merged into that table and the table is returned;
// otherwise a new table is parsed. A missing stream gives null even when a table was given.
ToUnicodeTable* GfxFont::readToUnicode(PdfDict* fontDict, int bits, ToUnicodeTable* table) {
  ScopedObject obj;
  fontDict->lookup("ToUnicode", obj.get());
  if (!obj->isStream()) return nullptr;
  Stream* str = obj->streamValue();
  GString text;
  str->rewind();
  uint8_t buf[4096];
  int n;
  while ((n = str->readBlock(buf, sizeof buf)) > 0) text.appendBytes(reinterpret_cast<const char*>(buf), n);
  str->finish();
  if (table) {
    table->mergeCMapText(&text, bits);
    return table;
  }
  return ToUnicodeTable::parseCMapText(&text, bits);
}

namespace {

// Reads a whole stream. The buffer starts at the size the dictionary gives
// (a hint, bounded) or 64 KiB and doubles as it fills, as fixed steps made
// megabyte programs quadratic; one that ends well short of its size is
// trimmed, as a program may be kept a while for the raster device. Null
// when memory runs out, or (with *tooLarge set) when the stream decodes to
// more than maxBytes: nothing past them is decoded.
uint8_t* readWholeStream(Stream* str, int64_t sizeHint, int64_t maxBytes, int* len, bool* tooLarge) {
  // The result length is an int, so no bound above INT32_MAX can be kept.
  if (maxBytes > INT32_MAX) maxBytes = INT32_MAX;
  if (sizeHint > maxBytes) sizeHint = maxBytes;
  // With no hint, the first buffer is 64 KiB or maxBytes if that is smaller, and at least 1 byte.
  int64_t size = 0, cap = sizeHint > 0 ? sizeHint : std::max<int64_t>(1, std::min<int64_t>(64 * 1024, maxBytes));
  std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[(size_t)cap]);
  if (!buf) return nullptr;
  str->rewind();
  for (;;) {
    if (size == cap) {
      if (cap >= INT32_MAX) break;
      // A full buffer may hold the whole stream (the hint was right).
      uint8_t probe[4096];
      // A read of nothing here means the stream ended exactly at capacity, so no growth is needed.
      int n = str->readBlock(probe, (int)sizeof probe);
      if (n <= 0) break;
      // Bytes past maxBytes are never copied: the read stops and the caller learns why through
      // tooLarge.
      if (n > maxBytes - size) {
        str->finish();
        *len = 0;
        if (tooLarge) *tooLarge = true;
        return nullptr;
      }
      // The buffer doubles, or grows just enough for the probe, within maxBytes: a full 64 KiB
      // buffer with a 4096-byte probe grows to 128 KiB.
      int64_t grown = cap * 2 > size + n ? cap * 2 : size + n;
      if (grown > maxBytes) grown = maxBytes;
      std::unique_ptr<uint8_t[]> bigger(new (std::nothrow) uint8_t[(size_t)grown]);
      if (!bigger) {
        str->finish();
        return nullptr;
      }
      memcpy(bigger.get(), buf.get(), (size_t)size);
      buf.swap(bigger);
      cap = grown;
      if (n > cap - size) n = (int)(cap - size);  // at the 2 GiB bound only
      memcpy(buf.get() + size, probe, (size_t)n);
      size += n;
      continue;
    }
    int n = str->readBlock(buf.get() + size, (int)(cap - size));
    if (n <= 0) break;
    size += n;
  }
  str->finish();
  *len = (int)size;
  // Slack of more than 4096 bytes is trimmed: 70 KiB read into 128 KiB is copied to exactly 70
  // KiB. If that copy cannot be allocated, the larger buffer is returned.
  if (cap - size > 4096) {
    if (uint8_t* exact = new (std::nothrow) uint8_t[size > 0 ? (size_t)size : 1]) {
      memcpy(exact, buf.get(), (size_t)size);
      return exact;
    }
  }
  return buf.release();
}

// The decoded size a font program's dictionary announces (the three parts
// of a Type 1 program, the length of a TrueType one), 0 when it gives none;
// only a starting size, so a wrong one costs a copy; a large one is not
// believed.
int64_t programSizeHint(PdfDict* dict) {
  if (!dict) return 0;
  // Lengths of 1000, 20000 and 532 give 21532. A key that is neither absent nor a non-negative int
  // makes the whole hint 0.
  int64_t total = 0;
  for (const char* key : {"Length1", "Length2", "Length3"}) {
    ScopedObject v;
    dict->lookup(key, v.get());
    if (v->isInt() && v->intValue() >= 0) total += v->intValue();
    else if (!v->isNull()) return 0;
  }
  return total <= (int64_t(16) << 20) ? total : 0;
}

}  // namespace

uint8_t* GfxFont::readEmbeddedFontFile(XrefTable* xref, int* len) {
  return readEmbeddedFontFile(xref, len, INT32_MAX, nullptr);
}

Stream* GfxFont::fetchEmbeddedStream(XrefTable* xref, PdfObject* obj) {
  // obj keeps the fetched stream alive while the caller reads it through the returned pointer.
  if (embeddedRef_.num < 0) return nullptr;
  xref->fetch(embeddedRef_.num, embeddedRef_.gen, obj);
  if (obj->isStream()) return obj->streamValue();
  // A reference that is not a stream is dropped, so later calls return null without fetching it
  // again.
  embeddedRef_.num = -1;
  return nullptr;
}

uint8_t* GfxFont::readEmbeddedFontFile(XrefTable* xref, int* len, int64_t maxBytes, bool* tooLarge) {
  *len = 0;
  if (tooLarge) *tooLarge = false;
  ScopedObject obj;
  Stream* str = fetchEmbeddedStream(xref, obj.get());
  if (!str) return nullptr;
  BaseStream* root = str->rootStream();
  // The bound follows the stored size: 100 KiB stored allows 6.4 MiB decoded.
  maxBytes = std::min(maxBytes, plausibleProgramBytes(root ? root->storedLength() : -1));
  return readWholeStream(str, programSizeHint(str->streamDict()), maxBytes, len, tooLarge);
}

uint8_t* GfxFont::readEmbeddedFontPrefix(XrefTable* xref, int* len, int64_t maxBytes, bool* whole) {
  *len = 0;
  *whole = false;
  ScopedObject obj;
  Stream* str = fetchEmbeddedStream(xref, obj.get());
  if (!str) return nullptr;
  // Capped at INT32_MAX - 1, so maxBytes + 1 still fits the int read lengths.
  maxBytes = std::max<int64_t>(0, std::min<int64_t>(maxBytes, INT32_MAX - 1));
  std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[(size_t)maxBytes + 1]);
  if (!buf) return nullptr;
  str->rewind();
  // One byte past the bound tells whether the stream ends there.
  int64_t size = 0;
  // With maxBytes 1000 and a 1500-byte stream, 1001 bytes are read; whole is then false and len is
  // 1000.
  while (size <= maxBytes) {
    const int n = str->readBlock(buf.get() + size, (int)(maxBytes + 1 - size));
    if (n <= 0) break;
    size += n;
  }
  str->finish();
  *whole = size <= maxBytes;
  *len = (int)std::min(size, maxBytes);
  // A whole program may be kept a while for the raster device: at its size,
  // not the bound's.
  if (*whole && maxBytes + 1 - size > 4096) {
    if (uint8_t* exact = new (std::nothrow) uint8_t[size > 0 ? (size_t)size : 1]) {
      memcpy(exact, buf.get(), (size_t)size);
      return exact;
    }
  }
  return buf.release();
}

// -1 when there is no embedded stream or no root stream to measure.
int64_t GfxFont::embeddedFontStoredLength(XrefTable* xref) {
  ScopedObject obj;
  Stream* str = fetchEmbeddedStream(xref, obj.get());
  BaseStream* root = str ? str->rootStream() : nullptr;
  return root ? root->storedLength() : -1;
}

int64_t GfxFont::plausibleProgramBytes(int64_t stored) {
  if (stored < 0) return INT64_MAX;
  constexpr int64_t least = int64_t(4) << 20;
  // 64 times the stored size, at least 4 MiB: 10 KiB stored still allows 4 MiB. Sizes that would
  // overflow give no bound.
  return stored > (INT64_MAX / 64) ? INT64_MAX : std::max(least, 64 * stored);
}

uint8_t* GfxFont::readExternalFontFile(int* len) { return readExternalFontFile(len, INT32_MAX - 1, nullptr); }

uint8_t* GfxFont::readExternalFontFile(int* len, int64_t maxBytes, bool* tooLarge) {
  *len = 0;
  if (tooLarge) *tooLarge = false;
  if (!externalFile_) return nullptr;
  FILE* f = fopen(externalFile_->cString(), "rb");
  if (!f) return nullptr;
  uint8_t* buf = nullptr;
  if (fseek(f, 0, SEEK_END) == 0) {
    long size = ftell(f);
    // tooLarge reports an oversize file even though nothing is read.
    if (size > maxBytes && tooLarge) *tooLarge = true;
    if (size >= 0 && size < INT32_MAX && size <= maxBytes && fseek(f, 0, SEEK_SET) == 0) {
      buf = new uint8_t[size > 0 ? size : 1];
      // len is the byte count actually read, which may be less than the file size.
      size_t got = fread(buf, 1, (size_t)size, f);
      *len = (int)got;
    }
  }
  fclose(f);
  return buf;
}

// -------------------------------------------------------- font dictionary

FontDictionary::FontDictionary(XrefTable* xref, const PdfRef* fontDictRef, PdfDict* fontDict, FontCache* cache) {
  // Both arrays get at least one slot, so an empty dictionary still has arrays to delete.
  count_ = fontDict->count();
  fonts_ = new GfxFont*[count_ > 0 ? count_ : 1];
  owned_ = new bool[count_ > 0 ? count_ : 1];
  for (int i = 0; i < count_; ++i) {
    fonts_[i] = nullptr;
    owned_[i] = true;
    const char* key = fontDict->keyAt(i);
    ScopedObject raw;
    fontDict->rawValueAt(i, raw.get());
    int num, gen;
    // Fonts of a direct dictionary inside a referenced Font dictionary have
    // a document-wide identity too.
    bool lasting = true;
    if (raw->isRef()) {
      num = raw->refNumber();
      gen = raw->refGeneration();
    } else {
      // A direct font is numbered by its index. Its generation comes from the Font dictionary's
      // object: at object 12, the third entry gets 2 and 100012.
      num = i;
      gen = fontDictRef ? fontDictRef->num + 100000 : 999999;
      // Inside a direct Font dictionary the identity is not document-wide, so the font is built
      // here and owned rather than cached.
      lasting = fontDictRef != nullptr;
    }
    ScopedObject obj;
    raw->resolve(xref, obj.get());
    // Entries that are not dictionaries stay null.
    if (!obj->isDict()) continue;
    if (cache && lasting) {
      fonts_[i] = cache->get(xref, key, num, gen, obj->dictValue());
      // Cached fonts belong to the cache and are not deleted here.
      owned_[i] = false;
      continue;
    }
    GfxFont* font = GfxFont::createFromDict(xref, key, num, gen, obj->dictValue());
    // A font that failed to build is dropped, so find never returns it.
    if (font && !font->isOk()) {
      delete font;
      font = nullptr;
    }
    fonts_[i] = font;
  }
}

FontDictionary::~FontDictionary() {
  for (int i = 0; i < count_; ++i)
    if (owned_[i]) delete fonts_[i];
  delete[] fonts_;
  delete[] owned_;
}

GfxFont* FontDictionary::find(const char* tag) const {
  // Linear scan; with duplicate tags the first non-null match wins.
  for (int i = 0; i < count_; ++i)
    if (fonts_[i] && !fonts_[i]->tag()->compareCStr(tag)) return fonts_[i];
  return nullptr;
}
