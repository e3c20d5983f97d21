/*
 * Turns each entry into symbols for three code tables (main, distance, repeat length) and writes
 * them as one LZ block with its own table set. symbolise walks the new bytes and picks, for each
 * position, one of five kinds: a literal, a repeat of the last match, a match at one of the last
 * four distances, a short match or a fresh long match. It keeps the decoder's distance ring and
 * last match in step through store. encodeEntry then derives length-limited Huffman lengths from
 * the symbol counts, writes them run-coded through a precode, and emits the symbols. A solid entry
 * first spends the previous entry's new-tables code, so lengths_ must survive between calls.
 */
#include "tools/arcpack/Encoder20.h"

#include <algorithm>

#include "archive/LzCodeTables.h"
#include "tools/arcpack/BitWriter.h"
#include "tools/arcpack/LzEncoder.h"

namespace arcpack {

namespace {

using namespace arc::lz;

constexpr int kMain = 298, kDist = kDist20Count, kRep = 28, kPre = 19;
constexpr int kLengths = kMain + kDist + kRep;  // 374
constexpr uint16_t kRepeatLast = 256, kStoreBase = 256, kShortBase20 = 261, kNewTables = 269, kLongBase = 270;
constexpr uint32_t kMaxDistance = 983040 + 65536;
constexpr uint32_t kMaxCode = 255;  // largest length code value with its extra bits

// Scans down from code 27 to the first base not above v; the remainder v - kLengthBase[k] goes out
// as kLengthBits[k] extra bits.
int lengthCode(uint32_t v) {
  int k = 27;
  while (kLengthBase[k] > v) --k;
  return k;
}

// Same downward scan over the distance slots: the highest slot whose base is not above v.
int distanceSlot(uint32_t v) {  // v = distance - 1
  int s = kDist - 1;
  while (kDist20Base[s] > v) --s;
  return s;
}

// The bonus counts the distance thresholds d has passed and is taken off the coded length, so it
// also raises the minimum length. For example, d = 0x3000 gives 2 for a store match and 1 for a
// long match.
uint32_t storeBonus(uint32_t d) { return (d >= 0x101) + (d >= 0x2000) + (d >= 0x40000); }
uint32_t longBonus(uint32_t d) { return (d >= 0x2000) + (d >= 0x40000); }

}  // namespace

Encoder20::Encoder20() : finder_(32) {}

// Mirrors the decoder after each match. The distance enters the four-slot ring at ringPos_,
// wrapping through & 3, and becomes the last match that a repeat can reuse.
void Encoder20::store(uint32_t length, uint32_t distance) {
  oldDist_[ringPos_++ & 3] = distance;
  lastLength_ = length;
  lastDist_ = distance;
}

void Encoder20::symbolise(size_t p, size_t end, std::vector<Sym>& out) {
  while (p < end) {
    // Both lengths and search limits are capped at 0xFFFF remaining bytes.
    uint32_t left = uint32_t(std::min<size_t>(end - p, 0xFFFF));
    uint32_t bestLen = 0, bestDist = 0;
    // The limit kMaxCode + 3 is the longest length a long-match code can carry.
    finder_.longest(p, end, kMaxDistance, std::min<uint32_t>(left, kMaxCode + 3), bestLen, bestDist);
    // A long match below its distance floor is dropped; at distance 0x40000 it needs at least 5
    // bytes.
    if (bestLen && bestLen < 3 + longBonus(bestDist)) bestLen = 0;
    enum Kind { kLiteral, kRepeat, kStore, kShort, kLong } kind = kLiteral;
    uint32_t length = 1, distance = 0;
    int back = 0;
    // A repeat is taken only if the whole last length matches again at the last distance. It
    // becomes the default that the later candidates must beat on length.
    if (lastLength_ && lastLength_ <= left && finder_.lengthAt(p, lastDist_, end, lastLength_) == lastLength_) {
      kind = kRepeat;
      length = lastLength_;
      distance = lastDist_;
    }
    for (int k = 1; k <= 4; ++k) {
      // k = 1 is the most recently stored distance; slots still holding zero have never been
      // filled.
      uint32_t d = oldDist_[(ringPos_ - uint32_t(k)) & 3];
      if (d == 0) continue;
      uint32_t l = finder_.lengthAt(p, d, end, std::min(left, kMaxCode + 2 + storeBonus(d)));
      // Only a strictly longer match replaces the current choice, so ties keep the repeat or the
      // more recent ring slot.
      if (l >= 2 + storeBonus(d) && l > length) {
        kind = kStore;
        length = l;
        distance = d;
        back = k;
      }
    }
    if (bestLen > length) {
      kind = kLong;
      length = bestLen;
      distance = bestDist;
    }
    // If nothing of two bytes was found, take the nearest 2-byte match within the last 64 bytes.
    if (length < 2 && left >= 2) {
      for (uint32_t d = 1; d <= 64; ++d)
        if (finder_.lengthAt(p, d, end, 2) == 2) {
          kind = kShort;
          length = 2;
          distance = d;
          break;
        }
    }
    switch (kind) {
      case kLiteral:
        out.push_back({0, finder_.history()[p], 0, 0});
        ++stats_.literals;
        break;
      case kRepeat:
        out.push_back({0, kRepeatLast, 0, 0});
        store(length, distance);
        ++stats_.repeats;
        break;
      case kStore: {
        uint32_t v = length - 2 - storeBonus(distance);
        int lc = lengthCode(v);
        out.push_back({0, uint16_t(kStoreBase + back), 0, 0});
        out.push_back({2, uint16_t(lc), v - kLengthBase[lc], kLengthBits[lc]});
        store(length, distance);
        ++stats_.storeMatches;
        break;
      }
      case kShort: {
        // Picks the highest short bucket whose base lies below distance; the offset inside the
        // bucket becomes the extra bits.
        int s = 7;
        while (kShortBase[s] + 1u > distance) --s;
        out.push_back({0, uint16_t(kShortBase20 + s), distance - 1 - kShortBase[s], kShortBits[s]});
        store(2, distance);
        ++stats_.shortMatches;
        break;
      }
      case kLong: {
        uint32_t v = length - 3 - longBonus(distance);
        int lc = lengthCode(v);
        out.push_back({0, uint16_t(kLongBase + lc), v - kLengthBase[lc], kLengthBits[lc]});
        int slot = distanceSlot(distance - 1);
        out.push_back({1, uint16_t(slot), distance - 1 - kDist20Base[slot], kDist20Bits[slot]});
        store(length, distance);
        ++stats_.longMatches;
        break;
      }
    }
    // Every covered position enters the finder so that later searches can reach it.
    for (uint32_t i = 0; i < length; ++i) finder_.insert(p + i);
    p += length;
  }
}

std::vector<uint8_t> Encoder20::encodeEntry(const uint8_t* data, size_t size, bool solid) {
  // A non-solid entry starts with an empty window, an empty ring, no last match and no held
  // lengths.
  if (!solid) {
    finder_.reset();
    std::fill(std::begin(oldDist_), std::end(oldDist_), 0u);
    lastDist_ = lastLength_ = 0;
    lengths_.clear();
  }
  // The entry's bytes begin where the window currently ends.
  size_t begin = finder_.history().size();
  finder_.append(data, size);
  std::vector<Sym> syms;
  symbolise(begin, finder_.history().size(), syms);
  BitWriter bw;
  // A solid entry that codes nothing is not decoded at all: the decoder
  // keeps its tables.
  if (solid && size == 0) return bw.out;

  std::vector<uint32_t> fm(kMain), fd(kDist), fr(kRep);
  for (const Sym& s : syms) (s.table == 0 ? fm : s.table == 1 ? fd : fr)[s.symbol]++;
  // Literal 0 gives the tail a harmless symbol (below); the new-tables symbol
  // stays codable for the next solid entry.
  fm[0]++;
  fm[kNewTables]++;
  std::vector<uint8_t> lengths;
  // Lengths are limited to 15 bits and concatenated in the order main, distance, repeat, which is
  // the order the header writes them.
  for (auto* f : {&fm, &fd, &fr}) {
    std::vector<uint8_t> l = huffmanLengths(*f, 15);
    lengths.insert(lengths.end(), l.begin(), l.end());
  }
  if (solid) {
    // The previous entry's tables code the switch to this entry's.
    CanonicalCode prev = canonicalCode(lengths_.data(), kMain);
    bw.put(prev.code[kNewTables], prev.len[kNewTables]);
  }
  // Table header: an LZ block whose lengths replace the previous ones.
  bw.put(0, 2);
  std::vector<Sym> cl;
  // A zero run of 3..10 becomes symbol 17 with 3 extra bits, and 11..138 becomes symbol 18 with 7
  // extra bits; 20 zeros give 18 with extra 9. A repeat of the previous length covers 3..6 through
  // symbol 16. Eight 4s after a 3 come out as 4, then 16 with extra 3, then 4.
  for (int i = 0; i < kLengths;) {
    int run = 1;
    while (i + run < kLengths && lengths[size_t(i + run)] == lengths[size_t(i)] && run < 138) ++run;
    if (lengths[size_t(i)] == 0 && run >= 3) {
      if (run <= 10)
        cl.push_back({0, 17, uint32_t(run - 3), 3});
      else
        cl.push_back({0, 18, uint32_t(run - 11), 7});
      i += run;
    } else if (i > 0 && lengths[size_t(i)] == lengths[size_t(i - 1)] && run >= 3) {
      run = std::min(run, 6);
      cl.push_back({0, 16, uint32_t(run - 3), 2});
      i += run;
    } else {
      cl.push_back({0, lengths[size_t(i)], 0, 0});
      ++i;
    }
  }
  std::vector<uint32_t> fp(kPre);
  for (const Sym& s : cl) fp[s.symbol]++;
  std::vector<uint8_t> pl = huffmanLengths(fp, 15);
  // Each of the 19 precode lengths fits in a plain 4-bit field because the limit is 15.
  for (uint8_t l : pl) bw.put(l, 4);
  CanonicalCode pc = canonicalCode(pl.data(), kPre);
  for (const Sym& s : cl) {
    bw.put(pc.code[s.symbol], pc.len[s.symbol]);
    if (s.extraBits) bw.put(s.extra, s.extraBits);
  }
  // Replaced only after the switch code above was written with the old lengths.
  lengths_ = lengths;
  ++stats_.tableSets;

  CanonicalCode codes[3] = {canonicalCode(lengths.data(), kMain), canonicalCode(lengths.data() + kMain, kDist),
                            canonicalCode(lengths.data() + kMain + kDist, kRep)};
  for (const Sym& s : syms) {
    const CanonicalCode& c = codes[s.table];
    bw.put(c.code[s.symbol], c.len[s.symbol]);
    if (s.extraBits) bw.put(s.extra, s.extraBits);
  }
  // After the entry's data the decoder looks at one more symbol, and reads
  // new tables if it is the new-tables symbol: give it a literal.
  bw.put(codes[0].code[0], codes[0].len[0]);
  // The entry ends on a byte boundary.
  bw.align();
  return bw.out;
}

}  // namespace arcpack
