// Hints to the operating system about large blocks of memory. One
// implementation per platform.
#pragma once

#include <cstddef>

namespace platform {

// A large block about to be written whole (a page bitmap): where the system
// can, its first touch is served by large pages, far fewer page faults than
// in small pages. The block's contents and size do not change; only whole
// large pages inside the block are affected.
void adviseWholeWrite(void* block, size_t bytes);

}  // namespace platform
