/*
 * Wraps one device surface: locking it, copying between surfaces, loading and saving its pixels,
 * and carrying them across a device reset. Attach stores the surface and caches its description,
 * which the size, pool and format checks then rely on. Transfers through memory download the
 * texture's pixels, work on that copy and upload the changed area. On device loss the pixels go to
 * a saved image and the surface is dropped; on reset it is recreated from the cached description
 * and refilled.
 */
#include "pmx47/graphics/Surface.h"

#include "pmx47/graphics/Bitmap.h"
#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/ImageEffect.h"
#include "pmx47/graphics/StoredImage.h"

// Masks are given as alpha, red, green, blue. In the 5-6-5 case 0xF800 covers bits 11 to 15, 0x7E0
// bits 5 to 10 and 0x1F bits 0 to 4. The format with an unused top byte shares the ARGB layout,
// and formats not listed get an empty one.
void SetFormatLayout(PixelFormat* format, video::Format deviceFormat) {
  switch (deviceFormat) {
    case video::Format::kA8R8G8B8:
    case video::Format::kX8R8G8B8:
      format->Set(32, 0xFF000000u, 0xFF0000u, 0xFF00u, 0xFFu);
      return;
    case video::Format::kR5G6B5:
      format->Set(16, 0, 0xF800u, 0x7E0u, 0x1Fu);
      return;
    case video::Format::kX1R5G5B5:
      format->Set(16, 0x8000u, 0x7C00u, 0x3E0u, 0x1Fu);
      return;
    case video::Format::kA4R4G4B4:
      format->Set(16, 0xF000u, 0xF00u, 0xF0u, 0xFu);
      return;
    case video::Format::kA8:
      format->Set(8, 0xFFu, 0, 0, 0);
      return;
    default:
      *format = PixelFormat();
      return;
  }
}

video::PixelRect ToPixelRect(const Rect& r) {
  return {r.left, r.top, r.right, r.bottom};
}

// The record only borrows the pixels and the format layout, so both must outlive its use. Its base
// stays at the start of the store, while current is the address handed back by the lock.
void FillLockRecord(BitmapLock* record, const video::PixelStore& pixels, const Rect& rect,
                    const video::LockedRect& locked, const PixelFormat* format) {
  record->Clear();
  record->base = const_cast<uint8_t*>(pixels.data());
  record->current = locked.bits;
  record->rect = rect;
  // The whole store: base is its first row, and rectangles are placed within it.
  record->width = static_cast<int32_t>(pixels.width());
  record->height = static_cast<int32_t>(pixels.height());
  record->bitsPerPixel = video::BytesPerPixel(pixels.format()) * 8;
  record->stride = locked.pitch;
  record->pixelFormat = format;
  record->bottomUp = false;
}

Surface::Surface()
    : error("Surface", {"D3DXSaveSurfaceToFile failed", "D3DXSaveSurfaceToFileInMemory faield",
                        "Dest rect error", "Src rect error", "Size error", "UpdateSurface failed",
                        "StretchRect failed", "D3DXLoadSurfaceFromFileInMemory failed"}) {}

Surface::~Surface() {
  Release();
  // A surface whose device surface was already dropped may still be listed.
  if (listed && device != nullptr) device->resources().RemoveSurface(this);
}

void Surface::Release() {
  // Has to happen before device is cleared below, because the registry is reached through it.
  if (listed && device != nullptr) device->resources().RemoveSurface(this);
  surface.reset();
  device = nullptr;
  locked = false;
  lockRecord.Clear();
}

bool Surface::Attach(std::shared_ptr<video::VideoSurface> deviceSurface, DGraphics* owner) {
  surface = std::move(deviceSurface);
  device = owner;
  locked = false;
  // Refreshes the cached description, so attaching a null surface returns false with a
  // null-pointer error.
  return GetDesc();
}

bool Surface::GetDesc() {
  error.SetCode(ErrorCode::kNone);
  if (surface == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  // The copy outlives the device surface: OnDeviceReset reads size, pool and format from it after
  // the surface is gone.
  desc = surface->Desc();
  return true;
}

Rect Surface::GetRect() const {
  return Rect(0, 0, static_cast<int32_t>(desc.width), static_cast<int32_t>(desc.height));
}

bool Surface::IsLockable() const {
  // Surfaces outside the default pool qualify; one inside it must have been made with dynamic
  // usage.
  return desc.pool != video::Pool::kDefault || desc.usage == video::usage::kDynamic;
}

bool Surface::Lock(const Rect& rect) {
  error.SetCode(ErrorCode::kNone);
  if (surface == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  if (locked) {
    error.SetCode(ErrorCode::kLockAlready);
    return false;
  }
  const bool wide =
      desc.format == video::Format::kA8R8G8B8 || desc.format == video::Format::kX8R8G8B8;
  const bool narrow =
      desc.format == video::Format::kR5G6B5 || desc.format == video::Format::kX1R5G5B5;
  // 32-bit formats can be locked on any surface, the two 16-bit ones only on a back buffer.
  if (!wide && !(backBuffer && narrow)) return false;
  // A zero rectangle stands for the whole surface.
  return LockDeviceObject(*this, *surface, surface->texture()->pixels(),
                          rect == Rect() ? GetRect() : rect);
}

bool Surface::Unlock() {
  return UnlockDeviceObject(*this, surface.get());
}

bool Surface::LoadFromMemory(const Buffer* buffer, const Rect& destination, const Rect& source) {
  error.SetCode(ErrorCode::kNone);
  if (surface == nullptr || buffer == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  auto image = stored_image::Load(buffer->GetPointer(), buffer->GetSize());
  // Zero rectangles are widened here: the destination to the whole surface, the source to the
  // whole image.
  const video::PixelRect d = ToPixelRect(destination == Rect() ? GetRect() : destination);
  const video::PixelRect s = source == Rect() && image
                                 ? video::PixelRect{0, 0, static_cast<int32_t>(image->width()),
                                                    static_cast<int32_t>(image->height())}
                                 : ToPixelRect(source);
  const std::shared_ptr<video::VideoTexture>& target = surface->texture();
  // The order matters: the image is tested before its size is used, and the download comes last so
  // that bad data or a bad rectangle costs no transfer.
  if (!image || !video::RectInside(s, image->width(), image->height()) ||
      !video::RectInside(d, desc.width, desc.height) || video::Failed(target->Download())) {
    error.SetCode(kLoadFromMemoryFailed);
    return false;
  }
  // Filtering is used only when the copy changes size: 64 by 64 into 32 by 32 is filtered, while
  // equal sizes are copied without it.
  const bool linear = s.Width() != d.Width() || s.Height() != d.Height();
  video::PixelStore::CopyRect(*image, s, target->pixels(), d, linear);
  target->Upload(d);
  return true;
}

bool Surface::StretchRect(Surface* source, const Rect& destination, const Rect& sourceRect) {
  error.SetCode(ErrorCode::kNone);
  video::VideoDevice* target = device ? device->GetDevice() : nullptr;
  if (target == nullptr || source == nullptr || surface == nullptr || source->surface == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  // Zero rectangles are not widened here; CopyRect fills them in before it calls this method.
  const video::PixelRect s = ToPixelRect(sourceRect), d = ToPixelRect(destination);
  lastResult = target->StretchRect(source->surface.get(), &s, surface.get(), &d, 0);
  if (video::Failed(lastResult)) {
    error.SetCode(kStretchRectFailed);
    return false;
  }
  return true;
}

bool Surface::UpdateSurface(Surface* source, const Rect& destination, const Rect& sourceRect) {
  error.SetCode(ErrorCode::kNone);
  video::VideoDevice* target = device ? device->GetDevice() : nullptr;
  if (target == nullptr || source == nullptr || surface == nullptr || source->surface == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  const video::PixelRect s = ToPixelRect(sourceRect);
  // Only the top left corner of the destination is used; the size of the copied area comes from
  // the source rectangle.
  lastResult = target->UpdateSurface(source->surface.get(), &s, surface.get(), destination.left,
                                     destination.top);
  if (video::Failed(lastResult)) {
    error.SetCode(kUpdateSurfaceFailed);
    return false;
  }
  return true;
}

bool Surface::CopyRect(Surface* source, Rect destination, Rect sourceRect) {
  error.SetCode(ErrorCode::kNone);
  if (device == nullptr || device->GetDevice() == nullptr || source == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  // The rectangles are taken by value so that a zero one can be replaced with the full area before
  // the bounds checks, which therefore test the final values.
  if (destination == Rect()) destination = GetRect();
  if (!destination.IsInside(GetRect()) || !destination.IsValid()) {
    error.SetCode(kDestRectError);
    return false;
  }
  if (sourceRect == Rect()) sourceRect = source->GetRect();
  if (!sourceRect.IsInside(source->GetRect()) || !sourceRect.IsValid()) {
    error.SetCode(kSrcRectError);
    return false;
  }
  // The pools choose the route. Two default-pool surfaces are copied by the device, a mixed pair
  // goes through a memory image, and two surfaces outside the default pool are locked and copied
  // directly.
  const bool thisDefault = desc.pool == video::Pool::kDefault;
  const bool sourceDefault = source->desc.pool == video::Pool::kDefault;
  if (thisDefault && sourceDefault) return StretchRect(source, destination, sourceRect);
  if (thisDefault || sourceDefault) {
    Buffer memory;
    // The whole source is saved, so sourceRect still applies unchanged to the stored image. If the
    // save fails, the error code is set on the source and not on this surface.
    return source->SaveToMemory(&memory) && LoadFromMemory(&memory, destination, sourceRect);
  }
  if (!IsLockable() || !source->IsLockable()) return false;
  // Both locks must last until the copy has run, since it works through the two lock records.
  SurfaceLock to(this, destination);
  SurfaceLock from(source, sourceRect);
  if (!to.IsLocked() || !from.IsLocked()) return false;
  ImageEffect copy;
  copy.destination = &lockRecord;
  copy.source = &source->lockRecord;
  return copy.Apply(ImageEffect::kCopy);
}

bool Surface::SaveToMemory(Buffer* buffer) {
  error.SetCode(ErrorCode::kNone);
  if (buffer == nullptr || surface == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  // Old contents are dropped only after the null checks, so a call with no device surface leaves
  // the buffer as it was.
  buffer->Release();
  const std::shared_ptr<video::VideoTexture>& source = surface->texture();
  if (video::Failed(source->Download()) || !stored_image::Save(source->pixels(), buffer)) {
    error.SetCode(kSaveToMemoryFailed);
    return false;
  }
  return true;
}

bool Surface::SaveToFile(const std::string& path, int32_t, Rect rect) {
  error.SetCode(ErrorCode::kNone);
  if (surface == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  if (rect == Rect()) rect = GetRect();
  const std::shared_ptr<video::VideoTexture>& source = surface->texture();
  Bitmap bitmap;
  // The rectangle is checked before the download and the bitmap creation; any of these failures
  // gives the same error code.
  if (!rect.IsValid() || !rect.IsInside(GetRect()) || video::Failed(source->Download()) ||
      !bitmap.Create(rect.Width(), rect.Height(), 32)) {
    error.SetCode(kSaveToFileFailed);
    return false;
  }
  for (int32_t y = 0; y < rect.Height(); ++y) {
    uint8_t* row = bitmap.Row(y);
    for (int32_t x = 0; x < rect.Width(); ++x) {
      const uint32_t argb = source->pixels().ReadArgb(static_cast<uint32_t>(rect.left + x),
                                                      static_cast<uint32_t>(rect.top + y));
      // Bytes go out as blue, green, red, alpha: 0x80FF4020 is written as 20 40 FF 80.
      for (int c = 0; c < 4; ++c) row[x * 4 + c] = static_cast<uint8_t>(argb >> (8 * c));
    }
  }
  if (!bitmap.Save(path)) {
    error.SetCode(kSaveToFileFailed);
    return false;
  }
  return true;
}

// The pixels must be saved before the surface is dropped. A second loss before a reset finds no
// surface, so the image saved the first time is kept.
void Surface::OnDeviceLost() {
  (void)SaveToMemory(&savedImage);
  surface.reset();
  locked = false;
}

bool Surface::OnDeviceReset() {
  error.SetCode(ErrorCode::kNone);
  if (device == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  // The surface comes back in its own format, so the saved pixels fit it.
  if (!device->CreateOffscreenSurface(this, static_cast<int32_t>(desc.width),
                                      static_cast<int32_t>(desc.height), desc.pool, desc.format)) {
    return false;
  }
  // Nothing was saved, so the surface exists again but its old pixels are not restored.
  if (savedImage.GetSize() == 0) return false;
  const bool ok = LoadFromMemory(&savedImage, GetRect(), GetRect());
  // Freed whether or not the load worked, so an old image cannot be restored by a later reset.
  savedImage.Release();
  return ok;
}
