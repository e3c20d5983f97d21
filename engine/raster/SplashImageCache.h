#pragma once
// Soft masks and images of one page reduced to the device grid they were
// drawn at, so that the same object drawn again at the same device size is
// decoded and scaled once. Bounded in bytes: the least recently used
// entries go first, and an entry larger than half the budget is never kept.

#include <cstdint>
#include <vector>

struct SplashImageKey {
  int num = 0, gen = 0;  // the image XObject's reference
  int kind = 0;  // which samples of it (its own, its soft mask, an explicit mask taken as one)
  int srcW = 0, srcH = 0;  // the samples' size
  int gridW = 0, gridH = 0;  // the reduced size
  uint64_t colors = 0;  // what the samples' colours come out as
  bool operator==(const SplashImageKey& o) const {
    return num == o.num && gen == o.gen && kind == o.kind && srcW == o.srcW && srcH == o.srcH &&
           gridW == o.gridW && gridH == o.gridH && colors == o.colors;
  }
};

class SplashImageCache {
public:
  static constexpr int64_t defaultBudget = int64_t(24) << 20;
  explicit SplashImageCache(int64_t budget = defaultBudget) : budget_(budget) {}

  // The samples kept under key (gridW x gridH bytes), or null. They stay
  // valid until the next keep or clear.
  const uint8_t* find(const SplashImageKey& key);
  // Whether samples of that many bytes would be kept.
  bool fits(int64_t bytes) const { return bytes <= budget_ / 2; }
  // Keeps data under key when it fits, dropping older entries; returns the
  // kept samples, or null when they were not kept (data then stays as it
  // was).
  const uint8_t* keep(const SplashImageKey& key, std::vector<uint8_t>&& data);
  // Whether key was asked about before since the last clear (it is
  // recorded now; the oldest of many are forgotten).
  bool seenBefore(const SplashImageKey& key);
  void clear();
  int64_t bytes() const { return bytes_; }

private:
  struct Entry {
    SplashImageKey key;
    std::vector<uint8_t> data;
  };
  std::vector<Entry> entries_;  // least recently used first
  std::vector<SplashImageKey> seen_;  // oldest first
  int64_t bytes_ = 0;
  int64_t budget_;
};
