/*
 * Routes the interpreter's page events into a TextPageModel and, when a stream is open, writes
 * each finished page's text to it. The constructor picks the stream (standard output, an appended
 * file or a replaced one) and creates the model. beginPage clears the model, and onFontChange and
 * drawCharacter feed it. finishPage closes the last word, builds reading order and dumps the text
 * through writeChecked, which records stream errors in failed. The queries (collectWords,
 * searchText, enumLineRects) read structures that finishPage builds, so they apply to the page
 * last finished.
 */
#include "engine/output/TextOutputDev.h"

#include <algorithm>
#include <utility>

#include "engine/core/base/EngineError.h"
#include "engine/graphics/Annot.h"
#include "platform/Files.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

// Zero and negative lengths never reach fwrite. The result of fwrite is not checked here;
// writeChecked reads the stream's error flag after each call instead.
void textWriteToFile(void* stream, const char* bytes, int length) {
  if (length > 0) fwrite(bytes, 1, (size_t)length, static_cast<FILE*>(stream));
}

TextOutputDev::TextOutputDev(const char* path, bool physical, bool content, bool append)
    : physicalLayout(physical), contentOrder(content) {
  // result stays 0 until the first failed page write sets it to -1.
  result = 0;
  purposeBits = outputPurposeExport;
  if (path) {
    // Only the exact one-character name "-" selects standard output; a name such as "-x" is opened
    // as a file.
    if (path[0] == '-' && path[1] == 0) {
      out = stdout;
#if defined(_WIN32)
      // Binary mode keeps newline translation from inserting bytes into UTF-16 output on standard
      // output.
      _setmode(_fileno(stdout), _O_BINARY);
#endif
    } else {
      // A new file in place of whatever stood at the name: a link planted
      // there is replaced, not written through.
      out = append ? fopen(path, "ab") : platform::replaceFile(path);
      if (!out) {
        reportEngineError(-1, "Couldn't open text file '%s'", path);
        // isOk reports this. The model is never created, so every method that checks model returns
        // early.
        ok = false;
        return;
      }
      // Only a file this device opened is closed by the destructor; standard output is left open.
      needClose = true;
    }
    outPath = path;
    // writeFunc and outPath are set only when a path is given. Without one, out stays null and
    // finishPage writes nothing.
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
  // The current word must be filed into the pools before buildReadingOrder reads them.
  model->finishPage();
  model->buildReadingOrder();
  if (out) {
    // The device itself is passed as the stream so writeChecked can reach out, writeFunc and
    // failed.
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
  // ferror stays set once raised, so a single short write marks every later page as failed too.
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

void TextOutputDev::addAnnotationArea(Annotation* annotation) {
  if (!model || !annotation || !model->collectsLinkAreas) return;
  const double xs[2] = {annotation->xMin(), annotation->xMax()}, ys[2] = {annotation->yMin(), annotation->yMax()};
  TextLinkArea area{0, 0, 0, 0, annotation};
  // i & 1 picks xMin or xMax and i >> 1 picks yMin or yMax, giving the four corners: (xMin,yMin),
  // (xMax,yMin), (xMin,yMax), (xMax,yMax). Their device bounding box is taken because the mapping
  // may flip or rotate axes.
  for (int i = 0; i < 4; ++i) {
    int x, y;
    userToDevice(xs[i & 1], ys[i >> 1], &x, &y);
    if (i == 0 || x < area.xMin) area.xMin = x;
    if (i == 0 || x > area.xMax) area.xMax = x;
    if (i == 0 || y < area.yMin) area.yMin = y;
    if (i == 0 || y > area.yMax) area.yMax = y;
  }
  model->linkAreas.push_back(area);
}

TextModelWordList* TextOutputDev::collectWords() {
  // Without a model, an empty list is returned so the caller can always delete the result.
  return model ? model->collectWords(physicalLayout) : new TextModelWordList();
}

bool TextOutputDev::searchText(const uint32_t* query, int length, bool startAtTop, bool stopAtBottom, bool startAtLast,
                               bool stopAtLast, bool caseSensitive, bool wholeWord, bool backward, double* xMin,
                               double* yMin, double* xMax, double* yMax) {
  return model && model->searchText(query, length, startAtTop, stopAtBottom, startAtLast, stopAtLast, caseSensitive,
                                    wholeWord, backward, xMin, yMin, xMax, yMax);
}

namespace {

// Closed test: false only when the area lies wholly off the box.
bool touches(double axMin, double ayMin, double axMax, double ayMax, double xMin, double yMin, double xMax,
             double yMax) {
  return !(ayMax < yMin || ayMin > yMax || axMax < xMin || axMin > xMax);
}

// NaN gives 0 and values beyond the int range clamp to its limits; others truncate toward zero, so
// -3.7 gives -3.
int truncToInt(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return (int)-2147483647 - 1;
  return (int)v;
}

}  // namespace

int TextOutputDev::enumLineRects(int xMin, int yMin, int xMax, int yMax, TextLineRectCallback callback,
                                 void* userData) {
  // Content order keeps no flows, so there is nothing to walk.
  if (!model || model->contentOrder || !callback) return 0;
  int count = 0;
  for (TextModelFlow* f = model->flows; f; f = f->next) {
    if (!touches(xMin, yMin, xMax, yMax, f->xMin, f->yMin, f->xMax, f->yMax)) continue;
    for (TextModelBlock* b = f->blocks; b; b = b->next) {
      if (!touches(xMin, yMin, xMax, yMax, b->xMin, b->yMin, b->xMax, b->yMax)) continue;
      for (TextModelLine* line = b->lines; line; line = line->next) {
        if (!touches(xMin, yMin, xMax, yMax, line->xMin, line->yMin, line->xMax, line->yMax)) continue;
        bool any = false;
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        for (TextModelWord* w = line->words; w; w = w->next) {
          if (!touches(xMin, yMin, xMax, yMax, w->xMin, w->yMin, w->xMax, w->yMax)) continue;
          double ax, ay, bx, by;
          deviceToUser(w->xMin, w->yMin, &ax, &ay);
          deviceToUser(w->xMax, w->yMax, &bx, &by);
          // Mapping to user space may flip either axis, so each pair is reordered into min and
          // max.
          if (ax > bx) std::swap(ax, bx);
          if (ay > by) std::swap(ay, by);
          if (!any) {
            x0 = ax; y0 = ay; x1 = bx; y1 = by;
            any = true;
          } else {
            x0 = std::min(x0, ax); y0 = std::min(y0, ay);
            x1 = std::max(x1, bx); y1 = std::max(y1, by);
          }
        }
        if (!any) continue;
        // count doubles as the callback's index, so indices run 0, 1, 2… over the lines reported.
        callback(count, truncToInt(x0), truncToInt(y0), truncToInt(x1), truncToInt(y1), userData);
        ++count;
      }
    }
  }
  return count;
}
