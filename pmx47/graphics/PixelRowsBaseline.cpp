// The row loops built for the x86-64 baseline (16-byte vectors).
#define KVR_PIXEL_ROWS_BYTES 16
#define KVR_PIXEL_ROWS_SET Baseline
#include "pmx47/graphics/PixelRowsLoops.inc"
