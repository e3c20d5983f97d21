// The handle API of the view control: plain functions over document
// handles. Failures set the calling thread's last-error value
// (getControlLastError; GetLastError on Windows).
#pragma once

#include <cstdint>

#include "engine/front/PDFFile.h"
#include "viewer/control/ControlTypes.h"

namespace viewctl {

// (font name, flags, file base name or none, file kind, page, window) →
// non-zero stops the listing: the engine's font listing callback.
using FontInfoCallback = FontListCallback;
// (page, user data) → non-zero exports the page.
typedef int (*ExportPageFilter)(int page, void* userData);

// Security bits of pdfGetSecurityInfo.
enum : int32_t {
  securityUserPassword = 0x1,
  securityOwnerPassword = 0x2,
  securityRc4 = 0x10,
  securityAes = 0x20,
  securityKey40 = 0x100,
  securityKeyOther = 0x200,
};

// Export kinds.
enum : int32_t { exportText = 1, exportBmp = 2, exportXml = 3 };

DocHandle pdfOpenDocument(const char* path, const char* userPassword, const char* ownerPassword);
// Why the calling thread's last pdfOpenDocument failed, in the reader's
// terms (PdfOpenFailure); 0 after a good open.
int pdfGetOpenFailure();
int pdfCloseDocument(DocHandle h);
int pdfGetPageCount(DocHandle h);
int pdfGetPageSize(DocHandle h, int page, int* width, int* height);
int pdfGetPageSizeAtDpi(DocHandle h, int page, float dpi, int* width, int* height);
// The label of a page, in the system's 8-bit encoding, and its length; 0
// when the page has none.
int pdfGetPageLabel(DocHandle h, int page, char* buffer, int size);
double pdfGetVersion(DocHandle h);
int32_t pdfGetSecurityInfo(DocHandle h);
int32_t pdfGetPermissions(DocHandle h);
int pdfGetDocInfo(DocHandle h, char* buffer);
int pdfEnumOutline(DocHandle h, OutlineItemCallback callback, void* userData);
int pdfListFonts(DocHandle h, int firstPage, int lastPage, FontInfoCallback callback, void* userData);
int pdfExportPages(DocHandle h, const char* path, int firstPage, int lastPage, int kind, ExportPageFilter filter,
                   void* userData);
int pdfSetOption(int value, int option);

// How pdfCloseDocument detaches a window that shows the document: on
// Windows by message 1026 to the window; by default directly.
using WindowDetacher = void (*)(WindowRef w, DocHandle h);
void setWindowDetacher(WindowDetacher detacher);

// Around an engine call that may run the link handler (whose parent may
// close the document, as the application does to open another file in the
// same window): a document closed meanwhile is deleted only when the
// outermost such call is over.
class EngineCallScope {
 public:
  EngineCallScope();
  ~EngineCallScope();
  EngineCallScope(const EngineCallScope&) = delete;
  EngineCallScope& operator=(const EngineCallScope&) = delete;
};
// True when h was closed during an engine call still under way.
bool documentClosing(DocHandle h);

// The record of an open handle (the one made at open), or none.
struct DocRecord;
DocRecord* findDocRecordByHandle(DocHandle h);
DocRecord* findDocRecordByWindow(WindowRef w);

}  // namespace viewctl
