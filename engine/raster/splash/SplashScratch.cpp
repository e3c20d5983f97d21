#include "engine/raster/splash/SplashScratch.h"

#include <cstdint>
#include <cstdlib>

#include "engine/core/base/ThreadExit.h"

namespace splashscratch {
namespace {

// Blocks below this size come and go through the heap as usual.
constexpr size_t kKeptFrom = size_t(64) << 10;
constexpr int kSlots = 16;
// Kept at most, all blocks together; a larger block is never kept.
constexpr size_t kKeptUpTo = size_t(16) << 20;

struct Header {
  size_t capacity;
  size_t pad;  // keeps the block 16-byte aligned
};

struct Kept {
  Header* slots[kSlots] = {};
  size_t bytes = 0;
  ~Kept() {
    for (Header* h : slots) std::free(h);
  }
};
thread_local Kept* kept = nullptr;

}  // namespace

void* take(size_t bytes) {
  if (bytes >= kKeptFrom) {
    Kept& k = pg::threadObject(kept);
    int best = -1;
    for (int i = 0; i < kSlots; ++i)
      if (k.slots[i] && k.slots[i]->capacity >= bytes && (best < 0 || k.slots[i]->capacity < k.slots[best]->capacity))
        best = i;
    if (best >= 0) {
      Header* h = k.slots[best];
      k.slots[best] = nullptr;
      k.bytes -= h->capacity;
      return h + 1;
    }
  }
  if (bytes > SIZE_MAX - sizeof(Header)) return nullptr;
  auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + bytes));
  if (!h) return nullptr;
  h->capacity = bytes;
  return h + 1;
}

void give(void* block) {
  if (!block) return;
  Header* h = static_cast<Header*>(block) - 1;
  if (h->capacity >= kKeptFrom && h->capacity <= kKeptUpTo) {
    Kept& k = pg::threadObject(kept);
    // An empty slot, else the smallest kept block's when this one is larger.
    int slot = -1;
    for (int i = 0; i < kSlots && slot < 0; ++i)
      if (!k.slots[i]) slot = i;
    if (slot < 0) {
      slot = 0;
      for (int i = 1; i < kSlots; ++i)
        if (k.slots[i]->capacity < k.slots[slot]->capacity) slot = i;
      if (k.slots[slot]->capacity >= h->capacity) {
        std::free(h);
        return;
      }
      k.bytes -= k.slots[slot]->capacity;
      std::free(k.slots[slot]);
    }
    // Past the bound the smallest kept blocks go first.
    while (k.bytes + h->capacity > kKeptUpTo) {
      int smallest = -1;
      for (int i = 0; i < kSlots; ++i)
        if (k.slots[i] && i != slot && (smallest < 0 || k.slots[i]->capacity < k.slots[smallest]->capacity))
          smallest = i;
      if (smallest < 0) break;
      k.bytes -= k.slots[smallest]->capacity;
      std::free(k.slots[smallest]);
      k.slots[smallest] = nullptr;
    }
    k.slots[slot] = h;
    k.bytes += h->capacity;
    return;
  }
  std::free(h);
}

}  // namespace splashscratch
