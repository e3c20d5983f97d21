#pragma once
// The text device: the interpreter's glyphs go to a page model; with a file
// the page's text is written at the end of each page.

#include <cstdio>
#include <string>

#include "engine/graphics/OutputDev.h"
#include "engine/output/TextPageModel.h"

// Writes the bytes to the FILE* stream.
void textWriteToFile(void* stream, const char* bytes, int length);

// (index from 0, xMin, yMin, xMax, yMax in user space, user data).
typedef void (*TextLineRectCallback)(int index, int xMin, int yMin, int xMax, int yMax, void* userData);

class TextOutputDev : public OutputDev {
public:
  // path: none for no file, "-" for the standard output (binary), else a
  // file created (or appended to).
  TextOutputDev(const char* path, bool physicalLayout, bool contentOrder, bool append);
  ~TextOutputDev() override;
  TextOutputDev(const TextOutputDev&) = delete;
  TextOutputDev& operator=(const TextOutputDev&) = delete;

  bool isOk() override { return ok; }
  bool isTopDown() override { return true; }
  bool wantsCharByChar() override { return true; }
  bool paintsTilingPatterns() override { return false; }
  bool paintsShadings() override { return false; }
  bool drawsFormsByReference() override { return false; }
  bool runsType3Glyphs() override { return false; }
  bool wantsNonText() override { return false; }
  int annotationKindMask() override { return 0; }

  void beginPage(int pageNum, GfxGraphicsState* state) override;
  void finishPage() override;
  void onFontChange(GfxGraphicsState* state) override;
  void drawCharacter(GfxGraphicsState* state, double x, double y, double dx, double dy, double originX,
                     double originY, int code, int nBytes, const uint32_t* unicode, int unicodeCount) override;
  void strokePath(GfxGraphicsState*) override {}
  void fillPath(GfxGraphicsState*) override {}
  void fillPathEvenOdd(GfxGraphicsState*) override {}

  // The annotation's rectangle mapped to the device (the bounding box of its
  // four corners) goes to the page's link areas, when the page collects
  // them.
  virtual void addAnnotationArea(Annotation* annotation);

  // The words of the page last drawn, in reading order (by position with
  // the physical-layout flag). The list is the caller's, the words are not.
  TextModelWordList* collectWords();
  TextPageModel* pageModel() { return model; }
  // For each line (reading order) with words touching the device area, the
  // union of those words' boxes in user space; returns the count. 0 for
  // content order.
  int enumLineRects(int xMin, int yMin, int xMax, int yMax, TextLineRectCallback callback, void* userData);
  // Searches the page last drawn for the code points. The start is the last
  // hit (with startAtLast), else the top (startAtTop), else (xMin, yMin);
  // the stop likewise. On a hit its device box is stored and remembered as
  // the last hit, which outlives page changes. False for content order.
  bool searchText(const uint32_t* query, int length, bool startAtTop, bool stopAtBottom, bool startAtLast,
                  bool stopAtLast, bool caseSensitive, bool wholeWord, bool backward, double* xMin, double* yMin,
                  double* xMax, double* yMax);
  // Whether every byte written so far reached the stream and, for a file of
  // its own, whether flushing it succeeded.
  bool writeFailed() const { return failed; }
  // Flushes the file; false when the stream reports an error.
  bool flushFile();

protected:
  static void writeChecked(void* self, const char* bytes, int length);

  bool ok = true;
  TextWriteCallback writeFunc = nullptr;
  FILE* out = nullptr;
  TextPageModel* model = nullptr;
  bool physicalLayout, contentOrder;
  bool needClose = false;
  bool failed = false;
  std::string outPath;
};
