#include "pmx47/graphics/cEffect/WaveEffect.h"

#include <cmath>

#include "pmx47/graphics/Sprite.h"
#include "pmx47/graphics/cEffect/EffectRandom.h"
#include "pmx47/graphics/cEffect/EffectView.h"

namespace {

uint32_t RowsOf(const EffectSprite& sprite) {
  return sprite.IsUsable() ? static_cast<uint32_t>(sprite.ImageHeight()) : 0;
}

}  // namespace

WaveEffect::Mode WaveEffect::GetMode() const {
  const bool hasFirst = first.IsUsable(), hasSecond = second.IsUsable();
  if (hasFirst && hasSecond) return Mode::kCrossFade;
  if (hasFirst) return Mode::kWaveIn;
  if (hasSecond) return Mode::kWaveOut;
  return Mode::kNone;
}

void WaveEffect::Setup(DGraphics& graphics) {
  graphics_ = &graphics;
  BuildMesh(0, first);
  BuildMesh(1, second);
}

void WaveEffect::BuildMesh(int32_t k, const EffectSprite& sprite) {
  DPolygon<TLVertex>& mesh = meshes[k];
  mesh.Clear();
  // Each mesh has its own picture's rows, so its primitive count never reaches past it.
  const uint32_t rows = RowsOf(sprite);
  if (rows == 0 || rows > 16384 || !graphics_->InitPolygon(&mesh, 4 * rows, 6 * rows)) return;
  (void)mesh.SetTexture(0, sprite.Picture());
  (void)mesh.SetFilters(0, video::filter::kLinear, video::filter::kLinear, video::filter::kNone);
  mesh.SetBlendMode(kBlendTextureColorDiffuseAlpha);
  mesh.primitiveType = video::PrimitiveType::kTriangleList;
  mesh.primitiveCount = 2 * rows;
  const float w = sprite.ImageWidth(), levelW = sprite.LevelWidth(), levelH = sprite.LevelHeight();
  for (uint32_t r = 0; r < rows; ++r) {
    const float y = static_cast<float>(r);
    const float xs[4] = {0, w, 0, w}, ys[4] = {y, y, y + 1, y + 1};
    for (int c = 0; c < 4; ++c) {
      TLVertex& v = mesh.vertices[4 * r + c];
      v.x = xs[c];
      v.y = ys[c];
      v.z = 1.0f;
      v.rhw = 0.9f;
      v.u = xs[c] / levelW;
      v.v = ys[c] / levelH;
    }
    const uint16_t base = static_cast<uint16_t>(4 * r);
    const uint16_t order[6] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 6; ++i) mesh.indices[6 * r + i] = static_cast<uint16_t>(base + order[i]);
  }
}

void WaveEffect::MoveRows(int32_t k, const EffectRange& frameAngle, float factor, float rightEdge,
                          uint32_t alphaByte) {
  DPolygon<TLVertex>& mesh = meshes[k];
  EffectRange rowAngle(0, 359, rowAngleSpeed, frameAngle.Get());
  const size_t rows = mesh.vertices.size() / 4;
  for (size_t r = 0; r < rows; ++r) {
    const float d =
        factor * amplitude * static_cast<float>(std::sin(rowAngle.Get() * 3.1415926535 / 180.0));
    rowAngle.WrapAdd();
    TLVertex* v = &mesh.vertices[4 * r];
    v[0].x = v[2].x = d;
    v[1].x = v[3].x = rightEdge + d;
    for (int c = 0; c < 4; ++c) v[c].diffuse = WithAlpha(v[c].diffuse, alphaByte);
  }
}

bool WaveEffect::Begin() {
  mode_ = GetMode();
  if (graphics_ == nullptr || mode_ == Mode::kNone || !(alphaStep > 0.0f)) return false;
  frameAngle_.Init(0, 359, frameAngleSpeed, 0);
  alpha_.Init(0, 255, alphaStep, FadingIn() ? 0.0f : 255.0f);
  rightEdge_ = (mode_ == Mode::kWaveOut ? second : first).ImageWidth() - 0.5f;
  return true;
}

bool WaveEffect::DrawFrame() {
  const float a = alpha_.Get();
  const uint32_t alphaByte = static_cast<uint32_t>(a);
  if (mode_ == Mode::kCrossFade) {
    const float factor = a < 127 ? a : 127 - alpha_.ClampedDifference(127);
    MoveRows(0, frameAngle_, factor, rightEdge_, alphaByte);
    MoveRows(1, frameAngle_, factor, rightEdge_, 255 - alphaByte);
  } else {
    MoveRows(mode_ == Mode::kWaveIn ? 0 : 1, frameAngle_, 255 - a, rightEdge_, alphaByte);
  }
  frameAngle_.WrapAdd();
  if (FadingIn()) {
    alpha_.Add();
  } else {
    alpha_.Subtract();
  }
  PresentEffectFrame(*graphics_, [&] {
    if (mode_ != Mode::kWaveOut) (void)meshes[0].Render();
    if (mode_ != Mode::kWaveIn) (void)meshes[1].Render();
  });
  return alpha_.Get() == EndAlpha();
}

void WaveEffect::SkipToEnd() {
  alpha_.Set(EndAlpha());
}

void WaveEffect::Finish() {
  if (!FadingIn()) return;
  PresentEffectFrame(*graphics_, [&] { (void)first.Quad()->Draw(0, Sprite::kKeepAnimation); });
}
