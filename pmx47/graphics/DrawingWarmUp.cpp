#include "pmx47/graphics/DrawingWarmUp.h"

#include "platform/gdi/GlyphRasterizer.h"
#include "platform/video/VideoDevice.h"
#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/FontTextureList.h"

std::unique_ptr<video::VideoDevice> DrawingWarmUp::Run(std::unique_ptr<video::VideoDevice> device,
                                                       FontForm form, bool readFontConfiguration) {
  std::shared_ptr<video::VideoSurface> backBuffer;
  if (!device || video::Failed(device->GetBackBuffer(&backBuffer))) return device;
  const video::SurfaceDesc size = backBuffer->Desc();
  backBuffer.reset();
  DGraphics graphics;
  graphics.SetDeviceFactory(
      [&device](const DeviceRequest&, std::string*) { return std::move(device); });
  if (graphics.Create(nullptr, static_cast<int32_t>(size.width), static_cast<int32_t>(size.height),
                      32, DGraphics::kEngineDeviceFlags, -1)) {
    // The first text's atlas, and only that one (an atlas made ahead that nobody draws with holds
    // a megabyte for nothing): SpriteFont's message text takes the mipmapped (alternate) face,
    // SpriteFont2's its plain one.
    (void)graphics.fontTextures().PrepareAtlasTexture(
        /*mipmapped=*/form == FontForm::kSpriteFont);
  }
  std::unique_ptr<video::VideoDevice> ready = graphics.ReleaseDevice();
  if (!ready) return device;  // the factory was never asked
  (void)ready->Reset();
  // The glyphs of the first text come from the rasteriser, which reads the font configuration
  // when it is first used.
  if (readFontConfiguration) (void)gdi::CurrentRasterizer();
  return ready;
}
