#include "pmx47/graphics/DrawingWarmUp.h"

#include "platform/gdi/GlyphRasterizer.h"
#include "platform/video/VideoDevice.h"
#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/FontTextureList.h"
#include "pmx47/graphics/GlyphBatch.h"
#include "pmx47/graphics/Sprite.h"
#include "pmx47/graphics/SpriteFont.h"
#include "pmx47/graphics/Texture.h"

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
    // The first text's atlases: SpriteFont's message text takes the mipmapped (alternate) one.
    FontTextureList& atlases = graphics.fontTextures();
    (void)atlases.PrepareAtlasTexture(/*mipmapped=*/false);
    if (form == FontForm::kSpriteFont) (void)atlases.PrepareAtlasTexture(/*mipmapped=*/true);
  }
  std::unique_ptr<video::VideoDevice> ready = graphics.ReleaseDevice();
  if (!ready) return device;  // the factory was never asked
  (void)ready->Reset();
  // The glyphs of the first text come from the rasteriser, which reads the font configuration
  // when it is first used.
  if (readFontConfiguration) (void)gdi::CurrentRasterizer();
  return ready;
}

namespace {

// A picture the size of the screen drawn as a sprite is (the sprite command's quad).
void DrawPicture(DGraphics& graphics, int32_t width, int32_t height, video::Format format) {
  Texture picture;
  if (!graphics.CreateTexture(&picture, width, height, video::Pool::kManaged, 0, format)) return;
  Sprite quad;
  quad.device = &graphics;
  (void)quad.SetTexture(0, &picture);
  quad.SetPosition(0, 0);
  (void)quad.ResetTexCoords();
  (void)quad.FitToImage();
  (void)quad.Draw(0, 0);
}

// One glyph quad from an atlas as a sprite font makes it (the atlas size and format included).
void DrawGlyph(DGraphics& graphics, bool mipmapped) {
  Texture atlas;
  if (!graphics.fontTextures().CreateAtlasTexture(&atlas, mipmapped)) return;
  Sprite stages;
  stages.device = &graphics;
  SpriteFont::SetGlyphStages(stages);
  TLVertex corners[4];
  const float x[4] = {8, 32, 8, 32}, y[4] = {8, 8, 32, 32};
  for (int i = 0; i < 4; ++i) {
    corners[i].x = x[i];
    corners[i].y = y[i];
    corners[i].u = x[i] / 1024;
    corners[i].v = y[i] / 1024;
  }
  GlyphBatch batch;
  batch.Begin();
  (void)batch.Add(corners, &atlas, stages);
  (void)batch.Flush(stages);
}

}  // namespace

std::unique_ptr<video::VideoDevice> DrawingWarmUp::Rehearse(
    std::unique_ptr<video::VideoDevice> device) {
  std::shared_ptr<video::VideoSurface> backBuffer;
  if (!device || video::Failed(device->GetBackBuffer(&backBuffer))) return device;
  const video::SurfaceDesc size = backBuffer->Desc();
  backBuffer.reset();
  const auto width = static_cast<int32_t>(size.width), height = static_cast<int32_t>(size.height);
  DGraphics graphics;
  graphics.SetDeviceFactory(
      [&device](const DeviceRequest&, std::string*) { return std::move(device); });
  if (graphics.Create(nullptr, width, height, 32, DGraphics::kEngineDeviceFlags, -1)) {
    DrawPicture(graphics, width, height, video::Format::kX8R8G8B8);
    DrawPicture(graphics, width, height, video::Format::kA8R8G8B8);
    DrawGlyph(graphics, /*mipmapped=*/false);
    DrawGlyph(graphics, /*mipmapped=*/true);
  }
  std::unique_ptr<video::VideoDevice> drawn = graphics.ReleaseDevice();
  return drawn ? std::move(drawn) : std::move(device);
}
