// Stroking internals that tests look at.
#pragma once

#include <cstdint>

// Number of wide strokes this thread has drawn piece by piece (the
// anti-aliased path that skips the general scan of the whole outline).
int64_t splashRasterStrokePieceCount();
// While set on this thread, wide strokes always fill their outline through
// the general fill: the piece path can be compared with it.
void splashRasterStrokeSetGeneralOnly(int flag);
