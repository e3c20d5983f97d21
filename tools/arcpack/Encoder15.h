// Our packer for the 1.5 coding (unpack versions 13 to 15). The coding has
// no transmitted tables: the decoder adapts order lists, averages and
// weights as it goes. The packer keeps the same state and, for each item it
// chooses, writes the bits that make the decoder do it; flag bytes, whose
// bits depend on the items that follow them, are filled in once known.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/Coding15.h"
#include "tools/arcpack/MatchFinder.h"

namespace arcpack {

struct Encoder15Stats {
  uint64_t literals = 0, runLiterals = 0, runMatches = 0, runEnds = 0, shortMatches = 0, storeMatches = 0, repeats = 0,
           farMatches = 0, longMatches = 0, switchFlips = 0, flagBytes = 0;
};

class Encoder15 {
public:
  Encoder15();
  // Codes data as the next entry; with solid it continues the stream of the
  // previous entry (its window, lists and averages).
  std::vector<uint8_t> encodeEntry(const uint8_t* data, size_t size, bool solid);
  const Encoder15Stats& stats() const { return stats_; }

private:
  struct Piece {
    uint32_t value;
    uint8_t bits;
  };
  void put(uint32_t value, int bits) { out_.push_back({value, uint8_t(bits)}); }
  void putFixed(int table, uint32_t value);
  void flag(bool bit);
  void openFlagByte();
  void closeFlagByte();
  int literalTable() const;
  bool shortCodeUsable(int n) const;
  void putShortCode(int n);
  void store(uint32_t length, uint32_t distance);
  void advance(size_t& p, uint32_t length);

  void literal(size_t& p);
  void runLiteral(size_t& p);
  void runMatch(size_t& p, uint32_t length, uint32_t distance);
  void runEnd();
  void shortMatch(size_t& p, uint32_t length, uint32_t distance);
  void storeMatch(size_t& p, int back, uint32_t length);
  void repeatLast(size_t& p);
  void farMatch(size_t& p, uint32_t length, uint32_t distance);
  void flipSwitch();
  void longMatch(size_t& p, uint32_t length, uint32_t distance);
  void step(size_t& p, size_t end);

  MatchFinder finder_;
  std::vector<Piece> out_;
  size_t flagSlot_ = 0;
  uint32_t flagValue_ = 0;
  int flagUsed_ = 0;
  Encoder15Stats stats_;

  // The decoder's state, kept as it keeps it.
  int flagsCnt_ = 0;
  uint32_t avrPlc_ = 0, avrPlcB_ = 0, avrLn1_ = 0, avrLn2_ = 0, avrLn3_ = 0;
  uint32_t switch15_ = 0, runCount_ = 0, literalWeight_ = 0, matchWeight_ = 0, threshold_ = 0;
  bool runMode_ = false;
  int repeatCount_ = 0;
  uint32_t oldDist_[4] = {};
  uint32_t ringPos_ = 0, lastDist_ = 0, lastLength_ = 0;
  arc::c15::OrderLists lists_ = {};
};

}  // namespace arcpack
