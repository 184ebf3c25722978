#pragma once

#include <cstdint>

#include "pmx47/base/Error.h"

class GdiSprite;

// The masked fade of the GDI mode: a sprite covering the whole target shows through the alpha
// of a mask sprite, brightest mask values first. States: -1 idle, 0 started, 1 first half
// (v 1 -> 0), 2 second half (v 0 -> 1), 3 finished (detaches from the sprite, then idle).
// Timed fades follow the engine clock (os::TickCount); a half of 0 ms, or a stepped fade with a
// step that is not positive, finishes each half at once.
// The mask is another sprite, whose picture is read at every draw: a mask reloaded meanwhile
// shows as it now is, and a mask without a picture (reset, released, or dropped by its owner
// before it goes) lets the sprite draw normally while the fade runs on to its end. Script
// thread only.
class GdiImageEffect {
 public:
  GdiImageEffect() : error("GdiImageEffect") {}

  void StartTimed(GdiSprite* mask, uint32_t totalMilliseconds);
  void StartStepped(GdiSprite* mask, float step);
  bool IsIdle() const { return state == -1; }
  // One transition of the state machine; code 1 and false for a null sprite.
  [[nodiscard]] bool Update(GdiSprite* sprite);
  GdiSprite* Mask() const { return mask_; }
  // The mask sprite is going away: the fade goes on without it.
  void DropMask() { mask_ = nullptr; }

  float step = 0.0f;
  float value = 1.0f;
  int32_t state = -1;
  bool timed = false;
  uint32_t halfDuration = 0;
  uint32_t startTime = 0;
  uint32_t lastResult = 0;
  // Whether this transition has said why it cannot draw (once a transition).
  bool warned = false;
  Error error;

 private:
  void Start(GdiSprite* mask);
  // v of a timed half: elapsed / half duration, 1 when the half has no duration.
  float Progress(uint32_t now) const;

  GdiSprite* mask_ = nullptr;
};
