/*
 * Builds the fixed tables that tell the two state caches which device states they hold, how each
 * is printed, and whether it is read and written as a float. Table order is entry order in the
 * cache.
 */
#include "pmx47/graphics/StageStateCache.h"

namespace {

using SamplerInfo = StageStateCache<SsInOut>::StateInfo;
using SamplerFormat = StageStateCache<SsInOut>::Format;
using StageInfo = StageStateCache<TssInOut>::StateInfo;
using StageFormat = StageStateCache<TssInOut>::Format;

std::vector<SamplerInfo> SamplerStates() {
  std::vector<SamplerInfo> infos;
  for (uint32_t s = 1; s <= 13; ++s) {
    // States 4 and 8 to 13 are left as hexadecimal; no sampler state here is treated as a float.
    const bool decimal = s <= 3 || (s >= 5 && s <= 7);
    infos.push_back({s, decimal ? SamplerFormat::kDecimal : SamplerFormat::kHex, false});
  }
  return infos;
}

std::vector<StageInfo> StageStates() {
  std::vector<StageInfo> infos;
  const uint32_t states[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 22, 23, 24, 26, 27, 28, 32};
  for (uint32_t s : states) {
    // Bump-mapping matrix and luminance: floats; the coordinate index: hexadecimal.
    const bool isFloat = (s >= 7 && s <= 10) || s == 22 || s == 23;
    const StageFormat format =
        isFloat ? StageFormat::kFloat : (s == 11 ? StageFormat::kHex : StageFormat::kDecimal);
    infos.push_back({s, format, isFloat});
  }
  return infos;
}

}  // namespace

SampleState::SampleState() : StageStateCache("SampleState", SamplerStates()) {}

TextureStageState::TextureStageState() : StageStateCache("TextureStageState", StageStates()) {}
