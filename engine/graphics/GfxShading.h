#pragma once
// Shadings (types 1 to 7) and the bit reader of mesh data.

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/graphics/GfxColor.h"

class PdfObject;
class PdfDict;
class Stream;
class Function;
class GfxColorSpace;

// Mesh data beyond these counts is ignored, as data past the end would be:
// each vertex holds a full colour, and the program runs in 32 bits.
constexpr int gfxMaxMeshVertices = 1 << 19;
constexpr int gfxMaxMeshPatches = 1 << 16;

// x to the power n by repeated squaring; negative n gives 1 / x^-n.
double integerPower(double x, int n);

// Reads packed, most-significant-first bit fields of mesh data.
class ShadingBitReader {
public:
  // Rewinds the stream (not owned).
  explicit ShadingBitReader(Stream* str);
  // n from 1 to 32; false (buffer emptied) at the end of the data.
  bool readBits(int n, uint32_t& value) {
    if ((unsigned)(n - 1) < 32u && n <= bitsLeft) {
      bitsLeft -= n;
      value = (uint32_t)((buf >> bitsLeft) & (~(uint64_t)0 >> (64 - n)));
      return true;
    }
    return readBitsSlow(n, value);
  }
  // Drops the bits left of the current byte (whole bytes are taken in).
  void flushBits() { bitsLeft &= ~7; }
  void close();

private:
  bool readBitsSlow(int n, uint32_t& value);
  bool refill();

  Stream* str;
  // Up to 64 bits taken in ahead, whole bytes at a time; the low bitsLeft
  // bits are unread. Bytes come from the stream a block at a time: a mesh
  // of 50,000 triangles is a million fields.
  uint64_t buf = 0;
  int bitsLeft = 0;
  int blockPos = 0, blockLen = 0;
  uint8_t block[4096];
};

class GfxShading {
public:
  explicit GfxShading(int type) : shadingType(type) {}
  virtual ~GfxShading();
  virtual GfxShading* copy() const = 0;

  // Null for anything that is not a well-formed shading.
  static GfxShading* parseObject(PdfObject* obj, int depth = 0);

  int type() const { return shadingType; }
  GfxColorSpace* colorSpace() const { return cs; }
  // Takes ownership.
  void setColorSpace(GfxColorSpace* space);
  const GfxColorValue& background() const { return bg; }
  bool hasBackground() const { return hasBg; }
  bool hasBBox() const { return hasBox; }
  void bbox(double& x0, double& y0, double& x1, double& y1) const {
    x0 = bxMin;
    y0 = byMin;
    x1 = bxMax;
    y1 = byMax;
  }
  int functionCount() const { return (int)funcs.size(); }
  Function* function(int i) const { return funcs[i]; }
  // Takes ownership; at most gfxMaxColorComponents.
  bool addFunction(Function* f);

  // Evaluates every function at the inputs; function i writes from entry i
  // of a zeroed 32-entry array, never past its end.
  void evalFunctions(const double* in, GfxColorValue& color) const;

protected:
  GfxShading(const GfxShading& from);
  bool init(PdfDict* dict, int depth);
  // "Function": one function or an array of them; required says whether
  // a missing entry fails.
  bool parseFunctions(PdfDict* dict, bool required, int depth);

  int shadingType;
  GfxColorSpace* cs = nullptr;
  GfxColorValue bg = {};
  bool hasBg = false;
  double bxMin = 0, byMin = 0, bxMax = 0, byMax = 0;
  bool hasBox = false;
  std::vector<Function*> funcs;
};

class GfxFunctionShading : public GfxShading {
public:
  GfxFunctionShading() : GfxShading(1) {}
  GfxShading* copy() const override { return new GfxFunctionShading(*this); }
  static GfxFunctionShading* parse(PdfDict* dict, int depth);
  void colorAt(double x, double y, GfxColorValue& color) const;

  double x0 = 0, y0 = 0, x1 = 1, y1 = 1;
  double matrix[6] = {1, 0, 0, 1, 0, 0};
};

class GfxAxialShading : public GfxShading {
public:
  GfxAxialShading() : GfxShading(2) {}
  GfxShading* copy() const override { return new GfxAxialShading(*this); }
  static GfxAxialShading* parse(PdfDict* dict, int depth);
  void colorAt(double t, GfxColorValue& color) const;

  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double t0 = 0, t1 = 1;
  bool extendStart = false, extendEnd = false;
};

class GfxRadialShading : public GfxShading {
public:
  GfxRadialShading() : GfxShading(3) {}
  GfxShading* copy() const override { return new GfxRadialShading(*this); }
  static GfxRadialShading* parse(PdfDict* dict, int depth);
  void colorAt(double t, GfxColorValue& color) const;

  double x0 = 0, y0 = 0, r0 = 0, x1 = 0, y1 = 0, r1 = 0;
  double t0 = 0, t1 = 1;
  bool extendStart = false, extendEnd = false;
};

// How mesh data is packed and decoded.
struct ShadingMeshParams {
  int coordBits = 0;
  int compBits = 0;
  int flagBits = 0;     // types 4, 6, 7
  int vertsPerRow = 0;  // type 5
  double xMin = 0, xMul = 0, yMin = 0, yMul = 0;
  int nComps = 0;
  double cMin[gfxMaxColorComponents] = {};
  double cMul[gfxMaxColorComponents] = {};
  // The stream's stored length in bytes (0 when unknown) and whether it is
  // filtered: a bound for sizing the vertex arrays before reading.
  int streamLength = 0;
  bool filtered = false;

  // Bit counts and decode ranges from a Decode array of len numbers;
  // false for bit counts outside 1..32 or fewer than 6 numbers.
  bool setUp(int cb, int kb, int fb, const double* decode, int len);
};

struct GfxMeshVertex {
  double x, y;
  GfxColorValue color;
};

struct GfxMeshPatch {
  double x[4][4];
  double y[4][4];
  // Corners p00, p03 / p30, p33: color[0][0], color[0][1], color[1][0], color[1][1].
  GfxColorValue color[2][2];
};

class GfxGouraudTriangleShading : public GfxShading {
public:
  explicit GfxGouraudTriangleShading(int type) : GfxShading(type) {}
  GfxShading* copy() const override { return new GfxGouraudTriangleShading(*this); }
  static GfxGouraudTriangleShading* parse(int type, PdfDict* dict, Stream* str, int depth);
  // Reads the vertices and builds the triangles; the stream is rewound
  // and finished here.
  void readMesh(Stream* str, const ShadingMeshParams& params);

  int vertexCount() const { return stride_ > 0 ? (int)(verts_.size() / (size_t)stride_) : 0; }
  GfxMeshVertex vertex(int i) const;
  int triangleCount() const { return (int)triangles.size() / 3; }
  void triangle(int i, int& v0, int& v1, int& v2) const {
    v0 = triangles[3 * i];
    v1 = triangles[3 * i + 1];
    v2 = triangles[3 * i + 2];
  }
  // Corner k of triangle i: its point, and (with a function) its parameter.
  void trianglePoints(int i, double* x, double* y, double* t) const {
    for (int k = 0; k < 3; ++k) {
      const size_t v = (size_t)triangles[3 * i + k];
      vertexPoint(v, x[k], y[k]);
      t[k] = comps_ > 0 ? component(v, 0) / 65536.0 : 0;
    }
  }
  void triangleAt(int i, double& x0, double& y0, GfxColorValue& c0, double& x1, double& y1, GfxColorValue& c1,
                  double& x2, double& y2, GfxColorValue& c2) const;

private:
  // A field's code at p, held in 1, 2 or 4 bytes.
  static uint32_t code(const uint8_t* p, int bytes) {
    if (bytes == 1) return *p;
    if (bytes == 2) {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  void vertexPoint(size_t v, double& x, double& y) const {
    const uint8_t* p = verts_.data() + v * (size_t)stride_;
    x = params_.xMin + params_.xMul * code(p, coordBytes_);
    y = params_.yMin + params_.yMul * code(p + coordBytes_, coordBytes_);
  }
  GfxColorComponent component(size_t v, int k) const {
    const uint32_t c = code(verts_.data() + v * (size_t)stride_ + 2 * coordBytes_ + k * compBytes_, compBytes_);
    if (!compTable_.empty()) return compTable_[((size_t)k << params_.compBits) + c];
    return gfxDoubleToColor(params_.cMin[k] + params_.cMul[k] * c);
  }
  void vertexColor(size_t v, GfxColorValue& c) const;
  // Each vertex is kept as the codes read from the stream, each field in the
  // fewest of 1, 2 or 4 bytes that hold its bits, and decoded where it is
  // used, the same way as when read (a vertex of 16-bit coordinates and
  // three 8-bit components takes 7 bytes, not 28 as doubles and colour
  // components: a large mesh's memory is mostly its vertices).
  ShadingMeshParams params_;
  int comps_ = 0;
  int coordBytes_ = 0, compBytes_ = 0, stride_ = 0;
  std::vector<uint8_t> verts_;
  // Components of up to 8 bits, decoded once: entry (k << compBits) + code.
  std::vector<GfxColorComponent> compTable_;
  std::vector<int> triangles;
};

class GfxPatchMeshShading : public GfxShading {
public:
  explicit GfxPatchMeshShading(int type) : GfxShading(type) {}
  GfxShading* copy() const override { return new GfxPatchMeshShading(*this); }
  static GfxPatchMeshShading* parse(int type, PdfDict* dict, Stream* str, int depth);
  void readMesh(Stream* str, const ShadingMeshParams& params);

  int patchCount() const { return (int)patches.size(); }
  const GfxMeshPatch& patch(int i) const { return patches[i]; }

private:
  std::vector<GfxMeshPatch> patches;
};
