/*
 * Draws a small test scene whose sprites are painted once in the constructor and then placed anew
 * for each frame from the frame number. Everything is drawn into one back buffer, which the device
 * presents to the sink. Frame draws from back to front, so the order of its calls decides what
 * covers what, and the picture carrying the fade comes last. StartFade gives that fade its mask
 * and duration, and later frames show its progress.
 */
#include "tools/GdiDemoScene.h"

#include <cstring>

namespace kvr::tools {
namespace {

// Stores pixel(x, y) as a 32-bit value at four bytes per pixel, so the sprite must already have a
// 32-bit surface.
template <typename Pixel>
void Paint(GdiSprite& sprite, Pixel pixel) {
  Bitmap& bitmap = sprite.Image().GetBitmap();
  for (int32_t y = 0; y < bitmap.Height(); ++y) {
    for (int32_t x = 0; x < bitmap.Width(); ++x) {
      const uint32_t value = pixel(x, y);
      std::memcpy(bitmap.Row(y) + 4 * x, &value, 4);
    }
  }
}

// Keeps the low eight bits, so 300 would wrap to 44 instead of stopping at 255; the callers scale
// their values to stay below 256.
uint32_t Channel(int32_t value) {
  return static_cast<uint32_t>(value) & 0xFFu;
}

}  // namespace

bool GdiDemoScene::StripFrames::CurrentFrame(Rect& source, Point& offset) const {
  // The strip holds three 10 by 10 cells side by side; frame 2 covers x from 20 to 30.
  source = Rect(10 * current_, 0, 10 * current_ + 10, 10);
  offset = Point(0, 0);
  return true;
}

GdiDemoScene::GdiDemoScene(int32_t width, int32_t height, video::FrameSink* sink, std::string text)
    : width_(width), height_(height), text_(std::move(text)) {
  (void)device_.Init(width, height, 60);
  (void)device_.CreateSurface(&backBuffer_, width, height, 32);
  device_.SetBackBuffer(&backBuffer_);
  device_.SetRenderTarget(&backBuffer_);
  device_.SetFrameSink(sink);

  (void)device_.CreateSurface(&background_, width, height, 32);
  // Red grows to the right and green downwards: at a width of 320, x = 160 gives 160 * 256 / 320 =
  // 128.
  Paint(background_, [&](int32_t x, int32_t y) {
    return 0xFF000080u | (Channel(x * 256 / width) << 16) | (Channel(y * 256 / height) << 8);
  });
  background_.blendType = 10;

  (void)device_.CreateSurface(&ghost_, 24, 16, 32);
  // Alpha rises from 0 in the first column to 230 in the last, 23.
  Paint(ghost_, [](int32_t x, int32_t y) {
    return (Channel(x * 10) << 24) | 0x00FFFF00u | Channel(y * 16);
  });

  (void)device_.CreateSurface(&checker_, 8, 8, 32);
  Paint(checker_,
        [](int32_t x, int32_t y) { return ((x + y) % 2 == 0) ? 0xFFFFFFFFu : 0xFF0000FFu; });
  checker_.SetScale(2.5f, 2.5f);
  checker_.blendType = 2;
  checker_.SetColor(ArgbColor(160, 255, 255, 255));

  (void)device_.CreateSurface(&strip_, 30, 10, 32);
  Paint(strip_, [](int32_t x, int32_t y) {
    const uint32_t colors[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    return (x % 10 == y) ? 0xFFFFFFFFu : colors[x / 10];
  });
  strip_.SetFrameSource(&frames_);

  (void)device_.InitSprite(&box_, 12, 6, 0x80FF0000u);
  box_.SetPosition(4, 4);

  (void)device_.CreateSurface(&next_, width, height, 32);
  Paint(next_, [](int32_t, int32_t) { return 0xFF204060u; });
  (void)device_.CreateSurface(&mask_, width, height, 32);
  // Only the alpha byte varies, from 0 at the left edge towards 255 at the right.
  Paint(mask_, [&](int32_t x, int32_t) { return Channel(x * 256 / width) << 24; });
  next_.SetEffect(&fade_);

  (void)font_.Create("font", 10, 400, false, false, false);
}

bool GdiDemoScene::Frame(int32_t number) {
  // For frame numbers from 0 the x position cycles through -6 to -3, so the left edge stays cut,
  // and 4 of the 16 rows fall below the bottom.
  ghost_.SetPosition(-6 + number % 4, height_ - 12);
  checker_.SetPosition(width_ - 28, -6 - number % 3);
  strip_.SetPosition(width_ - 6, height_ - 6);
  bool drawn = background_.Draw(0, GdiSprite::kDrawStill);
  // The call stands before "&& drawn" so that a failed draw does not skip the ones after it.
  drawn = ghost_.Draw(0, GdiSprite::kDrawStill) && drawn;
  drawn = checker_.Draw(0, GdiSprite::kDrawStill) && drawn;
  drawn = strip_.Draw(number, 0) && drawn;
  drawn = box_.Draw(0, GdiSprite::kDrawStill) && drawn;
  GdiDc& dc = backBuffer_.Image().Dc();
  drawn = dc.SelectFont(&font_) && drawn;
  drawn = dc.SetBkMode(gdi::BackgroundMode::kTransparent) && drawn;
  drawn = dc.SetTextColor(0x00FFFFFFu) && drawn;
  drawn = dc.TextOut(text_, 20, 20) && drawn;
  drawn = dc.Line(0, height_ - 1, width_ - 1, height_ - 18, 0x0000FFFFu) && drawn;
  drawn = next_.Draw(0, GdiSprite::kDrawStill) && drawn;
  // Present comes first for the same reason: the frame is presented even when a draw has failed.
  return device_.Present(true) && drawn;
}

}  // namespace kvr::tools
