// Images as the printed page needs them: the visible part of an image on a
// grid of the printer's resolution, and level-1 rows written as runs.
#include "engine/output/postscript/PSImageGrid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Scales by the part's share of each side and offsets by its start; rows count from the top, so
// y's offset is 1 - y1/h: w = 100, h = 50, columns 10..59, rows 0..24 give [0.5, 0, 0, 0.5, 0.1,
// 0.5].
void PSImageGrid::unitMatrix(int w, int h, double* m) const {
  m[0] = (double)(x1 - x0) / w;
  m[1] = m[2] = 0;
  m[3] = (double)(y1 - y0) / h;
  m[4] = (double)x0 / w;
  m[5] = 1 - (double)y1 / h;
}

PSImageGrid psImageGridFor(int w, int h, const double* m, const double* clipBox, double samplesPerPoint,
                           int maxSide) {
  // Starts as the whole image at maxSide a side; only a finite, invertible matrix and a finite
  // clip box narrow it.
  PSImageGrid g = PSImageGrid::whole(w, h);
  double wantW = maxSide, wantH = maxSide;
  bool usable = m && clipBox && std::isfinite(samplesPerPoint) && samplesPerPoint > 0;
  for (int i = 0; usable && i < 6; ++i) usable = std::isfinite(m[i]);
  for (int i = 0; usable && i < 4; ++i) usable = std::isfinite(clipBox[i]);
  const double det = usable ? m[0] * m[3] - m[1] * m[2] : 0;
  if (usable && det != 0 && std::isfinite(det)) {
    // The clip box's corners in the unit square: the part of the image
    // that can show.
    double umin = HUGE_VAL, umax = -HUGE_VAL, vmin = HUGE_VAL, vmax = -HUGE_VAL;
    // Bit 0 of k picks the corner's x (clipBox[2] or [0]), bit 1 its y ([3] or [1]); the inverse
    // of m's 2x2 part maps the corner, less the translation, to u, v.
    for (int k = 0; k < 4; ++k) {
      const double dx = clipBox[k & 1 ? 2 : 0] - m[4], dy = clipBox[k & 2 ? 3 : 1] - m[5];
      const double u = (m[3] * dx - m[2] * dy) / det, v = (m[0] * dy - m[1] * dx) / det;
      umin = std::min(umin, u), umax = std::max(umax, u);
      vmin = std::min(vmin, v), vmax = std::max(vmax, v);
    }
    if (std::isfinite(umin) && std::isfinite(umax) && std::isfinite(vmin) && std::isfinite(vmax)) {
      auto clampTo = [](double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; };
      umin = clampTo(umin, 0, 1), umax = clampTo(umax, 0, 1);
      vmin = clampTo(vmin, 0, 1), vmax = clampTo(vmax, 0, 1);
      // A sample more on each side: samples cut by the box's edge show.
      g.x0 = (int64_t)clampTo(std::floor(umin * w) - 1, 0, w - 1);
      // The bound x0 + 1 keeps at least one column; umin = 0.25, umax = 0.5, w = 100 give x0 = 24,
      // x1 = 51. Rows come from 1 - v, counted from the top.
      g.x1 = (int64_t)clampTo(std::ceil(umax * w) + 1, (double)g.x0 + 1, w);
      g.y0 = (int64_t)clampTo(std::floor((1 - vmax) * h) - 1, 0, h - 1);
      g.y1 = (int64_t)clampTo(std::ceil((1 - vmin) * h) + 1, (double)g.y0 + 1, h);
      // The part's sides in points, and the samples the printer needs
      // along them.
      const double side = std::hypot(m[0], m[1]) * (double)(g.x1 - g.x0) / w;
      const double up = std::hypot(m[2], m[3]) * (double)(g.y1 - g.y0) / h;
      // hypot(m[0], m[1]) is the full width in points, scaled to the part's columns; 72 points at
      // 4 samples a point want 288, capped at maxSide.
      wantW = std::min<double>(maxSide, std::ceil(side * samplesPerPoint));
      wantH = std::min<double>(maxSide, std::ceil(up * samplesPerPoint));
    }
  }
  if (!(wantW >= 1)) wantW = 1;
  if (!(wantH >= 1)) wantH = 1;
  // Never more samples than the part has: images shrink, never grow.
  g.width = (int)std::min<double>(wantW, (double)(g.x1 - g.x0));
  g.height = (int)std::min<double>(wantH, (double)(g.y1 - g.y0));
  return g;
}

PSImageGrid psGridWithin(const PSImageGrid& g, double maxSamples, int64_t maxRows) {
  PSImageGrid r = g;
  double f = 1;
  const double samples = (double)g.width * g.height;
  // One factor for both sides keeps the proportions, and its square root lands the area on
  // maxSamples: 4000 x 3000 under 3,000,000 gives 0.5, so 2000 x 1500.
  if (samples > maxSamples) f = std::sqrt(maxSamples / samples);
  if (g.height * f > (double)maxRows) f = (double)maxRows / g.height;
  if (f >= 1) return r;
  r.width = (int)std::max(1.0, std::floor(g.width * f));
  r.height = (int)std::max(1.0, std::floor(g.height * f));
  return r;
}

namespace {

// Where each of n boxes starts along [from, to) (n + 1 entries, n at most
// to - from, so that each box holds a sample), as even as whole samples allow.
std::vector<int64_t> gridBoxStarts(int64_t from, int64_t to, int n) {
  std::vector<int64_t> s((size_t)n + 1);
  // Integer division spreads the remainder: from 0 to 10 with n = 3 gives 0, 3, 6, 10.
  for (int k = 0; k <= n; ++k) s[(size_t)k] = from + (to - from) * k / n;
  return s;
}

// Hands the samples of row bytes p[0, n) to use(value) in order, from the
// row's sample `first` (n is even for 16 bits) up to sample `limit`;
// returns the index after the last sample of the bytes.
template <class Use>
int64_t forEachSample(const uint8_t* p, size_t n, int bits, int64_t first, int64_t limit, Use&& use) {
  int64_t s = first;
  if (bits == 8) {
    for (size_t i = 0; i < n && s < limit; ++i, ++s) use((unsigned)p[i]);
  } else if (bits == 16) {
    for (size_t i = 0; i + 1 < n && s < limit; i += 2, ++s) use((unsigned)(p[i] << 8 | p[i + 1]));
  } else {
    const unsigned mask = (1u << bits) - 1;
    for (size_t i = 0; i < n && s < limit; ++i)
      for (int shift = 8 - bits; shift >= 0 && s < limit; shift -= bits, ++s) use((p[i] >> shift) & mask);
  }
  // Counts all samples of the n bytes, not only those used before limit, keeping the caller's
  // position in step with the bytes: 3 bytes of 4-bit samples advance 6.
  return first + (int64_t)n * 8 / bits;
}

}  // namespace

PSGridImageStream::PSGridImageStream(Stream* source, int w, int h, int comps, int bits, const PSImageGrid& grid,
                                     PSGridSampling sampling, int tieValue, bool drainAtEnd)
    : EncoderStream(source), w_(w), h_(h), comps_(comps), bits_(bits), grid_(grid), sampling_(sampling),
      tie_(tieValue), drainAtEnd_(drainAtEnd) {
  // Rows end on whole bytes: 5 samples of 3 one-bit components take 2 bytes.
  srcRowBytes_ = ((int64_t)w * comps * bits + 7) / 8;
  outRowBytes_ = ((int64_t)grid.width * comps * bits + 7) / 8;
  colStart_ = gridBoxStarts(grid.x0, grid.x1, grid.width);
  // Box [3, 6) picks (3 + 6 - 1) / 2 = 4.
  for (int k = 0; k < grid.width; ++k) pickCol_.push_back((colStart_[(size_t)k] + colStart_[(size_t)k + 1] - 1) / 2);
  rowStart_ = gridBoxStarts(grid.y0, grid.y1, grid.height);
  sums_.assign((size_t)grid.width * comps, 0);
  out_.resize((size_t)outRowBytes_);
}

void PSGridImageStream::rewind() {
  source_->rewind();
  srcRow_ = 0;
  outRow_ = 0;
  outPos_ = 0;
  outValid_ = false;
  ended_ = false;
}

int PSGridImageStream::readByte() {
  if ((!outValid_ || outPos_ >= out_.size()) && !nextRow()) return -1;
  return out_[outPos_++];
}

int PSGridImageStream::peekByte() {
  if ((!outValid_ || outPos_ >= out_.size()) && !nextRow()) return -1;
  return out_[outPos_];
}

int PSGridImageStream::readBlock(uint8_t* buf, int n) {
  int got = 0;
  while (got < n) {
    if ((!outValid_ || outPos_ >= out_.size()) && !nextRow()) break;
    const int k = (int)std::min<size_t>((size_t)(n - got), out_.size() - outPos_);
    std::memcpy(buf + got, out_.data() + outPos_, (size_t)k);
    outPos_ += (size_t)k;
    got += k;
  }
  return got;
}

// Reads the next source row in pieces; keep: its samples go into the
// current boxes (summed, or the middle ones picked). False, reading
// nothing, once the source has ended: the row is padding.
bool PSGridImageStream::readSourceRow(bool keep) {
  // Counted even once the source has ended, so nextRow's loops still move through padding rows and
  // stop.
  ++srcRow_;
  if (ended_) return false;
  // Samples past the part's last column are not needed (their bytes are
  // still read).
  const int64_t needed = grid_.x1 * comps_;
  const bool average = sampling_ == PSGridSampling::average;
  uint8_t chunk[65536];
  int64_t done = 0, sample = 0, x = 0;
  int c = 0;
  size_t j = 0;
  auto use = [&](unsigned v) {
    // Columns left of x0 are decoded but not stored; pick keeps only the sample at its box's
    // middle column.
    if (x >= grid_.x0) {
      uint64_t& slot = sums_[j * (size_t)comps_ + (size_t)c];
      if (average) slot += v;
      else if (x == pickCol_[j]) slot = v;
    }
    if (++c == comps_) {
      c = 0;
      // j moves to the next box when x reaches that box's start; the x < x1 test keeps j inside
      // the grid's width.
      if (++x < grid_.x1 && x >= colStart_[j + 1]) ++j;
    }
  };
  while (done < srcRowBytes_) {
    const int want = (int)std::min<int64_t>(srcRowBytes_ - done, (int64_t)sizeof chunk);
    int got = 0;
    // readBlock can return less than asked, so it is called until the piece is full; zero or less
    // ends the source.
    while (!ended_ && got < want) {
      const int more = source_->readBlock(chunk + got, want - got);
      if (more <= 0) ended_ = true;
      else got += more;
    }
    if (got < want) std::memset(chunk + got, 255, (size_t)(want - got));
    done += want;
    if (keep && sample < needed) sample = forEachSample(chunk, (size_t)want, bits_, sample, needed, use);
    else sample += (int64_t)want * 8 / bits_;
  }
  return true;
}

bool PSGridImageStream::nextRow() {
  outValid_ = false;
  if (outRow_ >= grid_.height) return false;
  const int64_t top = rowStart_[(size_t)outRow_], bottom = rowStart_[(size_t)outRow_ + 1];
  while (srcRow_ < top) readSourceRow(false);
  const uint64_t maxValue = (1u << bits_) - 1;
  std::fill(sums_.begin(), sums_.end(), 0);
  uint64_t padRows = 0;
  if (sampling_ == PSGridSampling::average) {
    // average sums every row of the box; rows past the source's end count as padRows.
    while (srcRow_ < bottom)
      if (!readSourceRow(true)) ++padRows;
  } else {
    const int64_t middle = (top + bottom - 1) / 2;
    while (srcRow_ < middle) readSourceRow(false);
    // pick skips to the box's middle row and keeps just it; past the source's end, every sample is
    // the maximum.
    if (!readSourceRow(true)) std::fill(sums_.begin(), sums_.end(), maxValue);
  }
  // Pack the grid row in the source's sample format.
  std::fill(out_.begin(), out_.end(), 0);
  int64_t bit = 0;
  const uint64_t rows = (uint64_t)(bottom - top);
  for (int j = 0; j < grid_.width; ++j) {
    const uint64_t cols = (uint64_t)(colStart_[(size_t)j + 1] - colStart_[(size_t)j]);
    for (int c = 0; c < comps_; ++c) {
      uint64_t v = sums_[(size_t)j * comps_ + c];
      if (sampling_ == PSGridSampling::average) {
        // Padding rows add maxValue per sample, then (2v + n) / (2n) rounds the mean half up: a 2
        // x 2 box of 8-bit 0, 0, 255, 255 sums to 510 and gives (1020 + 4) / 8 = 128.
        const uint64_t n = rows * cols;
        v += padRows * cols * maxValue;
        v = (2 * v + n) / (2 * n);
        // An exact half of a 1-bit box, one 0 and one 1, takes the tie value instead of rounding
        // to 1.
        if (bits_ == 1 && 2 * sums_[(size_t)j * comps_ + c] + 2 * padRows * cols == n) v = (uint64_t)tie_;
      }
      // 16 bits go high byte first; samples under 8 bits are ORed in from the byte's high end.
      if (bits_ == 16) {
        out_[(size_t)(bit >> 3)] = (uint8_t)(v >> 8);
        out_[(size_t)(bit >> 3) + 1] = (uint8_t)v;
      } else if (bits_ == 8) {
        out_[(size_t)(bit >> 3)] = (uint8_t)v;
      } else {
        out_[(size_t)(bit >> 3)] |= (uint8_t)(v << (8 - bits_ - (bit & 7)));
      }
      bit += bits_;
    }
  }
  ++outRow_;
  // drainAtEnd: after the last grid row, source rows below it are read undecoded, so the source is
  // used up to the image's end.
  if (outRow_ == grid_.height && drainAtEnd_)
    while (srcRow_ < h_ && !ended_) readSourceRow(false);
  outPos_ = 0;
  outValid_ = true;
  return true;
}

// Held bytes first, then one source read for the rest: with 3 held and n = 10, up to 7 come from
// the source; a failed read leaves the 3.
int PSPrefixedStream::readBlock(uint8_t* buf, int n) {
  int got = 0;
  if (pos_ < head_.size() && n > 0) {
    got = (int)std::min<size_t>((size_t)n, head_.size() - pos_);
    std::memcpy(buf, head_.data() + pos_, (size_t)got);
    pos_ += (size_t)got;
  }
  if (got < n) {
    const int more = source_->readBlock(buf + got, n - got);
    if (more > 0) got += more;
  }
  return got;
}

// ------------------------------------------------------------ level-1 rows

PSRowRunWriter::PSRowRunWriter(Write write, bool arrays, int stringsPerRow, size_t stringBytes)
    : write_(std::move(write)), arrays_(arrays), strings_(stringsPerRow), stringBytes_(stringBytes) {}

void PSRowRunWriter::row(const uint8_t* bytes) {
  const size_t n = (size_t)strings_ * stringBytes_;
  // An equal row only lengthens the run; with no run yet (count_ zero) a row always starts one.
  if (count_ > 0 && std::memcmp(last_.data(), bytes, n) == 0) {
    ++count_;
    return;
  }
  flushRun();
  last_.assign(bytes, bytes + n);
  count_ = 1;
}

void PSRowRunWriter::finish() { flushRun(); }

void PSRowRunWriter::flushRun() {
  if (count_ == 0) return;
  static const char digits[] = "0123456789abcdef";
  if (!arrays_) text_ += std::to_string(count_) + "\n";
  for (int s = 0; s < strings_; ++s) {
    const uint8_t* p = last_.data() + (size_t)s * stringBytes_;
    if (arrays_) text_ += '<';
    for (size_t i = 0; i < stringBytes_; ++i) {
      text_ += digits[p[i] >> 4];
      text_ += digits[p[i] & 15];
      if (i % 32 == 31 && i + 1 < stringBytes_) text_ += '\n';
    }
    text_ += arrays_ ? ">\n" : "\n";
  }
  // The strings are written once and the repeat copies them count - 1 times on the stack: a run of
  // 3 rows of 2 strings ends "2 { 2 copy } repeat".
  if (arrays_ && count_ > 1) text_ += std::to_string(count_ - 1) + " { " + std::to_string(strings_) + " copy } repeat\n";
  write_(text_.data(), text_.size());
  text_.clear();
  count_ = 0;
}
