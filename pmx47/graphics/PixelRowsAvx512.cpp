// The row loops built for AVX-512 F and BW (64-byte vectors); this file is compiled with
// -mavx512f -mavx512bw.
#define KVR_PIXEL_ROWS_BYTES 64
#define KVR_PIXEL_ROWS_SET Avx512
#include "pmx47/graphics/PixelRowsLoops.inc"
