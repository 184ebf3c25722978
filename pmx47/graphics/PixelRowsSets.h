#pragma once

#include "pmx47/graphics/PixelRows.h"

// The loops PixelRows takes from each instruction set's build of PixelRowsLoops.inc (the rows
// that do not depend on the set, copy and fill, are PixelRows' own).
struct PixelRowsSets {
  struct Loops {
    PixelRows::Row blends[PixelRows::kBlendTypeCount];
    PixelRows::Row generalBlends[PixelRows::kBlendTypeCount];
    PixelRows::BlendRect blendRects[PixelRows::kBlendTypeCount];
    PixelRows::Row capture;
    PixelRows::Unpack unpack[PixelRows::kLayoutCount];
    PixelRows::Pack pack[PixelRows::kLayoutCount];
  };

  // Only call the loops of a set the processor has.
  static const Loops& Baseline();
  static const Loops& Avx2();
  static const Loops& Avx512();
};
