/*
 * Holds the shared code-building helpers and the packer for the newer LZ coding. canonicalCode and
 * huffmanLengths turn symbol counts into canonical, length-limited codes. LzEncoder keeps the
 * whole window in history_, with hash chains for three-byte matches and a last-position table for
 * byte pairs. findTokens turns the new bytes into literal and match tokens while simulating the
 * distance cache. encodeEntry splits the tokens into blocks and maps each token to main, distance,
 * low-distance and repeat-length symbols, updating oldDist_, lastDist_ and lastLength_ as the
 * decoder will, then writes the headers, tables and codes. A non-solid entry runs resetHistory
 * first so that both sides start from the same state.
 */
#include "tools/arcpack/LzEncoder.h"

#include <algorithm>
#include <cstring>
#include <queue>

#include "archive/LzCodeTables.h"
#include "tools/arcpack/BitWriter.h"

namespace arcpack {

namespace {

using namespace arc::lz;
constexpr int kLowCount = kLowDistCount;
constexpr uint32_t kMaxDistance = 0x3FFFFF;
constexpr uint32_t kMaxLength = 258;
constexpr int kHashBits = 16;

// slotOf returns the highest slot whose base is not above v.
struct Slots : DistanceSlots {
  int slotOf(uint32_t v) const {  // v = distance - 1
    int s = kDistCount - 1;
    while (base[s] > v) --s;
    return s;
  }
};

// Built once on first use and shared afterwards.
const Slots& slots() {
  static const Slots s;
  return s;
}

// Downward scan to the highest length code whose base is not above v.
int lengthCode(uint32_t v) {
  int k = 27;
  while (kLengthBase[k] > v) --k;
  return k;
}

// One emitted symbol with its extra bits.
struct Sym {
  // Table 4 marks raw bytes that are written as 8 plain bits and never coded.
  uint8_t table;  // 0 main, 1 dist, 2 low, 3 rep
  uint16_t symbol;
  uint32_t extra;
  uint8_t extraBits;
};

}  // namespace

// Assigns codes in order of length, and by symbol index within each length; each length starts
// from the previous end shifted left by one. Lengths {2,1,3,3} give 10, 0, 110 and 111. A symbol
// of length 0 keeps code 0 and length 0.
CanonicalCode canonicalCode(const uint8_t* lengths, int count) {
  CanonicalCode c;
  c.len.assign(lengths, lengths + count);
  c.code.assign(size_t(count), 0);
  uint32_t code = 0;
  for (int l = 1; l <= 15; ++l) {
    for (int s = 0; s < count; ++s)
      if (lengths[s] == l) c.code[size_t(s)] = code++;
    code <<= 1;
  }
  return c;
}

// Builds a plain Huffman tree and measures its depth. If the depth exceeds maxBits, every nonzero
// count is halved, rounding up so that none reaches zero, and the tree is rebuilt. With no used
// symbol all lengths stay 0.
std::vector<uint8_t> huffmanLengths(const std::vector<uint32_t>& freqIn, int maxBits) {
  size_t n = freqIn.size();
  std::vector<uint8_t> len(n, 0);
  std::vector<uint32_t> freq = freqIn;
  for (;;) {
    std::vector<size_t> used;
    for (size_t i = 0; i < n; ++i)
      if (freq[i]) used.push_back(i);
    if (used.empty()) return len;
    // A lone symbol still gets a 1-bit code.
    if (used.size() == 1) {
      len[used[0]] = 1;
      return len;
    }
    // Plain Huffman with a heap of (weight, node).
    struct Node {
      uint64_t w;
      int left, right;
    };
    std::vector<Node> nodes;
    using Item = std::pair<uint64_t, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
    for (size_t i : used) {
      // Leaves have left = -1 and carry the symbol index in right.
      nodes.push_back({freq[i], -1, int(i)});
      heap.push({freq[i], int(nodes.size() - 1)});
    }
    while (heap.size() > 1) {
      // The two lightest nodes are merged; ties go to the lower node index through pair
      // comparison.
      Item a = heap.top();
      heap.pop();
      Item b = heap.top();
      heap.pop();
      nodes.push_back({a.first + b.first, a.second, b.second});
      heap.push({a.first + b.first, int(nodes.size() - 1)});
    }
    std::fill(len.begin(), len.end(), 0);
    int maxLen = 0;
    // A depth-first walk from the root gives each leaf its depth as its code length.
    std::vector<std::pair<int, int>> stack{{heap.top().second, 0}};
    while (!stack.empty()) {
      auto [id, depth] = stack.back();
      stack.pop_back();
      const Node& nd = nodes[size_t(id)];
      if (nd.left < 0) {
        len[size_t(nd.right)] = uint8_t(depth);
        maxLen = std::max(maxLen, depth);
      } else {
        stack.push_back({nd.left, depth + 1});
        stack.push_back({nd.right, depth + 1});
      }
    }
    if (maxLen <= maxBits) return len;
    // Too deep: flatten the frequencies and try again.
    for (uint32_t& f : freq)
      if (f) f = (f + 1) / 2;
  }
}

LzEncoder::LzEncoder(const EncoderOptions& options) : opt_(options) { resetHistory(); }

// Clears the window, both match tables, the distance cache, the last match and the low-distance
// state. It leaves lengths_ as kTableSize zeros and marks no tables as kept.
void LzEncoder::resetHistory() {
  history_.clear();
  // -1 marks an empty chain head.
  head_.assign(size_t(1) << kHashBits, -1);
  head2_.assign(65536, -1);
  prev_.clear();
  std::memset(oldDist_, 0, sizeof oldDist_);
  lastDist_ = lastLength_ = 0;
  prevLowDist_ = 0;
  tablesKept_ = false;
  lengths_.assign(kTableSize, 0);
}

namespace {

// Reads three bytes at p, so callers must make sure that many exist; the top kHashBits bits of the
// product are the hash.
inline uint32_t hash3(const uint8_t* p) {
  return ((uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) * 2654435761u) >> (32 - kHashBits);
}

}  // namespace

// Walks p's hash chain, newest position first, for at most chainDepth candidates. It keeps the
// longest match that meets the length floor for its distance.
void LzEncoder::longestMatch(size_t p, size_t end, uint32_t& bestLen, uint32_t& bestDist) const {
  const uint8_t* d = history_.data();
  uint32_t maxLen = uint32_t(std::min<size_t>(kMaxLength, end - p));
  bestLen = bestDist = 0;
  if (maxLen < 3) return;
  int32_t cand = head_[hash3(d + p)];
  for (int depth = 0; cand >= 0 && depth < opt_.chainDepth; ++depth, cand = prev_[size_t(cand)]) {
    if (size_t(cand) >= p) continue;
    uint32_t dist = uint32_t(p - size_t(cand));
    // Older candidates only lie farther back, so the walk can stop here.
    if (dist > kMaxDistance) break;
    uint32_t l = 0;
    while (l < maxLen && d[size_t(cand) + l] == d[p + l]) ++l;
    // Farther matches need 3, then 4 from 0x2000, then 5 from 0x40000 bytes: the same bonus
    // encodeEntry subtracts.
    uint32_t need = 3 + (dist >= 0x2000) + (dist >= 0x40000);
    if (l >= need && l > bestLen) {
      bestLen = l;
      bestDist = dist;
      // A match reaching maxLen cannot be beaten.
      if (l == maxLen) break;
    }
  }
}

void LzEncoder::findTokens(size_t begin, size_t end, std::vector<Token>& out) {
  const uint8_t* d = history_.data();
  // New positions start with -1, which ends their chains.
  prev_.resize(history_.size(), -1);
  // Only positions with three, or two, bytes left before end are hashed.
  auto insert = [&](size_t p) {
    if (p + 2 < end) {
      uint32_t h = hash3(d + p);
      prev_[p] = head_[h];
      head_[h] = int32_t(p);
    }
    if (p + 1 < end) head2_[uint32_t(d[p]) << 8 | d[p + 1]] = int32_t(p);
  };
  // A simulated distance cache, so cache matches can be chosen here.
  uint32_t cache[4];
  // Starts from the real cache so that the simulation matches what encodeEntry will see.
  std::memcpy(cache, oldDist_, sizeof cache);
  size_t p = begin;
  while (p < end) {
    uint32_t maxLen = uint32_t(std::min<size_t>(kMaxLength, end - p));
    uint32_t bestLen = 0, bestDist = 0;
    longestMatch(p, end, bestLen, bestDist);
    // One step of lazy evaluation: a clearly longer match one byte later wins.
    if (bestLen >= 3 && bestLen < 32 && p + 1 < end) {
      uint32_t nextLen = 0, nextDist = 0;
      longestMatch(p + 1, end, nextLen, nextDist);
      // For example, 4 bytes at p against 6 at p + 1: since 6 > 5, p falls back to a cache match,
      // short match or literal.
      if (nextLen > bestLen + 1) bestLen = bestDist = 0;
    }
    // A cached distance is cheaper: prefer it unless the fresh match is clearly longer.
    if (opt_.useCacheMatches && maxLen >= 2) {
      // The first slot whose match is at least bestLen - 1 wins: a cached 5 beats a fresh 6 but
      // not a fresh 7. Distances reaching before the window are skipped.
      for (int k = 0; k < 4; ++k) {
        uint32_t dist = cache[k];
        if (dist == 0 || dist > p) continue;
        uint32_t l = 0;
        uint32_t lim = std::min<uint32_t>(maxLen, 257);
        while (l < lim && d[p - dist + l] == d[p + l]) ++l;
        if (l >= 2 && l + 1 >= bestLen) {
          bestLen = l;
          bestDist = dist;
          break;
        }
      }
    }
    if (bestLen == 0 && opt_.useShortMatches && maxLen >= 2) {
      // The last position that held the same byte pair, used if it lies within 256 bytes.
      int32_t cand = head2_[uint32_t(d[p]) << 8 | d[p + 1]];
      if (cand >= 0 && p - size_t(cand) <= 256) {
        bestLen = 2;
        bestDist = uint32_t(p - size_t(cand));
      }
    }
    if (bestLen == 0) {
      out.push_back({0, 0, d[p]});
      insert(p);
      ++p;
      continue;
    }
    // Mirror the decoder's cache update for the kind of match it will be.
    int k = -1;
    for (int i = 0; i < 4; ++i)
      if (cache[i] == bestDist) {
        k = i;
        break;
      }
    if (k >= 0 && opt_.useCacheMatches && bestLen > 257) bestLen = 257;  // longest cache match
    out.push_back({bestLen, bestDist, 0});
    // A hit moves the distance to the front; otherwise it shifts in and the oldest entry falls
    // out.
    if (k >= 0 && opt_.useCacheMatches) {
      for (int i = k; i > 0; --i) cache[i] = cache[i - 1];
      cache[0] = bestDist;
    } else {
      cache[3] = cache[2];
      cache[2] = cache[1];
      cache[1] = cache[0];
      cache[0] = bestDist;
    }
    // Every covered position is indexed for later searches.
    for (uint32_t i = 0; i < bestLen; ++i) insert(p + i);
    p += bestLen;
  }
}

std::vector<uint8_t> LzEncoder::encodeEntry(const uint8_t* data, size_t size, bool solid, bool keepTablesForNext,
                                            const std::vector<uint8_t>* filterRecord) {
  if (!solid) resetHistory();
  size_t begin = history_.size();
  history_.insert(history_.end(), data, data + size);
  std::vector<Token> tokens;
  findTokens(begin, history_.size(), tokens);

  const Slots& sl = slots();
  BitWriter bw;
  // A header is needed unless a solid entry follows one whose tables were kept.
  bool needHeader = !solid || !tablesKept_;
  size_t t = 0;
  bool first = true;
  // The loop runs at least once, so an empty entry still writes one block with its end symbol.
  do {
    size_t blockEnd = std::min(tokens.size(), t + opt_.tokensPerBlock);
    bool lastBlock = blockEnd == tokens.size();
    bool newHeader = first ? needHeader : true;
    // Each new header restarts the low-distance repeat base at 0.
    if (newHeader) prevLowDist_ = 0;
    // Symbolise the block, mirroring the decoder's distance state.
    std::vector<Sym> syms;
    // Only the first block carries symbol 257 and the raw filter record bytes.
    if (first && filterRecord) {
      syms.push_back({0, 257, 0, 0});
      for (uint8_t b : *filterRecord) syms.push_back({4, 0, b, 8});  // raw bytes
    }
    for (size_t i = t; i < blockEnd; ++i) {
      const Token& tk = tokens[i];
      if (tk.length == 0) {
        syms.push_back({0, tk.literal, 0, 0});
        continue;
      }
      uint32_t len = tk.length, dist = tk.distance;
      int k = -1;
      if (opt_.useCacheMatches)
        for (int c = 0; c < 4; ++c)
          if (oldDist_[c] == dist) {
            k = c;
            break;
          }
      // Symbol 258 needs no state change: every match branch leaves lastDist_ in oldDist_[0].
      if (opt_.useCacheMatches && dist == lastDist_ && len == lastLength_ && lastLength_ != 0) {
        syms.push_back({0, 258, 0, 0});
        continue;
      }
      // Cache hit: symbol 259 + k, move-to-front, and the length minus 2 on the repeat-length
      // table.
      if (k >= 0) {
        for (int c = k; c > 0; --c) oldDist_[c] = oldDist_[c - 1];
        oldDist_[0] = dist;
        uint32_t v = len - 2;
        int lc = lengthCode(v);
        syms.push_back({0, uint16_t(259 + k), 0, 0});
        syms.push_back({3, uint16_t(lc), v - kLengthBase[lc], kLengthBits[lc]});
        lastLength_ = len;
        lastDist_ = dist;
        continue;
      }
      // A 2-byte match outside the cache becomes a short symbol 263 + bucket.
      if (len == 2) {
        int s = 7;
        while (kShortBase[s] + 1u > dist) --s;
        syms.push_back({0, uint16_t(263 + s), dist - 1 - kShortBase[s], kShortBits[s]});
        oldDist_[3] = oldDist_[2];
        oldDist_[2] = oldDist_[1];
        oldDist_[1] = oldDist_[0];
        oldDist_[0] = dist;
        lastLength_ = 2;
        lastDist_ = dist;
        continue;
      }
      uint32_t bonus = (dist >= 0x2000) + (dist >= 0x40000);
      // For example, 10 bytes at distance 0x50000 give bonus 2 and v = 5.
      uint32_t v = len - bonus - 3;
      int lc = lengthCode(v);
      syms.push_back({0, uint16_t(271 + lc), v - kLengthBase[lc], kLengthBits[lc]});
      int slot = sl.slotOf(dist - 1);
      uint32_t extra = dist - 1 - sl.base[slot];
      int bits = sl.bits[slot];
      // For larger slots with extra bits, the low 4 bits go out as a low-distance symbol, and only
      // the higher bits follow the slot. Extra 0x2B with 6 bits sends 2 in 2 bits, then low symbol
      // 11.
      if (slot <= 9 || bits == 0) {
        syms.push_back({1, uint16_t(slot), extra, uint8_t(bits)});
      } else {
        Sym ds{1, uint16_t(slot), 0, 0};
        if (bits > 4) {
          ds.extra = extra >> 4;
          ds.extraBits = uint8_t(bits - 4);
        }
        syms.push_back(ds);
        syms.push_back({2, uint16_t(extra & 15), 0, 0});
      }
      oldDist_[3] = oldDist_[2];
      oldDist_[2] = oldDist_[1];
      oldDist_[1] = oldDist_[0];
      oldDist_[0] = dist;
      lastLength_ = len;
      lastDist_ = dist;
    }
    // Symbol 256 ends the block.
    syms.push_back({0, 256, 0, 0});

    // Low-distance values: symbol 16 stands for the previous value in this
    // and the next 15 far matches (all within this block).
    {
      std::vector<size_t> lows;
      for (size_t j = 0; j < syms.size(); ++j)
        if (syms[j].table == 2) lows.push_back(j);
      std::vector<bool> drop(syms.size(), false);
      // prev carries over from the previous block when that block shares the same header.
      int prev = prevLowDist_;
      for (size_t j = 0; j < lows.size(); ++j) {
        int v = syms[lows[j]].symbol;
        // This needs 16 low values from j on, all equal to the previous value. The first becomes
        // 16, the other 15 are dropped, and prev stays the same.
        bool repeat = opt_.useLowDistRepeat && v == prev && j + 15 < lows.size();
        for (size_t m = 1; repeat && m <= 15; ++m) repeat = syms[lows[j + m]].symbol == v;
        if (repeat) {
          syms[lows[j]].symbol = 16;
          for (size_t m = 1; m <= 15; ++m) drop[lows[j + m]] = true;
          j += 15;
        } else {
          prev = v;
        }
      }
      // Kept for a next block that reuses these tables.
      prevLowDist_ = prev;
      std::vector<Sym> kept;
      for (size_t j = 0; j < syms.size(); ++j)
        if (!drop[j]) kept.push_back(syms[j]);
      syms.swap(kept);
    }

    if (newHeader) {
      std::vector<uint32_t> fm(kMainCount), fd(kDistCount), fl(kLowCount), fr(kRepCount);
      for (const Sym& s : syms) {
        // Raw filter bytes count in no table.
        if (s.table == 4) continue;
        std::vector<uint32_t>& f = s.table == 0 ? fm : s.table == 1 ? fd : s.table == 2 ? fl : fr;
        f[s.symbol]++;
      }
      if (lastBlock && keepTablesForNext) {
        // Every symbol gets a code, so the next solid entry can use these tables.
        for (auto* f : {&fm, &fd, &fl, &fr})
          for (uint32_t& x : *f) ++x;
      }
      std::vector<uint8_t> lengths;
      for (auto* f : {&fm, &fd, &fl, &fr}) {
        std::vector<uint8_t> l = huffmanLengths(*f, 15);
        lengths.insert(lengths.end(), l.begin(), l.end());
      }
      // Only later blocks use delta coding, with lengths stored as differences from the previous
      // lengths_ modulo 16.
      bool delta = opt_.deltaTables && !first;
      ++stats_.blockHeaders;
      if (delta) ++stats_.deltaHeaders;
      if (!first) {
        bw.put(1, 1);  // after symbol 256: a new block header follows
      }
      // After alignment come the LZ-block bit and the delta bit.
      bw.align();
      bw.put(0, 1);  // LZ block
      bw.put(delta ? 1 : 0, 1);
      std::vector<uint8_t> base(kTableSize, 0);
      if (delta) base = lengths_;
      // Code-length symbols with runs.
      std::vector<Sym> cl;
      // Zero runs use symbol 18 for 3..10 and symbol 19 for 11..138. Repeats of the previous
      // length use 16 and 17 for the same ranges. Any other length goes as (length - base) & 15,
      // so base 7 and new length 5 give 14.
      for (int i = 0; i < kTableSize;) {
        int run = 1;
        while (i + run < kTableSize && lengths[size_t(i + run)] == lengths[size_t(i)] && run < 138) ++run;
        if (lengths[size_t(i)] == 0 && run >= 3) {
          if (run <= 10)
            cl.push_back({0, 18, uint32_t(run - 3), 3});
          else
            cl.push_back({0, 19, uint32_t(run - 11), 7});
          i += run;
        } else if (i > 0 && lengths[size_t(i)] == lengths[size_t(i - 1)] && run >= 3) {
          if (run <= 10)
            cl.push_back({0, 16, uint32_t(run - 3), 3});
          else
            cl.push_back({0, 17, uint32_t(run - 11), 7});
          i += run;
        } else {
          cl.push_back({0, uint16_t((lengths[size_t(i)] - base[size_t(i)]) & 15), 0, 0});
          ++i;
        }
      }
      std::vector<uint32_t> fp(kPreCount);
      for (const Sym& s : cl) fp[s.symbol]++;
      std::vector<uint8_t> pl = huffmanLengths(fp, 15);
      // Precode lengths take 4 bits each. A zero run of 3..17 is written as 15 followed by run -
      // 2, so 5 zeros give 15, 3. A true length of 15 is written as 15 followed by 0.
      for (int i = 0; i < kPreCount;) {
        if (pl[size_t(i)] == 0) {
          int run = 1;
          while (i + run < kPreCount && pl[size_t(i + run)] == 0 && run < 17) ++run;
          if (run >= 3) {
            bw.put(15, 4);
            bw.put(uint32_t(run - 2), 4);
            i += run;
            continue;
          }
        }
        if (pl[size_t(i)] == 15) {
          bw.put(15, 4);
          bw.put(0, 4);
        } else {
          bw.put(pl[size_t(i)], 4);
        }
        ++i;
      }
      CanonicalCode pc = canonicalCode(pl.data(), kPreCount);
      for (const Sym& s : cl) {
        bw.put(pc.code[s.symbol], pc.len[s.symbol]);
        if (s.extraBits) bw.put(s.extra, s.extraBits);
      }
      // Set after the header so that later blocks and the next delta header start from these
      // lengths.
      lengths_ = lengths;
    }
    // Without a new header, these are the tables from the previous header.
    CanonicalCode codes[4] = {canonicalCode(lengths_.data(), kMainCount),
                              canonicalCode(lengths_.data() + kMainCount, kDistCount),
                              canonicalCode(lengths_.data() + kMainCount + kDistCount, kLowCount),
                              canonicalCode(lengths_.data() + kMainCount + kDistCount + kLowCount, kRepCount)};
    for (const Sym& s : syms) {
      if (s.table == 0) {
        if (s.symbol < 256) ++stats_.literals;
        else if (s.symbol == 258) ++stats_.repeatLast;
        else if (s.symbol >= 259 && s.symbol < 263) ++stats_.cacheMatches;
        else if (s.symbol >= 263 && s.symbol < 271) ++stats_.shortMatches;
        else if (s.symbol >= 271) ++stats_.longMatches;
      } else if (s.table == 2 && s.symbol == 16) {
        ++stats_.lowRepeats;
      }
      if (s.table == 4) {
        bw.put(s.extra, 8);
        continue;
      }
      const CanonicalCode& c = codes[s.table];
      bw.put(c.code[s.symbol], c.len[s.symbol]);
      if (s.extraBits) bw.put(s.extra, s.extraBits);
    }
    t = blockEnd;
    first = false;
  } while (t < tokens.size());
  // After the final 256, a 1 says another block follows. Otherwise a 0 is followed by a bit: 0
  // keeps the tables, 1 drops them. tablesKept_ then decides whether the next solid entry needs a
  // header.
  if (endWithNewBlock_) {
    // After the final symbol 256: a block of another kind follows.
    bw.put(1, 1);
    tablesKept_ = false;
  } else {
    // After the final symbol 256: end of the entry, and whether the tables stay.
    bw.put(0, 1);
    bw.put(keepTablesForNext ? 0 : 1, 1);
    tablesKept_ = keepTablesForNext;
  }
  bw.align();
  return bw.out;
}

// Runs encodeEntry with the remaining arguments at their defaults, ending on the another-block bit
// instead; the flag is cleared again afterwards.
std::vector<uint8_t> LzEncoder::encodeSegment(const uint8_t* data, size_t size, bool solid) {
  endWithNewBlock_ = true;
  std::vector<uint8_t> out = encodeEntry(data, size, solid);
  endWithNewBlock_ = false;
  return out;
}

}  // namespace arcpack
