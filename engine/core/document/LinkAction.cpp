/*
 * Turns destination arrays and action dictionaries into LinkDestination and AnnotLinkAction
 * objects. makeLinkAction reads the "S" name, builds the matching subclass, and each constructor
 * reads its own keys into new GStrings that its destructor deletes. GoTo and GoToR values go
 * through readDest, which keeps a name or string as a named destination and parses an array into a
 * LinkDestination. Any action whose isOk is false is deleted and null returned, and fileSpecToPath
 * rewrites a file specification's text as a Windows-style path.
 */
#include "engine/core/document/LinkAction.h"

#include <cstring>
#include <string>

#include "engine/core/object/PdfObject.h"
#include "engine/core/base/GString.h"

// ---------------------------------------------------------------- destinations

namespace {

// Element i of the array: a number sets *value and *change; null clears
// *change; absence clears it too. Anything else: false.
bool optionalNumber(const PdfObject* array, int i, double* value, int32_t* change) {
  // A missing element is treated like null: the value keeps its old content and the change flag is
  // cleared, so [p /XYZ 10] changes left to 10 but leaves top and zoom alone.
  if (i >= array->arrayCount()) {
    *change = 0;
    return true;
  }
  PdfObject item;
  array->arrayGet(i, &item);
  bool good = true;
  if (item.isNumber()) {
    *value = item.numberValue();
    *change = 1;
  } else if (item.isNull()) {
    *change = 0;
  } else {
    good = false;
  }
  item.release();
  return good;
}

// Unlike optionalNumber, a missing or null element fails here.
bool requiredNumber(const PdfObject* array, int i, double* value) {
  if (i >= array->arrayCount())
    return false;
  PdfObject item;
  array->arrayGet(i, &item);
  bool good = item.isNumber();
  if (good)
    *value = item.numberValue();
  item.release();
  return good;
}

}  // namespace

void LinkDestination::parse(const PdfObject* array) {
  // Coordinates, change flags and ok_ are cleared first, so any early return leaves them zero and
  // isOk false.
  left_ = bottom_ = right_ = top_ = zoom_ = 0;
  changeLeft_ = changeTop_ = changeZoom_ = 0;
  ok_ = 0;
  if (!array || !array->isArray() || array->arrayCount() < 2)
    return;
  PdfObject first;
  // The first element is read raw so an indirect page reference can be seen as a reference and
  // kept as number and generation.
  array->arrayGetRaw(0, &first);
  if (first.isInt()) {
    // A page number counts from 0 in a remote destination.
    int64_t n = (int64_t)first.intValue() + 1;
    page_ = n > INT32_MAX ? INT32_MAX : (int32_t)n;
    pageIsRef_ = 0;
  } else if (first.isRef()) {
    page_ = first.refNumber();
    pageGen_ = first.refGeneration();
    pageIsRef_ = 1;
  } else {
    first.release();
    return;
  }
  first.release();

  PdfObject kindObj;
  array->arrayGet(1, &kindObj);
  bool good = false;
  // kind_ is set even when the numbers that follow fail; ok_ alone says whether the result can be
  // used, and a kind name not listed here leaves good false.
  if (kindObj.isNameEqual("XYZ")) {
    kind_ = destXYZ;
    good = optionalNumber(array, 2, &left_, &changeLeft_) && optionalNumber(array, 3, &top_, &changeTop_) &&
           optionalNumber(array, 4, &zoom_, &changeZoom_);
  } else if (kindObj.isNameEqual("Fit")) {
    kind_ = destFit;
    good = true;
  } else if (kindObj.isNameEqual("FitB")) {
    kind_ = destFitB;
    good = true;
  } else if (kindObj.isNameEqual("FitH") || kindObj.isNameEqual("FitBH")) {
    // FitH and FitBH need one number, the top: [p /FitH 700] gives top 700.
    kind_ = kindObj.isNameEqual("FitH") ? destFitH : destFitBH;
    good = requiredNumber(array, 2, &top_);
  } else if (kindObj.isNameEqual("FitV") || kindObj.isNameEqual("FitBV")) {
    kind_ = kindObj.isNameEqual("FitV") ? destFitV : destFitBV;
    good = requiredNumber(array, 2, &left_);
  } else if (kindObj.isNameEqual("FitR")) {
    kind_ = destFitR;
    // Needs four numbers in order left, bottom, right, top: [p /FitR 0 0 612 792] gives right 612
    // and top 792.
    good = array->arrayCount() >= 6 && requiredNumber(array, 2, &left_) && requiredNumber(array, 3, &bottom_) &&
           requiredNumber(array, 4, &right_) && requiredNumber(array, 5, &top_);
  }
  kindObj.release();
  ok_ = good ? 1 : 0;
}

void LinkDestination::copyFrom(const LinkDestination& other) {
  *this = other;
  // The copy is marked ok whatever the state of other.
  ok_ = 1;
}

LinkDestination* LinkDestination::clone() const {
  LinkDestination* d = new LinkDestination();
  d->copyFrom(*this);
  return d;
}

// ---------------------------------------------------------------- actions

namespace {

// Reads a GoTo-style destination value into a destination or a name.
void readDest(const PdfObject* dest, LinkDestination** outDest, GString** outName) {
  *outDest = nullptr;
  *outName = nullptr;
  // With no value both outputs stay null, which makes the owning action's isOk false.
  if (!dest)
    return;
  if (dest->isName()) {
    *outName = new GString(dest->nameValue());
  } else if (dest->isString()) {
    *outName = new GString(*dest->stringValue());
  } else if (dest->isArray()) {
    // An array that fails to parse is deleted, leaving dest_ null.
    LinkDestination* d = new LinkDestination(dest);
    if (d->isOk())
      *outDest = d;
    else
      delete d;
  }
}

}  // namespace

AnnotLinkGoTo::AnnotLinkGoTo(const PdfObject* dest) { readDest(dest, &dest_, &namedDest_); }

AnnotLinkGoTo::~AnnotLinkGoTo() {
  delete dest_;
  delete namedDest_;
}

AnnotLinkGoToR::AnnotLinkGoToR(const PdfObject* fileSpec, const PdfObject* dest) {
  fileName_ = fileSpecToPath(fileSpec);
  readDest(dest, &dest_, &namedDest_);
}

AnnotLinkGoToR::~AnnotLinkGoToR() {
  delete fileName_;
  delete dest_;
  delete namedDest_;
}

AnnotLinkLaunch::AnnotLinkLaunch(const PdfObject* actionDict) {
  PdfObject f;
  actionDict->dictLookup("F", &f);
  // The Win dictionary is read only when F is absent; its F gives the file and a string P the
  // parameters.
  if (f.isNull()) {
    PdfObject win;
    actionDict->dictLookup("Win", &win);
    if (win.isDict()) {
      PdfObject wf, p;
      win.dictLookup("F", &wf);
      fileName_ = fileSpecToPath(&wf);
      win.dictLookup("P", &p);
      if (p.isString())
        params_ = new GString(*p.stringValue());
      wf.release();
      p.release();
    }
    win.release();
  } else {
    fileName_ = fileSpecToPath(&f);
  }
  f.release();
}

AnnotLinkLaunch::~AnnotLinkLaunch() {
  delete fileName_;
  delete params_;
}

AnnotLinkURI::AnnotLinkURI(const PdfObject* uri) {
  if (uri && uri->isString())
    uri_ = new GString(*uri->stringValue());
}

AnnotLinkURI::~AnnotLinkURI() { delete uri_; }

AnnotLinkNamed::AnnotLinkNamed(const PdfObject* name) {
  if (name && name->isName())
    name_ = new GString(name->nameValue());
}

AnnotLinkNamed::~AnnotLinkNamed() { delete name_; }

AnnotLinkUnknown::AnnotLinkUnknown(const char* actionName) : name_(new GString(actionName)) {}

AnnotLinkUnknown::~AnnotLinkUnknown() { delete name_; }

AnnotLinkAction* makeLinkAction(const PdfObject* action) {
  if (!action || !action->isDict())
    return nullptr;
  PdfObject s;
  action->dictLookup("S", &s);
  AnnotLinkAction* result = nullptr;
  if (s.isName()) {
    const char* name = s.nameValue();
    PdfObject a, b;
    // a and b are filled only by the branch that needs them and released after the chain,
    // whichever branch ran.
    if (!strcmp(name, "GoTo")) {
      action->dictLookup("D", &a);
      result = new AnnotLinkGoTo(&a);
    } else if (!strcmp(name, "GoToR")) {
      action->dictLookup("F", &a);
      action->dictLookup("D", &b);
      result = new AnnotLinkGoToR(&a, &b);
    } else if (!strcmp(name, "Launch")) {
      result = new AnnotLinkLaunch(action);
    } else if (!strcmp(name, "URI")) {
      action->dictLookup("URI", &a);
      result = new AnnotLinkURI(&a);
    } else if (!strcmp(name, "Named")) {
      action->dictLookup("N", &a);
      result = new AnnotLinkNamed(&a);
    } else {
      // Any other "S" name gives an unknown action that is always ok and keeps the name.
      result = new AnnotLinkUnknown(name);
    }
    a.release();
    b.release();
  }
  s.release();
  // Each subclass judges itself: a URI action whose URI is not a string, or a GoToR without a
  // usable file, is dropped here.
  if (result && !result->isOk()) {
    delete result;
    result = nullptr;
  }
  return result;
}

AnnotLinkAction* makeGoToActionFromDest(const PdfObject* dest) {
  AnnotLinkGoTo* a = new AnnotLinkGoTo(dest);
  if (!a->isOk()) {
    delete a;
    return nullptr;
  }
  return a;
}

GString* fileSpecToPath(const PdfObject* fileSpec) {
  if (!fileSpec)
    return nullptr;
  GString* text = nullptr;
  if (fileSpec->isString()) {
    text = new GString(*fileSpec->stringValue());
  } else if (fileSpec->isDict()) {
    PdfObject v;
    // DOS is preferred; F is read only when DOS is not a string.
    fileSpec->dictLookup("DOS", &v);
    if (!v.isString()) {
      v.release();
      fileSpec->dictLookup("F", &v);
    }
    if (v.isString())
      text = new GString(*v.stringValue());
    v.release();
  }
  if (!text)
    return nullptr;

  std::string s(text->cString(), (size_t)text->length());
  delete text;
  size_t start = 0;
  auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  // A leading slash picks a prefix: "/c/dir" becomes "c:\dir", "/server/share/f" becomes
  // "\\server\share\f".
  if (!s.empty() && s[0] == '/') {
    if (s.size() >= 2 && s[1] == '/') {
      s.erase(0, 1);  // //server/share -> \server\share
      start = 0;
    } else if (s.size() >= 2 && isLetter(s[1]) && (s.size() == 2 || s[2] == '/')) {
      s[0] = s[1];  // /c/dir -> c:\dir
      s[1] = ':';
      start = 2;
    } else if (s.size() >= 3) {
      // The search starts at index 2 and skips slashes escaped by a backslash; with none found, as
      // in "/file", start stays 0 and the result is "\file".
      bool slashLater = false;
      for (size_t i = 2; i < s.size(); ++i)
        if (s[i] == '/' && s[i - 1] != '\\') {
          slashLater = true;
          break;
        }
      if (slashLater) {
        s[0] = '\\';  // /server/share/f -> \\server\share\f
        s.insert(0, 1, '\\');
        start = 2;
      }
    }
  }
  // The prefix before start is kept as built; after it, a backslash-slash pair becomes a plain "/"
  // and every other "/" becomes a backslash, so "a\/b/c" gives "a/b\c".
  std::string out = s.substr(0, start);
  for (size_t i = start; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '/') {
      out += '/';
      ++i;
    } else if (s[i] == '/') {
      out += '\\';
    } else {
      out += s[i];
    }
  }
  return new GString(out.data(), (int)out.size());
}
