#include "pmx47/graphics/cEffect/SpinZoomEffect.h"

#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/cEffect/EffectRange.h"
#include "pmx47/graphics/cEffect/EffectView.h"

namespace {

// How far the frame reaches beyond the window, in pixels: at the smallest zoom it still covers
// a 2000-pixel square about the centre.
constexpr float kFrameReach = 100000.0f;
// The window: 254 x 256 pixels about the screen centre.
constexpr float kHalfWindowWidth = 127.0f, kHalfWindowHeight = 128.0f;

// Eight frame cells around the window (vertices 16-19) of the 4 x 4 grid 0-15.
constexpr uint16_t kTriangles[54] = {0,  1,  5,  0, 5,  4,  1,  2,  6,  1,  6,  5,  2,  3,
                                     7,  2,  7,  6, 4,  5,  9,  4,  9,  8,  16, 17, 19, 16,
                                     19, 18, 6,  7, 11, 6,  11, 10, 8,  9,  13, 8,  13, 12,
                                     9,  10, 14, 9, 14, 13, 10, 11, 15, 10, 15, 14};

}  // namespace

void SpinZoomEffect::Setup(DGraphics& graphics) {
  graphics_ = &graphics;
  (void)graphics.AttachSprite(&background);
  (void)background.SetTexture(0, first.Picture());
  (void)background.FitToImage();
  (void)background.ResetTexCoords();
  // Pixel centres on integers, as every placed sprite has.
  background.SetPosition(0, 0);
  BuildMesh();
  EffectView::SetStates(graphics, EffectColorSource::kVertex);
}

void SpinZoomEffect::BuildMesh() {
  mesh.Clear();
  if (!graphics_->InitPolygon(&mesh, 20, 54)) return;
  // The window sits on the back buffer's centre, about which the mesh spins and zooms.
  const float cx = static_cast<float>(graphics_->BackBufferWidth() / 2);
  const float cy = static_cast<float>(graphics_->BackBufferHeight() / 2);
  const float xs[4] = {-kFrameReach, cx - kHalfWindowWidth, cx + kHalfWindowWidth, kFrameReach};
  const float ys[4] = {-kFrameReach, cy - kHalfWindowHeight, cy + kHalfWindowHeight, kFrameReach};
  for (int i = 0; i < 16; ++i) {
    TLVertex& v = mesh.vertices[i];
    v = {xs[i % 4], ys[i / 4], 1.0f, 0.9f, 0xFF000000u, 0xFF000000u, 0, 0};
  }
  const float wx[4] = {xs[1], xs[2], xs[1], xs[2]}, wy[4] = {ys[1], ys[1], ys[2], ys[2]};
  for (int i = 0; i < 4; ++i) {
    mesh.vertices[16 + i] = {wx[i],
                             wy[i],
                             1.0f,
                             0.9f,
                             0xFFFFFFFFu,
                             0xFFFFFFFFu,
                             static_cast<float>(i % 2),
                             static_cast<float>(i / 2)};
  }
  for (int i = 0; i < 54; ++i) mesh.indices[i] = kTriangles[i];
  mesh.primitiveType = video::PrimitiveType::kTriangleList;
  mesh.primitiveCount = 18;
  (void)mesh.SetTexture(0, second.Picture());
}

bool SpinZoomEffect::Begin() {
  if (graphics_ == nullptr || zoomStep == 0.0f || zoomStep != zoomStep) return false;
  angle_.Init(0, 359, rotationSpeed, 0);
  zoom_.Init(kMinimumZoom, kMaximumZoom, zoomStep, zoomStep > 0.0f ? kMinimumZoom : kMaximumZoom);
  hasBackground_ = first.IsUsable();
  return true;
}

bool SpinZoomEffect::DrawFrame() {
  const float hx = static_cast<float>(static_cast<uint32_t>(graphics_->BackBufferWidth()) / 2);
  const float hy = static_cast<float>(static_cast<uint32_t>(graphics_->BackBufferHeight()) / 2);
  mesh.centerOut.Translation(-hx, -hy, 0);
  mesh.centerBack.Translation(hx, hy, 0);
  mesh.scaling.Scaling(zoom_.Get(), zoom_.Get(), 0);
  mesh.rotation.RotationZ(angle_.Get());
  PresentEffectFrame(*graphics_, [&] {
    if (hasBackground_) (void)background.Draw(0, Sprite::kKeepAnimation);
    (void)mesh.Render();
  });
  // Compared with the range's own stored end, which the clamp reaches exactly.
  if (zoom_.Get() == EndZoom()) return true;
  zoom_.Add();
  angle_.WrapAdd();
  return false;
}

void SpinZoomEffect::SkipToEnd() {
  zoom_.Set(EndZoom());
}
