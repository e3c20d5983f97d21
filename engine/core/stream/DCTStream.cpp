#include "engine/core/stream/DCTStream.h"

#include <cstring>
#include <typeinfo>

#include "engine/core/stream/DCTKernels.h"
#include "engine/core/stream/FilterChain.h"
#include "engine/core/base/GMem.h"
#include "engine/core/base/GString.h"

namespace {

// Natural (row-major) index of the k-th coefficient in zig-zag order.
constexpr uint8_t zigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// Paired-layout position of the k-th coefficient in zig-zag order.
struct PairOrder {
  uint8_t pos[64];
  constexpr PairOrder() : pos() {
    for (int k = 0; k < 64; ++k) pos[k] = uint8_t(dct::pairPos(zigzag[k] / 8, zigzag[k] % 8));
  }
};
constexpr PairOrder pairOrder;

inline int16_t dequant(int v, int q) {
  int p = v * q;
  return int16_t(p < -dct::maxCoef ? -dct::maxCoef : (p > dct::maxCoef ? dct::maxCoef : p));
}

inline int16_t clamp16(int v) { return int16_t(v < -32768 ? -32768 : (v > 32767 ? 32767 : v)); }
inline uint8_t clip255(int v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

}  // namespace

DCTStream::DCTStream(Stream* source, int colorTransform)
    : FilterStream(source), colorTransformParam_(colorTransform) {
  // Inline image data sits in the middle of a content stream, whose reader
  // goes on after the image: read it only byte by byte, as needed.
  BaseStream* root = source->rootStream();
  bulkInput_ = !(root && typeid(*root) == typeid(EmbedStream));
  std::memset(dcTables_, 0, sizeof dcTables_);
  std::memset(acTables_, 0, sizeof acTables_);
}

DCTStream::~DCTStream() { freeBuffers(); }

void DCTStream::freeBuffers() {
  for (int i = 0; i < 4; ++i) {
    checkedFree(coefs_[i]);
    coefs_[i] = nullptr;
    checkedFree(rowSamples_[i]);
    rowSamples_[i] = nullptr;
    checkedFree(xMap_[i]);
    xMap_[i] = nullptr;
    checkedFree(upRow_[i]);
    upRow_[i] = nullptr;
  }
  checkedFree(outBuf_);
  outBuf_ = nullptr;
  outPos_ = outEnd_ = 0;
}

void DCTStream::rewind() {
  freeBuffers();
  source_->rewind();
  inPos_ = inEnd_ = 0;
  width_ = height_ = numComps_ = 0;
  progressive_ = frameSeen_ = false;
  std::memset(comps_, 0, sizeof comps_);
  std::memset(quant_, 0, sizeof quant_);
  std::memset(dcTables_, 0, sizeof dcTables_);
  std::memset(acTables_, 0, sizeof acTables_);
  jfif_ = adobe_ = false;
  adobeTransform_ = 0;
  restartInterval_ = 0;
  pendingMarker_ = -1;
  resetBits();
  ended_ = true;
  mcuRow_ = 0;

  if (!readHeader(true) || !setUpFrame()) {
    freeBuffers();
    width_ = height_ = numComps_ = 0;
    return;
  }

  auto startScan = [this] {
    nextRestart_ = 0xD0;
    restartCount_ = restartInterval_;
    eobRun_ = 0;
    for (auto& c : comps_) c.prevDC = 0;
    resetBits();
  };
  if (!wholeImage_) {
    startScan();
  } else {
    // Whole-image decoding: every scan adds to the coefficients; a scan that
    // fails ends only itself, the next header read decides whether more follow.
    do {
      startScan();
      decodeScan();
    } while (readHeader(false));
  }
  ended_ = false;
}

void DCTStream::finish() {
  freeBuffers();
  ended_ = true;
  source_->finish();
}

// ---- Markers and headers ----

int DCTStream::readMarker() {
  if (pendingMarker_ >= 0) {
    int m = pendingMarker_;
    pendingMarker_ = -1;
    return m;
  }
  int c;
  do {
    do {
      c = nextByte();
      if (c < 0) return -1;
    } while (c != 0xFF);
    do {
      c = nextByte();
      if (c < 0) return -1;
    } while (c == 0xFF);
  } while (c == 0);
  return c;
}

int DCTStream::refillByte() {
  if (!bulkInput_) return source_->readByte();
  inPos_ = 0;
  inEnd_ = source_->readBlock(inBuf_, inBufSize);
  if (inEnd_ <= 0) {
    inEnd_ = 0;
    return -1;
  }
  return inBuf_[inPos_++];
}

bool DCTStream::skipInput(int n) {
  if (n < 0) return false;
  int held = inEnd_ - inPos_;
  if (n <= held) {
    inPos_ += n;
    return true;
  }
  inPos_ = inEnd_;
  return source_->skipBytes(n - held) == n - held;
}

int DCTStream::read16() {
  int hi = nextByte();
  if (hi < 0) return -1;
  int lo = nextByte();
  if (lo < 0) return -1;
  return (hi << 8) | lo;
}

// Reads marker segments up to and including the next scan header. first is
// the header at the start of the image; later calls come after a scan of a
// whole-image decode.
bool DCTStream::readHeader(bool first) {
  resetBits();
  for (;;) {
    int m = readMarker();
    switch (m) {
      case 0xC0:  // baseline
      case 0xC1:  // extended sequential
      case 0xC2:  // progressive
        if (!readFrame(m)) return false;
        break;
      case 0xC4:
        if (!readHuffmanTables()) return false;
        break;
      case 0xDB:
        if (!readQuantTables()) return false;
        break;
      case 0xDD:
        if (!readRestartInterval()) return false;
        break;
      case 0xD8:  // SOI
        break;
      case 0xDA:
        return readScan();
      case 0xE0:
        if (!readJFIF()) return false;
        break;
      case 0xEE:
        if (!readAdobe()) return false;
        break;
      default:
        // EOI, the end of the data, arithmetic coding, lossless and
        // hierarchical processes, and anything unknown below the APPn range.
        if (m < 0xE0) return false;
        if (!skipSegment()) return false;
        break;
    }
  }
}

bool DCTStream::readFrame(int marker) {
  // A second frame header would change sizes under buffers already made.
  if (frameSeen_) return false;
  if (read16() < 0) return false;
  int precision = nextByte();
  int h = read16();
  int w = read16();
  int n = nextByte();
  if (precision != 8 || h <= 0 || w <= 0 || n < 1 || n > 4) return false;
  for (int i = 0; i < n; ++i) {
    int id = nextByte();
    int hv = nextByte();
    int tq = nextByte();
    if (id < 0 || hv < 0 || tq < 0) return false;
    int hs = hv >> 4, vs = hv & 0x0F;
    if (hs < 1 || hs > 4 || vs < 1 || vs > 4 || tq > 3) return false;
    comps_[i] = Component{id, hs, vs, tq, false, 0, 0, 0};
  }
  width_ = w;
  height_ = h;
  numComps_ = n;
  progressive_ = marker == 0xC2;
  frameSeen_ = true;
  return true;
}

bool DCTStream::readHuffmanTables() {
  int len = read16();
  if (len < 2) return false;
  len -= 2;
  while (len > 0) {
    int b = nextByte();
    if (b < 0 || (b & 0x0F) > 3) return false;
    HuffTable& t = (b & 0x10) ? acTables_[b & 0x0F] : dcTables_[b & 0x0F];
    std::memset(&t, 0, sizeof t);
    int total = 0;
    for (int l = 1; l <= 16; ++l) {
      int c = nextByte();
      if (c < 0) return false;
      t.counts[l] = uint8_t(c);
      total += c;
    }
    if (total > 256 || len < 17 + total) return false;
    for (int i = 0; i < total; ++i) {
      int c = nextByte();
      if (c < 0) return false;
      t.syms[i] = uint8_t(c);
    }
    // Canonical codes: consecutive within a length, doubled between lengths.
    int code = 0, sym = 0;
    for (int l = 1; l <= 16; ++l) {
      t.firstCode[l] = code;
      t.firstSym[l] = uint16_t(sym);
      code = (code + t.counts[l]) << 1;
      sym += t.counts[l];
    }
    for (int l = 1; l <= 9; ++l) {
      for (int i = 0; i < t.counts[l]; ++i) {
        int c = t.firstCode[l] + i;
        if (c >= (1 << l)) break;  // an over-full table: these codes cannot occur
        uint16_t entry = uint16_t((l << 8) | t.syms[t.firstSym[l] + i]);
        int shift = 9 - l;
        for (int j = 0; j < (1 << shift); ++j) t.fast[(c << shift) + j] = entry;
      }
    }
    if (b & 0x10) {
      for (int i = 0; i < 512; ++i) {
        int e = t.fast[i], l = e >> 8, r = (e >> 4) & 0x0F, sz = e & 0x0F;
        if (e == 0 || sz == 0 || l + sz > 9) continue;
        int v = (i >> (9 - l - sz)) & ((1 << sz) - 1);
        if (v < (1 << (sz - 1))) v -= (1 << sz) - 1;
        t.fastAC[i] = HuffTable::FastAC{int16_t(v), uint8_t(r), uint8_t(l + sz)};
      }
    }
    t.defined = true;
    len -= 17 + total;
  }
  return true;
}

bool DCTStream::readQuantTables() {
  int len = read16();
  if (len < 2) return false;
  len -= 2;
  while (len > 0) {
    int b = nextByte();
    if (b < 0) return false;
    int precision = b >> 4, num = b & 0x0F;
    if (precision > 1 || num > 3) return false;
    int need = 1 + 64 * (precision + 1);
    if (len < need) return false;
    for (int k = 0; k < 64; ++k) {
      int v = precision ? read16() : nextByte();
      if (v < 0) return false;
      quant_[num][zigzag[k]] = int16_t(v < dct::maxQuant ? v : dct::maxQuant);
    }
    len -= need;
  }
  return true;
}

bool DCTStream::readRestartInterval() {
  if (read16() != 4) return false;
  int v = read16();
  if (v < 0) return false;
  restartInterval_ = v;
  return true;
}

bool DCTStream::skipSegment() {
  int len = read16();
  if (len < 2) return false;
  return skipInput(len - 2);
}

bool DCTStream::readJFIF() {
  int len = read16();
  if (len < 2) return false;
  len -= 2;
  if (len >= 5) {
    uint8_t id[5];
    for (auto& c : id) {
      int b = nextByte();
      if (b < 0) return false;
      c = uint8_t(b);
    }
    if (std::memcmp(id, "JFIF\0", 5) == 0) jfif_ = true;
    len -= 5;
  }
  return skipInput(len);
}

// Only the Adobe segment is known under this marker; anything else there
// makes the image unusable.
bool DCTStream::readAdobe() {
  int len = read16();
  if (len < 14) return false;
  uint8_t data[12];
  for (auto& c : data) {
    int b = nextByte();
    if (b < 0) return false;
    c = uint8_t(b);
  }
  if (std::memcmp(data, "Adobe", 5) != 0) return false;
  adobe_ = true;
  adobeTransform_ = data[11];
  return skipInput(len - 14);
}

bool DCTStream::readScan() {
  int len = read16();
  int n = nextByte();
  if (!frameSeen_ || n < 1 || n > 4 || len != 2 * n + 6) return false;
  for (auto& c : comps_) c.inScan = false;
  for (int i = 0; i < n; ++i) {
    int id = nextByte();
    int tables = nextByte();
    if (id < 0 || tables < 0) return false;
    int j = -1;
    if (i < numComps_ && comps_[i].id == id) {
      j = i;
    } else {
      for (int k = 0; k < numComps_; ++k) {
        if (comps_[k].id == id) {
          j = k;
          break;
        }
      }
    }
    if (j < 0 || comps_[j].inScan) return false;
    int dc = tables >> 4, ac = tables & 0x0F;
    if (dc > 3 || ac > 3) return false;
    comps_[j].inScan = true;
    comps_[j].dcTable = dc;
    comps_[j].acTable = ac;
    scanOrder_[i] = j;
  }
  int ss = nextByte();
  int se = nextByte();
  int a = nextByte();
  if (ss < 0 || se < 0 || a < 0 || se > 63 || se < ss) return false;
  ss_ = ss;
  se_ = se;
  ah_ = a >> 4;
  al_ = a & 0x0F;
  if (progressive_) {
    // DC and AC bands are never mixed, and AC scans hold one component.
    if ((ss == 0 && se != 0) || (ss > 0 && n != 1)) return false;
    if (al_ > 13 || ah_ > 13) return false;
  }
  scanComps_ = n;
  interleaved_ = n == numComps_;
  return true;
}

// Sizes, buffers and the colour transform, once the first scan header is in.
bool DCTStream::setUpFrame() {
  if (numComps_ == 1) comps_[0].h = comps_[0].v = 1;
  maxH_ = maxV_ = 1;
  for (int i = 0; i < numComps_; ++i) {
    if (comps_[i].h > maxH_) maxH_ = comps_[i].h;
    if (comps_[i].v > maxV_) maxV_ = comps_[i].v;
  }
  mcuWidth_ = 8 * maxH_;
  mcuHeight_ = 8 * maxV_;
  mcusPerLine_ = (width_ + mcuWidth_ - 1) / mcuWidth_;
  mcusPerColumn_ = (height_ + mcuHeight_ - 1) / mcuHeight_;

  for (int t = 0; t < 4; ++t)
    for (int k = 0; k < 64; ++k) quantZigzag_[t][k] = quant_[t][zigzag[k]];

  int t = adobe_ ? adobeTransform_ : colorTransformParam_;
  if (t == -1) {
    t = 0;
    if (numComps_ == 3) {
      bool rgbIds = comps_[0].id == 'R' && comps_[1].id == 'G' && comps_[2].id == 'B';
      t = (!jfif_ && rgbIds) ? 0 : 1;
    }
  }
  transform_ = numComps_ >= 3 ? t : 0;

  wholeImage_ = progressive_ || !interleaved_;
  int64_t bufWidth = int64_t(mcusPerLine_) * mcuWidth_;
  int64_t bufHeight = int64_t(mcusPerColumn_) * mcuHeight_;
  if (wholeImage_) {
    if (bufWidth * bufHeight * 4 > maxFrameBytes) return false;
    for (int i = 0; i < numComps_; ++i) {
      blocksPerLine_[i] = mcusPerLine_ * comps_[i].h;
      blocksPerColumn_[i] = mcusPerColumn_ * comps_[i].v;
      int n = blocksPerLine_[i] * blocksPerColumn_[i] * 64;  // <= bufWidth x bufHeight
      coefs_[i] = static_cast<int16_t*>(checkedAllocArray(n, sizeof(int16_t)));
      std::memset(coefs_[i], 0, size_t(n) * sizeof(int16_t));
    }
  }
  for (int i = 0; i < numComps_; ++i) {
    rowStride_[i] = mcusPerLine_ * comps_[i].h * 8;
    rowSamples_[i] = static_cast<uint8_t*>(checkedAllocArray(rowStride_[i], comps_[i].v * 8));
    xMap_[i] = static_cast<int*>(checkedAllocArray(width_, sizeof(int)));
    for (int x = 0; x < width_; ++x) xMap_[i][x] = x * comps_[i].h / maxH_;
    upRow_[i] = static_cast<uint8_t*>(checkedAlloc(width_));
  }
  // Slack for the row converter's last store.
  outBuf_ = static_cast<uint8_t*>(checkedAlloc(mcuHeight_ * numComps_ * width_ + 16));
  return true;
}

// ---- Entropy-coded data ----

void DCTStream::resetBits() {
  bitBuf_ = 0;
  bitCount_ = 0;
  padBits_ = 0;
  bitsEnded_ = false;
  dataError_ = false;
}

// Tops the bit buffer up to at least 57 bits. Past a marker or the end of
// the source the data continue as zero bits (counted in padBits_); a marker
// is kept for whoever reads markers next. Where the next bytes hold no 0xFF
// they are taken as one word.
void DCTStream::fillBits() {
  while (bitCount_ <= 56 && !bitsEnded_) {
    if (inEnd_ - inPos_ >= 8) {
      int nb = (64 - bitCount_) >> 3;  // 1 to 8 whole bytes fit
      uint64_t w;
      std::memcpy(&w, inBuf_ + inPos_, 8);
      w = __builtin_bswap64(w);
      uint64_t take = nb == 8 ? w : w >> (64 - 8 * nb);
      uint64_t keep = nb == 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * nb)) - 1;
      // A zero byte in ~take, over the bytes taken, is an 0xFF (a borrow
      // may also flag the byte before one: the slow step then takes it).
      uint64_t inv = ~take | ~keep;
      const uint64_t ones = 0x0101010101010101ull;
      if (((inv - ones) & ~inv & (ones << 7)) == 0) {
        bitBuf_ = nb == 8 ? take : (bitBuf_ << (8 * nb)) | take;
        bitCount_ += 8 * nb;
        inPos_ += nb;
        return;
      }
    }
    int c = nextByte();
    if (c < 0) {
      bitsEnded_ = true;
      break;
    }
    if (c == 0xFF) {
      int c2;
      do {
        c2 = nextByte();
      } while (c2 == 0xFF);
      if (c2 != 0) {
        if (c2 > 0) pendingMarker_ = c2;
        bitsEnded_ = true;
        break;
      }
    }
    bitBuf_ = (bitBuf_ << 8) | uint64_t(c);
    bitCount_ += 8;
  }
  while (bitCount_ <= 56) {
    bitBuf_ <<= 8;
    bitCount_ += 8;
    padBits_ += 8;
  }
}

// The next n bits (n <= 16); past the end of the data they read as 0, and
// consuming them makes the data broken (bitsBroken).
inline int DCTStream::peekBits(int n) {
  if (bitCount_ < n) fillBits();
  return bitsAt(n);
}

inline void DCTStream::skipBits(int n) { bitCount_ -= n; }

inline int DCTStream::getBits(int n) {
  if (n == 0) return 0;
  int v = peekBits(n);
  skipBits(n);
  return v;
}

// A symbol, or -1 (and the data flagged as broken) when no code matches.
inline int DCTStream::decodeHuff(const HuffTable& t) {
  uint16_t e = t.fast[peekBits(9)];
  if (e) {
    skipBits(e >> 8);
    return e & 0xFF;
  }
  int code = peekBits(16);
  for (int l = 10; l <= 16; ++l) {
    int c = (code >> (16 - l)) - t.firstCode[l];
    if (c >= 0 && c < t.counts[l]) {
      skipBits(l);
      return t.syms[t.firstSym[l] + c];
    }
  }
  dataError_ = true;
  return -1;
}

inline int DCTStream::receiveExtend(int s) {
  if (s == 0) return 0;
  int v = getBits(s);
  if (v < (1 << (s - 1))) v -= (1 << s) - 1;
  return v;
}

// Before each MCU: at the end of a restart interval the expected RSTn must
// come next; it resets the predictions. Any other marker stays pending for
// the header reader and ends the scan.
bool DCTStream::checkRestart() {
  if (restartInterval_ <= 0) return true;
  if (restartCount_ == 0) {
    int m = readMarker();
    if (m != nextRestart_) {
      pendingMarker_ = m;
      return false;
    }
    nextRestart_ = nextRestart_ == 0xD7 ? 0xD0 : nextRestart_ + 1;
    resetBits();
    eobRun_ = 0;
    for (auto& c : comps_) c.prevDC = 0;
    restartCount_ = restartInterval_;
  }
  --restartCount_;
  return true;
}

template <bool Pairs>
bool DCTStream::decodeBaselineBlock(Component& c, int16_t* block, bool* acSeen) {
  std::memset(block, 0, 64 * sizeof(int16_t));
  const int16_t* q = quantZigzag_[c.quant];
  const uint8_t* pos = Pairs ? pairOrder.pos : zigzag;
  int s = decodeHuff(dcTables_[c.dcTable]);
  if (s < 0 || s > 16) return false;
  int dc = c.prevDC + receiveExtend(s);
  c.prevDC = clamp16(dc);
  block[0] = Pairs ? dequant(c.prevDC, q[0]) : int16_t(c.prevDC);
  const HuffTable& ac = acTables_[c.acTable];
  int k = 1;
  while (k < 64) {
    // Room for the longest code and value without another check.
    if (bitCount_ < 32) fillBits();
    const HuffTable::FastAC& f = ac.fastAC[bitsAt(9)];
    if (f.len) {
      skipBits(f.len);
      k += f.run;
      if (k > 63) return false;
      block[pos[k]] = Pairs ? dequant(f.value, q[k]) : f.value;
      ++k;
      continue;
    }
    int rs = decodeHuff(ac);
    if (rs < 0) return false;
    int r = rs >> 4, sz = rs & 0x0F;
    if (sz == 0) {
      if (r != 15) break;  // end of block
      k += 16;
      continue;
    }
    k += r;
    if (k > 63) return false;
    int v = receiveExtend(sz);
    block[pos[k]] = Pairs ? dequant(v, q[k]) : int16_t(v);
    ++k;
  }
  // Every stored AC value is non-zero; k moved past 1 only by storing one
  // or by zero runs (which store nothing but are rare enough to count).
  if (Pairs) *acSeen = k > 1;
  return !bitsBroken();
}

bool DCTStream::decodeProgressiveBlock(Component& c, int16_t* block) {
  if (ss_ == 0) {
    if (ah_ == 0) {
      int s = decodeHuff(dcTables_[c.dcTable]);
      if (s < 0 || s > 16) return false;
      c.prevDC = clamp16(c.prevDC + receiveExtend(s));
      block[0] = clamp16(c.prevDC * (1 << al_));
    } else if (getBit()) {
      block[0] = clamp16(block[0] | (1 << al_));
    }
    return !bitsBroken();
  }

  const HuffTable& ac = acTables_[c.acTable];
  if (ah_ == 0) {
    // First pass over a band.
    if (eobRun_ > 0) {
      --eobRun_;
      return true;
    }
    for (int k = ss_; k <= se_;) {
      if (bitCount_ < 32) fillBits();
      const HuffTable::FastAC& f = ac.fastAC[bitsAt(9)];
      if (f.len) {
        skipBits(f.len);
        k += f.run;
        if (k > 63) return false;
        block[zigzag[k]] = clamp16(f.value * (1 << al_));
        ++k;
        continue;
      }
      int rs = decodeHuff(ac);
      if (rs < 0) return false;
      int r = rs >> 4, s = rs & 0x0F;
      if (s == 0) {
        if (r < 15) {
          eobRun_ = (1 << r) - 1 + getBits(r);
          break;
        }
        k += 16;
        continue;
      }
      k += r;
      if (k > 63) return false;
      block[zigzag[k]] = clamp16(receiveExtend(s) * (1 << al_));
      ++k;
    }
    return !bitsBroken();
  }

  // Refinement: one correction bit for every coefficient already non-zero,
  // new coefficients of magnitude 1 placed in the zero ones.
  int p1 = 1 << al_, m1 = -p1;
  auto refine = [&](int16_t& coef) {
    if (getBit() && (coef & p1) == 0) coef = clamp16(coef >= 0 ? coef + p1 : coef + m1);
  };
  int k = ss_;
  if (eobRun_ == 0) {
    for (; k <= se_; ++k) {
      int rs = decodeHuff(ac);
      if (rs < 0) return false;
      int r = rs >> 4, s = rs & 0x0F;
      int v = 0;
      if (s != 0) {
        v = getBit() ? p1 : m1;
      } else if (r != 15) {
        eobRun_ = (1 << r) + getBits(r);
        break;
      }
      while (k <= se_) {
        int16_t& coef = block[zigzag[k]];
        if (coef != 0) {
          refine(coef);
        } else {
          if (r == 0) break;
          --r;
        }
        ++k;
      }
      if (v != 0 && k <= se_) block[zigzag[k]] = int16_t(v);
    }
  }
  if (eobRun_ > 0) {
    for (; k <= se_; ++k) {
      int16_t& coef = block[zigzag[k]];
      if (coef != 0) refine(coef);
    }
    --eobRun_;
  }
  return !bitsBroken();
}

// One scan of a whole-image decode into the coefficient frames.
bool DCTStream::decodeScan() {
  if (scanComps_ == 1) {
    // Non-interleaved: the component's own blocks in raster order.
    int ci = scanOrder_[0];
    Component& c = comps_[ci];
    int compWidth = (width_ * c.h + maxH_ - 1) / maxH_;
    int compHeight = (height_ * c.v + maxV_ - 1) / maxV_;
    int bw = (compWidth + 7) / 8, bh = (compHeight + 7) / 8;
    for (int by = 0; by < bh; ++by) {
      for (int bx = 0; bx < bw; ++bx) {
        if (!checkRestart()) return false;
        int16_t* block = coefs_[ci] + (int64_t(by) * blocksPerLine_[ci] + bx) * 64;
        bool ok = progressive_ ? decodeProgressiveBlock(c, block) : decodeBaselineBlock<false>(c, block, nullptr);
        if (!ok) return false;
      }
    }
    return true;
  }
  for (int my = 0; my < mcusPerColumn_; ++my) {
    for (int mx = 0; mx < mcusPerLine_; ++mx) {
      if (!checkRestart()) return false;
      for (int i = 0; i < scanComps_; ++i) {
        int ci = scanOrder_[i];
        Component& c = comps_[ci];
        for (int y = 0; y < c.v; ++y) {
          for (int x = 0; x < c.h; ++x) {
            int64_t bx = int64_t(mx) * c.h + x, by = int64_t(my) * c.v + y;
            int16_t* block = coefs_[ci] + (by * blocksPerLine_[ci] + bx) * 64;
            bool ok = progressive_ ? decodeProgressiveBlock(c, block) : decodeBaselineBlock<false>(c, block, nullptr);
            if (!ok) return false;
          }
        }
      }
    }
  }
  return true;
}

// ---- Sample reconstruction ----

bool DCTStream::decodeMCURow() {
  alignas(32) int16_t block[64];
  bool ac = false;
  for (int mx = 0; mx < mcusPerLine_; ++mx) {
    if (!checkRestart()) return false;
    for (int i = 0; i < scanComps_; ++i) {
      int ci = scanOrder_[i];
      Component& c = comps_[ci];
      for (int y = 0; y < c.v; ++y) {
        for (int x = 0; x < c.h; ++x) {
          if (!decodeBaselineBlock<true>(c, block, &ac)) return false;
          uint8_t* out = rowSamples_[ci] + y * 8 * rowStride_[ci] + (mx * c.h + x) * 8;
          if (ac) {
            dct::idctPairs(block, out, rowStride_[ci]);
          } else {
            dct::idctFlat(block[0], out, rowStride_[ci]);
          }
        }
      }
    }
  }
  return true;
}

void DCTStream::reconstructMCURow(int mcuRow) {
  for (int ci = 0; ci < numComps_; ++ci) {
    const Component& c = comps_[ci];
    for (int y = 0; y < c.v; ++y) {
      int64_t by = int64_t(mcuRow) * c.v + y;
      const int16_t* blocks = coefs_[ci] + by * blocksPerLine_[ci] * 64;
      uint8_t* out = rowSamples_[ci] + y * 8 * rowStride_[ci];
      for (int bx = 0; bx < blocksPerLine_[ci]; ++bx) {
        dct::idct(blocks + bx * 64, quant_[c.quant], out + bx * 8, rowStride_[ci]);
      }
    }
  }
}

// Upsamples (by replication), interleaves and colour-converts the rows of
// one MCU row into outBuf_.
void DCTStream::emitMCURow(int mcuRow) {
  int rows = height_ - mcuRow * mcuHeight_;
  if (rows > mcuHeight_) rows = mcuHeight_;
  int n = numComps_;
  // YCbCr with full-width luma and chroma at full or half width goes
  // straight from the component rows to RGB.
  bool direct = transform_ && n == 3 && comps_[0].h == maxH_ && comps_[1].h == comps_[2].h &&
                (comps_[1].h == maxH_ || comps_[1].h * 2 == maxH_);
  // Chroma at half height: two output rows share each chroma row.
  bool pairs = direct && comps_[0].v == maxV_ && comps_[1].v == comps_[2].v && comps_[1].v * 2 == maxV_;
  for (int r = 0; r < rows; ++r) {
    const uint8_t* src[4];
    uint8_t* out = outBuf_ + size_t(r) * width_ * n;
    if (pairs && r + 1 < rows) {
      const uint8_t* y0 = rowSamples_[0] + r * rowStride_[0];
      const uint8_t* c1 = rowSamples_[1] + (r / 2) * rowStride_[1];
      const uint8_t* c2 = rowSamples_[2] + (r / 2) * rowStride_[2];
      dct::yccRowPair(y0, y0 + rowStride_[0], c1, c2, comps_[1].h != maxH_, width_, out, out + size_t(width_) * 3);
      ++r;
      continue;
    }
    if (direct) {
      for (int ci = 0; ci < 3; ++ci) src[ci] = rowSamples_[ci] + (r * comps_[ci].v / maxV_) * rowStride_[ci];
      dct::yccRow(src[0], src[1], src[2], comps_[1].h != maxH_, width_, out);
      continue;
    }
    // Each component's samples for this row at full width.
    for (int ci = 0; ci < n; ++ci) {
      const Component& c = comps_[ci];
      const uint8_t* row = rowSamples_[ci] + (r * c.v / maxV_) * rowStride_[ci];
      if (c.h == maxH_) {
        src[ci] = row;
        continue;
      }
      uint8_t* up = upRow_[ci];
      if (c.h * 2 == maxH_) {
        for (int x = 0; x < width_; ++x) up[x] = row[x >> 1];
      } else {
        const int* xm = xMap_[ci];
        for (int x = 0; x < width_; ++x) up[x] = row[xm[x]];
      }
      src[ci] = up;
    }
    if (n == 1) {
      std::memcpy(out, src[0], size_t(width_));
    } else if (transform_ && n == 3) {
      dct::yccRow(src[0], src[1], src[2], false, width_, out);
    } else if (transform_ && n == 4) {
      // YCCK to CMYK; K passes through.
      const uint8_t *ys = src[0], *cbs = src[1], *crs = src[2], *ks = src[3];
      for (int x = 0; x < width_; ++x, out += 4) {
        int y = ys[x], cb = cbs[x], cr = crs[x];
        out[0] = uint8_t(255 - clip255(y + dct::crToR(cr)));
        out[1] = uint8_t(255 - clip255(y + dct::chromaToG(cb, cr)));
        out[2] = uint8_t(255 - clip255(y + dct::cbToB(cb)));
        out[3] = ks[x];
      }
    } else {
      for (int ci = 0; ci < n; ++ci) {
        const uint8_t* sc = src[ci];
        for (int x = 0; x < width_; ++x) out[x * n + ci] = sc[x];
      }
    }
  }
  outPos_ = 0;
  outEnd_ = rows * width_ * n;
}

bool DCTStream::fillOutput() {
  if (ended_) return false;
  if (mcuRow_ >= mcusPerColumn_) {
    readMarker();  // EOI, whatever it turns out to be
    ended_ = true;
    return false;
  }
  if (wholeImage_) {
    reconstructMCURow(mcuRow_);
  } else if (!decodeMCURow()) {
    ended_ = true;
    return false;
  }
  emitMCURow(mcuRow_);
  ++mcuRow_;
  return true;
}

int DCTStream::readBlock(uint8_t* buf, int n) {
  int done = 0;
  while (done < n) {
    if (outPos_ >= outEnd_ && !fillOutput()) break;
    int chunk = outEnd_ - outPos_;
    if (chunk > n - done) chunk = n - done;
    std::memcpy(buf + done, outBuf_ + outPos_, size_t(chunk));
    outPos_ += chunk;
    done += chunk;
  }
  return done;
}

GString* DCTStream::psFilterText(int level, const char* indent) {
  if (level < 2) return nullptr;
  GString* s = source_->psFilterText(level, indent);
  if (!s) return nullptr;
  s->appendCStr(indent);
  // The document's ColorTransform decides as it does for our decoder.
  if (colorTransformParam_ != -1)
    s->appendFormat("<< /ColorTransform {0:d} >> /DCTDecode filter\n", colorTransformParam_ ? 1 : 0);
  else s->appendCStr("<< >> /DCTDecode filter\n");
  return s;
}

bool DCTStream::producesBinary(bool last) { return source_->producesBinary(true); }

Stream* makeDCTFilter(Stream* source, PdfObject* params) {
  return new DCTStream(source, filterParamInt(params, "ColorTransform", -1));
}
