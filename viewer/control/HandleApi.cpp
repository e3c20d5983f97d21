/*
 * Implements the document-handle API. Opening creates an engine PDFFile and appends its DocRecord
 * to the shared list; every other call first looks the handle up there and sets the control's last
 * error when the handle is unknown or a page or argument is bad. Closing detaches each window that
 * shows the document through a replaceable detacher and then frees the record. The document is
 * deleted at once, or, while an EngineCallScope is active, queued until the outermost scope ends.
 * The option setters change the global engine settings and return their previous values.
 */
#include "viewer/control/HandleApi.h"

#include <cmath>
#include <new>

#include "engine/core/document/PdfDocument.h"
#include "engine/core/textmap/EngineSettings.h"
#include "viewer/control/ControlMessages.h"
#include "viewer/control/ControlState.h"
#include "viewer/control/DocRecord.h"
#include "viewer/control/SettingsLoader.h"
#include "viewer/control/ViewHost.h"

namespace viewctl {

namespace {

// The default detacher: it runs detachWindow with a NullViewHost and ignores the handle.
void detachDirectly(WindowRef w, DocHandle) {
  NullViewHost host;
  detachWindow(host, w);
}

WindowDetacher windowDetacher = detachDirectly;

// Takes an int; a page count of -1 makes every page fail.
bool validPage(DocRecord* r, int page) { return page > 0 && page <= r->pageCount(); }

// The engine's XML option word, or 0x5 while no settings object exists.
int32_t xmlOptionWord() { return theEngineSettings ? theEngineSettings->xmlOptions.load() : 0x5; }

}  // namespace

// A null detacher restores the default, so windowDetacher is never null.
void setWindowDetacher(WindowDetacher detacher) { windowDetacher = detacher ? detacher : detachDirectly; }

DocRecord* findDocRecordByHandle(DocHandle h) { return controlState().docs.findByHandle(h); }
DocRecord* findDocRecordByWindow(WindowRef w) { return controlState().docs.findByWindow(w); }

namespace {
// Kept per thread, so pdfGetOpenFailure reports this thread's last open.
thread_local int openFailure = 0;
}  // namespace

DocHandle pdfOpenDocument(const char* path, const char* userPassword, const char* ownerPassword) {
  // Preset to the out-of-memory code so that a failed allocation leaves it in place; success sets
  // 0, and a failed open sets the engine's reason.
  openFailure = pdfOpenNoMemory;
  PDFFile* f = new (std::nothrow) PDFFile();
  if (!f) return nullptr;
  ControlState& st = controlState();
  // Loads the engine settings on the first open if nothing loaded them before.
  if (!st.settingsLoaded) loadEngineSettings(nullptr);
  if (!f->open(path, ownerPassword, userPassword)) {
    openFailure = f->lastOpenFailure();
    // A protected file that fails to open reports that a password is needed; any other failure
    // reports errCannotOpen.
    setControlLastError(f->isProtected() ? errPasswordNeeded : errCannotOpen);
    delete f;
    return nullptr;
  }
  openFailure = 0;
  DocRecord* r = new DocRecord();
  r->document = f;
  r->zoom = 72.0f;
  st.docs.append(r);
  return f;
}

int pdfGetOpenFailure() { return openFailure; }

// Returns 0 for an unknown handle and 1 otherwise.
int pdfCloseDocument(DocHandle h) {
  ControlState& st = controlState();
  DocRecord* r = st.docs.findByHandle(h);
  if (!r) return 0;
  // The record itself and every copy shown in another window.
  for (;;) {
    // The scan restarts from the head each time, because detaching changes the list and the
    // records' windows.
    DocRecord* shown = nullptr;
    for (DocRecord* p = st.docs.head(); p; p = p->next)
      if (p->document == h && p->window) {
        shown = p;
        break;
      }
    if (!shown) break;
    // Saved first, since the detacher may unlink or change the shown record.
    WindowRef w = shown->window;
    windowDetacher(w, h);
    // A window that did not answer keeps no claim on the record.
    if (st.docs.findByWindow(w) == shown) detachDirectly(w, h);
  }
  st.docs.unlink(r);
  delete r;
  // Inside an engine call the engine may still be using the document, so only its deletion is
  // deferred; the record is already gone, so lookups by this handle fail at once.
  if (st.engineCallDepth > 0) {
    st.closingDocuments.push_back(h);
    return 1;
  }
  h->close();
  delete h;
  return 1;
}

EngineCallScope::EngineCallScope() { ++controlState().engineCallDepth; }

EngineCallScope::~EngineCallScope() {
  ControlState& st = controlState();
  // Only the outermost scope frees documents; e.g. a depth of 2 drops to 1 and returns, and the
  // next end reaches 0 and frees the queue.
  if (--st.engineCallDepth > 0) return;
  std::vector<DocHandle> closing;
  // Swapped out first, so the shared list is empty while the documents close and documentClosing
  // no longer reports them.
  closing.swap(st.closingDocuments);
  for (DocHandle h : closing) {
    h->close();
    delete h;
  }
}

// True only for a document whose deletion is waiting for an engine call to end.
bool documentClosing(DocHandle h) {
  for (DocHandle c : controlState().closingDocuments)
    if (c == h) return true;
  return false;
}

int pdfGetPageCount(DocHandle h) {
  DocRecord* r = findDocRecordByHandle(h);
  return r ? r->pageCount() : -1;
}

int pdfGetPageSizeAtDpi(DocHandle h, int page, float dpi, int* width, int* height) {
  DocRecord* r = findDocRecordByHandle(h);
  if (!r) return setControlLastError(errNotOpen), 0;
  if (!validPage(r, page)) return setControlLastError(errBadPage), 0;
  // !(dpi > 0) also rejects NaN, and isfinite rejects infinity.
  if (!width || !height || !(dpi > 0) || !std::isfinite(dpi)) return setControlLastError(errInvalidParameter), 0;
  return h->getPageSizeAtDpi(page, width, height, dpi, true) ? 1 : 0;
}

int pdfGetPageSize(DocHandle h, int page, int* width, int* height) {
  DocRecord* r = findDocRecordByHandle(h);
  if (!r) return setControlLastError(errNotOpen), 0;
  // Uses the record's zoom as the dpi, falling back to 72 when the zoom is not positive.
  return pdfGetPageSizeAtDpi(h, page, r->zoom > 0 ? r->zoom : 72.0f, width, height);
}

int pdfGetPageLabel(DocHandle h, int page, char* buffer, int size) {
  DocRecord* r = findDocRecordByHandle(h);
  if (!r) return setControlLastError(errNotOpen), 0;
  if (!validPage(r, page)) return setControlLastError(errBadPage), 0;
  if (!buffer || size <= 0) return setControlLastError(errInvalidParameter), 0;
  return h->getPageLabel(page, buffer, size);
}

double pdfGetVersion(DocHandle h) {
  if (!findDocRecordByHandle(h)) return setControlLastError(errNotOpen), -1.0;
  return h->getPdfVersion();
}

int32_t pdfGetSecurityInfo(DocHandle h) {
  if (!findDocRecordByHandle(h)) return setControlLastError(errNotOpen), -1;
  // An unprotected document gives 0; otherwise the bits tell which passwords were accepted, the
  // algorithm and the key length.
  if (!h->isProtected()) return 0;
  int32_t bits = 0;
  if (h->wasUserPasswordGiven()) bits |= securityUserPassword;
  if (h->isOwnerPasswordOk()) bits |= securityOwnerPassword;
  // For a protected document exactly one algorithm bit and exactly one key-length bit are set.
  bits |= h->getEncryptionAlgorithm() != 0 ? securityAes : securityRc4;
  bits |= h->getKeyLengthBits() == 40 ? securityKey40 : securityKeyOther;
  return bits;
}

int32_t pdfGetPermissions(DocHandle h) {
  if (!findDocRecordByHandle(h)) return setControlLastError(errNotOpen), -1;
  int32_t bits = 0;
  if (h->canPrint()) bits |= 0x4;
  if (h->canModify()) bits |= 0x8;
  if (h->canCopy()) bits |= 0x10;
  if (h->canAddNotes()) bits |= 0x20;
  if (h->canFillForms()) bits |= 0x100;
  if (h->canExtractForAccessibility()) bits |= 0x200;
  if (h->canAssemble()) bits |= 0x400;
  // Unlike the other bits, 0x800 is set when high-quality printing is denied.
  if (h->isHighQualityPrintDenied()) bits |= 0x800;
  return bits;
}

int pdfGetDocInfo(DocHandle h, char* buffer) {
  if (!findDocRecordByHandle(h)) return setControlLastError(errNotOpen), 0;
  if (!buffer) return setControlLastError(errInvalidParameter), 0;
  return h->getDocInfo(buffer) ? 1 : 0;
}

namespace {
// Carries the caller's callback and data through the engine's data pointer, so that the engine
// calls the fixed outlineAdapter.
struct OutlineAdapterData {
  OutlineItemCallback callback;
  void* userData;
};

int outlineAdapter(const uint16_t* title, int depth, AnnotLinkAction* action, int isOpen, void* data) {
  OutlineAdapterData* d = static_cast<OutlineAdapterData*>(data);
  // A null callback makes each item return 1.
  return d->callback ? d->callback(title, depth, action, isOpen, d->userData) : 1;
}
}  // namespace

int pdfEnumOutline(DocHandle h, OutlineItemCallback callback, void* userData) {
  if (!findDocRecordByHandle(h)) return setControlLastError(errNotOpen), -1;
  OutlineAdapterData d{callback, userData};
  return h->enumOutline(outlineAdapter, &d);
}

int pdfListFonts(DocHandle h, int firstPage, int lastPage, FontInfoCallback callback, void* userData) {
  DocRecord* r = findDocRecordByHandle(h);
  if (!r) return setControlLastError(errNotOpen), 0;
  // Both ends must lie in 1..pageCount.
  if (firstPage <= 0 || lastPage <= 0 || firstPage > r->pageCount() || lastPage > r->pageCount())
    return setControlLastError(errBadPage), 0;
  return h->listFonts(firstPage, lastPage, callback, userData);
}

int pdfExportPages(DocHandle h, const char* path, int firstPage, int lastPage, int kind, ExportPageFilter filter,
                   void* userData) {
  if (!findDocRecordByHandle(h)) return setControlLastError(errNotOpen), 0;
  // Before exporting, bits 0x2, 0x4 and 0x20 of the XML options are cleared and 0x40 is set; e.g.
  // 0x5 becomes 0x41. The change stays after the export.
  if (theEngineSettings) theEngineSettings->setXmlOptions((xmlOptionWord() & ~(0x2 | 0x4 | 0x20)) | 0x40);
  int result = h->exportPages(path, kind, firstPage, lastPage, filter, userData, nullptr, nullptr);
  // Engine results map to last-error codes; any other non-zero result returns 0 without setting
  // one.
  switch (result) {
    case 0: return 1;
    case PDFFile::exportBadRange: setControlLastError(errBadPage); break;
    case PDFFile::exportNoDevice: setControlLastError(errExportKind); break;
    case PDFFile::exportDeviceNotReady: setControlLastError(errExportNotReady); break;
    case -1: setControlLastError(errExportFailed1); break;
    case -2: setControlLastError(errExportFailed2); break;
    default: break;
  }
  return 0;
}

int pdfSetOption(int value, int option) {
  EngineSettings* s = theEngineSettings;
  if (!s) return -1;  // nothing to set before the settings exist
  switch (option) {
    case 1: {
      // Every case returns the value from before the change.
      int previous = s->exportResolution.load();
      s->setExportResolution(value);
      return previous;
    }
    // Options 2 to 6 each add one XML option bit and ignore value; e.g. option 4 adds bits[2],
    // 0x8. None of them clears a bit.
    case 2: case 3: case 4: case 5: case 6: {
      static const int32_t bits[] = {0x1, 0x4, 0x8, 0x10, 0x20};
      int32_t previous = s->xmlOptions.load();
      s->setXmlOptions(previous | bits[option - 2]);
      return previous;
    }
    case 7: {
      int previous = s->smoothText();
      // Any non-zero value turns the smoothing on.
      s->setGlyphAntialiasText(value ? "yes" : "no");
      return previous;
    }
    case 8: {
      int previous = s->smoothLineArt();
      s->setVectorAntialiasText(value ? "yes" : "no");
      return previous;
    }
  }
  // An unknown option returns -1 and changes nothing.
  return -1;
}

}  // namespace viewctl
