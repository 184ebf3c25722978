#include "platform/video/VideoTexture.h"

#include <cstring>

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

Result VideoTexture::ReadFrame(const PixelRect& rect, uint8_t* out, int32_t pitch) {
  if (Result r = Download(); Failed(r)) return r;
  const auto w = static_cast<uint32_t>(rect.Width()), h = static_cast<uint32_t>(rect.Height());
  const bool bytesAsFrame = BytesPerPixel(store_.format()) == 4;
  for (uint32_t y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(out + static_cast<size_t>(y) * pitch);
    const auto sy = static_cast<uint32_t>(rect.top) + y;
    if (bytesAsFrame) {
      std::memcpy(row, store_.Row(sy) + static_cast<size_t>(rect.left) * 4, size_t{w} * 4);
      for (uint32_t x = 0; x < w; ++x) row[x] |= 0xFF000000u;
      continue;
    }
    for (uint32_t x = 0; x < w; ++x) {
      row[x] = store_.ReadArgb(static_cast<uint32_t>(rect.left) + x, sy) | 0xFF000000u;
    }
  }
  return kOk;
}

Result VideoTexture::WriteRect(const PixelRect& rect, const uint8_t* rows, int32_t pitch) {
  const int bpp = BytesPerPixel(desc_.format);
  if (locked_ || rows == nullptr || bpp == 0 || !RectInside(rect, desc_.width, desc_.height) ||
      pitch < rect.Width() * bpp || pitch % bpp != 0) {
    return kErrInvalidCall;
  }
  return DoWriteRect(rect, rows, pitch);
}

Result VideoTexture::DoWriteRect(const PixelRect& rect, const uint8_t* rows, int32_t pitch) {
  if (Result r = Download(); Failed(r)) return r;
  const size_t rowBytes = static_cast<size_t>(rect.Width()) * BytesPerPixel(desc_.format);
  for (int32_t y = 0; y < rect.Height(); ++y) {
    std::memcpy(store_.Row(static_cast<uint32_t>(rect.top + y)) +
                    static_cast<size_t>(rect.left) * BytesPerPixel(desc_.format),
                rows + static_cast<size_t>(y) * static_cast<size_t>(pitch), rowBytes);
  }
  Upload(rect);
  return kOk;
}

Result VideoTexture::Unlock() {
  if (!locked_) return kErrInvalidCall;
  locked_ = false;
  Upload(lockRect_);
  return kOk;
}

}  // namespace video
