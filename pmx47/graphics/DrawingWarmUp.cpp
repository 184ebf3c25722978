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

// A small side of the same kind as `side` (a power of two or not): the driver's code for a draw
// depends on the kind, not on the size, and a small texture costs nothing to make.
int32_t SmallSide(int32_t side) {
  return side > 0 && (side & (side - 1)) == 0 ? 8 : 6;
}

// A picture drawn as a sprite is (the sprite command's quad), of the screen's kind of size.
void DrawPicture(DGraphics& graphics, int32_t width, int32_t height, video::Format format) {
  Texture picture;
  if (!graphics.CreateTexture(&picture, SmallSide(width), SmallSide(height), video::Pool::kManaged,
                              0, format)) {
    return;
  }
  Sprite quad;
  quad.device = &graphics;
  (void)quad.SetTexture(0, &picture);
  quad.SetPosition(0, 0);
  (void)quad.ResetTexCoords();
  (void)quad.FitToImage();
  (void)quad.Draw(0, 0);
}

// One glyph quad as a sprite font draws it, from a texture of an atlas's format and kind of size.
void DrawGlyph(DGraphics& graphics, bool mipmapped) {
  Texture atlas;
  if (!graphics.fontTextures().CreateAtlasTexture(&atlas, mipmapped, /*side=*/16)) return;
  Sprite stages;
  stages.device = &graphics;
  SpriteFont::SetGlyphStages(stages);
  TLVertex corners[4];
  const float x[4] = {8, 16, 8, 16}, y[4] = {8, 8, 16, 16};
  for (int i = 0; i < 4; ++i) {
    corners[i].x = x[i];
    corners[i].y = y[i];
    corners[i].u = (x[i] - 8) / 16;
    corners[i].v = (y[i] - 8) / 16;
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
