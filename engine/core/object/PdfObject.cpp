/*
 * Implements the tagged PDF value. Makers set the tag and payload of a slot, readers and shortcuts
 * check the tag before touching the union, and copyTo, moveTo and release carry the ownership
 * rules. Strings, names and commands are duplicated on copy and freed on release. Arrays,
 * dictionaries and streams are counted: they gain a reference on copy and are deleted when release
 * drops the count to zero. resolve adds fetching of references through the cross-reference table,
 * and dumpTo prints a value as text.
 */
#include "engine/core/object/PdfObject.h"

#include <cstring>
#include <new>

#include "engine/core/stream/Stream.h"
#include "engine/core/object/XrefTable.h"
#include "engine/core/base/GMem.h"
#include "engine/core/base/GString.h"

PdfObject* PdfObject::makeBool(bool b) {
  // Makers never release what the slot held; a caller reusing a filled slot must call release()
  // first.
  tag_ = pdfBool;
  u_.b = b ? 1 : 0;
  return this;
}

PdfObject* PdfObject::makeInt(int32_t i) {
  tag_ = pdfInt;
  u_.i = i;
  return this;
}

PdfObject* PdfObject::makeReal(double r) {
  tag_ = pdfReal;
  u_.r = r;
  return this;
}

PdfObject* PdfObject::makeString(GString* s) {
  tag_ = pdfString;
  u_.s = s;
  return this;
}

// makeName never stores a null pointer: a null name becomes the empty name.
PdfObject* PdfObject::makeName(const char* name) { return adoptName(duplicateCString(name ? name : "")); }

PdfObject* PdfObject::adoptName(char* name) {
  tag_ = pdfName;
  u_.text = name;
  return this;
}

PdfObject* PdfObject::makeNull() {
  tag_ = pdfNull;
  return this;
}

PdfObject* PdfObject::makeArray(XrefTable* xref) {
  // The new array starts with one reference, which this object holds.
  PdfArray* a = new PdfArray(xref);
  tag_ = pdfArray;
  u_.array = a;
  return this;
}

PdfObject* PdfObject::makeDict(XrefTable* xref) {
  PdfDict* d = new PdfDict(xref);
  tag_ = pdfDict;
  u_.dict = d;
  return this;
}

PdfObject* PdfObject::wrapDict(PdfDict* dict) {
  // The extra reference is this object's own; the caller keeps its reference to dict.
  dict->incRef();
  tag_ = pdfDict;
  u_.dict = dict;
  return this;
}

PdfObject* PdfObject::wrapArray(PdfArray* array) {
  array->incRef();
  tag_ = pdfArray;
  u_.array = array;
  return this;
}

PdfObject* PdfObject::makeStream(Stream* stream) {
  // There is no incRef here, unlike wrapDict: the caller's reference passes to this object.
  tag_ = pdfStream;
  u_.stream = stream;
  return this;
}

PdfObject* PdfObject::makeRef(int32_t num, int32_t gen) {
  tag_ = pdfRef;
  u_.ref = PdfRef{num, gen};
  return this;
}

PdfObject* PdfObject::makeCommand(const char* cmd) { return adoptCommand(duplicateCString(cmd ? cmd : "")); }

PdfObject* PdfObject::adoptCommand(char* cmd) {
  tag_ = pdfCommand;
  u_.text = cmd;
  return this;
}

PdfObject* PdfObject::makeError() {
  tag_ = pdfError;
  return this;
}

PdfObject* PdfObject::makeEOF() {
  tag_ = pdfEOF;
  return this;
}

bool PdfObject::isNameEqual(const char* s) const { return tag_ == pdfName && std::strcmp(u_.text, s) == 0; }

bool PdfObject::isCommandEqual(const char* s) const { return tag_ == pdfCommand && std::strcmp(u_.text, s) == 0; }

bool PdfObject::isDictOfType(const char* s) const { return tag_ == pdfDict && u_.dict->hasType(s); }

int PdfObject::arrayCount() const { return tag_ == pdfArray ? u_.array->count() : 0; }

PdfObject* PdfObject::arrayGet(int i, PdfObject* out) const {
  if (tag_ != pdfArray) return out->makeNull();
  return u_.array->fetchItem(i, out);
}

PdfObject* PdfObject::arrayGetRaw(int i, PdfObject* out) const {
  if (tag_ != pdfArray) return out->makeNull();
  return u_.array->rawItem(i, out);
}

void PdfObject::arrayAppend(PdfObject* item) {
  if (tag_ == pdfArray) {
    u_.array->append(item);
  } else {
    // The item is consumed either way: when this is not an array, it is released rather than left
    // to the caller.
    item->release();
  }
}

int PdfObject::dictCount() const { return tag_ == pdfDict ? u_.dict->count() : 0; }

PdfObject* PdfObject::dictLookup(const char* key, PdfObject* out) const {
  if (tag_ != pdfDict) return out->makeNull();
  return u_.dict->lookup(key, out);
}

PdfObject* PdfObject::dictLookupRaw(const char* key, PdfObject* out) const {
  if (tag_ != pdfDict) return out->makeNull();
  return u_.dict->lookupRaw(key, out);
}

const char* PdfObject::dictKeyAt(int i) const { return tag_ == pdfDict ? u_.dict->keyAt(i) : nullptr; }

PdfObject* PdfObject::dictValueAt(int i, PdfObject* out) const {
  if (tag_ != pdfDict) return out->makeNull();
  return u_.dict->valueAt(i, out);
}

PdfObject* PdfObject::dictRawValueAt(int i, PdfObject* out) const {
  if (tag_ != pdfDict) return out->makeNull();
  return u_.dict->rawValueAt(i, out);
}

void PdfObject::dictAppend(const char* key, PdfObject* value) {
  if (tag_ == pdfDict) {
    u_.dict->appendCopy(key, value);
  } else {
    value->release();
  }
}

PdfDict* PdfObject::streamDictValue() const { return tag_ == pdfStream ? u_.stream->streamDict() : nullptr; }

PdfObject* PdfObject::copyTo(PdfObject* out) const {
  switch (tag_) {
    case pdfString:
      out->tag_ = pdfString;
      out->u_.s = GString::clone(u_.s);
      // A failed clone throws std::bad_alloc instead of returning a string object with a null
      // payload.
      if (!out->u_.s) throw std::bad_alloc();
      break;
    case pdfName:
    case pdfCommand:
      out->tag_ = tag_;
      out->u_.text = duplicateCString(u_.text);
      break;
    case pdfArray:
      u_.array->incRef();
      *out = *this;
      break;
    case pdfDict:
      u_.dict->incRef();
      *out = *this;
      break;
    case pdfStream:
      u_.stream->incRef();
      *out = *this;
      break;
    default:
      *out = *this;
      break;
  }
  return out;
}

PdfObject* PdfObject::resolve(XrefTable* xref, PdfObject* out) const {
  // Without an xref, a reference is copied as a reference, not fetched.
  if (tag_ == pdfRef && xref) return xref->fetch(u_.ref.num, u_.ref.gen, out);
  return copyTo(out);
}

void PdfObject::release() {
  switch (tag_) {
    case pdfString:
      delete u_.s;
      break;
    case pdfName:
    case pdfCommand:
      checkedFree(u_.text);
      break;
    case pdfArray:
      // Shared payloads are deleted only when this was the last reference.
      if (u_.array->decRef() == 0) delete u_.array;
      break;
    case pdfDict:
      if (u_.dict->decRef() == 0) delete u_.dict;
      break;
    case pdfStream:
      if (u_.stream->decRef() == 0) delete u_.stream;
      break;
    default:
      break;
  }
  // Resetting to none makes a second release do nothing, since none falls in the default case.
  tag_ = pdfNone;
  u_.ref = PdfRef{0, 0};
}

PdfObject* PdfObject::moveTo(PdfObject* out) {
  *out = *this;
  tag_ = pdfNone;
  u_.ref = PdfRef{0, 0};
  return out;
}

void PdfObject::dumpTo(FILE* f) const {
  switch (tag_) {
    case pdfBool:
      std::fputs(u_.b ? "true" : "false", f);
      break;
    case pdfInt:
      std::fprintf(f, "%d", u_.i);
      break;
    case pdfReal:
      std::fprintf(f, "%g", u_.r);
      break;
    case pdfString:
      std::fputc('(', f);
      // Writes byteLength() bytes as they are, so embedded zero bytes are printed too.
      std::fwrite(u_.s->cString(), 1, static_cast<size_t>(u_.s->byteLength()), f);
      std::fputc(')', f);
      break;
    case pdfName:
      std::fprintf(f, "/%s", u_.text);
      break;
    case pdfNull:
      std::fputs("null", f);
      break;
    case pdfArray: {
      std::fputc('[', f);
      for (int i = 0; i < u_.array->count(); ++i) {
        if (i > 0) std::fputc(' ', f);
        // Items and values are printed in place, so references inside print as num gen R and are
        // not fetched.
        u_.array->itemAt(i)->dumpTo(f);
      }
      std::fputc(']', f);
      break;
    }
    case pdfDict: {
      std::fputs("<<", f);
      for (int i = 0; i < u_.dict->count(); ++i) {
        const char* key = u_.dict->keyAt(i);
        std::fprintf(f, " /%s ", key ? key : "");
        u_.dict->entryValueAt(i)->dumpTo(f);
      }
      std::fputs(" >>", f);
      break;
    }
    case pdfStream:
      std::fputs("<stream>", f);
      break;
    case pdfRef:
      std::fprintf(f, "%d %d R", u_.ref.num, u_.ref.gen);
      break;
    case pdfCommand:
      std::fputs(u_.text, f);
      break;
    case pdfError:
      std::fputs("<error>", f);
      break;
    case pdfEOF:
      std::fputs("<EOF>", f);
      break;
    case pdfNone:
      std::fputs("<none>", f);
      break;
  }
}
