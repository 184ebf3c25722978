#pragma once

#include <cstdint>
#include <memory>

#include "platform/video/PixelStore.h"
#include "platform/video/VideoTypes.h"

namespace video {

class VideoSurface;

// One texture (a single level) or offscreen pixel buffer of a device. Its lockable pixels live in
// a PixelStore; a device that keeps pixels elsewhere (the GL device) moves them through
// Download and Upload.
class VideoTexture : public std::enable_shared_from_this<VideoTexture> {
 public:
  VideoTexture(const SurfaceDesc& desc, PixelStore store, bool lockable);
  virtual ~VideoTexture() = default;
  VideoTexture(const VideoTexture&) = delete;
  VideoTexture& operator=(const VideoTexture&) = delete;

  const SurfaceDesc& LevelDesc() const { return desc_; }
  bool IsLocked() const { return locked_; }
  bool IsLockable() const { return lockable_; }

  // Level 0 as a surface sharing this texture.
  std::shared_ptr<VideoSurface> SurfaceLevel();

  // Locks a rectangle (null: all) of level 0; fails for an unlockable pool, a second lock or a
  // rectangle outside the level.
  Result Lock(const PixelRect* rect, LockedRect* out);
  Result Unlock();

  // The CPU copy; current after Download.
  PixelStore& pixels() { return store_; }
  const PixelStore& pixels() const { return store_; }

  // Makes the CPU copy current (a render target's pixels may live on the device).
  virtual Result Download() { return kOk; }
  // Sends a changed rectangle of the CPU copy to the device.
  virtual void Upload(const PixelRect& /*rect*/) {}
  // Writes a rectangle of level 0 from `rows`, pixels in the level's format whose rows lie `pitch`
  // bytes apart (a whole number of pixels), as a lock, a copy into it and an unlock would, also
  // into a texture that cannot be locked (a picture loaded into it). A device that keeps pixels
  // elsewhere sends them there without making the CPU copy. Fails while the texture is locked or
  // when the rectangle does not lie inside the level.
  Result WriteRect(const PixelRect& rect, const uint8_t* rows, int32_t pitch);
  // Writes a rectangle of level 0 as 32-bit pixels (bytes B, G, R, A with A = 255, as a
  // presented frame's) to `out`, rows `pitch` bytes apart. The rectangle lies inside the level.
  // A device that keeps pixels elsewhere reads them from there without making the CPU copy.
  virtual Result ReadFrame(const PixelRect& rect, uint8_t* out, int32_t pitch);

 protected:
  // The write of a checked rectangle: into the CPU copy, then sent by Upload.
  virtual Result DoWriteRect(const PixelRect& rect, const uint8_t* rows, int32_t pitch);

 private:
  SurfaceDesc desc_;
  PixelStore store_;
  bool lockable_ = false;
  bool locked_ = false;
  PixelRect lockRect_;
};

}  // namespace video
