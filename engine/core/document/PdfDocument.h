// One open PDF file: byte source, header, cross-reference table, security
// check, catalog, outline and open action; page labels.
#pragma once

#include <string>

#include "engine/core/source/DataSource.h"
#include "engine/core/object/PdfObject.h"

class GString;
class FileStream;
class XrefTable;
class DocCatalog;
class OutlineTree;
class PdfPage;
class AnnotLinkAction;
class LinkDestination;
class AnnotList;

enum PdfDocError : int {
  pdfDocOk = 0,
  pdfDocCannotOpen = 1,
  pdfDocBadCatalog = 2,
  pdfDocDamaged = 3,
  pdfDocEncrypted = 4,  // the passwords do not open it
  pdfDocUnsupportedEncryption = 5,  // no password would: a method not supported
};

// Why a document did not open, in the terms its reader is told.
enum PdfOpenFailure : int {
  pdfOpenFine = 0,
  pdfOpenNoFile = 1,        // nothing at that name
  pdfOpenNoAccess = 2,      // the file may not be read (permission, or held by another program)
  pdfOpenUnreadable = 3,    // not read for another reason (an address that gave nothing)
  pdfOpenNotPdf = 4,        // no PDF header and nothing of a PDF file found
  pdfOpenDamaged = 5,       // damaged beyond repair
  pdfOpenPassword = 6,      // the passwords given do not open it
  pdfOpenUnsupportedEncryption = 7,
  pdfOpenNoMemory = 8,
  pdfOpenNoPages = 9,       // it opened, but its page tree holds no page
  pdfOpenPagesDamaged = 10, // it opened, but none of the pages it names can be read
};

struct OpenActionRecord {
  AnnotLinkAction* action = nullptr;  // isDestination == 0
  LinkDestination* dest = nullptr;    // isDestination == 1
  int isDestination = 0;
  ~OpenActionRecord();
};

class PdfDocument {
 public:
  // Takes over fileName; either password may be null.
  PdfDocument(GString* fileName, const GString* ownerPassword, const GString* userPassword, void* guiData);
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;
  ~PdfDocument();

  bool isOk() const { return ok_; }
  int errorCode() const { return errorCode_; }
  // What failed and where, when the document did not open.
  const std::string& errorText() const { return errorText_; }
  // The reason in the reader's terms (pdfOpenFine when it opened).
  PdfOpenFailure failure() const { return failure_; }
  double pdfVersion() const { return version_; }
  const GString* fileName() const { return fileName_; }
  XrefTable* xref() const { return xref_; }
  DocCatalog* catalog() const { return catalog_; }
  OutlineTree* outline() const { return outline_; }
  const OpenActionRecord* openAction() const { return openAction_; }
  void* guiData() const { return guiData_; }
  int pageCount() const;
  PdfPage* pageAt(int n) const;
  bool userPasswordGiven() const { return userPasswordGiven_; }
  bool ownerPasswordGiven() const { return ownerPasswordGiven_; }
  // The annotation list of the page's last drawing, or null.
  AnnotList* pageAnnots(int page) const;

  // The label of page (1-based) into buffer (size bytes, terminated), in
  // the system's 8-bit encoding (platform::ansiFromUtf16): 1 when a label
  // was looked up, 0 when the document has no usable labels.
  int pageLabel(int page, char* buffer, int size) const;

 private:
  bool setup(const GString* ownerPassword, const GString* userPassword);
  void checkHeader();
  bool checkEncryption(const GString* ownerPassword, const GString* userPassword);

  GString* fileName_;
  DataSource source_;
  FileStream* file_ = nullptr;
  void* guiData_;
  double version_ = 0;
  XrefTable* xref_ = nullptr;
  DocCatalog* catalog_ = nullptr;
  OutlineTree* outline_ = nullptr;
  OpenActionRecord* openAction_ = nullptr;
  bool ok_ = false;
  int errorCode_ = pdfDocOk;
  std::string errorText_;
  PdfOpenFailure failure_ = pdfOpenFine;
  bool headerFound_ = false;
  bool userPasswordGiven_ = false;
  bool ownerPasswordGiven_ = false;
};

// Roman numerals of value (nothing below 1).
void formatRoman(int64_t value, bool upper, GString* out);
