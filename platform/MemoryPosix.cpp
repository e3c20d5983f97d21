#include "platform/Memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace platform {

void adviseWholeWrite(void* block, size_t bytes) {
#ifdef MADV_HUGEPAGE
  // Only the 2 MiB extents lying wholly inside the block: memory around it
  // (the allocator's) keeps its small pages, and the resident size cannot
  // grow beyond what the block's own writing touches.
  const uintptr_t huge = (uintptr_t)2 << 20;
  const uintptr_t from = ((uintptr_t)block + huge - 1) & ~(huge - 1);
  const uintptr_t to = ((uintptr_t)block + bytes) & ~(huge - 1);
  if (to > from) madvise((void*)from, to - from, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

}  // namespace platform
