#include "pmx47/graphics/DrawingWarmUp.h"

#include "platform/video/VideoDevice.h"
#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/FontTextureList.h"
#include "pmx47/graphics/GlyphBatch.h"
#include "pmx47/graphics/Sprite.h"
#include "pmx47/graphics/SpriteFont.h"
#include "pmx47/graphics/SpriteFont2.h"
#include "pmx47/graphics/Texture.h"

namespace {

// The side of the textures and of the target the warm-up draws with: a power of two, as the
// engine's textures are (the driver generates other code for other sides).
constexpr int32_t kWarmSide = 8;

// The format the glyph atlases take on this device (FontTextureList's order).
video::Format AtlasFormat(DGraphics& graphics) {
  for (const video::Format format :
       {video::Format::kA8, video::Format::kA4R4G4B4, video::Format::kA8R8G8B8}) {
    if (graphics.CheckTextureFormat(format)) return format;
  }
  return video::Format::kA8R8G8B8;
}

}  // namespace

bool DrawingWarmUp::DrawFirstFrames(DGraphics& graphics, FontForm form) {
  video::VideoDevice* device = graphics.GetDevice();
  std::shared_ptr<video::VideoSurface> shown;
  std::shared_ptr<video::VideoTexture> target;
  if (device == nullptr || video::Failed(device->GetRenderTarget(0, &shown)) ||
      video::Failed(device->CreateTexture(kWarmSide, kWarmSide, video::usage::kRenderTarget,
                                          video::Format::kX8R8G8B8, video::Pool::kDefault,
                                          &target)) ||
      video::Failed(device->SetRenderTarget(0, target->SurfaceLevel()))) {
    return false;
  }
  // A picture as the sprite command loads one: 32-bit with alpha, a quad fitted to it, placed at
  // a pixel as sprites and glyphs are (the driver samples a texture shown one texel to a pixel
  // with code of its own).
  Texture picture;
  Sprite quad;
  bool drawn = graphics.CreateTexture(&picture, kWarmSide, kWarmSide, video::Pool::kManaged, 0,
                                      video::Format::kA8R8G8B8) &&
               graphics.AttachSprite(&quad) && quad.SetTexture(0, &picture) &&
               quad.ResetTexCoords() && quad.FitToImage();
  quad.SetPosition(0, 0);
  drawn = drawn && quad.Draw(0, 0);
  // The glyphs of a text in the atlas form its message text takes.
  const bool mipmapped = form == FontForm::kSpriteFont;
  Texture glyphs;
  if (drawn &&
      graphics.CreateTexture(&glyphs, kWarmSide, kWarmSide, video::Pool::kManaged,
                             mipmapped ? video::usage::kAutoGenMipmap : 0, AtlasFormat(graphics))) {
    Sprite stages;
    stages.device = &graphics;
    if (mipmapped) {
      SpriteFont::SetGlyphStages(stages);
    } else {
      SpriteFont2::SetGlyphStages(stages);
    }
    GlyphBatch batch;
    batch.Begin();
    drawn = batch.Add(quad.transformed, &glyphs, stages) && batch.Flush(stages);
  } else {
    drawn = false;
  }
  return !video::Failed(device->SetRenderTarget(0, shown)) && drawn;
}

std::unique_ptr<video::VideoDevice> DrawingWarmUp::Run(std::unique_ptr<video::VideoDevice> device,
                                                       FontForm form, bool drawFirstFrames) {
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
    if (drawFirstFrames) (void)DrawFirstFrames(graphics, form);
  }
  std::unique_ptr<video::VideoDevice> ready = graphics.ReleaseDevice();
  if (!ready) return device;  // the factory was never asked
  (void)ready->Reset();
  return ready;
}
