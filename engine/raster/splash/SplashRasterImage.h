// Image and mask drawing switches.
#pragma once

// On (the default), upright and quarter-turned images and masks are drawn
// a line at a time (sheared upright ones a run at a time);
// off, every image takes the per-pixel path. Both give the same bytes: the
// switch is there for tests that compare them. Process-wide.
void splashRasterImageSetRowPaths(int enabled);
