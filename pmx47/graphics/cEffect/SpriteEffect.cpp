/*
 * A small state machine that moves one step per Update and carries its progress in the alpha of
 * the sprite's vertices. SetUp saves the sprite's stages and corners, then puts the mask in stage
 * 0 and the picture in stage 1, where the two alphas are combined. Restore copies the saved values
 * back, either at the end of the sequence or early through Stop.
 */
#include "pmx47/graphics/cEffect/SpriteEffect.h"

#include "platform/os/Clock.h"
#include "pmx47/graphics/Sprite.h"

using video::ta::kCurrent;
using video::ta::kDiffuse;
using video::ta::kTexture;

void SpriteEffect::Start(Texture* maskTexture) {
  mask = maskTexture;
  progress = 1.0f;
  state = kSetUp;
  flags = kRunning;
}

void SpriteEffect::StartTimed(Texture* maskTexture, uint32_t totalMilliseconds) {
  Start(maskTexture);
  // Each half gets the rounded-down half of the total, so 1001 ms gives two halves of 500 ms.
  halfTime = totalMilliseconds / 2;
  timed = true;
}

void SpriteEffect::StartStepped(Texture* maskTexture, float stepValue) {
  Start(maskTexture);
  step = stepValue;
  timed = false;
}

void SpriteEffect::DropMask(Sprite* sprite) {
  // Between the set-up and the restore stage 0 holds the mask.
  const bool shown = (flags & kRunning) != 0 && state > kSetUp && state < kRestore;
  if (shown && sprite != nullptr && sprite->stages[0].texture == mask) {
    sprite->stages[0].texture = nullptr;
  }
  mask = nullptr;
}

float SpriteEffect::Elapsed(uint32_t now) const {
  if (timed) {
    // A half of 0 ms (a total of 1 ms or less) is over at once instead of dividing by zero.
    if (halfTime == 0) return 1.0f;
    // The unsigned difference stays right when the tick count wraps round to 0 between the two
    // readings.
    return static_cast<float>(static_cast<double>(now - startTime) / halfTime);
  }
  return step > 0.0f ? step : 1.0f;  // a step that does not advance ends the half
}

void SpriteEffect::SetUp(Sprite* sprite, uint32_t now) {
  // The saving must come before any change below, as Restore has no other source for the old
  // values.
  for (int32_t i = 0; i < TextureStages::kStages; ++i) savedStages[i] = sprite->stages[i];
  for (int i = 0; i < 4; ++i) savedCorners[i] = sprite->corners[i];
  // The picture has to move to stage 1 before the mask overwrites stage 0, or its pointer would be
  // lost.
  sprite->stages[1].texture = sprite->stages[0].texture;
  sprite->stages[0].texture = mask;
  sprite->SetBlendFactors(video::blend::kSrcAlpha, video::blend::kInvSrcAlpha);
  // Stage 0: the mask's alpha less the vertex alpha (the progress).
  (void)sprite->SetColorStage(0, kTexture, video::top::kSelectArg1, kDiffuse);
  (void)sprite->SetAlphaStage(0, kTexture, video::top::kSubtract, kDiffuse);
  // Stage 1: the picture's colour, and its alpha times what stage 0 left.
  (void)sprite->SetColorStage(1, kTexture, video::top::kSelectArg1, kTexture);
  (void)sprite->SetAlphaStage(1, kCurrent, video::top::kModulate, kTexture);
  startTime = now;
  state = kFirstHalf;
}

void SpriteEffect::Restore(Sprite* sprite) {
  for (int32_t i = 0; i < TextureStages::kStages; ++i) sprite->stages[i] = savedStages[i];
  for (int i = 0; i < 4; ++i) sprite->corners[i] = savedCorners[i];
  // Another effect attached to the sprite in the meantime is left in place.
  if (sprite->effect == this) sprite->SetEffect(nullptr);
  state = kDone;
}

void SpriteEffect::Stop(Sprite* sprite) {
  if (sprite != nullptr && (flags & kRunning) != 0 && state > kSetUp && state < kDone) {
    Restore(sprite);
  }
  if (sprite != nullptr && sprite->effect == this) sprite->SetEffect(nullptr);
  flags = 0;
  state = kDone;
}

bool SpriteEffect::Update(Sprite* sprite) {
  error.SetCode(ErrorCode::kNone);
  if (sprite == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  if ((flags & kRunning) == 0) return false;
  const uint32_t now = os::TickCount();
  switch (state) {
    case kSetUp:
      SetUp(sprite, now);
      break;
    case kFirstHalf:
      // A timed half computes progress afresh from the clock: 125 ms into a half of 500 ms gives
      // 0.75. A stepped half takes its step off the previous value at each call. In this half the
      // picture shows where the mask's alpha exceeds progress: at 0.6, a mask alpha of 0.8 leaves
      // 0.2 and one of 0.5 leaves nothing.
      progress = timed ? 1.0f - Elapsed(now) : progress - Elapsed(now);
      if (!(progress > 0.0f)) {
        progress = 0.0f;
        // Switching from subtract to add causes no jump, because at progress 0 both give the
        // mask's own alpha. As progress rises to 1 the sum saturates and the whole picture shows.
        state = kSecondHalf;
        (void)sprite->SetColorStage(0, kTexture, video::top::kSelectArg1, kDiffuse);
        (void)sprite->SetAlphaStage(0, kTexture, video::top::kAdd, kDiffuse);
        // The second half counts from this draw, so a late draw lengthens the transition instead
        // of shortening its second half.
        startTime = now;
      }
      break;
    case kSecondHalf:
      progress = timed ? Elapsed(now) : progress + Elapsed(now);
      if (!(progress < 1.0f)) {
        progress = 1.0f;
        state = kHold;
      }
      break;
    case kHold:
      state = kRestore;
      break;
    case kRestore:
      Restore(sprite);
      break;
    default:
      break;
  }
  // From the restore state on the colour is left alone, since writing it would overwrite the
  // corners that Restore puts back.
  if (state < kRestore) sprite->SetVertexColor(-1, progress, 1.0f, 1.0f, 1.0f);
  return true;
}
