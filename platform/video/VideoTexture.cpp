#include "platform/video/VideoTexture.h"

#include "platform/video/VideoSurface.h"

namespace video {

VideoTexture::VideoTexture(const SurfaceDesc& desc, PixelStore store, bool lockable)
    : desc_(desc), store_(std::move(store)), lockable_(lockable) {}

std::shared_ptr<VideoSurface> VideoTexture::SurfaceLevel() {
  return std::make_shared<VideoSurface>(shared_from_this());
}

Result VideoTexture::Lock(const PixelRect* rect, LockedRect* out) {
  if (out == nullptr || locked_ || !lockable_) return kErrInvalidCall;
  PixelRect r =
      rect ? *rect
           : PixelRect{0, 0, static_cast<int32_t>(desc_.width), static_cast<int32_t>(desc_.height)};
  if (!RectInside(r, desc_.width, desc_.height)) return kErrInvalidCall;
  Result result = Download();
  if (Failed(result)) return result;
  out->pitch = store_.pitch();
  out->bits = store_.Row(static_cast<uint32_t>(r.top)) +
              static_cast<size_t>(r.left) * BytesPerPixel(desc_.format);
  lockRect_ = r;
  locked_ = true;
  return kOk;
}

Result VideoTexture::Unlock() {
  if (!locked_) return kErrInvalidCall;
  locked_ = false;
  Upload(lockRect_);
  return kOk;
}

}  // namespace video
