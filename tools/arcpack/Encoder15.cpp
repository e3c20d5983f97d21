/*
 * Codes an entry in the 1.5 coding while keeping the same adaptive state the decoder keeps,
 * updated through the shared helpers. Codes are gathered as pieces in out_; each flag byte gets a
 * placeholder slot when opened and its code once its eight bits are known, since that code depends
 * on the byte's value. step picks, at each position, the longest of several match kinds or a
 * literal, or works in run mode, and each kind's method writes its flags and codes and moves p on.
 * encodeEntry resets state unless solid and packs the pieces most significant bit first.
 */
#include "tools/arcpack/Encoder15.h"

#include <algorithm>
#include <array>
#include <utility>

#include "archive/Coding15.h"
#include "tools/arcpack/BitWriter.h"

namespace arcpack {

namespace {

using namespace arc::c15;

// Short matches reach 256 back; their distances are kept minus one in a list.
constexpr uint32_t kMaxShortDistance = 256;
// A run match codes distance >> 5 as a place up to 256 and five low bits, so at most 256 * 32 + 31
// = 8223.
constexpr uint32_t kMaxRunDistance = 256 * 32 + 31;
// Long matches code distance >> 7 by place and seven low bits; farther ones need the far code's 15
// bits.
constexpr uint32_t kMaxLongDistance = 0x7FFF;
constexpr uint32_t kMaxDistance = 0xFFFF;
// Only the first 64 places of the short-distance list are tried at each position.
constexpr int kShortPlacesTried = 64;

struct FixedCode {
  uint16_t prefix = 0;
  uint8_t bits = 0;  // 0: the value has no code
};

// The shortest look-ahead giving each value, found by running the decoder's
// own rule over every look-ahead.
const FixedCode& fixedCode(int table, uint32_t value) {
  // Built once, on first use. Look-aheads step by 16, so their low four bits are zero; the first
  // look-ahead decoding to a value gives its code, the look-ahead's top bits bits.
  static const auto codes = [] {
    std::array<std::array<FixedCode, 257>, 7> c{};
    for (int t = 0; t < 7; ++t)
      for (uint32_t v = 0; v < 0x10000; v += 16) {
        int bits;
        uint32_t r = fixedDecode(v, kFixed[t], bits);
        if (r <= 256 && c[size_t(t)][r].bits == 0) c[size_t(t)][r] = {uint16_t(v >> (16 - bits)), uint8_t(bits)};
      }
    return c;
  }();
  return codes[size_t(table)][value];
}

// Lists keep the value in each entry's high byte; a place is the entry's index.
int placeOfValue(const uint16_t* list, uint32_t value) {
  for (int i = 0; i < 256; ++i)
    if ((list[i] >> 8) == value) return i;
  return 0;  // every value is always in the lists
}

}  // namespace

Encoder15::Encoder15() : finder_(32) {}

void Encoder15::putFixed(int table, uint32_t value) {
  const FixedCode& c = fixedCode(table, value);
  put(c.prefix, c.bits);
}

void Encoder15::openFlagByte() {
  // The placeholder keeps the flag byte's position ahead of the codes that follow it;
  // closeFlagByte fills it in.
  flagSlot_ = out_.size();
  out_.push_back({0, 0});
  flagValue_ = 0;
  flagUsed_ = 0;
  ++stats_.flagBytes;
}

// The byte's bits are all known now: code its place, as the decoder reads
// it, and promote it.
void Encoder15::closeFlagByte() {
  // Like a literal, the flag byte is coded by its place in a list the decoder also promotes.
  int place = placeOfValue(lists_.flags, flagValue_);
  const FixedCode& c = fixedCode(kHF2, uint32_t(place));
  out_[flagSlot_] = {c.prefix, c.bits};
  promoteList(lists_.flags, lists_.flagPlaces, uint32_t(place), false);
}

void Encoder15::flag(bool bit) {
  // flagsCnt_ counts the bits left in the open byte; at -1 the byte is full, and the new one
  // starts with 7 left since this bit takes one. E.g. an entry's ninth flag closes the first byte
  // and becomes the top bit of the next.
  if (--flagsCnt_ < 0) {
    closeFlagByte();
    openFlagByte();
    flagsCnt_ = 7;
  }
  // Bits fill the byte from the top: the first flag is 0x80.
  if (bit) flagValue_ |= 0x80u >> flagUsed_;
  ++flagUsed_;
}

int Encoder15::literalTable() const {
  // E.g. the starting avrPlc_ of 0x3500 is above 0x0DFF but not above 0x35FF, so kHF1.
  return avrPlc_ > 0x75FF ? kHF4 : avrPlc_ > 0x5DFF ? kHF3 : avrPlc_ > 0x35FF ? kHF2 : avrPlc_ > 0x0DFF ? kHF1 : kHF0;
}

// A short-match code is usable when every look-ahead that begins with it
// selects it (the switch can make codes overlap).
bool Encoder15::shortCodeUsable(int n) const {
  // The codes depend on avrLn1_ and switch15_, so usability changes as these move.
  ShortCodes codes = shortCodes(avrLn1_, switch15_);
  int len = codes.len[n];
  uint32_t prefix = uint32_t(codes.pat[n]) >> (8 - len);
  // E.g. a 3-bit code has 32 eight-bit look-aheads to check.
  for (uint32_t x = 0; x < (1u << (8 - len)); ++x)
    if (shortCodeOf(codes, prefix << (8 - len) | x) != n) return false;
  return true;
}

void Encoder15::putShortCode(int n) {
  ShortCodes codes = shortCodes(avrLn1_, switch15_);
  put(uint32_t(codes.pat[n]) >> (8 - codes.len[n]), codes.len[n]);
}

void Encoder15::store(uint32_t length, uint32_t distance) {
  // Ring of the last four distances for storeMatch; repeatLast and farMatch do not add to it.
  oldDist_[ringPos_++ & 3] = distance;
  lastLength_ = length;
  lastDist_ = distance;
}

void Encoder15::advance(size_t& p, uint32_t length) {
  // Every position passed over goes into the finder, so later matches can start inside this one.
  for (uint32_t i = 0; i < length; ++i) finder_.insert(p + i);
  p += length;
}

void Encoder15::literal(size_t& p) {
  // The flags depend on the weights: when matchWeight_ exceeds literalWeight_ a literal is 0 1 and
  // a long match 1, otherwise a literal is 1 and a long match 0 1; the other matches are 0 0.
  if (matchWeight_ > literalWeight_) flag(false);
  flag(true);
  int place = placeOfValue(lists_.literals, finder_.history()[p]);
  putFixed(literalTable(), uint32_t(place));
  // Run mode starts once at least 17 literals in a row are coded and the open flag byte has just
  // been filled.
  if (runCount_++ >= 16 && flagsCnt_ == 0) runMode_ = true;
  afterLiteral(uint32_t(place), avrPlc_, literalWeight_, matchWeight_);
  promoteList(lists_.literals, lists_.literalPlaces, uint32_t(place), true);
  ++stats_.literals;
  advance(p, 1);
}

// In run mode places are coded one higher: 0 introduces the special codes.
void Encoder15::runLiteral(size_t& p) {
  int place = placeOfValue(lists_.literals, finder_.history()[p]);
  // E.g. place 0 is written as 1.
  putFixed(literalTable(), uint32_t(place) + 1);
  afterLiteral(uint32_t(place), avrPlc_, literalWeight_, matchWeight_);
  promoteList(lists_.literals, lists_.literalPlaces, uint32_t(place), true);
  ++stats_.runLiterals;
  advance(p, 1);
}

void Encoder15::runMatch(size_t& p, uint32_t length, uint32_t distance) {
  // Place 0 opens a special code: bit 0 a match (then one bit, 1 for length 4, 0 for 3), bit 1 the
  // run's end.
  putFixed(literalTable(), 0);
  put(0, 1);
  put(length == 4 ? 1 : 0, 1);
  // E.g. distance 300 gives place 9 by kHF2, then 12 in five bits.
  putFixed(kHF2, distance >> 5);
  put(distance & 31, 5);
  ++stats_.runMatches;
  advance(p, length);
}

void Encoder15::runEnd() {
  putFixed(literalTable(), 0);
  put(1, 1);
  // runCount_ restarts, so 17 more literals are needed to return to run mode.
  runCount_ = 0;
  runMode_ = false;
  ++stats_.runEnds;
}

void Encoder15::shortMatch(size_t& p, uint32_t length, uint32_t distance) {
  flag(false);
  flag(false);
  runCount_ = 0;
  // After two repeats the decoder reads one bit first: 0 here means another match code follows.
  if (repeatCount_ == 2) put(0, 1);
  // Lengths 2 to 10 use codes 0 to 8.
  int n = int(length) - 2;
  putShortCode(n);
  repeatCount_ = 0;
  avrLn1_ += uint32_t(n);
  avrLn1_ -= avrLn1_ >> 4;
  int place = 0;
  while (lists_.shortDistances[place] != distance - 1) ++place;
  putFixed(kHF2, uint32_t(place));
  if (place > 0) std::swap(lists_.shortDistances[place], lists_.shortDistances[place - 1]);
  store(length, distance);
  ++stats_.shortMatches;
  advance(p, length);
}

void Encoder15::storeMatch(size_t& p, int back, uint32_t length) {
  flag(false);
  flag(false);
  runCount_ = 0;
  if (repeatCount_ == 2) put(0, 1);
  putShortCode(9 + back);
  repeatCount_ = 0;
  uint32_t distance = oldDist_[(ringPos_ - uint32_t(back)) & 3];
  // Length minus 2 and the bonus; e.g. distance 300 with threshold 0x2001 gives a bonus of 1, so
  // length 7 is coded as 4.
  putFixed(kL1, length - 2 - (distance > 256) - (distance >= threshold_));
  store(length, distance);
  ++stats_.storeMatches;
  advance(p, length);
}

void Encoder15::repeatLast(size_t& p) {
  flag(false);
  flag(false);
  runCount_ = 0;
  if (repeatCount_ == 2) {
    // A third and later repeat is a single 1 bit instead of code 9; repeatCount_ stays 2 until
    // another match resets it.
    put(1, 1);
  } else {
    putShortCode(9);
    ++repeatCount_;
  }
  ++stats_.repeats;
  // A repeat reuses the last length and distance without touching the ring.
  advance(p, lastLength_);
}

void Encoder15::farMatch(size_t& p, uint32_t length, uint32_t distance) {
  flag(false);
  flag(false);
  runCount_ = 0;
  if (repeatCount_ == 2) put(0, 1);
  putShortCode(14);
  repeatCount_ = 0;
  // Lengths 5 to 260 as 0 to 255; only the distance's low 15 bits are written.
  putFixed(kL2, length - 5);
  put(distance & 0x7FFF, 15);
  lastLength_ = length;
  lastDist_ = distance;
  ++stats_.farMatches;
  advance(p, length);
}

// Code 10 with the longest length flips the switch, which changes which
// short-match codes overlap (the far-match code is usable only with one
// setting).
void Encoder15::flipSwitch() {
  flag(false);
  flag(false);
  runCount_ = 0;
  if (repeatCount_ == 2) put(0, 1);
  putShortCode(10);
  repeatCount_ = 0;
  // 255 with code 10 is read as the flip, not a match; nothing is advanced.
  putFixed(kL1, 255);
  switch15_ ^= 1;
  ++stats_.switchFlips;
}

void Encoder15::longMatch(size_t& p, uint32_t length, uint32_t distance) {
  if (!(matchWeight_ > literalWeight_)) flag(false);
  flag(true);
  runCount_ = 0;
  raiseWeight(matchWeight_, literalWeight_);
  // afterLongMatch needs avrLn2_ as it was before this match.
  uint32_t old = avrLn2_;
  // E.g. length 20 at distance 100 with threshold 0x2001: 20 - 3 - 0 - 8 = 9.
  uint32_t raw = length - 3 - (distance >= threshold_) - (distance <= 256 ? 8 : 0);
  // The coding follows avrLn2_: kL2 from 122, kL1 from 64; below that raw zeros then a one for raw
  // under 8 (3 as 0001), else 16 plain bits.
  if (avrLn2_ >= 122)
    putFixed(kL2, raw);
  else if (avrLn2_ >= 64)
    putFixed(kL1, raw);
  else if (raw < 8)
    put(1, int(raw) + 1);  // raw zeros, then a one
  else
    put(raw, 16);
  avrLn2_ += raw;
  avrLn2_ -= avrLn2_ >> 5;
  // The table for the distance's place follows avrPlcB_.
  int table = avrPlcB_ > 0x28FF ? kHF2 : avrPlcB_ > 0x6FF ? kHF1 : kHF0;
  int place = placeOfValue(lists_.distances, distance >> 7);
  putFixed(table, uint32_t(place));
  avrPlcB_ += uint32_t(place);
  avrPlcB_ -= avrPlcB_ >> 8;
  promoteList(lists_.distances, lists_.distancePlaces, uint32_t(place), false);
  put(distance & 0x7F, 7);
  afterLongMatch(raw, distance, old, avrPlc_, avrLn3_, threshold_);
  store(length, distance);
  ++stats_.longMatches;
  advance(p, length);
}

void Encoder15::step(size_t& p, size_t end) {
  const uint32_t left = uint32_t(std::min<size_t>(end - p, 0xFFFF));
  uint32_t bestLen, bestDist;
  // Matches are searched up to 267 = 255 + 3 + 1 + 8 long, the longest a long match codes with
  // both bonuses.
  finder_.longest(p, end, kMaxDistance, std::min<uint32_t>(left, 255 + 3 + 1 + 8), bestLen, bestDist);
  // In run mode only 3- or 4-byte matches up to 8223 back and literals are coded; a longer or
  // farther match ends the run and this same position is then coded normally.
  if (runMode_) {
    if (bestLen >= 3 && bestLen <= 4 && bestDist <= kMaxRunDistance) return runMatch(p, bestLen, bestDist);
    if (bestLen < 3) return runLiteral(p);
    runEnd();
  }

  enum Kind { kLiteral, kRepeat, kStore, kShort, kLong, kFar };
  // best starts as a one-byte literal; consider takes only strictly longer candidates, so at equal
  // lengths the kind tried first wins: repeat, stored distances, short, long, far.
  struct Choice {
    Kind kind = kLiteral;
    uint32_t length = 1, distance = 0;
    int back = 0;
  } best;
  auto consider = [&](Kind kind, uint32_t length, uint32_t distance, int back) {
    if (length > best.length) best = {kind, length, distance, back};
  };
  // A repeat needs the whole last length to match here and code 9 usable, unless two repeats
  // already made it a single bit.
  if (lastLength_ && lastDist_ && lastLength_ <= left && (repeatCount_ == 2 || shortCodeUsable(9)) &&
      finder_.lengthAt(p, lastDist_, end, lastLength_) == lastLength_)
    consider(kRepeat, lastLength_, lastDist_, 0);
  for (int back = 1; back <= 4; ++back) {
    uint32_t d = oldDist_[(ringPos_ - uint32_t(back)) & 3];
    if (d == 0 || !shortCodeUsable(9 + back)) continue;
    // The same bonus storeMatch subtracts: 1 beyond 256, 1 more at threshold_.
    uint32_t bonus = (d > 256) + (d >= threshold_);
    // A coded 255 with code 10 would flip the switch instead.
    uint32_t most = 255 + 2 + bonus - (back == 1 ? 1 : 0);
    uint32_t l = finder_.lengthAt(p, d, end, std::min(most, left));
    // Anything shorter would give a negative coded length.
    if (l >= 2 + bonus) consider(kStore, l, d, back);
  }
  auto tryShort = [&](uint32_t d) {
    // Short matches are at most 10 long and need their length's code usable.
    uint32_t l = finder_.lengthAt(p, d, end, std::min<uint32_t>(10, left));
    if (l >= 2 && shortCodeUsable(int(l) - 2)) consider(kShort, l, d, 0);
  };
  for (int place = 0; place < kShortPlacesTried; ++place) tryShort(uint32_t(lists_.shortDistances[place]) + 1);
  // The finder's own best distance is tried too, when within short reach.
  if (bestLen && bestDist <= kMaxShortDistance) tryShort(bestDist);
  if (bestLen && bestDist <= kMaxLongDistance) {
    // E.g. distance 100 with threshold 0x2001 needs 3 + 0 + 8 = 11 bytes; lengths are capped at
    // 255 + least.
    uint32_t least = 3 + (bestDist >= threshold_) + (bestDist <= 256 ? 8 : 0);
    if (bestLen >= least) consider(kLong, std::min(bestLen, 255 + least), bestDist, 0);
  }
  // Far matches need 5 bytes; code 14 may need a switch flip first, so a usable code 10 is enough
  // to offer one.
  if (bestLen >= 5 && bestDist > kMaxLongDistance && (shortCodeUsable(14) || shortCodeUsable(10)))
    consider(kFar, std::min<uint32_t>(bestLen, 260), bestDist, 0);

  switch (best.kind) {
    case kLiteral:
      return literal(p);
    case kRepeat:
      return repeatLast(p);
    case kStore:
      return storeMatch(p, best.back, best.length);
    case kShort:
      return shortMatch(p, best.length, best.distance);
    case kLong:
      return longMatch(p, best.length, best.distance);
    case kFar:
      // If one flip does not make code 14 usable, the position falls back to a literal; the flip
      // stays.
      if (!shortCodeUsable(14)) flipSwitch();
      if (!shortCodeUsable(14)) return literal(p);
      return farMatch(p, best.length, best.distance);
  }
}

std::vector<uint8_t> Encoder15::encodeEntry(const uint8_t* data, size_t size, bool solid) {
  // Without solid all adaptive state and lists start afresh; with solid they and the finder's
  // history carry on, so matches can reach into earlier entries.
  if (!solid) {
    finder_.reset();
    avrPlc_ = 0x3500;
    threshold_ = 0x2001;
    literalWeight_ = matchWeight_ = 0x80;
    avrPlcB_ = avrLn1_ = avrLn2_ = avrLn3_ = 0;
    switch15_ = 0;
    runCount_ = 0;
    startLists(lists_);
    std::fill(std::begin(oldDist_), std::end(oldDist_), 0u);
    lastDist_ = lastLength_ = 0;
  }
  // These restart for each entry even when solid.
  flagsCnt_ = 0;
  runMode_ = false;
  repeatCount_ = 0;
  out_.clear();
  // p starts at this entry's first byte in the history.
  size_t p = finder_.history().size();
  finder_.append(data, size);
  size_t end = finder_.history().size();
  // An empty entry writes no flag byte and gives no bytes.
  if (size) {
    openFlagByte();
    // The first byte has 8 free bits; flag() opens the later ones.
    flagsCnt_ = 8;
  }
  while (p < end) step(p, end);
  // Fills the slot of the last, possibly partial, flag byte.
  if (size) closeFlagByte();
  BitWriter bw;
  for (const Piece& piece : out_) bw.put(piece.value, piece.bits);
  // The last byte is padded with zero bits.
  bw.align();
  out_.clear();
  return bw.out;
}

}  // namespace arcpack
