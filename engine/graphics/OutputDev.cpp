/*
 * Provides the default OutputDev bodies. It keeps the default matrix with its inverse for
 * converting points between user and device space. It replays every graphics-state callback when a
 * full refresh is needed. For an inline image the device does not draw, it reads the image bytes
 * from the stream and drops them. The mask variants forward to paintImage with inlineImg false, so
 * they consume nothing.
 */
#include "engine/graphics/OutputDev.h"

#include <cmath>
#include <cstdint>

#include "engine/core/stream/Stream.h"
#include "engine/graphics/GfxImageColorTable.h"

OutputDev::OutputDev() = default;
OutputDev::~OutputDev() = default;

void OutputDev::setDefaultMatrix(const double* m) {
  for (int i = 0; i < 6; ++i) defMatrix[i] = m[i];
  // This computes the affine inverse. For example, m = [2 0 0 2 10 20] gives det 4, and the
  // inverse is [0.5 0 0 0.5 -5 -10].
  double det = m[0] * m[3] - m[1] * m[2];
  // A singular or non-finite matrix zeroes the inverse, so deviceToUser then maps every point to
  // (0,0).
  if (det == 0 || !std::isfinite(det)) {
    for (int i = 0; i < 6; ++i) defInverse[i] = 0;
    return;
  }
  det = 1 / det;
  defInverse[0] = m[3] * det;
  defInverse[1] = -m[1] * det;
  defInverse[2] = -m[2] * det;
  defInverse[3] = m[0] * det;
  defInverse[4] = (m[2] * m[5] - m[3] * m[4]) * det;
  defInverse[5] = (m[1] * m[4] - m[0] * m[5]) * det;
}

void OutputDev::deviceToUser(double dx, double dy, double* ux, double* uy) {
  *ux = defInverse[0] * dx + defInverse[2] * dy + defInverse[4];
  *uy = defInverse[1] * dx + defInverse[3] * dy + defInverse[5];
}

namespace {
// (v + 0.5) toward zero, kept inside the int range.
int toDeviceInt(double v) {
  // Adding 0.5 and truncating rounds halves upward for positive values: 3.5 gives 4, 3.4 gives 3,
  // and -3.7 becomes -3.2 and then -3.
  v += 0.5;
  // NaN gives 0; the clamps below keep the cast defined for values outside the int range.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return INT32_MIN;
  return (int)v;
}

// Reads and drops bytes of an inline image; counts come from the file, so
// they are computed in 64 bits and stop at the end of the data.
void discardImageData(Stream* str, int64_t bytes) {
  if (!str) return;
  // Reading starts from the beginning of the stream, and finish runs even when the data ends
  // early.
  str->rewind();
  for (int64_t i = 0; i < bytes; ++i) {
    if (str->readByte() < 0) break;
  }
  str->finish();
}
}  // namespace

void OutputDev::userToDevice(double ux, double uy, int* dx, int* dy) {
  *dx = toDeviceInt(defMatrix[0] * ux + defMatrix[2] * uy + defMatrix[4]);
  *dy = toDeviceInt(defMatrix[1] * ux + defMatrix[3] * uy + defMatrix[5]);
}

void OutputDev::refreshAllState(GfxGraphicsState* state) {
  // Each colour space is reported before its colour, so a device sees a colour only after the
  // space it belongs to.
  onLineDashChange(state);
  onFlatnessChange(state);
  onLineJoinChange(state);
  onLineCapChange(state);
  onMiterLimitChange(state);
  onLineWidthChange(state);
  onStrokeAdjustChange(state);
  onFillColorSpaceChange(state);
  onFillColorChange(state);
  onStrokeColorSpaceChange(state);
  onStrokeColorChange(state);
  onBlendModeChange(state);
  onFillOpacityChange(state);
  onStrokeOpacityChange(state);
  onFillOverprintChange(state);
  onStrokeOverprintChange(state);
  onTransferChange(state);
  onFontChange(state);
}

void OutputDev::paintStencilMask(GfxGraphicsState*, PdfObject*, Stream* str, int width, int height, bool,
                                 bool inlineImg) {
  if (!inlineImg || width <= 0 || height <= 0) return;
  // Each pixel takes one bit, and rows are padded to whole bytes: width 10 and height 3 give 3 × 2
  // = 6 bytes.
  discardImageData(str, (int64_t)height * (((int64_t)width + 7) / 8));
}

void OutputDev::paintImage(GfxGraphicsState*, PdfObject*, Stream* str, int width, int height,
                           GfxImageColorTable* colorTable, const int*, bool inlineImg) {
  if (!inlineImg || width <= 0 || height <= 0 || !colorTable) return;
  // For example, width 5 with 3 components of 8 bits gives 120 bits, or 15 bytes per row; 64-bit
  // arithmetic keeps the product from overflowing.
  int64_t bitsPerRow = (int64_t)width * colorTable->componentCount() * colorTable->bitsPerComponent();
  discardImageData(str, (int64_t)height * ((bitsPerRow + 7) / 8));
}

void OutputDev::drawImageWithMask(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width, int height,
                                  GfxImageColorTable* colorTable, Stream*, int, int, bool) {
  // Passing inlineImg false makes paintImage return at once without reading the stream.
  paintImage(state, ref, str, width, height, colorTable, nullptr, false);
}

void OutputDev::drawImageWithSoftMask(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width, int height,
                                      GfxImageColorTable* colorTable, Stream*, int, int, GfxImageColorTable*) {
  paintImage(state, ref, str, width, height, colorTable, nullptr, false);
}
