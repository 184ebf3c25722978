#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

#include "pmx47/base/Error.h"
#include "pmx47/graphics/RsInOut.h"

class DGraphics;

// The device's cache of every render state, one entry per state in ascending state order.
class RenderState : public Error {
 public:
  static constexpr size_t kEntries = 103;

  RenderState();

  void Bind(DGraphics* device);
  void Invalidate();
  // The entry of a render state; null for a state the cache does not hold.
  RsInOut* Find(uint32_t state);
  RsInOut& operator[](size_t index) { return entries_[index]; }
  static uint32_t StateAt(size_t index);
  static bool IsFloatState(uint32_t state);

  // Whole-block diagnostics: read every state back, send every cached value, and list all
  // values in a file (one line per entry).
  void Capture();
  void ApplyAll();
  void Dump(std::FILE* file);

 private:
  std::array<RsInOut, kEntries> entries_;
};
