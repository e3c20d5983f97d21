#pragma once
// Runs content streams: collects operands, looks operators up in a fixed
// table, checks operand counts and types and calls the handlers, which
// change the graphics state and drive the output device.

#include <array>
#include <memory>
#include <vector>

#include "engine/core/document/PdfPage.h"
#include "engine/core/object/PdfObject.h"
#include "engine/graphics/GfxGraphicsState.h"
#include "engine/graphics/OutputDev.h"

class XrefTable;
class PdfParser;
class GfxPattern;
class GfxShading;
class GfxFunctionShading;
class GfxAxialShading;
class GfxRadialShading;
class GfxGouraudTriangleShading;
class GfxPatchMeshShading;
struct GfxMeshPatch;
class GfxColorSpace;
class Function;
class Stream;
class GfxFont;
class Gfx8BitFont;
class GString;
class FontDictionary;
class FontCache;
class OptionalContent;
class ContentInterpreter;

// One level of resource dictionaries, linked to the enclosing level. Every
// lookup walks outward from the innermost scope.
class ResourceScope {
public:
  ResourceScope(XrefTable* xref, PdfDict* resources, ResourceScope* enclosing);
  ~ResourceScope();
  ResourceScope(const ResourceScope&) = delete;
  ResourceScope& operator=(const ResourceScope&) = delete;

  bool findXObject(const char* name, PdfObject* out);
  bool findXObjectRef(const char* name, PdfObject* out);
  // out is null when no scope holds the name.
  void findColorSpace(const char* name, PdfObject* out);
  // The first scope holding the name decides, even when its value does not
  // parse. The caller owns the result.
  GfxPattern* findPattern(const char* name);
  GfxShading* findShading(const char* name);
  // The font of the first scope whose Font dictionary holds tag, or null.
  // A scope's fonts are made when first asked for.
  GfxFont* findFont(const char* tag);
  bool findGraphicsStateDict(const char* name, PdfObject* out);
  // A Properties entry as it stands (a reference keeps its identity).
  bool findPropertiesRaw(const char* name, PdfObject* out);

  ResourceScope* enclosingScope() const { return enclosing; }

private:
  bool lookupIn(PdfObject ResourceScope::*which, const char* name, PdfObject* out, bool fetch);

  FontDictionary* fontDictionary();

  XrefTable* xref;
  PdfObject fonts;
  PdfRef fontsRef{-1, -1};
  FontDictionary* fontDict = nullptr;
  bool fontDictMade = false;
  PdfObject xObjects, colorSpaces, patterns, shadings, extGStates, properties;
  ResourceScope* enclosing;
};

// What drawing an annotation's appearance needs of the annotation, filled
// by the annotation layer.
struct AnnotationDrawData {
  static constexpr int flagNoZoom = 8;
  static constexpr int flagNoRotate = 16;
  static constexpr int kindLink = 1;
  static constexpr int kindHighlight = 8;
  enum BorderStyle { borderSolid = 0, borderDashed = 1, borderBeveled = 2, borderInset = 3, borderUnderline = 4 };

  double rect[4] = {0, 0, 0, 0};  // xMin, yMin, xMax, yMax
  int flags = 0;
  int kind = 0;
  double color[3] = {-1, -1, -1};  // each -1 when the annotation has no colour
  double borderWidth = 0;
  int borderStyle = borderSolid;
  std::vector<double> borderDash;
  double borderColor[3] = {0, 0, 0};
};

typedef void (ContentInterpreter::*OperatorHandler)(PdfObject* args, int numArgs);

constexpr int maxOperatorArgs = 33;

enum OperandType {
  operandBool = 0,
  operandInt = 1,
  operandNumber = 2,
  operandString = 3,
  operandName = 4,
  operandArray = 5,
  operandProps = 6,     // dictionary or name
  operandSCN = 7,       // number or name
  operandNone = 8,
};

struct OperatorTableEntry {
  char name[4];
  int operandCount;  // n: exactly n; -n: at most n
  int operandTypes[maxOperatorArgs];
  OperatorHandler handler;
};

class ContentInterpreter {
public:
  // Nesting limit of forms, soft-mask groups and pattern cells.
  static constexpr int maxFormDepth = 20;
  // Glyph procedures run inside one outermost Type 3 glyph: a glyph that
  // shows two glyphs of its own font would otherwise run 2^20 times
  // before the nesting limit stops it.
  static constexpr int maxNestedGlyphRuns = 1000;
  // Form runs under one outermost form: a form that draws itself more than
  // once would otherwise run exponentially often within the depth limit.
  static constexpr int maxNestedFormRuns = 100000;
  // Saved graphics states; each costs a full copy of the state, and a few
  // bytes of compressed content can ask for millions of them.
  static constexpr int maxSaveDepth = 4096;
  // Tiling cells run per interpreter: a pattern that would pass the total
  // (tiny steps, a huge clip, patterns nested in cells) is not drawn.
  static constexpr int64_t maxTilingCells = int64_t(1) << 18;
  // Images with more samples per component than this are not drawn.
  static constexpr int64_t maxImagePixels = int64_t(1) << 30;

  // A page slice: sends the page operations to the device.
  ContentInterpreter(XrefTable* xref, OutputDev* out, int pageNum, PdfDict* resources, double hDPI, double vDPI,
                     const PdfRect* box, const PdfRect* cropBox, int rotate, int ocMask,
                     AbortCallback abortCheck, void* abortData);
  // A form or annotation run at 72 dpi, y axis upward; no page operations.
  ContentInterpreter(XrefTable* xref, OutputDev* out, PdfDict* resources, const PdfRect* box,
                     const PdfRect* cropBox, AbortCallback abortCheck, void* abortData);
  ~ContentInterpreter();
  ContentInterpreter(const ContentInterpreter&) = delete;
  ContentInterpreter& operator=(const ContentInterpreter&) = delete;

  void runContents(PdfObject* obj, bool topLevel);
  // A content run nested in the current one (form, pattern cell, glyph,
  // appearance) with its own resources. The graphics-state depth is brought
  // back to where it was, so unbalanced q or Q in the nested content never
  // reaches the states of the run around it. False when the nesting limit
  // was reached and nothing ran.
  bool runNested(PdfObject* content, PdfDict* resources);

  // The image step shared by Do and inline images: reads the image
  // dictionary and calls the device operation for its kind of mask. False
  // when the image is not drawn.
  bool renderImage(PdfObject* ref, Stream* str, bool inlineImg);
  // Reads an inline image's dictionary up to ID; the data stream over the
  // content (with its filters), or null.
  Stream* readInlineImage();
  void drawFormXObject(PdfObject* form);
  void runForm(PdfObject* content, PdfDict* resources, const double* matrix, const double* bbox, bool group,
               bool softMask, GfxColorSpace* blendingSpace, bool isolated, bool knockout, bool alpha,
               Function* transfer, const int32_t* backdrop, const AnnotationDrawData* annot = nullptr);
  void drawSoftMaskForm(PdfObject* form, bool alpha, GfxColorSpace* blendingSpace, bool isolated, bool knockout,
                        Function* transfer, const int32_t* backdrop);
  // One annotation's appearance in its rectangle, and the border of a
  // link. The caller saves the graphics state before and restores it after.
  void drawAnnotationAppearance(PdfObject* appearance, const AnnotationDrawData& annot);
  // The common step of Tj, ', " and TJ.
  void showString(GString* s);

  static const OperatorTableEntry* findOperator(const char* name);
  static bool operandMatches(const PdfObject* obj, int type);

  void pushGraphicsState();
  void popGraphicsState();
  void pushResourceScope(PdfDict* resources);
  void popResourceScope();

  // Apply the pending clip and clear the path.
  void finishPath();
  void fillWithPattern(bool evenOdd);
  void clipPatternText(bool fills, bool strokes);
  void strokeWithPattern();

  GfxGraphicsState* graphicsState() const { return state; }
  ResourceScope* resourceScope() const { return res; }
  OutputDev* device() const { return out; }
  int operatorCounter() const { return opCounter; }
  void addToCounter(int n) { opCounter += n; }
  // True inside marked content that is hidden (its group is off, or the
  // one-operand OC section's usage mask leaves this device out).
  bool optionalContentGate() const { return !mcHidden.empty() && mcHidden.back(); }
  // The document's optional-content configuration (none: every group on).
  void setOptionalContent(const OptionalContent* oc) { ocConfig = oc; }
  // False when an /OC entry (a group or membership dictionary) is hidden.
  bool optionalContentVisible(const PdfObject& entry) const;
  int formDepth() const { return formNesting; }
  void setHighlightFill(bool on) { highlightFill = on; }
  const double* baseMatrix() const { return baseMtx; }
  // Saved states below the current one.
  int stateDepth() const { return saveDepth; }

private:
  friend struct OperatorTable;
  void initCommon(PdfDict* resources);
  void finishSetup(const PdfRect* cropBox, AbortCallback abortCheck, void* abortData);
  void run(bool topLevel);
  void executeOperator(PdfObject* cmd, PdfObject* args, int numArgs);
  void setColorFromArgs(GfxColorValue& color, PdfObject* args, int numArgs);

  // Operators.
  void opSkip(PdfObject* args, int numArgs);
  void opSave(PdfObject* args, int numArgs);
  void opRestore(PdfObject* args, int numArgs);
  void opBeginMarkedContent(PdfObject* args, int numArgs);
  void opEndMarkedContent(PdfObject* args, int numArgs);
  void opMarkPoint(PdfObject* args, int numArgs);
  void opConcat(PdfObject* args, int numArgs);
  void opSetLineWidth(PdfObject* args, int numArgs);
  void opSetLineCap(PdfObject* args, int numArgs);
  void opSetLineJoin(PdfObject* args, int numArgs);
  void opSetMiterLimit(PdfObject* args, int numArgs);
  void opSetDash(PdfObject* args, int numArgs);
  void opSetFlatness(PdfObject* args, int numArgs);
  void opSetExtGState(PdfObject* args, int numArgs);
  void opSetFillGray(PdfObject* args, int numArgs);
  void opSetStrokeGray(PdfObject* args, int numArgs);
  void opSetFillRGB(PdfObject* args, int numArgs);
  void opSetStrokeRGB(PdfObject* args, int numArgs);
  void opSetFillCMYK(PdfObject* args, int numArgs);
  void opSetStrokeCMYK(PdfObject* args, int numArgs);
  void opSetFillColorSpace(PdfObject* args, int numArgs);
  void opSetStrokeColorSpace(PdfObject* args, int numArgs);
  void opSetFillColor(PdfObject* args, int numArgs);
  void opSetStrokeColor(PdfObject* args, int numArgs);
  void opSetFillColorN(PdfObject* args, int numArgs);
  void opSetStrokeColorN(PdfObject* args, int numArgs);
  void opMoveTo(PdfObject* args, int numArgs);
  void opLineTo(PdfObject* args, int numArgs);
  void opCurveTo(PdfObject* args, int numArgs);
  void opCurveTo1(PdfObject* args, int numArgs);
  void opCurveTo2(PdfObject* args, int numArgs);
  void opRectangle(PdfObject* args, int numArgs);
  void opClosePath(PdfObject* args, int numArgs);
  void opEndPath(PdfObject* args, int numArgs);
  void opStroke(PdfObject* args, int numArgs);
  void opCloseStroke(PdfObject* args, int numArgs);
  void opFill(PdfObject* args, int numArgs);
  void opEOFill(PdfObject* args, int numArgs);
  void opFillStroke(PdfObject* args, int numArgs);
  void opEOFillStroke(PdfObject* args, int numArgs);
  void opCloseFillStroke(PdfObject* args, int numArgs);
  void opCloseEOFillStroke(PdfObject* args, int numArgs);
  void opClip(PdfObject* args, int numArgs);
  void opEOClip(PdfObject* args, int numArgs);
  void opXObject(PdfObject* args, int numArgs);
  void opBeginImage(PdfObject* args, int numArgs);
  // Reads an inline image and its data; draws it when asked.
  void doInlineImage(bool draw);
  void setSoftMaskFromDict(PdfObject* smask);
  // Text.
  void opBeginText(PdfObject* args, int numArgs);
  void opEndText(PdfObject* args, int numArgs);
  void opSetCharSpacing(PdfObject* args, int numArgs);
  void opSetWordSpacing(PdfObject* args, int numArgs);
  void opSetHorizScaling(PdfObject* args, int numArgs);
  void opSetTextLeading(PdfObject* args, int numArgs);
  void opSetFont(PdfObject* args, int numArgs);
  void opSetTextRender(PdfObject* args, int numArgs);
  void opSetTextRise(PdfObject* args, int numArgs);
  void opTextMove(PdfObject* args, int numArgs);
  void opTextMoveSet(PdfObject* args, int numArgs);
  void opSetTextMatrix(PdfObject* args, int numArgs);
  void opTextNextLine(PdfObject* args, int numArgs);
  void opShowText(PdfObject* args, int numArgs);
  void opMoveShowText(PdfObject* args, int numArgs);
  void opMoveSetShowText(PdfObject* args, int numArgs);
  void opShowSpaceText(PdfObject* args, int numArgs);
  void opSetCharWidth(PdfObject* args, int numArgs);
  void opSetCacheDevice(PdfObject* args, int numArgs);

  // Shared colour steps; stroke selects the stroke side.
  // kind is csDeviceGray, csDeviceRGB or csDeviceCMYK.
  void setDeviceColor(bool stroke, int kind, PdfObject* args, int numArgs);
  void setColorSpace(bool stroke, PdfObject* args);
  void setColor(bool stroke, PdfObject* args, int numArgs);
  void setColorN(bool stroke, PdfObject* args, int numArgs);
  void notifyColorSpace(bool stroke);
  void notifyColor(bool stroke);
  // Path painting: false when the operator has nothing to paint.
  bool beginPaint();
  void doFill(bool evenOdd);
  void doStroke(bool allowHighlight);
  void setTransfer(PdfObject* obj);
  // Text steps.
  void moveText(double tx, double ty);
  bool beginShowing();
  // Paints the glyphs the device left to the interpreter, then ends the
  // text operator.
  void endShowing();
  void paintPatternText();
  // An image mask whose fill colour is a pattern: the mask's painted
  // samples become a path that the pattern fills.
  void fillStencilWithPattern(Stream* str, int width, int height, bool invert, bool inlineImg);
  void showType3String(Gfx8BitFont* font, const uint8_t* p, int len, double riseX, double riseY);

  // Painters of tiling and shading patterns, filled in with shading
  // support; each checks the nesting limit before it runs a cell.
  void paintTilingPattern(GfxPattern* pattern, bool stroke, bool evenOdd);
  void paintShadingPattern(GfxPattern* pattern, bool stroke, bool evenOdd);

  // Shadings as flat-coloured fills; anti-aliasing is off around each.
  void opShFill(PdfObject* args, int numArgs);
  void shadeDispatch(GfxShading* shading);
  // shadeDispatch as one fill: through a group where pieces composited one
  // by one would show their shared edges.
  void shadeAsOneFill(GfxShading* shading);
  // Fills the current path with the colour and clears the path.
  void fillShadePiece(const GfxColorValue& color);
  void shadeFunction(GfxFunctionShading* shading);
  void shadeFunctionRect(GfxFunctionShading* shading, double x0, double y0, double x1, double y1,
                         const GfxColorValue* corners, int depth);
  void shadeAxial(GfxAxialShading* shading);
  void shadeRadial(GfxRadialShading* shading);
  void shadeTriangles(GfxGouraudTriangleShading* shading);
  void shadeTriangle(const double* x, const double* y, const GfxColorValue* colors, int nComps, int depth);
  // A triangle of a colour space that is not linear in red, green, blue:
  // split until the device's per-pixel fill between converted corners stays
  // within a level of the true colours; false when the device has no such fill.
  bool shadeTriangleConverted(const double* x, const double* y, const GfxColorValue* colors, int nComps,
                              int depth);
  void shadePatches(GfxPatchMeshShading* shading);
  // real: the corners' painted colours (c00, c01, c11, c10) when the caller
  // has them already; null evaluates them.
  void shadePatch(GfxPatchMeshShading* shading, const GfxMeshPatch& patch, int depth,
                  const GfxColorValue* real = nullptr);

  XrefTable* xref;
  OutputDev* out;
  bool formFlag = false;
  bool trace = false;
  ResourceScope* res = nullptr;
  int opCounter = 0;
  bool highlightFill = false;
  GfxGraphicsState* state = nullptr;
  bool fontChanged = false;
  // The standard font Tf falls back on; made on first use.
  GfxFont* fallbackFont();
  std::unique_ptr<GfxFont> fallbackFont_;
  int pendingClip = 0;
  double baseMtx[6] = {1, 0, 0, 1, 0, 0};
  int formNesting = 0;
  int glyphNesting = 0;
  // The base matrix outside each running glyph procedure, outermost first.
  std::vector<std::array<double, 6>> glyphBases;
  // The base matrix for the fill or stroke pattern: that of the glyph
  // level that selected it when it came from outside the running glyph.
  const double* patternBase(bool stroke) const;
  int nestedGlyphRuns = 0;
  int nestedFormRuns = 0;
  // Enters one form level; false when the depth limit or the outermost
  // form's budget of nested runs is spent.
  bool enterForm();
  // One form level (a form, soft mask, annotation appearance or the cells
  // of a tiling pattern) for the guard's lifetime, when enterForm allows it.
  class FormLevel {
  public:
    explicit FormLevel(ContentInterpreter* ci) : ci_(ci), entered_(ci->enterForm()) {}
    ~FormLevel() {
      if (entered_) --ci_->formNesting;
    }
    FormLevel(const FormLevel&) = delete;
    FormLevel& operator=(const FormLevel&) = delete;
    explicit operator bool() const { return entered_; }

  private:
    ContentInterpreter* ci_;
    bool entered_;
  };
  int64_t tilingCellsRun = 0;
  // Set while the cells of an uncoloured tiling pattern run: they paint in
  // the colour given with the pattern, so their own colour operators do
  // nothing. Coloured cells and soft-mask groups nested in them clear it.
  bool colorOpsIgnored = false;
  // Inside tiling cells drawn with the device's smoothing off: strokes
  // switch it back on for themselves.
  bool smoothCellStrokes = false;
  int saveDepth = 0;
  // Q never pops below this depth (the start of the innermost nested run).
  int stateFloor = 0;
  // q beyond maxSaveDepth: counted, not pushed, and matched by the next Q.
  int skippedSaves = 0;
  // Per open marked-content section: whether it is hidden (nesting included).
  std::vector<bool> mcHidden;
  size_t mcFloor = 0;
  int ocMask = 7;
  const OptionalContent* ocConfig = nullptr;
  PdfParser* parser = nullptr;
  AbortCallback abortCheck = nullptr;
  void* abortData = nullptr;
};
