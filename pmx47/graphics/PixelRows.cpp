/*
 * Builds one table of row functions per instruction set and finds the best set the processor
 * supports. MakeSet joins the loops compiled for a set with the copy and fill rows that all sets
 * share. Of fills the tables on its first call and Best keeps its first answer, so a caller can
 * pass Best's code to Of and call through the returned table.
 */
#include "pmx47/graphics/PixelRows.h"

#include <algorithm>
#include <cstring>

#include "pmx47/base/CpuInfo.h"
#include "pmx47/graphics/PixelRowsSets.h"

namespace {

void CopyRow(const uint32_t* src, uint32_t* dst, int32_t n, uint32_t) {
  // memmove keeps the result right even when the two rows overlap.
  std::memmove(dst, src, static_cast<size_t>(n) * 4);
}

void FillRow(const uint32_t*, uint32_t* dst, int32_t n, uint32_t c) {
  std::fill(dst, dst + n, c);
}

PixelRows::Set MakeSet(const PixelRowsSets::Loops& loops) {
  PixelRows::Set set{};
  for (int type = 0; type < PixelRows::kBlendTypeCount; ++type) {
    set.rows[type] = loops.blends[type];
    set.generalRows[type] = loops.generalBlends[type];
    set.blendRects[type] = loops.blendRects[type];
  }
  // These types have no separate paired form, so both tables point to the same function.
  set.rows[10] = set.generalRows[10] = CopyRow;
  set.rows[11] = set.generalRows[11] = loops.capture;
  set.rows[12] = set.generalRows[12] = FillRow;
  for (int layout = 0; layout < PixelRows::kLayoutCount; ++layout) {
    set.unpack[layout] = loops.unpack[layout];
    set.pack[layout] = loops.pack[layout];
  }
  return set;
}

struct Detected {
  bool avx2 = false;
  bool avx512 = false;
};

const Detected& Processor() {
  // The static is initialised once, even with several threads calling. If detection fails both
  // flags stay false, and Best falls back to the baseline.
  static const Detected detected = [] {
    CpuInfo cpu;
    cpu.SetMeasureMilliseconds(0);  // only the feature flags are wanted
    Detected d;
    if (cpu.Detect()) {
      d.avx2 = cpu.GetRecord().avx2;
      d.avx512 = cpu.GetRecord().avx512bw;
    }
    return d;
  }();
  return detected;
}

}  // namespace

const PixelRows::Set& PixelRows::Of(Code code) {
  // The order must match Code, whose value is the index. Filling a table only copies function
  // pointers and runs none of the loops.
  static const Set sets[kCodeCount] = {MakeSet(PixelRowsSets::Baseline()),
                                       MakeSet(PixelRowsSets::Avx2()),
                                       MakeSet(PixelRowsSets::Avx512())};
  return sets[static_cast<int>(code)];
}

bool PixelRows::ProcessorHas(Code code) {
  switch (code) {
    case Code::kAvx2:
      return Processor().avx2;
    case Code::kAvx512:
      return Processor().avx512;
    default:
      return true;
  }
}

PixelRows::Code PixelRows::Best() {
  static const Code best = ProcessorHas(Code::kAvx512) ? Code::kAvx512
                           : ProcessorHas(Code::kAvx2) ? Code::kAvx2
                                                       : Code::kBaseline;
  return best;
}
