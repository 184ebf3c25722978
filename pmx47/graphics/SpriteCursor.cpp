/*
 * Shows the textures of an animated picture as the device's mouse cursor. Animate hands over a new
 * image when the frame changes, OnSetCursor makes the cursor visible and OnMouseMove moves it;
 * they need a device and at least one frame texture. Animate and OnMouseMove return true even on
 * failure, so the outcome has to be read from error and lastResult.
 */
#include "pmx47/graphics/SpriteCursor.h"

#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/Texture.h"

SpriteCursor::SpriteCursor()
    : error("SpriteCursor", {"ShowCursor failed", "SetCursorProperties failed"}) {
  Clear();
}

SpriteCursor::~SpriteCursor() {
  Clear();
}

void SpriteCursor::Clear() {
  frameTextures.clear();
  device = nullptr;
  currentFrame = -1;
  error.owner = "SpriteCursor";
}

bool SpriteCursor::Animate(int32_t frame, uint32_t flags) {
  lastResult = video::kOk;
  error.SetCode(ErrorCode::kNone);
  if (frameTextures.empty()) {
    error.SetCode(ErrorCode::kZeroError);
    return true;
  }
  if ((flags & kAdvance) != 0) {
    animation.Update();
    // The animation's own index replaces the frame passed in.
    frame = animation.currentIndex;
  }
  // An unchanged frame costs no device call; ResetFrame forces the image to be set again.
  if (frame == currentFrame) return true;
  // Noted before the checks, so a frame that fails is not tried again until the frame changes or
  // is reset.
  currentFrame = frame;
  if (frame < 0 || frame >= static_cast<int32_t>(frameTextures.size()) || device == nullptr ||
      device->GetDevice() == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return true;
  }
  const Texture& t = *frameTextures[static_cast<size_t>(frame)];
  lastResult = device->GetDevice()->SetCursorProperties(0, 0, t.texture->SurfaceLevel());
  if (video::Failed(lastResult)) error.SetCode(kSetCursorPropertiesFailed);
  return true;
}

bool SpriteCursor::OnSetCursor(int32_t hitTest) {
  error.SetCode(ErrorCode::kNone);
  if (hitTest != kHitClient) {
    error.SetCode(ErrorCode::kInvalidFlag);
    return false;
  }
  if (device == nullptr || device->GetDevice() == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  if (frameTextures.empty()) {
    error.SetCode(ErrorCode::kZeroError);
    return false;
  }
  lastResult = device->GetDevice()->ShowCursor(true, nullptr);
  if (video::Failed(lastResult)) {
    error.SetCode(kShowCursorFailed);
    return false;
  }
  return true;
}

bool SpriteCursor::OnMouseMove(int32_t x, int32_t y) {
  error.SetCode(ErrorCode::kNone);
  if (device == nullptr || device->GetDevice() == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return true;
  }
  if (frameTextures.empty()) {
    error.SetCode(ErrorCode::kZeroError);
    return true;
  }
  // A failure here shows only in lastResult, not in the error code.
  lastResult = device->GetDevice()->SetCursorPosition(x, y);
  return true;
}
