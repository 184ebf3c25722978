#pragma once

#include <cstdint>
#include <functional>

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
  // A sink that keeps frames may take one straight into its own storage instead of copying it
  // from OnFrame's: `fill` writes width × height pixels as OnFrame's (bytes B, G, R, A with
  // A = 255), rows `pitch` bytes apart, and says whether it could. True when the sink took the
  // frame this way (OnFrame is then not called for it), whether or not `fill` succeeded.
  virtual bool TakeFrame(uint32_t /*width*/, uint32_t /*height*/,
                         const std::function<bool(uint8_t* pixels, int32_t pitch)>& /*fill*/) {
    return false;
  }
  // The frame taken last, as the player sees it, handed to `read` (its pixels valid during the
  // call); false, and no call, before the first frame or for a sink that keeps none.
  virtual bool ReadLastFrame(const std::function<void(const Frame&)>& /*read*/) const {
    return false;
  }
  // Takes the last frame once more, as a new frame (a view repaints, a frame dump writes it);
  // false, and nothing done, before the first frame or for a sink that keeps none.
  virtual bool PresentAgain() { return false; }
};

}  // namespace video
