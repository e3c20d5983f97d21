// Colour conversions of the device, calibrated, Lab and ICC-based spaces.

#include "engine/graphics/GfxColorSpace.h"

#include <cmath>

#include "engine/graphics/Function.h"

// Empty, but virtual, so deleting any subclass through a base pointer runs its own destructor.
GfxColorSpace::~GfxColorSpace() {}

// Fills 0 and 1 for each component, stopping at gfxMaxColorComponents; maxSample is ignored.
void GfxColorSpace::defaultRanges(double* low, double* range, int) const {
  for (int i = 0, n = componentCount(); i < n && i < gfxMaxColorComponents; ++i) {
    low[i] = 0;
    range[i] = 1;
  }
}

namespace {

// Adding 0.5 before truncation rounds the fixed-point sum to nearest. White 65536,65536,65536 with
// weights 0.3, 0.59 and 0.11 gives 65536.5, which becomes 65536.
GfxColorComponent grayFromRGB(double r, double g, double b, double wr, double wg, double wb) {
  return gfxClampColor(gfxTruncToComponent(wr * r + wg * g + wb * b + 0.5));
}

// Removes the common part of the three inks into black. For example, r = g = b = 16384 gives c = m
// = y = 49152, then k = 49152 and c = m = y = 0. Red 65536, green 32768, blue 0 gives c = 0, m =
// 32768, y = 65536 and k = 0.
void rgbToCMYK(GfxColorComponent r, GfxColorComponent g, GfxColorComponent b, GfxCMYKValue& cmyk) {
  // Components can hold any 32-bit value (tint outputs are not clamped):
  // clamp before subtracting so that nothing overflows.
  GfxColorComponent c = gfxColorOne - gfxClampColor(r);
  GfxColorComponent m = gfxColorOne - gfxClampColor(g);
  GfxColorComponent y = gfxColorOne - gfxClampColor(b);
  // k is the smallest of c, m and y.
  GfxColorComponent k = c < m ? c : m;
  if (y < k) k = y;
  cmyk.c = c - k;
  cmyk.m = m - k;
  cmyk.y = y - k;
  cmyk.k = k;
}

// Red, green and blue of the 16 ink combinations, indexed by the bits
// C (8), M (4), Y (2), K (1).
const double cmykCorners[16][3] = {
  {1, 1, 1},                 // none
  {0.1373, 0.1216, 0.1255},  // K
  {1, 0.949, 0},             // Y
  {0.1098, 0.102, 0},        // Y K
  {0.9255, 0, 0.549},        // M
  {0.1412, 0, 0},            // M K
  {0.9294, 0.1098, 0.1412},  // M Y
  {0.1333, 0, 0},            // M Y K
  {0, 0.6784, 0.9373},       // C
  {0, 0.0588, 0.1412},       // C K
  {0, 0.651, 0.3137},        // C Y
  {0, 0.0745, 0},            // C Y K
  {0.1804, 0.1922, 0.5725},  // C M
  {0, 0, 0.0078},            // C M K
  {0.2118, 0.2119, 0.2235},  // C M Y
  {0, 0, 0},                 // C M Y K
};

}  // namespace

// ---- DeviceGray, CalGray ----

void GfxDeviceGrayColorSpace::toGray(const GfxColorValue& color, GfxGrayValue& gray) const {
  // The grey value is clamped to 0..65536.
  gray = gfxClampColor(color.c[0]);
}

void GfxDeviceGrayColorSpace::toRGB(const GfxColorValue& color, GfxRGBValue& rgb) const {
  rgb.r = rgb.g = rgb.b = gfxClampColor(color.c[0]);
}

void GfxDeviceGrayColorSpace::toCMYK(const GfxColorValue& color, GfxCMYKValue& cmyk) const {
  cmyk.c = cmyk.m = cmyk.y = 0;
  // Black ink is the inverse of the clamped grey: grey 0 gives k = 65536.
  cmyk.k = gfxClampColor(gfxColorOne - gfxClampColor(color.c[0]));
}

// ---- DeviceRGB, CalRGB ----

void GfxDeviceRGBColorSpace::toGray(const GfxColorValue& color, GfxGrayValue& gray) const {
  // CalRGB differs from DeviceRGB only in these weights; its calibration fields do not enter any
  // conversion here.
  gray = grayFromRGB(color.c[0], color.c[1], color.c[2], 0.3, 0.59, 0.11);
}

void GfxDeviceRGBColorSpace::toRGB(const GfxColorValue& color, GfxRGBValue& rgb) const {
  rgb.r = gfxClampColor(color.c[0]);
  rgb.g = gfxClampColor(color.c[1]);
  rgb.b = gfxClampColor(color.c[2]);
}

void GfxDeviceRGBColorSpace::toCMYK(const GfxColorValue& color, GfxCMYKValue& cmyk) const {
  rgbToCMYK(color.c[0], color.c[1], color.c[2], cmyk);
}

void GfxCalRGBColorSpace::toGray(const GfxColorValue& color, GfxGrayValue& gray) const {
  gray = grayFromRGB(color.c[0], color.c[1], color.c[2], 0.299, 0.587, 0.114);
}

// ---- DeviceCMYK ----

void GfxDeviceCMYKColorSpace::toGray(const GfxColorValue& color, GfxGrayValue& gray) const {
  // Computed in double so that unclamped inputs cannot overflow before clamping. With C = M = Y =
  // 0 and K = 16384, the sum is 49152.5, which gives grey 49152.
  double v = 65536.0 - color.c[3] - 0.3 * color.c[0] - 0.59 * color.c[1] - 0.11 * color.c[2] + 0.5;
  gray = gfxClampColor(gfxTruncToComponent(v));
}

// Blends the 16 corner colours of cmykCorners, weighting each by the product of ink or 1 - ink
// over the four inks; for inks in 0..1 the weights sum to 1. Pure K = 1 with the other inks at 0
// puts all weight on the K corner. Inks are not clamped first; only the final channels are.
void GfxDeviceCMYKColorSpace::toRGB(const GfxColorValue& color, GfxRGBValue& rgb) const {
  double ink[4];
  for (int i = 0; i < 4; ++i) ink[i] = color.c[i] / 65536.0;
  double out[3] = {0, 0, 0};
  for (int corner = 0; corner < 16; ++corner) {
    double w = 1;
    for (int i = 0; i < 4; ++i) {
      // Ink i (C, M, Y, K) selects bit 3 - i, matching the 8/4/2/1 layout of the table.
      bool on = (corner >> (3 - i)) & 1;
      w *= on ? ink[i] : 1 - ink[i];
    }
    for (int ch = 0; ch < 3; ++ch) out[ch] += w * cmykCorners[corner][ch];
  }
  rgb.r = gfxClampColor(gfxDoubleToColor(out[0]));
  rgb.g = gfxClampColor(gfxDoubleToColor(out[1]));
  rgb.b = gfxClampColor(gfxDoubleToColor(out[2]));
}

void GfxDeviceCMYKColorSpace::toCMYK(const GfxColorValue& color, GfxCMYKValue& cmyk) const {
  cmyk.c = gfxClampColor(color.c[0]);
  cmyk.m = gfxClampColor(color.c[1]);
  cmyk.y = gfxClampColor(color.c[2]);
  cmyk.k = gfxClampColor(color.c[3]);
}

// ---- Lab ----

namespace {
// Applied to X, Y, Z in toRGB, and to the white point in computeScale.
const double xyzToRGB[3][3] = {
  {3.240449, -1.537136, -0.498531},
  {-0.969265, 1.876011, 0.041556},
  {0.055643, -0.204026, 1.057229},
};

// Undoes the Lab companding: a cube above 6/29 and a straight line below it. Both pieces give
// 216/24389 at t = 6/29.
double labF(double t) { return t >= 6.0 / 29.0 ? t * t * t : (108.0 / 841.0) * (t - 4.0 / 29.0); }
}  // namespace

// Starts with the default white of 1, 1, 1. After changing the white fields, computeScale must be
// called again.
GfxLabColorSpace::GfxLabColorSpace() { computeScale(); }

// Each factor is the reciprocal of one matrix row applied to the white point, so white converts to
// exactly 1 in each channel before the square root.
void GfxLabColorSpace::computeScale() {
  double* k[3] = {&kr, &kg, &kb};
  for (int i = 0; i < 3; ++i)
    *k[i] = 1 / (xyzToRGB[i][0] * whiteX + xyzToRGB[i][1] * whiteY + xyzToRGB[i][2] * whiteZ);
}

// Undoes the 16.16 scaling to get L, a and b, converts them to X, Y and Z, and applies the matrix
// and white scaling. Each channel is then clipped to 0..1 and square-rooted. L = 100 with a = b =
// 0 gives t1 = t2 = t3 = 1, which yields the white point and 65536 in each channel.
void GfxLabColorSpace::toRGB(const GfxColorValue& color, GfxRGBValue& rgb) const {
  double L = color.c[0] / 65536.0, A = color.c[1] / 65536.0, B = color.c[2] / 65536.0;
  double t1 = (L + 16) / 116;
  double t2 = t1 + A / 500;
  double t3 = t1 - B / 200;
  double X = labF(t2) * whiteX, Y = labF(t1) * whiteY, Z = labF(t3) * whiteZ;
  double ch[3];
  const double k[3] = {kr, kg, kb};
  for (int i = 0; i < 3; ++i) {
    double v = (xyzToRGB[i][0] * X + xyzToRGB[i][1] * Y + xyzToRGB[i][2] * Z) * k[i];
    ch[i] = sqrt(gfxClip01(v));
  }
  rgb.r = gfxDoubleToColor(ch[0]);
  rgb.g = gfxDoubleToColor(ch[1]);
  rgb.b = gfxDoubleToColor(ch[2]);
}

void GfxLabColorSpace::toGray(const GfxColorValue& color, GfxGrayValue& gray) const {
  GfxRGBValue rgb;
  toRGB(color, rgb);
  // Lab reaches grey and CMYK only through its RGB result.
  gray = grayFromRGB(rgb.r, rgb.g, rgb.b, 0.299, 0.587, 0.114);
}

void GfxLabColorSpace::toCMYK(const GfxColorValue& color, GfxCMYKValue& cmyk) const {
  GfxRGBValue rgb;
  toRGB(color, rgb);
  rgbToCMYK(rgb.r, rgb.g, rgb.b, cmyk);
}

// L starts at 0. a and b start at 0 when their range contains 0, and otherwise at the range end
// nearest 0; aMin = 10 gives a = 10.
void GfxLabColorSpace::defaultColor(GfxColorValue& color) const {
  color.c[0] = 0;
  color.c[1] = aMin > 0 ? gfxDoubleToColor(aMin) : aMax < 0 ? gfxDoubleToColor(aMax) : 0;
  color.c[2] = bMin > 0 ? gfxDoubleToColor(bMin) : bMax < 0 ? gfxDoubleToColor(bMax) : 0;
}

// L always spans 0..100, while a and b take their configured ranges; maxSample is ignored.
void GfxLabColorSpace::defaultRanges(double* low, double* range, int) const {
  low[0] = 0;
  range[0] = 100;
  low[1] = aMin;
  range[1] = aMax - aMin;
  low[2] = bMin;
  range[2] = bMax - bMin;
}

// ---- ICCBased ----

GfxICCBasedColorSpace::GfxICCBasedColorSpace(int nComps, GfxColorSpace* alt, int refNum, int refGen)
    : nComps(nComps), alt(alt), refNum(refNum), refGen(refGen) {}

// Owns the alternate space.
GfxICCBasedColorSpace::~GfxICCBasedColorSpace() { delete alt; }

// The copy gets its own copy of the alternate and all four stored ranges.
GfxColorSpace* GfxICCBasedColorSpace::copy() const {
  GfxICCBasedColorSpace* cs = new GfxICCBasedColorSpace(nComps, alt->copy(), refNum, refGen);
  for (int i = 0; i < 4; ++i) cs->setRange(i, rangeMin[i], rangeMax[i]);
  return cs;
}

void GfxICCBasedColorSpace::defaultColor(GfxColorValue& color) const {
  // Ranges are kept for four components; the others start at 0.
  for (int i = 0; i < nComps && i < gfxMaxColorComponents; ++i) {
    // A component starts at the value in its range nearest 0: range [0.2, 1] gives 0.2, and [-1,
    // 1] gives 0.
    if (i >= 4) color.c[i] = 0;
    else if (rangeMin[i] > 0) color.c[i] = gfxDoubleToColor(rangeMin[i]);
    else if (rangeMax[i] < 0) color.c[i] = gfxDoubleToColor(rangeMax[i]);
    else color.c[i] = 0;
  }
}

// ---- Indexed ----

GfxIndexedColorSpace::GfxIndexedColorSpace(GfxColorSpace* base, int hival)
    : baseSpace(base), indexHigh(hival),
      lookup((size_t)(hival + 1) * (size_t)(base->componentCount() > 0 ? base->componentCount() : 0), 0) {}

// Owns the base space.
GfxIndexedColorSpace::~GfxIndexedColorSpace() { delete baseSpace; }

// The palette bytes are copied, since the constructor only zero-fills them.
GfxColorSpace* GfxIndexedColorSpace::copy() const {
  GfxIndexedColorSpace* cs = new GfxIndexedColorSpace(baseSpace->copy(), indexHigh);
  cs->lookup = lookup;
  return cs;
}

// The single index component spans 0..maxSample.
void GfxIndexedColorSpace::defaultRanges(double* low, double* range, int maxSample) const {
  low[0] = 0;
  range[0] = maxSample;
}

// Rounds the index to nearest and clamps it to 0..indexHigh: a component of 2.6 gives 3.1, hence
// entry 3. Each palette byte is divided by 255 and placed in the base's default range, so byte 255
// in a Lab base gives L = 100. The 0..1 prefill covers a base whose defaultRanges writes nothing,
// as Pattern's does.
void GfxIndexedColorSpace::mapToBase(const GfxColorValue& color, GfxColorValue& baseColor) const {
  double x = color.c[0] / 65536.0 + 0.5;
  int idx = x <= 0 ? 0 : x >= indexHigh ? indexHigh : (int)x;
  double low[gfxMaxColorComponents], range[gfxMaxColorComponents];
  for (int k = 0; k < gfxMaxColorComponents; ++k) {
    low[k] = 0;
    range[k] = 1;
  }
  baseSpace->defaultRanges(low, range, indexHigh);
  int n = baseSpace->componentCount();
  // Caps the count so the palette row and baseColor stay within gfxMaxColorComponents.
  if (n > gfxMaxColorComponents) n = gfxMaxColorComponents;
  for (int k = 0; k < n; ++k) {
    double p = lookup[(size_t)idx * n + k];
    baseColor.c[k] = gfxDoubleToColor(p / 255.0 * range[k] + low[k]);
  }
}

void GfxIndexedColorSpace::toGray(const GfxColorValue& color, GfxGrayValue& gray) const {
  // The base colour starts zeroed, so any component mapToBase does not write reads as 0.
  GfxColorValue b = {};
  mapToBase(color, b);
  baseSpace->toGray(b, gray);
}

void GfxIndexedColorSpace::toRGB(const GfxColorValue& color, GfxRGBValue& rgb) const {
  GfxColorValue b = {};
  mapToBase(color, b);
  baseSpace->toRGB(b, rgb);
}

void GfxIndexedColorSpace::toCMYK(const GfxColorValue& color, GfxCMYKValue& cmyk) const {
  GfxColorValue b = {};
  mapToBase(color, b);
  baseSpace->toCMYK(b, cmyk);
}

// ---- Separation ----

GfxSeparationColorSpace::GfxSeparationColorSpace(const std::string& name, GfxColorSpace* alt, Function* func)
    : colorant(name), alt(alt), func(func), nonMarking(name == "None") {}

// Owns both the alternate space and the tint function.
GfxSeparationColorSpace::~GfxSeparationColorSpace() {
  delete alt;
  delete func;
}

// A deep copy: the new space gets its own alternate and function.
GfxColorSpace* GfxSeparationColorSpace::copy() const {
  return new GfxSeparationColorSpace(colorant, alt->copy(), func->copy());
}

void GfxSeparationColorSpace::toAlternate(const GfxColorValue& color, GfxColorValue& altColor) const {
  // Full, zeroed buffers whatever the function's own counts.
  double in[funcMaxInputs] = {}, out[funcMaxOutputs] = {};
  in[0] = color.c[0] / 65536.0;
  func->transform(in, out);
  int n = alt->componentCount();
  // Only the alternate's component count is taken from the outputs. Large outputs saturate in
  // gfxDoubleToColor rather than overflowing.
  for (int k = 0; k < n && k < gfxMaxColorComponents; ++k) altColor.c[k] = gfxDoubleToColor(out[k]);
}

void GfxSeparationColorSpace::toGray(const GfxColorValue& color, GfxGrayValue& gray) const {
  GfxColorValue a = {};
  toAlternate(color, a);
  alt->toGray(a, gray);
}

void GfxSeparationColorSpace::toRGB(const GfxColorValue& color, GfxRGBValue& rgb) const {
  GfxColorValue a = {};
  toAlternate(color, a);
  alt->toRGB(a, rgb);
}

void GfxSeparationColorSpace::toCMYK(const GfxColorValue& color, GfxCMYKValue& cmyk) const {
  GfxColorValue a = {};
  toAlternate(color, a);
  alt->toCMYK(a, cmyk);
}

// ---- DeviceN ----

GfxDeviceNColorSpace::GfxDeviceNColorSpace(int nComps, GfxColorSpace* alt, Function* func)
    : nComps(nComps < 0 ? 0 : nComps > gfxMaxColorComponents ? gfxMaxColorComponents : nComps), alt(alt),
      func(func) {}

GfxDeviceNColorSpace::~GfxDeviceNColorSpace() {
  delete alt;
  delete func;
}

// Missing names become empty strings. The space is non-marking only when it has at least one
// component and every name is "None": {"None", "Cyan"} gives false, and so does a count of 0.
void GfxDeviceNColorSpace::setNames(const std::vector<std::string>& n) {
  bool allNone = nComps > 0;
  for (int i = 0; i < nComps; ++i) {
    names[i] = i < (int)n.size() ? n[i] : std::string();
    if (names[i] != "None") allNone = false;
  }
  nonMarking = allNone;
}

// Copies the names and the non-marking flag, which the constructor alone would not set.
GfxColorSpace* GfxDeviceNColorSpace::copy() const {
  GfxDeviceNColorSpace* cs = new GfxDeviceNColorSpace(nComps, alt->copy(), func->copy());
  for (int i = 0; i < nComps; ++i) cs->names[i] = names[i];
  cs->nonMarking = nonMarking;
  return cs;
}

// Every component starts at full, 1.0.
void GfxDeviceNColorSpace::defaultColor(GfxColorValue& color) const {
  for (int i = 0; i < nComps; ++i) color.c[i] = gfxColorOne;
}

void GfxDeviceNColorSpace::toAlternate(const GfxColorValue& color, GfxColorValue& altColor) const {
  double in[funcMaxInputs] = {}, out[funcMaxOutputs] = {};
  // Each of the nComps components becomes one real input. Inputs beyond nComps stay 0.
  for (int i = 0; i < nComps; ++i) in[i] = color.c[i] / 65536.0;
  func->transform(in, out);
  int n = alt->componentCount();
  for (int k = 0; k < n && k < gfxMaxColorComponents; ++k) altColor.c[k] = gfxDoubleToColor(out[k]);
}

void GfxDeviceNColorSpace::toGray(const GfxColorValue& color, GfxGrayValue& gray) const {
  GfxColorValue a = {};
  toAlternate(color, a);
  alt->toGray(a, gray);
}

void GfxDeviceNColorSpace::toRGB(const GfxColorValue& color, GfxRGBValue& rgb) const {
  GfxColorValue a = {};
  toAlternate(color, a);
  alt->toRGB(a, rgb);
}

void GfxDeviceNColorSpace::toCMYK(const GfxColorValue& color, GfxCMYKValue& cmyk) const {
  GfxColorValue a = {};
  toAlternate(color, a);
  alt->toCMYK(a, cmyk);
}

// ---- Pattern ----

GfxPatternColorSpace::~GfxPatternColorSpace() { delete under; }
