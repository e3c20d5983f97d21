/*
 * Opens a PDF file and brings it, step by step, to a state where pages can be read. The
 * constructor opens the file, trying the name as given, then lower case, then upper case. setup
 * then finds the header, reads the cross-reference table, checks encryption, reads the catalog
 * (repairing the table once if needed), and builds the outline and the open action. Each failing
 * step sets errorCode_ and errorText_, and sometimes failure_; the constructor derives failure_
 * from the code when no step chose one. Page counts, page lookups and page labels all go through
 * the catalog.
 */
#include "engine/core/document/PdfDocument.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "engine/core/document/DocCatalog.h"
#include "engine/core/textmap/EngineSettings.h"
#include "engine/core/document/LinkAction.h"
#include "engine/core/document/Outline.h"
#include "engine/core/document/PdfPage.h"
#include "engine/core/document/TextString.h"
#include "engine/core/security/SecurityHandler.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/object/XrefTable.h"
#include "engine/core/base/GString.h"
#include "platform/Text.h"

namespace {

// Labels longer than this are not built, whatever a file asks for.
const int64_t kMaxLabelLetters = 1000;

}  // namespace

OpenActionRecord::~OpenActionRecord() {
  delete action;
  delete dest;
}

PdfDocument::PdfDocument(GString* fileName, const GString* ownerPassword, const GString* userPassword,
                         void* guiData)
    : fileName_(fileName), guiData_(guiData) {
  // errno is cleared first so that a stale value is not taken as the reason this open failed.
  errno = 0;
  bool opened = source_.open(fileName_->cString(), "rb") == 1;
  // Why the name itself did not open (the case-changed tries below only
  // look for another name).
  const int openErrno = errno;
  if (!opened) {
    GString lower(*fileName_);
    lower.toLower();
    opened = source_.open(lower.cString(), "rb") == 1;
  }
  if (!opened) {
    GString upper(*fileName_);
    upper.toUpper();
    opened = source_.open(upper.cString(), "rb") == 1;
  }
  if (!opened) {
    errorCode_ = pdfDocCannotOpen;
    // Only the first seven characters are compared (fewer for a shorter name), without regard to
    // case.
    GString scheme(fileName_->cString(), fileName_->length() < 7 ? fileName_->length() : 7);
    scheme.toLower();
    if (std::strcmp(scheme.cString(), "http://") == 0) {
      failure_ = pdfOpenUnreadable;
      errorText_ = "the address gave no document";
    } else if (openErrno == ENOENT || openErrno == ENOTDIR) {
      failure_ = pdfOpenNoFile;
      errorText_ = "the file does not exist";
    } else if (openErrno == EACCES || openErrno == EPERM) {
      failure_ = pdfOpenNoAccess;
      errorText_ = "the file may not be read (no permission, or another program holds it)";
    } else {
      failure_ = pdfOpenUnreadable;
      errorText_ = "the file cannot be opened for reading";
    }
    return;
  }
  file_ = new FileStream(&source_, 0, false, 0, nullptr);
  ok_ = setup(ownerPassword, userPassword);
  if (ok_) return;
  switch (errorCode_) {
    case pdfDocEncrypted: failure_ = pdfOpenPassword; break;
    case pdfDocUnsupportedEncryption: failure_ = pdfOpenUnsupportedEncryption; break;
    // Nothing of a PDF file and no header: some other kind of file.
    default:
      // A reason already chosen by setup (no pages, damaged pages) is kept.
      if (failure_ == pdfOpenFine)
        failure_ = headerFound_ ? pdfOpenDamaged : pdfOpenNotPdf;
      break;
  }
}

PdfDocument::~PdfDocument() {
  // The outline, catalog, cross-reference table and file stream are deleted in the reverse of the
  // order in which setup made them, and the source is closed after the stream that reads it.
  delete outline_;
  delete catalog_;
  delete xref_;
  delete file_;
  source_.close();
  delete fileName_;
  delete openAction_;
}

bool PdfDocument::setup(const GString* ownerPassword, const GString* userPassword) {
  file_->rewind();
  checkHeader();
  // With no settings object, linearized processing is on.
  bool linearized = !theEngineSettings || theEngineSettings->processLinearized.load() != 0;
  xref_ = new XrefTable(file_, linearized);
  if (!xref_->isOk()) {
    // An error code of zero from the table still becomes pdfDocDamaged, so a failure never reports
    // pdfDocOk.
    errorCode_ = xref_->errorCode() ? xref_->errorCode() : pdfDocDamaged;
    errorText_ = "damaged file: " + xref_->failureText();
    return false;
  }
  // An empty password counts as not given, both here and in the message from checkEncryption.
  ownerPasswordGiven_ = ownerPassword && ownerPassword->length() > 0;
  userPasswordGiven_ = userPassword && userPassword->length() > 0;
  if (!checkEncryption(ownerPassword, userPassword))
    return false;
  // Hint tables are read only for a linearized file with no later updates, and only after
  // encryption has been set up.
  if (xref_->isLinearized() && !xref_->isModified())
    xref_->readHintTables();
  catalog_ = new DocCatalog(xref_);
  // The repair is tried at most once, and the catalog is rebuilt only when the repair succeeds.
  if ((!catalog_->isOk() || catalog_->pageCount() < 1) && xref_->repair()) {
    // A table that read cleanly but led to no catalog, page tree or page
    // (wrong offsets): the rebuilt one may.
    delete catalog_;
    catalog_ = new DocCatalog(xref_);
  }
  if (!catalog_->isOk()) {
    errorCode_ = pdfDocBadCatalog;
    errorText_ = "bad catalog: " + catalog_->failureText();
    return false;
  }
  // A document without a page has nothing to show or print: not opened,
  // with the reason.
  if (catalog_->pageCount() < 1) {
    errorCode_ = pdfDocBadCatalog;
    // A page tree that names pages which cannot be read is told apart from one that holds none.
    failure_ = catalog_->treeNamesPages() ? pdfOpenPagesDamaged : pdfOpenNoPages;
    errorText_ = "no page that can be shown: " + catalog_->noPagesText();
    return false;
  }
  outline_ = new OutlineTree(catalog_->outlines(), xref_);
  const PdfObject* action = catalog_->openAction();
  // A dictionary is an action and an array is a destination; anything else leaves openAction_
  // null.
  if (action->isDict()) {
    openAction_ = new OpenActionRecord();
    openAction_->action = makeLinkAction(action);
    openAction_->isDestination = 0;
  } else if (action->isArray()) {
    openAction_ = new OpenActionRecord();
    openAction_->dest = new LinkDestination(action);
    openAction_->isDestination = 1;
  }
  return true;
}

void PdfDocument::checkHeader() {
  char buf[1025];
  // Reads at most 1024 bytes; a failed read counts as an empty buffer, so no header is found.
  int n = file_->readBlock(reinterpret_cast<uint8_t*>(buf), 1024);
  if (n < 0)
    n = 0;
  buf[n] = '\0';
  // The header may begin anywhere in the first 1019 bytes, as long as all five marker bytes were
  // read.
  for (int i = 0; i < 1019 && i + 5 <= n; ++i) {
    if (memcmp(buf + i, "%PDF-", 5) == 0) {
      headerFound_ = true;
      file_->shiftStart(i);
      int p = i + 5, q = p;
      // The version runs to the first whitespace or to 16 characters, whichever comes first, so
      // the 17-byte buffer always has room for the terminator. For example, "%PDF-1.7\n" gives
      // "1.7" and so 1.7; text that is not a number gives 0.
      while (q < n && buf[q] != ' ' && buf[q] != '\t' && buf[q] != '\n' && buf[q] != '\r' && q - p < 16)
        ++q;
      char version[17];
      memcpy(version, buf + p, (size_t)(q - p));
      version[q - p] = '\0';
      version_ = atof(version);
      break;
    }
  }
  file_->rewind();
}

bool PdfDocument::checkEncryption(const GString* ownerPassword, const GString* userPassword) {
  PdfObject encrypt;
  xref_->trailerDict()->dictLookup("Encrypt", &encrypt);
  // Without an Encrypt dictionary the file is read as unencrypted.
  if (!encrypt.isDict()) {
    encrypt.release();
    return true;
  }
  PdfObject id;
  xref_->trailerDict()->dictLookup("ID", &id);
  SecurityHandler* handler = makeSecurityHandler(&encrypt, &id);
  bool ok = false;
  std::string unsupported = handler ? handler->unsupportedText() : describeUnsupportedEncryption(&encrypt);
  if (!unsupported.empty()) {
    // No password can open it: say so rather than ask for one.
    errorCode_ = pdfDocUnsupportedEncryption;
    errorText_ = "unsupported encryption: " + unsupported;
  } else if (handler->checkPasswords(ownerPassword, userPassword)) {
    // On success, the table is given the permissions, the file key and the method details.
    xref_->setEncryption(handler->permissionFlags(), handler->ownerPasswordOk(), handler->fileKey(),
                         handler->fileKeyLength(), handler->encVersion(), handler->encRevision(),
                         handler->encAlgorithm());
    ok = true;
  } else {
    errorCode_ = pdfDocEncrypted;
    // The message says whether passwords were given and failed, or none was given.
    errorText_ = ownerPasswordGiven_ || userPasswordGiven_ ? "password needed: the passwords given do not open it"
                                                           : "password needed";
  }
  delete handler;
  id.release();
  encrypt.release();
  return ok;
}

// Zero pages, and null pages, when no catalog was read.
int PdfDocument::pageCount() const { return catalog_ ? catalog_->pageCount() : 0; }

PdfPage* PdfDocument::pageAt(int n) const { return catalog_ ? catalog_->pageAt(n) : nullptr; }

AnnotList* PdfDocument::pageAnnots(int page) const {
  PdfPage* p = pageAt(page);
  return p ? p->annotList() : nullptr;
}

void formatRoman(int64_t value, bool upper, GString* out) {
  static const struct {
    int value;
    const char* upper;
    const char* lower;
  } steps[] = {{1000, "M", "m"}, {900, "CM", "cm"}, {500, "D", "d"}, {400, "CD", "cd"}, {100, "C", "c"},
               {90, "XC", "xc"},  {50, "L", "l"},    {40, "XL", "xl"}, {10, "X", "x"},   {9, "IX", "ix"},
               {5, "V", "v"},     {4, "IV", "iv"},  {1, "I", "i"}};
  // Zero and negative values give no text.
  if (value < 1)
    return;
  // Greedy from the largest step down; for example, 1994 gives M, CM, XC, IV, that is "MCMXCIV".
  for (const auto& s : steps) {
    while (value >= s.value) {
      out->appendCStr(upper ? s.upper : s.lower);
      value -= s.value;
      // Stops once the text passes 1000 letters, so a huge value ends one or two letters over the
      // limit instead of running on.
      if (out->length() > kMaxLabelLetters)
        return;
    }
  }
}

int PdfDocument::pageLabel(int page, char* buffer, int size) const {
  if (!catalog_ || size < 1)
    return 0;
  const PdfObject* labels = catalog_->pageLabels();
  PdfObject nums;
  if (labels->isDict())
    labels->dictLookup("Nums", &nums);
  if (!nums.isArray()) {
    nums.release();
    return 0;
  }
  // Nums starts are 0-based page indexes, while page is 1-based.
  int64_t index = (int64_t)page - 1;
  int count = nums.arrayCount();
  int64_t prevStart = 0;
  int found = -1;
  int64_t rangeStart = 0;
  // Walks every element and skips non-integers, so the label dictionaries are passed over. For
  // each start, end is the next start two places on. Example: Nums [0 <<S/r>> 4 <<S/D>>] with page
  // 6 gives index 5; 5 < 4 fails at i = 0, and i = 2 matches with no end, so rangeStart is 4.
  for (int i = 0; i < count; ++i) {
    PdfObject item;
    nums.arrayGet(i, &item);
    if (!item.isInt()) {
      item.release();
      continue;
    }
    int64_t start = item.intValue();
    item.release();
    int64_t end = INT64_MAX;
    if (i + 2 < count) {
      PdfObject next;
      nums.arrayGet(i + 2, &next);
      bool good = next.isInt();
      end = next.intValue();
      next.release();
      // A non-integer where the next start belongs makes the whole lookup fail.
      if (!good) {
        nums.release();
        return 0;
      }
    }
    if (index < end && index >= prevStart) {
      found = i;
      rangeStart = start;
      break;
    }
    prevStart = start;
  }
  if (found < 0) {
    nums.release();
    return 0;
  }
  PdfObject label;
  nums.arrayGet(found + 1, &label);
  nums.release();
  if (!label.isDict()) {
    label.release();
    return 0;
  }
  PdfObject st, prefix, style;
  label.dictLookup("St", &st);
  label.dictLookup("P", &prefix);
  label.dictLookup("S", &style);
  int64_t first = st.isInt() ? st.intValue() : 1;
  // Cleared first, so a label with neither a prefix nor a number comes out empty, yet still
  // returns 1.
  buffer[0] = '\0';
  int used = 0;
  if (const GString* p = prefix.isString() ? prefix.stringValue() : nullptr) {
    // The prefix is a text string: ASCII bytes are the label as they are;
    // a UTF-16 or accented prefix goes in as its text in the system's
    // 8-bit encoding, which the callers' label buffers hold.
    const bool plain = isPlainAsciiText(p);
    const std::string text = plain ? std::string() : platform::ansiFromUtf16(textStringUtf16(p));
    const char* bytes = plain ? p->cString() : text.data();
    const int length = plain ? p->length() : (int)text.size();
    // A prefix that does not fit is left out entirely rather than cut; the number may still go in.
    if (length < size - 1) {
      used = length;
      memcpy(buffer, bytes, (size_t)used);
      buffer[used] = '\0';
    }
  }
  // The value is St plus the page's offset within its range: in the example above, 1 + 5 - 4 = 2,
  // giving "2"; page 3 in the first range gives 3, giving "iii".
  int64_t value = first + index - rangeStart;
  GString number;
  const char* s = style.nameValue();
  // Only the first letter of the style name is checked. A missing or unknown style gives no
  // number, so the label is just the prefix.
  if (s && s[0] == 'D') {
    char digits[32];
    snprintf(digits, sizeof digits, "%lld", (long long)value);
    number.appendCStr(digits);
  } else if (s && (s[0] == 'R' || s[0] == 'r')) {
    formatRoman(value, s[0] == 'R', &number);
  } else if (s && (s[0] == 'A' || s[0] == 'a') && value >= 1) {
    // Values 1 to 26 give one letter each, and the letters then repeat. For example, 28 gives
    // repeat = 27 / 26 + 1 = 2 and letter 'A' + 1, so the result is "BB".
    int64_t repeat = (value - 1) / 26 + 1;
    char letter = (char)((s[0] == 'A' ? 'A' : 'a') + (value - 1) % 26);
    // A label that could not fit is not built at all.
    if (repeat < size && repeat <= kMaxLabelLetters)
      for (int64_t k = 0; k < repeat; ++k)
        number.appendChar(letter);
  }
  // A number that does not fit is dropped, leaving the prefix alone, and the label still counts as
  // found.
  if (number.length() + used + 1 < size) {
    memcpy(buffer + used, number.cString(), (size_t)number.length());
    buffer[used + number.length()] = '\0';
  }
  st.release();
  prefix.release();
  style.release();
  label.release();
  return 1;
}
