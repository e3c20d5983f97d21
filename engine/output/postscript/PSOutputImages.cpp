// PostScript output: images and image masks. Images that are written once
// as resources ahead of the pages are found during the set-up.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/base/GString.h"
#include "engine/core/object/PdfObject.h"
#include "engine/core/stream/Encoders.h"
#include "engine/core/stream/ImagePixelReader.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/textmap/EngineSettings.h"
#include "engine/graphics/Function.h"
#include "engine/graphics/GfxColorSpace.h"
#include "engine/graphics/GfxGraphicsState.h"
#include "engine/graphics/GfxImageColorTable.h"
#include "engine/graphics/GfxObjectUtil.h"
#include "engine/output/postscript/PSImageGrid.h"
#include "engine/output/postscript/PSOutputDev.h"

namespace {

bool hexSetting() { return theEngineSettings && theEngineSettings->getPrintHexEncoding(); }

// Keeps the high byte of each 16-bit sample: PostScript images have at
// most 12 bits per component, and 16-bit rows are always whole bytes.
class HighByteFilter : public ChunkedFilterStream<EncoderStream, 256> {
 public:
  explicit HighByteFilter(Stream* source) : ChunkedFilterStream(source) {}
  void rewind() override {
    source_->rewind();
    pos_ = end_ = 0;
  }
  bool producesBinary(bool) override { return true; }

 private:
  bool fill() override {
    pos_ = end_ = 0;
    while (end_ < 256) {
      const int hi = source_->readByte();
      if (hi < 0 || source_->readByte() < 0) break;
      buf_[end_++] = (uint8_t)hi;
    }
    return end_ > 0;
  }
};

int64_t rowBytes(int width, int comps, int bits) { return ((int64_t)width * comps * bits + 7) / 8; }

// Exactly the image's data length of its source: cut where the source runs
// on, and where it ends early the missing bytes are 255, as the raster
// device reads them. The printer's image procedures take a fixed amount of
// data; data that ended early would let them read on into the job.
class ExactLengthFilter : public ChunkedFilterStream<EncoderStream, 4096> {
 public:
  ExactLengthFilter(Stream* source, int64_t length) : ChunkedFilterStream(source), length_(length) {}
  void rewind() override {
    source_->rewind();
    pos_ = end_ = 0;
    count_ = 0;
    ended_ = false;
  }
  bool producesBinary(bool) override { return true; }

 private:
  bool fill() override {
    pos_ = end_ = 0;
    if (count_ >= length_) return false;
    const int want = (int)std::min<int64_t>(length_ - count_, (int64_t)sizeof buf_);
    while (!ended_ && end_ < want) {
      const int n = source_->readBlock(buf_ + end_, want - end_);
      if (n <= 0) ended_ = true;
      else end_ += n;
    }
    if (end_ < want) std::memset(buf_ + end_, 255, (size_t)(want - end_));
    end_ = want;
    count_ += want;
    return true;
  }
  int64_t length_;
  int64_t count_ = 0;
  bool ended_ = false;
};

// The bytes a stream's decoded data holds, read up to limit; with out,
// they are kept there.
int64_t decodedLength(Stream* str, int64_t limit, std::vector<uint8_t>* out = nullptr) {
  str->rewind();
  uint8_t buf[8192];
  int64_t got = 0;
  while (got < limit) {
    const int n = str->readBlock(buf, (int)std::min<int64_t>(limit - got, (int64_t)sizeof buf));
    if (n <= 0) break;
    if (out) out->insert(out->end(), buf, buf + n);
    got += n;
  }
  str->finish();
  return got;
}

// Whether a stream's decoded data ends before length bytes (read up to
// there). A mask whose own filters end early is written decoded, so that
// it can be padded.
bool decodesShort(Stream* str, int64_t length) { return decodedLength(str, length) < length; }

// The data length of an image XObject that is a stencil mask (its
// dictionary read as the content interpreter reads it), or -1.
int64_t maskDataLength(Stream* str) {
  PdfDict* dict = str->streamDict();
  if (!dict) return -1;
  auto entry = [dict](const char* key, const char* abbrev, PdfObject* out) {
    dict->lookup(key, out);
    if (out->isNull() || out->isNone()) {
      out->release();
      dict->lookup(abbrev, out);
    }
  };
  ScopedObject mask, w, h;
  entry("ImageMask", "IM", mask.get());
  entry("Width", "W", w.get());
  entry("Height", "H", h.get());
  if (!mask->isBool() || !mask->boolValue() || !w->isInt() || !h->isInt() || w->intValue() <= 0 ||
      h->intValue() <= 0)
    return -1;
  return (int64_t)h->intValue() * rowBytes(w->intValue(), 1, 1);
}

// A stream's own filters for data that goes into the job: the PostScript
// text that re-creates them (null when it cannot) and, in *data, the bytes
// they read. Where the document wrote the data as text (its outermost
// filters are ASCIIHex or ASCII85) those filters are decoded here: text as
// the document holds it could end the data early and go on as code, so the
// caller encodes what *data yields itself.
GString* ownFilterData(Stream* str, int level, const char* indent, Stream** data) {
  std::unique_ptr<GString> text(str->psFilterText(level, indent));
  if (!text) return nullptr;
  Stream* raw = str->rawStream();
  std::vector<Stream*> chain;  // from the top down to the filter over raw
  for (Stream* s = str; s && s != raw; s = s->wrappedStream()) chain.push_back(s);
  *data = raw;
  std::string taken;  // the text of the filters decoded here
  while (!chain.empty() &&
         (chain.back()->streamKind() == streamASCIIHex || chain.back()->streamKind() == streamASCII85)) {
    taken += indent;
    taken += chain.back()->streamKind() == streamASCIIHex ? "/ASCIIHexDecode filter\n" : "/ASCII85Decode filter\n";
    *data = chain.back();
    chain.pop_back();
  }
  if (taken.empty()) return text.release();
  const std::string all(text->cString(), (size_t)text->byteLength());
  // Each of those filters wrote one line of its own at the start.
  if (all.compare(0, taken.size(), taken) != 0) return nullptr;
  return new GString(all.substr(taken.size()).c_str());
}

// The most inline data kept in memory to key its colours out at level 2.
constexpr int64_t kInlineCopyLimit = 64 << 20;

}  // namespace

// DeviceN samples recoded as 8-bit components of the alternate space
// (PostScript level 2 has no DeviceN space); Separation samples as 8-bit
// tints, Decode applied (the custom colour image of the separable levels
// reads bytes).
class DeviceNRecoder : public EncoderStream {
 public:
  DeviceNRecoder(Stream* source, int width, int height, GfxImageColorTable* table)
      : EncoderStream(source), width_(width), height_(height), table_(table) {
    if (table->colorSpace()->kind() == csDeviceN) {
      auto* dn = static_cast<GfxDeviceNColorSpace*>(table->colorSpace());
      func_ = dn->function();
      bufLen_ = std::min(dn->alternate()->componentCount(), 32);
    } else {
      bufLen_ = 1;
    }
  }
  ~DeviceNRecoder() override { delete reader_; }
  void rewind() override {
    delete reader_;
    reader_ = new ImagePixelReader(source_, width_, table_->componentCount(), table_->bitsPerComponent());
    reader_->reset();
    pixel_ = 0;
    pos_ = bufLen_;
  }
  int readByte() override {
    if (pos_ >= bufLen_ && !fillBuffer()) return -1;
    return buf_[pos_++];
  }
  int peekByte() override {
    if (pos_ >= bufLen_ && !fillBuffer()) return -1;
    return buf_[pos_];
  }
  bool producesBinary(bool) override { return true; }

 private:
  bool fillBuffer() {
    if (!reader_ || !reader_->isOk() || pixel_ >= (int64_t)width_ * height_) return false;
    uint8_t pix[gfxMaxColorComponents];
    if (!reader_->nextPixel(pix)) return false;
    GfxColorValue color;
    table_->pixelToColor(pix, color);
    double in[funcMaxInputs] = {}, out[funcMaxOutputs] = {};
    for (int i = 0; i < table_->componentCount() && i < funcMaxInputs; ++i) in[i] = color.c[i] / 65536.0;
    if (func_) func_->transform(in, out);
    else out[0] = in[0];
    for (int i = 0; i < bufLen_; ++i) {
      const double v = out[i] * 255 + 0.5;
      buf_[i] = v <= 0 ? 0 : v >= 255 ? 255 : (int)v;
    }
    ++pixel_;
    pos_ = 0;
    return true;
  }

  int width_, height_;
  GfxImageColorTable* table_;
  Function* func_ = nullptr;
  ImagePixelReader* reader_ = nullptr;
  int64_t pixel_ = 0;
  int pos_ = 0;
  int bufLen_;
  int buf_[32] = {};
};

bool PSOutputDev::imageArrays() const { return mode == psModeForm || inType3 || preload; }

bool PSOutputDev::imagePreloaded(PdfObject* ref) const {
  return ref && ref->isRef() && imagesPreloaded.count(psRefKey(ref->refNumber(), ref->refGeneration()));
}

void PSOutputDev::writeStream(Stream* s) {
  s->rewind();
  uint8_t buf[8192];
  int n;
  while ((n = s->readBlock(buf, (int)sizeof buf)) > 0) printBytes((const char*)buf, n);
  s->finish();
}

// Encoded text as an array of string literals: white space is dropped and
// groups ("z", or up to 2 hex or 5 ASCII85 characters) are never split; a
// new string starts once one holds more than 240 characters. The empty
// string ends the data.
void PSOutputDev::writeDataArray(Stream* encoded, bool hex) {
  encoded->rewind();
  const char* open = hex ? "<" : "<~";
  const char* close = hex ? ">" : "~>";
  printText("[");
  printText(open);
  int inString = 0, inGroup = 0;
  const int groupSize = hex ? 2 : 5;
  for (int c; (c = encoded->readByte()) >= 0;) {
    if (c == '\n' || c == '\r' || c == ' ') continue;
    if (hex ? c == '>' : c == '~') break;
    if (inGroup == 0 && inString > 240) {
      printText(close);
      printChar('\n');
      printText(open);
      inString = 0;
    }
    printChar((char)c);
    ++inString;
    inGroup = (c == 'z' && !hex) ? 0 : (inGroup + 1) % groupSize;
  }
  encoded->finish();
  printText(close);
  printText("\n<>]\n0\n");
}

void PSOutputDev::paintStencilMask(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width, int height,
                                   bool invert, bool inlineImg) {
  if (width <= 0 || height <= 0 || !ok || abandoned()) {
    OutputDev::paintStencilMask(state, ref, str, width, height, invert, inlineImg);
    return;
  }
  if (emitImageOnGrid(state, ref, str, width, height, nullptr, invert, inlineImg, nullptr, nullptr, 0, 0, false))
    return;
  const int64_t len = (int64_t)height * rowBytes(width, 1, 1);
  if (level <= psLevel1Sep)
    emitImageLevel1(ref, nullptr, invert, inlineImg, str, width, height, len);
  else
    emitImageLevel23(ref, nullptr, invert, inlineImg, str, width, height, len, nullptr, nullptr, 0, 0, false);
}

void PSOutputDev::paintImage(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width, int height,
                             GfxImageColorTable* colorTable, const int* maskColors, bool inlineImg) {
  if (width <= 0 || height <= 0 || !colorTable || !colorTable->isOk() || !ok || abandoned()) {
    OutputDev::paintImage(state, ref, str, width, height, colorTable, maskColors, inlineImg);
    return;
  }
  t3Cacheable = false;
  if (emitImageOnGrid(state, ref, str, width, height, colorTable, false, inlineImg, maskColors, nullptr, 0, 0,
                      false))
    return;
  const int64_t len =
      (int64_t)height * rowBytes(width, colorTable->componentCount(), colorTable->bitsPerComponent());
  if (level == psLevel1)
    emitImageLevel1(ref, colorTable, false, inlineImg, str, width, height, len);
  else if (level == psLevel1Sep)
    emitImageLevel1Sep(colorTable, inlineImg, str, width, height, len);
  else
    emitImageLevel23(ref, colorTable, false, inlineImg, str, width, height, len, maskColors, nullptr, 0, 0, false);
}

void PSOutputDev::drawImageWithMask(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width, int height,
                                    GfxImageColorTable* colorTable, Stream* maskStr, int maskWidth, int maskHeight,
                                    bool maskInvert) {
  if (level <= psLevel1Sep || !maskStr || maskWidth <= 0 || maskHeight <= 0 || width <= 0 || height <= 0 ||
      !colorTable || !colorTable->isOk() || !ok || abandoned()) {
    paintImage(state, ref, str, width, height, colorTable, nullptr, false);
    return;
  }
  t3Cacheable = false;
  if (emitImageOnGrid(state, ref, str, width, height, colorTable, false, false, nullptr, maskStr, maskWidth,
                      maskHeight, maskInvert))
    return;
  const int64_t len =
      (int64_t)height * rowBytes(width, colorTable->componentCount(), colorTable->bitsPerComponent());
  emitImageLevel23(ref, colorTable, false, false, str, width, height, len, nullptr, maskStr, maskWidth, maskHeight,
                   maskInvert);
}

namespace {

void walkMaskRects(Stream* str, int width, int height, GfxImageColorTable* colorTable, const int* maskColors,
                   bool maskInvert, const std::function<void(int, int, int, int)>& out);

// A clip made from a mask or from keyed colours holds at most this many
// rectangles (about 3 MB of the job); inside a procedure, whose tokens an
// interpreter holds on its operand stack while it reads it, far fewer.
constexpr int64_t kMaxClipRects = int64_t(1) << 17, kMaxClipRectsInProcedures = int64_t(1) << 12;

}  // namespace

PSImageGrid PSOutputDev::imageGrid(GfxGraphicsState* state, int width, int height, int bits, bool crop) const {
  const double dpi = imageDpi * (bits == 1 ? 2 : 1);
  const double sheetScale = std::max(std::fabs(pageSx), std::fabs(pageSy));
  // No line on the sheet is longer than its diagonal: no row of an image
  // needs more samples, wherever it is drawn.
  const double diagonal = std::max(std::hypot((double)paperW, (double)paperH),
                                   std::hypot(pageBox[2] - pageBox[0], pageBox[3] - pageBox[1]) * sheetScale);
  const double side = std::ceil(diagonal * dpi / 72);
  const int maxSide = (int)std::max(1.0, std::min(side, (double)psMaxStringLength));
  // Where the page is being drawn, the image's place on it is known; a
  // Type 3 glyph, a tiling cell or a preloaded form is written once for
  // every place it is shown.
  const bool placed = state && pageOpen && !inType3 && formsOpen.empty();
  if (!placed) return psImageGridFor(width, height, nullptr, nullptr, 0, maxSide);
  const double clip[4] = {state->clipXMin, state->clipYMin, state->clipXMax, state->clipYMax};
  const double* m = state->ctm;
  if (crop) {
    // Cut only where the part is less than half the image: a cut moves the
    // samples on the printer's pixels, which is worth it for a large saving.
    const PSImageGrid part = psImageGridFor(width, height, m, clip, dpi / 72 * sheetScale, maxSide);
    if ((double)(part.x1 - part.x0) * (double)(part.y1 - part.y0) < 0.5 * (double)width * (double)height)
      return part;
  }
  // The whole image: its sides as placed, without the clip.
  const double whole[4] = {std::min({m[4], m[4] + m[0], m[4] + m[2], m[4] + m[0] + m[2]}),
                           std::min({m[5], m[5] + m[1], m[5] + m[3], m[5] + m[1] + m[3]}),
                           std::max({m[4], m[4] + m[0], m[4] + m[2], m[4] + m[0] + m[2]}),
                           std::max({m[5], m[5] + m[1], m[5] + m[3], m[5] + m[1] + m[3]})};
  return psImageGridFor(width, height, m, whole, dpi / 72 * sheetScale, maxSide);
}

bool PSOutputDev::emitImageOnGrid(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width, int height,
                                  GfxImageColorTable* colorTable, bool invert, bool inlineImg, const int* maskColors,
                                  Stream* maskStr, int maskWidth, int maskHeight, bool maskInvert) {
  const int comps = colorTable ? colorTable->componentCount() : 1;
  const int bits = colorTable ? colorTable->bitsPerComponent() : 1;
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) return false;
  const bool level1 = level <= psLevel1Sep;
  const bool arrays = imageArrays();
  const int64_t len = (int64_t)height * rowBytes(width, comps, bits);
  GfxColorSpace* cs = colorTable ? colorTable->colorSpace() : nullptr;
  // Bytes of data a sample in an array: a grey byte (four at 1sep) or a
  // mask's bit at level 1, the samples as they are above (16 bits as 8,
  // DeviceN as its alternate's components).
  double perSample = !colorTable ? 0.125
                     : level1    ? (level == psLevel1Sep ? 4 : 1)
                                 : comps * (bits == 16 ? 8 : bits) / 8.0;
  if (cs && cs->kind() == csDeviceN && !level1)
    perSample = static_cast<GfxDeviceNColorSpace*>(cs)->alternate()->componentCount();
  // In the set-up (Type 3 glyphs, preloaded forms) an image gets the room
  // its item has left, counted in the job's bytes (data in hexadecimal or
  // ASCII85), and at least a little: an item that then passes the room is
  // left out of the set-up.
  const double jobPerSample = perSample * (level1 || hexSetting() ? 2 : 1.26);
  double roomLeft = setupRoomLeft();
  if (openItem >= 0) roomLeft -= (double)(out.size() - setupItems[(size_t)openItem].start) +
                                 pendingBytes();
  roomLeft = std::max(minSetupImageBytes, roomLeft);
  // Inside a procedure the data is strings of an array, which the language
  // limits: at level 1 a string a row (four at 1sep), above at most 200
  // bytes of run-length data a string. A grid that would not fit is
  // reduced until it does, as an image is reduced to what the printer's
  // resolution needs.
  auto fitted = [&](const PSImageGrid& g) {
    if (!arrays) return g;
    double samples = pageOpen ? HUGE_VAL : roomLeft / jobPerSample;
    int64_t rows = INT64_MAX;
    if (level1) {
      rows = (psMaxArrayLength - 2) / (colorTable && level == psLevel1Sep ? 4 : 1);
    } else {
      // Rows round up to whole bytes.
      const double data = ((double)(psMaxArrayLength - 4) * (hexSetting() ? 120 : 190) - 2) * 64 / 65 - g.height;
      samples = std::min(samples, data / perSample);
    }
    return psGridWithin(g, samples, rows);
  };
  // Colour indexes and keyed colours keep exact samples; a tie between the
  // two values of a one-bit sample goes to the one that marks (a mask's
  // painted value, the darker grey).
  const bool pick = cs && (cs->kind() == csIndexed || (maskColors && !level1));
  const int tie = colorTable ? (colorTable->decodeRangeAt(0) >= 0 ? 0 : 1) : (invert ? 1 : 0);
  const PSGridSampling sampling = pick ? PSGridSampling::pick : PSGridSampling::average;
  // A mask or keyed colours drawn as a clip (level 2; inside procedures
  // masks too) is a rectangle for each run of samples shown: noise on the
  // printer's grid would make millions. The grid is made coarser until the
  // clip holds at most kMaxClipRects.
  const int64_t maxRects = arrays ? kMaxClipRectsInProcedures : kMaxClipRects;
  const bool maskClip = maskStr && !level1 && (level < psLevel3 || arrays);
  const bool keyClip = maskColors && colorTable && !level1 && level < psLevel3 && !inlineImg;
  auto coarser = [&](PSImageGrid g, Stream* s, int w, int h, bool mask) {
    for (int k = 0; k < 8; ++k) {
      std::unique_ptr<PSGridImageStream> gridded;
      Stream* in = s;
      if (!g.isWhole(w, h)) {
        gridded.reset(mask ? new PSGridImageStream(s, w, h, 1, 1, g, PSGridSampling::average, maskInvert ? 1 : 0,
                                                   false)
                           : new PSGridImageStream(s, w, h, comps, bits, g, sampling, tie, false));
        in = gridded.get();
      }
      int64_t rects = 0;
      walkMaskRects(in, g.width, g.height, mask ? nullptr : colorTable, mask ? nullptr : maskColors, maskInvert,
                    [&](int, int, int, int) { ++rects; });
      if (rects <= maxRects) break;
      g = psGridWithin(g, (double)g.width * g.height * maxRects / (double)rects * 0.8, INT64_MAX);
    }
    return g;
  };
  auto boundClips = [&](PSImageGrid* g, PSImageGrid* mg) {
    if (keyClip) *g = coarser(*g, str, width, height, false);
    if (maskClip) *mg = coarser(*mg, maskStr, maskWidth, maskHeight, true);
  };
  PSImageGrid grid = fitted(imageGrid(state, width, height, bits, true));
  PSImageGrid maskGrid = maskStr ? imageGrid(state, maskWidth, maskHeight, 1, true) : PSImageGrid();
  boundClips(&grid, &maskGrid);
  if (grid.isWhole(width, height) && (!maskStr || maskGrid.isWhole(maskWidth, maskHeight))) return false;

  // What the job takes as the document holds it stays so: a preloaded
  // array, and data with the stream's own filters that give the whole
  // image (the job is then as large as the document's data); data that
  // ends early is written on the grid, padded as the raster device reads it.
  const bool recoded = cs && (cs->kind() == csDeviceN ||
                              ((level == psLevel2Sep || level == psLevel3Sep) && cs->kind() == csSeparation));
  auto asIs = [&](Stream* s, PdfObject* r, int64_t n, bool image) {
    if (!inlineImg && arrays && imagePreloaded(r) && (level1 ? !image : !recoded && bits != 16))
      return !decodesShort(s, n);
    if (level1 || arrays || inlineImg || (image && (recoded || bits == 16))) return false;
    std::unique_ptr<GString> text(s->psFilterText(level, ""));
    return text && !decodesShort(s, n);
  };
  const bool imageAsIs = !grid.isWhole(width, height) && asIs(str, ref, len, true);
  // At level 3 the mask is data of the image dictionary; at level 2 a clip
  // made from its decoded samples.
  const bool maskAsIs = maskStr && level >= psLevel3 && !maskGrid.isWhole(maskWidth, maskHeight) &&
                        asIs(maskStr, nullptr, (int64_t)maskHeight * rowBytes(maskWidth, 1, 1), false);
  // The image and its mask share the unit square: both are cut to one part
  // of it only where their grids of samples line up.
  const bool crop = !imageAsIs && (!maskStr || (!maskAsIs && maskWidth == width && maskHeight == height));
  if (imageAsIs) grid = PSImageGrid::whole(width, height);
  else if (!crop) grid = fitted(imageGrid(state, width, height, bits, false));
  if (maskStr) {
    if (maskAsIs) maskGrid = PSImageGrid::whole(maskWidth, maskHeight);
    else if (!crop) maskGrid = imageGrid(state, maskWidth, maskHeight, 1, false);
  }
  if (!crop) boundClips(&grid, &maskGrid);
  if (grid.isWhole(width, height) && (!maskStr || maskGrid.isWhole(maskWidth, maskHeight))) return false;

  // Data that ends before the image does: the rows after its end are
  // padding of one colour. Run-length data and level 1's runs of rows
  // hold it in little room, but not a DeviceN image's recoded samples (a
  // pattern of several bytes): there it is drawn as one sample. Inline
  // data is read once, into memory where it ends there.
  Stream* src = str;
  bool inl = inlineImg;
  std::vector<uint8_t> copy;
  std::unique_ptr<Stream> held;
  int64_t dataRows = height;
  if (crop && !maskStr && !imageAsIs && !grid.isWhole(width, height) && !level1 && cs && cs->kind() == csDeviceN) {
    const int64_t limit = inlineImg ? std::min(len, kInlineCopyLimit) : len;
    const int64_t have = decodedLength(str, limit, inlineImg ? &copy : nullptr);
    // All of the data was read: it ended, or the image's length came.
    const bool all = have < limit || have == len;
    if (inlineImg) {
      held.reset(all ? (Stream*)new MemStream(copy.data(), 0, have, nullptr)
                     : (Stream*)new PSPrefixedStream(std::move(copy), str));
      src = held.get();
      inl = !all;
    }
    if (have < len && all) dataRows = (have + rowBytes(width, comps, bits) - 1) / rowBytes(width, comps, bits);
  }

  // One part of the image through its grid, drawn in its place.
  auto writePart = [&](const PSImageGrid& part, bool withMask) {
    std::unique_ptr<PSGridImageStream> gridded, griddedMask;
    if (!part.isWhole(width, height))
      gridded.reset(new PSGridImageStream(src, width, height, comps, bits, part, sampling, tie, inl));
    if (withMask && !maskGrid.isWhole(maskWidth, maskHeight))
      griddedMask.reset(new PSGridImageStream(maskStr, maskWidth, maskHeight, 1, 1, maskGrid,
                                              PSGridSampling::average, maskInvert ? 1 : 0, false));
    const bool cut = crop && part.crops(width, height);
    if (cut) {
      double u[6];
      part.unitMatrix(width, height, u);
      printFormatted("gsave [{0:.8g} 0 0 {1:.8g} {2:.8g} {3:.8g}] concat\n", u[0], u[3], u[4], u[5]);
    }
    Stream* s = gridded ? gridded.get() : src;
    const int w = gridded ? part.width : width, h = gridded ? part.height : height;
    const int64_t n = gridded ? gridded->length() : len;
    PdfObject* r = gridded ? nullptr : ref;
    if (level1) {
      if (!colorTable || level == psLevel1) emitImageLevel1(r, colorTable, invert, inl, s, w, h, n);
      else emitImageLevel1Sep(colorTable, inl, s, w, h, n);
    } else {
      Stream* m = withMask ? (griddedMask ? griddedMask.get() : maskStr) : nullptr;
      emitImageLevel23(r, colorTable, invert, inl, s, w, h, n, maskColors, m,
                       griddedMask ? maskGrid.width : maskWidth, griddedMask ? maskGrid.height : maskHeight,
                       maskInvert);
    }
    if (cut) printText("grestore\n");
  };
  if (dataRows >= grid.y1) {
    writePart(grid, maskStr != nullptr);
    return true;
  }
  if (dataRows > grid.y0) {
    PSImageGrid data = grid;
    data.y1 = dataRows;
    const double share = (double)(data.y1 - data.y0) / (double)(grid.y1 - grid.y0);
    data.height = (int)std::max(1.0, std::min((double)(data.y1 - data.y0), std::ceil(grid.height * share)));
    writePart(data, false);
  }
  PSImageGrid padding = grid;
  padding.y0 = std::max(grid.y0, dataRows);
  padding.width = padding.height = 1;
  writePart(padding, false);
  return true;
}

// An image that cannot be written at this level (strings and arrays of
// the language are limited to 65535 elements) is left out; inline data is
// still consumed so the content stream stays in step.
static void skipInlineData(Stream* str, int64_t len, bool inlineImg) {
  if (!inlineImg || !str) return;
  str->rewind();
  for (int64_t i = 0; i < len && str->readByte() >= 0; ++i) {
  }
  str->finish();
}

void PSOutputDev::emitImageLevel1(PdfObject* ref, GfxImageColorTable* colorTable, bool invert, bool inlineImg,
                                  Stream* str, int width, int height, int64_t len) {
  const int64_t rowLen = colorTable ? width : rowBytes(width, 1, 1);
  const bool arrays = imageArrays();
  // Inside a procedure the data cannot come from the file: a string a row
  // in an array, which the language limits.
  if (rowLen > psMaxStringLength || (arrays && height >= psMaxArrayLength)) {
    printText("% image too large for this level\n");
    skipInlineData(str, len, inlineImg);
    return;
  }
  if (!colorTable && arrays && !inlineImg && imagePreloaded(ref)) {
    noteUse({SetupKind::image, ref->refNumber(), ref->refGeneration()});
    printFormatted("ImData_{0:d}_{1:d} 0\n", ref->refNumber(), ref->refGeneration());
    printFormatted("{0:d} {1:d} {2:s} [{3:d} 0 0 {4:d} 0 {5:d}] pdfImM1a\n", width, height,
                   invert ? "true" : "false", width, -height, height);
    return;
  }
  const char* op = colorTable ? (arrays ? "_im1a" : "_im1") : (arrays ? "pdfImM1a" : "pdfImM1");
  if (arrays) printText("[");
  else if (colorTable) printFormatted("{0:d} {1:d} 8 [{2:d} 0 0 {3:d} 0 {4:d}] {5:s}\n", width, height, width, -height, height, op);
  else printFormatted("{0:d} {1:d} {2:s} [{3:d} 0 0 {4:d} 0 {5:d}] {6:s}\n", width, height, invert ? "true" : "false",
                      width, -height, height, op);
  PSRowRunWriter rows([this](const char* p, size_t n) { printBytes(p, (int)n); }, arrays, 1, (size_t)rowLen);
  std::vector<uint8_t> row((size_t)rowLen, 255);
  if (!colorTable) {
    ExactLengthFilter exact(str, len);
    exact.rewind();
    for (int y = 0; y < height; ++y) {
      exact.readBlock(row.data(), (int)rowLen);
      rows.row(row.data());
    }
    exact.finish();
  } else {
    ImagePixelReader reader(str, width, colorTable->componentCount(), colorTable->bitsPerComponent());
    reader.reset();
    const int comps = colorTable->componentCount();
    for (int y = 0; y < height; ++y) {
      const uint8_t* pix = reader.readLine();
      if (!pix) {
        // Every row is written: the procedure reads a fixed number of them.
        rows.row(row.data());
        continue;
      }
      for (int x = 0; x < width; ++x) {
        GfxGrayValue g;
        colorTable->pixelToGray(pix + (size_t)x * comps, g);
        const int64_t v = ((int64_t)g * 255 + 0x8000) >> 16;
        row[(size_t)x] = (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
      }
      rows.row(row.data());
    }
    str->finish();
  }
  rows.finish();
  if (!arrays) return;
  // An empty string ends data cut short.
  printText("<>]\n0\n");
  if (colorTable) printFormatted("{0:d} {1:d} 8 [{2:d} 0 0 {3:d} 0 {4:d}] _im1a\n", width, height, width, -height, height);
  else printFormatted("{0:d} {1:d} {2:s} [{3:d} 0 0 {4:d} 0 {5:d}] pdfImM1a\n", width, height,
                      invert ? "true" : "false", width, -height, height);
}

void PSOutputDev::emitImageLevel1Sep(GfxImageColorTable* colorTable, bool inlineImg, Stream* str, int width,
                                     int height, int64_t len) {
  // Inside a procedure (forms, glyphs) each plane of a row is a string of
  // an array.
  const bool arrays = imageArrays();
  if (width > psMaxStringLength || (arrays && (int64_t)height * 4 >= psMaxArrayLength)) {
    printText("% image too large for this level\n");
    skipInlineData(str, len, inlineImg);
    return;
  }
  if (arrays) printText("[");
  else printFormatted("{0:d} {1:d} 8 [{2:d} 0 0 {3:d} 0 {4:d}] _im1s\n", width, height, width, -height, height);
  ImagePixelReader reader(str, width, colorTable->componentCount(), colorTable->bitsPerComponent());
  reader.reset();
  const int comps = colorTable->componentCount();
  std::vector<uint8_t> planes((size_t)width * 4);
  PSRowRunWriter rows([this](const char* p, size_t n) { printBytes(p, (int)n); }, arrays, 4, (size_t)width);
  for (int y = 0; y < height; ++y) {
    const uint8_t* pix = reader.readLine();
    if (!pix) {
      rows.row(planes.data());
      continue;
    }
    for (int x = 0; x < width; ++x) {
      GfxCMYKValue cmyk;
      colorTable->pixelToCMYK(pix + (size_t)x * comps, cmyk);
      const int v[4] = {cmyk.c, cmyk.m, cmyk.y, cmyk.k};
      for (int p = 0; p < 4; ++p) {
        const int64_t b = ((int64_t)v[p] * 255 + 0x8000) >> 16;
        planes[(size_t)p * width + x] = (uint8_t)(b < 0 ? 0 : b > 255 ? 255 : b);
      }
      noteProcessColors(cmyk.c / 65536.0, cmyk.m / 65536.0, cmyk.y / 65536.0, cmyk.k / 65536.0);
    }
    rows.row(planes.data());
  }
  str->finish();
  rows.finish();
  if (arrays) {
    printText("<>]\n0\n");
    printFormatted("{0:d} {1:d} 8 [{2:d} 0 0 {3:d} 0 {4:d}] _im1sa\n", width, height, width, -height, height);
  }
}

namespace {

// The unmasked area of an image (colour-key ranges) or of a stencil mask
// as maximal rectangles in its pixel grid (y up), handed to `out` as
// x0, bottom, width, height. Two rows of open rectangles are the only
// memory it keeps.
void walkMaskRects(Stream* str, int width, int height, GfxImageColorTable* colorTable, const int* maskColors,
                   bool maskInvert, const std::function<void(int, int, int, int)>& out) {
  struct Rect {
    int x0, x1, y0;
  };
  std::vector<Rect> open, next;
  open.reserve(64);
  next.reserve(64);
  const int comps = colorTable ? colorTable->componentCount() : 1;
  const int bits = colorTable ? colorTable->bitsPerComponent() : 1;
  ImagePixelReader reader(str, width, comps, bits);
  reader.reset();
  int rowsRead = 0;
  std::vector<std::pair<int, int>> runs;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = reader.readLine();
    if (!row) break;
    runs.clear();
    int x = 0;
    while (x < width) {
      auto unmasked = [&](int px) {
        const uint8_t* p = row + (size_t)px * comps;
        if (!colorTable) return (p[0] != 0) == maskInvert;
        for (int c = 0; c < comps; ++c) {
          // A 16-bit sample arrives as its high byte.
          const int lo = bits == 16 ? maskColors[2 * c] >> 8 : maskColors[2 * c];
          const int hi = bits == 16 ? maskColors[2 * c + 1] >> 8 : maskColors[2 * c + 1];
          if (p[c] < lo || p[c] > hi) return true;
        }
        return false;
      };
      while (x < width && !unmasked(x)) ++x;
      if (x >= width) break;
      const int x0 = x;
      while (x < width && unmasked(x)) ++x;
      runs.emplace_back(x0, x);
    }
    ++rowsRead;
    // A rectangle that ends before row y covers rows y0 .. y - 1 from the
    // top: in the grid with y up that is height - y .. height - y0.
    auto close = [&](const Rect& r) { out(r.x0, height - y, r.x1 - r.x0, y - r.y0); };
    next.clear();
    size_t i = 0, j = 0;
    while (i < open.size() || j < runs.size()) {
      if (j >= runs.size() || (i < open.size() && open[i].x0 < runs[j].first)) {
        close(open[i++]);
      } else if (i >= open.size() || runs[j].first < open[i].x0) {
        next.push_back({runs[j].first, runs[j].second, y});
        ++j;
      } else if (runs[j].second == open[i].x1) {
        next.push_back(open[i++]);
        ++j;
      } else {
        close(open[i++]);
        next.push_back({runs[j].first, runs[j].second, y});
        ++j;
      }
    }
    open.swap(next);
  }
  for (const Rect& r : open) out(r.x0, height - rowsRead, r.x1 - r.x0, rowsRead - r.y0);
  str->finish();
}

}  // namespace

// The mask as a clip. The stream is read twice (it is never inline here):
// once to count the rectangles, once to write them, so a noisy mask costs
// no memory. An array holds at most 16383 rectangles; more go into
// several arrays that pdfImClipM joins.
void PSOutputDev::emitMaskClip(Stream* str, int width, int height, GfxImageColorTable* colorTable,
                               const int* maskColors, bool maskInvert) {
  constexpr int64_t perArray = psMaxArrayLength / 4;
  int64_t count = 0;
  walkMaskRects(str, width, height, colorTable, maskColors, maskInvert, [&](int, int, int, int) { ++count; });
  const int64_t arrays = std::max<int64_t>(1, (count + perArray - 1) / perArray);
  auto arraySize = [&](int64_t k) { return (int)(4 * std::min(perArray, count - k * perArray)); };
  printFormatted("{0:d} array 0\n", arraySize(0));
  int64_t written = 0;
  auto put = [&](int x0, int bottom, int w, int h) {
    if (written == count) return;
    if (written > 0 && written % perArray == 0) printFormatted("pop\n{0:d} array 0\n", arraySize(written / perArray));
    printFormatted("[{0:d} {1:d} {2:d} {3:d}] pr\n", x0, bottom, w, h);
    ++written;
  };
  walkMaskRects(str, width, height, colorTable, maskColors, maskInvert, put);
  // A second reading shorter than the first: empty rectangles fill up.
  while (written < count) put(0, 0, 0, 0);
  if (arrays == 1) printFormatted("pop {0:d} {1:d} pdfImClip\n", width, height);
  else printFormatted("pop {0:d} {1:d} {2:d} pdfImClipM\n", (int)arrays, width, height);
}

void PSOutputDev::emitImageLevel23(PdfObject* ref, GfxImageColorTable* colorTable, bool invert, bool inlineImg,
                                   Stream* str, int width, int height, int64_t len, const int* maskColors,
                                   Stream* maskStr, int maskWidth, int maskHeight, bool maskInvert) {
  const bool level3 = level >= psLevel3;
  // Level 2 keys colours out through a clip made from the samples, which
  // inline data cannot give twice: a colour-keyed inline image (small by
  // nature) is read into memory first and then drawn like any image.
  std::vector<uint8_t> inlineCopy;
  std::unique_ptr<MemStream> inlineMem;
  if (!level3 && inlineImg && colorTable && maskColors && len <= kInlineCopyLimit) {
    // Grown as the data comes: the size the dictionary claims is not
    // allocated before the data is there.
    str->rewind();
    uint8_t chunk[65536];
    int64_t got = 0;
    while (got < len) {
      const int n = str->readBlock(chunk, (int)std::min<int64_t>(len - got, (int64_t)sizeof chunk));
      if (n <= 0) break;
      inlineCopy.insert(inlineCopy.end(), chunk, chunk + n);
      got += n;
    }
    str->finish();
    inlineMem.reset(new MemStream(inlineCopy.data(), 0, got, nullptr));
    str = inlineMem.get();
    inlineImg = false;
  }
  const bool arrays = imageArrays();
  const bool hex = hexSetting();
  GfxColorSpace* cs = colorTable ? colorTable->colorSpace() : nullptr;
  const bool deviceN = cs && cs->kind() == csDeviceN;
  const bool wide = colorTable && colorTable->bitsPerComponent() == 16;
  // A Separation image at the separable levels is a custom colour image
  // (its tints as bytes) where it is read from the file and needs no
  // masking of level 3's image types.
  const bool customColor = (level == psLevel2Sep || level == psLevel3Sep) && cs && cs->kind() == csSeparation &&
                           !arrays && !(level3 && (maskColors || maskStr));
  const bool recoded = deviceN || customColor;
  // Preloaded data that ends early is not used: the image is drawn from
  // data of its own, padded as the raster device reads it.
  const bool preloaded = !inlineImg && arrays && !deviceN && !wide && imagePreloaded(ref) && !decodesShort(str, len);
  // Data that is not read from the file's own filters: decoded, then
  // run-length encoded. In arrays it is always so unless preloaded.
  const bool decoded = inlineImg || recoded || wide || (arrays && !preloaded);
  std::unique_ptr<GString> filterText;
  Stream* ownData = nullptr;
  if (!decoded) filterText.reset(ownFilterData(str, level, "    ", &ownData));
  // A mask whose own filters end early is written decoded, to be padded.
  if (filterText && !colorTable && decodesShort(str, len)) filterText.reset();
  const bool ownFilters = filterText != nullptr;
  const bool runLength = !ownFilters;
  // What follows currentfile is always the device's own encoding.
  const bool ascii = !arrays;

  // In arrays the whole encoded data lives in the program: the language
  // limits an array to 65535 strings (240 characters each, at most 200
  // bytes of data, rounding down for run-length's overhead).
  if (arrays && !preloaded) {
    int64_t dataLen = len;
    if (deviceN) {
      auto* dn = static_cast<GfxDeviceNColorSpace*>(cs);
      dataLen = (int64_t)width * height * dn->alternate()->componentCount();
    } else if (wide) {
      dataLen = len / 2;
    }
    if ((dataLen + dataLen / 64 + 1) / (hex ? 120 : 190) + 2 > psMaxArrayLength) {
      printText("% image too large for this level\n");
      skipInlineData(str, len, inlineImg);
      return;
    }
  }

  bool clip = false;
  if (!level3 && !inlineImg && colorTable && maskColors) {
    emitMaskClip(str, width, height, colorTable, maskColors, false);
    clip = true;
  } else if ((!level3 || arrays) && maskStr) {
    // Inside a procedure the mask cannot come from the file: it clips.
    emitMaskClip(maskStr, maskWidth, maskHeight, nullptr, nullptr, maskInvert);
    clip = true;
  }

  if (cs) {
    emitColorSpace(deviceN ? static_cast<GfxDeviceNColorSpace*>(cs)->alternate() : cs, false, true, false);
    printText(" setcolorspace\n");
  }

  // The data stream: what goes to the file or into the array.
  Stream* source = str;
  Stream* top = nullptr;  // the top encoder we made (deletes those below)
  if (ownFilters) source = ownData;
  else top = source = new ExactLengthFilter(str, len);
  if (recoded) top = source = new DeviceNRecoder(source, width, height, colorTable);
  else if (wide) top = source = new HighByteFilter(source);
  if (runLength) top = source = new RunLengthEncoder(source);
  std::unique_ptr<Stream> dataOwner;

  if (arrays) {
    if (preloaded) {
      noteUse({SetupKind::image, ref->refNumber(), ref->refGeneration()});
      printFormatted("ImData_{0:d}_{1:d} 0\n", ref->refNumber(), ref->refGeneration());
    } else {
      Stream* enc = hex ? (Stream*)new ASCIIHexEncoder(source) : (Stream*)new ASCII85Encoder(source);
      writeDataArray(enc, hex);
      delete enc;
      top = nullptr;
    }
  }
  if (!arrays && ascii) top = source = hex ? (Stream*)new ASCIIHexEncoder(source) : (Stream*)new ASCII85Encoder(source);
  dataOwner.reset(top);

  const bool stencilDict = level3 && maskStr && !arrays;
  if (stencilDict) printText("<<\n  /ImageType 3\n  /InterleaveType 3\n  /DataDict\n");
  printFormatted("<<\n  /ImageType {0:d}\n", level3 && maskColors ? 4 : 1);
  if (level3 && maskColors) {
    printText("  /MaskColor [\n");
    for (int c = 0; c < colorTable->componentCount(); ++c) {
      int lo = maskColors[2 * c], hi = maskColors[2 * c + 1];
      if (wide) lo >>= 8, hi >>= 8;
      printFormatted("    {0:d} {1:d}\n", lo, hi);
    }
    printText("  ]\n");
  }
  printFormatted("  /Width {0:d}\n", width);
  printFormatted("  /Height {0:d}\n", height);
  printFormatted("  /ImageMatrix [{0:d} 0 0 {1:d} 0 {2:d}]\n", width, -height, height);
  printFormatted("  /BitsPerComponent {0:d}\n",
                 !colorTable ? 1 : (recoded || wide) ? 8 : colorTable->bitsPerComponent());
  if (!colorTable) {
    printText(invert ? "  /Decode [1 0]\n" : "  /Decode [0 1]\n");
  } else {
    printText("  /Decode [");
    if (deviceN) {
      const int n = static_cast<GfxDeviceNColorSpace*>(cs)->alternate()->componentCount();
      for (int c = 0; c < n; ++c) printText(c ? " 0 1" : "0 1");
    } else if (customColor) {
      printText("0 1");
    } else {
      for (int c = 0; c < colorTable->componentCount(); ++c) {
        if (c) printChar(' ');
        printFormatted("{0:.4g} {1:.4g}", colorTable->decodeLowAt(c),
                       colorTable->decodeLowAt(c) + colorTable->decodeRangeAt(c));
      }
    }
    printText("]\n");
  }
  printText(arrays ? "  /DataSource { 2 copy get exch 1 add exch }\n" : "  /DataSource currentfile\n");
  if (ascii) printFormatted("    /ASCII{0:s}Decode filter\n", hex ? "Hex" : "85");
  if (runLength) printText("    /RunLengthDecode filter\n");
  if (ownFilters) printBytes(filterText->cString(), filterText->byteLength());
  printText(">>\n");

  // The mask of an ImageType 3 image always comes from the file, ahead of
  // the image data.
  std::unique_ptr<GString> maskText;
  Stream* maskData = nullptr;
  const int64_t maskLen = (int64_t)maskHeight * rowBytes(maskWidth, 1, 1);
  if (stencilDict) {
    maskText.reset(ownFilterData(maskStr, level, "    ", &maskData));
    if (maskText && decodesShort(maskStr, maskLen)) maskText.reset();
    printText("  /MaskDict\n<<\n  /ImageType 1\n");
    printFormatted("  /Width {0:d}\n", maskWidth);
    printFormatted("  /Height {0:d}\n", maskHeight);
    printFormatted("  /ImageMatrix [{0:d} 0 0 {1:d} 0 {2:d}]\n", maskWidth, -maskHeight, maskHeight);
    printText("  /BitsPerComponent 1\n");
    printText(maskInvert ? "  /Decode [1 0]\n" : "  /Decode [0 1]\n");
    printText("  /DataSource currentfile\n");
    printFormatted("    /ASCII{0:s}Decode filter\n", hex ? "Hex" : "85");
    if (!maskText) printText("    /RunLengthDecode filter\n");
    else printBytes(maskText->cString(), maskText->byteLength());
    printText(">>\n>>\n");
  }

  // Inside OPI 1.3 output the data is announced with its size (the
  // operator line included); inline data cannot be read twice and counts 0.
  const bool opiData = opi13Depth > 0 && !arrays && !level3;
  if (opiData) {
    int64_t count = 0;
    if (!inlineImg) {
      source->rewind();
      while (source->readByte() >= 0) ++count;
      source->finish();
    }
    printText("%%BeginData: ");
    printText(std::to_string(count + (colorTable ? 14 : 15)).c_str());
    printText(" Hex Bytes\n");
  }
  if (arrays) {
    printText(colorTable ? "{ image } _ima\n" : "{ imagemask } _ima\n");
  } else if (customColor) {
    auto* sep = static_cast<GfxSeparationColorSpace*>(cs);
    GfxColorValue full;
    full.c[0] = gfxColorOne;
    GfxCMYKValue cmyk;
    sep->toCMYK(full, cmyk);
    printFormatted("{0:.4g} {1:.4g} {2:.4g} {3:.4g} ", gfxColorToDouble(cmyk.c), gfxColorToDouble(cmyk.m),
                   gfxColorToDouble(cmyk.y), gfxColorToDouble(cmyk.k));
    const std::string name = psColorantName(sep->name());
    printPsString(name.data(), (int)name.size());
    printText(" _ims\n");
  } else if (colorTable) {
    printText("_im\n");
  } else {
    printText("_imm\n");
  }
  if (stencilDict) {
    Stream* m = maskText ? maskData : maskStr;
    Stream* mtop = nullptr;
    if (!maskText) mtop = m = new RunLengthEncoder(new ExactLengthFilter(m, maskLen));
    mtop = m = hex ? (Stream*)new ASCIIHexEncoder(m) : (Stream*)new ASCII85Encoder(m);
    writeStream(m);
    delete mtop;
    printChar('\n');
  }
  if (!arrays) {
    writeStream(source);
    printText("\n%-EOD-\n");
    if (opiData) printText("%%EndData\n");
  }
  if (clip) printText("pdfImClipEnd\n");
}

void PSOutputDev::setupImages(PdfDict* resources) {
  if (!resources || !(mode == psModeForm || inType3 || preload)) return;
  if (!firstResourceWalk(resources, "XObject", ResourceWalk::images)) return;
  forEachXObject(resources, "Image", &imagesTried,
                 [this](int num, int gen, PdfObject* obj) { preloadImage(num, gen, obj->streamValue()); });
}

void PSOutputDev::preloadImage(int num, int gen, Stream* str) {
  // Past the room of the set-up's dictionary the image is written where it
  // is drawn.
  if (imagesPreloaded.count(psRefKey(num, gen)) || !setupNameRoom()) return;
  const bool level1 = level <= psLevel1Sep;
  const bool hex = level1 || hexSetting();
  const int64_t maskLen = maskDataLength(str);
  // Level 1 draws only masks from preloaded data (an image's samples are
  // converted where it is drawn). A mask whose data ends before the mask
  // does is drawn where it is used, on the grid the page needs: its
  // padding would fill the array.
  if (level1 && maskLen < 0) return;
  if (maskLen >= 0 && decodesShort(str, maskLen)) return;
  imagesPreloaded.insert(psRefKey(num, gen));
  std::unique_ptr<GString> filterText;
  Stream* ownData = nullptr;
  if (!level1) filterText.reset(ownFilterData(str, level, "    ", &ownData));
  const bool runLength = !level1 && !filterText;
  Stream* source = filterText ? ownData : str;
  if (!filterText && maskLen >= 0) source = new ExactLengthFilter(source, maskLen);
  if (runLength) source = new RunLengthEncoder(source);
  std::unique_ptr<Stream> enc(hex ? (Stream*)new ASCIIHexEncoder(source) : (Stream*)new ASCII85Encoder(source));
  // Two passes: the strings are counted before the array is made.
  const int groupSize = hex ? 2 : 5;
  auto walk = [&](bool write) {
    int64_t strings = 1;
    int inString = 0, inGroup = 0;
    enc->rewind();
    if (write) printText(hex ? "dup 0 <" : "dup 0 <~");
    for (int c; (c = enc->readByte()) >= 0;) {
      if (c == '\n' || c == '\r' || c == ' ') continue;
      if (hex ? c == '>' : c == '~') break;
      if (inGroup == 0 && inString > 225) {
        if (write) printFormatted(hex ? "> put\ndup {0:d} <" : "~> put\ndup {0:d} <~", (int)strings);
        ++strings;
        inString = 0;
        // Counting stops once the array could not hold the data.
        if (!write && strings >= psMaxArrayLength) break;
      }
      if (write) printChar((char)c);
      ++inString;
      inGroup = (c == 'z' && !hex) ? 0 : (inGroup + 1) % groupSize;
    }
    enc->finish();
    if (write) {
      printText(hex ? "> put\n" : "~> put\n");
      // An empty string ends the data for every filter: decoders that
      // read ahead would otherwise index past the array.
      printFormatted("{0:d} <> put\n", (int)strings);
    }
    return strings;
  };
  const int64_t strings = walk(false) + 1;
  // The data takes its part of the set-up's room: beyond it the image is
  // drawn where it is used, on a grid that fits.
  const double bytes = (double)strings * 240;
  if (strings > psMaxArrayLength || bytes > setupRoomLeft()) {
    // Too large to live in the program: drawn from inline arrays instead,
    // reduced until they hold it.
    imagesPreloaded.erase(psRefKey(num, gen));
    return;
  }
  const bool item = beginSetupItem({SetupKind::image, num, gen});
  ++setupNames;
  printFormatted("{0:d} array dup /ImData_{1:d}_{2:d} exch def\n", (int)strings, num, gen);
  walk(true);
  if (item) endSetupItem();
}

// ------------------------------------------------------------ OPI comments

namespace {

// A name on a comment line: printable characters only, so a name from the
// document can never start a line of its own.
std::string commentName(const char* name) {
  std::string s;
  for (const char* p = name; p && *p && s.size() < 200; ++p)
    if (*p > 0x20 && *p < 0x7f) s += *p;
  return s;
}

bool numbersOf(PdfObject* arr, int n, double* out) {
  if (!arr->isArray() || arr->arrayCount() < n) return false;
  for (int i = 0; i < n; ++i) {
    ScopedObject item;
    arr->arrayGet(i, item.get());
    if (!item->isNumber()) return false;
    out[i] = item->numberValue();
  }
  return true;
}

}  // namespace

// The file name of a file specification: a string, or the "UF" or "F"
// string of a dictionary; null otherwise.
static GString* fileSpecString(PdfObject* spec, ScopedObject& holder) {
  if (spec->isString()) return spec->stringValue();
  if (!spec->isDict()) return nullptr;
  for (const char* key : {"UF", "F"}) {
    holder.reset();
    spec->dictValue()->lookup(key, holder.get());
    if (holder->isString()) return holder->stringValue();
  }
  return nullptr;
}

void PSOutputDev::beginOpiImage(GfxGraphicsState* state, PdfDict* opiDict) {
  if (!theEngineSettings || !theEngineSettings->getPrintOpi() || !opiDict || !ok) return;
  ScopedObject v20, v13;
  opiDict->lookup("2.0", v20.get());
  if (v20->isDict()) {
    emitOpi20Begin(state, v20->dictValue());
    return;
  }
  opiDict->lookup("1.3", v13.get());
  if (v13->isDict()) emitOpi13Begin(state, v13->dictValue());
}

void PSOutputDev::endOpiImage(GfxGraphicsState*, PdfDict* opiDict) {
  if (!theEngineSettings || !theEngineSettings->getPrintOpi() || !opiDict || !ok) return;
  ScopedObject v20, v13;
  opiDict->lookup("2.0", v20.get());
  if (v20->isDict()) {
    printText("%%EndIncludedImage\n%%EndOPI\ngrestore\n");
    if (opi20Depth > 0) --opi20Depth;
    return;
  }
  opiDict->lookup("1.3", v13.get());
  if (v13->isDict()) {
    printText("%%EndObject\nrestore\n");
    if (opi13Depth > 0) --opi13Depth;
  }
}

void PSOutputDev::emitOpi20Begin(GfxGraphicsState*, PdfDict* dict) {
  printText("%%BeginOPI: 2.0\n%%Distilled\n");
  ScopedObject o, holder;
  double n[4];
  dict->lookup("F", o.get());
  if (GString* name = fileSpecString(o.get(), holder)) {
    printText("%%ImageFileName: ");
    printDscText(name);
  }
  o.reset();
  dict->lookup("MainImage", o.get());
  if (o->isString()) {
    printText("%%MainImage: ");
    printDscText(o->stringValue());
  }
  o.reset();
  dict->lookup("Size", o.get());
  if (numbersOf(o.get(), 2, n)) printFormatted("%%ImageDimensions: {0:.4g} {1:.4g}\n", n[0], n[1]);
  o.reset();
  dict->lookup("CropRect", o.get());
  if (numbersOf(o.get(), 4, n))
    printFormatted("%%ImageCropRect: {0:.4g} {1:.4g} {2:.4g} {3:.4g}\n", n[0], n[1], n[2], n[3]);
  o.reset();
  dict->lookup("Overprint", o.get());
  if (o->isBool()) printFormatted("%%ImageOverprint: {0:s}\n", o->boolValue() ? "true" : "false");
  o.reset();
  dict->lookup("Inks", o.get());
  if (o->isName()) {
    printFormatted("%%ImageInks: {0:s}\n", commentName(o->nameValue()).c_str());
  } else if (o->isArray() && o->arrayCount() >= 1) {
    ScopedObject first;
    o->arrayGet(0, first.get());
    if (first->isName()) {
      const int count = o->arrayCount();
      GString line;
      appendPSFormat(&line, "%%ImageInks: {0:s} {1:d}", commentName(first->nameValue()).c_str(), (count - 1) / 2);
      for (int i = 1; i + 1 < count; i += 2) {
        ScopedObject ink, amount;
        o->arrayGet(i, ink.get());
        o->arrayGet(i + 1, amount.get());
        if (!ink->isString() || !amount->isNumber()) continue;
        // Continued on "%%+" lines: a comment line holds at most 255
        // characters; an ink's name is shortened as a colourant's.
        GString item(" ");
        const std::string name = psColorantName(std::string(ink->stringValue()->cString(), ink->stringValue()->length()));
        item.appendCStr(psDscStringLiteral(name).c_str());
        appendPSFormat(&item, " {0:.4g}", amount->numberValue());
        if (line.length() + item.length() > 255) {
          line.appendChar('\n');
          printBytes(line.cString(), line.length());
          line.reset();
          line.appendCStr("%%+");
        }
        line.appendString(&item);
      }
      line.appendChar('\n');
      printBytes(line.cString(), line.length());
    }
  }
  printText("gsave\n%%BeginIncludedImage\n");
  o.reset();
  dict->lookup("IncludedImageDimensions", o.get());
  if (numbersOf(o.get(), 2, n)) printFormatted("%%IncludedImageDimensions: {0:d} {1:d}\n", psInt(n[0]), psInt(n[1]));
  o.reset();
  dict->lookup("IncludedImageQuality", o.get());
  if (o->isNumber()) printFormatted("%%IncludedImageQuality: {0:.4g}\n", o->numberValue());
  ++opi20Depth;
}

void PSOutputDev::emitOpi13Begin(GfxGraphicsState* state, PdfDict* dict) {
  printText("save\n/opiMatrix2 matrix currentmatrix def\nopiMatrix setmatrix\n");
  ScopedObject o, holder;
  double n[8];
  dict->lookup("F", o.get());
  if (GString* name = fileSpecString(o.get(), holder)) {
    printText("%ALDImageFileName: ");
    printDscText(name);
  }
  o.reset();
  dict->lookup("CropRect", o.get());
  if (numbersOf(o.get(), 4, n))
    printFormatted("%ALDImageCropRect: {0:d} {1:d} {2:d} {3:d}\n", psInt(n[0]), psInt(n[1]), psInt(n[2]),
                   psInt(n[3]));
  o.reset();
  dict->lookup("Color", o.get());
  if (numbersOf(o.get(), 4, n) && o->arrayCount() == 5) {
    ScopedObject name;
    o->arrayGet(4, name.get());
    if (name->isString()) {
      printFormatted("%ALDImageColor: {0:.4g} {1:.4g} {2:.4g} {3:.4g} ", n[0], n[1], n[2], n[3]);
      const std::string colorant =
          psColorantName(std::string(name->stringValue()->cString(), name->stringValue()->length()));
      printDscString(colorant.data(), (int)colorant.size());
      printChar('\n');
    }
  }
  o.reset();
  dict->lookup("ColorType", o.get());
  if (o->isName()) printFormatted("%ALDImageColorType: {0:s}\n", commentName(o->nameValue()).c_str());
  o.reset();
  dict->lookup("CropFixed", o.get());
  if (numbersOf(o.get(), 4, n))
    printFormatted("%ALDImageCropFixed: {0:.4g} {1:.4g} {2:.4g} {3:.4g}\n", n[0], n[1], n[2], n[3]);
  o.reset();
  dict->lookup("GrayMap", o.get());
  if (o->isArray()) {
    printText("%ALDImageGrayMap:");
    for (int i = 0; i < o->arrayCount(); ++i) {
      ScopedObject item;
      o->arrayGet(i, item.get());
      if (i > 0 && i % 16 == 0) printText("\n%%+");
      printFormatted(" {0:d}", psInt(item->isNumber() ? item->numberValue() : 0));
    }
    printChar('\n');
  }
  o.reset();
  dict->lookup("ID", o.get());
  if (o->isString()) {
    printText("%ALDImageID: ");
    printDscText(o->stringValue());
  }
  o.reset();
  dict->lookup("ImageType", o.get());
  if (numbersOf(o.get(), 2, n)) printFormatted("%ALDImageType: {0:d} {1:d}\n", psInt(n[0]), psInt(n[1]));
  o.reset();
  dict->lookup("Overprint", o.get());
  if (o->isBool()) printFormatted("%ALDImageOverprint: {0:s}\n", o->boolValue() ? "true" : "false");
  o.reset();
  dict->lookup("Position", o.get());
  if (numbersOf(o.get(), 8, n)) {
    double t[8];
    for (int i = 0; i < 4; ++i) transformPoint(state, n[2 * i], n[2 * i + 1], &t[2 * i], &t[2 * i + 1]);
    printFormatted("%ALDImagePosition: {0:.4g} {1:.4g} {2:.4g} {3:.4g} {4:.4g} {5:.4g} {6:.4g} {7:.4g}\n", t[0],
                   t[1], t[2], t[3], t[4], t[5], t[6], t[7]);
  }
  o.reset();
  dict->lookup("Resolution", o.get());
  if (numbersOf(o.get(), 2, n)) printFormatted("%ALDImageResoution: {0:.4g} {1:.4g}\n", n[0], n[1]);
  o.reset();
  dict->lookup("Size", o.get());
  if (numbersOf(o.get(), 2, n)) printFormatted("%ALDImageDimensions: {0:d} {1:d}\n", psInt(n[0]), psInt(n[1]));
  o.reset();
  dict->lookup("Tint", o.get());
  if (o->isNumber()) printFormatted("%ALDImageTint: {0:.4g}\n", o->numberValue());
  o.reset();
  dict->lookup("Transparency", o.get());
  if (o->isBool()) printFormatted("%ALDImageTransparency: {0:s}\n", o->boolValue() ? "true" : "false");
  printText("%%BeginObject: image\nopiMatrix2 setmatrix\n");
  ++opi13Depth;
}
