/*
 * Decodes symbols with a PPM context model and a range decoder, keeping contexts, states and a
 * text history in PpmdHeap by offset. A context holds a u16 state count at 0, a u16 frequency
 * summary at 2, its states at 4 and its suffix at 8. States hold a symbol byte, a frequency byte
 * and a u32 successor, two to a unit. startBlock reads a block's flags and builds or continues the
 * model. decodeSymbol tries minContext, escapes down the suffix chain with charMask hiding symbols
 * already tried, then calls updateModel. Running out of memory or meeting a broken structure
 * restarts the model from its 256-symbol root.
 */
#include "archive/PpmdModel.h"

#include <cstring>

namespace arc {

namespace {

const uint16_t kInitBinEsc[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x64A1, 0x5ABC, 0x6632, 0x6051};
// Picked by prob >> 10 in binEscape and kept as initEsc.
const uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

// The step by which a binary probability moves on each update, about prob / 2^kPeriodBits.
uint32_t probMean(uint32_t prob) {
  return (prob + (1u << (PpmdModel::kPeriodBits - 2))) >> PpmdModel::kPeriodBits;
}

}  // namespace

// ns2BsIndex_ maps a suffix's state count minus one to 0, 2, 4 or 6 (1, 2, 3-11, 12+ states).
// ns2Index_ maps diff-1 to a see_ row: one row each for 0-2, then groups of 1, 2, 3 ... entries,
// so entry 255 reaches row 24, the last of 25. hb2Flag_ gives 8 for symbols 0x40 and above.
PpmdModel::PpmdModel() {
  ns2BsIndex_[0] = 0;
  ns2BsIndex_[1] = 2;
  std::memset(ns2BsIndex_ + 2, 4, 9);
  std::memset(ns2BsIndex_ + 11, 6, 256 - 11);
  int i = 0;
  for (; i < 3; ++i) ns2Index_[i] = uint8_t(i);
  for (int m = i, k = 1, step = 1; i < 256; ++i) {
    ns2Index_[i] = uint8_t(m);
    if (--k == 0) {
      k = ++step;
      ++m;
    }
  }
  std::memset(hb2Flag_, 0, 0x40);
  std::memset(hb2Flag_ + 0x40, 8, 0x100 - 0x40);
  // Returned by escapeEstimate for contexts holding all 256 symbols, with an escape frequency of
  // 1.
  dummySee_.shift = kPeriodBits;
  dummySee_.count = 64;
  std::memset(binSumm_, 0, sizeof binSumm_);
}

// In the flags byte, 0x20 restarts the model with the next byte as megabytes minus one, 0x40
// brings a new escape byte, and the low five bits are the order minus one. Without a restart the
// block continues the present model, which must be ready. memoryFailed_ tells a failed allocation
// apart from bad data.
bool PpmdModel::startBlock(PpmdByteReader& in, int& escape) {
  memoryFailed_ = false;
  uint32_t flags = in.nextByte();
  bool restart = (flags & 0x20) != 0;
  uint32_t megabytes = 0;
  if (restart)
    megabytes = uint32_t(in.nextByte()) + 1;
  else if (!ready())
    return false;
  if (flags & 0x40) escape = in.nextByte();
  rc_.init(in);
  if (restart) {
    int order = int(flags & 0x1F) + 1;
    // Orders above 16 are stretched: 17 becomes 19, and the largest, 32, becomes 64.
    if (order > 16) order = 16 + (order - 16) * 3;
    if (order == 1) {
      release();
      return false;
    }
    if (!start(order, megabytes)) {
      memoryFailed_ = true;
      return false;
    }
  }
  return ready() && minContext != 0;
}

bool PpmdModel::start(int maxOrder, uint32_t megabytes) {
  ready_ = false;
  if (maxOrder < 2 || maxOrder > kMaxOrder || !heap_.start(megabytes)) return false;
  escCount = 1;
  maxOrder_ = maxOrder;
  restartModel();
  ready_ = true;
  return true;
}

void PpmdModel::restartModel() {
  std::memset(charMask, 0, sizeof charMask);
  heap_.reset();
  // Negative while the model is young, for example -7 at order 6; binProbability reads the sign
  // through runLength >> 26.
  initRunLength = -(maxOrder_ < 12 ? maxOrder_ : 12) - 1;
  // The root has 256 symbols of frequency 1, a summary of 257, no suffix and zero successors; its
  // states fill 128 units.
  uint32_t root = heap_.allocContext();
  minContext = maxContext = root;
  heap_.setU32(root + 8, 0);
  orderFall = uint32_t(maxOrder_);
  heap_.setU16(root, 256);
  heap_.setU16(root + 2, 257);
  uint32_t st = heap_.allocUnits(256 / 2);
  heap_.setU32(root + 4, st);
  foundState = st;
  uint8_t* b = heap_.base();
  for (uint32_t i = 0; i < 256; ++i) {
    b[st + i * kStateSize] = uint8_t(i);
    b[st + i * kStateSize + 1] = 1;
    heap_.setU32(st + i * kStateSize + 2, 0);
  }
  runLength = initRunLength;
  prevSuccess = 0;
  // Each column's low three bits pick its initial escape value, which shrinks as the frequency row
  // i grows.
  for (int i = 0; i < 128; ++i)
    for (int k = 0; k < 8; ++k)
      for (int m = 0; m < 64; m += 8) binSumm_[i][k + m] = uint16_t(kBinScale - kInitBinEsc[k] / (i + 2));
  for (int i = 0; i < 25; ++i)
    for (int k = 0; k < 16; ++k) {
      See& s = see_[i][k];
      s.shift = kPeriodBits - 4;
      s.summ = uint16_t((5 * i + 10) << s.shift);
      s.count = 4;
    }
}

// An escCount of 0 makes afterSymbol clear charMask after the restart.
void PpmdModel::outOfMemory() {
  restartModel();
  escCount = 0;
  ++restarts_;
}

// A symbol is masked while its charMask entry equals escCount, so raising escCount unmasks all
// symbols at once; clearing is needed when escCount starts again at 1.
void PpmdModel::clearMask() {
  escCount = 1;
  std::memset(charMask, 0, sizeof charMask);
}

// Also 0 for a binary context, whose single state is not in a list.
uint32_t PpmdModel::findState(uint32_t c, uint32_t sym) const {
  if (!contextValid(c) || numStats(c) == 1) return 0;
  uint32_t st = stats(c), ns = numStats(c);
  for (uint32_t k = 0; k < ns; ++k, st += kStateSize)
    if (symbol(st) == sym) return st;
  return 0;
}

void PpmdModel::swapStates(uint32_t a, uint32_t b) {
  uint8_t t[kStateSize];
  uint8_t* base = heap_.base();
  std::memcpy(t, base + a, kStateSize);
  std::memcpy(base + a, base + b, kStateSize);
  std::memcpy(base + b, t, kStateSize);
}

// The column adds prevSuccess (1), the suffix's count class (2, 4, 6), the previous symbol's
// hiBitsFlag (8), this context's symbol's flag (16), and 0x20 while runLength is negative. The row
// is the state's frequency clamped to 1-128.
uint16_t* PpmdModel::binProbability(uint32_t c) {
  if (!foundState) return nullptr;
  uint32_t sfx = suffix(c);
  if (!contextValid(sfx)) return nullptr;
  uint32_t rs = oneState(c);
  hiBitsFlag = hb2Flag_[symbol(foundState)];
  uint32_t f = freq(rs);
  if (f == 0) f = 1;
  if (f > 128) f = 128;
  uint32_t index = prevSuccess + ns2BsIndex_[numStats(sfx) - 1] + hiBitsFlag + 2u * hb2Flag_[symbol(rs)] +
                   (uint32_t(runLength >> 26) & 0x20);
  return &binSumm_[f - 1][index & 63];
}

void PpmdModel::binFound(uint32_t c, uint16_t* prob) {
  uint32_t rs = oneState(c);
  foundState = rs;
  uint32_t f = freq(rs);
  setFreq(rs, f + (f < 128));
  *prob = uint16_t(*prob + (1u << kIntBits) - probMean(*prob));
  prevSuccess = 1;
  runLength = int32_t(uint32_t(runLength) + 1);
}

void PpmdModel::binEscape(uint32_t c, uint16_t* prob) {
  uint32_t rs = oneState(c);
  *prob = uint16_t(*prob - probMean(*prob));
  // initEsc is kept for updateModel, which adds it to the summary when a binary context gains a
  // second state.
  initEsc = kExpEscape[*prob >> 10];
  numMasked = 1;
  charMask[symbol(rs)] = escCount;
  prevSuccess = 0;
  foundState = 0;
}

void PpmdModel::firstFound(uint32_t c, uint32_t scale) {
  uint32_t st = stats(c);
  uint32_t hi = freq(st);
  // A success is a first state holding more than half of the total; runLength counts successes.
  prevSuccess = 2 * hi > scale;
  runLength = int32_t(uint32_t(runLength) + prevSuccess);  // wraps instead of overflowing
  foundState = st;
  hi += 4;
  setFreq(st, hi);
  heap_.setU16(c + 2, summFreq(c) + 4);
  if (hi > kMaxFreq) rescale();
}

void PpmdModel::laterFound(uint32_t c, uint32_t s) {
  prevSuccess = 0;
  foundState = s;
  setFreq(s, freq(s) + 4);
  heap_.setU16(c + 2, summFreq(c) + 4);
  // Swapping with the state above keeps the list close to frequency order; only the moved state is
  // checked for rescale.
  if (freq(s) > freq(s - kStateSize)) {
    swapStates(s, s - kStateSize);
    foundState = s - kStateSize;
    if (freq(foundState) > kMaxFreq) rescale();
  }
}

void PpmdModel::maskAll(uint32_t c) {
  hiBitsFlag = hb2Flag_[symbol(foundState)];
  uint32_t ns = numStats(c), st = stats(c);
  // An escape from the whole context masks all its symbols for the suffix search.
  for (uint32_t k = 0; k < ns; ++k) charMask[symbol(st + k * kStateSize)] = escCount;
  numMasked = ns;
  foundState = 0;
  prevSuccess = 0;
}

// The row follows diff, the number of unmasked symbols. The column sets bit 1 when diff is below
// the suffix's state count minus this one's, 2 for a summary below 11 per state, 4 when more
// symbols are masked than left, and adds hiBitsFlag (8).
PpmdModel::See* PpmdModel::escapeEstimate(uint32_t c, uint32_t diff, uint32_t& escFreq) {
  uint32_t ns = numStats(c);
  if (ns == 256) {
    escFreq = 1;
    return &dummySee_;
  }
  int suffixStats = int(numStats(suffix(c)));
  uint32_t k = uint32_t(int(diff) < suffixStats - int(ns)) + 2u * (summFreq(c) < 11 * ns) +
               4u * (numMasked > diff) + hiBitsFlag;
  See* s = &see_[ns2Index_[diff - 1]][k];
  escFreq = s->mean();
  return s;
}

void PpmdModel::maskedFound(uint32_t c, uint32_t s, See* see) {
  see->update();
  foundState = s;
  uint32_t f = freq(s) + 4;
  setFreq(s, f);
  heap_.setU16(c + 2, summFreq(c) + 4);
  if (f > kMaxFreq) rescale();
  // A new escCount unmasks every symbol for the next decode.
  ++escCount;
  runLength = initRunLength;
}

void PpmdModel::maskedEscape(uint32_t c, uint32_t scale, See* see) {
  uint32_t ns = numStats(c), st = stats(c);
  for (uint32_t k = 0; k < ns; ++k) charMask[symbol(st + k * kStateSize)] = escCount;
  see->summ = uint16_t(see->summ + scale);
  numMasked = ns;
}

// Successors at or below text are text positions, not contexts; only a real context at order fall
// 0 is entered without updating the model.
void PpmdModel::afterSymbol() {
  uint32_t succ = successor(foundState);
  if (orderFall == 0 && succ > heap_.text) {
    minContext = maxContext = succ;
  } else {
    updateModel();
    if (escCount == 0) clearMask();
  }
}

int PpmdModel::decodeSymbol(PpmdByteReader& in) {
  if (!ready() || !contextValid(minContext)) return -1;
  uint32_t c = minContext;
  uint32_t ns = numStats(c);
  if (ns != 1) {
    uint32_t scale = summFreq(c);
    // A zero or too-large total, or a count outside it, means corrupt input and gives -1.
    if (scale == 0 || scale > rc_.range) return -1;
    uint32_t st = stats(c);
    uint32_t count = rc_.count(scale);
    if (count >= scale) return -1;
    uint32_t hi = freq(st);
    if (count < hi) {
      rc_.decode(0, hi);
      firstFound(c, scale);
    } else {
      if (!foundState) return -1;
      uint32_t s = st;
      // Cumulative search over the other ns-1 states; the rest of the total, from hi to scale, is
      // the escape.
      for (uint32_t i = ns - 1;;) {
        s += kStateSize;
        hi += freq(s);
        if (hi > count) {
          rc_.decode(hi - freq(s), hi);
          laterFound(c, s);
          break;
        }
        if (--i == 0) {
          rc_.decode(hi, scale);
          maskAll(c);
          break;
        }
      }
    }
  } else {
    uint16_t* prob = binProbability(c);
    if (!prob) return -1;
    uint32_t bs = *prob;
    // A count below bs means the context's one symbol was coded; from bs to kBinScale it was an
    // escape.
    if (rc_.countShift(kIntBits + kPeriodBits) < bs) {
      rc_.decode(0, bs);
      binFound(c, prob);
    } else {
      rc_.decode(bs, kBinScale);
      binEscape(c, prob);
    }
  }
  // Each escape moves to a shorter suffix. A count equal to numMasked means every symbol there was
  // already tried, so that suffix is skipped.
  while (!foundState) {
    rc_.normalize(in);
    do {
      ++orderFall;
      c = suffix(c);
      if (!contextValid(c)) return -1;
    } while (numStats(c) == numMasked);
    minContext = c;
    ns = numStats(c);
    if (ns < numMasked || ns == 1) return -1;
    uint32_t diff = ns - numMasked;
    uint32_t escFreq;
    See* see = escapeEstimate(c, diff, escFreq);
    // Exactly diff states must be unmasked; anything else is treated as corrupt input.
    uint32_t unmasked[256];
    uint32_t n = 0, hiCnt = 0;
    uint32_t st = stats(c);
    for (uint32_t k = 0; k < ns; ++k, st += kStateSize)
      if (charMask[symbol(st)] != escCount) {
        if (n == diff) return -1;
        unmasked[n++] = st;
        hiCnt += freq(st);
      }
    if (n != diff) return -1;
    uint32_t scale = escFreq + hiCnt;
    if (scale > rc_.range) return -1;
    uint32_t count = rc_.count(scale);
    if (count >= scale) return -1;
    if (count < hiCnt) {
      uint32_t k = 0, h = freq(unmasked[0]);
      while (h <= count) h += freq(unmasked[++k]);
      rc_.decode(h - freq(unmasked[k]), h);
      maskedFound(c, unmasked[k], see);
    } else {
      rc_.decode(hiCnt, scale);
      maskedEscape(c, scale, see);
    }
  }
  int sym = int(symbol(foundState));
  afterSymbol();
  rc_.normalize(in);
  return sym;
}

// Halves the frequencies of minContext, with foundState moved to the front and the list kept
// sorted from high to low. While orderFall is nonzero the halving rounds up, so 7 becomes 4;
// otherwise 7 becomes 3 and frequency-1 states fall to 0 and are dropped from the end. A context
// left with one state turns binary: its frequency is halved, rounding up, once per halving of the
// escape part until that part is at most 1.
void PpmdModel::rescale() {
  const uint32_t c = minContext;
  uint8_t* b = heap_.base();
  uint32_t oldNs = numStats(c);
  uint32_t st = stats(c);
  // The found state goes to the front.
  for (uint32_t p = foundState; p != st; p -= kStateSize) swapStates(p, p - kStateSize);
  setFreq(st, freq(st) + 4);
  heap_.setU16(c + 2, summFreq(c) + 4);
  // The other states plus the escape part; once the loop subtracts the others, only the escape
  // part remains.
  int32_t escFreq = int32_t(summFreq(c)) - int32_t(freq(st));
  uint32_t adder = orderFall != 0;
  uint32_t f = (freq(st) + adder) >> 1;
  setFreq(st, f);
  uint32_t sum = f;
  uint32_t p = st;
  for (uint32_t i = oldNs - 1; i > 0; --i) {
    p += kStateSize;
    escFreq -= int32_t(freq(p));
    f = (freq(p) + adder) >> 1;
    setFreq(p, f);
    sum += f;
    if (f > freq(p - kStateSize)) {
      // Keep the list sorted by frequency, highest first.
      uint8_t tmp[kStateSize];
      std::memcpy(tmp, b + p, kStateSize);
      uint32_t q = p;
      do {
        std::memcpy(b + q, b + q - kStateSize, kStateSize);
        q -= kStateSize;
      } while (q != st && tmp[1] > freq(q - kStateSize));
      std::memcpy(b + q, tmp, kStateSize);
    }
  }
  uint32_t ns = oldNs;
  if (freq(p) == 0) {
    uint32_t removed = 0;
    do {
      ++removed;
      p -= kStateSize;
    } while (freq(p) == 0);
    escFreq += int32_t(removed);
    ns = oldNs - removed;
    heap_.setU16(c, ns);
    if (ns == 1) {
      uint8_t tmp[kStateSize];
      std::memcpy(tmp, b + st, kStateSize);
      do {
        tmp[1] = uint8_t(tmp[1] - (tmp[1] >> 1));
        escFreq >>= 1;
      } while (escFreq > 1);
      heap_.freeUnits(st, (oldNs + 1) >> 1);
      std::memcpy(b + oneState(c), tmp, kStateSize);
      foundState = oneState(c);
      return;
    }
  }
  // The escape part is halved rounding up, and the states shrink to (ns+1)/2 units when fewer are
  // needed.
  escFreq -= escFreq >> 1;
  heap_.setU16(c + 2, sum + uint32_t(escFreq));
  uint32_t n0 = (oldNs + 1) >> 1, n1 = (ns + 1) >> 1;
  if (n0 != n1) heap_.setU32(c + 4, heap_.shrinkUnits(st, n0, n1));
  foundState = stats(c);
}

// Collects the found symbol's states in the suffixes whose successor is still the same text
// position upBranch. It stops at a context whose state points elsewhere, taking that successor as
// the base, or at the root. Each collected state then gets a new binary context, built outward
// from the base, holding the byte at upBranch with successor upBranch+1. Returns the last child,
// the base when nothing was collected, or 0 on failure.
uint32_t PpmdModel::createSuccessors(bool skip) {
  uint32_t c = minContext;
  const uint32_t fs = foundState;
  const uint32_t fsSym = symbol(fs);
  const uint32_t upBranch = successor(fs);
  uint32_t ps[kMaxOrder + 2];
  unsigned n = 0;
  if (!skip) ps[n++] = fs;
  while (suffix(c)) {
    c = suffix(c);
    uint32_t s;
    if (numStats(c) != 1) {
      s = findState(c, fsSym);
      if (!s) return 0;
    } else {
      s = oneState(c);
    }
    uint32_t succ = successor(s);
    if (succ != upBranch) {
      c = succ;
      break;
    }
    // Stops before ps would overflow; a chain that long means a broken model.
    if (n >= kMaxOrder + 1) return 0;
    ps[n++] = s;
  }
  if (n == 0) return c;
  // The branch still points into the text: its next byte is the symbol
  // that followed there.
  if (upBranch == 0 || upBranch >= heap_.end() || !contextValid(c)) return 0;
  const uint8_t upSym = heap_.base()[upBranch];
  const uint32_t upSucc = upBranch + 1;
  uint32_t upFreq;
  if (numStats(c) != 1) {
    uint32_t s = findState(c, upSym);
    if (!s) return 0;
    uint32_t cf = freq(s) - 1;
    uint32_t s0 = summFreq(c) - numStats(c) - cf;
    // cf is the symbol's frequency less 1 and s0 the rest of the summary less one per state. For
    // example, cf 3 and s0 10 give 1 + (15 > 10) = 2, and cf 10 and s0 4 give 1 + 31/8 = 4.
    upFreq = 1 + ((2 * cf <= s0) ? uint32_t(5 * cf > s0) : (2 * cf + 3 * s0 - 1) / (s0 ? 2 * s0 : 1));
  } else {
    upFreq = freq(oneState(c));
  }
  do {
    uint32_t child = heap_.allocContext();
    if (!child) return 0;
    heap_.setU16(child, 1);
    uint32_t os = oneState(child);
    heap_.base()[os] = upSym;
    heap_.base()[os + 1] = uint8_t(upFreq);
    heap_.setU32(os + 2, upSucc);
    heap_.setU32(child + 8, c);
    heap_.setU32(ps[--n] + 2, child);
    c = child;
  } while (n);
  return c;
}

// First the found symbol's state in the suffix of minContext gains frequency. At orderFall 0
// successors are then made for the found state. Otherwise the symbol is appended to the text, and
// each context from maxContext down to, but not including, minContext gets a new state for it. A
// failed allocation or missing state restarts the model.
void PpmdModel::updateModel() {
  const uint32_t fs = foundState;
  const uint32_t fsSym = symbol(fs), fsFreq = freq(fs);
  uint32_t fsSucc = successor(fs);
  // Only for a symbol still rare here: multi-state suffixes get +2, moving the state up one place
  // when it reaches its neighbour; binary suffixes get +1 up to 32.
  if (fsFreq < kMaxFreq / 4 && suffix(minContext)) {
    uint32_t pc = suffix(minContext);
    if (numStats(pc) != 1) {
      uint32_t p = stats(pc);
      if (symbol(p) != fsSym) {
        p = findState(pc, fsSym);
        if (!p) {
          outOfMemory();  // a model that lost its structure starts afresh
          return;
        }
        if (freq(p) >= freq(p - kStateSize)) {
          swapStates(p, p - kStateSize);
          p -= kStateSize;
        }
      }
      if (freq(p) < kMaxFreq - 9) {
        setFreq(p, freq(p) + 2);
        heap_.setU16(pc + 2, summFreq(pc) + 2);
      }
    } else {
      uint32_t p = oneState(pc);
      if (freq(p) < 32) setFreq(p, freq(p) + 1);
    }
  }
  if (orderFall == 0) {
    uint32_t next = createSuccessors(true);
    minContext = maxContext = next;
    heap_.setU32(fs + 2, next);
    if (!next) outOfMemory();
    return;
  }
  // succ is the text position just after the symbol; text meeting unitsStart means memory has run
  // out.
  heap_.byteAt(heap_.text++) = uint8_t(fsSym);
  uint32_t succ = heap_.text;
  if (heap_.text >= heap_.unitsStart) {
    outOfMemory();
    return;
  }
  if (fsSucc) {
    // A successor not above text is only a text position, so real contexts are made for it.
    if (fsSucc <= heap_.text) {
      uint32_t made = createSuccessors(false);
      if (!made) {
        outOfMemory();
        return;
      }
      fsSucc = made;
    }
    if (--orderFall == 0) {
      succ = fsSucc;
      // At order fall 0 the new states point at the real successor, and the byte just written is
      // taken back when any contexts were escaped.
      heap_.text -= maxContext != minContext;
    }
  } else {
    // With no successor yet the found state points at the text, and minContext is the next
    // context.
    heap_.setU32(fs + 2, succ);
    fsSucc = minContext;
  }
  const uint32_t ns = numStats(minContext);
  // The summary of minContext less one per state and less the found frequency beyond 1; it scales
  // the new states' frequencies below.
  const uint32_t s0 = summFreq(minContext) - ns - (fsFreq - 1);
  for (uint32_t pc = maxContext; pc != minContext; pc = suffix(pc)) {
    if (!contextValid(pc)) {
      outOfMemory();
      return;
    }
    uint32_t ns1 = numStats(pc);
    if (ns1 != 1) {
      // With two states per unit an even count means the units are full, so one more unit is
      // needed.
      if ((ns1 & 1) == 0) {
        uint32_t moved = heap_.expandUnits(stats(pc), ns1 >> 1);
        if (!moved) {
          outOfMemory();
          return;
        }
        heap_.setU32(pc + 4, moved);
      }
      uint32_t sf = summFreq(pc);
      // The summary rises by 1 when this context has under half of minContext's states, and by 2
      // more when it has at most a quarter of them and a summary of at most 8 per state.
      sf += uint32_t(2 * ns1 < ns) + 2 * uint32_t((4 * ns1 <= ns) & (sf <= 8 * ns1));
      heap_.setU16(pc + 2, sf);
    } else {
      uint32_t p = heap_.allocUnits(1);
      if (!p) {
        outOfMemory();
        return;
      }
      std::memcpy(heap_.base() + p, heap_.base() + oneState(pc), kStateSize);
      heap_.setU32(pc + 4, p);
      uint32_t f = freq(p);
      // The frequency doubles while below kMaxFreq/4 - 1, otherwise it becomes kMaxFreq - 4. The
      // summary adds initEsc, plus 1 when minContext has more than 3 states.
      f = f < kMaxFreq / 4 - 1 ? f * 2 : kMaxFreq - 4;
      setFreq(p, f);
      heap_.setU16(pc + 2, f + initEsc + (ns > 3));
    }
    uint32_t cf = 2 * fsFreq * (summFreq(pc) + 6);
    uint32_t sf = s0 + summFreq(pc);
    // The new state gets 1-3 with the summary raised by 3, or 4-7 added to the summary. For
    // example, fsFreq 1, summary 10 and s0 20 give cf 32 against sf 30: 32 < 180, so cf = 1 + (32
    // > 30) = 2.
    if (cf < 6 * sf) {
      cf = 1 + uint32_t(cf > sf) + uint32_t(cf >= 4 * sf);
      heap_.setU16(pc + 2, summFreq(pc) + 3);
    } else {
      cf = 4 + uint32_t(cf >= 9 * sf) + uint32_t(cf >= 12 * sf) + uint32_t(cf >= 15 * sf);
      heap_.setU16(pc + 2, summFreq(pc) + cf);
    }
    uint32_t p = stats(pc) + ns1 * kStateSize;
    heap_.base()[p] = uint8_t(fsSym);
    heap_.base()[p + 1] = uint8_t(cf);
    heap_.setU32(p + 2, succ);
    heap_.setU16(pc, ns1 + 1);
  }
  maxContext = minContext = fsSucc;
}

}  // namespace arc
