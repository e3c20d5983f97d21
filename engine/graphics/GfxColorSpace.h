/*
 * Declares the colour-space classes that turn a GfxColorValue of 16.16 components into grey, RGB
 * or CMYK. The device spaces convert directly, and CalGray and CalRGB reuse their device parents'
 * conversions. ICCBased, Indexed, Separation and DeviceN own another colour space and reach the
 * output through it, directly, through a palette or through a tint Function; Pattern's conversions
 * always give black. copy() builds a new object that includes copies of any nested space. Parsing
 * starts at GfxColorSpace::parseObject, whose depth argument bounds nesting.
 */
#pragma once
// Colour spaces: parsed from PDF objects, converting their colours to grey,
// RGB and CMYK.

#include <string>
#include <vector>

#include "engine/graphics/GfxColor.h"

class PdfObject;
class PdfArray;
class Function;

// The values kind() returns. The calibrated subclasses report their own kind even where they
// convert exactly like their device parent.
enum GfxColorSpaceKind {
  csDeviceGray = 0,
  csCalGray = 1,
  csDeviceRGB = 2,
  csCalRGB = 3,
  csDeviceCMYK = 4,
  csLab = 5,
  csICCBased = 6,
  csIndexed = 7,
  csSeparation = 8,
  csDeviceN = 9,
  csPattern = 10,
};

// Colour spaces nest (Indexed base, alternates, Pattern underlying space)
// and a file can make them refer to themselves.
constexpr int gfxMaxColorSpaceNesting = 8;

class GfxColorSpace {
public:
  virtual ~GfxColorSpace();
  // Returns a new object the caller must delete. Spaces that hold other spaces copy those too.
  virtual GfxColorSpace* copy() const = 0;
  virtual int kind() const = 0;
  virtual void toGray(const GfxColorValue& color, GfxGrayValue& gray) const = 0;
  virtual void toRGB(const GfxColorValue& color, GfxRGBValue& rgb) const = 0;
  virtual void toCMYK(const GfxColorValue& color, GfxCMYKValue& cmyk) const = 0;
  // The number of entries in a GfxColorValue that this space reads; Pattern uses 0.
  virtual int componentCount() const = 0;
  // Writes only the first componentCount entries.
  virtual void defaultColor(GfxColorValue& color) const = 0;
  // Per component: decode minimum and width for images without Decode.
  virtual void defaultRanges(double* low, double* range, int maxSample) const;
  // Only Separation and DeviceN override this, based on "None" colorant names.
  virtual bool isNonMarking() const { return false; }

  // Null for anything that is not a well-formed colour space. depth counts
  // the enclosing colour spaces and functions.
  static GfxColorSpace* parseObject(PdfObject* obj, int depth = 0);
};

// Default colour 0 is black.
class GfxDeviceGrayColorSpace : public GfxColorSpace {
public:
  GfxColorSpace* copy() const override { return new GfxDeviceGrayColorSpace(); }
  int kind() const override { return csDeviceGray; }
  void toGray(const GfxColorValue& color, GfxGrayValue& gray) const override;
  void toRGB(const GfxColorValue& color, GfxRGBValue& rgb) const override;
  void toCMYK(const GfxColorValue& color, GfxCMYKValue& cmyk) const override;
  int componentCount() const override { return 1; }
  void defaultColor(GfxColorValue& color) const override { color.c[0] = 0; }
};

// Shares DeviceGray's conversions. The copy constructor carries over the calibration fields below.
class GfxCalGrayColorSpace : public GfxDeviceGrayColorSpace {
public:
  GfxColorSpace* copy() const override { return new GfxCalGrayColorSpace(*this); }
  int kind() const override { return csCalGray; }
  static GfxColorSpace* parseArray(PdfObject* arr);

  double whiteX = 1, whiteY = 1, whiteZ = 1;
  double blackX = 0, blackY = 0, blackZ = 0;
  double gamma = 1;
};

class GfxDeviceRGBColorSpace : public GfxColorSpace {
public:
  GfxColorSpace* copy() const override { return new GfxDeviceRGBColorSpace(); }
  int kind() const override { return csDeviceRGB; }
  void toGray(const GfxColorValue& color, GfxGrayValue& gray) const override;
  void toRGB(const GfxColorValue& color, GfxRGBValue& rgb) const override;
  void toCMYK(const GfxColorValue& color, GfxCMYKValue& cmyk) const override;
  int componentCount() const override { return 3; }
  void defaultColor(GfxColorValue& color) const override { color.c[0] = color.c[1] = color.c[2] = 0; }
};

class GfxCalRGBColorSpace : public GfxDeviceRGBColorSpace {
public:
  GfxColorSpace* copy() const override { return new GfxCalRGBColorSpace(*this); }
  int kind() const override { return csCalRGB; }
  void toGray(const GfxColorValue& color, GfxGrayValue& gray) const override;
  static GfxColorSpace* parseArray(PdfObject* arr);

  double whiteX = 1, whiteY = 1, whiteZ = 1;
  double blackX = 0, blackY = 0, blackZ = 0;
  double gammaR = 1, gammaG = 1, gammaB = 1;
  // Identity by default.
  double mat[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

class GfxDeviceCMYKColorSpace : public GfxColorSpace {
public:
  GfxColorSpace* copy() const override { return new GfxDeviceCMYKColorSpace(); }
  int kind() const override { return csDeviceCMYK; }
  void toGray(const GfxColorValue& color, GfxGrayValue& gray) const override;
  void toRGB(const GfxColorValue& color, GfxRGBValue& rgb) const override;
  void toCMYK(const GfxColorValue& color, GfxCMYKValue& cmyk) const override;
  int componentCount() const override { return 4; }
  // The default is full black ink with no colour inks.
  void defaultColor(GfxColorValue& color) const override {
    color.c[0] = color.c[1] = color.c[2] = 0;
    color.c[3] = gfxColorOne;
  }
};

class GfxLabColorSpace : public GfxColorSpace {
public:
  GfxLabColorSpace();
  GfxColorSpace* copy() const override { return new GfxLabColorSpace(*this); }
  int kind() const override { return csLab; }
  void toGray(const GfxColorValue& color, GfxGrayValue& gray) const override;
  void toRGB(const GfxColorValue& color, GfxRGBValue& rgb) const override;
  void toCMYK(const GfxColorValue& color, GfxCMYKValue& cmyk) const override;
  int componentCount() const override { return 3; }
  void defaultColor(GfxColorValue& color) const override;
  void defaultRanges(double* low, double* range, int maxSample) const override;
  static GfxColorSpace* parseArray(PdfObject* arr);
  // Recomputes kr, kg, kb from the white point.
  void computeScale();

  // The white point feeds computeScale and toRGB.
  double whiteX = 1, whiteY = 1, whiteZ = 1;
  double blackX = 0, blackY = 0, blackZ = 0;
  // The a and b ranges give defaultColor and defaultRanges; they default to -100..100.
  double aMin = -100, aMax = 100, bMin = -100, bMax = 100;
  // Per-channel scale set by computeScale; the initial 1 applies only until the constructor runs
  // computeScale.
  double kr = 1, kg = 1, kb = 1;
};

// Hands every conversion and its default ranges to the owned alternate space, unchanged. nComps is
// stored separately from the alternate's own count.
class GfxICCBasedColorSpace : public GfxColorSpace {
public:
  GfxICCBasedColorSpace(int nComps, GfxColorSpace* alt, int refNum, int refGen);
  ~GfxICCBasedColorSpace() override;
  GfxColorSpace* copy() const override;
  int kind() const override { return csICCBased; }
  void toGray(const GfxColorValue& color, GfxGrayValue& gray) const override { alt->toGray(color, gray); }
  void toRGB(const GfxColorValue& color, GfxRGBValue& rgb) const override { alt->toRGB(color, rgb); }
  void toCMYK(const GfxColorValue& color, GfxCMYKValue& cmyk) const override { alt->toCMYK(color, cmyk); }
  int componentCount() const override { return nComps; }
  void defaultColor(GfxColorValue& color) const override;
  void defaultRanges(double* low, double* range, int maxSample) const override {
    alt->defaultRanges(low, range, maxSample);
  }
  static GfxColorSpace* parseArray(PdfObject* arr, int depth);

  GfxColorSpace* alternate() const { return alt; }
  int profileRefNum() const { return refNum; }
  int profileRefGen() const { return refGen; }
  double rangeMinAt(int i) const { return rangeMin[i]; }
  double rangeMaxAt(int i) const { return rangeMax[i]; }
  // i must be 0..3, since only four ranges are stored.
  void setRange(int i, double lo, double hi) {
    rangeMin[i] = lo;
    rangeMax[i] = hi;
  }

private:
  int nComps;
  GfxColorSpace* alt;
  // Ranges default to 0..1.
  double rangeMin[4] = {0, 0, 0, 0};
  double rangeMax[4] = {1, 1, 1, 1};
  int refNum, refGen;
};

// Maps a single index through a byte palette into the owned base space.
class GfxIndexedColorSpace : public GfxColorSpace {
public:
  GfxIndexedColorSpace(GfxColorSpace* base, int hival);
  ~GfxIndexedColorSpace() override;
  GfxColorSpace* copy() const override;
  int kind() const override { return csIndexed; }
  void toGray(const GfxColorValue& color, GfxGrayValue& gray) const override;
  void toRGB(const GfxColorValue& color, GfxRGBValue& rgb) const override;
  void toCMYK(const GfxColorValue& color, GfxCMYKValue& cmyk) const override;
  int componentCount() const override { return 1; }
  void defaultColor(GfxColorValue& color) const override { color.c[0] = 0; }
  void defaultRanges(double* low, double* range, int maxSample) const override;
  static GfxColorSpace* parseArray(PdfObject* arr, int depth);

  void mapToBase(const GfxColorValue& color, GfxColorValue& baseColor) const;
  GfxColorSpace* base() const { return baseSpace; }
  int hival() const { return indexHigh; }
  // Holds hival + 1 entries of base componentCount bytes each. Entry idx starts at byte idx times
  // that count.
  unsigned char* palette() { return lookup.data(); }
  const unsigned char* palette() const { return lookup.data(); }

private:
  GfxColorSpace* baseSpace;
  int indexHigh;
  std::vector<unsigned char> lookup;
};

class GfxSeparationColorSpace : public GfxColorSpace {
public:
  // Takes the alternate and the function. The function must take one input
  // and write at least the alternate's component count.
  GfxSeparationColorSpace(const std::string& name, GfxColorSpace* alt, Function* func);
  ~GfxSeparationColorSpace() override;
  GfxColorSpace* copy() const override;
  int kind() const override { return csSeparation; }
  void toGray(const GfxColorValue& color, GfxGrayValue& gray) const override;
  void toRGB(const GfxColorValue& color, GfxRGBValue& rgb) const override;
  void toCMYK(const GfxColorValue& color, GfxCMYKValue& cmyk) const override;
  int componentCount() const override { return 1; }
  // The default tint is full, 1.0.
  void defaultColor(GfxColorValue& color) const override { color.c[0] = gfxColorOne; }
  bool isNonMarking() const override { return nonMarking; }
  static GfxColorSpace* parseArray(PdfObject* arr, int depth);

  const std::string& name() const { return colorant; }
  GfxColorSpace* alternate() const { return alt; }
  Function* function() const { return func; }
  // The alternate colour of a tint.
  void toAlternate(const GfxColorValue& color, GfxColorValue& altColor) const;

private:
  std::string colorant;
  GfxColorSpace* alt;
  Function* func;
  bool nonMarking;
};

class GfxDeviceNColorSpace : public GfxColorSpace {
public:
  GfxDeviceNColorSpace(int nComps, GfxColorSpace* alt, Function* func);
  ~GfxDeviceNColorSpace() override;
  GfxColorSpace* copy() const override;
  int kind() const override { return csDeviceN; }
  void toGray(const GfxColorValue& color, GfxGrayValue& gray) const override;
  void toRGB(const GfxColorValue& color, GfxRGBValue& rgb) const override;
  void toCMYK(const GfxColorValue& color, GfxCMYKValue& cmyk) const override;
  // Limited to 0..gfxMaxColorComponents by the constructor.
  int componentCount() const override { return nComps; }
  void defaultColor(GfxColorValue& color) const override;
  bool isNonMarking() const override { return nonMarking; }
  static GfxColorSpace* parseArray(PdfObject* arr, int depth);

  // i must be below gfxMaxColorComponents, the size of names.
  const std::string& name(int i) const { return names[i]; }
  void setNames(const std::vector<std::string>& n);
  GfxColorSpace* alternate() const { return alt; }
  Function* function() const { return func; }
  void toAlternate(const GfxColorValue& color, GfxColorValue& altColor) const;

private:
  int nComps;
  std::string names[gfxMaxColorComponents];
  GfxColorSpace* alt;
  Function* func;
  // Stays false until setNames runs.
  bool nonMarking = false;
};

// Has no components of its own. under may be null, and copy() checks for that.
class GfxPatternColorSpace : public GfxColorSpace {
public:
  explicit GfxPatternColorSpace(GfxColorSpace* under) : under(under) {}
  ~GfxPatternColorSpace() override;
  GfxColorSpace* copy() const override { return new GfxPatternColorSpace(under ? under->copy() : nullptr); }
  int kind() const override { return csPattern; }
  // Every colour converts to black: grey 0, RGB 0 and CMYK full black ink.
  void toGray(const GfxColorValue&, GfxGrayValue& gray) const override { gray = 0; }
  void toRGB(const GfxColorValue&, GfxRGBValue& rgb) const override { rgb.r = rgb.g = rgb.b = 0; }
  void toCMYK(const GfxColorValue&, GfxCMYKValue& cmyk) const override {
    cmyk.c = cmyk.m = cmyk.y = 0;
    cmyk.k = gfxColorOne;
  }
  int componentCount() const override { return 0; }
  void defaultColor(GfxColorValue&) const override {}
  void defaultRanges(double*, double*, int) const override {}
  static GfxColorSpace* parseArray(PdfObject* arr, int depth);

  // May be null.
  GfxColorSpace* underlying() const { return under; }

private:
  GfxColorSpace* under;
};
