#pragma once

#include <cstdint>

#include "platform/video/VideoTypes.h"

namespace video {

// One presented frame: the presented part of the back buffer as 32-bit pixels (bytes B, G, R, A
// with A = 255), rows top to bottom, valid only during FrameSink::OnFrame.
struct Frame {
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t pitch = 0;
  const uint8_t* pixels = nullptr;
  // Where the caller wants the frame shown; empty when it did not say.
  PixelRect destination;
  // Counts presents from 0.
  uint64_t index = 0;
};

// Receives every presented frame: the window's presenter, or a headless writer. Called on the
// thread that presents (the script thread).
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void OnFrame(const Frame& frame) = 0;
};

}  // namespace video
