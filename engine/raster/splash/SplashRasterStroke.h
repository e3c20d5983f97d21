// Stroking internals that tests look at.
#pragma once

#include <cstdint>

// Number of wide strokes this thread has drawn piece by piece (the
// anti-aliased path that skips the general scan of the whole outline).
int64_t splashRasterStrokePieceCount();
// While set on this thread, wide strokes always fill their outline through
// the general fill and hairline pixels all go through the per-pixel draw
// with its tests: the fast routes can be compared with them.
void splashRasterStrokeSetGeneralOnly(int flag);
// Number of wide strokes this thread has filled as one ring outline (a
// closed convex polygon turning by little at each corner).
int64_t splashRasterStrokeRingCount();
// Number of hairline rows this thread has drawn straight through the pipe
// (steep segments wholly inside the clip and the bitmap).
int64_t splashRasterStrokeHairlineDirectRows();
// Number of rows this thread's piece-by-piece strokes have drawn (in part)
// from runs of known coverage.
int64_t splashRasterStrokeCoverageRunRows();
