#pragma once

#include "pmx47/graphics/BitmapLock.h"

// Shrinks the locked source rectangle into the locked destination rectangle: each destination
// pixel is the per-channel average (A, R, G, B, integer division) of the source pixels it
// covers, stepping by the source/destination size ratio. Both locks must be 32 bits a pixel and
// the source at least as wide and as high as the destination; false (nothing written) otherwise.
bool AverageShrink(const BitmapLock& source, BitmapLock& destination);
