/*
 * Records every call the content interpreter makes on this device as one line of text, all
 * gathered in a single string, so that a run can be compared with a stored golden trace or
 * searched by line prefix. The text settings answer the interpreter's queries, so they must be set
 * before the run begins. The tests build the interpreter first and then call clear(), which drops
 * whatever construction already wrote, so a trace holds only what running the contents produced.
 */
#pragma once
// A device that writes each call it receives as one line of text, for
// golden traces of content runs.

#include <string>

#include "engine/graphics/OutputDev.h"

class RecordingOutputDev : public OutputDev {
public:
  // The purpose is handed to the base device; topDown is kept only to be returned by isTopDown,
  // and defaults to true.
  explicit RecordingOutputDev(OutputPurpose purpose = outputPurposeView, bool topDown = true);

  // The reference aliases the buffer itself, so any later call on the device or clear() changes
  // what it shows; callers that keep a trace copy it, as the text tests do by returning it by
  // value.
  const std::string& trace() const { return text; }
  void clear() { text.clear(); }

  bool isTopDown() override { return topDown; }
  // These two queries return the flags set below, both true unless changed, which matches the
  // defaults of the text tests' Device struct.
  bool wantsCharByChar() override { return charByChar; }
  bool runsType3Glyphs() override { return type3Glyphs; }
  // Text set-up: whole strings instead of characters, Type 3 text drawn as
  // plain characters, and the answer of beginType3Glyph (true: the device
  // has the glyph and the procedure does not run).
  void setCharByChar(bool on) { charByChar = on; }
  void setRunsType3Glyphs(bool on) { type3Glyphs = on; }
  // With the default false, Type 3 glyph procedures run and their operators appear in the trace
  // between the glyph's begin and end lines.
  void setType3GlyphCached(bool on) { type3Cached = on; }

  void beginPage(int pageNum, GfxGraphicsState* state) override;
  void finishPage() override;
  void flush() override;
  void setDefaultMatrix(const double* m) override;
  // One line in place of the eighteen notifications of the default.
  void refreshAllState(GfxGraphicsState* state) override;
  void onSaveState(GfxGraphicsState* state) override;
  void onRestoreState(GfxGraphicsState* state) override;
  void onMatrixChange(GfxGraphicsState* state, double a, double b, double c, double d, double e, double f) override;
  void onLineDashChange(GfxGraphicsState* state) override;
  void onFlatnessChange(GfxGraphicsState* state) override;
  void onLineJoinChange(GfxGraphicsState* state) override;
  void onLineCapChange(GfxGraphicsState* state) override;
  void onMiterLimitChange(GfxGraphicsState* state) override;
  void onLineWidthChange(GfxGraphicsState* state) override;
  void onStrokeAdjustChange(GfxGraphicsState* state) override;
  void onFillColorSpaceChange(GfxGraphicsState* state) override;
  void onStrokeColorSpaceChange(GfxGraphicsState* state) override;
  void onFillColorChange(GfxGraphicsState* state) override;
  void onStrokeColorChange(GfxGraphicsState* state) override;
  void onBlendModeChange(GfxGraphicsState* state) override;
  void onFillOpacityChange(GfxGraphicsState* state) override;
  void onStrokeOpacityChange(GfxGraphicsState* state) override;
  void onFillOverprintChange(GfxGraphicsState* state) override;
  void onStrokeOverprintChange(GfxGraphicsState* state) override;
  void onTransferChange(GfxGraphicsState* state) override;
  void strokePath(GfxGraphicsState* state) override;
  void fillPath(GfxGraphicsState* state) override;
  void fillPathEvenOdd(GfxGraphicsState* state) override;
  void clipToPath(GfxGraphicsState* state) override;
  void clipToPathEvenOdd(GfxGraphicsState* state) override;
  void removeSoftMask(GfxGraphicsState* state) override;
  // Images are recorded with their sizes, kinds and masks; inline data is
  // consumed as the defaults do.
  void paintStencilMask(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width, int height, bool invert,
                        bool inlineImg) override;
  void paintImage(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width, int height,
                  GfxImageColorTable* colorTable, const int* maskColors, bool inlineImg) override;
  void drawImageWithMask(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width, int height,
                         GfxImageColorTable* colorTable, Stream* maskStr, int maskWidth, int maskHeight,
                         bool maskInvert) override;
  void drawImageWithSoftMask(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width, int height,
                             GfxImageColorTable* colorTable, Stream* maskStr, int maskWidth, int maskHeight,
                             GfxImageColorTable* maskColorTable) override;
  void openGroup(GfxGraphicsState* state, const double* bbox, GfxColorSpace* blendingSpace, bool isolated,
                 bool knockout, bool forSoftMask) override;
  void closeGroup(GfxGraphicsState* state) override;
  void compositeGroup(GfxGraphicsState* state, const double* bbox) override;
  void installSoftMask(GfxGraphicsState* state, const double* bbox, bool alpha, Function* transfer,
                       const int32_t* backdropColor) override;
  void beginOpiImage(GfxGraphicsState* state, PdfDict* opiDict) override;
  void endOpiImage(GfxGraphicsState* state, PdfDict* opiDict) override;

  void onFontChange(GfxGraphicsState* state) override;
  void onTextMatrixChange(GfxGraphicsState* state) override;
  void onCharSpacingChange(GfxGraphicsState* state) override;
  void onRenderModeChange(GfxGraphicsState* state) override;
  void onTextRiseChange(GfxGraphicsState* state) override;
  void onWordSpacingChange(GfxGraphicsState* state) override;
  void onHorizontalScalingChange(GfxGraphicsState* state) override;
  void onTextPositionChange(GfxGraphicsState* state) override;
  // The text tests expect a TJ number of -1000 at size 10 under 50 Tz to be written as "textShift
  // -1000 at 5 0": the amount as given, then the resulting move.
  void onTextShift(GfxGraphicsState* state, double amount) override;
  void beginTextOperator(GfxGraphicsState* state) override;
  void endTextOperator(GfxGraphicsState* state) override;
  void beginShownString(GfxGraphicsState* state, GString* s) override;
  void endShownString(GfxGraphicsState* state) override;
  // The line carries the code, its byte count, the position and the advance. For example, one-byte
  // code 32 in Helvetica at size 10 with 7 Tw is expected as "char 32 bytes 1 at 0 0 adv 9.78 0",
  // where the advance includes the word spacing.
  void drawCharacter(GfxGraphicsState* state, double x, double y, double dx, double dy, double originX,
                     double originY, int code, int nBytes, const uint32_t* unicode, int unicodeCount) override;
  void drawWholeString(GfxGraphicsState* state, GString* s) override;
  // Returns type3Cached, so setType3GlyphCached(true) makes every glyph report as already held.
  bool beginType3Glyph(GfxGraphicsState* state, double x, double y, double dx, double dy, int code,
                       const uint32_t* unicode, int unicodeCount) override;
  void endType3Glyph(GfxGraphicsState* state) override;
  void endTextObject(GfxGraphicsState* state) override;
  void setType3GlyphWidth(GfxGraphicsState* state, double wx, double wy) override;
  void setType3GlyphMetrics(GfxGraphicsState* state, double wx, double wy, double llx, double lly, double urx,
                            double ury) override;

  // The path of the state as text: "m x y l x y c x1 y1 x2 y2 x3 y3 h".
  static std::string pathText(GfxGraphicsState* state);

private:
  // Adds s to the trace as one line. The tests split the trace with getline and count lines by
  // prefix, so each recorded call must stay within a single line.
  void line(const std::string& s);
  // Holds the whole trace; it only grows until clear().
  std::string text;
  bool topDown;
  bool charByChar = true;
  bool type3Glyphs = true;
  bool type3Cached = false;
};
