/*
 * Drives two stacked quads, the picture and a flat white overlay, through one rectangle given by a
 * horizontal inset u and a vertical inset v. Setup needs the sprite filled in first, since it
 * takes the texture from there. Begin then measures the back buffer and sets both insets to their
 * start, and DrawFrame draws before it steps them.
 */
#include "pmx47/graphics/cEffect/RowFlipEffect.h"

#include <algorithm>

#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/cEffect/EffectRange.h"
#include "pmx47/graphics/cEffect/EffectView.h"

void RowFlipEffect::Setup(DGraphics& graphics) {
  graphics_ = &graphics;
  (void)graphics.AttachSprite(&overlay);
  (void)graphics.AttachSprite(&picture);
  overlay.SetVertexColor(-1, 0.0f, 1.0f, 1.0f, 1.0f);
  overlay.SetBlendMode(kBlendDiffuse);
  (void)overlay.SetSize(static_cast<float>(graphics.BackBufferWidth()),
                        static_cast<float>(graphics.BackBufferHeight()));
  (void)picture.SetTexture(0, sprite.Picture());
  (void)picture.FitToImage();
  (void)picture.ResetTexCoords();
  picture.SetBlendMode(kBlendTextureColorModulateAlpha);
}

void RowFlipEffect::Place(int32_t u, int32_t v) {
  for (Sprite* quad : {&picture, &overlay}) {
    (void)quad->SetSize(static_cast<float>(width_ - 2 * u), static_cast<float>(height_ - 2 * v));
    quad->SetPosition(static_cast<float>(u), static_cast<float>(v));
  }
}

bool RowFlipEffect::Begin() {
  if (graphics_ == nullptr || !sprite.IsUsable() || step <= 0) return false;
  width_ = graphics_->BackBufferWidth();
  height_ = graphics_->BackBufferHeight();
  // Half sizes of at least 1, so that the fades never divide by zero on tiny back buffers.
  hx_ = std::max(width_ / 2 - 1, 1);
  hy_ = std::max(height_ / 2 - 1, 1);
  v_.Init(0, hy_, step, closing ? 0 : hy_);
  u_.Init(0, hx_, step, closing ? 0 : hx_);
  return true;
}

bool RowFlipEffect::DrawFrame() {
  const int32_t u = u_.Get(), v = v_.Get();
  if (v != hy_) {
    overlay.SetVertexColor(-1, static_cast<float>(v) / static_cast<float>(hy_), 1, 1, 1);
    // The picture stays opaque while the band opens or closes vertically.
    picture.SetVertexColor(-1, 1.0f, 1, 1, 1);
    Place(0, v);
  } else {
    // The vertical inset is at its end here, so both quads share one alpha: 0 at the dot, nearly 1
    // as the line nears full width.
    const float a = 1.0f - static_cast<float>(u) / static_cast<float>(hx_);
    overlay.SetVertexColor(-1, a, 1, 1, 1);
    picture.SetVertexColor(-1, a, 1, 1, 1);
    Place(u, v);
  }
  PresentEffectFrame(*graphics_, [&] {
    (void)picture.Draw(0, Sprite::kKeepAnimation);
    (void)overlay.Draw(0, Sprite::kKeepAnimation);
  });
  // The end test precedes the step, so the end position has been presented before the run stops.
  // Closing moves u once v has arrived, opening moves v once u is back at 0, both within the same
  // call.
  if (closing) {
    if (u == hx_) return true;
    v_.Add();
    if (v_.Get() == hy_) u_.Add();
  } else {
    if (v == 0) return true;
    u_.Subtract();
    if (u_.Get() == 0) v_.Subtract();
  }
  return false;
}

void RowFlipEffect::SkipToEnd() {
  // Closing ends on the dot in the middle, opening on the whole picture.
  u_.Set(closing ? hx_ : 0);
  v_.Set(closing ? hy_ : 0);
}
