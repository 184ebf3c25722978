#pragma once

#include <cstddef>
#include <cstdint>

// A rectangle of 32-bit ARGB pixels (bytes blue, green, red, alpha) read or written in place,
// without a lock: its top-left pixel, its size, the pixels from one displayed row to the next
// (negative for a picture stored bottom row first), and the bytes of the whole picture, so that
// two views can tell whether they may share a byte. An empty view has no top-left pixel.
struct ArgbView {
  uint32_t* topLeft = nullptr;
  ptrdiff_t rowStep = 0;
  int32_t width = 0;
  int32_t height = 0;
  const uint8_t* imageFirst = nullptr;
  size_t imageBytes = 0;

  bool IsEmpty() const { return topLeft == nullptr; }
};
