/*
 * Copies the back buffer into a 24-bit picture when a capture is requested, then scales it into a
 * thumbnail or saves it to a numbered file. CapturePending drives this: it reads the request
 * flags, captures from the given bitmap or else from the device, and clears the flags whatever the
 * outcome. Each capture first recreates both bitmaps, so an earlier thumbnail does not survive it.
 */
#include "pmx47/graphics/ScreenCapture.h"

#include <cstdio>

#include "pmx47/base/File.h"
#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/ImageEffect.h"
#include "pmx47/graphics/Surface.h"

namespace {

// The caller must hold the source's lock for the whole call; the destination is locked only in
// here. MakeThumbnail gets its scaling from the same copy, through the smaller destination.
bool CopyWhole(const BitmapLock& source, Bitmap* destination) {
  BitmapLockGuard into(destination, Rect());
  if (!into.IsLocked()) return false;
  ImageEffect copy;
  copy.destination = &destination->GetLock();
  copy.source = &source;
  return copy.Apply(ImageEffect::kCopy);
}

// Either kind of closing slash is accepted, so "shots" and "shots/" both give
// "shots/ScreenShot0000.bmp"; an empty folder gives the bare name.
std::string JoinFolder(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/' || folder.back() == '\\') return folder + name;
  return folder + "/" + name;
}

}  // namespace

bool ScreenCapture::CreateBitmaps(int32_t width, int32_t height) {
  picture.Release();
  thumbnail.Release();
  return picture.Create(width, height, 24) &&
         thumbnail.Create(kThumbnailWidth, kThumbnailHeight, 24);
}

bool ScreenCapture::CaptureScreen(DGraphics* graphics) {
  if (graphics == nullptr ||
      !CreateBitmaps(graphics->BackBufferWidth(), graphics->BackBufferHeight())) {
    return false;
  }
  Surface backBuffer;
  if (!graphics->GetBackBuffer(&backBuffer)) return false;
  // Declared after the surface so that it is destroyed first, while the surface still exists.
  SurfaceLock from(&backBuffer, Rect());
  return from.IsLocked() && CopyWhole(backBuffer.lockRecord, &picture);
}

bool ScreenCapture::CaptureScreen(Bitmap& backBuffer) {
  if (!CreateBitmaps(backBuffer.Width(), backBuffer.Height())) return false;
  BitmapLockGuard from(&backBuffer, Rect());
  return from.IsLocked() && CopyWhole(backBuffer.GetLock(), &picture);
}

bool ScreenCapture::MakeThumbnail() {
  BitmapLockGuard from(&picture, Rect());
  return from.IsLocked() && CopyWhole(picture.GetLock(), &thumbnail);
}

std::string ScreenCapture::SaveScreenShot(const std::string& folder) {
  std::string path;
  File probe;
  // The search starts from 0 on each call, so gaps are filled: with 0000 and 0002 present, the
  // next file is 0001.
  for (int i = 0; i <= 9998; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "ScreenShot%04d.bmp", i);
    path = JoinFolder(folder, name);
    if (!probe.Exists(path)) break;
  }
  return picture.Save(path) ? path : std::string();
}

void ScreenCapture::CapturePending(DGraphics* graphics, Bitmap* gdiBackBuffer,
                                   const std::string& screenshotFolder) {
  if (!requested) return;
  // RequestScreenShot sets this flag before requested, so a request seen above already has its
  // kind in place. Reading it once keeps a request that arrives during the capture from changing
  // the kind midway. If both kinds are pending, the screenshot wins.
  const bool toFile = screenshot;
  if (toFile && screenshotFolder.empty()) {
    requested = false;
    screenshot = false;
    return;
  }
  // A failed capture leaves the bitmaps as created; the request is still served.
  const bool captured =
      gdiBackBuffer != nullptr ? CaptureScreen(*gdiBackBuffer) : CaptureScreen(graphics);
  if (captured) {
    if (toFile) {
      (void)SaveScreenShot(screenshotFolder);
    } else {
      (void)MakeThumbnail();
    }
  }
  screenshot = false;
  requested = false;
}
