/*
 * Changes from the second picture to the first along a band that sweeps from left to right. Setup
 * builds a strip of vertex columns per picture, Begin puts the band just left of the first column,
 * and each DrawFrame reshapes both strips, presents them and advances the band until it returns
 * true; Finish then shows the first sprite itself.
 */
#include "pmx47/graphics/cEffect/RollEffect.h"

#include <algorithm>
#include <cmath>

#include "pmx47/graphics/Sprite.h"
#include "pmx47/graphics/cEffect/EffectRandom.h"
#include "pmx47/graphics/cEffect/EffectRange.h"

namespace {

int32_t Columns(const EffectSprite& sprite) {
  return sprite.IsUsable() ? static_cast<int32_t>(sprite.ImageWidth()) : 0;
}

}  // namespace

void RollEffect::Setup(DGraphics& graphics) {
  // Stored first, because BuildStrip creates its mesh through this pointer.
  graphics_ = &graphics;
  BuildStrip(0, first);
  BuildStrip(1, second);
  EffectView::SetStates(graphics, EffectColorSource::kVertex);
  view.StandardSetup(graphics);
}

void RollEffect::BuildStrip(int32_t k, const EffectSprite& sprite) {
  DPolygon<LVertex>& mesh = meshes[k];
  mesh.Clear();
  // Each strip follows its own picture; a picture narrower than two columns has no strip.
  const int32_t w = std::min(Columns(sprite), 32768);
  if (w < 2 || !graphics_->InitPolygon(&mesh, static_cast<uint32_t>(2 * w), 0)) return;
  const float width = static_cast<float>(w), height = sprite.ImageHeight();
  const float levelW = sprite.LevelWidth(), levelH = sprite.LevelHeight();
  for (int32_t j = 0; j < w; ++j) {
    // Columns run from -2 to just short of 2: with w 4 they lie at -2, -1, 0 and 1.
    const float x = (static_cast<float>(j) - width / 2) / width * 4;
    LVertex& top = mesh.vertices[2 * j];
    LVertex& bottom = mesh.vertices[2 * j + 1];
    top = {x, 1.5f, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, static_cast<float>(j) / levelW, 0};
    bottom = {
        x, -1.5f, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, static_cast<float>(j) / levelW, height / levelH};
  }
  mesh.material.diffuse = mesh.material.ambient = {1, 1, 1, 1};
  mesh.primitiveType = video::PrimitiveType::kTriangleStrip;
  mesh.primitiveCount = static_cast<uint32_t>(2 * w - 2);
  (void)mesh.SetTexture(0, sprite.Picture());
  (void)mesh.SetFilters(0, video::filter::kLinear, video::filter::kLinear, video::filter::kNone);
  mesh.SetBlendMode(kBlendTextureColorDiffuseAlpha);
}

void RollEffect::ShapeStrip(int32_t k, int32_t bandStart, int32_t band) {
  std::vector<LVertex>& v = meshes[k].vertices;
  const int32_t columns = static_cast<int32_t>(v.size() / 2);
  auto setColumn = [&](int32_t c, float z, uint32_t alphaByte) {
    for (LVertex* p : {&v[2 * c], &v[2 * c + 1]}) {
      p->z = z;
      p->diffuse = WithAlpha(p->diffuse, alphaByte);
    }
  };
  const int64_t middle = int64_t{bandStart} + band / 2;
  for (int32_t c = 0; c < columns; ++c) {
    v[2 * c].z = v[2 * c + 1].z = 0;
    // In the second strip, columns right of the band keep the alpha of 255 from BuildStrip, so
    // another run needs Setup again.
    if (c < bandStart) setColumn(c, 0, k == 0 ? 255 : 0);
    // Must come before the band loop, which overwrites these zeros in the band's right half.
    if (k == 0 && c > middle) setColumn(c, 0, 0);
  }
  // A band of 4 steps by 45 degrees: z is 0, -0.71, -1, -0.71, a ridge towards the camera, while
  // the first strip's alpha falls 255, 191, 127, 63 and the second's rises 0, 63, 127, 191.
  EffectRange angle(0, 180, 180.0f / static_cast<float>(band), 0);
  for (int32_t i = 0; i < band; ++i) {
    const int64_t c = int64_t{bandStart} + i;
    if (c >= 0 && c < columns) {
      const float a = angle.Get();
      const float z = -static_cast<float>(std::sin(a * 3.1415926535 / 180.0));
      const float share = (k == 0 ? 180 - a : a) / 180 * 255;
      setColumn(static_cast<int32_t>(c), z, static_cast<uint32_t>(share));
    }
    angle.Add();
  }
}

int32_t RollEffect::SweepFrames() const {
  const int32_t w = Columns(first);
  const int64_t band = std::max(bandWidth, 1);
  if (speed <= 0 || w <= 0) return 0;
  // Rounded up: 640 columns, a band of 64 and speed 10 give 713 / 10 = 71, the number of DrawFrame
  // calls until one returns true.
  return static_cast<int32_t>((w + band + speed - 1) / speed);
}

bool RollEffect::Begin() {
  // With a speed of 0 or less the band would never reach the last column.
  if (graphics_ == nullptr || !first.IsUsable() || speed <= 0) return false;
  columns_ = Columns(first);
  band_ = std::max(bandWidth, 1);  // a band of 0 columns would divide by zero
  bandStart_ = -int64_t{band_};
  (void)view.ApplyTransforms(*graphics_);
  return true;
}

bool RollEffect::DrawFrame() {
  for (int32_t k = 0; k < 2; ++k) ShapeStrip(k, static_cast<int32_t>(bandStart_), band_);
  PresentEffectFrame(*graphics_, [&] {
    for (DPolygon<LVertex>& mesh : meshes) {
      if (mesh.primitiveCount != 0) (void)mesh.Render();
    }
  });
  bandStart_ += speed;
  return bandStart_ >= columns_;
}

void RollEffect::SkipToEnd() {
  // Past the last column: the first picture everywhere, the second nowhere.
  bandStart_ = columns_;
}

void RollEffect::Finish() {
  PresentEffectFrame(*graphics_, [&] { (void)first.Quad()->Draw(0, Sprite::kKeepAnimation); });
}
