/*
 * Front end over one open PDF document. It opens and closes the document, answers permission and
 * metadata queries, and renders pages or slices into a raster device. It lays out page text for
 * search and extraction, and converts between device pixels and user coordinates counted from the
 * CropBox corner. It also dispatches annotation clicks and link actions through callbacks, exports
 * pages to text, XML or bitmap files, and writes a PostScript print job by calling beginPrint,
 * then printPage for each page, then endPrint. Most public methods take the lock; displayForText,
 * defaultMatrix, subtypeAt, goToDestination and performAction take none and are reached from
 * methods that hold it.
 */
#include "engine/front/PDFFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>
#include <utility>

#include "engine/core/document/DocCatalog.h"
#include "engine/core/document/LinkAction.h"
#include "engine/core/document/Outline.h"
#include "engine/core/document/PdfDocument.h"
#include "engine/core/document/PdfPage.h"
#include "engine/core/object/XrefTable.h"
#include "engine/core/base/GMem.h"
#include "engine/core/base/GString.h"
#include "engine/core/base/PtrList.h"
#include "engine/core/base/SafePath.h"
#include "engine/front/PageDrawing.h"
#include "engine/graphics/Annot.h"
#include "engine/core/textmap/EngineSettings.h"
#include "engine/output/BmpOutputDev.h"
#include "engine/output/FontOutputDev.h"
#include "engine/output/TextOutputDev.h"
#include "engine/output/XmlOutputDev.h"
#include "engine/output/postscript/PSOutputDev.h"
#include "engine/raster/SplashOutputDev.h"
#include "engine/raster/jbig2/JBIG2Stream.h"
#include "engine/raster/jpx/JPXStream.h"
#include "engine/raster/splash/SplashRasterBitmap.h"

namespace {

// Nesting bound of the outline walk; deeper levels are not reported.
constexpr int maxOutlineDepth = 64;
// Longest outline title handed to the callback, in UTF-16 units.
constexpr int maxTitleUnits = 4096;

// Longest search query, in code points.
constexpr int maxSearchLength = 4096;

// Cut toward zero and kept in int range (0 for NaN).
int clampToInt(double v) {
  // v == v is false only for NaN. Example: -2.7 gives -2.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return (int)-2147483647 - 1;
  return (int)v;
}

bool validDpi(double dpi) { return dpi > 0 && std::isfinite(dpi); }

// A file name whose extension is ".pdf" (any case).
bool endsWithPdf(const char* name) {
  size_t n = std::strlen(name);
  if (n < 4) return false;
  const char* e = name + n - 4;
  // OR-ing 0x20 folds ASCII capitals to lower case, so ".PDF" and ".Pdf" both match.
  return e[0] == '.' && (e[1] | 0x20) == 'p' && (e[2] | 0x20) == 'd' && (e[3] | 0x20) == 'f';
}

// A length in points at dpi as pixels, cut toward zero and kept in int range.
int pointsToPixels(double points, double dpi) {
  // Example: 612 points at 150 dpi give 1275 pixels. Zero, negative and NaN results give 0.
  double v = points * dpi / 72.0;
  if (!(v > 0)) return 0;
  if (v > 2147483647.0) return 2147483647;
  return (int)v;
}

// Reports each item of a level in order, opening an item's children right after it, and returns
// the number of items reported. A false return from the callback ends only the current level; the
// parent level goes on with its next item. Levels deeper than maxOutlineDepth are left out, and
// titles are cut to maxTitleUnits and zero-terminated.
int walkOutlineLevel(PtrList* items, int depth, OutlineItemCallback callback, void* userData) {
  if (!items || depth > maxOutlineDepth) return 0;
  int count = 0;
  uint16_t title[maxTitleUnits + 1];
  for (int i = 0; i < items->count(); ++i) {
    OutlineEntry* item = static_cast<OutlineEntry*>(items->get(i));
    int n = item->titleLength();
    if (n > maxTitleUnits) n = maxTitleUnits;
    for (int k = 0; k < n; ++k) title[k] = (uint16_t)item->title()[k];
    title[n] = 0;
    ++count;
    if (!callback(title, depth, item->action(), item->isOpen() ? 1 : 0, userData)) break;
    if (item->hasKids()) {
      item->openChildren();
      count += walkOutlineLevel(item->kids(), depth + 1, callback, userData);
    }
  }
  return count;
}

// The Info value of key into a 1024-byte slot.
void copyInfoValue(PdfObject* info, const char* key, char* slot) {
  // The slot is cleared first, so it stays an empty string when the key is missing or is not a
  // string.
  std::memset(slot, 0, docInfoSlotSize);
  PdfObject v;
  info->dictLookup(key, &v);
  const GString* s = v.stringValue();
  if (s && s->length() > 0) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(s->cString());
    int len = s->length(), out = 0;
    // A string that starts with the UTF-16BE byte order mark keeps the low byte of each unit
    // (bytes 3, 5, 7 and so on). Other strings are copied up to their first zero byte. Both stop
    // one byte short of the slot, keeping its terminator.
    if (len >= 2 && b[0] == 0xfe && b[1] == 0xff) {
      for (int i = 3; i < len && out < docInfoSlotSize - 1; i += 2) slot[out++] = (char)b[i];
    } else {
      for (int i = 0; i < len && b[i] && out < docInfoSlotSize - 1; ++i) slot[out++] = (char)b[i];
    }
    if (std::strstr(key, "Date")) {
      // D:YYYYMMDDHHmmSS -> YYYY.MM.DD HH:mm:SS; a date written without
      // the "D:" keeps every digit.
      char digits[docInfoSlotSize];
      std::strcpy(digits, slot + (out >= 2 && slot[0] == 'D' && slot[1] == ':' ? 2 : 0));
      std::memset(slot, 0, docInfoSlotSize);
      static const char seps[] = {'.', '.', ' ', ':', ':'};
      static const int after[] = {4, 6, 8, 10, 12};
      int o = 0, sep = 0;
      // A separator follows the 4th, 6th, 8th, 10th and 12th digit. Output stops at 19 characters,
      // the length of YYYY.MM.DD HH:mm:SS, so anything after the seconds, such as a time-zone
      // part, is dropped.
      for (int i = 0; digits[i] && o < 19; ++i) {
        slot[o++] = digits[i];
        if (sep < 5 && i + 1 == after[sep] && o < 19) slot[o++] = seps[sep++];
      }
      slot[o] = 0;
    }
  }
  v.release();
}

}  // namespace

PDFFile::PDFFile() = default;

PDFFile::~PDFFile() { close(); }

// Any open document is closed first, so a failed open leaves none open. The password strings are
// deleted here on every path.
bool PDFFile::open(const char* path, const char* ownerPassword, const char* userPassword) {
  Lock hold(lock);
  GString* owner = nullptr;
  GString* user = nullptr;
  bool ok = false;
  // Every device reads the document's JBIG2 and JPEG 2000 images, also
  // in a process that never renders (printing, export).
  installJBIG2Filter();
  installJPXFilter();
  try {
    closeLocked();
    GString* fileName = new GString(path ? path : "");
    owner = new GString(ownerPassword ? ownerPassword : "");
    user = new GString(userPassword ? userPassword : "");
    doc = new PdfDocument(fileName, owner, user, nullptr);
    if (doc->isOk()) {
      pages = doc->pageCount();
      openError = 0;
      openFailure = pdfOpenFine;
      openErrorText.clear();
      saveValues();
      ok = true;
    } else {
      // The error values are read before closeLocked deletes the document. They are stored after
      // it, because closeLocked resets passwordRefused.
      int err = doc->errorCode();
      std::string text = doc->errorText();
      int why = doc->failure();
      closeLocked();
      openError = err;
      openFailure = why;
      openErrorText = text;
      if (err == pdfDocEncrypted) passwordRefused = true;
    }
  } catch (const GMemException&) {
    closeLocked();
    openError = openErrorNoMemory;
    openFailure = pdfOpenNoMemory;
    openErrorText = "out of memory";
  } catch (const std::bad_alloc&) {
    closeLocked();
    openError = openErrorNoMemory;
    openFailure = pdfOpenNoMemory;
    openErrorText = "out of memory";
  }
  delete owner;
  delete user;
  return ok;
}

// Copies what the permission and protection queries need; those queries read only these values and
// pages, without taking the lock.
void PDFFile::saveValues() {
  XrefTable* xref = doc->xref();
  saved.encrypted = xref->isEncrypted();
  saved.version = (float)doc->pdfVersion();
  const GString* name = doc->fileName();
  if (name) {
    char* copy = new char[name->length() + 1];
    std::memcpy(copy, name->cString(), name->length() + 1);
    saved.fileName = copy;
  }
  // 1 marks AES; any other case gives 0.
  saved.algorithm = xref->isEncrypted() && xref->encAlgorithm() == cryptAES ? 1 : 0;
  saved.keyBits = xref->fileKeyLength() * 8;
  saved.userGiven = doc->userPasswordGiven();
  saved.ownerGiven = doc->ownerPasswordGiven();
  saved.ownerOk = xref->ownerPasswordAccepted();
  // An unencrypted file gets every permission bit except the two lowest, so each bit test in
  // permitted() passes.
  saved.permissions = xref->isEncrypted() ? xref->permissions() : (int32_t)0xfffffffc;
  saved.revision = xref->isEncrypted() ? xref->encRevision() : 0;
}

void PDFFile::close() {
  Lock hold(lock);
  closeLocked();
}

// The devices are deleted before the document they draw from. pages -1 marks "no document" for the
// checks that test pages.
void PDFFile::closeLocked() {
  // An unfinished print job is dropped: no trailer, nothing more written.
  if (ps) ps->discard();
  delete ps;
  ps = nullptr;
  rasterReady = false;
  delete raster;
  raster = nullptr;
  delete text;
  text = nullptr;
  delete doc;
  doc = nullptr;
  pages = -1;
  delete[] saved.fileName.exchange(nullptr);
  saved.encrypted = false;
  saved.version = 0;
  saved.algorithm = 0;
  saved.keyBits = 0;
  saved.userGiven = false;
  saved.ownerGiven = false;
  saved.ownerOk = false;
  saved.permissions = 0;
  saved.revision = 0;
  passwordRefused = false;
}

std::string PDFFile::lastOpenErrorText() {
  Lock hold(lock);
  return openErrorText;
}

// Without an open document, this tells whether the last open failed for want of a password.
bool PDFFile::isProtected() const { return pages >= 0 ? saved.encrypted : passwordRefused; }

// The bit values follow the PDF standard security handler: 0x4 print, 0x8 modify, 0x10 copy, 0x20
// annotate. An accepted owner password grants everything unless ignoreOwnerPassword is set.
// Without a document every answer is false.
bool PDFFile::permitted(int32_t bit, bool ignoreOwnerPassword) {
  if (pages < 0) return false;
  if (!ignoreOwnerPassword && saved.ownerOk) return true;
  return (saved.permissions & bit) != 0;
}

bool PDFFile::canPrint(bool ignoreOwnerPassword) { return permitted(0x4, ignoreOwnerPassword); }
bool PDFFile::canModify(bool ignoreOwnerPassword) { return permitted(0x8, ignoreOwnerPassword); }
bool PDFFile::canCopy(bool ignoreOwnerPassword) { return permitted(0x10, ignoreOwnerPassword); }
bool PDFFile::canAddNotes(bool ignoreOwnerPassword) { return permitted(0x20, ignoreOwnerPassword); }

// From revision 3 on, form filling, accessibility extraction and assembly
// have bits of their own; before, they follow the older bits.
bool PDFFile::canFillForms(bool ignoreOwnerPassword) {
  if (pages >= 0 && !ignoreOwnerPassword && saved.ownerOk) return true;
  // Example: revision 2 with bit 0x20 set allows form filling; revision 3 with 0x20 set but 0x100
  // clear does not.
  return permitted(0x20, true) && (saved.revision < 3 || permitted(0x100, true));
}

bool PDFFile::canExtractForAccessibility(bool ignoreOwnerPassword) {
  if (pages < 0) return false;
  if (!ignoreOwnerPassword && saved.ownerOk) return true;
  return saved.revision < 3 || permitted(0x200, true);
}

bool PDFFile::canAssemble(bool ignoreOwnerPassword) {
  if (pages >= 0 && !ignoreOwnerPassword && saved.ownerOk) return true;
  return permitted(0x8, true) && (saved.revision < 3 || permitted(0x400, true));
}

bool PDFFile::isHighQualityPrintDenied(bool ignoreOwnerPassword) {
  if (pages < 0 || (!ignoreOwnerPassword && saved.ownerOk)) return false;
  // Bit 0x800 counts only from revision 3 on, so earlier revisions never deny high-quality
  // printing.
  return saved.revision >= 3 && !(saved.permissions & 0x800);
}

// Returns the target page of a GoTo link, 1 for any GoToR link, and 0 when neither applies. A
// destination found by name is owned here and deleted.
int PDFFile::getActionTargetPage(AnnotLinkAction* action) {
  Lock hold(lock);
  if (!doc || !action) return 0;
  if (action->kind() == linkGoToR) return 1;
  if (action->kind() != linkGoTo) return 0;
  AnnotLinkGoTo* go = static_cast<AnnotLinkGoTo*>(action);
  DocCatalog* catalog = doc->catalog();
  if (!catalog) return 0;
  LinkDestination* owned = nullptr;
  const LinkDestination* dest = go->dest();
  try {
    if (!dest && go->namedDest()) dest = owned = catalog->findDest(go->namedDest());
  } catch (const GMemException&) {
    return 0;
  }
  int page = 0;
  if (dest && dest->isOk()) {
    page = dest->pageIsRef() ? catalog->findPage(dest->page(), dest->pageGen()) : dest->page();
    // A page outside the document gives 0.
    if (page < 1 || page > pages) page = 0;
  }
  delete owned;
  return page;
}

int PDFFile::getPageRotation(int page) {
  Lock hold(lock);
  if (!doc || !doc->catalog() || page < 1 || page > pages) return -1;
  PdfPage* p = doc->pageAt(page);
  return p ? p->rotation() : -1;
}

// Always returns 0; a page outside the document is ignored.
int PDFFile::setPageRotation(int page, int degrees) {
  Lock hold(lock);
  if (doc && page >= 1 && page <= pages) {
    PdfPage* p = doc->pageAt(page);
    if (p) p->setRotation(degrees);
  }
  return 0;
}

// Gives the crop box in pixels at dpi, scaled by the page's user unit. With swap, any rotation
// other than 0 or 180 swaps width and height. getPageRotation takes the lock again from inside
// this call.
bool PDFFile::getPageSizeAtDpi(int page, int* width, int* height, double dpi, bool swap) {
  Lock hold(lock);
  if (!doc || page < 1 || page > pages || !validDpi(dpi)) return false;
  PdfPage* p = doc->pageAt(page);
  if (!p) return false;
  int rot = getPageRotation(page);
  if (rot < 0) return false;
  const double unitDpi = dpi * p->userUnit();
  int w = pointsToPixels(p->cropWidth(), unitDpi), h = pointsToPixels(p->cropHeight(), unitDpi);
  if (swap && rot != 0 && rot != 180) {
    int t = w;
    w = h;
    h = t;
  }
  *width = w;
  *height = h;
  return true;
}

bool PDFFile::getPageSheetSize(int page, int* width, int* height) {
  Lock hold(lock);
  if (!doc || page < 1 || page > pages) return false;
  PdfPage* p = doc->pageAt(page);
  if (!p) return false;
  const int rot = getPageRotation(page);
  if (rot < 0) return false;
  // The sheet uses the crop box in points, without the user unit.
  double w = p->cropWidth(), h = p->cropHeight();
  if (rot == 90 || rot == 270) std::swap(w, h);
  // Whole points, rounded up: a sheet of 595 for a page of 595.3 would cut
  // its edge (a hair above a whole number is rounding, not a point more).
  auto points = [](double v) {
    if (!(v > 0)) return 1;
    if (v >= 2147483647.0) return 2147483647;
    // Example: 595.3 gives 596, and 595.0000001 gives 595 because 1e-6 is subtracted before
    // rounding up. Zero, negative or NaN sizes give 1.
    return std::max(1, (int)std::ceil(v - 1e-6));
  };
  *width = points(w);
  *height = points(h);
  return true;
}

// Returns the label's length in bytes, or 0 when there is no label or it fails. The buffer is
// emptied first.
int PDFFile::getPageLabel(int page, char* buffer, int size) {
  Lock hold(lock);
  if (!doc || !buffer || size < 1) return 0;
  buffer[0] = 0;
  try {
    if (!doc->pageLabel(page, buffer, size)) return 0;
  } catch (const GMemException&) {
    buffer[0] = 0;
    return 0;
  }
  return (int)std::strlen(buffer);
}

// Fills buffer with docInfoSlotCount slots of docInfoSlotSize bytes each, in the order of keys.
// Without an Info dictionary it returns false and leaves buffer untouched.
bool PDFFile::getDocInfo(char* buffer) {
  Lock hold(lock);
  if (!doc) return false;
  static const char* const keys[docInfoSlotCount] = {"Title",  "Subject",      "Keywords", "Producer",
                                                     "Author", "CreationDate", "Creator",  "ModDate"};
  bool ok = false;
  PdfObject info;
  try {
    doc->xref()->trailerDict()->dictLookup("Info", &info);
    if (info.isDict()) {
      for (int i = 0; i < docInfoSlotCount; ++i) copyInfoValue(&info, keys[i], buffer + i * docInfoSlotSize);
      ok = true;
    }
  } catch (const GMemException&) {
    ok = false;
  }
  // info is released on both paths.
  info.release();
  return ok;
}

// Returns -1 without a document, 0 without an outline or a callback, and otherwise the number of
// items reported.
int PDFFile::enumOutline(OutlineItemCallback callback, void* userData) {
  Lock hold(lock);
  if (!doc) return -1;
  if (!doc->outline() || !callback) return 0;
  try {
    return walkOutlineLevel(doc->outline()->items(), 0, callback, userData);
  } catch (const GMemException&) {
    return 0;
  }
}

bool PDFFile::startRendering(uint8_t red, uint8_t green, uint8_t blue, bool packedRgb) {
  // Repeated calls keep the existing devices. The text device is made together with the raster
  // one, because the text queries check for it.
  if (rasterReady) return true;
  Lock hold(lock);
  if (raster) return true;
  if (!doc) return false;
  try {
    const uint8_t paper[3] = {red, green, blue};
    raster = packedRgb ? new SplashOutputDev(splashModeRGB8, 1, false, paper, true, true, outputPurposeView)
                       : new SplashOutputDev(splashModeBGR8, 4, false, paper, true, true, outputPurposeView);
    // A text device that is not ready undoes both devices.
    text = new TextOutputDev(nullptr, false, false, false);
    if (!text->isOk()) {
      delete text;
      text = nullptr;
      delete raster;
      raster = nullptr;
      return false;
    }
    // beginDocument runs once per device; after it, rasterReady lets later calls return at once.
    raster->beginDocument(doc->xref());
    rasterReady = true;
  } catch (const GMemException&) {
    delete text;
    text = nullptr;
    delete raster;
    raster = nullptr;
    return false;
  } catch (const std::bad_alloc&) {
    delete text;
    text = nullptr;
    delete raster;
    raster = nullptr;
    return false;
  }
  return true;
}

// Text queries fail after this until startRendering runs again.
void PDFFile::stopRendering() {
  Lock hold(lock);
  rasterReady = false;
  delete raster;
  raster = nullptr;
  delete text;
  text = nullptr;
}

// Lays out the page's text in the shared text device; the caller holds the lock. A memory failure
// clears the partial page model, so no half-built page is searched.
bool PDFFile::displayForText(int page, double dpi, int rotation) {
  if (!doc || !text || page < 1 || page > pages || !validDpi(dpi)) return false;
  PdfPage* p = doc->pageAt(page);
  if (!p) return false;
  try {
    drawPage(p, text, dpi, dpi, rotation, false, true, false, doc->catalog(), nullptr, nullptr);
  } catch (const GMemException&) {
    text->pageModel()->clear();
    return false;
  } catch (const std::bad_alloc&) {
    text->pageModel()->clear();
    return false;
  }
  return true;
}

// The word list comes from the shared text device; enumWordRects deletes the list it gets.
TextModelWordList* PDFFile::collectPageWords(int page, double dpi, int rotation) {
  Lock hold(lock);
  if (!displayForText(page, dpi, rotation)) return nullptr;
  return text->collectWords();
}

bool PDFFile::searchText(int page, double dpi, int rotation, const uint32_t* codePoints, int* x1, int* y1, int* x2,
                         int* y2, bool caseSensitive, bool wholeWord, bool forward) {
  if (!codePoints || !x1 || !y1 || !x2 || !y2) return false;
  Lock hold(lock);
  if (!text || !text->isOk()) return false;
  int n = 0;
  while (codePoints[n] && n < maxSearchLength) ++n;
  // A query holds 1 to maxSearchLength code points and ends with a zero. A longer query is refused
  // rather than cut.
  if (n == 0 || codePoints[n]) return false;
  // All four coordinates at zero start the search at the page top; anything else continues from
  // the text device's last hit.
  const bool fromTop = *x1 == 0 && *y1 == 0 && *x2 == 0 && *y2 == 0;
  if (!displayForText(page, dpi, rotation)) return false;
  // Without an earlier hit a continued search starts at the page top.
  const bool startAtTop = fromTop || !text->pageModel()->haveLastHit;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  if (!text->searchText(codePoints, n, startAtTop, true, true, true, caseSensitive, wholeWord, !forward, &xMin, &yMin,
                        &xMax, &yMax))
    return false;
  // Hits arrive in device pixels, are converted to user space, and are then shifted to count from
  // the CropBox corner: a crop box at (10, 20) turns the user point (110, 220) into (100, 200).
  double ux1, uy1, ux2, uy2;
  text->deviceToUser(xMin, yMin, &ux1, &uy1);
  text->deviceToUser(xMax, yMax, &ux2, &uy2);
  // Counted from the CropBox corner, as deviceToUser and userToDevice count:
  // a hit converts back to the pixels it was found at.
  const PdfPage* p = doc->pageAt(page);
  if (!p) return false;
  const PdfRect& crop = p->cropBox();
  *x1 = clampToInt(ux1 - crop.x1);
  *y1 = clampToInt(uy1 - crop.y1);
  *x2 = clampToInt(ux2 - crop.x1);
  *y2 = clampToInt(uy2 - crop.y1);
  return true;
}

// Uses a text device of its own, so the layout options leave the shared device alone. With no
// buffer it returns the bytes needed, terminator included. With a buffer of size characters, it
// copies at most size - 1 characters, adds a zero character and returns the bytes copied without
// it. Example: 10 two-byte characters with size 5 copy 4 characters (8 bytes plus 2 zero bytes)
// and return 8. A failure gives -1.
int PDFFile::getTextInRect(int page, double dpi, int rotation, int x1, int y1, int x2, int y2, bool contentOrder,
                           bool physicalLayout, void* buffer, int size) {
  Lock hold(lock);
  if (!doc || (buffer && size < 2)) return -1;
  if (page < 1 || page > pages || !validDpi(dpi)) return -1;
  PdfPage* p = doc->pageAt(page);
  if (!p) return -1;
  TextOutputDev* dev = nullptr;
  GString* s = nullptr;
  try {
    dev = new TextOutputDev(nullptr, physicalLayout, contentOrder, false);
    if (dev->isOk()) {
      drawPage(p, dev, dpi, dpi, rotation, false, true, false, doc->catalog(), nullptr, nullptr);
      s = dev->pageModel()->textInRect(x1, y1, x2, y2, physicalLayout);
    }
  } catch (const GMemException&) {
  } catch (const std::bad_alloc&) {
  }
  delete dev;
  if (!s) return -1;
  const int charSize = s->charSize();
  const int length = s->length();
  int result;
  if (!buffer) {
    result = (length + 1) * charSize;
  } else {
    const int copied = std::min(size, length + 1) - 1;
    std::memcpy(buffer, s->cString(), (size_t)copied * (size_t)charSize);
    std::memset(static_cast<char*>(buffer) + (size_t)copied * (size_t)charSize, 0, (size_t)charSize);
    result = copied * charSize;
  }
  delete s;
  return result;
}

// Returns whatever enumLineRects returns, or 0 when the text device, the callback or the page is
// missing.
int PDFFile::enumTextRects(int page, double dpi, int rotation, int x1, int y1, int x2, int y2,
                           TextRectCallback callback, void* userData) {
  Lock hold(lock);
  if (!text || !text->isOk() || !callback) return 0;
  if (!displayForText(page, dpi, rotation)) return 0;
  const PdfPage* p = doc->pageAt(page);
  if (!p) return 0;
  // The device reports plain user space; callers convert with userToDevice,
  // which counts from the CropBox corner (as enumWordRects reports).
  struct Shifted {
    TextRectCallback callback;
    void* userData;
    double dx, dy;
  } shifted{callback, userData, p->cropBox().x1, p->cropBox().y1};
  // The lambda captures nothing, so it converts to the plain function pointer the device takes.
  // The callback, its data and the crop-corner shift travel in shifted instead.
  return text->enumLineRects(
      x1, y1, x2, y2,
      [](int index, int a, int b, int c, int d, void* data) {
        const Shifted* s = static_cast<const Shifted*>(data);
        s->callback(index, clampToInt(a - s->dx), clampToInt(b - s->dy), clampToInt(c - s->dx), clampToInt(d - s->dy),
                    s->userData);
      },
      &shifted);
}

// The anchor is the first word in list order whose box meets the rectangle. Up to n words after
// it, or before it with backwards, are then reported, not counting the anchor itself. Each box is
// converted with deviceRectToUser and ordered so the first corner is the smaller. Returns the
// count reported; it stops at the first word that at() does not give or that cannot be converted.
int PDFFile::enumWordRects(int page, double dpi, int rotation, int x1, int y1, int x2, int y2, int n,
                           bool backwards, WordRectCallback callback, void* userData) {
  Lock hold(lock);
  if (!text || !text->isOk() || !callback || n <= 0) return 0;
  if (!displayForText(page, dpi, rotation)) return 0;
  TextModelWordList* words = text->collectWords();
  if (!words) return 0;
  int anchor = -1;
  for (int i = 0; i < words->count() && anchor < 0; ++i) {
    const TextModelWord* w = words->at(i);
    if (!(y2 < w->yMin || y1 > w->yMax || x2 < w->xMin || x1 > w->xMax)) anchor = i;
  }
  int reported = 0;
  if (anchor >= 0) {
    for (int k = 1; k <= n; ++k) {
      const int i = backwards ? anchor - k : anchor + k;
      const TextModelWord* w = words->at(i);
      if (!w) break;
      double ax, ay, bx, by;
      if (!deviceRectToUser(page, dpi, rotation, w->xMin, w->yMin, w->xMax, w->yMax, &ax, &ay, &bx, &by)) break;
      if (ax > bx) std::swap(ax, bx);
      if (ay > by) std::swap(ay, by);
      callback(reported++, ax, ay, bx, by, userData);
    }
  }
  delete words;
  return reported;
}

int PDFFile::exportPages(const char* path, int kind, int first, int last, PageFilterCallback filter,
                         void* filterData, AbortCallback abortCheck, void* abortData) {
  // Reversed bounds are swapped, and both bounds must lie inside the document.
  if (first > last) std::swap(first, last);
  if (first < 1 || first > pages || last < 1 || last > pages) return exportBadRange;
  Lock hold(lock);
  if (!doc || first > pages || last > pages) return exportBadRange;
  // Without a file nothing would be written: not a success.
  if (!path) return exportDeviceNotReady;
  if (kind != exportKindText && kind != exportKindBmp && kind != exportKindXml) return exportNoDevice;
  OutputDev* dev = nullptr;
  XmlOutputDev* xml = nullptr;
  int result;
  try {
    // Text export always uses 72 dpi. XML uses the export resolution only when image output is on;
    // bitmaps use it whenever it is positive.
    double dpi = 72;
    const int res = theEngineSettings ? (int)theEngineSettings->exportResolution.load() : 72;
    if (kind == exportKindText) {
      dev = new TextOutputDev(path, false, true, false);
    } else if (kind == exportKindXml) {
      std::vector<char> info((size_t)docInfoSlotSize * docInfoSlotCount, 0);
      // If the Info values cannot be read, the fields are empty rather than the export failing.
      if (!getDocInfo(info.data())) std::fill(info.begin(), info.end(), 0);
      dev = xml = new XmlOutputDev(path, saved.fileName.load(), info.data());
      xml->setDocument(doc->xref());
      const int options = theEngineSettings ? (int)theEngineSettings->xmlOptions.load() : XmlOutputDev::optText;
      if ((options & XmlOutputDev::optImages) && res > 0) dpi = res;
    } else {
      const uint8_t white[3] = {255, 255, 255};
      BmpOutputDev* bmp = new BmpOutputDev(path, white);
      dev = bmp;
      bmp->beginDocument(doc->xref());
      if (res > 0) dpi = res;
    }
    if (!dev->isOk()) {
      delete dev;
      return exportDeviceNotReady;
    }
    // A page the filter rejects is skipped before the abort check runs, and a page the tree does
    // not give is skipped silently.
    for (int page = first; page <= last; ++page) {
      if (filter && !filter(page, filterData)) continue;
      if (abortCheck && abortCheck(abortData)) break;
      PdfPage* p = doc->pageAt(page);
      if (!p) continue;
      drawPage(p, dev, dpi, dpi, 0, false, true, false, doc->catalog(), abortCheck, abortData);
      // A bitmap page that failed does not stop the later ones.
      if (kind != exportKindBmp && dev->resultCode() != 0) break;
    }
    // The XML document is closed here so that a failure to write its end
    // is part of the result.
    if (xml) xml->closeDocument();
    // The result is the device's code after all pages have been drawn.
    result = dev->resultCode();
  } catch (const GMemException&) {
    result = exportFailed;
  } catch (const std::bad_alloc&) {
    result = exportFailed;
  }
  delete dev;
  return result;
}

// Returns 0 without a document, for a bounds failure or when memory runs out, and 1 otherwise. The
// device's stop flag ends the page loop, and its abortCheck can stop a page partway through.
int PDFFile::listFonts(int first, int last, FontListCallback callback, void* window) {
  if (first > last) std::swap(first, last);
  Lock hold(lock);
  if (!doc || first < 1 || last > pages) return 0;
  FontOutputDev* dev = nullptr;
  bool ok = true;
  try {
    dev = new FontOutputDev(callback, window);
    for (int page = first; page <= last && !dev->stopFlag(); ++page) {
      PdfPage* p = doc->pageAt(page);
      if (!p) continue;
      drawPage(p, dev, 72, 72, 0, false, true, false, doc->catalog(), FontOutputDev::abortCheck, dev);
    }
  } catch (const GMemException&) {
    ok = false;
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  delete dev;
  return ok ? 1 : 0;
}

// take chooses detachBitmap over bitmap.
SplashRasterBitmap* PDFFile::rasterBitmap(bool take) {
  Lock hold(lock);
  if (!raster) return nullptr;
  try {
    return take ? raster->detachBitmap() : raster->bitmap();
  } catch (const GMemException&) {
    return nullptr;
  }
}

// A negative sliceW or sliceH renders the whole page. Its size in pixels then comes from each
// resolution, and when the added rotations turn the page sideways the resolutions are exchanged
// before width and height are swapped. Example: an A4 page of 595 by 842 points at 300 dpi needs
// 2480 by 3509 pixels.
bool PDFFile::renderPageSlice(int page, int sliceX, int sliceY, int sliceW, int sliceH, int rotation, double hDPI,
                              double vDPI, OutputPurpose purpose, AbortCallback abortCheck, void* abortData) {
  if (page < 1 || page > pages) return false;
  if (!validDpi(hDPI) || !validDpi(vDPI)) return false;
  Lock hold(lock);
  if (!doc || !raster || page > pages) return false;
  PdfPage* p = doc->pageAt(page);
  if (!p) return false;
  // The bitmap of the slice: the given one, or the whole page at the
  // resolutions; refused above the pixel budget.
  double w = sliceW, h = sliceH;
  if (sliceW < 0 || sliceH < 0) {
    const double unit = p->userUnit();
    w = std::ceil(p->cropWidth() * unit * hDPI / 72.0);
    h = std::ceil(p->cropHeight() * unit * vDPI / 72.0);
    if ((rotation + p->rotation()) % 180 != 0) {
      w = std::ceil(p->cropWidth() * unit * vDPI / 72.0);
      h = std::ceil(p->cropHeight() * unit * hDPI / 72.0);
      double t = w;
      w = h;
      h = t;
    }
  }
  // The check is written with !, so a NaN size is refused as well.
  if (!(w * h <= (double)maxSlicePixels)) return false;
  // The raster device's purpose is switched for this slice and restored afterward, also after a
  // failure.
  OutputPurpose old = raster->purpose();
  raster->setPurpose(purpose);
  bool ok = true;
  try {
    drawPageSlice(p, raster, hDPI, vDPI, rotation, false, true, sliceX, sliceY, sliceW, sliceH, false,
                  doc->catalog(), abortCheck, abortData);
  } catch (const GMemException&) {
    ok = false;
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  raster->setPurpose(old);
  return ok;
}

// The caller holds the lock. The raster device is required because the matrix depends on whether
// it draws top-down.
bool PDFFile::defaultMatrix(int page, double dpi, int rotation, double* m) {
  if (!doc || !doc->catalog() || !raster || page < 1 || page > pages || !validDpi(dpi)) return false;
  PdfPage* p = doc->pageAt(page);
  if (!p) return false;
  computePageDefaultMatrix(p, m, dpi, dpi, rotation, false, raster->isTopDown());
  return true;
}

bool PDFFile::deviceToUser(int page, double dpi, int rotation, double dx, double dy, double* ux, double* uy) {
  Lock hold(lock);
  double m[6];
  if (!defaultMatrix(page, dpi, rotation, m)) return false;
  // The default matrix maps user (x, y) to (m0 x + m2 y + m4, m1 x + m3 y + m5). The lines below
  // apply its inverse by Cramer's rule, then shift the result to count from the CropBox corner. A
  // singular matrix gives false.
  double det = m[0] * m[3] - m[1] * m[2];
  if (det == 0) return false;
  const PdfPage* p = doc->pageAt(page);
  if (!p) return false;
  const PdfRect& crop = p->cropBox();
  *ux = (m[3] * dx - m[2] * dy + m[2] * m[5] - m[3] * m[4]) / det - crop.x1;
  *uy = (m[0] * dy - m[1] * dx + m[1] * m[4] - m[0] * m[5]) / det - crop.y1;
  return true;
}

bool PDFFile::deviceRectToUser(int page, double dpi, int rotation, double dx1, double dy1, double dx2, double dy2,
                               double* ux1, double* uy1, double* ux2, double* uy2) {
  Lock hold(lock);
  return deviceToUser(page, dpi, rotation, dx1, dy1, ux1, uy1) &&
         deviceToUser(page, dpi, rotation, dx2, dy2, ux2, uy2);
}

// The inverse of deviceToUser: the CropBox corner is added back before the matrix is applied.
// Adding 0.5 before truncation rounds non-negative results to the nearest pixel, and toInt clamps
// out-of-range and NaN values.
bool PDFFile::userToDevice(int page, double dpi, int rotation, double ux, double uy, int* dx, int* dy) {
  Lock hold(lock);
  double m[6];
  if (!defaultMatrix(page, dpi, rotation, m)) return false;
  auto toInt = [](double v) -> int {
    if (!(v == v)) return 0;
    if (v > 2147483647.0) return 2147483647;
    if (v < -2147483648.0) return (int)-2147483647 - 1;
    return (int)v;
  };
  // User values count from the CropBox's lower-left corner, as deviceToUser
  // hands them out.
  const PdfPage* p = doc->pageAt(page);
  if (!p) return false;
  const PdfRect& crop = p->cropBox();
  ux += crop.x1;
  uy += crop.y1;
  *dx = toInt(m[0] * ux + m[2] * uy + m[4] + 0.5);
  *dy = toInt(m[1] * ux + m[3] * uy + m[5] + 0.5);
  return true;
}

bool PDFFile::userRectToDevice(int page, double dpi, int rotation, double ux1, double uy1, double ux2, double uy2,
                               int* dx1, int* dy1, int* dx2, int* dy2) {
  Lock hold(lock);
  return userToDevice(page, dpi, rotation, ux1, uy1, dx1, dy1) && userToDevice(page, dpi, rotation, ux2, uy2, dx2, dy2);
}

// The caller holds the lock. The device point becomes corner-based user space, then plain user
// space for the annotation list. A list dropped to bound memory is rebuilt.
AnnotSubtype* PDFFile::subtypeAt(const PagePoint& at) {
  double ux, uy;
  if (!deviceToUser(at.page, at.dpi, at.rotation, at.x, at.y, &ux, &uy)) return nullptr;
  PdfPage* p = doc->pageAt(at.page);
  if (!p) return nullptr;
  AnnotList* list = doc->pageAnnots(at.page);
  // A list dropped to bound memory is the one the last drawing built.
  if (!list && p->annotListDropped()) list = buildPageAnnotList(p, doc->catalog());
  if (!list) return nullptr;
  // The list works in plain user space; deviceToUser counts from the
  // CropBox corner.
  const PdfRect& crop = p->cropBox();
  return list->subtypeAt(ux + crop.x1, uy + crop.y1);
}

// Returns 0 without a document, -1 when no annotation is at the point, and otherwise its kind.
int PDFFile::getAnnotKindAt(const PagePoint& at) {
  Lock hold(lock);
  if (!doc) return 0;
  AnnotSubtype* s = subtypeAt(at);
  return s ? s->kind() : -1;
}

// Returns 0 without a document, and -1 unless a widget is at the point.
int PDFFile::getWidgetFieldTypeAt(const PagePoint& at) {
  Lock hold(lock);
  if (!doc) return 0;
  AnnotSubtype* s = subtypeAt(at);
  if (!s || s->kind() != annotWidget) return -1;
  return static_cast<AnnotWidget*>(s)->fieldType();
}

// Cursor codes: 0 without a document or annotation; -1 for other annotations, links without an
// action and other actions; 2 for GoTo, 1 for GoToR, 4 for Launch, 5 for URI and 6 for Named.
int PDFFile::getLinkCursorAt(const PagePoint& at) {
  Lock hold(lock);
  if (!doc) return 0;
  AnnotSubtype* s = subtypeAt(at);
  if (!s) return 0;
  if (s->kind() != annotLink) return -1;
  AnnotLinkAction* action = static_cast<AnnotLink*>(s)->action();
  if (!action) return -1;
  switch (action->kind()) {
    case linkGoTo: return 2;
    case linkGoToR: return 1;
    case linkLaunch: return 4;
    case linkURI: return 5;
    case linkNamed: return 6;
    default: return -1;
  }
}

// Text notes, file attachments and widgets only call their handler, when one is set, and return 0.
// A link returns performAction's result.
int PDFFile::clickAt(int page, double dpi, int rotation, int x, int y, const AnnotClickHandlers* handlers,
                     void* userData) {
  Lock hold(lock);
  if (!doc || !handlers) return 0;
  AnnotSubtype* s = subtypeAt(PagePoint{page, dpi, rotation, x, y});
  if (!s) return 0;
  switch (s->kind()) {
    case annotText:
      if (handlers->textNote) handlers->textNote(userData);
      return 0;
    case annotLink: {
      AnnotLinkAction* action = static_cast<AnnotLink*>(s)->action();
      if (!action) return 0;
      return performAction(dpi, rotation, action, handlers->linkEvent, userData);
    }
    case annotFileAttachment:
      if (handlers->fileAttachment) handlers->fileAttachment(userData);
      return 0;
    case annotWidget:
      if (handlers->widget) handlers->widget(userData);
      return 0;
    default:
      return 0;
  }
}

std::string PDFFile::targetFileName(const GString* name) {
  // Only a PDF file in the place the document came from (its folder, its
  // share or its server); empty for anything else (see linkedPdfPath). The
  // whole name: a zero byte inside is refused, not cut off.
  const char* doc = saved.fileName.load();
  if (!name) return std::string();
  return linkedPdfPath(absoluteDocumentPath(doc ? doc : ""), std::string(name->cString(), (size_t)name->length()));
}

// Sends eventGoToPage with the page number carried in the pointer, then eventScroll with a two-int
// point in device pixels, and returns 1 for any destination on a page the document gives. XYZ sets
// left and top only where the destination changes them; FitH and FitBH set only top; FitV and
// FitBV set only left; FitR sets its left-top corner; other kinds give (0, 0). A failed conversion
// leaves 0.
int PDFFile::goToDestination(double dpi, int rotation, const LinkDestination* dest, LinkEventCallback callback,
                             void* userData) {
  if (!doc || !doc->catalog() || !dest || !dest->isOk() || !callback) return 0;
  const int page = dest->pageIsRef() ? doc->catalog()->findPage(dest->page(), dest->pageGen()) : dest->page();
  if (page < 1 || page > pages) return 0;
  // A page the document counts but cannot deliver is no target either.
  const PdfPage* target = doc->pageAt(page);
  if (!target) return 0;
  callback(eventGoToPage, reinterpret_cast<void*>((intptr_t)page), userData);
  // Destinations are in plain user space; userToDevice counts from the
  // CropBox corner.
  const PdfRect& crop = target->cropBox();
  int32_t point[2] = {0, 0};
  int dx = 0, dy = 0;
  switch (dest->kind()) {
    case destXYZ:
      // Destination values are shifted from plain user space to the corner-based values that
      // userToDevice expects.
      if (userToDevice(page, dpi, rotation, dest->left() - crop.x1, dest->top() - crop.y1, &dx, &dy)) {
        point[0] = dest->changeLeft() ? dx : 0;
        point[1] = dest->changeTop() ? dy : 0;
      }
      break;
    case destFitH:
    case destFitBH:
      if (userToDevice(page, dpi, rotation, 0 - crop.x1, dest->top() - crop.y1, &dx, &dy)) point[1] = dy;
      break;
    case destFitV:
    case destFitBV:
      if (userToDevice(page, dpi, rotation, dest->left() - crop.x1, 0 - crop.y1, &dx, &dy)) point[0] = dx;
      break;
    case destFitR:
      if (userToDevice(page, dpi, rotation, dest->left() - crop.x1, dest->top() - crop.y1, &dx, &dy)) {
        point[0] = dx;
        point[1] = dy;
      }
      break;
    default:
      break;
  }
  callback(eventScroll, point, userData);
  return 1;
}

int PDFFile::performOpenAction(double dpi, int rotation, LinkEventCallback callback, void* userData) {
  Lock hold(lock);
  if (!doc || !raster) return 0;
  const OpenActionRecord* open = doc->openAction();
  if (!open) return 0;
  // An open action is either a destination or an action, and neither one gives 0. The raster
  // device is required, as it is for the coordinate conversions.
  if (open->isDestination) return open->dest ? goToDestination(dpi, rotation, open->dest, callback, userData) : 0;
  return open->action ? performAction(dpi, rotation, open->action, callback, userData) : 0;
}

// On failure it returns false with printError set. On success the header, prolog, setup and page
// hooks are written and flushed, and printError is 0. An earlier job that was never ended is
// deleted without a trailer.
bool PDFFile::beginPrint(PsWriteCallback write, void* writeData, int first, int last, int announcedPages, int mode,
                         int imageX1, int imageY1, int imageX2, int imageY2, bool framePages) {
  Lock hold(lock);
  if (!doc || !doc->catalog() || first < 1 || first > pages || last < 1 || last > pages || first > last) {
    printError = printBadRange;
    return false;
  }
  delete ps;
  ps = nullptr;
  try {
    ps = new PSOutputDev(write, writeData, doc->xref(), doc->catalog(), first, last, mode, imageX1, imageY1, imageX2,
                         imageY2, true, announcedPages, framePages);
    // The placement is reset so that a new job starts from default scales and offsets.
    placement = PrintPlacement();
    ps->setSliceDrawer(drawPageSlice);
    EngineSettings* settings = theEngineSettings;
    ps->emitHeader(first, last, nullptr, nullptr, 0);
    // The procedure set is the job's prolog; a spooler reading the
    // structure comments finds it bracketed.
    if (ps->outputMode() != psModeForm) ps->printText("%%BeginProlog\n");
    ps->emitProcset();
    if (ps->outputMode() != psModeForm) ps->printText("%%EndProlog\n");
    ps->emitDocumentSetup(doc->catalog(), first, last);
    // _su receives the paper width, the paper height and the duplex flag; it is written only in
    // plain PostScript mode.
    if (ps->outputMode() == psModePS)
      ps->printFormatted("{0:d} {1:d} {2:s} _su\n", ps->paperWidth(), ps->paperHeight(),
                         settings && settings->getPrintDuplex() ? "true" : "false");
    if (ps->outputMode() != psModeForm && settings && settings->getPrintOpi())
      ps->printText("/opiMatrix matrix currentmatrix def\n");
    // The hooks run around each page and share placement, which printPage fills before drawing.
    ps->underlayHook = placePageOnSheet;
    ps->underlayData = &placement;
    ps->overlayHook = finishPrintedPage;
    ps->overlayData = &placement;
    ps->flush();
  } catch (const GMemException&) {
    delete ps;
    ps = nullptr;
  } catch (const std::bad_alloc&) {
    delete ps;
    ps = nullptr;
  }
  // A memory failure and a failed write both end as printWriteFailed.
  if (!ps || !ps->writeOk()) {
    printError = printWriteFailed;
    return false;
  }
  printError = 0;
  return true;
}

// Runs before a page is drawn and sets the device's fixed scale, rotation and offsets from the
// placement. A scale of 144 draws at twice the size, and 0 or less means 1. Rotation is brought
// into 0..359 (-90 becomes 270), and a rotation that is not a multiple of 90 is drawn unrotated.
void PDFFile::placePageOnSheet(PSOutputDev* dev, void* data) {
  const PrintPlacement* p = static_cast<const PrintPlacement*>(data);
  int x1, y1, x2, y2;
  dev->imageableArea(&x1, &y1, &x2, &y2);
  const double X0 = x1, Y0 = y1, W = x2 - x1, H = y2 - y1;
  const double sx = p->hScale > 0 ? p->hScale / 72.0 : 1, sy = p->vScale > 0 ? p->vScale / 72.0 : 1;
  const int rotation = ((p->rotation % 360) + 360) % 360;
  // The page box as the page gives it, not in whole points: its corner
  // lands on the cell corner exactly.
  const double* box = dev->pageBoxExact();
  for (int i = 0; i < 4; ++i) dev->placementBox[i] = box[i];
  const double pw = box[2] - box[0], ph = box[3] - box[1];
  const double cx = p->cellX1 + p->offsetX, cy = p->cellY1 + p->offsetY;
  dev->fixedScaleX = sx;
  dev->fixedScaleY = sy;
  dev->fixedRotation = rotation % 90 == 0 ? rotation : 0;
  // The device turns the sheet by 360 - rotation and adds its imageable
  // origin; these offsets put the turned page's lower-left corner at the
  // cell corner plus the centring offset.
  switch (dev->fixedRotation) {
    case 90:  // the device writes 270 rotate
      dev->offsetX = -cx - X0;
      dev->offsetY = H - Y0 - sx * pw - cy;
      break;
    case 180:
      dev->offsetX = cy + sy * ph - H - X0;
      dev->offsetY = W - Y0 - sx * pw - cx;
      break;
    case 270:  // the device writes 90 rotate
      dev->offsetX = cx + sy * ph - W - X0;
      dev->offsetY = cy - Y0;
      break;
    default:
      // Example without rotation: cell corner (100, 200), offsets (10, 0) and an imageable origin
      // of (18, 18) give device offsets (92, 182).
      dev->offsetX = cx - X0;
      dev->offsetY = cy - Y0;
      break;
  }
}

void PDFFile::finishPrintedPage(PSOutputDev* dev, void* data) {
  // A form resource is painted by its user, who ends the page.
  if (static_cast<const PrintPlacement*>(data)->showpage && dev->outputMode() != psModeForm)
    dev->printText("showpage\n");
}

// Fills the placement the hooks read, then draws the page through the PostScript device at 72 dpi.
// A page the tree does not give gets an empty page with a message, and the call still fails with
// printPageMissing. Each page is flushed, so a write error shows up on this call.
bool PDFFile::printPage(int page, int rotation, float hScale, float vScale, int cellX1, int cellY1, int cellX2,
                        int cellY2, int offsetX, int offsetY, bool showpage) {
  Lock hold(lock);
  if (!doc || !ps) {
    printError = printNoJob;
    return false;
  }
  if (page < 1 || page > pages) {
    printError = printBadRange;
    return false;
  }
  placement.offsetX = offsetX;
  placement.offsetY = offsetY;
  placement.rotation = rotation;
  placement.cellX1 = cellX1, placement.cellY1 = cellY1, placement.cellX2 = cellX2, placement.cellY2 = cellY2;
  placement.hScale = hScale, placement.vScale = vScale;
  placement.showpage = showpage;
  try {
    PdfPage* p = doc->pageAt(page);
    if (!p) {
      ps->writeEmptyPage(page, printErrorText(printPageMissing));
      ps->flush();
      printError = ps->writeOk() ? printPageMissing : printWriteFailed;
      return false;
    }
    drawPage(p, ps, 72, 72, 0, false, true, true, doc->catalog(), nullptr, nullptr);
  } catch (const GMemException&) {
    printError = printWriteFailed;
    return false;
  } catch (const std::bad_alloc&) {
    printError = printWriteFailed;
    return false;
  }
  ps->flush();
  if (!ps->writeOk()) {
    printError = printWriteFailed;
    return false;
  }
  return true;
}

// The trailer is written only if the job has written well so far. The job is deleted either way,
// and printError is set from the final write state. Returns 1 on success.
int PDFFile::endPrint() {
  Lock hold(lock);
  if (!ps) {
    printError = printNoJob;
    return 0;
  }
  bool ok = ps->writeOk();
  if (ok) {
    // The job ends as a conforming document: the trailer brings the
    // values its header promised at the end.
    ps->printText("%%Trailer\n");
    ps->emitTrailer();
    if (ps->outputMode() != psModeForm) ps->printText("%%EOF\n");
    ps->flush();
    ok = ps->writeOk();
  }
  delete ps;
  ps = nullptr;
  printError = ok ? 0 : printWriteFailed;
  return ok ? 1 : 0;
}

// Code 0 and unknown codes give empty text.
const char* PDFFile::printErrorText(int code) {
  switch (code) {
    case printBadRange: return "no document, or a page outside the document";
    case printNoJob: return "no print job was started";
    case printWriteFailed: return "the PostScript output could not be written";
    case printPageMissing: return "the document's page tree does not hold this page";
    default: return "";
  }
}

int PDFFile::performAction(double dpi, int rotation, AnnotLinkAction* action, LinkEventCallback callback,
                           void* userData) {
  // Returns 1 once an action has been handled, even a GoTo whose destination cannot be found.
  // Missing data, a refused target, an unknown kind or a memory failure give 0.
  if (!doc || !doc->catalog() || !action || !callback) return 0;
  DocCatalog* catalog = doc->catalog();
  try {
    switch (action->kind()) {
      case linkGoTo: {
        AnnotLinkGoTo* go = static_cast<AnnotLinkGoTo*>(action);
        LinkDestination* dest = nullptr;
        // The destination is a copy, so both branches hold something they can delete.
        if (go->dest()) dest = go->dest()->clone();
        else if (go->namedDest()) dest = catalog->findDest(go->namedDest());
        if (dest) goToDestination(dpi, rotation, dest, callback, userData);
        delete dest;
        return 1;
      }
      case linkGoToR: {
        AnnotLinkGoToR* go = static_cast<AnnotLinkGoToR*>(action);
        if (!go->fileName()) return 0;
        std::string target = targetFileName(go->fileName());
        if (target.empty()) return 0;
        // The destination is copied first: the answer may open another
        // document in this object.
        LinkDestination* dest = go->dest() ? go->dest()->clone() : nullptr;
        GString* name = go->namedDest() ? new GString(go->namedDest()->cString(), go->namedDest()->length()) : nullptr;
        if (!callback(eventOpenFile, const_cast<char*>(target.c_str()), userData)) {
          delete dest;
          delete name;
          return 0;
        }
        // After the callback, doc may be another document. The named destination is looked up
        // there, and with no destination at all, page 1 is shown.
        if (!dest && name && doc && doc->catalog()) dest = doc->catalog()->findDest(name);
        delete name;
        if (dest) goToDestination(dpi, rotation, dest, callback, userData);
        else callback(eventGoToPage, reinterpret_cast<void*>((intptr_t)1), userData);
        delete dest;
        return 1;
      }
      case linkLaunch: {
        AnnotLinkLaunch* launch = static_cast<AnnotLinkLaunch*>(action);
        if (!launch->fileName()) return 0;
        const char* file = launch->fileName()->cString();
        // A launch of a PDF file opens it here; a name that merely holds
        // ".pdf" (a.pdf/../calc.exe) is a launch like any other.
        if (endsWithPdf(file)) {
          std::string target = targetFileName(launch->fileName());
          if (target.empty()) return 0;
          return callback(eventOpenFile, const_cast<char*>(target.c_str()), userData) ? 1 : 0;
        }
        // The command is the file name, followed by a space and the parameters when there are any.
        std::string command(file, (size_t)launch->fileName()->length());
        if (launch->params()) {
          command += ' ';
          command.append(launch->params()->cString(), (size_t)launch->params()->length());
        }
        callback(eventLaunch, const_cast<char*>(command.c_str()), userData);
        return 1;
      }
      case linkURI: {
        const GString* u = static_cast<AnnotLinkURI*>(action)->uri();
        if (!u) return 0;
        std::string uri(u->cString(), (size_t)u->length());
        std::string sent = uri;
        const GString* b = catalog->baseURI();
        if (b && b->length() > 0) {
          std::string base(b->cString(), (size_t)b->length());
          // A URI counts as relative when it has neither '/' nor ':', or when a '/' comes before
          // any ':'. A relative URI is joined to the catalog's base with one '/' between them:
          // base "a/b/" with "c" gives "a/b/c", and base "a/b" with "/c" also gives "a/b/c". "x:y"
          // is sent unchanged.
          const size_t slash = uri.find('/'), colon = uri.find(':');
          const bool relative = (slash == std::string::npos && colon == std::string::npos) ||
                                (slash != std::string::npos && (colon == std::string::npos || slash < colon));
          if (relative) {
            const bool baseEnds = base.back() == '/' || base.back() == '?';
            if (baseEnds) sent = base + (uri[0] == '/' ? uri.substr(1) : uri);
            else sent = base + (uri[0] == '/' ? "" : "/") + uri;
          }
        }
        callback(eventUri, const_cast<char*>(sent.c_str()), userData);
        return 1;
      }
      case linkNamed: {
        const GString* n = static_cast<AnnotLinkNamed*>(action)->name();
        if (!n) return 0;
        std::string name(n->cString(), (size_t)n->length());
        // The name is passed on as it stands; the callback decides what it does.
        callback(eventNamed, const_cast<char*>(name.c_str()), userData);
        return 1;
      }
      default:
        return 0;
    }
  } catch (const GMemException&) {
    return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}
