#include "pmx47/graphics/Texture.h"

#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/ImageEffect.h"
#include "pmx47/graphics/StoredImage.h"

Texture::Texture()
    : error("Texture", {"Invalid format", "GetSurfaceLevel failed", "Src rect error",
                        "Dest rect error", "Size error", "D3DXSaveTextureToFileInMemory failed"}) {}

Texture::~Texture() {
  Release();
  if (listed && device != nullptr) device->resources().RemoveTexture(this);
}

void Texture::Release() {
  // Unlisted whenever listed, also after a device loss dropped the device texture, so the
  // registry never walks into a released texture.
  if (listed && device != nullptr) device->resources().RemoveTexture(this);
  texture.reset();
  savedImage.Release();
  savedRenderTarget.Release();
  locked = false;
  lockRecord.Clear();
  imageInfo = video::ImageInfo{};
  levelDesc = video::SurfaceDesc{};
  fileName.clear();
  packName.clear();
  animation.Reset();
}

bool Texture::GetLevelDesc(int32_t level) {
  error.SetCode(ErrorCode::kNone);
  if (texture == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  if (level != 0) return false;
  levelDesc = texture->LevelDesc();
  return true;
}

bool Texture::GetSurfaceLevel(Surface* surface, int32_t level) {
  error.SetCode(ErrorCode::kNone);
  if (device == nullptr || texture == nullptr || surface == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  surface->Release();
  if (level != 0) {
    error.SetCode(kGetSurfaceLevelFailed);
    return false;
  }
  if (!surface->Attach(texture->SurfaceLevel(), device)) return false;
  SetFormatLayout(&surface->pixelFormat, video::Format::kA8R8G8B8);
  return true;
}

Rect Texture::GetImageRect() const {
  return Rect(0, 0, static_cast<int32_t>(imageInfo.width), static_cast<int32_t>(imageInfo.height));
}

Rect Texture::GetSurfaceRect() const {
  return Rect(0, 0, static_cast<int32_t>(levelDesc.width), static_cast<int32_t>(levelDesc.height));
}

bool Texture::IsLockable() const {
  return levelDesc.pool != video::Pool::kDefault || levelDesc.usage == video::usage::kDynamic;
}

bool Texture::LockAllowed() {
  error.SetCode(ErrorCode::kNone);
  if (texture == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  if (locked) {
    error.SetCode(ErrorCode::kLockAlready);
    return false;
  }
  // X8R8G8B8 locks too: pictures loaded without alpha must still be copied by locking.
  const video::Format f = levelDesc.format;
  if (f != video::Format::kA8R8G8B8 && f != video::Format::kX8R8G8B8 &&
      f != video::Format::kA4R4G4B4 && f != video::Format::kA8) {
    error.SetCode(kInvalidFormat);
    return false;
  }
  return true;
}

bool Texture::CanLock() {
  if (!LockAllowed()) return false;
  if (texture->IsLockable()) return true;
  // As the device refuses the lock.
  lastResult = video::kErrInvalidCall;
  error.SetCode(ErrorCode::kLockFailed);
  return false;
}

bool Texture::Lock(const Rect& rect) {
  if (!LockAllowed()) return false;
  return LockDeviceObject(*this, *texture, texture->pixels(),
                          rect == Rect() ? GetSurfaceRect() : rect);
}

bool Texture::Unlock() {
  return UnlockDeviceObject(*this, texture.get());
}

bool Texture::CopyRect(Texture* source, Rect destination, Rect sourceRect) {
  error.SetCode(ErrorCode::kNone);
  if (device == nullptr || device->GetDevice() == nullptr || source == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  if (destination == Rect()) destination = GetSurfaceRect();
  if (!destination.IsValid() || !destination.IsInside(GetSurfaceRect())) {
    error.SetCode(kDestRectError);
    return false;
  }
  if (sourceRect == Rect()) sourceRect = source->GetSurfaceRect();
  if (!sourceRect.IsValid() || !sourceRect.IsInside(source->GetSurfaceRect())) {
    error.SetCode(kSrcRectError);
    return false;
  }
  const bool thisDefault = levelDesc.pool == video::Pool::kDefault;
  const bool sourceDefault = source->levelDesc.pool == video::Pool::kDefault;
  if (thisDefault || sourceDefault) {
    Surface to, from;
    if (!GetSurfaceLevel(&to) || !source->GetSurfaceLevel(&from)) return false;
    if (thisDefault && sourceDefault) return to.StretchRect(&from, destination, sourceRect);
    Buffer memory;
    return source->SaveToMemory(&memory) && to.LoadFromMemory(&memory, destination, sourceRect);
  }
  if (!IsLockable() || !source->IsLockable()) return false;
  TextureLock into(this, destination);
  TextureLock from(source, sourceRect);
  if (!into.IsLocked() || !from.IsLocked()) return false;
  ImageEffect copy;
  copy.destination = &lockRecord;
  copy.source = &source->lockRecord;
  return copy.Apply(ImageEffect::kCopy);
}

bool Texture::CopyFromSurface(Surface* source, const Rect& destination, const Rect& sourceRect) {
  error.SetCode(ErrorCode::kNone);
  if (source == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  Surface level;
  return GetSurfaceLevel(&level) && level.CopyRect(source, destination, sourceRect);
}

bool Texture::SaveToMemory(Buffer* buffer) {
  error.SetCode(ErrorCode::kNone);
  if (buffer == nullptr || texture == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  buffer->Release();
  if (video::Failed(texture->Download()) || !stored_image::Save(texture->pixels(), buffer)) {
    error.SetCode(kSaveToMemoryFailed);
    return false;
  }
  return true;
}

bool Texture::SaveToFile(const std::string& path, int32_t fileFormat, Rect rect) {
  error.SetCode(ErrorCode::kNone);
  if (texture == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  if (rect == Rect()) rect = GetImageRect();
  Surface level;
  return GetSurfaceLevel(&level) && level.SaveToFile(path, fileFormat, rect);
}

bool Texture::FillAlpha(uint8_t alpha) {
  TextureLock lock(this, Rect());
  if (!lock.IsLocked() || lockRecord.bitsPerPixel != 32) return false;
  for (int32_t y = 0; y < lockRecord.height; ++y) {
    uint8_t* row = lockRecord.RectRow(y);
    for (int32_t x = 0; x < lockRecord.width; ++x) row[x * 4 + 3] = alpha;
  }
  return true;
}

void Texture::OnDeviceLost() {
  if (texture == nullptr) return;
  if ((levelDesc.usage & video::usage::kRenderTarget) != 0 && device != nullptr) {
    Surface level;
    if (GetSurfaceLevel(&level) &&
        device->CreateOffscreenSurface(&savedRenderTarget, static_cast<int32_t>(levelDesc.width),
                                       static_cast<int32_t>(levelDesc.height),
                                       video::Pool::kSystemMem, levelDesc.format)) {
      lastResult = device->GetDevice()->GetRenderTargetData(level.surface.get(),
                                                            savedRenderTarget.surface.get());
    }
  } else {
    (void)SaveToMemory(&savedImage);
  }
  texture.reset();
  locked = false;
}

bool Texture::OnDeviceReset() {
  error.SetCode(ErrorCode::kNone);
  if (device == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  // Rebuilt in its own format, so that the saved pixels and the render-target copy fit it.
  const video::ImageInfo info = imageInfo;
  const video::SurfaceDesc old = levelDesc;
  if (!device->CreateTexture(this, static_cast<int32_t>(info.width),
                             static_cast<int32_t>(info.height), old.pool, old.usage, old.format)) {
    return false;
  }
  imageInfo = info;
  Surface level;
  if (!GetSurfaceLevel(&level)) return false;
  bool ok = true;
  if ((old.usage & video::usage::kRenderTarget) != 0 && !savedRenderTarget.IsEmpty()) {
    ok = level.UpdateSurface(&savedRenderTarget, GetSurfaceRect(), savedRenderTarget.GetRect());
    savedRenderTarget.Release();
  } else if (savedImage.GetSize() > 0) {
    ok = level.LoadFromMemory(&savedImage, GetSurfaceRect(), GetSurfaceRect());
    savedImage.Release();
  }
  return ok;
}
