// The JPEG 2000 decoder's model of one image: the JP2 boxes that matter for
// the output (palette, component mapping, channel definitions, colour
// specification), the codestream's image and tile geometry, each tile's coding
// parameters and its resolution / subband / code-block tree, and the decoded
// sample planes. JpxDecoder fills it; JPXStream reads rows out of it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

class GMemException;

namespace jpx {

// Zeroed sample storage from calloc, which hands large blocks over as fresh
// zero pages instead of clearing them. Throws GMemException when the memory
// cannot be had.
template <typename T>
class PlaneBuffer {
 public:
  PlaneBuffer() = default;
  PlaneBuffer(PlaneBuffer&& o) noexcept : p_(o.p_), n_(o.n_) { o.p_ = nullptr, o.n_ = 0; }
  PlaneBuffer& operator=(PlaneBuffer&& o) noexcept {
    std::swap(p_, o.p_);
    std::swap(n_, o.n_);
    return *this;
  }
  ~PlaneBuffer() { std::free(p_); }
  void allocZeroed(size_t n);
  void release() {
    std::free(p_);
    p_ = nullptr;
    n_ = 0;
  }
  T* data() { return p_; }
  const T* data() const { return p_; }
  bool empty() const { return n_ == 0; }
  size_t size() const { return n_; }

 private:
  T* p_ = nullptr;
  size_t n_ = 0;
};

// Coding style of one component (COD / COC).
struct CodingStyle {
  uint8_t scod = 0;        // bit 0: precinct sizes given
  uint8_t levels = 0;      // decomposition levels, 0..32
  uint8_t xcb = 6, ycb = 6;  // code-block exponents (stored + 2)
  uint8_t cbStyle = 0;
  uint8_t wavelet = 0;     // 1 = reversible 5-3, 0 = irreversible 9-7
  uint8_t precW[33] = {}, precH[33] = {};  // per resolution level
};

// Quantisation of one component (QCD / QCC).
struct Quantisation {
  uint8_t style = 0;   // 0 none, 1 scalar derived, 2 scalar expounded
  uint8_t guard = 0;
  int count = 0;       // step values given
  uint16_t steps[97] = {};  // style 0: exponent << 3; else exponent << 11 | mantissa
};

// Where a code-block's bytes lie in the codestream (one run per packet).
struct Segment {
  uint32_t offset;
  uint32_t length;
};

struct CodeBlock {
  int32_t x0, y0, x1, y1;  // in subband coordinates
  bool seen = false;
  uint8_t lblock = 3;
  uint8_t zeroPlanes = 0;
  uint16_t passes = 0;     // coding passes received so far
  std::vector<Segment> segments;
};

// Tag tree: all levels in one array, leaves first.
struct TagTree {
  struct Node {
    int32_t value;
    int32_t low;  // lowest value still possible
    bool known;
  };
  std::vector<Node> nodes;
  std::vector<int32_t> levelOffset, levelW, levelH;
  void init(int w, int h);
};

struct Subband {
  int32_t x0, y0, x1, y1;
  uint8_t orient;   // 0 LL, 1 HL, 2 LH, 3 HH
  uint8_t cbw, cbh;  // code-block exponents for this resolution
  int32_t cbX0, cbY0;  // first code-block cell index
  int32_t cbCols, cbRows;
  int magBits;      // bit-planes of the band (Mb)
  int stepIndex;    // quantisation value used
  TagTree inclusion, zeroPlanes;
  std::vector<CodeBlock> blocks;
};

struct Resolution {
  int32_t x0, y0, x1, y1;
  int bandCount;  // 1 for resolution 0, else 3
  Subband bands[3];
};

struct TileComponent {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  CodingStyle cs;
  Quantisation q;
  bool tileCoc = false, tileQcc = false;  // set by this tile's own COC / QCC
  std::vector<Resolution> res;
  // Decoded samples, row order, (x1 - x0) x (y1 - y0): integers for a
  // reversible component, floats for an irreversible one; once the tile is
  // finished both hold whole sample values.
  PlaneBuffer<int32_t> samples;
  PlaneBuffer<float> fsamples;
  int32_t width() const { return x1 - x0; }
  int32_t height() const { return y1 - y0; }
};

struct Tile {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool started = false;  // a tile-part was read (parameters copied)
  bool setUp = false;    // geometry and code-blocks built
  bool decoded = false;  // samples hold the final values
  uint8_t progression = 0;
  uint16_t layers = 1;
  uint8_t mct = 0;
  bool tileCod = false;
  int maxLevels = 0;
  // Packet position: three loop counters in the progression's nesting order.
  int loop[3] = {0, 0, 0};
  bool packetsDone = false;
  std::vector<TileComponent> comps;
};

struct ComponentInfo {
  bool isSigned = false;
  int precision = 8;  // 1..38
  int dx = 1, dy = 1;
};

struct PaletteInfo {
  int entries = 0, columns = 0;
  std::vector<uint8_t> depth;    // bits per column (1..38)
  std::vector<uint8_t> isSigned;
  std::vector<int32_t> values;   // entries x columns
};

struct ChannelMap {
  int component;
  int paletteColumn;  // -1: the component directly
};

struct ChannelDef {
  int channel, type, assoc;
};

struct Image {
  // JP2 boxes.
  bool haveImageHeader = false;
  uint32_t ihdrWidth = 0, ihdrHeight = 0;
  int ihdrComponents = 0;
  std::vector<int> bpc;   // per component, from ihdr / bpcc (stored + 1 bits)
  bool haveColour = false;
  int colourMethod = 0, colourPrec = 0, colourEnum = 0;
  bool havePalette = false;
  PaletteInfo palette;
  std::vector<ChannelMap> compMap;  // cmap box
  bool haveCompMap = false;
  std::vector<ChannelDef> channelDefs;
  bool haveChannelDefs = false;

  // Codestream.
  bool haveSiz = false, haveCod = false, haveQcd = false;
  uint32_t xsiz = 0, ysiz = 0, xosiz = 0, yosiz = 0;
  uint32_t xtsiz = 0, ytsiz = 0, xtosiz = 0, ytosiz = 0;
  int ncomps = 0;
  int tileCols = 0, tileRows = 0;
  std::vector<ComponentInfo> comps;
  // Main-header coding parameters (per component) and tile defaults.
  std::vector<CodingStyle> mainCs;
  std::vector<Quantisation> mainQ;
  std::vector<bool> mainCoc, mainQcc;
  uint8_t progression = 0;
  uint16_t layers = 1;
  uint8_t mct = 0;
  std::vector<Tile> tiles;

  uint32_t width() const { return xsiz - xosiz; }
  uint32_t height() const { return ysiz - yosiz; }
};

}  // namespace jpx
