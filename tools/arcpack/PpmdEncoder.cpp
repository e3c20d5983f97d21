/*
 * Codes bytes as PPMd symbols for the reader's model, narrowing a carry-less 32-bit range per
 * symbol. encodeSymbol walks the model's contexts as the decoder does: it codes the symbol's
 * interval or an escape, then moves to shorter suffix contexts until the symbol is found. encode
 * turns bytes into literals, run sequences and match sequences, looking back through history_ with
 * a table that keeps one position per hash. The calls go startEntry, startBlock, then encode or
 * encodeFilterRecord, then endBlock. The range coder writes into the vector that startBlock was
 * given.
 */
#include "tools/arcpack/PpmdEncoder.h"

#include <stdexcept>

namespace arcpack {

using arc::PpmdModel;

namespace {

constexpr uint32_t kTop = 1u << 24, kBottom = 1u << 15;
constexpr uint32_t kMaxDistance = 0x3F0000;  // well inside the decoder's 4 MB window
constexpr int kHashBits = 16;

}  // namespace

void PpmdRangeEncoder::encode(uint32_t lowCount, uint32_t highCount, uint32_t scale) {
  // Scale must fit in range so that range/scale is not zero. With range 0x10000 and scale 16,
  // range becomes 0x1000, low moves by lowCount times that, and range is multiplied by the
  // interval's width.
  if (scale == 0 || scale > range_ || lowCount >= highCount || highCount > scale)
    throw std::logic_error("PPMd: symbol interval out of range");
  range_ /= scale;
  low_ += lowCount * range_;
  range_ *= highCount - lowCount;
}

void PpmdRangeEncoder::encodeShift(uint32_t lowCount, uint32_t highCount, int bits) {
  // The same narrowing with a scale of 2^bits, where the division is a shift.
  range_ >>= bits;
  low_ += lowCount * range_;
  range_ *= highCount - lowCount;
}

void PpmdRangeEncoder::normalize() {
  for (;;) {
    // While low and low+range share their top byte, that byte is settled and goes out. When they
    // differ, a range of at least 2^15 is left as it is. A smaller range is cut to the distance up
    // to low's next 2^15 boundary, so no carry reaches bytes already written.
    if ((low_ ^ (low_ + range_)) >= kTop) {
      if (range_ >= kBottom) return;
      range_ = (0u - low_) & (kBottom - 1);
    }
    out_->push_back(uint8_t(low_ >> 24));
    range_ <<= 8;
    low_ <<= 8;
  }
}

void PpmdRangeEncoder::flush() {
  // Empties low, top byte first. No normalize is needed first, since endBlock's last encodeSymbol
  // ends with one.
  for (int i = 0; i < 4; ++i) {
    out_->push_back(uint8_t(low_ >> 24));
    low_ <<= 8;
  }
}

// rc_ writes into scratch_ until startBlock points it at the caller's vector. scratch_ is declared
// before rc_, so it exists when rc_ takes its address.
PpmdEncoder::PpmdEncoder() : model_(new PpmdModel), rc_(scratch_), head_(size_t(1) << kHashBits, -1) {}

void PpmdEncoder::startEntry(bool solid) {
  // A solid entry keeps the history, the hash table and the escape. The model is never reset here,
  // only by a restarting block.
  if (solid) return;
  escape_ = 2;
  history_.clear();
  std::fill(head_.begin(), head_.end(), -1);
  hashed_ = 0;
}

void PpmdEncoder::startBlock(std::vector<uint8_t>& out, const PpmdBlockOptions& o) {
  uint32_t flags = 0x80;
  if (o.restart) {
    int field;
    // Orders 2-16 take fields 1-15, and orders 19-64 in steps of 3 take fields 16-31. Order 6
    // gives 5, order 22 gives 17 and order 64 gives 31, the most the low five bits hold.
    if (o.order >= 2 && o.order <= 16)
      field = o.order - 1;
    else if (o.order > 16 && o.order <= 64 && (o.order - 16) % 3 == 0)
      field = 15 + (o.order - 16) / 3;
    else
      throw std::invalid_argument("PPMd: the block header cannot carry this order");
    if (o.megabytes < 1 || o.megabytes > 256) throw std::invalid_argument("PPMd: memory size out of range");
    flags |= 0x20 | uint32_t(field);
  } else if (!model_->ready()) {
    throw std::invalid_argument("PPMd: a block without restart needs a model");
  }
  if (o.newEscape >= 0) flags |= 0x40;
  out.push_back(uint8_t(flags));
  // Memory of 1-256 MB goes in one byte as 0-255.
  if (o.restart) out.push_back(uint8_t(o.megabytes - 1));
  if (o.newEscape >= 0) {
    escape_ = o.newEscape & 0xFF;
    out.push_back(uint8_t(escape_));
  }
  // The range coder starts after the header bytes, so its output follows them.
  rc_.setOutput(out);
  rc_.start();
  if (o.restart && !model_->start(o.order, uint32_t(o.megabytes))) throw std::runtime_error("PPMd: no memory");
}

void PpmdEncoder::encodeSymbol(uint32_t sym) {
  PpmdModel& m = *model_;
  constexpr uint32_t S = PpmdModel::kStateSize;
  uint32_t c = m.minContext;
  if (!m.contextValid(c)) throw std::logic_error("PPMd: no current context");
  uint32_t ns = m.numStats(c);
  if (ns != 1) {
    uint32_t scale = m.summFreq(c);
    uint32_t st = m.stats(c);
    // The first state's interval starts at 0.
    if (m.symbol(st) == sym) {
      rc_.encode(0, m.freq(st), scale);
      m.firstFound(c, scale);
    } else {
      if (!m.foundState) throw std::logic_error("PPMd: escape without a previous symbol");
      uint32_t hi = m.freq(st), s = st;
      bool found = false;
      // The remaining states follow at kStateSize apart, and hi sums the frequencies passed. If
      // none matches, the escape takes [hi, scale).
      for (uint32_t i = ns - 1; i > 0; --i) {
        s += S;
        if (m.symbol(s) == sym) {
          rc_.encode(hi, hi + m.freq(s), scale);
          m.laterFound(c, s);
          found = true;
          break;
        }
        hi += m.freq(s);
      }
      if (!found) {
        rc_.encode(hi, scale, scale);
        m.maskAll(c);
      }
    }
  } else {
    // A context with one state codes either a hit or an escape with its stored probability, at a
    // fixed power-of-two scale.
    uint16_t* prob = m.binProbability(c);
    if (!prob) throw std::logic_error("PPMd: binary context without a previous symbol");
    uint32_t bs = *prob;
    if (m.symbol(PpmdModel::oneState(c)) == sym) {
      rc_.encodeShift(0, bs, PpmdModel::kIntBits + PpmdModel::kPeriodBits);
      m.binFound(c, prob);
    } else {
      rc_.encodeShift(bs, PpmdModel::kBinScale, PpmdModel::kIntBits + PpmdModel::kPeriodBits);
      m.binEscape(c, prob);
    }
  }
  // After an escape, moves to suffix contexts, skipping any whose states are all masked. It then
  // codes among the unmasked states, using the escape frequency the model estimates, and repeats
  // until the model reports the symbol found.
  while (!m.foundState) {
    rc_.normalize();
    do {
      ++m.orderFall;
      c = m.suffix(c);
      if (!m.contextValid(c)) throw std::logic_error("PPMd: symbol not in the model");
    } while (m.numStats(c) == m.numMasked);
    m.minContext = c;
    ns = m.numStats(c);
    if (ns < m.numMasked || ns == 1) throw std::logic_error("PPMd: masked more states than the context has");
    uint32_t diff = ns - m.numMasked;
    uint32_t escFreq;
    PpmdModel::See* see = m.escapeEstimate(c, diff, escFreq);
    uint32_t hiCnt = 0, lowCount = 0, hit = 0;
    uint32_t st = m.stats(c);
    for (uint32_t k = 0; k < ns; ++k, st += S) {
      if (m.charMask[m.symbol(st)] == m.escCount) continue;
      if (m.symbol(st) == sym) {
        hit = st;
        lowCount = hiCnt;
      }
      hiCnt += m.freq(st);
    }
    uint32_t scale = escFreq + hiCnt;
    if (hit) {
      rc_.encode(lowCount, lowCount + m.freq(hit), scale);
      m.maskedFound(c, hit, see);
    } else {
      rc_.encode(hiCnt, scale, scale);
      m.maskedEscape(c, scale, see);
    }
  }
  m.afterSymbol();
  rc_.normalize();
}

void PpmdEncoder::literal(uint8_t b) {
  encodeSymbol(b);
  // The escape byte as data is sent as escape then 1, so it cannot start a sequence.
  if (b == escape_) encodeSymbol(1);  // escape + 1: the escape character itself
}

void PpmdEncoder::appendHistory(const uint8_t* data, size_t size) { history_.insert(history_.end(), data, data + size); }

void PpmdEncoder::encode(const uint8_t* data, size_t size, bool useMatches) {
  size_t pos = history_.size();
  history_.insert(history_.end(), data, data + size);
  const size_t end = history_.size();
  auto hashAt = [&](size_t p) {
    uint32_t v = uint32_t(history_[p]) | uint32_t(history_[p + 1]) << 8 | uint32_t(history_[p + 2]) << 16 |
                 uint32_t(history_[p + 3]) << 24;
    return (v * 2654435761u) >> (32 - kHashBits);
  };
  auto hashUpTo = [&](size_t p) {
    // hashed_ persists across calls, so each position with four bytes is entered once. Bytes that
    // appendHistory added are entered when encode next reaches past them.
    for (; hashed_ < p && hashed_ + 4 <= end; ++hashed_) head_[hashAt(hashed_)] = int32_t(hashed_);
  };
  while (pos < end) {
    if (useMatches) {
      if (pos >= 1) {
        size_t run = 0;
        while (pos + run < end && run < 259 && history_[pos + run] == history_[pos - 1]) ++run;
        if (run >= 8) {
          encodeSymbol(uint32_t(escape_));
          encodeSymbol(5);
          encodeSymbol(uint32_t(run - 4));
          ++runs_;
          pos += run;
          continue;
        }
      }
      hashUpTo(pos);
      // Only the newest position with the same 4-byte hash is tried, and a match needs 32 bytes
      // left.
      if (pos + 32 <= end) {
        int32_t cand = head_[hashAt(pos)];
        if (cand >= 0 && size_t(cand) < pos) {
          size_t dist = pos - size_t(cand);
          size_t len = 0;
          while (pos + len < end && len < 287 && history_[size_t(cand) + len] == history_[pos + len]) ++len;
          // Lengths of 32-287 give a byte of len-32. dist-2 goes as three bytes, high byte first.
          if (len >= 32 && dist >= 2 && dist <= kMaxDistance) {
            uint32_t d = uint32_t(dist - 2);
            encodeSymbol(uint32_t(escape_));
            encodeSymbol(4);
            encodeSymbol(d >> 16);
            encodeSymbol((d >> 8) & 0xFF);
            encodeSymbol(d & 0xFF);
            encodeSymbol(uint32_t(len - 32));
            ++matches_;
            pos += len;
            continue;
          }
        }
      }
    }
    literal(history_[pos]);
    ++pos;
  }
  hashUpTo(end);
}

void PpmdEncoder::encodeFilterRecord(const std::vector<uint8_t>& record) {
  encodeSymbol(uint32_t(escape_));
  encodeSymbol(3);
  // Record bytes go through the model without the escape doubling that literals get.
  for (uint8_t b : record) encodeSymbol(b);
}

void PpmdEncoder::endBlock(BlockEnd end) {
  encodeSymbol(uint32_t(escape_));
  // Code 0 ends the block with another to follow; code 2 ends the entry.
  encodeSymbol(end == BlockEnd::NextBlock ? 0 : 2);
  rc_.flush();
}

}  // namespace arcpack
