/*
 * Parses a JPEG 2000 image, either a JP2 box structure or a bare codestream, into jpx::Image.
 * Boxes supply the file-level data (image header, colour, palette, component map, channel
 * definitions); the main header supplies size, coding styles and quantisation. Each tile is set up
 * at its first tile-part, its packets are walked in the tile's progression order, and their
 * headers are decoded bit by bit with tag trees into per-code-block data segments. Only after
 * every tile-part is read are tiles reconstructed through tier-1 decoding and the inverse wavelet.
 * fail keeps the first error message while false returns climb the call chain, and counters of
 * samples, code-blocks and tile components are checked against Limits across all tiles.
 */
#include "engine/raster/jpx/JpxDecoder.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/core/base/EngineError.h"
#include "engine/core/base/GMem.h"
#include "engine/raster/jpx/JpxStages.h"

namespace jpx {

namespace {

// Packs four type letters big-endian, the order box headers store them in, so box types compare as
// plain integers.
constexpr uint32_t boxType(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
         uint32_t(uint8_t(s[3]));
}

// Marker codes (the byte after 0xFF).
enum : int {
  SOC = 0x4F, SIZ = 0x51, COD = 0x52, COC = 0x53, TLM = 0x55, PLM = 0x57, PLT = 0x58,
  QCD = 0x5C, QCC = 0x5D, RGN = 0x5E, POC = 0x5F, PPM = 0x60, PPT = 0x61, CRG = 0x63,
  COM = 0x64, SOT = 0x90, SOP = 0x91, EPH = 0x92, SOD = 0x93, EOC = 0xD9,
};

// Largest decomposition level count and code-block exponent sum allowed.
constexpr int kMaxLevels = 32;

// Rounding division for any sign of a and positive b: ceilDiv(-3, 2) = -1 and floorDiv(-3, 2) =
// -2. Band origins shifted by a half scale can be negative.
int64_t ceilDiv(int64_t a, int64_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }
int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// floorLog2(0) is -1 and floorLog2(5) is 2.
int floorLog2(unsigned v) {
  int n = -1;
  while (v) {
    v >>= 1;
    ++n;
  }
  return n;
}

}  // namespace

// Zero-filled so code-blocks without data leave zero coefficients. release runs first so a reused
// buffer frees its old block, and n of 0 leaves the buffer empty.
template <typename T>
void PlaneBuffer<T>::allocZeroed(size_t n) {
  release();
  if (n == 0) return;
  p_ = static_cast<T*>(std::calloc(n, sizeof(T)));
  if (!p_) throw GMemException();
  n_ = n;
}
template class PlaneBuffer<int32_t>;
template class PlaneBuffer<float>;

// Lays every level out in one array, leaves first: each next level halves both sizes, rounding up,
// down to a single root. E.g. 5 x 3 gives levels 5x3, 3x2, 2x1 and 1x1 at offsets 0, 15, 21 and
// 23, 24 nodes in all.
void TagTree::init(int w, int h) {
  nodes.clear();
  levelOffset.clear();
  levelW.clear();
  levelH.clear();
  int total = 0;
  do {
    levelOffset.push_back(total);
    levelW.push_back(w);
    levelH.push_back(h);
    total += w * h;
    if (w == 1 && h == 1) break;
    w = (w + 1) / 2;
    h = (h + 1) / 2;
  } while (true);
  nodes.assign(size_t(total), Node{0, 0, false});
}

// Bounds-checked big-endian reads over [pos, end).
class Decoder::Reader {
 public:
  Reader(const uint8_t* d, size_t pos, size_t end) : d_(d), pos_(pos), end_(end) {}
  // Written as end - pos; pos never passes end, since reads advance only after this check and seek
  // clamps.
  bool has(size_t n) const { return end_ - pos_ >= n; }
  // A read past the end returns 0 and clears ok_ for good, so a caller can read a whole record and
  // check ok() once.
  uint32_t u8() { return has(1) ? d_[pos_++] : (ok_ = false, 0); }
  uint32_t u16() {
    if (!has(2)) return ok_ = false, 0;
    uint32_t v = uint32_t(d_[pos_]) << 8 | d_[pos_ + 1];
    pos_ += 2;
    return v;
  }
  uint32_t u32() {
    uint32_t hi = u16();
    // A shortfall in either half leaves ok_ false.
    return hi << 16 | u16();
  }
  size_t pos() const { return pos_; }
  size_t end() const { return end_; }
  void seek(size_t p) { pos_ = std::min(p, end_); }
  bool ok() const { return ok_; }
  // Marker scan: skips to 0xFF, skips fill 0xFFs; -1 at the end.
  int nextMarker() {
    for (;;) {
      while (pos_ < end_ && d_[pos_] != 0xFF) ++pos_;
      while (pos_ < end_ && d_[pos_] == 0xFF) ++pos_;
      if (pos_ >= end_) return -1;
      int m = d_[pos_++];
      // 0xFF followed by 0x00 is not a marker; the scan goes on.
      if (m != 0) return m;
    }
  }

 private:
  const uint8_t* d_;
  size_t pos_, end_;
  bool ok_ = true;
};

// Packet-header bits: most significant first; after 0xFF only 7 bits.
struct Decoder::BitReader {
  const uint8_t* d;
  size_t pos, end;
  uint32_t buf = 0;
  int bits = 0;
  bool prevFF = false;
  bool ranOut = false;

  int bit() {
    if (bits == 0) {
      // Past the end, bits read as 0 and ranOut is set; callers check ranOut to stop at cut-off
      // data.
      if (pos >= end) {
        ranOut = true;
        return 0;
      }
      buf = d[pos++];
      // After a 0xFF byte, the next byte's top bit is a stuffed zero and is skipped, leaving only
      // its 7 low bits.
      bits = prevFF ? 7 : 8;
      prevFF = buf == 0xFF;
    }
    return int(buf >> --bits) & 1;
  }
  uint32_t get(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 1 | uint32_t(bit());
    return v;
  }
  // Ends the header: a trailing 0xFF is followed by one more byte.
  void align() {
    if (prevFF && pos < end) ++pos;
    bits = 0;
    prevFF = false;
  }
  // Reads the tag-tree value of leaf (x, y) up to threshold: true when the
  // value is below it. *value gets the value when it is known.
  bool tagTree(TagTree& t, int x, int y, int32_t threshold, int32_t* value) {
    int path[40];
    int depth = 0;
    // path[lv] is the node covering (x, y) at level lv; the walk below goes from the root down to
    // the leaf.
    for (size_t lv = 0; lv < t.levelOffset.size(); ++lv) {
      path[depth++] = t.levelOffset[lv] + (y >> lv) * t.levelW[lv] + (x >> lv);
    }
    int32_t low = 0;
    for (int i = depth - 1; i >= 0; --i) {
      TagTree::Node& n = t.nodes[size_t(path[i])];
      // A node's lower bound never falls below what its parent has revealed, which is how children
      // inherit the parent's decoded bits.
      if (n.low < low) n.low = low;
      // Each 0 bit raises the lower bound by one, and a 1 bit fixes the value at it. Reading stops
      // at the threshold, so a fresh node with bound 0 and threshold 1 costs at most one bit.
      while (!n.known && n.low < threshold) {
        if (bit()) {
          n.known = true;
          n.value = n.low;
        } else {
          ++n.low;
        }
        if (ranOut) return false;
      }
      low = n.known ? n.value : n.low;
    }
    TagTree::Node& leaf = t.nodes[size_t(path[0])];
    if (leaf.known && value) *value = leaf.value;
    return leaf.known && leaf.value < threshold;
  }
};

// The data is not copied: code-block segments keep offsets into it, so it must stay alive and
// unchanged until decode returns.
Decoder::Decoder(const uint8_t* data, size_t length, Limits limits)
    : data_(data), length_(length), limits_(limits) {}

// Only the first message is kept, so the earliest cause survives the chain of false returns; it is
// cut to 255 characters.
bool Decoder::fail(const char* fmt, ...) {
  if (error_.empty()) {
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    error_ = buf;
  }
  return false;
}

bool Decoder::unsupported(const char* what) {
  fail("JPEG 2000 image uses %s, which this decoder does not support", what);
  // Also sends the stored message through the engine's error reporting.
  reportEngineError(-1, "%s", error_.c_str());
  return false;
}

// ---- Boxes ----

bool Decoder::readHeaders() {
  // A second readHeaders returns the earlier outcome without parsing again.
  if (headersRead_) return error_.empty();
  headersRead_ = true;
  return parseBoxes(true);
}

bool Decoder::decode() {
  // A decoder parses at most once, so decode after readHeaders is refused.
  if (headersRead_) return fail("decode after readHeaders");
  headersRead_ = true;
  return parseBoxes(false);
}

// A leading 0xFF byte means a bare codestream. Otherwise boxes are walked at the top level until
// the codestream box, whose parse ends the walk. Header boxes count whether they sit at the top
// level or inside a header super-box.
bool Decoder::parseBoxes(bool headersOnly) {
  if (length_ >= 1 && data_[0] == 0xFF) return parseCodestream(0, length_, headersOnly);
  // Top level, then (once) the header super-box's contents.
  size_t pos = 0, end = length_;
  // The top-level position after the header box, restored once the header box's contents run out.
  size_t resumePos = 0, resumeEnd = 0;
  bool inHeaderBox = false;
  for (;;) {
    // Fewer than 8 bytes cannot hold a box header: inside the header box this is its end; at the
    // top level it means no codestream was found.
    if (end - pos < 8) {
      if (inHeaderBox) {
        inHeaderBox = false;
        pos = resumePos;
        end = resumeEnd;
        continue;
      }
      return fail("no codestream box");
    }
    Reader r(data_, pos, end);
    uint32_t lbox = r.u32();
    uint32_t tbox = r.u32();
    uint64_t dataLen;
    // Length 1 means a 64-bit length follows the type and counts the 16-byte header; only lengths
    // under 4 GB are taken. Length 0 means the box runs to the end of the enclosing data.
    if (lbox == 1) {
      uint32_t hi = r.u32(), lo = r.u32();
      if (!r.ok()) return fail("truncated box header at %zu", pos);
      if (hi != 0) return fail("box at %zu longer than 4 GB", pos);
      if (lo < 16) return fail("box at %zu has extended length %u, below 16", pos, lo);
      dataLen = lo - 16;
    } else if (lbox == 0) {
      dataLen = end - r.pos();
    } else if (lbox < 8) {
      return fail("box at %zu has length %u (2 to 7 are invalid)", pos, lbox);
    } else {
      dataLen = lbox - 8;
    }
    size_t dpos = r.pos();
    size_t avail = end - dpos;
    if (dataLen > avail) {
      // A cut-off file still decodes as far as its codestream goes.
      if (tbox != boxType("jp2c")) {
        return fail("box at %zu needs %llu bytes, %zu left", pos, (unsigned long long)dataLen, avail);
      }
      dataLen = avail;
    }
    size_t dend = dpos + size_t(dataLen);
    // The header box's contents are walked in its place; a header box nested inside one is not
    // entered.
    if (tbox == boxType("jp2h") && !inHeaderBox) {
      inHeaderBox = true;
      resumePos = dend;
      resumeEnd = end;
      pos = dpos;
      end = dend;
      continue;
    }
    Reader b(data_, dpos, dend);
    if (tbox == boxType("ihdr")) {
      img_.ihdrHeight = b.u32();
      img_.ihdrWidth = b.u32();
      uint32_t nc = b.u16();
      uint32_t bpc = b.u8();
      uint32_t c = b.u8();
      if (!b.ok()) return fail("image header box is %llu bytes, below 14", (unsigned long long)dataLen);
      if (c != 7) return fail("image header compression type %u, not 7", c);
      if (nc < 1 || nc > 16384) return fail("image header has %u components", nc);
      img_.ihdrComponents = int(nc);
      // A depth byte of 255 is stored as 0; any other gives its low 7 bits plus one, e.g. 7 gives
      // 8 bits. A later bits-per-component box overwrites these.
      img_.bpc.assign(nc, bpc == 255 ? 0 : int(bpc & 0x7F) + 1);
      img_.haveImageHeader = true;
    } else if (tbox == boxType("bpcc")) {
      // One byte per component, and only after the image header has given the count.
      if (!img_.haveImageHeader || dataLen != uint64_t(img_.ihdrComponents)) {
        return fail("bits-per-component box of %llu bytes for %d components", (unsigned long long)dataLen,
                    img_.ihdrComponents);
      }
      for (int i = 0; i < img_.ihdrComponents; ++i) img_.bpc[size_t(i)] = int(b.u8() & 0x7F) + 1;
    } else if (tbox == boxType("colr")) {
      if (!parseColourBox(dpos, size_t(dataLen))) return false;
    } else if (tbox == boxType("pclr")) {
      if (!parsePaletteBox(dpos, size_t(dataLen))) return false;
    } else if (tbox == boxType("cmap")) {
      img_.compMap.clear();
      // Each 4-byte entry names a component and, when its type byte is 1, a palette column. A
      // later map box replaces an earlier one, and trailing bytes short of an entry are ignored.
      for (uint64_t i = 0; i + 4 <= dataLen; i += 4) {
        ChannelMap m;
        m.component = int(b.u16());
        int mtyp = int(b.u8());
        int pcol = int(b.u8());
        m.paletteColumn = mtyp == 1 ? pcol : -1;
        img_.compMap.push_back(m);
      }
      img_.haveCompMap = true;
    } else if (tbox == boxType("cdef")) {
      uint32_t n = b.u16();
      // Each definition is 6 bytes after the 2-byte count; b.ok() is checked first, so dataLen - 2
      // is reached only when the count was present.
      if (!b.ok() || uint64_t(n) * 6 > dataLen - 2) return fail("channel definition box too short for %u entries", n);
      img_.channelDefs.clear();
      for (uint32_t i = 0; i < n; ++i) {
        ChannelDef d;
        d.channel = int(b.u16());
        d.type = int(b.u16());
        d.assoc = int(b.u16());
        img_.channelDefs.push_back(d);
      }
      img_.haveChannelDefs = true;
    } else if (tbox == boxType("jp2c")) {
      // Parsing ends at the codestream box; boxes after it are not read.
      return parseCodestream(dpos, dend, headersOnly);
    }
    pos = dend;
  }
}

// Reads method, precedence and approximation; only method 1 keeps an enumerated colour space.
// Among several colour boxes the one with the higher precedence wins, and the first one on ties.
bool Decoder::parseColourBox(size_t pos, size_t len) {
  Reader b(data_, pos, pos + len);
  int meth = int(b.u8());
  int prec = int(int8_t(b.u8()));
  b.u8();  // approximation
  if (!b.ok()) return fail("colour box of %zu bytes", len);
  if (meth != 1) return true;  // profiles and vendor methods: nothing kept
  uint32_t cs = b.u32();
  if (!b.ok()) return fail("colour box of %zu bytes has no colour space", len);
  if (cs > 24 || cs == 2 || cs == 5 || cs == 6 || cs == 7 || cs == 8 || cs == 10 || cs == 15 || cs == 19) {
    return fail("colour box names colour space %u", cs);
  }
  if (cs == 14 && len != 35 && len != 7) return fail("CIELab colour box of %zu bytes", len);
  if (!img_.haveColour || prec > img_.colourPrec) {
    img_.haveColour = true;
    img_.colourMethod = meth;
    img_.colourPrec = prec;
    img_.colourEnum = int(cs);
  }
  return true;
}

// Layout: a 16-bit entry count, a column count, one depth byte per column (top bit for signed),
// then each entry's values column by column, each in whole bytes. Depths up to 38 bits are read
// and kept in int32.
bool Decoder::parsePaletteBox(size_t pos, size_t len) {
  Reader b(data_, pos, pos + len);
  PaletteInfo& p = img_.palette;
  p.entries = int(b.u16());
  p.columns = int(b.u8());
  if (!b.ok() || p.entries < 1 || p.entries > 1024 || p.columns < 1) {
    return fail("palette box with %d entries and %d columns", p.entries, p.columns);
  }
  p.depth.resize(size_t(p.columns));
  p.isSigned.resize(size_t(p.columns));
  size_t rowBytes = 0;
  for (int c = 0; c < p.columns; ++c) {
    uint32_t d = b.u8();
    p.depth[size_t(c)] = uint8_t((d & 0x7F) + 1);
    p.isSigned[size_t(c)] = uint8_t(d >> 7);
    if ((d & 0x7F) + 1 > 38) return fail("palette column %d has %u bits", c, (d & 0x7F) + 1);
    // Bytes per value in this column; e.g. a depth of 12 takes (11 + 8) / 8 = 2 bytes.
    rowBytes += ((d & 0x7F) + 8) / 8;
  }
  // b.ok() is tested first, so the subtraction is reached only when every header byte was present.
  if (!b.ok() || uint64_t(rowBytes) * uint64_t(p.entries) > len - 3 - size_t(p.columns)) {
    return fail("palette box of %zu bytes too short for %d entries", len, p.entries);
  }
  p.values.resize(size_t(p.entries) * size_t(p.columns));
  for (int e = 0; e < p.entries; ++e) {
    for (int c = 0; c < p.columns; ++c) {
      int bits = p.depth[size_t(c)];
      int bytes = (bits + 7) / 8;
      uint64_t v = 0;
      for (int k = 0; k < bytes; ++k) v = v << 8 | b.u8();
      int64_t sv = int64_t(v & ((uint64_t(1) << bits) - 1));
      // Sign extension: e.g. a signed 8-bit 0xF0 becomes -16.
      if (p.isSigned[size_t(c)] && (sv >> (bits - 1)) & 1) sv -= int64_t(1) << bits;
      // Values beyond 32 bits are kept by their top bits.
      if (bits > 31) sv >>= bits - 31;
      p.values[size_t(e) * size_t(p.columns) + size_t(c)] = int32_t(sv);
    }
  }
  // Depths above 31 are recorded as 31, matching the values shifted above, so channel precisions
  // stay within int32.
  for (int c = 0; c < p.columns; ++c) p.depth[size_t(c)] = uint8_t(std::min<int>(p.depth[size_t(c)], 31));
  img_.havePalette = true;
  return true;
}

// ---- Main header ----

bool Decoder::parseCodestream(size_t start, size_t end, bool headersOnly) {
  // Reads the main header up to the first SOT, then, for a full decode, every tile-part in file
  // order, and last reconstructs each tile that was set up. A header-only pass stops at the first
  // SOT, before any deferred unsupported feature is reported, so such images still report their
  // headers.
  csStart_ = start;
  csEnd_ = end;
  Reader r(data_, start, end);
  if (r.u16() != 0xFF00u + SOC) return fail("codestream does not start with SOC");
  std::string deferred;  // an unsupported feature, reported when decoding
  for (;;) {
    size_t markerPos = r.pos();
    int m = r.nextMarker();
    if (m < 0) return fail("main header ends before the first tile-part");
    if (m == SOT) {
      if (!img_.haveSiz || !img_.haveCod || !img_.haveQcd) {
        return fail("tile-part before %s", !img_.haveSiz ? "SIZ" : !img_.haveCod ? "COD" : "QCD");
      }
      firstSot_ = r.pos() - 2;
      break;
    }
    // Markers 0xFF30 to 0xFF3F and the delimiting markers carry no segment length, so nothing
    // follows them to skip.
    if ((m >= 0x30 && m <= 0x3F) || m == SOC || m == EPH || m == SOD || m == EOC) {
      if (m == EOC) return fail("EOC in the main header");
      continue;
    }
    uint32_t segLen = r.u16();
    // segLen counts its own 2 bytes; a segment that runs past the codestream fails.
    if (!r.ok() || segLen < 2 || !r.has(segLen - 2)) {
      return fail("marker 0xFF%02X at %zu has segment length %u", m, markerPos, segLen);
    }
    size_t segEnd = r.pos() + segLen - 2;
    Reader s(data_, r.pos(), segEnd);
    // SIZ must come first: every other segment depends on the component count it sets.
    if (m != SIZ && !img_.haveSiz) return fail("marker 0xFF%02X before SIZ", m);
    bool ok = true;
    switch (m) {
      case SIZ:
        if (img_.haveSiz) return fail("second SIZ");
        ok = readSiz(s, segEnd);
        break;
      case COD: ok = readCod(s, segEnd, nullptr); break;
      case COC: ok = readCoc(s, segEnd, nullptr); break;
      case QCD: ok = readQcd(s, segEnd, nullptr, false); break;
      case QCC: ok = readQcd(s, segEnd, nullptr, true); break;
      case RGN: {
        std::fputs("RGN\n", stderr);
        // A zero shift changes nothing; any other needs the region scaling.
        uint32_t shift = data_[segEnd - 1];
        if (shift != 0 && deferred.empty()) deferred = "a region of interest";
        break;
      }
      case POC:
        std::fputs("POC\n", stderr);
        if (deferred.empty()) deferred = "progression order changes";
        break;
      case PPM:
        std::fputs("PPM\n", stderr);
        if (deferred.empty()) deferred = "packed packet headers";
        break;
      default: break;  // TLM, PLM, CRG, COM and others
    }
    if (!ok) return false;
    // Segments that are ignored or read only in part are skipped whole by their length.
    r.seek(segEnd);
  }
  if (headersOnly) return true;
  if (!deferred.empty()) return unsupported(deferred.c_str());

  // Tile-parts until EOC, the end of the data, or a tile-part that runs to the end.
  size_t pos = firstSot_;
  for (;;) {
    bool last = false;
    Reader t(data_, pos, csEnd_);
    if (!readTilePart(t, pos, csEnd_, &last)) return false;
    pos = t.pos();
    // Fewer than 2 bytes left cannot hold another marker, so the loop ends there just as at EOC.
    if (last || csEnd_ - pos < 2) break;
    if (data_[pos] != 0xFF) return fail("no marker after the tile-part ending at %zu", pos);
    if (data_[pos + 1] == EOC) break;
    if (data_[pos + 1] != SOT) return fail("marker 0xFF%02X where SOT or EOC belongs", data_[pos + 1]);
  }
  // Reconstruction waits for all tile-parts, since a tile's packets may be spread over several of
  // them; tiles never set up stay undecoded.
  for (size_t i = 0; i < img_.tiles.size(); ++i) {
    Tile& tile = img_.tiles[i];
    if (tile.setUp && !reconstructTile(tile)) return false;
  }
  return true;
}

// Reads the canvas: the image area from (xosiz, yosiz) to (xsiz, ysiz) and a tile grid anchored at
// (xtosiz, ytosiz) with tiles xtsiz by ytsiz. Then reads one sign-and-precision byte and two
// subsampling bytes per component, and sizes the main-header defaults and the tile array from the
// count.
bool Decoder::readSiz(Reader& s, size_t segEnd) {
  s.u16();  // capabilities
  img_.xsiz = s.u32();
  img_.ysiz = s.u32();
  img_.xosiz = s.u32();
  img_.yosiz = s.u32();
  img_.xtsiz = s.u32();
  img_.ytsiz = s.u32();
  img_.xtosiz = s.u32();
  img_.ytosiz = s.u32();
  uint32_t csiz = s.u16();
  if (!s.ok()) return fail("SIZ segment too short");
  if (csiz < 1 || csiz > 16384) return fail("SIZ has %u components", csiz);
  if (!s.has(size_t(csiz) * 3)) return fail("SIZ segment too short for %u components", csiz);
  if (img_.haveImageHeader && int(csiz) != img_.ihdrComponents) {
    return fail("SIZ has %u components, the image header %d", csiz, img_.ihdrComponents);
  }
  if (img_.xsiz <= img_.xosiz || img_.ysiz <= img_.yosiz) {
    return fail("empty image area %u..%u x %u..%u", img_.xosiz, img_.xsiz, img_.yosiz, img_.ysiz);
  }
  if (img_.xtsiz == 0 || img_.ytsiz == 0) return fail("tile size %u x %u", img_.xtsiz, img_.ytsiz);
  // The first tile must cover the image origin; e.g. tile origin 0, tile width 100 and image
  // origin 150 fail, because the first tile ends at 100.
  if (img_.xtosiz > img_.xosiz || img_.ytosiz > img_.yosiz ||
      uint64_t(img_.xtosiz) + img_.xtsiz <= img_.xosiz || uint64_t(img_.ytosiz) + img_.ytsiz <= img_.yosiz) {
    return fail("first tile at %u,%u misses the image origin %u,%u", img_.xtosiz, img_.ytosiz, img_.xosiz,
                img_.yosiz);
  }
  // Tile columns from the tile origin to the right edge, rounded up; e.g. xsiz 1000, xtosiz 0 and
  // xtsiz 256 give 4 columns.
  uint64_t cols = (uint64_t(img_.xsiz) - img_.xtosiz + img_.xtsiz - 1) / img_.xtsiz;
  uint64_t rows = (uint64_t(img_.ysiz) - img_.ytosiz + img_.ytsiz - 1) / img_.ytsiz;
  if (cols * rows > 65535) return fail("%llu x %llu tiles", (unsigned long long)cols, (unsigned long long)rows);
  img_.tileCols = int(cols);
  img_.tileRows = int(rows);
  img_.ncomps = int(csiz);
  img_.comps.resize(csiz);
  for (uint32_t c = 0; c < csiz; ++c) {
    uint32_t ssiz = s.u8();
    ComponentInfo& ci = img_.comps[c];
    ci.isSigned = (ssiz & 0x80) != 0;
    // Precision is the low 7 bits plus one, e.g. 7 gives 8 bits; the top bit marks signed samples.
    ci.precision = int(ssiz & 0x7F) + 1;
    ci.dx = int(s.u8());
    ci.dy = int(s.u8());
    if (ci.precision > 38) return fail("component %u has precision %d", c, ci.precision);
    if (ci.dx == 0 || ci.dy == 0) return fail("component %u has subsampling %d x %d", c, ci.dx, ci.dy);
  }
  img_.mainCs.assign(csiz, CodingStyle());
  img_.mainQ.assign(csiz, Quantisation());
  img_.mainCoc.assign(csiz, false);
  img_.mainQcc.assign(csiz, false);
  img_.tiles.resize(size_t(cols * rows));
  img_.haveSiz = true;
  (void)segEnd;
  return true;
}

// Shared tail of COD and COC: level count, code-block size exponents, style flags and wavelet,
// then one precinct byte per resolution when user precincts are flagged. Stored exponents are 2
// above the coded ones, e.g. coded 4 and 4 give 64 x 64 blocks.
bool Decoder::readCodingStyleBody(Reader& s, size_t segEnd, bool userPrecincts, CodingStyle& cs) {
  uint32_t levels = s.u8();
  uint32_t xcb = s.u8(), ycb = s.u8();
  uint32_t style = s.u8();
  uint32_t wavelet = s.u8();
  if (!s.ok()) return fail("coding style segment too short");
  if (levels > kMaxLevels) return fail("%u decomposition levels", levels);
  if (xcb > 8 || ycb > 8 || xcb + ycb > 8) return fail("code-block exponents %u, %u", xcb + 2, ycb + 2);
  if (wavelet > 1) return fail("wavelet %u", wavelet);
  cs.levels = uint8_t(levels);
  cs.xcb = uint8_t(xcb + 2);
  cs.ycb = uint8_t(ycb + 2);
  cs.cbStyle = uint8_t(style);
  cs.wavelet = uint8_t(wavelet);
  for (uint32_t r = 0; r <= levels; ++r) {
    uint32_t pp = userPrecincts ? s.u8() : 0xFF;
    if (!s.ok()) return fail("coding style segment too short for %u precinct sizes", levels + 1);
    // Without user precincts every resolution gets exponent 15 both ways; a precinct byte holds
    // the width exponent in its low 4 bits and the height in its high 4.
    cs.precW[r] = uint8_t(userPrecincts ? (pp & 0xF) : 15);
    cs.precH[r] = uint8_t(userPrecincts ? (pp >> 4) : 15);
  }
  cs.scod = uint8_t(userPrecincts ? 1 : 0);
  (void)segEnd;
  return true;
}

// Runs at a tile's first tile-part: counts its components against maxTileComponents and copies the
// main header's settings, which the tile-part's own segments may then override.
bool Decoder::startTile(Tile& t) {
  if (t.started) return true;
  tileComps_ += img_.ncomps;
  if (tileComps_ > limits_.maxTileComponents) {
    return fail("tiles with data hold more than %lld components", (long long)limits_.maxTileComponents);
  }
  t.started = true;
  t.progression = img_.progression;
  t.layers = img_.layers;
  t.mct = img_.mct;
  t.comps.resize(size_t(img_.ncomps));
  for (int c = 0; c < img_.ncomps; ++c) {
    t.comps[size_t(c)].cs = img_.mainCs[size_t(c)];
    t.comps[size_t(c)].q = img_.mainQ[size_t(c)];
  }
  return true;
}

// A COD applies to every component that has no COC at the same level (main header or this tile),
// so a COC keeps its settings whether it comes before or after the COD.
bool Decoder::readCod(Reader& s, size_t segEnd, Tile* tile) {
  uint32_t scod = s.u8();
  uint32_t prog = s.u8();
  uint32_t layers = s.u16();
  uint32_t mct = s.u8();
  if (!s.ok()) return fail("COD segment too short");
  if (prog > 4) return fail("progression order %u", prog);
  if (layers == 0) return fail("COD with 0 layers");
  if (mct > 1) return fail("component transform %u", mct);
  CodingStyle cs;
  if (!readCodingStyleBody(s, segEnd, scod & 1, cs)) return false;
  if (tile) {
    tile->progression = uint8_t(prog);
    tile->layers = uint16_t(layers);
    tile->mct = uint8_t(mct);
    for (TileComponent& tc : tile->comps) {
      if (!tc.tileCoc) tc.cs = cs;
    }
  } else {
    img_.progression = uint8_t(prog);
    img_.layers = uint16_t(layers);
    img_.mct = uint8_t(mct);
    for (int c = 0; c < img_.ncomps; ++c) {
      if (!img_.mainCoc[size_t(c)]) img_.mainCs[size_t(c)] = cs;
    }
    img_.haveCod = true;
  }
  return true;
}

bool Decoder::readCoc(Reader& s, size_t segEnd, Tile* tile) {
  // The component index is one byte when there are fewer than 257 components, two otherwise.
  uint32_t c = img_.ncomps < 257 ? s.u8() : s.u16();
  uint32_t scoc = s.u8();
  if (!s.ok()) return fail("COC segment too short");
  if (c >= uint32_t(img_.ncomps)) return fail("COC for component %u of %d", c, img_.ncomps);
  CodingStyle cs;
  if (!readCodingStyleBody(s, segEnd, scoc & 1, cs)) return false;
  if (tile) {
    tile->comps[c].cs = cs;
    tile->comps[c].tileCoc = true;
  } else {
    img_.mainCs[c] = cs;
    img_.mainCoc[c] = true;
  }
  return true;
}

// Style 0 has one exponent byte per band, style 1 a single 16-bit value from which the bands are
// derived, style 2 one 16-bit value per band. The count comes from the segment length; 97 = 3 * 32
// + 1 is the most bands 32 levels have.
bool Decoder::readQcd(Reader& s, size_t segEnd, Tile* tile, bool component) {
  uint32_t c = 0;
  if (component) {
    c = img_.ncomps < 257 ? s.u8() : s.u16();
    if (!s.ok()) return fail("QCC segment too short");
    if (c >= uint32_t(img_.ncomps)) return fail("QCC for component %u of %d", c, img_.ncomps);
  }
  uint32_t sq = s.u8();
  if (!s.ok()) return fail("quantisation segment too short");
  Quantisation q;
  // The low 5 bits give the style, the top 3 the guard bits.
  q.style = uint8_t(sq & 0x1F);
  q.guard = uint8_t(sq >> 5);
  size_t left = segEnd - s.pos();
  if (q.style == 0) {
    if (left < 1 || left > 97) return fail("%zu quantisation exponents", left);
    q.count = int(left);
    for (int i = 0; i < q.count; ++i) q.steps[i] = uint16_t(s.u8());
  } else if (q.style == 1 || q.style == 2) {
    size_t n = q.style == 1 ? 1 : left / 2;
    if (n < 1 || n > 97 || left < n * 2) return fail("quantisation segment with %zu bytes of step sizes", left);
    q.count = int(n);
    for (int i = 0; i < q.count; ++i) q.steps[i] = uint16_t(s.u16());
  } else {
    return fail("quantisation style %u", q.style);
  }
  // As with COD and COC, a QCC overrides a QCD at the same level in either order.
  if (tile) {
    if (component) {
      tile->comps[c].q = q;
      tile->comps[c].tileQcc = true;
    } else {
      for (TileComponent& tc : tile->comps) {
        if (!tc.tileQcc) tc.q = q;
      }
    }
  } else if (component) {
    img_.mainQ[c] = q;
    img_.mainQcc[c] = true;
  } else {
    for (int k = 0; k < img_.ncomps; ++k) {
      if (!img_.mainQcc[size_t(k)]) img_.mainQ[size_t(k)] = q;
    }
    img_.haveQcd = true;
  }
  return true;
}

// ---- Tile-parts ----

bool Decoder::readTilePart(Reader& r, size_t sotPos, size_t csEnd, bool* last) {
  r.seek(sotPos + 2);
  uint32_t lsot = r.u16();
  uint32_t isot = r.u16();
  uint32_t psot = r.u32();
  uint32_t tpsot = r.u8();
  r.u8();  // tile-part count
  if (!r.ok() || lsot != 10) return fail("SOT at %zu is damaged", sotPos);
  if (isot >= img_.tiles.size()) return fail("tile-part for tile %u of %zu", isot, img_.tiles.size());
  (void)tpsot;
  size_t tpEnd;
  if (psot == 0) {
    // Runs to the end of the codestream, and is the last one.
    tpEnd = csEnd;
    // A trailing EOC is left out of the packet data.
    if (tpEnd - sotPos >= 2 && data_[tpEnd - 2] == 0xFF && data_[tpEnd - 1] == EOC) tpEnd -= 2;
    *last = true;
  } else {
    // 14 bytes are the 12 of the SOT marker and segment plus the 2-byte SOD, the least a tile-part
    // holds.
    if (psot < 14) return fail("tile-part at %zu has length %u", sotPos, psot);
    if (psot > csEnd - sotPos) {
      tpEnd = csEnd;  // cut off: read what is there
      *last = true;
    } else {
      tpEnd = sotPos + psot;
    }
  }
  Tile& tile = img_.tiles[isot];
  if (!startTile(tile)) return false;
  Reader h(data_, r.pos(), tpEnd);
  for (;;) {
    int m = h.nextMarker();
    if (m < 0) return fail("tile-part of tile %u has no SOD", isot);
    if (m == SOD) break;
    uint32_t segLen = h.u16();
    if (!h.ok() || segLen < 2 || !h.has(segLen - 2)) {
      return fail("tile-part marker 0xFF%02X has segment length %u", m, segLen);
    }
    size_t segEnd = h.pos() + segLen - 2;
    Reader s(data_, h.pos(), segEnd);
    bool ok = true;
    // Coding parameters may only change before the tile's data begins.
    bool early = !tile.setUp;
    switch (m) {
      case COD: ok = !early || readCod(s, segEnd, &tile); break;
      case COC: ok = !early || readCoc(s, segEnd, &tile); break;
      case QCD: ok = !early || readQcd(s, segEnd, &tile, false); break;
      case QCC: ok = !early || readQcd(s, segEnd, &tile, true); break;
      case RGN:
        std::fputs("RGN\n", stderr);
        if (data_[segEnd - 1] != 0) return unsupported("a region of interest");
        break;
      case POC:
        std::fputs("POC\n", stderr);
        return unsupported("progression order changes");
      case PPT:
        std::fputs("PPT\n", stderr);
        return unsupported("packed packet headers");
      default: break;
    }
    if (!ok) return false;
    h.seek(segEnd);
  }
  // Set up once, at the first tile-part, after that tile-part's segments have been applied.
  if (!tile.setUp && !setUpTile(tile, int(isot))) return false;
  // The tile's packet loop and code-block state persist between calls, so packets continue where
  // the previous tile-part stopped.
  if (!readPackets(tile, h.pos(), tpEnd)) return false;
  r.seek(tpEnd);
  return true;
}

// Derives the tile's canvas rectangle and, per component, the tile-component, resolution, sub-band
// and code-block rectangles and each band's bit-plane count. Samples and code-blocks are counted
// against the limits as they are laid out. Code-block style options and several precincts per
// resolution are refused here.
bool Decoder::setUpTile(Tile& t, int index) {
  int col = index % img_.tileCols, row = index / img_.tileCols;
  int64_t tx0 = int64_t(img_.xtosiz) + int64_t(col) * img_.xtsiz;
  int64_t ty0 = int64_t(img_.ytosiz) + int64_t(row) * img_.ytsiz;
  t.x0 = int32_t(std::max<int64_t>(tx0, img_.xosiz));
  t.y0 = int32_t(std::max<int64_t>(ty0, img_.yosiz));
  t.x1 = int32_t(std::min<int64_t>(tx0 + img_.xtsiz, img_.xsiz));
  t.y1 = int32_t(std::min<int64_t>(ty0 + img_.ytsiz, img_.ysiz));
  // The canvas runs up to 2^32 - 1; coordinates are kept as unsigned values
  // in 32-bit fields, so work in 64 bits here.
  int64_t ux0 = std::max<int64_t>(tx0, img_.xosiz), uy0 = std::max<int64_t>(ty0, img_.yosiz);
  int64_t ux1 = std::min<int64_t>(tx0 + img_.xtsiz, img_.xsiz), uy1 = std::min<int64_t>(ty0 + img_.ytsiz, img_.ysiz);
  if (ux1 > INT32_MAX || uy1 > INT32_MAX) return fail("tile %d lies beyond 2^31 on the canvas", index);
  t.maxLevels = 0;
  for (int c = 0; c < img_.ncomps; ++c) {
    TileComponent& tc = t.comps[size_t(c)];
    const ComponentInfo& ci = img_.comps[size_t(c)];
    const CodingStyle& cs = tc.cs;
    if (cs.cbStyle != 0) {
      char what[64];
      std::snprintf(what, sizeof what, "code-block style options 0x%02X", cs.cbStyle);
      return unsupported(what);
    }
    // A component subsampled by dx covers ceil(ux0/dx) up to ceil(ux1/dx); e.g. a tile from 0 to
    // 101 with dx 2 gives columns 0 to 51.
    tc.x0 = int32_t(ceilDiv(ux0, ci.dx));
    tc.y0 = int32_t(ceilDiv(uy0, ci.dy));
    tc.x1 = int32_t(ceilDiv(ux1, ci.dx));
    tc.y1 = int32_t(ceilDiv(uy1, ci.dy));
    samples_ += int64_t(tc.width()) * tc.height();
    if (samples_ > limits_.maxSamples) {
      return fail("image needs more than %lld samples", (long long)limits_.maxSamples);
    }
    int nl = cs.levels;
    t.maxLevels = std::max(t.maxLevels, nl);
    const Quantisation& q = tc.q;
    if (q.count == 0) return fail("component %d has no quantisation", c);
    if (q.style != 1 && q.count < 3 * nl + 1) {
      return fail("component %d has %d step sizes for %d levels", c, q.count, nl);
    }
    tc.res.resize(size_t(nl) + 1);
    for (int r = 0; r <= nl; ++r) {
      Resolution& res = tc.res[size_t(r)];
      // Resolution r is the tile-component reduced by 2^(levels - r); e.g. width 100 from 0 with 2
      // levels gives widths 25, 50 and 100 for r = 0, 1 and 2.
      int64_t scale = int64_t(1) << (nl - r);
      res.x0 = int32_t(ceilDiv(tc.x0, scale));
      res.y0 = int32_t(ceilDiv(tc.y0, scale));
      res.x1 = int32_t(ceilDiv(tc.x1, scale));
      res.y1 = int32_t(ceilDiv(tc.y1, scale));
      int ppx = cs.precW[r], ppy = cs.precH[r];
      if (res.x1 > res.x0 && res.y1 > res.y0) {
        // Counts precincts across and down; e.g. exponent 15 over a resolution from 0 to 1000
        // gives 1.
        int64_t px = ceilDiv(res.x1, int64_t(1) << ppx) - floorDiv(res.x0, int64_t(1) << ppx);
        int64_t py = ceilDiv(res.y1, int64_t(1) << ppy) - floorDiv(res.y0, int64_t(1) << ppy);
        if (px > 1 || py > 1) return unsupported("several precincts per resolution");
      }
      // Code-blocks never exceed a precinct, and above resolution 0 each band is half the
      // precinct's size, hence ppx - 1; e.g. precinct exponent 5 at r > 0 shrinks 64-wide blocks
      // to 16.
      int cbw = std::max(0, std::min<int>(cs.xcb, r > 0 ? ppx - 1 : ppx));
      int cbh = std::max(0, std::min<int>(cs.ycb, r > 0 ? ppy - 1 : ppy));
      res.bandCount = r == 0 ? 1 : 3;
      for (int b = 0; b < res.bandCount; ++b) {
        Subband& band = res.bands[b];
        band.orient = uint8_t(r == 0 ? 0 : b + 1);
        // nb is the decomposition level the band comes from. High-pass directions shift the origin
        // by half that level's scale: orient bit 0 in x, bit 1 in y.
        int nb = r == 0 ? nl : nl - r + 1;
        int64_t s = int64_t(1) << nb;
        int64_t xo = (band.orient & 1) ? s / 2 : 0;
        int64_t yo = (band.orient & 2) ? s / 2 : 0;
        band.x0 = int32_t(ceilDiv(tc.x0 - xo, s));
        band.y0 = int32_t(ceilDiv(tc.y0 - yo, s));
        band.x1 = int32_t(ceilDiv(tc.x1 - xo, s));
        band.y1 = int32_t(ceilDiv(tc.y1 - yo, s));
        band.cbw = uint8_t(cbw);
        band.cbh = uint8_t(cbh);
        // Quantisation value and magnitude bit-planes of the band.
        band.stepIndex = r == 0 ? 0 : 3 * (r - 1) + b + 1;
        int eps;
        if (q.style == 0) {
          eps = q.steps[band.stepIndex] >> 3;
        } else if (q.style == 1) {
          // Style 1 derives each band's exponent from the single value; e.g. exponent 10 with 5
          // levels gives 10 for the LL band (nb 5) and 6 for the finest bands (nb 1).
          eps = (q.steps[0] >> 11) - nl + nb;
          band.stepIndex = 0;
        } else {
          eps = q.steps[band.stepIndex] >> 11;
        }
        // The most magnitude bit-planes a coefficient of this band can have: guard bits plus
        // exponent minus one.
        band.magBits = q.guard + eps - 1;
        if (band.x1 <= band.x0 || band.y1 <= band.y0) {
          band.cbCols = band.cbRows = 0;
          band.blocks.clear();
          continue;
        }
        // The code-block grid is anchored at multiples of the block size, and edge blocks are
        // clipped to the band. E.g. a band from 10 to 100 with 32-wide blocks gives grid columns 0
        // to 3 and a first block from 10 to 32.
        band.cbX0 = int32_t(floorDiv(band.x0, int64_t(1) << cbw));
        band.cbY0 = int32_t(floorDiv(band.y0, int64_t(1) << cbh));
        band.cbCols = int32_t(ceilDiv(band.x1, int64_t(1) << cbw) - band.cbX0);
        band.cbRows = int32_t(ceilDiv(band.y1, int64_t(1) << cbh) - band.cbY0);
        codeBlocks_ += int64_t(band.cbCols) * band.cbRows;
        if (codeBlocks_ > limits_.maxCodeBlocks) {
          return fail("image has more than %lld code-blocks", (long long)limits_.maxCodeBlocks);
        }
        band.inclusion.init(band.cbCols, band.cbRows);
        band.zeroPlanes.init(band.cbCols, band.cbRows);
        band.blocks.resize(size_t(band.cbCols) * size_t(band.cbRows));
        for (int j = 0; j < band.cbRows; ++j) {
          for (int i = 0; i < band.cbCols; ++i) {
            CodeBlock& cb = band.blocks[size_t(j) * size_t(band.cbCols) + size_t(i)];
            int64_t cx0 = int64_t(band.cbX0 + i) << cbw, cy0 = int64_t(band.cbY0 + j) << cbh;
            cb.x0 = int32_t(std::max<int64_t>(cx0, band.x0));
            cb.y0 = int32_t(std::max<int64_t>(cy0, band.y0));
            cb.x1 = int32_t(std::min<int64_t>(cx0 + (int64_t(1) << cbw), band.x1));
            cb.y1 = int32_t(std::min<int64_t>(cy0 + (int64_t(1) << cbh), band.y1));
          }
        }
      }
    }
  }
  t.setUp = true;
  return true;
}

// ---- Packets ----

bool Decoder::nextPacket(Tile& t, int* layer, int* res, int* comp) {
  // Loop nesting, outermost first: 0 layer, 1 resolution, 2 component.
  static const int kNest[5][3] = {
      {0, 1, 2},  // layer-resolution-component-position
      {1, 0, 2},  // resolution-layer-component-position
      {1, 2, 0},  // resolution-position-component-layer
      {2, 1, 0},  // position-component-resolution-layer (one precinct)
      {2, 1, 0},  // component-position-resolution-layer
  };
  // t.loop is an odometer of the three nested loops, outermost first; it is kept in the tile so
  // packets resume across tile-parts.
  const int* nest = kNest[t.progression];
  int size[3] = {t.layers, t.maxLevels + 1, img_.ncomps};
  while (!t.packetsDone) {
    int v[3];
    // The position is read before advancing, so the current packet is returned and the loop
    // already points at the next one.
    for (int k = 0; k < 3; ++k) v[nest[k]] = t.loop[k];
    // Advance, innermost first.
    int k = 2;
    for (; k >= 0; --k) {
      if (++t.loop[k] < size[nest[k]]) break;
      t.loop[k] = 0;
    }
    // Wrapping the outermost loop ends the tile's packets after this one.
    if (k < 0) t.packetsDone = true;
    // A component has no packets at resolutions it lacks, nor at empty
    // ones (they have no precinct).
    const TileComponent& tc = t.comps[size_t(v[2])];
    if (v[1] <= tc.cs.levels && tc.res[size_t(v[1])].x1 > tc.res[size_t(v[1])].x0 &&
        tc.res[size_t(v[1])].y1 > tc.res[size_t(v[1])].y0) {
      *layer = v[0];
      *res = v[1];
      *comp = v[2];
      return true;
    }
  }
  return false;
}

// Reads packets until the tile-part's data ends, the tile's packet sequence ends or a packet runs
// out of data. A cut-off packet stops the tile there without an error.
bool Decoder::readPackets(Tile& t, size_t pos, size_t end) {
  int layer, res, comp;
  while (pos < end && nextPacket(t, &layer, &res, &comp)) {
    bool ranOut = false;
    if (!readPacket(t, layer, res, comp, &pos, end, &ranOut)) return false;
    if (ranOut) break;
  }
  return true;
}

// A zero first bit marks an empty packet. Otherwise, for each code-block of each band, the header
// gives inclusion, the zero bit-planes at first inclusion, the pass count, length-indicator
// increments and the data length. The data follows the header in the same block order.
bool Decoder::readPacket(Tile& t, int layer, int r, int c, size_t* posp, size_t end, bool* ranOut) {
  size_t pos = *posp;
  // An optional SOP marker segment, 6 bytes long, is skipped.
  if (end - pos >= 6 && data_[pos] == 0xFF && data_[pos + 1] == SOP) pos += 6;
  BitReader br{data_, pos, end};
  Resolution& res = t.comps[size_t(c)].res[size_t(r)];
  // included_ is reused across packets so its storage is allocated only once.
  std::vector<Included>& included = included_;
  included.clear();
  if (br.bit()) {
    for (int b = 0; b < res.bandCount; ++b) {
      Subband& band = res.bands[b];
      for (int j = 0; j < band.cbRows; ++j) {
        for (int i = 0; i < band.cbCols; ++i) {
          CodeBlock& cb = band.blocks[size_t(j) * size_t(band.cbCols) + size_t(i)];
          if (cb.x1 <= cb.x0 || cb.y1 <= cb.y0) continue;
          bool in;
          if (!cb.seen) {
            in = br.tagTree(band.inclusion, i, j, layer + 1, nullptr);
          } else {
            in = br.bit() != 0;
          }
          // The header ran out: this packet is dropped, and data from earlier packets is kept.
          if (br.ranOut) return *ranOut = true, true;
          if (!in) continue;
          if (!cb.seen) {
            int32_t zb = 0;
            // Zero bit-planes: unbounded, but a real value stays below 76.
            if (!br.tagTree(band.zeroPlanes, i, j, 76, &zb)) {
              if (br.ranOut) return *ranOut = true, true;
              return fail("code-block with more than 75 zero bit-planes");
            }
            cb.zeroPlanes = uint8_t(zb);
          }
          int passes;
          // Pass counts use a variable-length code: 0 gives 1, 10 gives 2, 11 plus two bits 0 to 2
          // gives 3 to 5, then five bits give 6 to 36, and five ones add seven bits for 37 to 164.
          if (!br.bit()) {
            passes = 1;
          } else if (!br.bit()) {
            passes = 2;
          } else {
            uint32_t v = br.get(2);
            if (v < 3) {
              passes = 3 + int(v);
            } else {
              v = br.get(5);
              passes = v < 31 ? 6 + int(v) : 37 + int(br.get(7));
            }
          }
          // Each 1 bit raises the block's length indicator for good. The length then takes lblock
          // + floorLog2(passes) bits, e.g. lblock 3 and 5 passes read 5 bits.
          while (br.bit()) {
            if (++cb.lblock > 32) return fail("code-block length indicator above 32 bits");
          }
          int bits = cb.lblock + floorLog2(unsigned(passes));
          if (bits > 32) return fail("code-block length of %d bits", bits);
          uint32_t length = br.get(bits);
          if (br.ranOut) return *ranOut = true, true;
          cb.seen = true;
          included.push_back({&cb, passes, length});
        }
      }
    }
  }
  if (br.ranOut) return *ranOut = true, true;
  br.align();
  pos = br.pos;
  // An optional EPH marker after the header is skipped.
  if (end - pos >= 2 && data_[pos] == 0xFF && data_[pos + 1] == EPH) pos += 2;
  for (Included& in : included) {
    // Block data is taken in header order. A length past the tile-part's end is cut short and
    // marks the packet as run out; the pass count stops at 0xFFFF.
    uint32_t avail = uint32_t(std::min<size_t>(end - pos, UINT32_MAX));
    uint32_t len = std::min(in.length, avail);
    if (len > 0) in.cb->segments.push_back({uint32_t(pos), len});
    in.cb->passes = uint16_t(std::min(in.cb->passes + in.passes, 0xFFFF));
    pos += len;
    if (len < in.length) *ranOut = true;
  }
  *posp = pos;
  return true;
}

// ---- Reconstruction ----

bool Decoder::reconstructTile(Tile& t) {
  Tier1Scratch scratch;
  for (int c = 0; c < img_.ncomps; ++c) {
    TileComponent& tc = t.comps[size_t(c)];
    const ComponentInfo& ci = img_.comps[size_t(c)];
    size_t n = size_t(tc.width()) * size_t(tc.height());
    bool reversible = tc.cs.wavelet == 1;
    if (reversible) {
      tc.samples.allocZeroed(n);
    } else {
      tc.fsamples.allocZeroed(n);
    }
    int nl = tc.cs.levels;
    for (int r = 0; r <= nl; ++r) {
      Resolution& res = tc.res[size_t(r)];
      int32_t lw = 0, lh = 0;
      if (r > 0) {
        // Each band of resolution r sits beside the previous resolution's image in the plane:
        // bands high-pass in x start lw columns in, bands high-pass in y start lh rows down.
        lw = tc.res[size_t(r) - 1].x1 - tc.res[size_t(r) - 1].x0;
        lh = tc.res[size_t(r) - 1].y1 - tc.res[size_t(r) - 1].y0;
      }
      for (int b = 0; b < res.bandCount; ++b) {
        Subband& band = res.bands[b];
        BandPlacement place;
        place.offsetX = (band.orient & 1) ? lw : 0;
        place.offsetY = (band.orient & 2) ? lh : 0;
        static const int kGain[4] = {0, 1, 1, 2};
        const Quantisation& q = tc.q;
        uint16_t step = q.steps[band.stepIndex];
        place.quantised = q.style != 0;
        if (place.quantised) {
          // Quantised bands start their shift from the component precision plus the band's gain (0
          // for LL, 1 for the two single high-pass bands, 2 for the band high-pass both ways). The
          // step's 11-bit mantissa gives the factor 1 + m/2048. Unquantised bands use the exponent
          // alone.
          place.shiftBase = q.guard + ci.precision + kGain[band.orient] - 1;
          place.stepFactor = 1.0f + float(step & 0x7FF) / 2048.0f;
        } else {
          place.shiftBase = q.guard + (step >> 3) - 1;
          place.stepFactor = 1.0f;
        }
        for (CodeBlock& cb : band.blocks) {
          if (!cb.segments.empty() && cb.passes > 0) decodeCodeBlock(data_, cb, band, place, tc, scratch);
          // Segments, code-blocks and tag trees are freed as soon as they are used, leaving only
          // the sample planes in memory.
          std::vector<Segment>().swap(cb.segments);
        }
        std::vector<CodeBlock>().swap(band.blocks);
        band.inclusion = TagTree();
        band.zeroPlanes = TagTree();
      }
    }
    inverseWavelet(tc);
  }
  const char* why = nullptr;
  if (!finishTile(t, img_, &why)) return fail("%s", why);
  t.decoded = true;
  return true;
}

}  // namespace jpx
