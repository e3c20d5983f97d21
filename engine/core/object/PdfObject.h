// PDF values. A PdfObject is a small tagged value passed by value into
// caller-supplied slots; it has no destructor: whoever fills one calls
// release(). Strings, names and commands belong to one object; arrays,
// dictionaries and streams are shared and reference-counted.
#pragma once

#include <cstdint>
#include <cstdio>

class GString;
class Stream;
class XrefTable;
class PdfArray;
class PdfDict;

enum PdfObjectTag : int32_t {
  pdfBool = 0,
  pdfInt = 1,
  pdfReal = 2,
  pdfString = 3,
  pdfName = 4,
  pdfNull = 5,
  pdfArray = 6,
  pdfDict = 7,
  pdfStream = 8,
  pdfRef = 9,
  pdfCommand = 10,
  pdfError = 11,
  pdfEOF = 12,
  pdfNone = 13,
};

struct PdfRef {
  int32_t num;
  int32_t gen;
};

class PdfObject {
 public:
  PdfObject() : tag_(pdfNone) { u_.ref = PdfRef{0, 0}; }

  // Makers fill this slot, which should be empty (none or released), and
  // return it.
  PdfObject* makeBool(bool b);
  PdfObject* makeInt(int32_t i);
  PdfObject* makeReal(double r);
  // Takes the string.
  PdfObject* makeString(GString* s);
  // Copies the text (the name without its slash).
  PdfObject* makeName(const char* name);
  // Takes text allocated with checkedAlloc.
  PdfObject* adoptName(char* name);
  PdfObject* makeNull();
  PdfObject* makeArray(XrefTable* xref);
  PdfObject* makeDict(XrefTable* xref);
  // Shares an existing dictionary (one more reference).
  PdfObject* wrapDict(PdfDict* dict);
  // Shares an existing array (one more reference).
  PdfObject* wrapArray(PdfArray* array);
  // Takes over the caller's reference to the stream.
  PdfObject* makeStream(Stream* stream);
  PdfObject* makeRef(int32_t num, int32_t gen);
  // Copies the text.
  PdfObject* makeCommand(const char* cmd);
  PdfObject* adoptCommand(char* cmd);
  PdfObject* makeError();
  PdfObject* makeEOF();

  PdfObjectTag tag() const { return tag_; }
  bool isBool() const { return tag_ == pdfBool; }
  bool isInt() const { return tag_ == pdfInt; }
  bool isReal() const { return tag_ == pdfReal; }
  bool isNumber() const { return tag_ == pdfInt || tag_ == pdfReal; }
  bool isString() const { return tag_ == pdfString; }
  bool isName() const { return tag_ == pdfName; }
  bool isNull() const { return tag_ == pdfNull; }
  bool isArray() const { return tag_ == pdfArray; }
  bool isDict() const { return tag_ == pdfDict; }
  bool isStream() const { return tag_ == pdfStream; }
  bool isRef() const { return tag_ == pdfRef; }
  bool isCommand() const { return tag_ == pdfCommand; }
  bool isError() const { return tag_ == pdfError; }
  bool isEOF() const { return tag_ == pdfEOF; }
  bool isNone() const { return tag_ == pdfNone; }
  bool isNameEqual(const char* s) const;
  bool isCommandEqual(const char* s) const;
  // A dictionary whose unfetched "Type" entry is the name s.
  bool isDictOfType(const char* s) const;

  // Payload readers; a reader of the wrong kind yields 0 / false / null.
  bool boolValue() const { return tag_ == pdfBool && u_.b != 0; }
  int32_t intValue() const { return tag_ == pdfInt ? u_.i : 0; }
  double realValue() const { return tag_ == pdfReal ? u_.r : 0.0; }
  // Integer or real as a double.
  double numberValue() const { return tag_ == pdfInt ? static_cast<double>(u_.i) : tag_ == pdfReal ? u_.r : 0.0; }
  GString* stringValue() const { return tag_ == pdfString ? u_.s : nullptr; }
  const char* nameValue() const { return tag_ == pdfName ? u_.text : nullptr; }
  PdfArray* arrayValue() const { return tag_ == pdfArray ? u_.array : nullptr; }
  PdfDict* dictValue() const { return tag_ == pdfDict ? u_.dict : nullptr; }
  Stream* streamValue() const { return tag_ == pdfStream ? u_.stream : nullptr; }
  PdfRef refValue() const { return tag_ == pdfRef ? u_.ref : PdfRef{0, 0}; }
  int32_t refNumber() const { return tag_ == pdfRef ? u_.ref.num : 0; }
  int32_t refGeneration() const { return tag_ == pdfRef ? u_.ref.gen : 0; }
  const char* commandValue() const { return tag_ == pdfCommand ? u_.text : nullptr; }

  // Array shortcuts (0 / null on other kinds).
  int arrayCount() const;
  // Item i fetched through the array's xref; null out of range.
  PdfObject* arrayGet(int i, PdfObject* out) const;
  PdfObject* arrayGetRaw(int i, PdfObject* out) const;
  // Moves item into the array (item is left none).
  void arrayAppend(PdfObject* item);

  // Dictionary shortcuts (0 / null on other kinds).
  int dictCount() const;
  PdfObject* dictLookup(const char* key, PdfObject* out) const;
  PdfObject* dictLookupRaw(const char* key, PdfObject* out) const;
  const char* dictKeyAt(int i) const;
  PdfObject* dictValueAt(int i, PdfObject* out) const;
  PdfObject* dictRawValueAt(int i, PdfObject* out) const;
  // Copies key; moves value into the dictionary (value is left none).
  void dictAppend(const char* key, PdfObject* value);

  // The stream's dictionary (null when this is no stream or it has none).
  PdfDict* streamDictValue() const;

  // A copy into out: strings, names and commands are duplicated, arrays,
  // dictionaries and streams gain a reference. Returns out.
  PdfObject* copyTo(PdfObject* out) const;
  // A reference resolved through xref (when both are there), else a copy.
  PdfObject* resolve(XrefTable* xref, PdfObject* out) const;
  // Frees or drops the payload; the object becomes none.
  void release();
  // Moves this value into out (this becomes none); out should be empty.
  PdfObject* moveTo(PdfObject* out);

  // The value as text, arrays and dictionaries unfetched.
  void dumpTo(FILE* f) const;

 private:
  PdfObjectTag tag_;
  union {
    int32_t b;
    int32_t i;
    double r;
    GString* s;
    char* text;  // name or command
    PdfArray* array;
    PdfDict* dict;
    Stream* stream;
    PdfRef ref;
  } u_;
};

class PdfArray {
 public:
  explicit PdfArray(XrefTable* xref);
  PdfArray(const PdfArray&) = delete;
  PdfArray& operator=(const PdfArray&) = delete;
  // Releases every item.
  ~PdfArray();

  XrefTable* xref() const { return xref_; }
  int count() const { return count_; }
  // Moves the value in; obj is left none.
  void append(PdfObject* obj);
  // Item i fetched through the xref, or null when i is out of range.
  PdfObject* fetchItem(int i, PdfObject* out) const;
  // A copy of item i, or null when i is out of range.
  PdfObject* rawItem(int i, PdfObject* out) const;
  // Item i in place (no copy); null out of range.
  const PdfObject* itemAt(int i) const { return (i >= 0 && i < count_) ? &items_[i] : nullptr; }

  int32_t incRef() { return ++refCount_; }
  int32_t decRef() { return --refCount_; }
  int32_t refCount() const { return refCount_; }

 private:
  XrefTable* xref_;
  PdfObject* items_;
  int capacity_;
  int count_;
  int32_t refCount_;
};

struct PdfDictEntry {
  char* key;  // checkedAlloc memory, owned
  PdfObject value;
};

class PdfDict {
 public:
  explicit PdfDict(XrefTable* xref);
  PdfDict(const PdfDict&) = delete;
  PdfDict& operator=(const PdfDict&) = delete;
  // Frees each key and releases each value.
  ~PdfDict();

  XrefTable* xref() const { return xref_; }
  // The owning table changes once a trailer becomes part of its table.
  void setXref(XrefTable* xref) { xref_ = xref; }
  int count() const { return count_; }
  // Takes key (checkedAlloc memory) and moves value in; no test for an
  // existing key. value is left none.
  void append(char* key, PdfObject* value);
  // Copies key; otherwise as append.
  void appendCopy(const char* key, PdfObject* value);
  // Replaces the value of the first entry with key, or appends; value is
  // moved in and left none.
  void set(const char* key, PdfObject* value);
  // The first entry whose key equals key, or null.
  PdfDictEntry* find(const char* key) const;
  // The value fetched through the xref, or null when absent.
  PdfObject* lookup(const char* key, PdfObject* out) const;
  // A copy of the value, or null when absent.
  PdfObject* lookupRaw(const char* key, PdfObject* out) const;
  // The value in place (no copy); null when absent.
  const PdfObject* lookupInPlace(const char* key) const;
  // The unfetched "Type" entry is the name s.
  bool hasType(const char* s) const;
  // Entry access; an index out of range gives null / a null object.
  const char* keyAt(int i) const { return (i >= 0 && i < count_) ? entries_[i].key : nullptr; }
  PdfObject* valueAt(int i, PdfObject* out) const;
  PdfObject* rawValueAt(int i, PdfObject* out) const;
  // Value i in place (no copy); null out of range.
  const PdfObject* entryValueAt(int i) const { return (i >= 0 && i < count_) ? &entries_[i].value : nullptr; }

  int32_t incRef() { return ++refCount_; }
  int32_t decRef() { return --refCount_; }
  int32_t refCount() const { return refCount_; }

 private:
  XrefTable* xref_;
  PdfDictEntry* entries_;
  int capacity_;
  int count_;
  int32_t refCount_;
};
