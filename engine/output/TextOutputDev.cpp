#include "engine/output/TextOutputDev.h"

#include "engine/core/base/EngineError.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

void textWriteToFile(void* stream, const char* bytes, int length) {
  if (length > 0) fwrite(bytes, 1, (size_t)length, static_cast<FILE*>(stream));
}

TextOutputDev::TextOutputDev(const char* path, bool physical, bool content, bool append)
    : physicalLayout(physical), contentOrder(content) {
  result = 0;
  purposeBits = outputPurposeExport;
  if (path) {
    if (path[0] == '-' && path[1] == 0) {
      out = stdout;
#if defined(_WIN32)
      _setmode(_fileno(stdout), _O_BINARY);
#endif
    } else {
      out = fopen(path, append ? "ab" : "wb");
      if (!out) {
        reportEngineError(-1, "Couldn't open text file '%s'", path);
        ok = false;
        return;
      }
      needClose = true;
    }
    outPath = path;
    writeFunc = textWriteToFile;
  }
  model = new TextPageModel(contentOrder);
}

TextOutputDev::~TextOutputDev() {
  if (needClose && out) fclose(out);
  delete model;
}

void TextOutputDev::beginPage(int, GfxGraphicsState* state) {
  if (model) model->startPage(state);
}

void TextOutputDev::finishPage() {
  if (!model) return;
  model->finishPage();
  model->buildReadingOrder();
  if (out) {
    model->dumpText(this, writeChecked);
    // A page that did not reach the file fails the export instead of
    // leaving a short file behind a success.
    if (!flushFile() && result == 0) {
      reportEngineError(-1, "Couldn't write text file '%s'", outPath.c_str());
      result = -1;
    }
  }
}

void TextOutputDev::writeChecked(void* self, const char* bytes, int length) {
  TextOutputDev* dev = static_cast<TextOutputDev*>(self);
  if (length <= 0) return;
  dev->writeFunc(dev->out, bytes, length);
  if (ferror(dev->out)) dev->failed = true;
}

bool TextOutputDev::flushFile() {
  if (!out) return true;
  if (fflush(out) != 0 || ferror(out)) failed = true;
  return !failed;
}

void TextOutputDev::onFontChange(GfxGraphicsState* state) {
  if (model) model->setFont(state);
}

void TextOutputDev::drawCharacter(GfxGraphicsState* state, double x, double y, double dx, double dy, double,
                                  double, int code, int nBytes, const uint32_t* unicode, int unicodeCount) {
  if (model) model->placeCharacter(state, x, y, dx, dy, code, nBytes, unicode, unicodeCount);
}

TextModelWordList* TextOutputDev::collectWords() {
  return model ? model->collectWords(physicalLayout) : new TextModelWordList();
}

bool TextOutputDev::searchText(const uint32_t* query, int length, bool startAtTop, bool stopAtBottom, bool startAtLast,
                               bool stopAtLast, bool caseSensitive, bool wholeWord, bool backward, double* xMin,
                               double* yMin, double* xMax, double* yMax) {
  return model && model->searchText(query, length, startAtTop, stopAtBottom, startAtLast, stopAtLast, caseSensitive,
                                    wholeWord, backward, xMin, yMin, xMax, yMax);
}
