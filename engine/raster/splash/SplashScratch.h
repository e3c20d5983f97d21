// Large scratch arrays of the rasterizer (a fill's sort keys, its scanner's
// edges) kept per thread between fills. A heap that hands blocks of this
// size back to the system when they are freed (the Windows heap does, from
// about 128 KiB under Wine) makes every fill fault in fresh pages again.
#pragma once

#include <cstddef>

namespace splashscratch {

// A block of at least `bytes`, from the thread's kept ones when one is
// large enough; none when memory runs out.
void* take(size_t bytes);
// Gives a block from take() back (null is allowed).
void give(void* block);

}  // namespace splashscratch
