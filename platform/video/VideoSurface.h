#pragma once

#include <memory>

#include "platform/video/VideoTexture.h"

namespace video {

// A surface: level 0 of a texture, the back buffer, or an offscreen plain surface (which is a
// texture that is never bound for drawing).
class VideoSurface {
 public:
  explicit VideoSurface(std::shared_ptr<VideoTexture> texture) : texture_(std::move(texture)) {}

  const SurfaceDesc& Desc() const { return texture_->LevelDesc(); }
  Result Lock(const PixelRect* rect, LockedRect* out) { return texture_->Lock(rect, out); }
  Result Unlock() { return texture_->Unlock(); }
  const std::shared_ptr<VideoTexture>& texture() const { return texture_; }

 private:
  std::shared_ptr<VideoTexture> texture_;
};

}  // namespace video
