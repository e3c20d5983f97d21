#pragma once
// PostScript output: a device that turns interpreted pages into a DSC
// PostScript program sent through a write callback. The document frame, the
// writers and page content live in PSOutputDev.cpp, the procedure set in
// PSProcset.cpp, colours and functions in PSOutputColors.cpp; font
// resources, images and patterns/shadings/forms have files of their own
// (PSOutputFonts.cpp, PSOutputImages.cpp, PSOutputPatterns.cpp) and the
// page rasterisation for transparency PSOutputRaster.cpp.

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/graphics/OutputDev.h"
#include "engine/graphics/fontfile/FoFiPSText.h"
#include "engine/output/postscript/PSHeldBytes.h"

class GString;
class XrefTable;
class DocCatalog;
class PdfPage;
struct PdfRect;
class PSOutputDev;

// The producer text of the header comment "% Produced by": printable ASCII
// of at most 13 bytes; anything else leaves the text as it was.
void psSetProducerText(const char* text);

class GfxColorSpace;
class StitchingFunction;
struct PSImageGrid;
class GfxFont;
class GfxShading;
class Gfx8BitFont;
class GfxCIDFont;
class FoFiTrueType;
class DisplayFontParam;

// (write data, bytes, byte count) -> bytes taken; a result below the count
// is a failure, after which the device writes nothing more.
typedef int (*PsWriteCallback)(void* data, const char* bytes, int count);
// Run at page start (underlay) and page end (overlay): (device, hook data).
typedef void (*PsPageHook)(PSOutputDev* dev, void* data);
// Draws a page slice on another device: the page drawing lives above the
// output layer, so the creator hands it in (PDFFile does).
typedef void (*PsSliceDrawer)(PdfPage* page, OutputDev* out, double hDPI, double vDPI, int rotate,
                              bool useMediaBox, bool crop, int sliceX, int sliceY, int sliceW, int sliceH,
                              bool printing, DocCatalog* catalog, AbortCallback abortCheck, void* abortData);

// An object reference (number, generation) as one key of a hash set.
inline uint64_t psRefKey(int num, int gen) { return (uint64_t)(uint32_t)num << 32 | (uint32_t)gen; }

enum PSOutMode { psModePS = 0, psModeEPS = 1, psModeForm = 2 };

// Level codes: 0 level 1, 1 level 1 separable, 2 level 2, 3 level 2
// separable, 4 level 3, 5 level 3 separable.
constexpr int psLevel1 = 0, psLevel1Sep = 1, psLevel2 = 2, psLevel2Sep = 3, psLevel3 = 4, psLevel3Sep = 5;

class PSOutputDev : public OutputDev {
public:
  // Fallback raster for pages that need transparency: drawn at rasterDpi
  // of the sheet in slices of rows of at most maxRasterSlicePixels each
  // (the memory of one slice); a page of more than maxRasterPixels at that
  // resolution is drawn at the lower resolution that brings it to the cap.
  // A picture takes in the job at most what a page of the largest paper
  // (pictureSheetWidth x pictureSheetHeight points, Legal, either way up)
  // takes at rasterDpi in the job's level code and encoding: pages up to
  // that paper print at rasterDpi, larger ones lower (pictureCap).
  static constexpr double rasterDpi = 300;
  static constexpr int64_t maxRasterSlicePixels = int64_t(1) << 22;
  static constexpr int64_t maxRasterPixels = int64_t(1) << 26;
  static constexpr double pictureSheetWidth = 612, pictureSheetHeight = 1008;
  // A page's cap: what a picture of it at rasterDpi takes in the job
  // (pictureBytesPerPixel), but at least minPageJobBytes and at most
  // maxPageJobBytes. A page whose PostScript (with what the set-up holds
  // for it) passes its cap, or whose making and printing the pre-scan
  // finds would decode more than maxPageWorkBytes of image data (or its
  // equal in text), is drawn by the raster device as pages with
  // transparency are, within pictureCap. The pre-scan decides early where
  // its estimate already passes the cap; the page's own bytes, held until
  // it ends, are the bound.
  static constexpr double minPageJobBytes = double(int64_t(1) << 22);
  static constexpr double maxPageJobBytes = double(int64_t(1) << 25);
  static constexpr double maxPageWorkBytes = double(int64_t(1) << 30);
  // Images are written with at most the samples this resolution needs
  // at their size on the sheet (one-bit images and masks twice it).
  static constexpr double imageDpi = 300;

  PSOutputDev(PsWriteCallback write, void* writeData, XrefTable* xref, DocCatalog* catalog, int firstPage,
              int lastPage, int mode, int imgX1, int imgY1, int imgX2, int imgY2, bool manualControl,
              int pageCount, bool framePages);
  ~PSOutputDev() override;
  PSOutputDev(const PSOutputDev&) = delete;
  PSOutputDev& operator=(const PSOutputDev&) = delete;

  // Always true: a device that failed to write answers through writeOk().
  bool isOk() override { return true; }
  bool isTopDown() override { return false; }
  bool wantsCharByChar() override { return false; }
  bool paintsTilingPatterns() override { return true; }
  bool paintsShadings() override { return level >= psLevel2; }
  bool drawsFormsByReference() override { return preload; }
  bool runsType3Glyphs() override { return false; }

  bool acceptPageSlice(PdfPage* page, double hDPI, double vDPI, int rotate, bool useMediaBox, bool crop,
                       int sliceX, int sliceY, int sliceW, int sliceH, bool printing, DocCatalog* catalog,
                       AbortCallback abortCheck, void* abortData) override;
  void beginPage(int pageNum, GfxGraphicsState* state) override;
  void finishPage() override;
  // A page the document counts but cannot deliver: its page set-up and end
  // with nothing drawn (no frame) and the reason as a comment, so that the
  // job keeps its page structure and a sheet that ends there still ends.
  void writeEmptyPage(int pageNum, const char* reason);

  void onSaveState(GfxGraphicsState* state) override;
  void onRestoreState(GfxGraphicsState* state) override;
  void onMatrixChange(GfxGraphicsState* state, double a, double b, double c, double d, double e, double f) override;
  void onLineDashChange(GfxGraphicsState* state) override;
  void onFlatnessChange(GfxGraphicsState* state) override;
  void onLineJoinChange(GfxGraphicsState* state) override;
  void onLineCapChange(GfxGraphicsState* state) override;
  void onMiterLimitChange(GfxGraphicsState* state) override;
  void onLineWidthChange(GfxGraphicsState* state) override;
  void onFillColorSpaceChange(GfxGraphicsState* state) override;
  void onStrokeColorSpaceChange(GfxGraphicsState* state) override;
  void onFillColorChange(GfxGraphicsState* state) override;
  void onStrokeColorChange(GfxGraphicsState* state) override;
  void onFillOverprintChange(GfxGraphicsState* state) override;
  void onStrokeOverprintChange(GfxGraphicsState* state) override;
  void onTransferChange(GfxGraphicsState* state) override;
  void onFontChange(GfxGraphicsState* state) override;
  void onTextMatrixChange(GfxGraphicsState* state) override;
  void onCharSpacingChange(GfxGraphicsState* state) override;
  void onRenderModeChange(GfxGraphicsState* state) override;
  void onTextRiseChange(GfxGraphicsState* state) override;
  void onWordSpacingChange(GfxGraphicsState* state) override;
  void onHorizontalScalingChange(GfxGraphicsState* state) override;
  void onTextPositionChange(GfxGraphicsState* state) override;
  void onTextShift(GfxGraphicsState* state, double amount) override;

  void strokePath(GfxGraphicsState* state) override;
  void fillPath(GfxGraphicsState* state) override;
  void fillPathEvenOdd(GfxGraphicsState* state) override;
  void fillTilingPattern(GfxGraphicsState* state, PdfObject* content, int paintType, PdfDict* resources,
                         const double* matrix, const double* bbox, int x0, int y0, int x1, int y1, double xStep,
                         double yStep) override;
  bool fillFunctionShading(GfxGraphicsState* state, GfxFunctionShading* shading) override;
  bool fillAxialShading(GfxGraphicsState* state, GfxAxialShading* shading) override;
  bool fillRadialShading(GfxGraphicsState* state, GfxRadialShading* shading) override;
  void clipToPath(GfxGraphicsState* state) override;
  void clipToPathEvenOdd(GfxGraphicsState* state) override;
  void clipToStrokeOutline(GfxGraphicsState* state) override;

  void paintStencilMask(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width, int height, bool invert,
                        bool inlineImg) override;
  void paintImage(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width, int height,
                  GfxImageColorTable* colorTable, const int* maskColors, bool inlineImg) override;
  void drawImageWithMask(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width, int height,
                         GfxImageColorTable* colorTable, Stream* maskStr, int maskWidth, int maskHeight,
                         bool maskInvert) override;
  void beginOpiImage(GfxGraphicsState* state, PdfDict* opiDict) override;
  void endOpiImage(GfxGraphicsState* state, PdfDict* opiDict) override;

  void drawWholeString(GfxGraphicsState* state, GString* s) override;
  void endTextObject(GfxGraphicsState* state) override;
  bool clipToShownText(GfxGraphicsState* state, bool stroke, bool pattern, double* box) override;
  void endTextOperator(GfxGraphicsState* state) override;

  void setType3GlyphWidth(GfxGraphicsState* state, double wx, double wy) override;
  void setType3GlyphMetrics(GfxGraphicsState* state, double wx, double wy, double llx, double lly, double urx,
                            double ury) override;
  bool drawFormByReference(int num, int gen) override;
  void emitPostScriptXObject(Stream* psStream, Stream* level1Stream) override;

  // Document frame (callers under manual control write it themselves).
  void emitHeader(int firstPage, int lastPage, const PdfRect* mediaBox, const PdfRect* cropBox, int rotate);
  void emitProcset();
  void emitDocumentSetup(DocCatalog* catalog, int firstPage, int lastPage);
  void emitTrailer();
  void emitPageTrailer();

  // Writers. Every byte goes into the capture open last (a procedure
  // being written, a Type 3 glyph's held content, a text line), else to
  // the callback (buffered; flush() sends what is held).
  void printChar(char c);
  void printText(const char* text);
  void printBytes(const char* p, int n);
  // The fields of appendPSFormat: numbers as an interpreter reads them
  // (formatPSNumber).
  void printFormatted(const char* format, ...);
  void printFormattedArgs(const char* format, va_list args);
  void printPsString(const GString* s);
  void printPsString(const char* bytes, int n);
  // A name from the document (appendPSName: within psNameLimit).
  void printPsName(const char* name);
  // A glyph name as a resident font holds it: the
  // name's own bytes (PostScript has no escapes in names: /a#23b is
  // "a#23b"), through a string and cvn where they are no plain token; a
  // name no interpreter takes as printPsName writes it.
  void printRawGlyphName(const char* name);
  // A font's name as its resource is named: escaped, "f" before a digit,
  // within psFontNameLimit.
  static GString* makePsName(const GString* name);
  void printDscText(const GString* s);
  // A string literal on a comment line: escaped as printPsString does but
  // never broken, and 7F as octal too, so nothing of it can start a line.
  void printDscString(const char* bytes, int n);
  // One number as "{0:.4g}" writes it.
  void printNum(double v);
  void flush() override;
  // Drops what is held and writes nothing more (a job given up).
  void discard() {
    out.clear();
    ok = false;
  }
  // A procedure of the device's (a form's, a glyph's, a pattern cell's, a
  // form resource's page): what is written between the two calls is its
  // body, written out by endProcedure with its braces, cut into pieces
  // when long (psProcedureText).
  void beginProcedure();
  void endProcedure();
  // What is being written cannot stand in the job (reason: a short phrase
  // saying why): a page being written is dropped and drawn by the raster
  // device as its picture, the reason in a comment on it; a resource being
  // written into the set-up (a Type 3 font, a preloaded form or image) is
  // left out of it, and a page that uses it prints as its picture (an
  // image is then written where it is drawn, a form drawn in place).
  // Nothing more of it is written: the writers drop their bytes and the
  // content being interpreted stops. False, and nothing changes, when
  // neither a page (one that the device can draw as a picture) nor such a
  // resource is being written.
  bool abandon(const char* reason);
  // True from abandon (or the cap) until the page or resource ends.
  bool abandoned() const { return held.abandoned || itemAbandoned; }

  // False once the write callback has failed; nothing is written after.
  bool writeOk() const { return ok; }
  // The bytes the job's embedded font programs were decoded to, those not
  // written too (tests and figures).
  int64_t fontProgramBytesDecoded() const { return programBytesDecoded; }
  int levelCode() const { return level; }
  int outputMode() const { return mode; }
  bool manualControl() const { return manual; }
  int paperWidth() const { return paperW; }
  int paperHeight() const { return paperH; }
  void imageableArea(int* x1, int* y1, int* x2, int* y2) const {
    *x1 = imgLLX, *y1 = imgLLY, *x2 = imgURX, *y2 = imgURY;
  }
  int processColorBits() const { return processColors; }
  void setSliceDrawer(PsSliceDrawer drawer) { sliceDrawer = drawer; }
  // PostScript XObjects carry code from the document to the printer: off
  // unless the creator turns them on.
  void setAllowPostScriptXObjects(bool on) { allowPostScriptXObjects = on; }
  // The fallback raster's caps (pixels of one slice, of the whole page).
  void setRasterLimits(int64_t slicePixels, int64_t pagePixels) {
    rasterSliceCap = slicePixels > 0 ? slicePixels : maxRasterSlicePixels;
    rasterPageCap = pagePixels > 0 ? pagePixels : maxRasterPixels;
  }

  void noteProcessColors(double c, double m, double y, double k);
  void noteCustomColor(GfxColorSpace* separation);

  // Colours and functions.
  void emitColorSpace(GfxColorSpace* cs, bool transformProc, bool noteColors, bool mapLab);
  void emitFunction(Function* func);
  void emitCheckedCalculator(Function* func, const std::string& text);
  void emitSampledCalculator(Function* func);
  void emitStitchingTree(StitchingFunction* st);

  // Hooks and placement, set by the creator (PDFFile under manual control).
  PsPageHook underlayHook = nullptr;
  void* underlayData = nullptr;
  PsPageHook overlayHook = nullptr;
  void* overlayData = nullptr;
  double offsetX = -1, offsetY = -1;
  double fixedScaleX = 0, fixedScaleY = 0;
  int fixedRotation = -1;
  double placementBox[4] = {0, 0, -1, -1};
  // Set by the page placement: page translation, scale and rotation.
  double pageTx = 0, pageTy = 0, pageSx = 1, pageSy = 1;
  int pageRotation = 0;
  // The page box of the page being started in whole points: x, y, width,
  // height (set before the underlay hook runs).
  const int* pageBoxPoints() const { return frameBox; }
  // The same box as the page gives it: x1, y1, x2, y2.
  const double* pageBoxExact() const { return pageBox; }

  // (x, y) in user space through the CTM and the page placement.
  void transformPoint(GfxGraphicsState* state, double x, double y, double* tx, double* ty) const;

private:
  friend struct PSWriterAccess;
  // Document set-up: the resources of a page (fonts, preloaded images and
  // forms), recursively through XObjects, patterns and annotations.
  void setupResources(PdfDict* resources, int depth);
  // What a walk of a resource dictionary's sub-dictionary does.
  enum class ResourceWalk { fonts, images, forms, nested };
  // Whether the sub-dictionary resources[key] is walked for this purpose
  // the first time: false when it is one object, by reference, walked
  // before (a dictionary that many pages share is walked once).
  bool firstResourceWalk(PdfDict* resources, const char* key, ResourceWalk walk);
  void setupFonts(PdfDict* resources);
  void setupImages(PdfDict* resources);
  void preloadForms(PdfDict* resources);
  // Each XObject of the resources that is a reference to a stream of this
  // subtype, with its object number and generation, once: references in
  // *walked are skipped, the others added.
  void forEachXObject(PdfDict* resources, const char* subtype, std::unordered_set<uint64_t>* walked,
                      const std::function<void(int num, int gen, PdfObject* obj)>& use);
  void preloadImage(int num, int gen, Stream* str);
  // Images: data from the file, or from arrays in the program (forms,
  // Type 3 glyphs, preloading).
  bool imageArrays() const;
  bool imagePreloaded(PdfObject* ref) const;
  void writeStream(Stream* s);
  void writeDataArray(Stream* encoded, bool hex);
  // The part of an image the job needs and the grid it is written at
  // (PSImageGrid.h); crop: the part may be smaller than the image.
  PSImageGrid imageGrid(GfxGraphicsState* state, int width, int height, int bits, bool crop) const;
  // Writes the image (and its mask) through grids when the job would
  // otherwise hold more of it than the page can show; false when it is to
  // be written as it is.
  bool emitImageOnGrid(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width, int height,
                       GfxImageColorTable* colorTable, bool invert, bool inlineImg, const int* maskColors,
                       Stream* maskStr, int maskWidth, int maskHeight, bool maskInvert);
  void emitImageLevel1(PdfObject* ref, GfxImageColorTable* colorTable, bool invert, bool inlineImg, Stream* str,
                       int width, int height, int64_t len);
  void emitImageLevel1Sep(GfxImageColorTable* colorTable, bool inlineImg, Stream* str, int width, int height,
                          int64_t len);
  void emitImageLevel23(PdfObject* ref, GfxImageColorTable* colorTable, bool invert, bool inlineImg, Stream* str,
                        int width, int height, int64_t len, const int* maskColors, Stream* maskStr, int maskWidth,
                        int maskHeight, bool maskInvert);
  void emitOpi20Begin(GfxGraphicsState* state, PdfDict* dict);
  void emitOpi13Begin(GfxGraphicsState* state, PdfDict* dict);
  void emitMaskClip(Stream* str, int width, int height, GfxImageColorTable* colorTable, const int* maskColors,
                    bool maskInvert);
  void defineForm(int num, int gen, PdfObject* formStream);

  void emitPath(GfxGraphicsState* state);
  void emitColorLine(GfxGraphicsState* state, bool fill);
  void emitIndexedTable(GfxColorSpace* indexed, bool noteColors);
  // The glyph index of each code of a simple font, where the font resource
  // knows it (null: every code is kept).
  const uint16_t* fontGlyphMap(GfxFont* font);
  // How a font resource names its glyphs: by the document's names as they
  // are (a resident font), escaped as the font writers write them, or c00
  // to cff.
  enum class GlyphNaming { raw, escaped, codes };
  bool fontUndefined(const GfxFont* font) const;
  void prepareFont(GfxFont* font, PdfDict* callerResources);
  // resources: the font's own, else its caller's (prepared already).
  void defineType3Font(Gfx8BitFont* font, GString* psName, PdfDict* resources);
  // What a font needs besides its program's name: the program's item, and
  // the PostScript that defines the font from the program's first font.
  struct FontUse {
    int program = -1;
    bool leftOut = false;  // no room for the program: the font is left out
    std::string derived;
    std::pair<int, int> font{-1, -1};     // the font
    std::pair<int, int> definer{-1, -1};  // the font whose item defines the one it uses
  };
  GString* embedFontProgram(GfxFont* font, GlyphNaming* naming, FontUse* use);
  GString* writeDisplayFont(Gfx8BitFont* font, DisplayFontParam* dp, const char* base, GlyphNaming* naming,
                            FontUse* use);
  // The font for a further user of a program written already (index in
  // programsWritten), given what goes with the program for this font
  // (variant) and how to define it from the program's font (derive: new
  // name -> PostScript); null when the program has no font.
  GString* fontFromProgram(int program, const std::string& variant, GlyphNaming naming, GlyphNaming* namingOut,
                           FontUse* use, const std::function<std::string(const std::string&)>& derive);
  GString* programFont(int index, GfxFont* font, GlyphNaming* naming, FontUse* use);
  GString* firstFont(int index, GfxFont* font, int firstNaming, GlyphNaming* naming, FontUse* use);
  // A CID font's CID-to-glyph map as a key ("=": the identity).
  static std::string cidGlyphKey(GfxCIDFont* cid);
  // A new font name from a program's: "_N" after it, one no font has.
  std::string newFontName(const std::string& base);
  // Begins a program's item (false: no item could be begun).
  bool beginProgramItem(int program);
  void beginFontResource(GString* name);
  bool writeType1Program(const uint8_t* p, int len, int length1, int length2, int64_t stored, GString* psName);
  bool shadingPrintable(GfxShading* shading);
  void emitShadingFunctions(GfxShading* shading, bool axial);
  void writeRaw(const char* p, size_t n);
  // Output goes to the string given (null: the job) until swapped back;
  // returns where it went before.
  GString* swapOutput(GString* to) {
    GString* was = sink;
    sink = to;
    return was;
  }
  void keepShownString(GfxGraphicsState* state, const GString& line, double dx, double dy);
  // A page's cap (see minPageJobBytes): the pixels of the page at
  // rasterDpi (of a width x height points) times pictureBytesPerPixel.
  double pictureBytes(PdfPage* page, int rotate, bool useMediaBox, int sliceX, int sliceY, int sliceW,
                      int sliceH) const;
  static double picturePixels(double width, double height);
  double pictureBytesPerPixel() const;
  // The rows of one slice of a picture fullW pixels wide and fullH high.
  int64_t pictureSliceRows(int64_t fullW, int64_t fullH, bool arrays) const;
  // The most a page's picture takes in the job, its page frame included:
  // a picture of the largest paper at rasterDpi as this job writes it.
  double pictureCap() const;
  // The page as its picture at rasterDpi of the sheet, lower where the
  // picture as written would pass pictureCap.
  void rasterisePage(PdfPage* page, int rotate, bool useMediaBox, int sliceX, int sliceY, int sliceW, int sliceH,
                     bool printing, DocCatalog* catalog, AbortCallback abortCheck, void* abortData,
                     const char* reason = nullptr);

  // The page held until it ends (PSOutputMeasure.cpp): its bytes stay in
  // `out` from start on; the set-up's resources it is the first to use
  // count to it (charged). State it changes is restored when it is dropped.
  struct HeldPage {
    bool active = false, abandoned = false;
    size_t start = 0;
    double cap = 0, charged = 0;
    std::string reason;
    int serial = 0;  // pages held so far
    int seqPage = 0, processColors = 0;
  };
  void beginHeldPage(double cap);
  // Ends the hold; false when the page was abandoned (its bytes are gone).
  bool endHeldPage();
  bool holding() const { return held.active || setupHeld || openItem >= 0; }
  void send();
  // Checks what is held against its cap after bytes were added; bytes of
  // procedures not yet written out count.
  void checkHeld();
  double pendingBytes() const;
  // Resources of the set-up that pages use by name: Type 3 fonts, forms
  // and images (preloaded data). Each is written as an item whose bytes
  // are measured; one that passes the set-up's room is left out. While the
  // set-up is held (a job of one page), the items that page does not use
  // are cut out when it ends, and all of them when it prints as a picture.
  enum class SetupKind { font, form, image, fontFile };
  struct SetupKey {
    SetupKind kind;
    int num, gen;
    bool operator<(const SetupKey& o) const {
      return kind != o.kind ? kind < o.kind : num != o.num ? num < o.num : gen < o.gen;
    }
    bool operator==(const SetupKey& o) const { return kind == o.kind && num == o.num && gen == o.gen; }
  };
  struct SetupItem {
    SetupKey key;
    size_t start = 0, end = 0;  // its text in `out` while it is held
    double bytes = 0;
    bool left = false;     // not in the set-up
    bool charged = false;  // counted to the page that used it first
    int usedOn = 0;        // serial of the last held page that used it
    std::string supplied;  // its lines of the supplied resources
    std::string reason;    // why it was left out
    std::set<SetupKey> uses;
  };
  // Starts an item (false: it is part of one being written, or the
  // set-up is not being written); endSetupItem keeps it or leaves it out.
  bool beginSetupItem(SetupKey key);
  void endSetupItem();
  SetupItem* setupItem(const SetupKey& key);
  // A resource of the set-up used by what is being written: a dependency
  // of the item being written, or counted to the page being held (which
  // is abandoned when the resource was left out).
  void noteUse(SetupKey key);
  bool itemLeftOut(const SetupKey& key);
  // What the set-up's items may still take (bytes), and what an item may
  // take before it is left out (no limit where pages cannot print as
  // pictures).
  double setupRoomLeft() const;
  double itemRoom() const;
  // Cuts items out of the held set-up: those no page used, or all.
  void cutSetupItems(bool all);
  void releaseSetup();
  static int stopCheck(void* dev);

  PsWriteCallback writeFn;
  void* writeData;
  int level;
  int mode;
  int paperW, paperH;
  int imgLLX, imgLLY, imgURX, imgURY;
  bool preload;
  bool manual;
  int seqPage = 1;
  XrefTable* xref;
  DocCatalog* docCatalog;
  PsSliceDrawer sliceDrawer = nullptr;

  // Forms written as resources (psRefKey).
  std::unordered_set<uint64_t> formsDefined;
  // The form whose procedure is being written: a call of it from inside
  // (itself or a pattern cell in it) would recurse without end.
  std::vector<std::pair<int, int>> formsOpen;
  // By psRefKey: XObjects and patterns whose resources were walked, fonts
  // prepared, shared sub-dictionaries walked (per ResourceWalk), XObjects
  // tried for preloading as images and as forms, images preloaded.
  std::unordered_set<uint64_t> resourcesVisited;
  std::unordered_set<uint64_t> fontsDefined;
  std::unordered_set<uint64_t> resourceDictsWalked[4];
  std::unordered_set<uint64_t> imagesTried, formsTried;
  // Entries of resource dictionaries (fonts, XObjects, patterns) the
  // set-up's walks looked at: what a shared dictionary costs.
  int64_t setupEntriesExamined = 0;
  std::unordered_set<uint64_t> imagesPreloaded;
  int opi20Depth = 0, opi13Depth = 0;
  // Font resources: CID fonts left undefined, font programs written, the
  // counter of renamed fonts, Type 42 glyph maps.
  std::vector<std::pair<int, int>> fontsUndefined;
  // Each font program (an embedded file by its object, an external or
  // display file by its path) is written once a job, as an item of the
  // set-up of its own that the items of the fonts using it use. A further
  // font that differs in what goes with the program (a Type 42 font's glyph
  // map, a CID font's metrics and CID-to-glyph map) is defined from the
  // program's first font by a copy of its dictionary in which only those
  // differ (written in the further font's item).
  struct ProgramVariant {
    std::string name;  // the font defined for it
    int naming;        // how that font names its glyphs (GlyphNaming)
    std::pair<int, int> definer;  // the font whose item defines it (-1: the program's)
  };
  struct ProgramWritten {
    std::pair<int, int> id{-1, -1};
    std::string path;
    std::string name;       // the font it defines (escaped); empty: none
    bool tooLarge = false;  // decoded past the bound: not written
    enum class Form { shared, type42, cidFont, type0 } form = Form::shared;
    bool trueType = false;    // a CID TrueType program
    std::string firstGlyphs;  // its first font's CID-to-glyph map (cidGlyphKey)
    int glyphCount = 0;
    // What goes with the program -> the font defined for it.
    std::map<std::string, ProgramVariant> variants;
  };
  std::vector<ProgramWritten> programsWritten;
  // Index in programsWritten by file (object, or path) and key.
  std::map<std::string, int> programIndex;
  // Names of fonts the job defines (a second font of a name replaces the first).
  std::set<std::string> fontNamesDefined;
  int fontUniqueCounter = 0;
  // The bytes a font program may take (the item's room, at most the
  // largest page's cap), and what an embedded one stored in `stored` bytes
  // may decode to: within that room, what its stored length makes
  // plausible, and what the job's decoding of programs has left. Each
  // program decoded for the job, kept or not, takes its bytes from the
  // set-up's room (programDecodeLeft): once that is spent, a program is
  // decoded only as far as minProgramDecodeBytes, so a page listing many
  // programs that cannot fit costs its room once, not once a program.
  int64_t programRoom() const;
  int64_t programBound(int64_t stored) const;
  void noteProgramDecoded(int64_t bytes);
  static constexpr int64_t minProgramDecodeBytes = 64 * 1024;
  double programDecodeLeft = maxPageJobBytes;
  int64_t programBytesDecoded = 0;
  // The TrueType program read last (a further font of it needs its glyph map).
  struct CachedTrueType {
    int program = -1;
    std::shared_ptr<FoFiTrueType> ff;
    std::shared_ptr<std::string> data;
  } cachedTrueType;
  struct FontGlyphMap {
    std::pair<int, int> id;
    std::vector<uint16_t> map;
  };
  std::vector<FontGlyphMap> glyphMaps;

  int gsDepth = 0;
  int tilingDepth = 0;
  // Cells a nested pattern's grid is shown in: the product of the grids
  // around it; and the cells nested grids show in the outermost pattern.
  double tilingOuterCells = 1;
  double tilingNestedCells = 0;
  // Where the data of the cells being written starts in the document.
  std::vector<int64_t> tilingCellsOpen;
  int funcCounter = 0;
  double epsBox[4] = {0, 0, 0, 0};
  std::string suppliedResources;
  int processColors = 0;
  struct CustomColor {
    double c, m, y, k;
    std::string name;
  };
  std::vector<CustomColor> customColors;  // newest first
  std::vector<CustomColor> heldCustomColors;  // as they were when the held page began
  bool textClipPending = false;
  // Strings of the current showing operator painted in a pattern colour:
  // each one's start (user space) and its text line, and a box around all.
  struct ShownString {
    double x, y;
    std::string line;
  };
  std::vector<ShownString> shownStrings;
  double shownBox[4] = {0, 0, 0, 0};
  bool inType3 = false;
  // Where output goes (null: the job); the procedures being written, each
  // with the capture it was begun in.
  GString* sink = nullptr;
  std::vector<std::pair<GString*, GString*>> proceduresOpen;
  // A d1 glyph's content held until its procedure is done, and the capture
  // it was begun in.
  GString* glyphHeld = nullptr;
  GString* glyphOuter = nullptr;
  double t3Metrics[6] = {0, 0, 0, 0, 0, 0};
  bool t3Cacheable = false, t3NeedsRestore = false;
  // The advance of the glyph being written, from the font's widths.
  bool t3HasAdvance = false;
  double t3Advance = 0;
  int announcedPages;
  bool frame;
  int frameBox[4] = {0, 0, 0, 0};
  double pageBox[4] = {0, 0, 0, 0};
  bool ok = true;
  bool pageOpen = false;
  bool allowPostScriptXObjects = false;
  int64_t rasterSliceCap = maxRasterSlicePixels;
  int64_t rasterPageCap = maxRasterPixels;
  // The set-up's room for its items (a page's cap a sheet), what its
  // items take, and an image's least share of it (glyphs and forms are
  // procedures, written once for every place they show: their images are
  // reduced to the room).
  double setupRoom = maxPageJobBytes, setupBytes = 0;
  static constexpr double minSetupImageBytes = 65536;
  // Names the set-up defines into its dictionary (PDF, or a form
  // resource's own): preloaded forms and images, and the shared data of a
  // CID TrueType font written as a Type 0 font. A level-1 dictionary does
  // not grow (PDF is made with room for 200 entries) and none holds more
  // than 65535: a form or image past the room is drawn where it is used.
  // Counted as they are written (also those the set-up then leaves out).
  int setupNames = 0;
  bool setupNameRoom() const;
  // Names functions define while pages run (stitching pieces PDFFunc…,
  // sample tables PDFSF…), into the page's state dictionaries. At level 1
  // they are fixed dictionaries of _ds entries that last for the job (the
  // procedure set's own names take most of them); above, each page makes
  // its own, which grow to 65535 entries. Those written in the set-up (in
  // forms and glyphs) run on every page. Past the room a function is
  // written without names (takePageNames false).
  int pageNames = 0, setupPageNames = 0, heldPageNames = 0;
  bool takePageNames(int n);
  // The job's dictionaries keep the size they were made with: a level-1
  // interpreter's (a form resource runs on a level-2 one, defineresource).
  bool dictionariesFixed() const { return level <= psLevel1Sep && mode != psModeForm; }
  bool inSetup = false, setupHeld = false;
  std::vector<SetupItem> setupItems;
  std::map<SetupKey, size_t> setupIndex;
  int openItem = -1;
  bool itemAbandoned = false;
  HeldPage held;
  PSHeldBytes out;  // bytes not yet sent
  // Bytes gathered before they go to the callback (when nothing is held).
  static constexpr size_t flushThreshold = 1 << 16;
};

// PostScript code that the document wrote (a font's clear text, a
// PostScript XObject), made fit to stand in the job: a line of it that
// begins with "%%" would read as one of the job's structuring comments (a
// spooler takes "%%EOF" or "%%Page:" from anywhere, "%%EndResource" ends
// the resource early), so such a line gets a space before it, or, inside a
// string literal, its first '%' written as \045; the interpreter reads the
// same program. Lines end at CR, LF, CR LF and form feed. Fed in parts,
// it keeps its place in the program between them.
class PSDocumentCodeFilter {
public:
  // Appends bytes [p, p + n) as they may stand in the job to *out; finish
  // writes what the last part left held back.
  void feed(const char* p, size_t n, std::string* out);
  void finish(std::string* out);
  static std::string filtered(const char* p, size_t n) {
    std::string out;
    PSDocumentCodeFilter f;
    f.feed(p, n, &out);
    f.finish(&out);
    return out;
  }

private:
  void advance(unsigned char c);
  enum State { inCode, inComment, inString, inHex, inA85 };
  State state = inCode;
  int depth = 0;           // parentheses open in a string literal
  bool escape = false;     // after a backslash in a string literal
  bool lineStart = true;   // the next byte begins a line
  bool heldPercent = false;  // a '%' that begins a line, not yet written
  char pending = 0;        // '<' in code or '~' in ASCII85 text, to tell "<<", "<~" and "~>"
};

// A separation's colourant name as the job writes it (a string the
// interpreter makes a name of, and the structuring comments list): within
// psNameLimit bytes, and within psColorantCommentLimit characters as a
// comment's string literal writes it; a longer name is its first part, "#~"
// and 32 hex digits of its digest, so two names stay two.
std::string psColorantName(const std::string& name);
// bytes as a string literal on a comment line (PSOutputDev::printDscString).
std::string psDscStringLiteral(const std::string& bytes);
constexpr size_t psColorantCommentLimit = 200;

// The entries the procedure set defines in its dictionary PDF at the level
// code (at most: the fallbacks it defines only where the interpreter lacks
// them count too).
int psProcsetEntries(int level);
// The entries a page's state dictionary holds at level codes 0 and 1
// besides what the page's functions define: its index, the names q
// copies, and those the procedure set's text and image procedures define
// in it when they run.
int psPageStateEntries(int level);
// The sizes the procedure set makes PDF and a page's state dictionaries
// with (what a level-1 interpreter holds in them).
int psProcsetDictSize();
int psStateDictSize();

// Font names are kept this short: a repeat's "_N" (twice at most) and a
// Type 0 font's "_xx" pieces keep them within psNameLimit.
constexpr size_t psFontNameLimit = psNameLimit - 27;
// Strings and arrays of the language hold at most this many elements.
constexpr int64_t psMaxStringLength = 65535, psMaxArrayLength = 65535;
// A dictionary holds at most this many entries.
constexpr int psMaxDictLength = 65535;
