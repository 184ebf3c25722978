#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/video/VideoSurface.h"
#include "pmx47/base/Buffer.h"
#include "pmx47/base/Rect.h"
#include "pmx47/graphics/BitmapLock.h"
#include "pmx47/base/ClassError.h"
#include "pmx47/graphics/PixelFormat.h"

class DGraphics;

// One device surface: the back buffer, a render target, a texture's level 0 or an offscreen
// surface. Default-pool offscreen surfaces are listed with the device and save and rebuild
// themselves around a device reset. Script thread (the reset path on the window thread).
class Surface {
 public:
  enum Code : int32_t {
    kSaveToFileFailed = 23,
    kSaveToMemoryFailed = 24,
    kDestRectError = 25,
    kSrcRectError = 26,
    kSizeError = 27,
    kUpdateSurfaceFailed = 28,
    kStretchRectFailed = 29,
    kLoadFromMemoryFailed = 30,
  };

  Surface();
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  // Leaves the device's list (when listed), drops the device surface, the device and the lock.
  void Release();
  // Takes a device surface (used by the device's factories); reads its description.
  bool Attach(std::shared_ptr<video::VideoSurface> deviceSurface, DGraphics* owner);
  bool GetDesc();
  bool Lock(const Rect& rect);
  bool Unlock();
  // Reads a stored image (SaveToMemory's, or a picture file) into the destination rectangle:
  // the source rectangle of the image, scaled linearly when the sizes differ.
  bool LoadFromMemory(const Buffer* buffer, const Rect& destination, const Rect& source);
  bool StretchRect(Surface* source, const Rect& destination, const Rect& sourceRect);
  bool UpdateSurface(Surface* source, const Rect& destination, const Rect& sourceRect);
  bool CopyRect(Surface* source, Rect destination, Rect sourceRect);
  bool SaveToMemory(Buffer* buffer);
  // Writes the rectangle (all zero: the whole surface) as a 32-bit BMP file.
  bool SaveToFile(const std::string& path, int32_t fileFormat, Rect rect);
  bool IsLockable() const;
  bool IsEmpty() const { return surface == nullptr; }
  Rect GetRect() const;
  void OnDeviceLost();
  bool OnDeviceReset();

  bool locked = false;
  bool backBuffer = false;
  PixelFormat pixelFormat;
  DGraphics* device = nullptr;
  Buffer savedImage;
  std::shared_ptr<video::VideoSurface> surface;
  video::Result lastResult = video::kOk;
  ClassError error;
  video::SurfaceDesc desc;
  BitmapLock lockRecord;
  // Set while the device's surface list holds this object.
  bool listed = false;
};

// Locks a surface for the lifetime of the guard.
class SurfaceLock {
 public:
  SurfaceLock(Surface* surface, const Rect& rect) : surface_(surface) {
    locked_ = surface_ != nullptr && surface_->Lock(rect);
  }
  ~SurfaceLock() {
    if (locked_) (void)surface_->Unlock();
  }
  SurfaceLock(const SurfaceLock&) = delete;
  SurfaceLock& operator=(const SurfaceLock&) = delete;
  bool IsLocked() const { return locked_; }

 private:
  Surface* surface_;
  bool locked_ = false;
};

// Pixel layout of a device format (zero masks for formats without one).
void SetFormatLayout(PixelFormat* format, video::Format deviceFormat);
// Fills a lock record from a device lock of `rect` on `pixels`.
void FillLockRecord(BitmapLock* record, const video::PixelStore& pixels, const Rect& rect,
                    const video::LockedRect& locked, const PixelFormat* format);
video::PixelRect ToPixelRect(const Rect& r);

// The lock and unlock steps shared by Texture and Surface. `object` has the error, last result,
// locked flag and lock record; `deviceObject` is its device texture or surface, whose pixels
// are `pixels`.
template <typename Object, typename DeviceObject>
bool LockDeviceObject(Object& object, DeviceObject& deviceObject, const video::PixelStore& pixels,
                      const Rect& rect) {
  const video::PixelRect r = ToPixelRect(rect);
  video::LockedRect out;
  object.lastResult = deviceObject.Lock(&r, &out);
  if (video::Failed(object.lastResult)) {
    object.error.SetCode(ErrorCode::kLockFailed);
    return false;
  }
  FillLockRecord(&object.lockRecord, pixels, rect, out, &object.pixelFormat);
  object.locked = true;
  return true;
}

template <typename Object, typename DeviceObject>
bool UnlockDeviceObject(Object& object, DeviceObject* deviceObject) {
  object.error.SetCode(ErrorCode::kNone);
  if (deviceObject == nullptr) {
    object.error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  if (!object.locked) {
    object.error.SetCode(ErrorCode::kUnlockAlready);
    return false;
  }
  object.lastResult = deviceObject->Unlock();
  if (video::Failed(object.lastResult)) {
    object.error.SetCode(ErrorCode::kUnlockFailed);
    return false;
  }
  object.lockRecord.Clear();
  object.locked = false;
  return true;
}
