#pragma once

#include <cstdint>

#include "platform/video/VideoTypes.h"
#include "pmx47/base/Error.h"
#include "pmx47/graphics/TextureStages.h"
#include "pmx47/graphics/Vertices.h"

class Sprite;
class Texture;

// The mask transition of one sprite: the picture shows through a mask picture, first where the
// mask is most opaque, while a progress value falls from 1 to 0 (first half), then fills in
// completely while it rises back to 1 (second half). Attached to the sprite with
// Sprite::SetEffect, it is advanced by every draw of that sprite; at the end it puts the
// sprite's stages and corners back and detaches itself. The blend factors stay
// SRCALPHA / INVSRCALPHA, as the transition set them.
//
// States: 0 set-up, 1 first half, 2 second half, 3 hold (one draw at full opacity), 4 restore,
// 5 done. A timed half without duration, or a stepped one with a step that does not advance,
// ends at once. The mask is the texture object of another sprite, read at every draw, so a
// mask reloaded meanwhile shows as it now is; its owner calls DropMask before the texture object
// goes, and the transition goes on without a mask picture. Script thread only.
class SpriteEffect {
 public:
  enum State : int32_t { kSetUp = 0, kFirstHalf, kSecondHalf, kHold, kRestore, kDone };
  static constexpr uint32_t kRunning = 0x1;

  SpriteEffect() : error("SpriteEffect") {}

  void StartTimed(Texture* maskTexture, uint32_t totalMilliseconds);
  void StartStepped(Texture* maskTexture, float stepValue);
  // One step per draw of the sprite; code 1 and false for a null sprite, false when idle.
  bool Update(Sprite* sprite);
  bool IsDone() const { return state > kRestore; }
  // The mask's texture object is going away: the sprite's stages stop showing it and the
  // transition goes on by its clock or step without a mask picture.
  void DropMask(Sprite* sprite);
  // Ends the transition now: a sprite already set up gets its stages and corners back; the
  // effect detaches itself.
  void Stop(Sprite* sprite);

  StageRecord savedStages[TextureStages::kStages];
  TLVertex savedCorners[4];
  uint32_t flags = 0;
  float step = 0.0f;
  float progress = 1.0f;
  int32_t state = kSetUp;
  bool timed = false;
  uint32_t halfTime = 0;
  uint32_t startTime = 0;
  Texture* mask = nullptr;  // not owned
  video::Result lastResult = video::kOk;
  Error error;

 private:
  void Start(Texture* maskTexture);
  void SetUp(Sprite* sprite, uint32_t now);
  void Restore(Sprite* sprite);
  // Fraction of the current half that has passed: 1 once the half is over.
  float Elapsed(uint32_t now) const;
};
