/*
 * Decompresses one entry's data into a sliding window and writes it through EntryDataIO. run picks
 * one of three decoders by version: decode15, decode20 with its multi-channel audio prediction, or
 * decode29, which adds PPM blocks and filter programs run on a FilterMachine before output. All
 * three share the window, the bit input buffer that refillInput fills, the four recent distances
 * and the last match. With solid set they keep this state from the previous entry, so the entries
 * of a solid stream must be decoded in order on one object. resetState runs first in each decoder,
 * and writeOutput clips plain window output to expectedSize_.
 */
#include "archive/EntryDecoder.h"

#include <cstdlib>
#include <cstring>

#include "archive/ArchiveError.h"
#include "archive/BitRegister.h"
#include "archive/Coding15.h"
#include "archive/EntryDataIO.h"
#include "archive/LzCodeTables.h"
#include "archive/WindowCopy.h"

namespace arc {

namespace {

using namespace lz;

// Zeroed bytes after the input: peeks and the last symbols before a refill
// notice the end may read up to about 30 bytes past the valid data.
constexpr int kInputSlack = 64;
// Keep this much room before the flushed position; covers the longest match.
constexpr uint32_t kFlushMargin = 300;
// Filter records longer than this are read to their end, but only this many bytes are kept.
constexpr uint32_t kFilterBody = 0x8000;   // record bytes kept
// A new filter number above this is rejected by addFilter.
constexpr uint32_t kMaxFilters = 1024;
// Most queued filter runs; addFilter fails rather than grow the queue past it.
constexpr size_t kMaxPending = 8192;       // queued runs

const DistanceSlots& slots() { return kDistanceSlots; }

}  // namespace

EntryDecoder::EntryDecoder(EntryDataIO& io) : io_(io) {}
EntryDecoder::~EntryDecoder() = default;

// Only these versions have a decoder in run; any other version makes run do nothing.
bool EntryDecoder::canDecode(int version) {
  return version == 15 || version == 20 || version == 26 || version == 29 || version == 36;
}

void EntryDecoder::buildTable(const uint8_t* lengths, int count, HuffmanTable& t) {
  buildHuffmanTable(lengths, count, t);
}

int EntryDecoder::decodeSymbol(const HuffmanTable& t) {
  uint32_t v = peek16();
  // A nonzero quick entry holds the code length in its top 4 bits and the symbol in the low 12;
  // zero means a longer code, resolved by decodeLongCode.
  if (uint16_t e = t.quick[v >> (16 - HuffmanTable::kQuickBits)]) {
    skipBits(e >> 12);
    return e & 0xFFF;
  }
  int l;
  int sym = decodeLongCode(t, v, l);
  skipBits(l);
  return sym;
}

void EntryDecoder::resetState(bool solid) {
  if (!window_) {
    // The window is allocated once and zero-filled, so matches reaching before the first written
    // byte copy zeros.
    window_.reset(static_cast<uint8_t*>(std::calloc(kWindowSize, 1)));
    if (!window_) raiseError(kErrMemory);
  }
  if (in_.empty()) in_.assign(kInputSize + kInputSlack, 0);
  // Solid entries keep the window, write position, tables, distances and filters, so they continue
  // the previous entry's data.
  if (!solid) {
    tablesRead_ = false;
    std::memset(oldDist_, 0, sizeof oldDist_);
    lastDist_ = lastLength_ = 0;
    std::memset(oldTable_, 0, sizeof oldTable_);
    writePos_ = flushedPos_ = 0;
    ppmEscape_ = 2;
    clearFilters();
  }
  // The input buffer always restarts empty, since each entry's packed data is read afresh.
  inAddr_ = inBit_ = 0;
  readTop_ = readBorder_ = 0;
  written_ = 0;
  resetState20(solid);
}

bool EntryDecoder::refillInput() {
  // A negative count means decoding read past the valid bytes, which is reported as failure.
  int kept = readTop_ - inAddr_;
  if (kept < 0) return false;
  // Unread bytes move to the front only once more than half the buffer is consumed, which keeps
  // memmoves rare.
  if (inAddr_ > kInputSize / 2) {
    if (kept > 0) std::memmove(in_.data(), in_.data() + inAddr_, size_t(kept));
    inAddr_ = 0;
    readTop_ = kept;
  }
  // Each request is a multiple of 16 bytes, so EntryDataIO::read decrypts whole blocks whenever
  // that many packed bytes remain.
  int want = (kInputSize - readTop_) & ~15;
  int64_t got = want > 0 ? io_.read(in_.data() + readTop_, size_t(want)) : 0;
  if (got > 0) readTop_ += int(got);
  // Everything after the valid bytes reads as zeros (only the slack when
  // the buffer is full, so this costs little).
  std::memset(in_.data() + readTop_, 0, in_.size() - size_t(readTop_));
  // Decoders refill once the read position passes 30 bytes short of the valid end, inside the
  // zeroed slack.
  readBorder_ = readTop_ - 30;
  // End of data (0 bytes read) still counts as success; only a read error returns false.
  return got != -1;
}

bool EntryDecoder::readBlockHeader29() {
  if (inAddr_ > readTop_ - 25 && !refillInput()) return false;
  // Tables start on a byte boundary.
  if (inBit_) skipBits(8 - inBit_);
  uint32_t bitField = peek16();
  // The top bit selects a PPM block; otherwise a clear bit 14 means the lengths are not deltas
  // against the previous table, so that table is zeroed.
  if (bitField & 0x8000) {
    ppmBlock_ = true;
    return startPpmBlock();
  }
  ppmBlock_ = false;
  lowDistRepCount_ = 0;
  prevLowDist_ = 0;
  if (!(bitField & 0x4000)) std::memset(oldTable_, 0, sizeof oldTable_);
  skipBits(2);

  uint8_t preLengths[kPreCount];
  // Pre-table lengths are 4 bits each; 15 is an escape followed by a 4-bit count, where 0 means a
  // real length of 15 and n means n+2 zero lengths, e.g. 15 then 3 gives five zeros.
  for (int i = 0; i < kPreCount;) {
    uint8_t len = uint8_t(peek16() >> 12);
    skipBits(4);
    if (len == 15) {
      uint32_t zeros = peek16() >> 12;
      skipBits(4);
      if (zeros == 0) {
        preLengths[i++] = 15;
      } else {
        for (zeros += 2; zeros > 0 && i < kPreCount; --zeros) preLengths[i++] = 0;
      }
    } else {
      preLengths[i++] = len;
    }
  }
  buildTable(preLengths, kPreCount, preTable_);

  uint8_t table[kTableSize];
  for (int i = 0; i < kTableSize;) {
    if (inAddr_ > readTop_ - 5 && !refillInput()) return false;
    int sym = decodeSymbol(preTable_);
    // Symbols 0-15 add to the previous table's length modulo 16; 16 and 17 repeat the prior length
    // 3-10 or 11-138 times, while 18 and 19 give that many zeros, all clipped at the table's end.
    if (sym < 16) {
      table[i] = uint8_t((sym + oldTable_[i]) & 0xF);
      ++i;
    } else if (sym < 18) {
      if (i == 0) return false;  // nothing to repeat
      uint32_t n;
      if (sym == 16) {
        n = (peek16() >> 13) + 3;
        skipBits(3);
      } else {
        n = (peek16() >> 9) + 11;
        skipBits(7);
      }
      for (; n > 0 && i < kTableSize; --n, ++i) table[i] = table[i - 1];
    } else {
      uint32_t n;
      if (sym == 18) {
        n = (peek16() >> 13) + 3;
        skipBits(3);
      } else {
        n = (peek16() >> 9) + 11;
        skipBits(7);
      }
      for (; n > 0 && i < kTableSize; --n) table[i++] = 0;
    }
  }
  tablesRead_ = true;
  // Header bits that ran past the valid input reject the block rather than build tables from
  // padding.
  if (inAddr_ > readTop_) return false;
  // One run of lengths is split into the main, distance, low-distance and repeat-length tables in
  // that order, and it is kept as the base for the next block's deltas.
  buildTable(table, kMainCount, mainTable_);
  buildTable(table + kMainCount, kDistCount, distTable_);
  buildTable(table + kMainCount + kDistCount, kLowDistCount, lowDistTable_);
  buildTable(table + kMainCount + kDistCount + kLowDistCount, kRepCount, repTable_);
  std::memcpy(oldTable_, table, sizeof oldTable_);
  return true;
}

// Shifts the four-entry history so index 0 holds the newest distance and the oldest drops out.
void EntryDecoder::insertOldDist(uint32_t d) {
  oldDist_[3] = oldDist_[2];
  oldDist_[2] = oldDist_[1];
  oldDist_[1] = oldDist_[0];
  oldDist_[0] = d;
}

void EntryDecoder::writeOutput(const uint8_t* data, size_t count) {
  // Bytes past expectedSize_ are not written but still counted, so written_ above expectedSize_
  // tells decode29 the entry overran, e.g. expected 100, written 90 and count 20 write 10 bytes
  // and leave written_ at 110.
  if (written_ < expectedSize_) {
    int64_t left = expectedSize_ - written_;
    size_t n = int64_t(count) < left ? count : size_t(left);
    io_.write(data, n);
  }
  written_ += int64_t(count);
}

void EntryDecoder::writeWindowRange(uint32_t from, uint32_t to) {
  // A to below from means the range wraps past the window end; equal positions write nothing.
  if (to < from) {
    writeOutput(window_.get() + from, kWindowSize - from);
    writeOutput(window_.get(), to);
  } else {
    writeOutput(window_.get() + from, to - from);
  }
}

void EntryDecoder::clearFilters() {
  filters_.clear();
  oldLengths_.clear();
  lastFilter_ = 0;
  pending_.clear();
}

bool EntryDecoder::readFilterLz() {
  uint32_t flags = peek16() >> 8;
  skipBits(8);
  // The record length is the low 3 flag bits plus one; 7 and 8 are escapes for an 8-bit length
  // plus 7 or a plain 16-bit length.
  uint32_t length = (flags & 7) + 1;
  if (length == 7) {
    length = (peek16() >> 8) + 7;
    skipBits(8);
  } else if (length == 8) {
    length = peek16();
    skipBits(16);
  }
  // Zeros after the body: fields read past its end read as 0.
  std::vector<uint8_t> body(kFilterBody + 16, 0);
  for (uint32_t i = 0; i < length; ++i) {
    // A failed refill aborts only if more than one record byte remains; the last byte may come
    // from the zero slack.
    if (inAddr_ >= readTop_ - 1 && !refillInput() && i + 1 < length) return false;
    uint8_t b = uint8_t(peek16() >> 8);
    skipBits(8);
    if (i < kFilterBody) body[i] = b;  // a longer record is consumed whole
  }
  return addFilter(flags, body);
}

bool EntryDecoder::addFilter(uint32_t flags, const std::vector<uint8_t>& body) {
  if (!vm_) vm_.reset(new FilterMachine);
  VmBitReader br(body.data(), kFilterBody);
  auto nearEnd = [&] { return br.bytePos() + 3 >= kFilterBody; };
  uint32_t num = lastFilter_;
  // With bit 7 a filter number follows: 0 drops every known filter and starts again at slot 0, and
  // n picks slot n-1; without it the last filter is reused.
  if (flags & 0x80) {
    uint32_t n = br.readNumber();
    if (n == 0) {
      clearFilters();
      num = 0;
    } else {
      num = n - 1;
    }
  }
  if (num > filters_.size() || num > oldLengths_.size()) return false;
  lastFilter_ = num;
  // A number equal to the count of known filters defines a new one, whose code follows in the
  // record; a known filter counts another execution.
  bool isNew = num == filters_.size();
  if (isNew) {
    if (num > kMaxFilters) return false;
    filters_.emplace_back();
    oldLengths_.push_back(0);
  } else {
    filters_[num].execCount++;
  }
  // Occupied slots move to the front; the new run goes after them.
  size_t used = 0;
  for (auto& slot : pending_)
    if (slot) pending_[used++] = std::move(slot);
  // A slot is added only when none is free after compaction, so the insert loop at the end always
  // finds an empty slot.
  if (used == pending_.size()) {
    if (pending_.size() >= kMaxPending) return false;
    pending_.emplace_back();
  }
  std::unique_ptr<PendingFilter> pf(new PendingFilter);
  pf->filterNum = num;
  pf->execCount = filters_[num].execCount;

  uint32_t s = br.readNumber();
  if (flags & 0x40) s += 258;
  // The block start is an offset from the current write position, 258 further with bit 6, wrapped
  // into the window.
  pf->blockStart = (s + writePos_) & kWindowMask;
  // Without bit 5 a filter reuses the length of its last run.
  pf->blockLength = (flags & 0x20) ? br.readNumber() : (num < oldLengths_.size() ? oldLengths_[num] : 0);
  // A start at or beyond the free room before the unflushed bytes lies in the window's next pass,
  // so flushWindow skips the run once.
  pf->nextWindow = writePos_ != flushedPos_ && ((flushedPos_ - writePos_) & kWindowMask) <= s;
  oldLengths_[num] = pf->blockLength;

  // Registers start at zero except r[3], r[4] and r[5]; bit 4 brings a 7-bit mask choosing which
  // of r[0]-r[6] are read from the record.
  uint32_t* r = pf->prog.initR;
  std::memset(r, 0, sizeof pf->prog.initR);
  r[3] = FilterMachine::kGlobalAddr;
  r[4] = pf->blockLength;
  r[5] = pf->execCount;
  if (flags & 0x10) {
    uint32_t mask = br.peek16() >> 9;
    br.skip(7);
    for (int i = 0; i < 7; ++i)
      if (mask & (1u << i)) r[i] = br.readNumber();
  }
  KnownFilter& kf = filters_[num];
  if (isNew) {
    uint32_t codeSize = br.readNumber();
    // Code of 1 to 65535 bytes is compiled once per filter and shared by its later runs.
    if (codeSize == 0 || codeSize >= 0x10000) return false;
    std::vector<uint8_t> code;
    for (uint32_t i = 0; i < codeSize; ++i) {
      if (nearEnd()) return false;
      code.push_back(uint8_t(br.readBits(8)));
    }
    FilterMachine::compile(code.data(), code.size(), kf.prog);
  }
  pf->prog.code = kf.prog.code;
  // Static data is copied to the run only when it is nonempty and below 8192 bytes.
  if (!kf.prog.staticData.empty() && kf.prog.staticData.size() < 8192) pf->prog.staticData = kf.prog.staticData;
  std::vector<uint8_t>& g = pf->prog.globalData;
  if (g.size() < 64) g.resize(64, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    g[at] = uint8_t(v);
    g[at + 1] = uint8_t(v >> 8);
    g[at + 2] = uint8_t(v >> 16);
    g[at + 3] = uint8_t(v >> 24);
  };
  // First 64 global bytes: r[0]-r[6] at 0x00-0x1B, block length at 0x1C, zero at 0x20, execution
  // count at 0x2C and 0x30-0x3F zeroed; runFilter fills 0x24-0x2B.
  for (int i = 0; i < 7; ++i) put32(size_t(4 * i), r[i]);
  put32(0x1C, pf->blockLength);
  put32(0x20, 0);
  put32(0x2C, pf->execCount);
  std::memset(&g[0x30], 0, 16);
  // Bit 3 appends up to kUserGlobal bytes of user data from offset 0x40.
  if (flags & 0x08) {
    if (nearEnd()) return false;
    uint32_t d = br.readNumber();
    if (d > FilterMachine::kUserGlobal) return false;
    if (g.size() < 64 + d) g.resize(64 + d, 0);
    for (uint32_t i = 0; i < d; ++i) {
      if (nearEnd()) return false;
      g[0x40 + i] = uint8_t(br.readBits(8));
    }
  }
  for (auto& slot : pending_)
    if (!slot) {
      slot = std::move(pf);
      break;
    }
  return true;
}

void EntryDecoder::runFilter(PendingFilter& f) {
  std::vector<uint8_t>& saved = filters_[f.filterNum].prog.globalData;
  std::vector<uint8_t>& g = f.prog.globalData;
  // Global bytes past the first 64 persist between runs of the same filter: they are copied in
  // before each run and back after it.
  if (saved.size() > 64) {
    g.resize(saved.size());
    std::memcpy(g.data() + 64, saved.data() + 64, saved.size() - 64);
  }
  if (!g.empty()) {
    // r[6] and global bytes 0x24-0x2B get the count of bytes output so far, split into low and
    // high 32-bit halves.
    uint32_t lo = uint32_t(uint64_t(written_)), hi = uint32_t(uint64_t(written_) >> 32);
    f.prog.initR[6] = lo;
    for (int i = 0; i < 4; ++i) {
      g[0x24 + i] = uint8_t(lo >> (8 * i));
      g[0x28 + i] = uint8_t(hi >> (8 * i));
    }
    vm_->run(f.prog);
  }
  if (g.size() > 64) {
    if (saved.size() < g.size()) saved.resize(g.size());
    std::memcpy(saved.data() + 64, g.data() + 64, g.size() - 64);
  } else {
    saved.clear();
  }
}

void EntryDecoder::flushWindow() {
  // Walks the queued runs in order from the flushed position, writing plain bytes up to each block
  // and the filtered output in the block's place.
  uint32_t border = flushedPos_;
  uint32_t pendingBytes = (writePos_ - border) & kWindowMask;
  for (size_t i = 0; i < pending_.size(); ++i) {
    PendingFilter* f = pending_[i].get();
    if (!f) continue;
    // A run marked for the window's next pass is skipped once and unmarked.
    if (f->nextWindow) {
      f->nextWindow = false;
      continue;
    }
    uint32_t start = f->blockStart, length = f->blockLength;
    // Runs whose block does not start within the unflushed bytes wait for a later flush.
    if (((start - border) & kWindowMask) >= pendingBytes) continue;
    if (border != start) {
      writeWindowRange(border, start);
      border = start;
      pendingBytes = (writePos_ - border) & kWindowMask;
    }
    // The block is not fully decoded yet: the plain bytes before it are out, flushing stops at its
    // start so it stays in the window, and no later run keeps its deferral.
    if (length > pendingBytes) {
      for (size_t j = i; j < pending_.size(); ++j)
        if (pending_[j]) pending_[j]->nextWindow = false;
      flushedPos_ = border;
      return;
    }
    uint32_t end = (start + length) & kWindowMask;
    uint8_t* win = window_.get();
    // Input is capped at the machine's memory; a block wrapping past the window end loads in two
    // parts, and one ending exactly at the end (end 0) loads in one.
    uint32_t cap = std::min<uint32_t>(length, FilterMachine::kMemSize);
    if (start < end || end == 0) {
      vm_->loadMemory(0, win + start, cap);
    } else {
      uint32_t first = std::min(kWindowSize - start, cap);
      vm_->loadMemory(0, win + start, first);
      vm_->loadMemory(first, win, std::min(end, cap - first));
    }
    runFilter(*f);
    uint32_t outPos = f->prog.outPos, outSize = f->prog.outSize;
    pending_[i].reset();
    // Runs queued for the same block whose length is this output run in a chain.
    while (i + 1 < pending_.size()) {
      PendingFilter* nf = pending_[i + 1].get();
      if (!nf || nf->blockStart != start || nf->blockLength != outSize || nf->nextWindow) break;
      vm_->loadMemory(0, vm_->memory() + outPos, outSize);
      runFilter(*nf);
      outPos = nf->prog.outPos;
      outSize = nf->prog.outSize;
      pending_[++i].reset();
    }
    // Filter output goes straight to io_.write, and plain writing resumes after the block.
    io_.write(vm_->memory() + outPos, outSize);
    written_ += outSize;
    border = end;
    pendingBytes = (writePos_ - border) & kWindowMask;
  }
  // Whatever follows the last filtered block is written plainly, and everything is marked flushed.
  writeWindowRange(border, writePos_);
  flushedPos_ = writePos_;
}

void EntryDecoder::decode29(bool solid) {
  resetState(solid);
  if (!refillInput()) return;
  // A solid entry reuses the previous tables unless none have been read.
  if ((!solid || !tablesRead_) && !readBlockHeader29()) return;
  const DistanceSlots& ds = slots();

  // The hot loop keeps its state in locals: stores into the window go
  // through a byte pointer, which would otherwise force members to be
  // reloaded after every byte.
  uint8_t* const win = window_.get();
  const uint8_t* const in = in_.data();
  uint32_t wp = writePos_, flushed = flushedPos_;
  int addr = inAddr_, bit = inBit_, border = readBorder_;
  // save leaves flushedPos_ and readBorder_ alone because only the called helpers change them;
  // load reloads all five after any such call.
  auto save = [&] {
    writePos_ = wp;
    inAddr_ = addr;
    inBit_ = bit;
  };
  auto load = [&] {
    wp = writePos_;
    flushed = flushedPos_;
    addr = inAddr_;
    bit = inBit_;
    border = readBorder_;
  };

  for (;;) {
    wp &= kWindowMask;
    if (addr > border) {
      save();
      bool ok = refillInput();
      load();
      if (!ok) break;
    }
    // Room is how far wp can run before reaching unflushed bytes; equal positions mean everything
    // is flushed and the whole window is free.
    uint32_t room = flushed != wp ? (flushed - wp) & kWindowMask : kWindowSize;
    if (room < kFlushMargin) {
      save();
      flushWindow();
      load();
      // Stops once output passes the expected size, as counted by writeOutput.
      if (written_ > expectedSize_) return;
      room = flushed != wp ? (flushed - wp) & kWindowMask : kWindowSize;
    }
    if (ppmBlock_) {
      save();
      bool ok = stepPpm();
      load();
      if (!ok) break;
      continue;
    }
    // Symbols are decoded without these checks while the input stays
    // before its border and the output far enough from the unflushed bytes
    // and the window end; the first symbol is always decoded (the checks
    // above passed for it).
    uint32_t stop = room < kFlushMargin ? wp : wp + (room - kFlushMargin);
    if (stop > kWindowSize) stop = kWindowSize;
    BitRegister br(in, addr, bit);
    const uint8_t* const inStop = in + border;
    auto decode = [&br](const HuffmanTable& t) -> int {
      if (uint16_t e = t.quick[br.peek(HuffmanTable::kQuickBits)]) {
        br.consume(e >> 12);
        return e & 0xFFF;
      }
      int l;
      int sym = decodeLongCode(t, br.peek16(), l);
      br.consume(l);
      return sym;
    };
    // The distance state lives in locals here too, for the same reason.
    uint32_t dist[4] = {oldDist_[0], oldDist_[1], oldDist_[2], oldDist_[3]};
    uint32_t lastLength = lastLength_, lastDist = lastDist_;
    int lowRepeat = lowDistRepCount_, prevLow = prevLowDist_;
    int sym;
    do {
      br.refill();
      sym = decode(mainTable_);
      if (sym < 256) {
        win[wp++] = uint8_t(sym);
        // A second symbol from the same refill: two codes of at most 15
        // bits and whatever follows a match symbol before its own refill
        // (at most 20 bits) fit in the 56 loaded.
        if (wp >= stop) continue;
        sym = decode(mainTable_);
        if (sym < 256) {
          win[wp++] = uint8_t(sym);
          continue;
        }
      }
      // Symbols 271 and up are new matches: the length is a base plus extra bits plus 3, and the
      // distance is a slot base plus its extra bits plus 1.
      if (sym >= 271) {
        int k = sym - 271;
        uint32_t length = kLengthBase[k] + 3u + br.peekUpTo(kLengthBits[k]);
        br.consume(kLengthBits[k]);
        br.refill();  // the distance may take 44 bits
        int slot = decode(distTable_);
        if (slot >= kDistCount) slot = 0;
        uint32_t distance = ds.base[slot] + 1;
        int bits = ds.bits[slot];
        // For slots above 9 the low 4 distance bits come from lowDistTable_; symbol 16 there
        // repeats the previous low bits for this match and the next 15.
        if (slot > 9) {
          distance += br.peekUpTo(bits - 4) << 4;
          br.consume(bits - 4);
          if (lowRepeat > 0) {
            --lowRepeat;
            distance += uint32_t(prevLow);
          } else {
            int low = decode(lowDistTable_);
            if (low == 16) {
              lowRepeat = 15;
              distance += uint32_t(prevLow);
            } else {
              distance += uint32_t(low);
              prevLow = low;
            }
          }
        } else {
          distance += br.peekUpTo(bits);
          br.consume(bits);
        }
        // Far matches get longer, +1 from distance 0x2000 and +1 more from 0x40000, e.g. distance
        // 0x50000 adds 2.
        length += uint32_t(distance >= 0x2000) + uint32_t(distance >= 0x40000);
        dist[3] = dist[2];
        dist[2] = dist[1];
        dist[1] = dist[0];
        dist[0] = distance;
        lastLength = length;
        lastDist = distance;
        wp = copyMatch(win, kWindowSize, wp, length, distance);
        continue;
      }
      // 256 ends the block and 257 starts a filter record; both are handled after the locals are
      // stored back.
      if (sym < 258) break;  // end of block or filter record
      if (sym == 258) {
        // 258 repeats the last match; nothing happens before any match is made.
        if (lastLength != 0) wp = copyMatch(win, kWindowSize, wp, lastLength, lastDist);
        continue;
      }
      // 259-262 reuse the k-th recent distance and move it to the front, with a length from
      // repTable_ plus 2.
      if (sym < 263) {
        int k = sym - 259;
        uint32_t distance = dist[k];
        for (int i = k; i > 0; --i) dist[i] = dist[i - 1];
        dist[0] = distance;
        int ln = decode(repTable_);
        if (ln >= kRepCount) ln = 0;
        uint32_t length = kLengthBase[ln] + 2u + br.peekUpTo(kLengthBits[ln]);
        br.consume(kLengthBits[ln]);
        lastLength = length;
        lastDist = distance;
        wp = copyMatch(win, kWindowSize, wp, length, distance);
        continue;
      }
      // 263-270: short match of length 2
      int k = sym - 263;
      uint32_t distance = kShortBase[k] + 1u + br.peek(kShortBits[k]);
      br.consume(kShortBits[k]);
      dist[3] = dist[2];
      dist[2] = dist[1];
      dist[1] = dist[0];
      dist[0] = distance;
      lastLength = 2;
      lastDist = distance;
      wp = copyMatch(win, kWindowSize, wp, 2, distance);
    } while (br.loadedUpTo() <= inStop && wp < stop);
    std::memcpy(oldDist_, dist, sizeof dist);
    lastLength_ = lastLength;
    lastDist_ = lastDist;
    lowDistRepCount_ = lowRepeat;
    prevLowDist_ = prevLow;
    int64_t pos = br.bitPosition();
    addr = int(pos >> 3);
    bit = int(pos & 7);

    // After an end of block, a set next bit means new tables follow at once; otherwise the entry
    // ends, and the following bit set makes the next solid entry read new tables.
    if (sym == 256) {
      uint32_t bitField = br.peek16();
      if (bitField & 0x8000) {
        br.consume(1);
        addr = int((pos + 1) >> 3);
        bit = int((pos + 1) & 7);
        save();
        bool ok = readBlockHeader29();
        load();
        if (!ok) break;
        continue;
      }
      tablesRead_ = !(bitField & 0x4000);
      addr = int((pos + 2) >> 3);
      bit = int((pos + 2) & 7);
      break;
    }
    if (sym == 257) {
      save();
      bool ok = readFilterLz();
      load();
      if (!ok) break;
    }
  }
  // The final flush writes everything decoded, including any finished filter blocks.
  wp &= kWindowMask;
  save();
  flushWindow();
}

void EntryDecoder::run(int version, bool solid) {
  // 29 and 36 share decode29, and 20 and 26 share decode20.
  if (version == 29 || version == 36)
    decode29(solid);
  else if (version == 20 || version == 26)
    decode20(solid);
  else if (version == 15)
    decode15(solid);
}

using c15::kFixed;
using c15::kHF0;
using c15::kHF1;
using c15::kHF2;
using c15::kHF3;
using c15::kHF4;
using c15::kL1;
using c15::kL2;

// Decodes one value with a fixed step table and consumes its bits.
uint32_t EntryDecoder::decodeFixed(uint32_t v, const c15::FixedStepTable& t) {
  int bits;
  uint32_t r = c15::fixedDecode(v, t, bits);
  skipBits(bits);
  return r;
}

void EntryDecoder::copy15(uint32_t length, uint32_t distance, bool store) {
  // Only stored matches enter the four-slot distance ring and set the last match; repeats and
  // run-mode copies leave them unchanged.
  if (store) oldDist_[ringPos_++ & 3] = distance;
  if (store) {
    lastLength_ = length;
    lastDist_ = distance;
  }
  plainCopy(length, distance);
  // remaining15_ counts down the bytes still expected; going negative ends decode15.
  remaining15_ -= length;
}

// The next bit of the flag byte, reading a new byte when eight are used.
bool EntryDecoder::nextFlag15() {
  // When the count goes negative a new flag byte is read; its first bit is used at once, leaving
  // 7.
  if (--flagsCnt_ < 0) {
    readFlags15();
    flagsCnt_ = 7;
  }
  const bool set = (flagBuf_ & 0x80) != 0;
  flagBuf_ = (flagBuf_ << 1) & 0xFF;
  return set;
}

void EntryDecoder::readFlags15() {
  uint32_t place = decodeFixed(peek16(), kFixed[kHF2]) & 0xFF;
  flagBuf_ = lists_.flags[place] >> 8;
  c15::promoteList(lists_.flags, lists_.flagPlaces, place, false);
}

void EntryDecoder::literal15() {
  uint32_t v = peek16();
  // The literal table is picked by the running average avrPlc_, with higher averages taking later
  // tables.
  int t = avrPlc_ > 0x75FF ? kHF4 : avrPlc_ > 0x5DFF ? kHF3 : avrPlc_ > 0x35FF ? kHF2 : avrPlc_ > 0x0DFF ? kHF1 : kHF0;
  int place = int(decodeFixed(v, kFixed[t]) & 0xFF);
  if (runMode_) {
    // In run mode, place 0 with a long code (v above 0xFFF) stands for 256 and becomes 255 after
    // the decrement; place -1 is the escape.
    if (place == 0 && v > 0xFFF) place = 256;
    if (--place == -1) {
      v = peek16();
      skipBits(1);
      // Escape: a set bit leaves run mode; otherwise a 3- or 4-byte copy follows, with distance
      // equal to a fixed-table value times 32 plus 5 more bits, not stored as a match.
      if (v & 0x8000) {
        runCount_ = 0;
        runMode_ = false;
        return;
      }
      uint32_t length = (v & 0x4000) ? 4 : 3;
      skipBits(1);
      uint32_t distance = decodeFixed(peek16(), kFixed[kHF2]) * 32;
      distance += peek16() >> 11;
      skipBits(5);
      copy15(length, distance, false);
      return;
    }
  } else if (runCount_++ >= 16 && flagsCnt_ == 0) {
    runMode_ = true;
  }
  place &= 0xFF;
  c15::afterLiteral(uint32_t(place), avrPlc_, literalWeight_, matchWeight_);
  // The output byte is the high byte of the list entry at place.
  window_.get()[writePos_] = uint8_t(lists_.literals[place] >> 8);
  writePos_ = (writePos_ + 1) & kWindowMask;
  --remaining15_;
  c15::promoteList(lists_.literals, lists_.literalPlaces, uint32_t(place), true);
}

void EntryDecoder::shortMatch15() {
  runCount_ = 0;
  uint32_t v = peek16();
  // After two repeats one bit decides: set repeats the last match again, clear drops that bit by
  // shifting v and decodes normally.
  if (repeatCount_ == 2) {
    skipBits(1);
    if (v >= 0x8000) {
      copy15(lastLength_, lastDist_, false);
      return;
    }
    v <<= 1;
    repeatCount_ = 0;
  }
  const c15::ShortCodes codes = c15::shortCodes(avrLn1_, switch15_);
  int n = c15::shortCodeOf(codes, (v >> 8) & 0xFF);
  skipBits(codes.len[n]);
  // Code 9 repeats the last match; code 14 reads a length from kL2 plus 5 and a 15-bit distance
  // with bit 15 forced on.
  if (n == 9) {
    ++repeatCount_;
    copy15(lastLength_, lastDist_, false);
    return;
  }
  if (n == 14) {
    repeatCount_ = 0;
    uint32_t length = decodeFixed(peek16(), kFixed[kL2]) + 5;
    uint32_t distance = (peek16() >> 1) | 0x8000;
    skipBits(15);
    lastLength_ = length;
    lastDist_ = distance;
    copy15(length, distance, false);
    return;
  }
  repeatCount_ = 0;
  // Codes 10-13 use the distance 1-4 places back in the ring; length 0x101 with code 10 is no
  // match but toggles switch15_, which selects the short codes.
  if (n >= 10) {
    uint32_t distance = oldDist_[(ringPos_ - uint32_t(n - 9)) & 3];
    uint32_t length = decodeFixed(peek16(), kFixed[kL1]) + 2;
    if (length == 0x101 && n == 10) {
      switch15_ ^= 1;
      return;
    }
    // E.g. distance 300 with threshold_ 0x2001: 300 above 256 adds 1, and being below the
    // threshold adds nothing.
    if (distance > 256) ++length;
    if (distance >= threshold_) ++length;
    copy15(length, distance, true);
    return;
  }
  // Codes 0-8 give length n+2 and a distance from the short-distance list plus 1; the entry used
  // swaps one place forward, and avrLn1_ is a running average decaying by 1/16.
  avrLn1_ += uint32_t(n);
  avrLn1_ -= avrLn1_ >> 4;
  uint32_t place = decodeFixed(peek16(), kFixed[kHF2]) & 0xFF;
  uint32_t distance = lists_.shortDistances[place];
  if (place > 0) std::swap(lists_.shortDistances[place], lists_.shortDistances[place - 1]);
  copy15(uint32_t(n) + 2, distance + 1, true);
}

void EntryDecoder::longMatch15() {
  runCount_ = 0;
  c15::raiseWeight(matchWeight_, literalWeight_);
  uint32_t old = avrLn2_;
  uint32_t v = peek16();
  uint32_t length;
  // The length code depends on avrLn2_: kL2 at 122 and up, kL1 at 64 and up, else a count of
  // leading zero bits, e.g. v 0x2000 gives length 2 and consumes 3 bits; v below 0x100 takes v
  // itself and 16 bits.
  if (avrLn2_ >= 122) {
    length = decodeFixed(v, kFixed[kL2]);
  } else if (avrLn2_ >= 64) {
    length = decodeFixed(v, kFixed[kL1]);
  } else if (v < 0x100) {
    length = v;
    skipBits(16);
  } else {
    length = 0;
    while (!((v << length) & 0x8000)) ++length;
    skipBits(int(length) + 1);
  }
  avrLn2_ += length;
  avrLn2_ -= avrLn2_ >> 5;
  int t = avrPlcB_ > 0x28FF ? kHF2 : avrPlcB_ > 0x6FF ? kHF1 : kHF0;
  uint32_t place = decodeFixed(peek16(), kFixed[t]) & 0xFF;
  avrPlcB_ += place;
  avrPlcB_ -= avrPlcB_ >> 8;
  uint16_t w = c15::promoteList(lists_.distances, lists_.distancePlaces, place, false);
  // The distance is the list entry's high byte joined with the next 8 bits and shifted right by
  // one, so only 7 bits are consumed.
  uint32_t distance = ((w & 0xFF00) | (peek16() >> 8)) >> 1;
  skipBits(7);
  uint32_t raw = length;
  // The stored length adds 3, then 1 more at or above threshold_ and 8 more at 256 or below;
  // afterLongMatch sees the raw length.
  length += 3;
  if (distance >= threshold_) ++length;
  if (distance <= 256) length += 8;
  c15::afterLongMatch(raw, distance, old, avrPlc_, avrLn3_, threshold_);
  copy15(length, distance, true);
}

void EntryDecoder::decode15(bool solid) {
  resetState(solid);
  if (!solid) {
    avrPlc_ = 0x3500;
    threshold_ = 0x2001;
    literalWeight_ = matchWeight_ = 0x80;
    avrPlcB_ = avrLn1_ = avrLn2_ = avrLn3_ = 0;
    switch15_ = 0;
    runCount_ = 0;
  }
  flagBuf_ = 0;
  flagsCnt_ = 0;
  runMode_ = false;
  repeatCount_ = 0;
  if (!refillInput()) return;
  if (!solid) {
    c15::startLists(lists_);
    writePos_ = 0;
  } else {
    writePos_ = flushedPos_;
  }
  // The loop runs while remaining15_ is at least 0, so expectedSize_ 0 decodes nothing and
  // expectedSize_ 10 stops after at least 10 bytes.
  remaining15_ = expectedSize_ - 1;
  if (remaining15_ >= 0) {
    readFlags15();
    flagsCnt_ = 8;
  }
  while (remaining15_ >= 0) {
    writePos_ &= kWindowMask;
    if (inAddr_ > readTop_ - 30 && !refillInput()) break;
    // Flushes when fewer than 270 bytes remain before the unflushed ones; at equal positions
    // nothing is pending.
    if (flushedPos_ != writePos_ && ((flushedPos_ - writePos_) & kWindowMask) < 270) plainFlush();
    if (runMode_) {
      literal15();
      continue;
    }
    // Flag bits: 1 picks whichever of long match and literal has the higher weight, 01 picks the
    // other, and 00 gives a short match.
    if (nextFlag15()) {
      if (matchWeight_ > literalWeight_)
        longMatch15();
      else
        literal15();
    } else if (nextFlag15()) {
      if (matchWeight_ > literalWeight_)
        literal15();
      else
        longMatch15();
    } else {
      shortMatch15();
    }
  }
  plainFlush();
}

void EntryDecoder::resetState20(bool solid) {
  if (solid) return;
  curChannel_ = 0;
  channelDelta_ = 0;
  channels_ = 1;
  for (AudioChannel& a : audio_) a = AudioChannel();
  std::memset(oldTable20_, 0, sizeof oldTable20_);
}

void EntryDecoder::plainCopy(uint32_t length, uint32_t distance) {
  uint8_t* win = window_.get();
  // Copies byte by byte so an overlapping source repeats fresh output, e.g. distance 1 and length
  // 4 write the previous byte four times.
  uint32_t src = (writePos_ - distance) & kWindowMask;
  while (length--) {
    win[writePos_] = win[src];
    writePos_ = (writePos_ + 1) & kWindowMask;
    src = (src + 1) & kWindowMask;
  }
}

void EntryDecoder::plainFlush() {
  // No truncation: a match past the expected size is written in full.
  uint8_t* win = window_.get();
  if (writePos_ < flushedPos_) {
    io_.write(win + flushedPos_, kWindowSize - flushedPos_);
    io_.write(win, writePos_);
  } else {
    io_.write(win + flushedPos_, writePos_ - flushedPos_);
  }
  // The masked difference covers the wrapped case; equal positions add 0.
  written_ += int64_t((writePos_ - flushedPos_) & kWindowMask);
  flushedPos_ = writePos_;
}

bool EntryDecoder::readTables20() {
  constexpr int kMain = 298, kDist = 48, kRep = 28, kPre = 19;
  if (inAddr_ > readTop_ - 25 && !refillInput()) return false;
  uint32_t v = peek16();
  // Bit 15 marks an audio block with 2 more bits giving 1-4 channels of 257 lengths each,
  // otherwise 298+48+28 = 374 lengths follow; a clear bit 14 resets the delta base.
  audioBlock_ = (v & 0x8000) != 0;
  if (!(v & 0x4000)) std::memset(oldTable20_, 0, sizeof oldTable20_);
  skipBits(2);
  int count;
  if (audioBlock_) {
    channels_ = int((v >> 12) & 3) + 1;
    if (curChannel_ >= channels_) curChannel_ = 0;
    skipBits(2);
    count = 257 * channels_;
  } else {
    count = kMain + kDist + kRep;
  }
  uint8_t pre[kPre];
  // 19 plain 4-bit pre-lengths, without the escape decode29 uses.
  for (int i = 0; i < kPre; ++i) {
    pre[i] = uint8_t(peek16() >> 12);
    skipBits(4);
  }
  buildTable(pre, kPre, preTable_);
  uint8_t table[1028];
  for (int i = 0; i < count;) {
    if (inAddr_ > readTop_ - 5 && !refillInput()) return false;
    int n = decodeSymbol(preTable_);
    if (n < 16) {
      table[i] = uint8_t((n + oldTable20_[i]) & 0xF);
      ++i;
    } else if (n == 16) {
      if (i == 0) return false;  // nothing to repeat
      uint32_t r = (peek16() >> 14) + 3;
      skipBits(2);
      for (; r > 0 && i < count; --r, ++i) table[i] = table[i - 1];
    } else {
      uint32_t r;
      if (n == 17) {
        r = (peek16() >> 13) + 3;
        skipBits(3);
      } else {
        r = (peek16() >> 9) + 11;
        skipBits(7);
      }
      for (; r > 0 && i < count; --r) table[i++] = 0;
    }
  }
  // If reading ran past the valid input, the old tables stay and true is returned.
  if (inAddr_ > readTop_) return true;
  if (audioBlock_) {
    // table holds up to 4 * 257 = 1028 lengths.
    for (int c = 0; c < channels_; ++c) buildTable(table + 257 * c, 257, audioTables_[c]);
  } else {
    buildTable(table, kMain, mainTable_);
    buildTable(table + kMain, kDist, distTable_);
    buildTable(table + kMain + kDist, kRep, repTable_);
  }
  std::memcpy(oldTable20_, table, size_t(count));  // places beyond count keep their old values
  return true;
}

uint8_t EntryDecoder::predictAudio(int symbol) {
  AudioChannel& a = audio_[curChannel_];
  a.byteCount++;
  a.d4 = a.d3;
  a.d3 = a.d2;
  a.d2 = a.lastDelta - a.d1;
  a.d1 = a.lastDelta;
  // The prediction is 8 times the last byte plus the weighted deltas, divided by 8; the output is
  // the prediction minus the symbol, modulo 256.
  int p = 8 * int(a.lastByte) + a.k1 * a.d1 + a.k2 * a.d2 + a.k3 * a.d3 + a.k4 * a.d4 + a.k5 * channelDelta_;
  uint32_t predicted = uint32_t(p >> 3) & 0xFF;
  uint32_t byte = (predicted - uint32_t(symbol)) & 0xFF;
  int e = int(int8_t(uint8_t(symbol))) * 8;
  int ds[5] = {a.d1, a.d2, a.d3, a.d4, channelDelta_};
  // With e the signed symbol times 8, dif[0] sums |e|, and dif[1+2i] and dif[2+2i] sum |e - d| and
  // |e + d| for each of the five deltas.
  a.dif[0] += uint32_t(std::abs(e));
  for (int i = 0; i < 5; ++i) {
    a.dif[1 + 2 * i] += uint32_t(std::abs(e - ds[i]));
    a.dif[2 + 2 * i] += uint32_t(std::abs(e + ds[i]));
  }
  a.lastDelta = channelDelta_ = int8_t(uint8_t(byte - a.lastByte));
  a.lastByte = byte;
  // Every 32 bytes the smallest sum picks one weight: an odd index lowers it (down to -17), an
  // even one raises it (up to 16), and 0 changes none, e.g. best 3 lowers k2.
  if ((a.byteCount & 0x1F) == 0) {
    int best = 0;
    for (int i = 1; i < 11; ++i)
      if (a.dif[i] < a.dif[best]) best = i;
    int* k[5] = {&a.k1, &a.k2, &a.k3, &a.k4, &a.k5};
    if (best > 0) {
      int* kk = k[(best - 1) / 2];
      if (best % 2 == 1) {
        if (*kk >= -16) --*kk;
      } else if (*kk < 16) {
        ++*kk;
      }
    }
    std::memset(a.dif, 0, sizeof a.dif);
  }
  return uint8_t(byte);
}

void EntryDecoder::decode20(bool solid) {
  resetState(solid);
  if (!refillInput()) return;
  if (!solid && !readTables20()) return;
  // Counts down like decode15, so decoding stops once at least expectedSize_ bytes are produced.
  int64_t remaining = expectedSize_ - 1;
  auto store = [&](uint32_t length, uint32_t distance) {
    oldDist_[ringPos_++ & 3] = distance;
    lastLength_ = length;
    lastDist_ = distance;
    plainCopy(length, distance);
    remaining -= length;
  };
  uint8_t* win = window_.get();
  while (remaining >= 0) {
    writePos_ &= kWindowMask;
    if (inAddr_ > readTop_ - 30 && !refillInput()) break;
    if (flushedPos_ != writePos_ && ((flushedPos_ - writePos_) & kWindowMask) < 270) plainFlush();
    if (audioBlock_) {
      int sym = decodeSymbol(audioTables_[curChannel_]);
      if (sym == 256) {
        if (!readTables20()) break;
        continue;
      }
      // Audio channels take turns byte by byte, each with its own table and predictor.
      win[writePos_++] = predictAudio(sym);
      if (++curChannel_ == channels_) curChannel_ = 0;
      --remaining;
      continue;
    }
    int sym = decodeSymbol(mainTable_);
    if (sym < 256) {
      win[writePos_++] = uint8_t(sym);
      --remaining;
    } else if (sym > 269) {
      int k = sym - 270;
      uint32_t length = kLengthBase[k] + 3u;
      if (int bits = kLengthBits[k]) {
        length += peek16() >> (16 - bits);
        skipBits(bits);
      }
      int slot = decodeSymbol(distTable_);
      if (slot >= kDist20Count) slot = 0;
      uint32_t distance = kDist20Base[slot] + 1;
      if (int bits = kDist20Bits[slot]) {
        distance += peek16() >> (16 - bits);
        skipBits(bits);
      }
      // The match length grows by 1 from distance 0x2000 and by 1 more from 0x40000.
      if (distance >= 0x2000) {
        ++length;
        if (distance >= 0x40000) ++length;
      }
      store(length, distance);
    } else if (sym == 269) {
      if (!readTables20()) break;
    } else if (sym == 256) {
      // 256 repeats the last match and records it again as the newest distance.
      store(lastLength_, lastDist_);
    } else if (sym < 261) {
      // 257-260 take the distance 1-4 places back in the ring; the length gains one each at 0x101,
      // 0x2000 and 0x40000.
      uint32_t distance = oldDist_[(ringPos_ - uint32_t(sym - 256)) & 3];
      int ln = decodeSymbol(repTable_);
      if (ln >= 28) ln = 0;
      uint32_t length = kLengthBase[ln] + 2u;
      if (int bits = kLengthBits[ln]) {
        length += peek16() >> (16 - bits);
        skipBits(bits);
      }
      if (distance >= 0x101) {
        ++length;
        if (distance >= 0x2000) {
          ++length;
          if (distance >= 0x40000) ++length;
        }
      }
      store(length, distance);
    } else {
      // 261-268 are two-byte matches with a short distance.
      int k = sym - 261;
      uint32_t distance = kShortBase[k] + 1u;
      if (int bits = kShortBits[k]) {
        distance += peek16() >> (16 - bits);
        skipBits(bits);
      }
      store(2, distance);
    }
  }
  // Look ahead: new tables at the very end belong to the next solid entry.
  if (readTop_ - inAddr_ >= 5) {
    // Decoding the look-ahead symbol consumes its bits; only a table switch is acted on.
    int sym = decodeSymbol(audioBlock_ ? audioTables_[curChannel_] : mainTable_);
    if (sym == (audioBlock_ ? 256 : 269)) readTables20();
  }
  plainFlush();
}

}  // namespace arc
