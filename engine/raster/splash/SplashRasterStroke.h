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
// Pieces of wide strokes this thread has flattened and built a second time
// when the scan reached them (their edges were not kept from the check).
int64_t splashRasterStrokePiecesRebuilt();
// The most bytes of edges, piece state and runs the last piece-by-piece
// stroke on this thread held at once (besides its outline's points and a
// small record per piece).
int64_t splashRasterStrokePieceScratchPeak();
// Sets the bytes of edges a wide stroke keeps and builds in (0: the usual
// figure), so that tests can make short strokes build pieces again.
void splashRasterStrokeSetEdgeBudget(int bytes);
