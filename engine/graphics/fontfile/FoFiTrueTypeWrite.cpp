// TrueType fonts written out again: sfnts arrays, Type 42, CIDFontType 2
// and Type 0 fonts, and the repaired TrueType file.
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/core/base/GString.h"
#include "engine/graphics/fontfile/FoFiPSText.h"
#include "engine/graphics/fontfile/FoFiTrueType.h"

namespace {

// Stores the low 16 bits of v big-endian, high byte first; any higher bits of v are dropped.
void putU16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
// Stores all 32 bits of v big-endian, as two 16-bit halves (high half first).
void putU32(uint8_t* p, uint32_t v) {
  putU16(p, v >> 16);
  putU16(p + 2, v & 0xffff);
}

// Rounds n up to a multiple of 4, the alignment every table and every rewritten glyph keeps: 5
// gives 8, 8 stays 8, 0 stays 0.
int pad4(int n) { return (n + 3) & ~3; }

// Built-in tables put in place of missing or unusable ones.
const uint8_t kCmap[44] = {0, 0, 0, 2, 0, 1, 0, 0, 0, 0, 0, 20, 0, 3, 0, 1, 0, 0, 0, 20, 0, 4,
                           0, 24, 0, 0, 0, 2, 0, 2, 0, 0, 0, 0, 0xff, 0xff, 0, 0, 0xff, 0xff, 0, 1, 0, 0};
const uint8_t kName[8] = {0, 0, 0, 0, 0, 6, 0, 0};
const uint8_t kPost[32] = {0, 1, 0, 0};
// Its constructor fills a fixed set of fields once; every other byte stays zero.
struct Os2Table {
  uint8_t b[86] = {};
  Os2Table() {
    putU16(b, 1);
    putU16(b + 2, 1);
    putU16(b + 4, 400);
    putU16(b + 6, 5);
    putU16(b + 74, 8192);
    putU16(b + 76, 8192);
    putU32(b + 78, 1);
  }
};

// Composite glyphs an interpreter cannot draw: one that refers to itself
// (through others), to a glyph the font does not have, whose records run
// past its data, that lies deeper than kMaxCompositeDepth, whose glyphs have
// more than kMaxCompositePoints points in all (an outline's count is a
// signed 16-bit number) or that loads more than kMaxCompositeLoads glyphs
// (one that refers to another twice at each of 30 levels loads a billion;
// gs stops the job on each, or takes minutes a glyph). data(g) and
// length(g): glyph g's bytes as written.
constexpr int kMaxCompositeDepth = 16;
// The most strings an sfnts array holds a glyph each.
constexpr int64_t kMaxSfntsStrings = 400;
constexpr int64_t kMaxCompositePoints = 32767;
constexpr int64_t kMaxCompositeLoads = 1024;

struct CompositeCheck {
  int nGlyphs;
  std::function<const uint8_t*(int)> data;
  std::function<int(int)> length;
  // The per-glyph vectors are indexed by glyph number and must each hold nGlyphs entries before
  // visit is called.
  std::vector<uint8_t> state;  // 0 not seen, 1 being visited, 2 done
  // Totals per glyph once it is done: points counts a component once for each reference to it, and
  // loads is 1 for the glyph itself plus its components' loads (a glyph that names another twice
  // gets 1 + 1 + 1 = 3).
  std::vector<int64_t> points, loads;
  // Set for composites that must be written as zeros. A glyph that merely refers to a blanked
  // glyph is not blanked itself, because the blanked one counts as 0 points and 1 load.
  std::vector<bool> blank;

  // Components of a composite glyph, or false when it is not one (*simple:
  // its points) or its records run past its data (*bad).
  bool components(int g, std::vector<int>* out, int64_t* simple, bool* bad) const {
    // Reads the glyph header: a signed contour count, with negative meaning composite. Component
    // records follow the standard TrueType composite flags: 0x0001 selects word arguments, 0x0008,
    // 0x0040 and 0x0080 add a scale of 2, 4 or 8 bytes, and 0x0020 means another record follows.
    const uint8_t* p = data(g);
    const int n = length(g);
    *bad = false;
    *simple = 0;
    // Data absent or shorter than the 10-byte header counts as an empty simple glyph with 0
    // points.
    if (!p || n < 10) return false;
    const int contours = (int16_t)(p[0] << 8 | p[1]);
    if (contours >= 0) {
      // The last endPtsOfContours entry sits at 8 + 2 * contours, and the length test keeps both
      // of its bytes inside the data. Example: 2 contours whose last end point is 17 gives 18
      // points.
      if (contours > 0 && 10 + 2 * contours <= n) *simple = (p[8 + 2 * contours] << 8 | p[9 + 2 * contours]) + 1;
      return false;
    }
    int pos = 10;
    for (;;) {
      if (pos + 4 > n) return *bad = true;
      const int flags = p[pos] << 8 | p[pos + 1];
      out->push_back(p[pos + 2] << 8 | p[pos + 3]);
      // Skips flags and glyph index (4 bytes), then two word arguments (4) or two byte arguments
      // (2).
      pos += 4 + ((flags & 0x0001) ? 4 : 2);
      pos += (flags & 0x0008) ? 2 : (flags & 0x0040) ? 4 : (flags & 0x0080) ? 8 : 0;
      if (pos > n) return *bad = true;
      if (!(flags & 0x0020)) return true;
    }
  }

  // Visits g for its points and loads (a blanked glyph: none, one load);
  // false when g is being visited (a glyph refers to it through itself).
  bool visit(int g, int depth) {
    // State 2 makes each glyph's totals computed once and reused. Meeting state 1 means the walk
    // came back to a glyph still being visited, so the caller blanks the glyph that closed the
    // loop.
    if (state[g] == 2) return true;
    if (state[g] == 1) return false;
    std::vector<int> parts;
    int64_t simple = 0;
    bool bad = false;
    // Simple, empty and absent glyphs finish at once with their point count and a single load.
    if (!components(g, &parts, &simple, &bad) && !bad) {
      state[g] = 2;
      points[g] = simple;
      loads[g] = 1;
      return true;
    }
    // Marked before the components are walked, so a reference back to g is seen as a loop.
    state[g] = 1;
    int64_t p = 0, l = 1;
    // Records that run past the data, or too deep a nesting, blank the glyph without walking its
    // components.
    bad = bad || depth >= kMaxCompositeDepth;
    for (size_t k = 0; k < parts.size() && !bad; ++k) {
      const int c = parts[k];
      // A component index past the glyph count, or a loop, blanks g. The totals are checked after
      // each component, so the walk stops as soon as a limit is passed.
      bad = c >= nGlyphs || !visit(c, depth + 1);
      if (bad) break;
      p += points[c];
      l += loads[c];
      bad = p > kMaxCompositePoints || l > kMaxCompositeLoads;
    }
    // Every composite, blanked or not, ends in state 2 with totals the parent can add: 0 points
    // and 1 load when blanked.
    state[g] = 2;
    blank[g] = bad;
    points[g] = bad ? 0 : p;
    loads[g] = bad ? 1 : l;
    return true;
  }
};

}  // namespace

// Sums the data as big-endian 32-bit words, the TrueType table checksum. A tail of 1 to 3 bytes
// counts as one word padded with zeros on the right: for a 6-byte table ending in bytes a and b,
// the last word is (a << 24) | (b << 16). The sum wraps modulo 2^32.
uint32_t FoFiTrueType::tableChecksum(const uint8_t* p, int n) {
  uint32_t sum = 0;
  int i = 0;
  for (; i + 3 < n; i += 4)
    sum += (static_cast<uint32_t>(p[i]) << 24) | (static_cast<uint32_t>(p[i + 1]) << 16) |
           (static_cast<uint32_t>(p[i + 2]) << 8) | p[i + 3];
  uint32_t last = 0;
  for (int k = 0; i + k < n; ++k) last |= static_cast<uint32_t>(p[i + k]) << (24 - 8 * k);
  return sum + last;
}

// A range that does not lie wholly inside the file sums to 0, which matches the all-zero bytes
// written for such a range.
uint32_t FoFiTrueType::fileChecksum(int pos, int n) const {
  return rangeInside(pos, n) ? tableChecksum(file_ + pos, n) : 0;
}

// Writes bytes as a PostScript hex string, 32 bytes (64 digits) per line. The text is flushed to
// cb whenever it passes 60000 characters, so memory stays bounded for large tables.
void FoFiTrueType::writeHexString(FoFiWriteCallback cb, void* data, const uint8_t* p, int n) {
  static const char kHex[] = "0123456789abcdef";
  GString out("<");
  for (int line = 0; line < n; line += 32) {
    int end = std::min(n, line + 32);
    for (int i = line; i < end; ++i) {
      out.appendChar(kHex[p[i] >> 4]);
      out.appendChar(kHex[p[i] & 15]);
    }
    // One string holds 65504 bytes; no string is left with only the pad
    // byte (an interpreter may take an empty string as the data's end).
    if (line % 65504 == 65472 && end < n)
      out.appendCStr(">\n<");
    else if (end < n)
      out.appendChar('\n');
    if (out.length() > 60000) {
      psPut(cb, data, out);
      out.reset();
    }
  }
  // Pads the data to a multiple of 4 with zero bytes, then adds one more zero byte. Example: n = 6
  // adds two bytes to reach 8, then the extra one, so 9 bytes in all.
  for (int i = n; i % 4; ++i) out.appendCStr("00");
  out.appendCStr("00>\n");
  psPut(cb, data, out);
}

void FoFiTrueType::readLoca(LocaEntry* loca) const {
  // Fills nGlyphs_ + 1 entries, so loca must have room for that many. Format 0 stores half
  // offsets, which are doubled here.
  int li = findTable("loca");
  int pos = li >= 0 ? tables_[li].offset : 0;
  for (int i = 0; i <= nGlyphs_; ++i) {
    bool ok = true;
    int64_t off = locaFmt_ ? static_cast<int64_t>(static_cast<uint32_t>(readU32BE(pos + 4 * i, &ok)))
                           : 2 * static_cast<int64_t>(readU16BE(pos + 2 * i, &ok));
    loca[i].idx = i;
    // A failed read, or an offset that does not fit in an int, becomes offset 0.
    loca[i].origOffset = ok && off <= 0x7fffffff ? static_cast<int>(off) : 0;
    loca[i].newOffset = 0;
    loca[i].len = 0;
  }
}

// On return the entries are back in glyph order, with newOffset packed and 4-aligned and len set
// for each glyph. Example with 3 glyphs at offsets 0, 100, 40 and an end offset of 160: in file
// order the lengths are glyph 0 = 40, glyph 2 = 60 and glyph 1 = 160 - 100 = 60, and the new
// offsets are 0, 40, 100, 160.
void FoFiTrueType::rebuildLoca(LocaEntry* loca, int nGlyphs, int glyfTable, int* glyfLength) {
  // Lengths come from the distance to the next glyph in file order, so
  // entries that are out of order or overlap still give sane lengths.
  std::sort(loca, loca + nGlyphs + 1, [](const LocaEntry& a, const LocaEntry& b) {
    return a.origOffset != b.origOffset ? a.origOffset < b.origOffset : a.idx < b.idx;
  });
  // The last entry only ends the glyph data. Below the last glyph it ends
  // nothing and is left out (it would have taken the bytes up to the next
  // glyph as its own, counted in the glyf length but never written, and
  // every later table moved); that glyph then runs to the end of the glyf
  // table, as font renderers read such a table.
  LocaEntry* end = std::find_if(loca, loca + nGlyphs + 1, [&](const LocaEntry& e) { return e.idx == nGlyphs; });
  // True when no glyph starts at or after the end entry's offset, so that offset can close the
  // last glyph in file order.
  const bool endIsLast = end == loca + nGlyphs;
  // Moves the end entry behind all glyphs, so the length loop below sees only glyphs.
  std::rotate(end, end + 1, loca + nGlyphs + 1);
  for (int i = 0; i + 1 < nGlyphs; ++i) loca[i].len = loca[i + 1].origOffset - loca[i].origOffset;
  if (nGlyphs > 0) {
    // The last glyph in file order runs to the end entry or, when the end entry is not last, to
    // the glyf table length. A negative length is clamped to 0.
    const int stop = endIsLast ? loca[nGlyphs].origOffset : glyfTable;
    loca[nGlyphs - 1].len = std::max(0, stop - loca[nGlyphs - 1].origOffset);
  }
  loca[nGlyphs].len = 0;
  std::sort(loca, loca + nGlyphs + 1, [](const LocaEntry& a, const LocaEntry& b) { return a.idx < b.idx; });
  int64_t pos = 0;
  for (int i = 0; i <= nGlyphs; ++i) {
    // Each glyph is padded to 4 bytes, which keeps every new offset even, so the short loca
    // format's halving below is exact.
    loca[i].newOffset = static_cast<int>(pos);
    pos += pad4(loca[i].len);
    if (pos > 0x7ffffff0) pos = 0x7ffffff0;  // only reachable with a damaged loca
  }
  *glyfLength = static_cast<int>(pos);
}

void FoFiTrueType::writeSfnts(FoFiWriteCallback cb, void* data, const char* arrayName, bool needVerticalMetrics) const {
  // Fonts with CFF outlines have no glyf data to write, so nothing is output.
  if (openTypeCFF_) return;
  int hi = findTable("head");
  if (hi < 0 || !rangeInside(tables_[hi].offset, 54)) return;
  uint8_t head[54];
  memcpy(head, file_ + tables_[hi].offset, 54);
  // Clears checkSumAdjustment so that head's checksum and the whole-font sum are computed without
  // it. The correct value is patched in once all checksums are known.
  putU32(head + 8, 0);

  std::vector<LocaEntry> loca(nGlyphs_ + 1);
  readLoca(loca.data());
  int gi = findTable("glyf");
  int glyfPos = gi >= 0 ? tables_[gi].offset : 0;
  int glyfLen = 0;
  rebuildLoca(loca.data(), nGlyphs_, gi >= 0 ? tables_[gi].length : 0, &glyfLen);
  // One more entry than glyphs, as readLoca fills, in the font's own loca format.
  int locaLen = (nGlyphs_ + 1) * (locaFmt_ ? 4 : 2);
  std::vector<uint8_t> newLoca(locaLen);
  for (int i = 0; i <= nGlyphs_; ++i) {
    if (locaFmt_)
      putU32(&newLoca[4 * i], loca[i].newOffset);
    else
      putU16(&newLoca[2 * i], loca[i].newOffset / 2);
  }
  auto glyphInside = [&](const LocaEntry& e) {
    // Widened to 64 bits so that a large origOffset added to glyfPos cannot wrap before the range
    // test.
    int64_t p = static_cast<int64_t>(glyfPos) + e.origOffset;
    return p <= 0x7fffffff && rangeInside(static_cast<int>(p), e.len);
  };
  // Composite glyphs no interpreter draws are written as zeros (no
  // contours), as glyphs outside the file are.
  CompositeCheck check{nGlyphs_,
                       [&](int g) { return glyphInside(loca[g]) ? file_ + glyfPos + loca[g].origOffset : nullptr; },
                       [&](int g) { return loca[g].len; },
                       std::vector<uint8_t>(nGlyphs_, 0),
                       std::vector<int64_t>(nGlyphs_, 0),
                       std::vector<int64_t>(nGlyphs_, 0),
                       std::vector<bool>(nGlyphs_, false)};
  // Runs from every glyph at depth 0. The memoised states keep the total work to about one walk of
  // each glyph.
  for (int g = 0; g < nGlyphs_; ++g) check.visit(g, 0);
  // Glyphs that are blanked or lie outside the file are written as zeros of their rebuilt length,
  // so offsets still line up.
  auto glyphWritten = [&](int g) { return !check.blank[g] && glyphInside(loca[g]); };

  bool ok = true;
  // unitsPerEm is the head field at offset 18. A failed read is ignored here.
  int unitsPerEm = readU16BE(tables_[hi].offset + 18, &ok);
  std::vector<uint8_t> vhea, vmtx;
  // Builds a minimal vhea with unitsPerEm at offset 10 and one long vertical metric (offset 34),
  // used only when the font lacks vhea.
  if (needVerticalMetrics && findTable("vhea") < 0) {
    vhea.assign(36, 0);
    putU32(&vhea[0], 0x00010000);
    putU16(&vhea[10], unitsPerEm);
    putU16(&vhea[20], 1);
    putU16(&vhea[34], 1);
  }
  if (needVerticalMetrics && findTable("vmtx") < 0) {
    vmtx.assign(static_cast<size_t>(nGlyphs_) * 4, 0);
    // Gives the first glyph an advance height of one em; every other byte is zero.
    if (!vmtx.empty()) putU16(&vmtx[0], unitsPerEm);
  }

  // Where an entry's bytes come from: the patched head copy, the rebuilt loca, glyphs copied one
  // by one, a file range, or a built buffer.
  enum Kind { kHead, kLoca, kGlyf, kFile, kBytes };
  struct Entry {
    uint32_t tag;
    uint32_t checksum;
    int offset;
    int length;
    Kind kind;
    int filePos;
    const uint8_t* bytes;
  };
  static const struct {
    const char* tag;
    bool required;
  } kList[] = {{"cvt ", true}, {"fpgm", true}, {"glyf", true}, {"head", true}, {"hhea", true}, {"hmtx", true},
               {"loca", true}, {"maxp", true}, {"prep", true}, {"vhea", false}, {"vmtx", false}};
  std::vector<Entry> entries;
  for (const auto& t : kList) {
    // A required table the font lacks keeps length 0. It still gets a directory entry but no
    // string is written for it.
    Entry e{trueTypeTag(t.tag), 0, 0, 0, kFile, 0, nullptr};
    int ti = findTable(t.tag);
    if (e.tag == trueTypeTag("head")) {
      e.kind = kHead;
      e.length = 54;
      e.checksum = tableChecksum(head, 54);
    } else if (e.tag == trueTypeTag("loca")) {
      e.kind = kLoca;
      e.length = locaLen;
      e.checksum = tableChecksum(newLoca.data(), locaLen);
    } else if (e.tag == trueTypeTag("glyf")) {
      e.kind = kGlyf;
      e.length = glyfLen;
      // The glyphs are summed one by one. Each starts at a 4-aligned offset in the new table, so
      // the per-glyph sums add up to the whole table's checksum, and zero glyphs and padding add
      // nothing.
      for (int i = 0; i < nGlyphs_; ++i)
        if (glyphWritten(i)) e.checksum += tableChecksum(file_ + glyfPos + loca[i].origOffset, loca[i].len);
    } else if (ti >= 0) {
      e.filePos = tables_[ti].offset;
      e.length = tables_[ti].length;
      e.checksum = fileChecksum(e.filePos, e.length);
    } else if (e.tag == trueTypeTag("vhea") && !vhea.empty()) {
      e.kind = kBytes;
      e.bytes = vhea.data();
      e.length = 36;
      e.checksum = tableChecksum(vhea.data(), 36);
    } else if (e.tag == trueTypeTag("vmtx") && needVerticalMetrics && findTable("vmtx") < 0) {
      e.kind = kBytes;
      e.bytes = vmtx.data();
      e.length = static_cast<int>(vmtx.size());
      e.checksum = tableChecksum(vmtx.data(), e.length);
    } else if (!t.required) {
      continue;
    }
    entries.push_back(e);
  }
  int n = static_cast<int>(entries.size());
  // Tables follow the 12-byte header and the 16-byte directory entries, each padded to 4 bytes.
  int64_t pos = 12 + 16 * n;
  for (Entry& e : entries) {
    e.offset = static_cast<int>(pos);
    pos += pad4(e.length);
  }

  std::vector<uint8_t> dir(12 + 16 * n);
  putU32(&dir[0], 0x00010000);
  putU16(&dir[4], n);
  // At most 11 and at least 9 tables are written, so the largest power of two not above n is 8.
  // That fixes searchRange at 16 * 8 = 128 and entrySelector at 3.
  putU16(&dir[6], 128);
  putU16(&dir[8], 3);
  putU16(&dir[10], 16 * n - 128);
  for (int i = 0; i < n; ++i) {
    putU32(&dir[12 + 16 * i], entries[i].tag);
    putU32(&dir[16 + 16 * i], entries[i].checksum);
    putU32(&dir[20 + 16 * i], entries[i].offset);
    putU32(&dir[24 + 16 * i], entries[i].length);
  }
  uint32_t sum = tableChecksum(dir.data(), static_cast<int>(dir.size()));
  for (const Entry& e : entries) sum += e.checksum;
  // The standard TrueType rule: the adjustment makes the whole font sum to 0xB1B0AFBA.
  putU32(head + 8, 0xb1b0afbau - sum);

  // An empty arrayName leaves the bare array on the operand stack instead of defining a name;
  // writeType0 relies on this.
  const bool define = !arrayName || *arrayName;
  GString open(define ? "/" : "");
  // arrayName is written as it stands: the caller refers to it by the
  // same (already escaped) text.
  if (arrayName)
    open.appendCStr(arrayName);
  else
    open.appendCStr("sfnts");
  open.appendCStr(define ? " [\n" : "[\n");
  psPut(cb, data, open);
  // A string a glyph, unless the array would then hold more strings than
  // a strict printer's operand stack (500 objects, on which all of them
  // lie until the array closes) leaves room for: glyphs then share
  // strings, each string still ending at a glyph's end (whole glyphs, each
  // padded to 4 bytes, up to the size of one string).
  int64_t strings = 1 + static_cast<int64_t>(dir.size()) / 65504;
  for (const Entry& e : entries) {
    if (e.length == 0) continue;
    if (e.kind != kGlyf) strings += 1 + e.length / 65504;
    else
      for (int i = 0; i < nGlyphs_; ++i) strings += loca[i].len > 0 ? 1 + loca[i].len / 65504 : 0;
  }
  const bool shareStrings = strings > kMaxSfntsStrings;
  writeHexString(cb, data, dir.data(), static_cast<int>(dir.size()));
  for (const Entry& e : entries) {
    if (e.length == 0) continue;
    switch (e.kind) {
      case kHead: writeHexString(cb, data, head, 54); break;
      case kLoca: writeHexString(cb, data, newLoca.data(), locaLen); break;
      case kGlyf: {
        std::vector<uint8_t> shared;
        for (int i = 0; i < nGlyphs_; ++i) {
          if (loca[i].len <= 0) continue;
          // Counted in the glyf length: a glyph outside the file is zero
          // bytes, which keep directory and data in step.
          const uint8_t* glyph = glyphWritten(i) ? file_ + glyfPos + loca[i].origOffset : nullptr;
          if (!shareStrings) {
            // A zero-filled buffer stands in for a glyph that is not written, so its length still
            // matches the loca offsets.
            std::vector<uint8_t> zeros(glyph ? 0 : loca[i].len);
            writeHexString(cb, data, glyph ? glyph : zeros.data(), loca[i].len);
            continue;
          }
          // A glyph larger than 65500 bytes still goes into an empty buffer alone and is split by
          // writeHexString. Keeping shared strings under 65504 keeps them from being split there.
          if (!shared.empty() && shared.size() + pad4(loca[i].len) > 65500) {
            writeHexString(cb, data, shared.data(), static_cast<int>(shared.size()));
            shared.clear();
          }
          const size_t at = shared.size();
          // Zero fill pads each glyph to 4 bytes, the same layout the rebuilt loca offsets
          // describe.
          shared.resize(at + pad4(loca[i].len), 0);
          if (glyph) memcpy(&shared[at], glyph, loca[i].len);
        }
        if (!shared.empty()) writeHexString(cb, data, shared.data(), static_cast<int>(shared.size()));
        break;
      }
      case kFile: writeHexString(cb, data, file_ + e.filePos, e.length); break;
      case kBytes: writeHexString(cb, data, e.bytes, e.length); break;
    }
  }
  psPut(cb, data, define ? "] def\n" : "]\n");
}

void FoFiTrueType::writeEncoding(const char* const* encoding, FoFiWriteCallback cb, void* data) const {
  psPut(cb, data, "/Encoding 256 array\n");
  for (int i = 0; i < 256; ++i) {
    GString line;
    // With no encoding, every code gets a name built from its hex value, such as c41 for code 65.
    // Names from the table go through appendPSName, and a null entry becomes .notdef.
    if (encoding) {
      line.appendFormat("dup {0:d} /", i);
      appendPSName(&line, encoding[i] ? encoding[i] : ".notdef");
      line.appendCStr(" put\n");
    } else {
      line.appendFormat("dup {0:d} /c{1:02x} put\n", i, i);
    }
    psPut(cb, data, line);
  }
  psPut(cb, data, "readonly def\n");
}

void FoFiTrueType::writeCharStrings(const char* const* encoding, const uint16_t* codeToGID, FoFiWriteCallback cb,
                                    void* data) const {
  psPut(cb, data, "/CharStrings 256 dict dup begin\n");
  psPut(cb, data, "/.notdef 0 def\n");
  if (nCmaps_ > 0) {
    // Runs from high codes to low. When two codes share a name, the lowest code's def comes last
    // and wins.
    for (int i = 255; i >= 0; --i) {
      GString name;
      if (encoding) {
        if (!encoding[i]) continue;
        if (!strcmp(encoding[i], ".notdef")) continue;
        appendPSName(&name, encoding[i]);
      } else {
        name.appendFormat("c{0:02x}", i);
      }
      // Without codeToGID, or when the font has no cmaps, only .notdef is defined. Glyph 0 and
      // indexes past the glyph count are skipped.
      int g = codeToGID ? codeToGID[i] : 0;
      if (g > 0 && g < nGlyphs_) {
        GString line("/");
        line.appendString(&name);
        line.appendFormat(" {0:d} def\n", g);
        psPut(cb, data, line);
      }
    }
  }
  psPut(cb, data, "end readonly def\n");
}

void FoFiTrueType::writeType42(const char* psNameIn, const char* const* encoding, const uint16_t* codeToGID,
                               FoFiWriteCallback cb, void* data) const {
  if (openTypeCFF_) return;
  bool ok = true;
  GString name = psNameString(psNameIn);
  // The version is the first 32-bit value read as 16.16 fixed point: 0x00010000 prints as 1.
  psPutf(cb, data, "%!PS-TrueTypeFont-{0:2g}\n", readU32BE(0, &ok) / 65536.0);
  psPut(cb, data, "10 dict begin\n");
  psPutNameDef(cb, data, "/FontName", name);
  psPut(cb, data, "/FontType 42 def\n");
  psPut(cb, data, "/FontMatrix [1 0 0 1 0 0] def\n");
  psPutf(cb, data, "/FontBBox [{0:d} {1:d} {2:d} {3:d}] def\n", bbox_[0], bbox_[1], bbox_[2], bbox_[3]);
  psPut(cb, data, "/PaintType 0 def\n");
  writeEncoding(encoding, cb, data);
  writeCharStrings(encoding, codeToGID, cb, data);
  // Passing null defines the array under the name sfnts inside the font dictionary. No vertical
  // tables are added.
  writeSfnts(cb, data, nullptr, false);
  psPut(cb, data, "FontName currentdict end definefont pop\n");
}

void FoFiTrueType::writeCIDType2(const char* psNameIn, const uint16_t* cidToGID, int cidCount,
                                 bool needVerticalMetrics, FoFiWriteCallback cb, void* data,
                                 const char* extraEntries) const {
  if (openTypeCFF_) return;
  bool ok = true;
  GString name = psNameString(psNameIn);
  psPutf(cb, data, "%!PS-TrueTypeFont-{0:2g}\n", readU32BE(0, &ok) / 65536.0);
  psPut(cb, data, "20 dict begin\n");
  psPutNameDef(cb, data, "/CIDFontName", name);
  psPut(cb, data, "/CIDFontType 2 def\n");
  psPut(cb, data, "/FontType 42 def\n");
  psPut(cb, data, "/CIDSystemInfo 3 dict dup begin\n");
  psPut(cb, data, "  /Registry (Adobe) def\n");
  psPut(cb, data, "  /Ordering (Identity) def\n");
  psPut(cb, data, "  /Supplement 0 def\n");
  psPut(cb, data, "  end def\n");
  psPut(cb, data, "/GDBytes 2 def\n");
  if (cidToGID) {
    // Each CID takes 2 bytes of CIDMap, the glyph index big-endian. Sixteen CIDs (64 hex digits)
    // go on a line.
    if (cidCount < 0) cidCount = 0;
    psPutf(cb, data, "/CIDCount {0:d} def\n", cidCount);
    auto lines = [&](int from, int to) {
      for (int i = from; i < to; i += 16) {
        GString line("  ");
        for (int j = i; j < i + 16 && j < to; ++j) line.appendFormat("{0:02x}{1:02x}", cidToGID[j] >> 8, cidToGID[j] & 0xff);
        line.appendChar('\n');
        psPut(cb, data, line);
      }
    };
    // 32767 CIDs make a 65534-byte string. Larger maps become an array of strings of 32752 CIDs
    // (65504 bytes) each. Example: 40000 CIDs give strings for 0 to 32751 and 32752 to 39999.
    if (cidCount <= 32767) {
      psPut(cb, data, "/CIDMap <\n");
      lines(0, cidCount);
      psPut(cb, data, "> def\n");
    } else {
      psPut(cb, data, "/CIDMap [");
      for (int i = 0; i < cidCount; i += 32752) {
        psPut(cb, data, "<\n");
        lines(i, std::min(cidCount, i + 32752));
        psPut(cb, data, "  >");
      }
      psPut(cb, data, "\n");
      psPut(cb, data, "] def\n");
    }
  } else {
    // With no map, the identity map is built when the file is interpreted: for each i, byte 2i
    // gets i >> 8 and byte 2i + 1 gets i & 255. For i = 300 that is 1 and 44.
    int n = nGlyphs_;
    psPutf(cb, data, "/CIDCount {0:d} def\n", n);
    if (n < 32768) {
      psPutf(cb, data, "/CIDMap {0:d} string\n", 2 * n);
      psPutf(cb, data, "  0 1 {0:d} {{\n", n - 1);
      psPut(cb, data, "    2 copy dup 2 mul exch -8 bitshift put\n");
      psPut(cb, data, "    1 index exch dup 2 mul 1 add exch 255 and put\n");
      psPut(cb, data, "  } for\n");
      psPut(cb, data, "def\n");
    } else {
      psPut(cb, data, "/CIDMap [\n");
      // Chunks of 32767 CIDs. Adding s to the loop index gives the chunk's true CIDs.
      for (int s = 0; s < n; s += 32767) {
        int k = std::min(n - s, 32767);
        psPutf(cb, data, "  {0:d} string 0 1 {1:d} {{\n", 2 * k, k - 1);
        psPutf(cb, data, "    2 copy dup 2 mul exch {0:d} add -8 bitshift put\n", s);
        psPutf(cb, data, "    1 index exch dup 2 mul 1 add exch {0:d} add 255 and put\n", s);
        psPut(cb, data, "  } for\n");
      }
      psPut(cb, data, "] def\n");
    }
  }
  psPut(cb, data, "/FontMatrix [1 0 0 1 0 0] def\n");
  psPutf(cb, data, "/FontBBox [{0:d} {1:d} {2:d} {3:d}] def\n", bbox_[0], bbox_[1], bbox_[2], bbox_[3]);
  psPut(cb, data, "/PaintType 0 def\n");
  psPut(cb, data, "/Encoding [] readonly def\n");
  psPut(cb, data, "/CharStrings 1 dict dup begin\n");
  psPut(cb, data, "  /.notdef 0 def\n");
  psPut(cb, data, "  end readonly def\n");
  writeSfnts(cb, data, nullptr, needVerticalMetrics);
  // The caller's entries go in just before the dictionary becomes a CIDFont resource.
  if (extraEntries) psPut(cb, data, extraEntries);
  psPut(cb, data, "CIDFontName currentdict end /CIDFont defineresource pop\n");
}

void FoFiTrueType::writeType0(const char* psNameIn, const uint16_t* cidToGID, int cidCount, bool needVerticalMetrics,
                              FoFiWriteCallback cb, void* data, const char* extraEntries, SfntsSharing sharing) const {
  if (openTypeCFF_) return;
  GString name = psNameString(psNameIn);
  GString sfntsName(name);
  sfntsName.appendCStr("_sfnts");
  const bool byName = sharing == SfntsSharing::byName;
  // Written first. By name it is defined as the font name plus _sfnts; otherwise the array stays
  // on the operand stack for the pieces below.
  writeSfnts(cb, data, byName ? sfntsName.cString() : "", needVerticalMetrics);
  if (!cidToGID) cidCount = nGlyphs_;
  if (cidCount < 0) cidCount = 0;
  // Pieces past the 256th are never selected.
  cidCount = std::min(cidCount, 65536);
  // Each piece is a Type 42 font covering 256 CIDs. The piece number s / 256 goes into its name,
  // and its codes 0 to 255 stand for CIDs s to s + 255.
  for (int s = 0; s < cidCount; s += 256) {
    // Room for eight entries, the caller's one and FID (a level-1
    // dictionary does not grow).
    psPut(cb, data, "11 dict begin\n");
    psPutNameDef(cb, data, "/FontName", name, s / 256);
    psPut(cb, data, "/FontType 42 def\n");
    psPut(cb, data, "/FontMatrix [1 0 0 1 0 0] def\n");
    psPutf(cb, data, "/FontBBox [{0:d} {1:d} {2:d} {3:d}] def\n", bbox_[0], bbox_[1], bbox_[2], bbox_[3]);
    psPut(cb, data, "/PaintType 0 def\n");
    if (byName) {
      GString sf("/sfnts ");
      sf.appendString(&sfntsName);
      sf.appendCStr(" def\n");
      psPut(cb, data, sf);
    } else {
      // begin touches only the dictionary stack, so the sfnts array is still right under the
      // /sfnts key, and 1 index copies it.
      psPut(cb, data, "/sfnts 1 index def\n");
    }
    psPut(cb, data, "/Encoding 256 array\n");
    // The last piece stops at cidCount, so some of its codes stay unset.
    for (int j = 0; j < 256 && s + j < cidCount; ++j) psPutf(cb, data, "dup {0:d} /c{1:02x} put\n", j, j);
    psPut(cb, data, "readonly def\n");
    psPut(cb, data, "/CharStrings 257 dict dup begin\n");
    psPut(cb, data, "/.notdef 0 def\n");
    for (int j = 0; j < 256 && s + j < cidCount; ++j)
      psPutf(cb, data, "/c{0:02x} {1:d} def\n", j, cidToGID ? cidToGID[s + j] : s + j);
    psPut(cb, data, "end readonly def\n");
    // extraEntries is a format string that gets the piece's first CID.
    if (extraEntries) psPutf(cb, data, extraEntries, s);
    psPut(cb, data, "FontName currentdict end definefont pop\n");
  }
  GString empty;
  // The Type 0 font's own copy of the extra entries is formatted with 0xff00 as the argument.
  if (extraEntries) appendPSFormat(&empty, extraEntries, 0xff00);
  psPutType0(cb, data, name, cidCount, nullptr, extraEntries ? empty.cString() : nullptr);
  // Drops the sfnts array left on the operand stack by writeSfnts.
  if (!byName) psPut(cb, data, "pop\n");
}

void FoFiTrueType::writeRepaired(FoFiWriteCallback cb, void* data) const {
  if (openTypeCFF_) return;
  bool ok = true;
  // A zero-length table counts as missing; such tables are later dropped and replaced.
  auto missing = [&](const char* tag) {
    int i = findTable(tag);
    return i < 0 || tables_[i].length == 0;
  };
  bool missingCmap = missing("cmap"), missingName = missing("name"), missingPost = missing("post"),
       missingOS2 = missing("OS/2");
  int nZeroLength = 0, nBadTags = 0;
  for (int i = 0; i < nTables_; ++i) {
    if (tables_[i].length == 0) ++nZeroLength;
    // A tag byte below 0x20 marks the table as bad. It is left out of the new file.
    for (int s = 0; s < 32; s += 8)
      if (((tables_[i].tag >> s) & 0xff) < 0x20) {
        ++nBadTags;
        break;
      }
  }
  // The loca finding first, from the offsets alone: the entries (16 bytes a
  // glyph, tens of thousands of glyphs in CJK subsets) are only needed when
  // the tables are rebuilt.
  bool unsortedLoca = false;
  {
    int li = findTable("loca");
    int pos = li >= 0 ? tables_[li].offset : 0;
    auto offsetAt = [&](int i) {
      bool ok = true;
      int64_t off = locaFmt_ ? static_cast<int64_t>(static_cast<uint32_t>(readU32BE(pos + 4 * i, &ok)))
                             : 2 * static_cast<int64_t>(readU16BE(pos + 2 * i, &ok));
      return ok && off <= 0x7fffffff ? static_cast<int>(off) : 0;
    };
    // Sorted means offsets never decrease and no glyph is 1 to 11 bytes long. Example: offsets 0,
    // 8, 40 fail on the 8-byte glyph.
    int prev = nGlyphs_ >= 0 ? offsetAt(0) : 0;
    for (int i = 1; i <= nGlyphs_ && !unsortedLoca; ++i) {
      int cur = offsetAt(i);
      unsortedLoca = cur < prev || (cur - prev > 0 && cur - prev < 12);
      prev = cur;
    }
  }
  std::vector<LocaEntry> loca;
  if (unsortedLoca) {
    loca.resize(nGlyphs_ + 1);
    readLoca(loca.data());
    for (int i = 1; i <= nGlyphs_; ++i) {
      // Comparing with the possibly moved entry before it is harmless, because only entry i - 1
      // changes.
      if (loca[i].origOffset - loca[i - 1].origOffset > 0 && loca[i].origOffset - loca[i - 1].origOffset < 12) {
        // Too short to be a glyph: the earlier glyph becomes empty.
        loca[i - 1].origOffset = loca[i].origOffset;
      }
    }
  }
  int ci = findTable("cmap");
  bool emptyCmap = false, shortCmap = false;
  int neededCmap = 0;
  if (ci >= 0 && tables_[ci].length > 0) {
    emptyCmap = nCmaps_ == 0;
    for (int i = 0; i < nCmaps_; ++i) {
      // The end of each subtable relative to the table start. Example: cmap at 1000 with length
      // 100 and a subtable at 1040 of 80 bytes gives 120, so the table is written with length 120.
      int64_t end = static_cast<int64_t>(cmaps_[i].offset) - tables_[ci].offset + cmaps_[i].length;
      if (end > neededCmap) neededCmap = static_cast<int>(std::min<int64_t>(end, 0x7fffffff));
    }
    shortCmap = neededCmap > tables_[ci].length;
  }
  int hheaI = findTable("hhea"), hmtxI = findTable("hmtx");
  // numberOfHMetrics is at offset 34 of hhea. A failed read counts as 0, which marks hmtx as
  // short.
  int oldHMetrics = readU16BE(tables_[hheaI].offset + 34, &ok);
  if (!ok) oldHMetrics = 0;
  bool shortHmtx = oldHMetrics < nGlyphs_;

  // With no problem found, the file is passed through byte for byte.
  if (!missingCmap && !missingName && !missingPost && !missingOS2 && !nZeroLength && !nBadTags && !unsortedLoca &&
      !emptyCmap && !shortCmap && !shortHmtx) {
    cb(data, reinterpret_cast<const char*>(file_), len_);
    return;
  }

  int glyfLen = 0;
  std::vector<uint8_t> newLoca;
  int gi = findTable("glyf");
  int glyfPos = gi >= 0 ? tables_[gi].offset : 0;
  if (unsortedLoca) {
    rebuildLoca(loca.data(), nGlyphs_, gi >= 0 ? tables_[gi].length : 0, &glyfLen);
    // Packed the same way as in writeSfnts, with format 0 storing half offsets.
    newLoca.assign((nGlyphs_ + 1) * (locaFmt_ ? 4 : 2), 0);
    for (int i = 0; i <= nGlyphs_; ++i) {
      if (locaFmt_)
        putU32(&newLoca[4 * i], loca[i].newOffset);
      else
        putU16(&newLoca[2 * i], loca[i].newOffset / 2);
    }
  }
  std::vector<uint8_t> newHhea, newHmtx;
  if (shortHmtx) {
    newHhea.assign(36, 0);
    // Copies the 36-byte hhea, with any byte that cannot be read left as 0, then sets the metric
    // count to the glyph count.
    for (int i = 0; i < 36; ++i) {
      bool bok = true;
      newHhea[i] = static_cast<uint8_t>(readU8(tables_[hheaI].offset + i, &bok));
    }
    putU16(&newHhea[34], nGlyphs_);
    newHmtx.assign(static_cast<size_t>(nGlyphs_) * 4, 0);
    int hpos = tables_[hmtxI].offset;
    int lastWidth = 0;
    for (int i = 0; i < nGlyphs_; ++i) {
      bool bok = true;
      int aw, lsb;
      // Glyphs past the old long metrics repeat the last advance width and take their side bearing
      // from the array after the long metrics. Example: with 2 long metrics, glyph 3 reads at hpos
      // + 8 + 2.
      if (i < oldHMetrics) {
        aw = lastWidth = readU16BE(hpos + 4 * i, &bok);
        lsb = readU16BE(hpos + 4 * i + 2, &bok);
      } else {
        aw = lastWidth;
        lsb = readU16BE(hpos + 4 * oldHMetrics + 2 * (i - oldHMetrics), &bok);
      }
      putU16(&newHmtx[4 * i], aw);
      putU16(&newHmtx[4 * i + 2], lsb);
    }
  }
  // Built once by its constructor and shared across calls.
  static const Os2Table os2;

  // What each table of the new file is made of.
  enum Kind { kFile, kBytes, kGlyf };
  struct Entry {
    uint32_t tag;
    uint32_t checksum;
    int offset;
    int length;
    Kind kind;
    int filePos;
    const uint8_t* bytes;
  };
  auto fileRange = [&](int pos, int n) { return rangeInside(pos, n); };
  std::vector<Entry> entries;
  for (int i = 0; i < nTables_; ++i) {
    const TrueTypeTable& t = tables_[i];
    bool badTag = false;
    for (int s = 0; s < 32; s += 8) badTag = badTag || ((t.tag >> s) & 0xff) < 0x20;
    // Zero-length and bad-tagged tables are dropped; the missing ones are added after the loop.
    if (t.length == 0 || badTag) continue;
    Entry e{t.tag, 0, 0, t.length, kFile, t.offset, nullptr};
    if (t.tag == trueTypeTag("cmap") && emptyCmap) {
      e = Entry{t.tag, 0, 0, 44, kBytes, 0, kCmap};
    } else if (t.tag == trueTypeTag("cmap") && shortCmap) {
      // The file's bytes are kept, but the length is extended to cover every subtable.
      e.length = neededCmap;
    } else if (t.tag == trueTypeTag("loca") && unsortedLoca) {
      e = Entry{t.tag, 0, 0, static_cast<int>(newLoca.size()), kBytes, 0, newLoca.data()};
    } else if (t.tag == trueTypeTag("glyf") && unsortedLoca) {
      e = Entry{t.tag, 0, 0, glyfLen, kGlyf, 0, nullptr};
    } else if (t.tag == trueTypeTag("hhea") && shortHmtx) {
      e = Entry{t.tag, 0, 0, 36, kBytes, 0, newHhea.data()};
    } else if (t.tag == trueTypeTag("hmtx") && shortHmtx) {
      e = Entry{t.tag, 0, 0, static_cast<int>(newHmtx.size()), kBytes, 0, newHmtx.data()};
    }
    entries.push_back(e);
  }
  // Built-in tables stand in for the ones found missing earlier.
  if (missingCmap) entries.push_back(Entry{trueTypeTag("cmap"), 0, 0, 44, kBytes, 0, kCmap});
  if (missingName) entries.push_back(Entry{trueTypeTag("name"), 0, 0, 8, kBytes, 0, kName});
  if (missingPost) entries.push_back(Entry{trueTypeTag("post"), 0, 0, 32, kBytes, 0, kPost});
  if (missingOS2) entries.push_back(Entry{trueTypeTag("OS/2"), 0, 0, 86, kBytes, 0, os2.b});

  // The bytes of an entry, as written (zeros where the file has none).
  auto bytesOf = [&](const Entry& e, std::vector<uint8_t>* out) {
    out->clear();
    if (e.kind == kBytes) {
      out->assign(e.bytes, e.bytes + e.length);
    } else if (e.kind == kFile) {
      if (fileRange(e.filePos, e.length))
        out->assign(file_ + e.filePos, file_ + e.filePos + e.length);
      else
        out->assign(e.length, 0);
    } else {
      // Glyphs are appended in glyph order, each padded to 4 bytes, which matches the offsets
      // rebuildLoca gave. Bytes outside the file become zeros.
      out->reserve(e.length);
      for (int i = 0; i < nGlyphs_; ++i) {
        const LocaEntry& l = loca[i];
        if (l.len <= 0) continue;
        int64_t p = static_cast<int64_t>(glyfPos) + l.origOffset;
        if (p <= 0x7fffffff && fileRange(static_cast<int>(p), l.len))
          out->insert(out->end(), file_ + p, file_ + p + l.len);
        else
          out->insert(out->end(), l.len, 0);
        out->resize(pad4(static_cast<int>(out->size())), 0);
      }
    }
  };
  // Tables whose bytes lie whole in the file or in a built table (all but
  // head) are summed and written where they lie, without a copy.
  auto inPlace = [&](const Entry& e) -> const uint8_t* {
    // head is never written in place, because its bytes are copied so the adjustment can be zeroed
    // for the sum and patched before output.
    if (e.tag == trueTypeTag("head")) return nullptr;
    if (e.kind == kBytes) return e.bytes;
    return e.kind == kFile && fileRange(e.filePos, e.length) ? file_ + e.filePos : nullptr;
  };
  std::vector<uint8_t> buf;
  for (Entry& e : entries) {
    if (const uint8_t* p = inPlace(e)) {
      e.checksum = tableChecksum(p, e.length);
      continue;
    }
    bytesOf(e, &buf);
    // checkSumAdjustment is cleared, so head is summed as if it held 0 there.
    if (e.tag == trueTypeTag("head") && buf.size() >= 12) memset(&buf[8], 0, 4);
    e.checksum = tableChecksum(buf.data(), static_cast<int>(buf.size()));
  }

  // The directory is sorted by tag. Offsets are assigned in that same order.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
  int n = static_cast<int>(entries.size());
  int64_t pos = 12 + 16 * n;
  for (Entry& e : entries) {
    e.offset = static_cast<int>(pos);
    pos += pad4(e.length);
  }
  // e2 ends as the exponent of the largest power of two not above n. For n = 12: 2, 4 and 8 fit,
  // so e2 = 3, searchRange = 128 and rangeShift = 192 - 128 = 64.
  int e2 = 0;
  while ((2 << e2) <= n) ++e2;
  int searchRange = 16 << e2;
  std::vector<uint8_t> dir(12 + 16 * n);
  putU32(&dir[0], 0x00010000);
  putU16(&dir[4], n);
  putU16(&dir[6], searchRange);
  putU16(&dir[8], e2);
  putU16(&dir[10], 16 * n - searchRange);
  for (int i = 0; i < n; ++i) {
    putU32(&dir[12 + 16 * i], entries[i].tag);
    putU32(&dir[16 + 16 * i], entries[i].checksum);
    putU32(&dir[20 + 16 * i], entries[i].offset);
    putU32(&dir[24 + 16 * i], entries[i].length);
  }
  uint32_t sum = tableChecksum(dir.data(), static_cast<int>(dir.size()));
  for (const Entry& e : entries) sum += e.checksum;
  // Chosen so that the whole file, head included, sums to the standard 0xB1B0AFBA. It is computed
  // while the adjustment is still 0.
  uint32_t adjustment = 0xb1b0afbau - sum;
  cb(data, reinterpret_cast<const char*>(dir.data()), static_cast<int>(dir.size()));
  for (const Entry& e : entries) {
    if (const uint8_t* p = inPlace(e)) {
      static const char zeros[4] = {0, 0, 0, 0};
      cb(data, reinterpret_cast<const char*>(p), e.length);
      // Up to 3 zero bytes keep the next table at the offset recorded for it.
      if (int pad = pad4(e.length) - e.length) cb(data, zeros, pad);
      continue;
    }
    bytesOf(e, &buf);
    // Only head gets the adjustment. Padding keeps later offsets aligned.
    if (e.tag == trueTypeTag("head") && buf.size() >= 12) putU32(&buf[8], adjustment);
    buf.resize(pad4(static_cast<int>(buf.size())), 0);
    cb(data, reinterpret_cast<const char*>(buf.data()), static_cast<int>(buf.size()));
  }
}
