/*
 * Keeps reduced samples in a vector ordered from least to most recently used. find moves a hit to
 * the back, and keep evicts from the front until the new entry fits the byte budget. seenBefore
 * keeps a separate bounded list of keys, and clear empties both.
 */
#include "engine/raster/SplashImageCache.h"

#include <cstddef>
#include <utility>

const uint8_t* SplashImageCache::find(const SplashImageKey& key) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (!(entries_[i].key == key)) continue;
    if (i + 1 != entries_.size()) {
      Entry e = std::move(entries_[i]);
      entries_.erase(entries_.begin() + (std::ptrdiff_t)i);
      entries_.push_back(std::move(e));
    }
    return entries_.back().data.data();
  }
  return nullptr;
}

const uint8_t* SplashImageCache::keep(const SplashImageKey& key, std::vector<uint8_t>&& data) {
  const int64_t size = (int64_t)data.size();
  // When the key is already kept, null is returned and data stays with the caller, though find has
  // marked that entry recently used.
  if (!fits(size) || find(key)) return nullptr;
  while (!entries_.empty() && bytes_ + size > budget_) {
    bytes_ -= (int64_t)entries_.front().data.size();
    entries_.erase(entries_.begin());
  }
  entries_.push_back(Entry{key, std::move(data)});
  bytes_ += size;
  return entries_.back().data.data();
}

bool SplashImageCache::seenBefore(const SplashImageKey& key) {
  for (const SplashImageKey& k : seen_)
    if (k == key) return true;
  // At 256 keys the oldest is dropped before recording, so a key asked about long ago can count as
  // new again.
  if (seen_.size() >= 256) seen_.erase(seen_.begin());
  seen_.push_back(key);
  return false;
}

void SplashImageCache::clear() {
  seen_.clear();
  entries_.clear();
  bytes_ = 0;
}
