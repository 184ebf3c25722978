#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/video/VideoTypes.h"
#include "pmx47/graphics/Animation.h"
#include "pmx47/base/ClassError.h"

class DGraphics;
class Texture;

// An animated mouse cursor shown by the device from 32 by 32 frames of an animated picture.
// Nothing in the engine attaches one; kept for completeness of the device.
class SpriteCursor {
 public:
  enum Code : int32_t { kShowCursorFailed = 23, kSetCursorPropertiesFailed = 24 };
  static constexpr uint32_t kAdvance = 4;
  static constexpr int32_t kHitClient = 1;

  SpriteCursor();
  ~SpriteCursor();

  bool Animate(int32_t frame, uint32_t flags);
  bool OnSetCursor(int32_t hitTest);
  bool OnMouseMove(int32_t x, int32_t y);
  void Clear();
  void ResetFrame() { currentFrame = -1; }

  DGraphics* device = nullptr;
  Animation animation;
  int32_t currentFrame = -1;
  std::vector<std::shared_ptr<Texture>> frameTextures;
  video::Result lastResult = video::kOk;
  ClassError error;
};
