// The row loops built for AVX2 (32-byte vectors); this file is compiled with -mavx2.
#define KVR_PIXEL_ROWS_BYTES 32
#define KVR_PIXEL_ROWS_SET Avx2
#include "pmx47/graphics/PixelRowsLoops.inc"
