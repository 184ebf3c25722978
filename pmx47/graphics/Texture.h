#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/video/TextureLoader.h"
#include "platform/video/VideoTexture.h"
#include "pmx47/base/Buffer.h"
#include "pmx47/base/Rect.h"
#include "pmx47/graphics/Animation.h"
#include "pmx47/graphics/BitmapLock.h"
#include "pmx47/base/ClassError.h"
#include "pmx47/graphics/PixelFormat.h"
#include "pmx47/graphics/Surface.h"

class DGraphics;

// One device texture holding a picture at its top-left corner (the image part of a
// power-of-two level), with its animation. Default-pool textures are listed with the device
// and save and rebuild themselves around a device reset. Script thread (the reset path on the
// window thread).
class Texture {
 public:
  enum Code : int32_t {
    kInvalidFormat = 23,
    kGetSurfaceLevelFailed = 24,
    kSrcRectError = 25,
    kDestRectError = 26,
    kSizeError = 27,
    kSaveToMemoryFailed = 28,
  };

  Texture();
  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  // Leaves the device's list (when listed), drops the device texture and returns to empty; the
  // device pointer stays.
  void Release();
  bool GetLevelDesc(int32_t level = 0);
  bool GetSurfaceLevel(Surface* surface, int32_t level = 0);
  bool Lock(const Rect& rect);
  bool Unlock();
  bool CopyRect(Texture* source, Rect destination, Rect sourceRect);
  bool CopyFromSurface(Surface* source, const Rect& destination, const Rect& sourceRect);
  bool SaveToMemory(Buffer* buffer);
  // Writes the rectangle (all zero: the image part) as a BMP file.
  bool SaveToFile(const std::string& path, int32_t fileFormat, Rect rect);
  void OnDeviceLost();
  bool OnDeviceReset();
  bool IsLockable() const;
  // Whether Lock would lock this texture: a lockable pool and a format a lock record describes;
  // when not, the reason is in `error`, as Lock leaves it.
  bool CanLock();
  bool FillAlpha(uint8_t alpha);
  bool IsEmpty() const { return texture == nullptr; }
  bool IsAnimated() const { return animation.FrameCount() > 0; }
  Rect GetImageRect() const;
  Rect GetSurfaceRect() const;

  bool locked = false;
  PixelFormat pixelFormat;
  DGraphics* device = nullptr;
  Buffer savedImage;
  Surface savedRenderTarget;
  std::shared_ptr<video::VideoTexture> texture;
  video::Result lastResult = video::kOk;
  ClassError error;
  std::string fileName;
  std::string packName;
  video::ImageInfo imageInfo;
  video::SurfaceDesc levelDesc;
  BitmapLock lockRecord;
  Animation animation;
  // Set while the device's texture list holds this object.
  bool listed = false;

 private:
  // The refusals of Lock before it asks the device; the reason in `error`.
  bool LockAllowed();
};

// Locks a texture for the lifetime of the guard.
class TextureLock {
 public:
  TextureLock(Texture* texture, const Rect& rect) : texture_(texture) {
    locked_ = texture_ != nullptr && texture_->Lock(rect);
  }
  ~TextureLock() {
    if (locked_) (void)texture_->Unlock();
  }
  TextureLock(const TextureLock&) = delete;
  TextureLock& operator=(const TextureLock&) = delete;
  bool IsLocked() const { return locked_; }

 private:
  Texture* texture_;
  bool locked_ = false;
};
