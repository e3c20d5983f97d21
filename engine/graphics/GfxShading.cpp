// Shading evaluation and mesh data; dictionary parsing is in GfxShadingParse.cpp.

#include "engine/graphics/GfxShading.h"

#include <algorithm>
#include <cstring>

#include "engine/core/stream/Stream.h"
#include "engine/graphics/Function.h"
#include "engine/graphics/GfxColorSpace.h"

// Squares p once per exponent bit and multiplies it in where the bit is set. For x 2 and n 5
// (binary 101), result becomes 2, p reaches 16 after two squarings, and result becomes 32. n -2
// gives 1/4, and n 0 gives 1.
double integerPower(double x, int n) {
  // Work on the magnitude as unsigned so that INT_MIN does not overflow.
  unsigned e = n < 0 ? 0u - (unsigned)n : (unsigned)n;
  double result = 1, p = x;
  while (e) {
    if (e & 1) result *= p;
    p *= p;
    e >>= 1;
  }
  return n < 0 ? 1 / result : result;
}

// ---- bit reader ----

ShadingBitReader::ShadingBitReader(Stream* s) : str(s) { str->rewind(); }

// Reached when the register holds fewer than n bits or n is out of range.
bool ShadingBitReader::readBitsSlow(int n, uint32_t& value) {
  if (n < 1 || n > 32) return false;
  // As many whole bytes as fit, so that the next fields come from the
  // register: at once where the block holds them.
  const int room = (64 - bitsLeft) >> 3;
  // With 5 bits left, room is 7 bytes, filling 61 bits at once when the block has 7 to spare;
  // otherwise the loop below takes bytes one at a time across refills.
  if (blockLen - blockPos >= room) {
    for (int i = 0; i < room; ++i) buf = (buf << 8) | block[blockPos + i];
    blockPos += room;
    bitsLeft += 8 * room;
  }
  while (bitsLeft <= 56) {
    if (blockPos == blockLen && !refill()) break;
    buf = (buf << 8) | block[blockPos++];
    bitsLeft += 8;
  }
  // At the end of the data a partial field is never returned; the register is emptied instead.
  if (bitsLeft < n) {
    bitsLeft = 0;
    return false;
  }
  bitsLeft -= n;
  // The mask keeps the n bits just above the unread low ones; n is at least 1, so the shift is at
  // most 63.
  value = (uint32_t)((buf >> bitsLeft) & (~(uint64_t)0 >> (64 - n)));
  return true;
}

bool ShadingBitReader::refill() {
  blockPos = 0;
  blockLen = str->readBlock(block, (int)sizeof(block));
  // A count of zero or less ends the data, and blockLen is reset so no negative count is used.
  if (blockLen > 0) return true;
  blockLen = 0;
  return false;
}

void ShadingBitReader::close() { str->finish(); }

// ---- base ----

GfxShading::GfxShading(const GfxShading& from)
    : shadingType(from.shadingType), cs(from.cs ? from.cs->copy() : nullptr), bg(from.bg), hasBg(from.hasBg),
      bxMin(from.bxMin), byMin(from.byMin), bxMax(from.bxMax), byMax(from.byMax), hasBox(from.hasBox) {
  // Functions and the colour space are copied, so the copy and the original each delete their own.
  for (Function* f : from.funcs) funcs.push_back(f->copy());
}

GfxShading::~GfxShading() {
  delete cs;
  for (Function* f : funcs) delete f;
}

void GfxShading::setColorSpace(GfxColorSpace* space) {
  // Setting the same space again must not delete it.
  if (space == cs) return;
  delete cs;
  cs = space;
}

bool GfxShading::addFunction(Function* f) {
  // Ownership is taken either way: a function past the limit is deleted.
  if ((int)funcs.size() >= gfxMaxColorComponents) {
    delete f;
    return false;
  }
  funcs.push_back(f);
  return true;
}

void GfxShading::evalFunctions(const double* in, GfxColorValue& color) const {
  double out[gfxMaxColorComponents] = {};
  // Each function gets the two inputs in a zeroed buffer and writes its outputs from entry i. One
  // 3-output function fills entries 0 to 2, and three 1-output functions fill 0, 1 and 2. A later
  // function overwrites any overlap, and entries nothing writes stay 0. Callers always pass two
  // inputs.
  for (size_t i = 0; i < funcs.size() && i < (size_t)gfxMaxColorComponents; ++i) {
    double tmp[funcMaxOutputs] = {};
    double inBuf[funcMaxInputs] = {};
    inBuf[0] = in[0];
    inBuf[1] = in[1];
    funcs[i]->transform(inBuf, tmp);
    int n = funcs[i]->outputsWritten();
    for (int k = 0; k < n && i + k < (size_t)gfxMaxColorComponents; ++k) out[i + k] = tmp[k];
  }
  for (int j = 0; j < gfxMaxColorComponents; ++j) color.c[j] = gfxDoubleToColor(out[j]);
}

void GfxFunctionShading::colorAt(double x, double y, GfxColorValue& color) const {
  const double in[2] = {x, y};
  evalFunctions(in, color);
}

void GfxAxialShading::colorAt(double t, GfxColorValue& color) const {
  const double in[2] = {t, 0};
  evalFunctions(in, color);
}

void GfxRadialShading::colorAt(double t, GfxColorValue& color) const {
  const double in[2] = {t, 0};
  evalFunctions(in, color);
}

// ---- meshes ----

bool ShadingMeshParams::setUp(int cb, int kb, int fb, const double* decode, int len) {
  // fb may be 0, for meshes that carry no flags.
  if (cb < 1 || cb > 32 || kb < 1 || kb > 32 || fb < 0 || fb > 32 || len < 6) return false;
  coordBits = cb;
  compBits = kb;
  flagBits = fb;
  const double coordMax = integerPower(2, cb) - 1;
  const double compMax = integerPower(2, kb) - 1;
  // A code maps linearly onto its Decode range: with cb 8 and x range 0 to 100, code 255 gives 100
  // and code 51 gives 20.
  xMin = decode[0];
  xMul = (decode[1] - decode[0]) / coordMax;
  yMin = decode[2];
  yMul = (decode[3] - decode[2]) / coordMax;
  nComps = 0;
  // There is one component per complete pair after the first four numbers: len 10 gives 3, and len
  // 7 gives 1.
  for (int i = 0; 5 + 2 * i < len && i < gfxMaxColorComponents; ++i) {
    cMin[i] = decode[4 + 2 * i];
    cMul[i] = (decode[5 + 2 * i] - decode[4 + 2 * i]) / compMax;
    ++nComps;
  }
  return true;
}

namespace {

bool readPoint(ShadingBitReader& r, const ShadingMeshParams& p, double& x, double& y) {
  uint32_t vx, vy;
  // Returns false when the data ends within either field, leaving x and y as they were.
  if (!r.readBits(p.coordBits, vx) || !r.readBits(p.coordBits, vy)) return false;
  x = p.xMin + p.xMul * vx;
  y = p.yMin + p.yMul * vy;
  return true;
}

bool readColor(ShadingBitReader& r, const ShadingMeshParams& p, GfxColorValue& c) {
  for (int i = 0; i < p.nComps; ++i) {
    uint32_t v;
    if (!r.readBits(p.compBits, v)) return false;
    c.c[i] = gfxDoubleToColor(p.cMin[i] + p.cMul[i] * v);
  }
  return true;
}

}  // namespace

namespace {

// The fewest of 1, 2 or 4 bytes that hold a field of the bits.
int codeBytes(int bits) { return bits <= 8 ? 1 : bits <= 16 ? 2 : 4; }

// Stored in native byte order and width, exactly as code() in the header reads it back. A 2-byte
// field keeps the low 16 bits, which hold any field of up to 16 bits.
void storeCode(uint8_t* p, int bytes, uint32_t v) {
  if (bytes == 1) {
    *p = (uint8_t)v;
  } else if (bytes == 2) {
    const uint16_t h = (uint16_t)v;
    std::memcpy(p, &h, 2);
  } else {
    std::memcpy(p, &v, 4);
  }
}

}  // namespace

void GfxGouraudTriangleShading::readMesh(Stream* str, const ShadingMeshParams& p) {
  // A second call replaces the earlier mesh.
  verts_.clear();
  compTable_.clear();
  triangles.clear();
  params_ = p;
  comps_ = p.nComps;
  coordBytes_ = codeBytes(p.coordBits);
  compBytes_ = codeBytes(p.compBits);
  // Bytes per vertex record: 16-bit coordinates and three 8-bit components give 2*2 + 3 = 7.
  stride_ = 2 * coordBytes_ + comps_ * compBytes_;
  if (p.compBits <= 8) {
    // Each component code decoded as it would be when read.
    const uint32_t codes = 1u << p.compBits;
    // There are comps_ tables of 2^compBits entries each, so three 8-bit components take 768.
    compTable_.resize((size_t)comps_ << p.compBits);
    for (int k = 0; k < comps_; ++k)
      for (uint32_t v = 0; v < codes; ++v)
        compTable_[((size_t)k << p.compBits) + v] = gfxDoubleToColor(p.cMin[k] + p.cMul[k] * v);
  }
  // Each vertex takes whole bytes: the count follows from the stream's
  // length (filtered data is taken to expand about fourfold). Sized once,
  // the arrays are not copied again and again as they grow; a guess too low
  // only means growing after all, and capacity never written costs no
  // memory.
  const int64_t vertexBits = (shadingType == 4 ? p.flagBits : 0) + 2 * (int64_t)p.coordBits +
                             (int64_t)p.nComps * p.compBits;
  if (p.streamLength > 0 && vertexBits > 0) {
    // For example, 7000 unfiltered bytes with 64-bit vertices (8 bytes each) give a guess of 876
    // vertices.
    const int64_t guess = (int64_t)p.streamLength * (p.filtered ? 4 : 1) / ((vertexBits + 7) / 8) + 1;
    const size_t n = (size_t)std::min<int64_t>(guess, gfxMaxMeshVertices);
    verts_.reserve(n * (size_t)stride_);
    // A free-form mesh makes at most one triangle per vertex.
    if (shadingType == 4) triangles.reserve(3 * n);
  }
  ShadingBitReader reader(str);
  // state counts the vertices read of a triangle not yet complete (0 to 2); 3 means the last
  // triangle is complete and a flagged vertex may extend it.
  int state = 0;
  int n = 0;  // vertices read
  uint8_t record[2 * 4 + gfxMaxColorComponents * 4];
  while (n < gfxMaxMeshVertices) {
    uint32_t flag = 0, v = 0;
    if (shadingType == 4 && !reader.readBits(p.flagBits, flag)) break;
    bool complete = reader.readBits(p.coordBits, v);
    if (complete) storeCode(record, coordBytes_, v);
    complete = complete && reader.readBits(p.coordBits, v);
    if (complete) storeCode(record + coordBytes_, coordBytes_, v);
    for (int k = 0; k < comps_ && complete; ++k) {
      complete = reader.readBits(p.compBits, v);
      storeCode(record + 2 * coordBytes_ + k * compBytes_, compBytes_, v);
    }
    // A vertex cut short by the end of the data is dropped, and reading stops.
    if (!complete) break;
    // Each vertex starts on a byte boundary.
    reader.flushBits();
    verts_.insert(verts_.end(), record, record + stride_);
    ++n;
    if (shadingType != 4) continue;
    // Until a triangle is complete, flags are not consulted, so a flag-0 vertex and the next two
    // form a new triangle.
    if (state < 2) {
      ++state;
    } else if (state == 2) {
      triangles.insert(triangles.end(), {n - 3, n - 2, n - 1});
      state = 3;
    } else if (flag == 0) {
      state = 1;
    } else {
      // Flag 1 reuses the last triangle's second and third vertices, and any other nonzero flag
      // its first and third. After {0, 1, 2}, vertex 3 with flag 1 makes {1, 2, 3}, and with flag
      // 2 makes {0, 2, 3}.
      const size_t last = triangles.size() - 3;
      const int t0 = triangles[last], t1 = triangles[last + 1], t2 = triangles[last + 2];
      if (flag == 1) triangles.insert(triangles.end(), {t1, t2, n - 1});
      else triangles.insert(triangles.end(), {t0, t2, n - 1});
    }
  }
  reader.close();
  if (shadingType == 5) {
    const int vpr = p.vertsPerRow;
    // A partial last row is left out: 3 vertices per row and 7 vertices give 2 rows and 4
    // triangles, with vertex 6 unused.
    const int rows = vpr > 0 ? n / vpr : 0;
    if (rows >= 2 && vpr >= 2) {
      triangles.reserve((size_t)(rows - 1) * (size_t)(vpr - 1) * 6);
      for (int r = 0; r < rows - 1; ++r) {
        for (int c = 0; c < vpr - 1; ++c) {
          const int a = r * vpr + c, b = (r + 1) * vpr + c;
          // Each cell becomes two triangles sharing the diagonal from a + 1 to b.
          triangles.insert(triangles.end(), {a, a + 1, b});
          triangles.insert(triangles.end(), {a + 1, b, b + 1});
        }
      }
    }
  }
}

GfxMeshVertex GfxGouraudTriangleShading::vertex(int i) const {
  GfxMeshVertex v{};
  vertexPoint((size_t)i, v.x, v.y);
  for (int k = 0; k < comps_; ++k) v.color.c[k] = component((size_t)i, k);
  return v;
}

void GfxGouraudTriangleShading::vertexColor(size_t v, GfxColorValue& c) const {
  // Without functions, the stored components are the colour and the rest are zeroed. With
  // functions, the first component, scaled as in trianglePoints, is the single input.
  if (funcs.empty()) {
    for (int k = 0; k < comps_; ++k) c.c[k] = component(v, k);
    std::fill(c.c + comps_, c.c + gfxMaxColorComponents, 0);
    return;
  }
  const double in[2] = {comps_ > 0 ? component(v, 0) / 65536.0 : 0, 0};
  evalFunctions(in, c);
}

void GfxGouraudTriangleShading::triangleAt(int i, double& x0, double& y0, GfxColorValue& c0, double& x1, double& y1,
                                           GfxColorValue& c1, double& x2, double& y2, GfxColorValue& c2) const {
  const size_t a = (size_t)triangles[3 * i], b = (size_t)triangles[3 * i + 1], c = (size_t)triangles[3 * i + 2];
  vertexPoint(a, x0, y0);
  vertexColor(a, c0);
  vertexPoint(b, x1, y1);
  vertexColor(b, c1);
  vertexPoint(c, x2, y2);
  vertexColor(c, c2);
}

namespace {

struct PatchIndex {
  int i, j;
};

// Fill order of a patch's points after a flag of 0, then after 1 to 3
// (which share the first four points with the previous patch).
const PatchIndex fullOrder[16] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {3, 2},
                                  {3, 1}, {3, 0}, {2, 0}, {1, 0}, {1, 1}, {1, 2}, {2, 2}, {2, 1}};
const PatchIndex sharedOrder[12] = {{1, 3}, {2, 3}, {3, 3}, {3, 2}, {3, 1}, {3, 0},
                                    {2, 0}, {1, 0}, {1, 1}, {1, 2}, {2, 2}, {2, 1}};
// For flags 1, 2, 3: the previous patch's edge that becomes p00..p03.
const PatchIndex sharedEdge[3][4] = {
  {{0, 3}, {1, 3}, {2, 3}, {3, 3}},
  {{3, 3}, {3, 2}, {3, 1}, {3, 0}},
  {{3, 0}, {2, 0}, {1, 0}, {0, 0}},
};
// And the corners whose colours become those of p00 and p03.
const PatchIndex sharedColors[3][2] = {
  {{0, 1}, {1, 1}},
  {{1, 1}, {1, 0}},
  {{1, 0}, {0, 0}},
};

// Derives the four inner control points of a Coons patch from its twelve boundary points. The
// weights sum to 9, so a patch whose boundary points are all equal gets that same value inside.
void coonsInterior(double (&p)[4][4]) {
  p[1][1] = (-4 * p[0][0] + 6 * (p[0][1] + p[1][0]) - 2 * (p[0][3] + p[3][0]) + 3 * (p[3][1] + p[1][3]) - p[3][3]) / 9;
  p[1][2] = (-4 * p[0][3] + 6 * (p[0][2] + p[1][3]) - 2 * (p[0][0] + p[3][3]) + 3 * (p[3][2] + p[1][0]) - p[3][0]) / 9;
  p[2][1] = (-4 * p[3][0] + 6 * (p[3][1] + p[2][0]) - 2 * (p[3][3] + p[0][0]) + 3 * (p[0][1] + p[2][3]) - p[0][3]) / 9;
  p[2][2] = (-4 * p[3][3] + 6 * (p[3][2] + p[2][3]) - 2 * (p[3][0] + p[0][3]) + 3 * (p[0][2] + p[2][0]) - p[0][0]) / 9;
}

}  // namespace

void GfxPatchMeshShading::readMesh(Stream* str, const ShadingMeshParams& p) {
  patches.clear();
  patches.reserve(16);
  ShadingBitReader reader(str);
  const bool tensor = shadingType == 7;
  while ((int)patches.size() < gfxMaxMeshPatches) {
    uint32_t flag;
    if (!reader.readBits(p.flagBits, flag)) break;
    // With no previous patch there is no edge to share.
    if (patches.empty()) flag = 0;
    // No rule places the points of other flags; the rest of the data is
    // not trusted.
    if (flag > 3) break;
    GfxMeshPatch patch{};
    const PatchIndex* order;
    int nPoints, nColors;
    if (flag == 0) {
      order = fullOrder;
      nPoints = tensor ? 16 : 12;
      nColors = 4;
    } else {
      // The previous patch's chosen edge becomes p00..p03, and two of its corner colours become
      // those of p00 and p03. For flag 1, these are its p03-to-p33 edge and the colours of p03 and
      // p33.
      const GfxMeshPatch& prev = patches.back();
      for (int k = 0; k < 4; ++k) {
        patch.x[0][k] = prev.x[sharedEdge[flag - 1][k].i][sharedEdge[flag - 1][k].j];
        patch.y[0][k] = prev.y[sharedEdge[flag - 1][k].i][sharedEdge[flag - 1][k].j];
      }
      patch.color[0][0] = prev.color[sharedColors[flag - 1][0].i][sharedColors[flag - 1][0].j];
      patch.color[0][1] = prev.color[sharedColors[flag - 1][1].i][sharedColors[flag - 1][1].j];
      order = sharedOrder;
      nPoints = tensor ? 12 : 8;
      nColors = 2;
    }
    bool complete = true;
    for (int k = 0; k < nPoints && complete; ++k)
      complete = readPoint(reader, p, patch.x[order[k].i][order[k].j], patch.y[order[k].i][order[k].j]);
    // Colours in the order p00, p03, p33, p30 (the last two only after a shared edge).
    GfxColorValue* corners[4] = {&patch.color[0][0], &patch.color[0][1], &patch.color[1][1], &patch.color[1][0]};
    // After a shared edge, k starts at 2, so only p33 and p30 are read.
    for (int k = 4 - nColors; k < 4 && complete; ++k) complete = readColor(reader, p, *corners[k]);
    // A patch cut short is dropped, and reading stops.
    if (!complete) break;
    // Tensor patches read all sixteen points; the others compute the inner four.
    if (!tensor) {
      coonsInterior(patch.x);
      coonsInterior(patch.y);
    }
    // Each patch starts on a byte boundary.
    reader.flushBits();
    patches.push_back(patch);
  }
  reader.close();
}
