#pragma once

#include <cstdint>
#include <memory>

#include "pmx47/base/Error.h"

class GdiSprite;

// The masked fade of the GDI mode: a sprite covering the whole target shows through the alpha
// of a mask sprite, brightest mask values first. States: -1 idle, 0 started, 1 first half
// (v 1 -> 0), 2 second half (v 0 -> 1), 3 finished (detaches from the sprite, then idle).
// Timed fades follow the engine clock (os::TickCount); a half of 0 ms, or a stepped fade with a
// step that is not positive, finishes each half at once.
// The mask is watched through its life token, so a mask that is reset or destroyed ends the
// fade's drawing instead of being read. Script thread only.
class GdiImageEffect {
 public:
  GdiImageEffect() : error("GdiImageEffect") {}

  void StartTimed(GdiSprite* mask, uint32_t totalMilliseconds);
  void StartStepped(GdiSprite* mask, float step);
  bool IsIdle() const { return state == -1; }
  // One transition of the state machine; code 1 and false for a null sprite.
  [[nodiscard]] bool Update(GdiSprite* sprite);
  // The mask while it is alive, else null.
  GdiSprite* Mask() const { return maskLife_.expired() ? nullptr : mask_; }

  float step = 0.0f;
  float value = 1.0f;
  int32_t state = -1;
  bool timed = false;
  uint32_t halfDuration = 0;
  uint32_t startTime = 0;
  uint32_t lastResult = 0;
  Error error;

 private:
  void Start(GdiSprite* mask);
  // v of a timed half: elapsed / half duration, 1 when the half has no duration.
  float Progress(uint32_t now) const;

  GdiSprite* mask_ = nullptr;
  std::weak_ptr<void> maskLife_;
};
