#include "pmx47/graphics/DrawingWarmUp.h"

#include <cstring>

#include "platform/gdi/GlyphRasterizer.h"
#include "platform/video/VideoDevice.h"
#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/FontTextureList.h"
#include "pmx47/graphics/GlyphBatch.h"
#include "pmx47/graphics/Sprite.h"
#include "pmx47/graphics/SpriteFont.h"
#include "pmx47/graphics/SpriteFont2.h"
#include "pmx47/graphics/Surface.h"
#include "pmx47/graphics/Texture.h"

namespace {

// The flags the engine makes its device with: hardware device, hardware and software vertex
// processing allowed.
constexpr uint32_t kDeviceFlags = 0xF08;
// Sides of the scratch target and textures: the driver's programs do not depend on sizes.
constexpr int32_t kSide = 64;

// A picture as a loaded sprite shows it: its own texture, the sprite's default stages.
void DrawSprite(DGraphics& graphics) {
  Texture picture;
  if (!graphics.CreateTexture(&picture, kSide, kSide, video::Pool::kManaged, 0,
                              video::Format::kA8R8G8B8)) {
    return;
  }
  Sprite sprite;
  if (!graphics.AttachSprite(&sprite)) return;
  (void)sprite.SetTexture(0, &picture);
  (void)sprite.SetSize(kSide, kSide);
  (void)sprite.SetTexCoordRect(0, 0, kSide, kSide);
  (void)sprite.Draw(0, Sprite::kKeepAnimation);
}

// A glyph quad as a sprite font draws it, from an atlas texture of the given kind into which a
// glyph was just written (so that a mipmapped atlas makes its smaller levels before the draw).
void DrawGlyph(DGraphics& graphics, DrawingWarmUp::FontForm form, bool mipmapped) {
  Texture atlas;
  if (!graphics.fontTextures().CreateAtlasTexture(&atlas, kSide, kSide, mipmapped)) return;
  const Rect cell(0, 0, 8, 8);
  if (!atlas.Lock(cell)) return;
  const BitmapLock& pixels = atlas.lockRecord;
  for (int32_t y = 0; y < cell.Height(); ++y) {
    std::memset(pixels.RectRow(y), 0xFF,
                static_cast<size_t>(cell.Width() * pixels.BytesPerPixel()));
  }
  (void)atlas.Unlock();
  TextureStages stages;
  stages.device = &graphics;
  if (form == DrawingWarmUp::FontForm::kSpriteFont2) {
    SpriteFont2::SetGlyphStages(stages);
  } else {
    SpriteFont::SetGlyphStages(stages);
  }
  TLVertex corners[4];
  for (int i = 0; i < 4; ++i) {
    corners[i].x = static_cast<float>(i % 2 * 8);
    corners[i].y = static_cast<float>(i / 2 * 8);
    corners[i].u = static_cast<float>(i % 2) * 8 / kSide;
    corners[i].v = static_cast<float>(i / 2) * 8 / kSide;
  }
  GlyphBatch batch;
  batch.Begin();
  (void)batch.Add(corners, &atlas, stages);
  (void)batch.Flush(stages);
}

void Draw(DGraphics& graphics, DrawingWarmUp::FontForm form) {
  Texture target;
  Surface surface;
  if (!graphics.CreateTexture(&target, kSide, kSide, video::Pool::kDefault,
                              video::usage::kRenderTarget, video::Format::kA8R8G8B8) ||
      !target.GetSurfaceLevel(&surface) || !graphics.SetRenderTarget(&surface, 0) ||
      !graphics.BeginScene()) {
    return;
  }
  DrawSprite(graphics);
  DrawGlyph(graphics, form, /*mipmapped=*/false);
  if (form == DrawingWarmUp::FontForm::kSpriteFont) DrawGlyph(graphics, form, /*mipmapped=*/true);
  (void)graphics.EndScene();
}

}  // namespace

std::unique_ptr<video::VideoDevice> DrawingWarmUp::Run(std::unique_ptr<video::VideoDevice> device,
                                                       FontForm form) {
  std::shared_ptr<video::VideoSurface> backBuffer;
  if (!device || video::Failed(device->GetBackBuffer(&backBuffer))) return device;
  const video::SurfaceDesc size = backBuffer->Desc();
  backBuffer.reset();
  DGraphics graphics;
  graphics.SetDeviceFactory(
      [&device](const DeviceRequest&, std::string*) { return std::move(device); });
  if (graphics.Create(nullptr, static_cast<int32_t>(size.width), static_cast<int32_t>(size.height),
                      32, kDeviceFlags, -1)) {
    Draw(graphics, form);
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
  (void)gdi::CurrentRasterizer();
  return ready;
}
