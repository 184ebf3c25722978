/*
 * Runs a fade in two halves, one transition per Update: value falls from 1 to 0, then climbs back
 * to 1. Starting resets the state; the first Update only notes the time, and later ones move value
 * by clock or by step. After the second half, one more Update detaches the effect from the sprite
 * and goes idle.
 */
#include "pmx47/graphics/GdiImageEffect.h"

#include "platform/os/Clock.h"
#include "pmx47/graphics/GdiSprite.h"

void GdiImageEffect::Start(GdiSprite* mask) {
  mask_ = mask;
  value = 1.0f;
  state = 0;
  warned = false;
}

void GdiImageEffect::StartTimed(GdiSprite* mask, uint32_t totalMilliseconds) {
  Start(mask);
  halfDuration = totalMilliseconds >> 1;
  timed = true;
}

void GdiImageEffect::StartStepped(GdiSprite* mask, float stepValue) {
  Start(mask);
  step = stepValue;
  timed = false;
}

float GdiImageEffect::Progress(uint32_t now) const {
  if (halfDuration == 0) {
    return 1.0f;
  }
  // Unsigned subtraction survives a wrap of the tick counter: from 0xFFFFFFF0 to 0x10 is 32 ms.
  return static_cast<float>(static_cast<double>(now - startTime) / halfDuration);
}

bool GdiImageEffect::Update(GdiSprite* sprite) {
  error.Set(0);
  lastResult = 0;
  if (sprite == nullptr) {
    error.Set(1);
    return false;
  }
  const uint32_t now = os::TickCount();
  switch (state) {
    case 0:
      startTime = now;
      state = 1;
      break;
    case 1:
      // With a half of 500 ms, 125 ms gives 0.75; with a step of 0.25 the half takes four updates.
      value = timed ? 1.0f - Progress(now) : (step > 0.0f ? value - step : 0.0f);
      if (!(value > 0.0f)) {  // also ends a half whose value is not a number
        value = 0.0f;
        startTime = now;
        state = 2;
      }
      break;
    case 2:
      value = timed ? Progress(now) : (step > 0.0f ? value + step : 1.0f);
      if (!(value < 1.0f)) {
        value = 1.0f;
        state = 3;
      }
      break;
    case 3:
      // Another effect may have been set meanwhile; that one stays.
      if (sprite->GetEffect() == this) {
        sprite->SetEffect(nullptr);
      }
      state = -1;
      break;
    default:
      break;
  }
  return true;
}
