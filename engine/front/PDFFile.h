#pragma once
// The engine's front door: one open document with its raster device, the
// queries the viewer asks and the rendering of page slices. Every entry
// that touches the document holds the object's recursive lock; the values
// answered without the lock are copies taken at open.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "engine/graphics/OutputDev.h"
#include "engine/output/postscript/PSOutputDev.h"

class PdfDocument;
class SplashOutputDev;
class TextOutputDev;
class TextModelWordList;
class AnnotLinkAction;
class AnnotSubtype;
struct SplashRasterBitmap;

// title (UTF-16, zero-terminated), depth, action, open flag, user data;
// return 0 to skip the rest of the level.
typedef int (*OutlineItemCallback)(const uint16_t* title, int depth, AnnotLinkAction* action, int isOpen,
                                   void* userData);

// (font name, flags word, file base name or none, file kind, page, window):
// non-zero stops the font listing.
typedef int (*FontListCallback)(const char* fontName, int flags, const char* fileBaseName, int fileKind, int page,
                                void* window);

// (page, user data): non-zero to export the page.
typedef int (*PageFilterCallback)(int page, void* userData);

// Link events: 1 open another PDF file (data: its path; nonzero answer: go on
// to the action's destination), 2 go to a page (data: the page number
// itself), 3 scroll to a device point (data: two int32_t x, y), 4 launch
// (data: command text), 5 open a URI (data: the URI), 6 a named action
// (data: the name). Texts are zero-terminated.
typedef int (*LinkEventCallback)(int event, void* data, void* userData);


typedef void (*AnnotClickHandler)(void* userData);
struct AnnotClickHandlers {
  AnnotClickHandler textNote;
  LinkEventCallback linkEvent;
  AnnotClickHandler fileAttachment;
  AnnotClickHandler widget;
};

// A point of a drawn page: its resolution, rotation and device pixel.
struct PagePoint {
  int page;
  double dpi;
  int rotation;
  int x, y;
};

class LinkDestination;

// (index from 0, x1, y1, x2, y2 in user space, user data).
typedef void (*TextRectCallback)(int index, int x1, int y1, int x2, int y2, void* userData);
typedef void (*WordRectCallback)(int index, double x1, double y1, double x2, double y2, void* userData);

constexpr int docInfoSlotSize = 1024;
constexpr int docInfoSlotCount = 8;

class PDFFile {
public:
  // Largest number of pixels of one rendered slice.
  static constexpr int64_t maxSlicePixels = int64_t(1) << 28;
  // Failure code of the last open: that of the document, or 3 when memory
  // ran out; 0 after a good open.
  static constexpr int openErrorNoMemory = 3;
  // Export kinds and the export's own failure codes.
  static constexpr int exportKindText = 1;
  static constexpr int exportKindBmp = 2;
  static constexpr int exportKindXml = 3;
  static constexpr int exportBadRange = -10;
  static constexpr int exportNoDevice = -20;
  static constexpr int exportDeviceNotReady = -30;
  static constexpr int exportFailed = -1;
  // Link events (see LinkEventCallback).
  static constexpr int eventOpenFile = 1;
  static constexpr int eventGoToPage = 2;
  static constexpr int eventScroll = 3;
  static constexpr int eventLaunch = 4;
  static constexpr int eventUri = 5;
  static constexpr int eventNamed = 6;

  PDFFile();
  virtual ~PDFFile();
  PDFFile(const PDFFile&) = delete;
  PDFFile& operator=(const PDFFile&) = delete;

  bool open(const char* path, const char* ownerPassword, const char* userPassword);
  void close();
  int lastOpenError() const { return openError; }
  // What failed and where in the last open ("" after a good one), in the
  // engine's words: for messages to the user.
  std::string lastOpenErrorText();
  // Why the last open failed in the reader's terms (PdfOpenFailure;
  // 0 after a good one).
  int lastOpenFailure() const { return openFailure; }

  int pageCount() const { return pages; }
  bool isProtected() const;
  float getPdfVersion() const { return saved.version; }
  // The document's file name, or null.
  const char* fileName() const { return saved.fileName; }
  int getEncryptionAlgorithm() const { return saved.algorithm; }
  int getKeyLengthBits() const { return saved.keyBits; }
  bool wasUserPasswordGiven() const { return saved.userGiven; }
  bool wasOwnerPasswordGiven() const { return saved.ownerGiven; }
  bool isOwnerPasswordOk() const { return saved.ownerOk; }

  // Permission tests (no lock): with ignoreOwnerPassword false an accepted
  // owner password allows everything. False without a document.
  bool canPrint(bool ignoreOwnerPassword = false);
  bool canModify(bool ignoreOwnerPassword = false);
  bool canCopy(bool ignoreOwnerPassword = false);
  bool canAddNotes(bool ignoreOwnerPassword = false);
  bool canFillForms(bool ignoreOwnerPassword = false);
  bool canExtractForAccessibility(bool ignoreOwnerPassword = false);
  bool canAssemble(bool ignoreOwnerPassword = false);
  bool isHighQualityPrintDenied(bool ignoreOwnerPassword = false);
  // The page a go-to action leads to (0 when outside the document), 1 for an
  // action into another file, 0 for other kinds or without a document.
  int getActionTargetPage(AnnotLinkAction* action);

  // The kind of the annotation under the point (-1 when none, 0 without a
  // document), from the page's last drawing.
  int getAnnotKindAt(const PagePoint& at);
  // The field type of the widget under the point; -1 when none.
  int getWidgetFieldTypeAt(const PagePoint& at);
  // 2 GoTo, 1 GoToR, 4 Launch, 5 URI, 6 Named; -1 for another annotation or
  // action; 0 when nothing is there.
  int getLinkCursorAt(const PagePoint& at);
  // Calls the handler of the annotation under the point; for a link the
  // result of performAction, else 0.
  int clickAt(int page, double dpi, int rotation, int x, int y, const AnnotClickHandlers* handlers,
              void* userData);
  // Reports the action through the callback (nothing is opened or run
  // here): 1 when carried out, 0 otherwise.
  int performAction(double dpi, int rotation, AnnotLinkAction* action, LinkEventCallback callback, void* userData);
  // Events 2 and 3 for the destination; 0 for a page outside the document.
  int goToDestination(double dpi, int rotation, const LinkDestination* dest, LinkEventCallback callback,
                      void* userData);
  // The document's open action (a destination or an action), reported
  // like a click: 0 without a document, a raster device or an open action.
  int performOpenAction(double dpi, int rotation, LinkEventCallback callback, void* userData);

  // PostScript printing through a write callback: beginPrint, printPage
  // for each page, endPrint. mode 0 PostScript, 1 EPS, 2 form. A failing
  // call leaves its reason in lastPrintError() (printErrorText says it).
  static constexpr int printBadRange = -41;
  static constexpr int printNoJob = -42;
  static constexpr int printWriteFailed = -43;
  // The page is counted but the page tree does not deliver it: the job
  // gets an empty page in its place and goes on.
  static constexpr int printPageMissing = -44;
  bool beginPrint(PsWriteCallback write, void* writeData, int first, int last, int announcedPages, int mode,
                  int imageX1, int imageY1, int imageX2, int imageY2, bool framePages);
  // rotation 0, 90, 180 or 270 (clockwise on the sheet); scales in 72ths
  // (72 is 100 %); the page's box lands at the cell's lower-left corner
  // plus the offsets; showpage ends the sheet after this page. A page the
  // document counts but cannot deliver is written as an empty page (its
  // sheet still ends when showpage asks) and answers false with
  // printPageMissing.
  bool printPage(int page, int rotation, float hScale, float vScale, int cellX1, int cellY1, int cellX2, int cellY2,
                 int offsetX, int offsetY, bool showpage);
  // Ends the job with its trailer; false when there was none or when the
  // callback failed on the way.
  int endPrint();
  int lastPrintError() const { return printError; }
  static const char* printErrorText(int code);

  int getPageRotation(int page);
  int setPageRotation(int page, int degrees);
  bool getPageSizeAtDpi(int page, int* width, int* height, double dpi, bool swap);
  // The smallest sheet in whole points that holds the page as shown (crop
  // box, turned by its rotation), for printing on paper of the page's size.
  bool getPageSheetSize(int page, int* width, int* height);
  int getPageLabel(int page, char* buffer, int size);
  // buffer holds docInfoSlotCount slots of docInfoSlotSize bytes.
  bool getDocInfo(char* buffer);
  int enumOutline(OutlineItemCallback callback, void* userData);

  // The raster device keeps blue, green, red rows padded to 4 bytes (as
  // Windows bitmaps want), or with packedRgb red, green, blue rows without
  // padding (as image files want: written without a conversion pass).
  bool startRendering(uint8_t red, uint8_t green, uint8_t blue, bool packedRgb = false);
  void stopRendering();
  SplashRasterBitmap* rasterBitmap(bool take);
  bool renderPageSlice(int page, int sliceX, int sliceY, int sliceW, int sliceH, int rotation, double hDPI,
                       double vDPI, OutputPurpose purpose, AbortCallback abortCheck, void* abortData);

  // The words of a page drawn on the kept text device (reading order), or
  // null without document, text device or page. The list is the caller's;
  // the words live until the next page is drawn on the device.
  TextModelWordList* collectPageWords(int page, double dpi, int rotation);
  // Finds the zero-terminated code points on the page drawn at dpi and
  // rotation. With all four of x1..y2 zero the search covers the page from
  // its top, else it goes on after the last hit of the text device (which
  // outlives page changes; the page top without one). On a hit the box
  // comes back in user space from the CropBox corner (as deviceToUser),
  // cut toward zero (y1 the upper edge).
  bool searchText(int page, double dpi, int rotation, const uint32_t* codePoints, int* x1, int* y1, int* x2,
                  int* y2, bool caseSensitive, bool wholeWord, bool forward);
  // The text inside the device rectangle of the drawn page, read by a
  // device of its own. Without a buffer: the bytes needed with the
  // terminator; with one of size characters: the characters copied (at most
  // size - 1, then a zero) times the character size (2 with Unicode text
  // output, else 1). -1 without a document, for a buffer under 2
  // characters, or when the text cannot be read. With physical layout the
  // characters whose middles lie inside, laid out by their columns.
  int getTextInRect(int page, double dpi, int rotation, int x1, int y1, int x2, int y2, bool contentOrder,
                    bool physicalLayout, void* buffer, int size);
  // For each text line touching the device area (x1, y1)-(x2, y2), the union
  // of its touching word boxes in user space from the CropBox corner (as
  // deviceToUser and enumWordRects); returns the count.
  int enumTextRects(int page, double dpi, int rotation, int x1, int y1, int x2, int y2, TextRectCallback callback,
                    void* userData);
  // From the first word (reading order) touching the device area, the n
  // words after it (before it when backwards), the anchor left out; boxes
  // in user space from the CropBox corner. Returns the number reported.
  int enumWordRects(int page, double dpi, int rotation, int x1, int y1, int x2, int y2, int n, bool backwards,
                    WordRectCallback callback, void* userData);
  // Pages first..last (swapped when reversed) to a file: 0 on success,
  // exportBadRange, exportNoDevice (a kind without its device), exportDeviceNotReady
  // (the file cannot be opened) or the device's failure code (the file
  // could not be written).
  int exportPages(const char* path, int kind, int first, int last, PageFilterCallback filter, void* filterData,
                  AbortCallback abortCheck, void* abortData);

  // Reports each font whose text is visible on pages first..last (swapped
  // when reversed) once, in the order met, until the callback answers
  // non-zero. 1, or 0 without a document or for a page outside it.
  int listFonts(int first, int last, FontListCallback callback, void* window);

  bool deviceToUser(int page, double dpi, int rotation, double dx, double dy, double* ux, double* uy);
  bool deviceRectToUser(int page, double dpi, int rotation, double dx1, double dy1, double dx2, double dy2,
                        double* ux1, double* uy1, double* ux2, double* uy2);
  bool userToDevice(int page, double dpi, int rotation, double ux, double uy, int* dx, int* dy);
  bool userRectToDevice(int page, double dpi, int rotation, double ux1, double uy1, double ux2, double uy2,
                        int* dx1, int* dy1, int* dx2, int* dy2);

private:
  using Lock = std::lock_guard<std::recursive_mutex>;
  // Written under the lock at open and close, read by other threads
  // without it.
  struct SavedValues {
    std::atomic<bool> encrypted{false};
    std::atomic<float> version{0};
    std::atomic<char*> fileName{nullptr};
    std::atomic<int> algorithm{0};
    std::atomic<int> keyBits{0};
    std::atomic<bool> userGiven{false};
    std::atomic<bool> ownerGiven{false};
    std::atomic<bool> ownerOk{false};
    // The permission word and security revision, for the tests made
    // without the lock.
    std::atomic<int32_t> permissions{0};
    std::atomic<int> revision{0};
  };
  bool permitted(int32_t bit, bool ignoreOwnerPassword);
  // The annotation subtype under the point, under the lock; null for none.
  AnnotSubtype* subtypeAt(const PagePoint& at);
  std::string targetFileName(const GString* name);

  void closeLocked();
  void saveValues();
  bool defaultMatrix(int page, double dpi, int rotation, double* m);
  // Draws the page on the kept text device; under the lock.
  bool displayForText(int page, double dpi, int rotation);

  PdfDocument* doc = nullptr;
  SplashOutputDev* raster = nullptr;
  // Whether raster exists, for the check made without the lock.
  std::atomic<bool> rasterReady{false};
  TextOutputDev* text = nullptr;
  // One page's place on the sheet, for the PostScript device's hooks.
  struct PrintPlacement {
    int32_t offsetX = 0, offsetY = 0;
    int rotation = 0;
    int32_t cellX1 = 0, cellY1 = 0, cellX2 = 0, cellY2 = 0;
    float hScale = 72, vScale = 72;
    bool showpage = true;
  };
  static void placePageOnSheet(PSOutputDev* dev, void* data);
  static void finishPrintedPage(PSOutputDev* dev, void* data);
  PSOutputDev* ps = nullptr;
  PrintPlacement placement;
  std::atomic<int> pages{-1};
  std::atomic<bool> passwordRefused{false};
  std::atomic<int> openError{0};
  std::atomic<int> openFailure{0};
  std::atomic<int> printError{0};
  std::string openErrorText;  // under the lock
  SavedValues saved;
  std::recursive_mutex lock;
};
