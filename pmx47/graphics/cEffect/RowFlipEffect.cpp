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

void RowFlipEffect::Place(int32_t u, int32_t v, int32_t width, int32_t height) {
  for (Sprite* quad : {&picture, &overlay}) {
    (void)quad->SetSize(static_cast<float>(width - 2 * u), static_cast<float>(height - 2 * v));
    quad->SetPosition(static_cast<float>(u), static_cast<float>(v));
  }
}

bool RowFlipEffect::Run() {
  if (graphics_ == nullptr || !sprite.IsUsable() || step <= 0) return false;
  const int32_t width = graphics_->BackBufferWidth(), height = graphics_->BackBufferHeight();
  // Half sizes of at least 1, so that the fades never divide by zero on tiny back buffers.
  const int32_t hx = std::max(width / 2 - 1, 1), hy = std::max(height / 2 - 1, 1);
  EffectIntRange v, u;
  v.Init(0, hy, step, closing ? 0 : hy);
  u.Init(0, hx, step, closing ? 0 : hx);
  while (true) {
    if (v.Get() != hy) {
      overlay.SetVertexColor(-1, static_cast<float>(v.Get()) / static_cast<float>(hy), 1, 1, 1);
      // The picture stays opaque while the band opens or closes vertically.
      picture.SetVertexColor(-1, 1.0f, 1, 1, 1);
      Place(0, v.Get(), width, height);
    } else {
      const float a = 1.0f - static_cast<float>(u.Get()) / static_cast<float>(hx);
      overlay.SetVertexColor(-1, a, 1, 1, 1);
      picture.SetVertexColor(-1, a, 1, 1, 1);
      Place(u.Get(), v.Get(), width, height);
    }
    PresentEffectFrame(*graphics_, [&] {
      (void)picture.Draw(0, Sprite::kKeepAnimation);
      (void)overlay.Draw(0, Sprite::kKeepAnimation);
    });
    if (closing) {
      if (u.Get() == hx) break;
      v.Add();
      if (v.Get() == hy) u.Add();
    } else {
      if (v.Get() == 0) break;
      u.Subtract();
      if (u.Get() == 0) v.Subtract();
    }
  }
  return true;
}
