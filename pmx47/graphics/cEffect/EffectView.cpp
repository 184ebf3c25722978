/*
 * Prepares the camera, projection, viewport and render states of the 3D effects. StandardSetup
 * computes the view and projection matrices but only stores them here; they reach the device when
 * ApplyTransforms runs, together with whatever world matrix the caller left.
 */
#include "pmx47/graphics/cEffect/EffectView.h"

#include "pmx47/graphics/DGraphics.h"

namespace {

void SetState(DGraphics& graphics, uint32_t state, uint32_t value) {
  // A state without an entry is skipped, and a failed Set is ignored.
  if (RsInOut* entry = graphics.renderStates.Find(state)) (void)entry->Set(value);
}

}  // namespace

void EffectView::SetStandardPerspective() {
  perspective.matrix = matrix::PerspectiveFovLH(1.0471976f, 1.3333334f, 0.0f, 5000.0f);
}

void EffectView::SetViewport(DGraphics& graphics) const {
  (void)graphics.SetViewport(0, 0, static_cast<float>(graphics.BackBufferWidth()),
                             static_cast<float>(graphics.BackBufferHeight()), 0.0f, 1.0f);
}

void EffectView::StandardSetup(DGraphics& graphics) {
  SetViewport(graphics);
  SetStandardPerspective();
  camera.eye[0] = 0;
  camera.eye[1] = 0;
  // At distance 2.59 a 60 degree view reaches 2.59 * tan(30) = 1.495 up and down, about half the
  // plane's height of 3.
  camera.eye[2] = -2.59f;
  for (float& t : camera.target) t = 0;
  camera.up[0] = 0;
  camera.up[1] = 1;
  camera.up[2] = 0;
  camera.BuildView();
}

bool EffectView::ApplyTransforms(DGraphics& graphics) const {
  // Stops at the first failure, so the transforms after it are not sent.
  return graphics.SetTransform(video::TransformType::kView, &camera.view.matrix) &&
         graphics.SetTransform(video::TransformType::kProjection, &perspective.matrix) &&
         graphics.SetTransform(video::TransformType::kWorld, &world.matrix);
}

void EffectView::SetStates(DGraphics& graphics, EffectColorSource source) {
  using namespace video;
  SetState(graphics, rs::kAlphaBlendEnable, 1);
  SetState(graphics, rs::kCullMode, cull::kNone);
  SetState(graphics, rs::kLighting, 1);
  SetState(graphics, rs::kColorVertex, 1);
  SetState(graphics, rs::kAmbient, 0xFFFFFFFFu);
  SetState(graphics, rs::kAmbientMaterialSource, mcs::kMaterial);
  SetState(graphics, rs::kEmissiveMaterialSource, mcs::kMaterial);
  SetState(graphics, rs::kDiffuseMaterialSource,
           source == EffectColorSource::kMaterial ? mcs::kMaterial : mcs::kColor1);
}
