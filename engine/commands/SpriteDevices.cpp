/*
 * Holds the one set of devices that sprite commands share and shows their frames. Present serves a
 * waiting capture before the frame goes out, then handles borders and a lost device; PresentAgain
 * repeats the last frame through the sink and falls back to Present when the sink has none to
 * repeat.
 */
#include "engine/commands/SpriteDevices.h"

#include "platform/video/FrameSink.h"
#include "pmx47/base/GameSystem.h"
#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/GdiGraphics.h"

bool SpriteDevices::GdiLoader::LoadSprite(GdiSprite& sprite, const LoadRequest& request) {
  return owner_.gdi != nullptr && owner_.gdi->LoadSprite(&sprite, request);
}

DeviceLoaders SpriteDevices::PictureLoaders() {
  DeviceLoaders loaders;
  loaders.textures = graphics;
  loaders.gdiImages = &gdiLoader_;
  return loaders;
}

void SpriteDevices::Present(bool gdiDevice, bool clearAfter) {
  if (system != nullptr) system->CapturePending();
  if (gdiDevice) {
    if (gdi != nullptr) (void)gdi->Present(false);
    return;
  }
  if (graphics == nullptr) return;
  (void)graphics->Present(clearAfter, Rect());
  if (borderFillPending) {
    // Cleared before painting, so the borders are filled for one present only.
    borderFillPending = false;
    graphics->screenTarget().FillBorders();
  }
  if (graphics->error.GetCode() == DGraphics::kDeviceLost && requestDeviceReset) {
    requestDeviceReset();
  }
}

void SpriteDevices::PresentAgain(bool gdiDevice) {
  if (system != nullptr) system->CapturePending(CaptureSource::kPresentedFrame);
  if (sink != nullptr && sink->PresentAgain()) return;
  Present(gdiDevice, /*clearAfter=*/false);
}

SpriteDevices& TheSpriteDevices() {
  static SpriteDevices devices;
  return devices;
}
