/*
 * Serves requests for a picture of the screen: CapturePending checks the shared request, Serve
 * captures into picture, and the result is then saved as a numbered BMP or copied into thumbnail.
 * The pixels come from the last presented frame when that is asked for and can be read, otherwise
 * from the back buffer. Each source is described by a lock record and goes through CopyWhole. Both
 * bitmaps are made anew for a capture, so saving and making the thumbnail have to come after it.
 */
#include "pmx47/graphics/DeviceScreenCapture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/video/FrameSink.h"
#include "pmx47/base/DebugOutput.h"
#include "pmx47/base/File.h"
#include "pmx47/base/GameSystem.h"
#include "pmx47/base/JoinPath.h"
#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/ImageEffect.h"
#include "pmx47/graphics/PixelFormat.h"
#include "pmx47/graphics/Surface.h"

namespace {

bool CopyWhole(const BitmapLock& source, Bitmap* destination) {
  BitmapLockGuard into(destination, Rect());
  if (!into.IsLocked()) return false;
  ImageEffect copy;
  copy.destination = &destination->GetLock();
  copy.source = &source;
  return copy.Apply(ImageEffect::kCopy);
}

}  // namespace

bool DeviceScreenCapture::CreateBitmaps(int32_t width, int32_t height) {
  picture.Release();
  thumbnail.Release();
  return picture.Create(width, height, 24) &&
         thumbnail.Create(kThumbnailWidth, kThumbnailHeight, 24);
}

bool DeviceScreenCapture::CaptureScreen(CaptureSource source) {
  bool captured = false;
  // The back buffer is the fallback only when no frame could be read. Once ReadLastFrame has
  // returned true, the result of CaptureFrame is final, even if it is false.
  if (source == CaptureSource::kPresentedFrame && presentedFrames_ != nullptr &&
      presentedFrames_->ReadLastFrame(
          [&](const video::Frame& frame) { captured = CaptureFrame(frame); })) {
    return captured;
  }
  return CaptureBackBuffer();
}

bool DeviceScreenCapture::CaptureFrame(const video::Frame& frame) {
  const auto width = static_cast<int32_t>(frame.width);
  const auto height = static_cast<int32_t>(frame.height);
  // A row needs 4 bytes per pixel, so a frame 640 pixels wide with a pitch below 2560 is refused
  // before its pixels are read.
  if (frame.pixels == nullptr || width <= 0 || height <= 0 || frame.pitch < width * 4 ||
      !CreateBitmaps(width, height)) {
    return false;
  }
  // The frame's unused alpha byte is not a channel: the picture takes the colours alone.
  PixelFormat format;
  (void)format.Set(32, 0, 0x00FF0000u, 0x0000FF00u, 0x000000FFu);
  BitmapLock from;
  // The record holds a writable pointer, but the frame serves only as the source of the copy.
  from.base = const_cast<uint8_t*>(frame.pixels);
  from.current = from.base;
  from.rect = Rect(0, 0, width, height);
  from.width = width;
  from.height = height;
  from.bitsPerPixel = 32;
  from.stride = frame.pitch;
  from.pixelFormat = &format;
  return CopyWhole(from, &picture);
}

bool DeviceScreenCapture::CaptureBackBuffer() {
  if (gdiBackBuffer_ != nullptr) {
    if (!CreateBitmaps(gdiBackBuffer_->Width(), gdiBackBuffer_->Height())) return false;
    BitmapLockGuard from(gdiBackBuffer_, Rect());
    return from.IsLocked() && CopyWhole(gdiBackBuffer_->GetLock(), &picture);
  }
  if (graphics_ == nullptr ||
      !CreateBitmaps(graphics_->BackBufferWidth(), graphics_->BackBufferHeight())) {
    return false;
  }
  Surface backBuffer;
  if (!graphics_->GetBackBuffer(&backBuffer)) return false;
  // Declared after backBuffer, so the lock ends before the surface is destroyed.
  SurfaceLock from(&backBuffer, Rect());
  return from.IsLocked() && CopyWhole(backBuffer.lockRecord, &picture);
}

bool DeviceScreenCapture::MakeThumbnail() {
  BitmapLockGuard from(&picture, Rect());
  return from.IsLocked() && CopyWhole(picture.GetLock(), &thumbnail);
}

std::string DeviceScreenCapture::SaveScreenShot(const std::string& folder) {
  std::string path;
  File probe;
  // Takes the first free number: with 0000 and 0001 present, the path ends in ScreenShot0002.bmp.
  // If every name up to 9998 exists, path stays at the last one tried.
  for (int i = 0; i <= 9998; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "ScreenShot%04d.bmp", i);
    path = JoinPath(folder, name);
    if (!probe.Exists(path)) break;
  }
  // The search above may have left an error number behind; clearing it keeps that out of the
  // warning below.
  errno = 0;
  if (picture.Save(path)) return path;
  // The player asked for the picture: whoever runs the game learns where it was not saved.
  const int error = errno;
  WarnPrint("kvr: the screenshot %s cannot be saved: %s\n", path.c_str(),
            error != 0 ? std::strerror(error) : "the file could not be written");
  return {};
}

void DeviceScreenCapture::Serve(bool screenshot, const std::string& screenshotFolder,
                                CaptureSource source) {
  if (screenshot && screenshotFolder.empty()) return;
  // A failed capture leaves the bitmaps as created; the request is served all the same.
  if (!CaptureScreen(source)) return;
  if (screenshot) {
    (void)SaveScreenShot(screenshotFolder);
  } else {
    (void)MakeThumbnail();
  }
}

void DeviceScreenCapture::CapturePending(GameSystem& system, CaptureSource source) {
  CaptureRequest& request = system.captureRequest;
  if (!request.requested.load()) return;
  Serve(request.screenshot.load(), system.dataFolders.screenshotFolder, source);
  // Both flags are cleared even when serving failed, so a request is not repeated. The requested
  // flag goes last: another thread that sees it drop finds the work finished and screenshot
  // already reset.
  request.screenshot.store(false);
  request.requested.store(false);
}
