/*
 * Keeps a list of device states as parallel vectors: one describes each state, the other holds its
 * cached entry. Bind must come first, since it gives each entry its device and state number;
 * Capture and ApplyAll then move the whole block from or to the device at one index.
 */
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "pmx47/base/Error.h"
#include "pmx47/graphics/StageStateEntry.h"

class DGraphics;

// Shared body of the sampler-state and texture-stage-state caches: one entry per state type in
// a fixed order, and the whole-block diagnostics.
template <typename Entry>
class StageStateCache : public Error {
 public:
  enum class Format { kDecimal, kHex, kFloat };
  struct StateInfo {
    uint32_t state;
    Format format;
    bool isFloat;
  };

  void Bind(DGraphics* device) {
    for (size_t i = 0; i < entries_.size(); ++i) entries_[i].Bind(device, infos_[i].state);
  }
  void Invalidate() {
    for (Entry& entry : entries_) entry.Invalidate();
  }
  // Looks up by state number, while operator[] takes a position without checking it: in
  // TextureStageState, state 22 sits at position 11.
  Entry* Find(uint32_t state) {
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (infos_[i].state == state) return &entries_[i];
    }
    return nullptr;
  }
  Entry& operator[](size_t index) { return entries_[index]; }
  size_t size() const { return entries_.size(); }

  void Capture(int32_t index) {
    for (size_t i = 0; i < entries_.size(); ++i) {
      (void)(infos_[i].isFloat ? entries_[i].GetFloat(index) : entries_[i].Get(index));
    }
  }
  void ApplyAll(int32_t index) {
    for (size_t i = 0; i < entries_.size(); ++i) {
      (void)(infos_[i].isFloat ? entries_[i].ApplyFloat(index) : entries_[i].Apply(index));
    }
  }
  void Dump(std::FILE* file) {
    // Without this, an entry whose record matches its value would skip the device read. The
    // capture overwrites the wanted values with those of the device.
    Invalidate();
    Capture(-1);
    for (size_t i = 0; i < entries_.size(); ++i) {
      const uint32_t v = entries_[i].value;
      switch (infos_[i].format) {
        case Format::kFloat:
          // The bits are reinterpreted, not converted: 0x3F800000 prints as 1.000000.
          std::fprintf(file, "%f\n", static_cast<double>(std::bit_cast<float>(v)));
          break;
        case Format::kHex:
          std::fprintf(file, "%x\n", v);
          break;
        case Format::kDecimal:
          std::fprintf(file, "%d\n", static_cast<int32_t>(v));
          break;
      }
    }
  }

 protected:
  StageStateCache(const char* owner, std::vector<StateInfo> infos)
      : Error(owner), infos_(std::move(infos)), entries_(infos_.size()) {}

 private:
  // Must stay declared before entries_, whose size the constructor takes from this vector.
  std::vector<StateInfo> infos_;
  std::vector<Entry> entries_;
};

// The device's sampler states 1 to 13 (ADDRESSU to DMAPOFFSET).
class SampleState : public StageStateCache<SsInOut> {
 public:
  SampleState();
};

// The device's texture-stage states 1 to 11, then 22, 23, 24, 26, 27, 28, 32.
class TextureStageState : public StageStateCache<TssInOut> {
 public:
  TextureStageState();
};
