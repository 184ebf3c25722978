/*
 * Makes the drawing device for one mode and publishes it to the shared sprite devices and the game
 * system. Create first releases an earlier device and publishes only after the new one works, so a
 * failure leaves no pointer to a half-made device. Release takes the pointers back before it frees
 * what they point at.
 */
#include "engine/commands/SpriteGraphics.h"

#include "engine/commands/SpriteDevices.h"
#include "pmx47/base/GameSystem.h"

SpriteGraphics::~SpriteGraphics() {
  Release();
}

bool SpriteGraphics::Create(GameSystem& system, bool gdiMode, int32_t width, int32_t height,
                            video::FrameSink* sink) {
  Release();
  gdiMode_ = gdiMode;
  SpriteDevices& devices = TheSpriteDevices();
  if (gdiMode) {
    if (!gdi_.Init(width, height, -1) || !gdi_.CreateSurface(&backBuffer_, width, height, 32)) {
      error = "the GDI back buffer cannot be made";
      return false;
    }
    gdi_.SetBackBuffer(&backBuffer_);
    gdi_.SetRenderTarget(&backBuffer_);
    gdi_.SetFrameSink(sink);
    devices.gdi = &gdi_;
    devices.graphics = nullptr;
  } else {
    graphics_.SetFrameSink(sink);
    if (!graphics_.Create(nullptr, width, height, 32, DGraphics::kEngineDeviceFlags, -1)) {
      error = graphics_.error.message;
      return false;
    }
    devices.graphics = &graphics_;
    devices.gdi = nullptr;
  }
  devices.system = &system;
  devices.sink = sink;
  system.SetDeviceLoaders(devices.PictureLoaders());
  capture_.SetGdiBackBuffer(gdiMode ? &backBuffer_.Image().GetBitmap() : nullptr);
  capture_.SetPresentedFrames(sink);
  system.SetScreenCapture(&capture_);
  system_ = &system;
  created_ = true;
  return true;
}

bool SpriteGraphics::AttachDrawingThread() {
  // GDI mode has nothing to bind to a thread, so it reports success.
  return gdiMode_ || graphics_.AttachToCurrentThread();
}

void SpriteGraphics::DetachDrawingThread() {
  if (!gdiMode_) graphics_.DetachFromCurrentThread();
}

void SpriteGraphics::Release() {
  // Makes a second call harmless, such as the destructor's after an explicit Release.
  if (!created_) return;
  SpriteDevices& devices = TheSpriteDevices();
  // Only pointers to this object's own devices are cleared, so another instance that has published
  // its devices since keeps them.
  if (devices.graphics == &graphics_) devices.graphics = nullptr;
  if (devices.gdi == &gdi_) devices.gdi = nullptr;
  if (devices.graphics == nullptr && devices.gdi == nullptr) devices.sink = nullptr;
  if (system_ != nullptr) system_->SetScreenCapture(nullptr);
  if (gdiMode_) {
    gdi_.SetRenderTarget(nullptr);
    gdi_.SetBackBuffer(nullptr);
    backBuffer_.Reset();
  } else {
    graphics_.Release();
  }
  created_ = false;
}
