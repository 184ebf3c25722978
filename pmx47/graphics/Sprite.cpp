/*
 * Draws a textured quad whose corners are moved on the CPU and handed to the device already
 * transformed. The setters only store local corners, texture coordinates and transform records;
 * Draw brings them together by running the effect, choosing the animation frame, building the
 * transformed corners and issuing the strip. Texture coordinates are given in texels and divided
 * by the size of stage 0's texture level, so that texture must be set before them. Failures are
 * left in spriteError, and device results in lastResult.
 */
#include "pmx47/graphics/Sprite.h"

#include "pmx47/graphics/ArgbColor.h"
#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/Texture.h"
#include "pmx47/graphics/cEffect/SpriteEffect.h"

Sprite::Sprite() : spriteError("Sprite", {"SetFVF failed", "DrawPrimitiveUP failed"}) {
  Reset();
}

// The texture stages, corner positions and texture coordinates keep their values here.
void Sprite::Reset() {
  for (TLVertex& corner : corners) corner.diffuse = 0xFFFFFFFFu;
  effect = nullptr;
  device = nullptr;
  for (TransformRecord* r : {&rotation, &scaling, &position, &centerOut, &centerBack}) {
    *r = TransformRecord{};
  }
  rotated = scaled = false;
  spriteError.owner = "Sprite";
}

// Callers divide by these sizes, so a zero width or height counts as a missing texture. The error
// code is cleared on entry, and the outputs are left unset on failure.
bool Sprite::LevelSize(float* width, float* height) {
  spriteError.SetCode(ErrorCode::kNone);
  const Texture* t = stages[0].texture;
  if (t == nullptr || t->levelDesc.width == 0 || t->levelDesc.height == 0) {
    spriteError.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  *width = static_cast<float>(t->levelDesc.width);
  *height = static_cast<float>(t->levelDesc.height);
  return true;
}

bool Sprite::CheckCorner(int32_t corner) {
  if (corner >= 0 && corner < 4) return true;
  spriteError.SetCode(ErrorCode::kAreaCheckError);
  return false;
}

// Corners run top-left, top-right, bottom-left, bottom-right, the order the triangle strip in Draw
// needs. The centre moves to the middle of the new size, so a centre of one's own has to be set
// afterwards.
bool Sprite::SetSize(float width, float height) {
  const float xs[4] = {0, width, 0, width}, ys[4] = {0, 0, height, height};
  for (int i = 0; i < 4; ++i) {
    corners[i].x = xs[i];
    corners[i].y = ys[i];
  }
  SetCenter(width / 2, height / 2);
  return true;
}

bool Sprite::FitToImage() {
  float w, h;
  // The call serves only as a check that a texture is there; the size used is that of the image,
  // which can be smaller than the level.
  if (!LevelSize(&w, &h)) return false;
  const Texture* t = stages[0].texture;
  return SetSize(static_cast<float>(t->imageInfo.width), static_cast<float>(t->imageInfo.height));
}

bool Sprite::ResetTexCoords() {
  float w, h;
  if (!LevelSize(&w, &h)) return false;
  const Texture* t = stages[0].texture;
  return SetTexCoordRect(0, 0, static_cast<float>(t->imageInfo.width),
                         static_cast<float>(t->imageInfo.height));
}

bool Sprite::SetTexCoordRect(float left, float top, float right, float bottom) {
  float w, h;
  if (!LevelSize(&w, &h)) return false;
  // Dividing by the level size gives the 0 to 1 range: the right edge of a 100-texel image in a
  // 128-texel level lies at 0.78125.
  const float us[4] = {left / w, right / w, left / w, right / w};
  const float vs[4] = {top / h, top / h, bottom / h, bottom / h};
  for (int i = 0; i < 4; ++i) {
    corners[i].u = us[i];
    corners[i].v = vs[i];
  }
  return true;
}

bool Sprite::SetSourceRect(const Rect& rect) {
  // The size and centre change even when the texture coordinates then fail for want of a texture.
  SetSize(static_cast<float>(rect.Width()), static_cast<float>(rect.Height()));
  return SetTexCoordRect(static_cast<float>(rect.left), static_cast<float>(rect.top),
                         static_cast<float>(rect.right), static_cast<float>(rect.bottom));
}

bool Sprite::SetVertexPosition(int32_t corner, float x, float y) {
  spriteError.SetCode(ErrorCode::kNone);
  if (!CheckCorner(corner)) return false;
  corners[corner].x = x;
  corners[corner].y = y;
  return true;
}

bool Sprite::GetVertexPosition(int32_t corner, float* x, float* y) {
  spriteError.SetCode(ErrorCode::kNone);
  if (!CheckCorner(corner)) {
    *x = *y = 0;
    return false;
  }
  *x = corners[corner].x;
  *y = corners[corner].y;
  return true;
}

bool Sprite::SetVertexTexel(int32_t corner, float x, float y) {
  float w, h;
  if (!LevelSize(&w, &h)) return false;
  // Corner -1 slides the whole sampled area so that its top-left lies at the given texel, keeping
  // its extent. In a 128-texel level, u from 0 to 0.25 moved to texel 32 becomes 0.25 to 0.5.
  if (corner == -1) {
    const float du = corners[1].u - corners[0].u, dv = corners[2].v - corners[0].v;
    const float u = x / w, v = y / h;
    corners[0].u = u;
    corners[0].v = v;
    corners[1].u = u + du;
    corners[1].v = v;
    corners[2].u = u;
    corners[2].v = v + dv;
    corners[3].u = u + du;
    corners[3].v = v + dv;
    return true;
  }
  if (!CheckCorner(corner)) return false;
  corners[corner].u = x / w;
  corners[corner].v = y / h;
  return true;
}

bool Sprite::GetVertexTexel(int32_t corner, float* x, float* y) {
  float w, h;
  if (!LevelSize(&w, &h) || !CheckCorner(corner)) return false;
  *x = corners[corner].u * w;
  *y = corners[corner].v * h;
  return true;
}

void Sprite::SetColor(int32_t corner, uint32_t argb) {
  const FloatColor c = ArgbColor(argb).ToFloats(/*swapRedBlue=*/false);
  SetVertexColor(corner, c.a, c.r, c.g, c.b);
}

void Sprite::SetVertexColor(int32_t corner, float alpha, float red, float green, float blue) {
  const uint32_t packed = ArgbColor::FromFloats(alpha, red, green, blue).Packed();
  if (corner == -1) {
    for (TLVertex& v : corners) v.diffuse = packed;
  } else if (corner >= 0 && corner < 4) {
    corners[corner].diffuse = packed;
  }
}

void Sprite::SetRotation(float degrees) {
  rotation.RotationZ(degrees);
  // A zero angle clears the flag, so UpdateTransform leaves the step out.
  rotated = degrees != 0.0f;
}

void Sprite::SetScale(float sx, float sy) {
  scaling.Scaling(sx, sy, 0);
  scaled = !(sx == 1.0f && sy == 1.0f);
}

void Sprite::GetScale(float* sx, float* sy) const {
  *sx = scaling.matrix.m[0][0];
  *sy = scaling.matrix.m[1][1];
}

// The two translations are opposites: one brings the centre to the origin before rotation and
// scaling, the other takes it back.
void Sprite::SetCenter(float cx, float cy) {
  centerOut.Translation(-cx, -cy, 0);
  centerBack.Translation(cx, cy, 0);
}

void Sprite::GetCenter(float* cx, float* cy) const {
  *cx = -centerOut.x;
  *cy = -centerOut.y;
}

void Sprite::SetPosition(float x, float y) {
  // Direct3D 9 puts pixel centres on whole coordinates, so the quad is shifted by half a pixel to
  // line texels up with pixels. GetPosition adds the half back.
  position.Translation(x - 0.5f, y - 0.5f, 0);
}

void Sprite::GetPosition(float* x, float* y) const {
  *x = position.matrix.m[3][0] + 0.5f;
  *y = position.matrix.m[3][1] + 0.5f;
}

void Sprite::UpdateTransform() {
  // Starting from the untouched local corners keeps transforms from piling up over repeated draws.
  for (int i = 0; i < 4; ++i) transformed[i] = corners[i];
  const video::Matrix* steps[5];
  int n = 0;
  // Rotation comes before scaling, so unequal scales act along the screen axes and not the quad's
  // own. For a 100x50 quad scaled by 2 at position (10, 10), the first corner goes from (0, 0) to
  // (-50, -25) about the centre and ends at (-40.5, -15.5). At most five steps are used, the size
  // of the array.
  if (rotated || scaled) {
    steps[n++] = &centerOut.matrix;
    if (rotated) steps[n++] = &rotation.matrix;
    if (scaled) steps[n++] = &scaling.matrix;
    steps[n++] = &centerBack.matrix;
  }
  steps[n++] = &position.matrix;
  for (TLVertex& v : transformed) {
    for (int s = 0; s < n; ++s) matrix::TransformCoord(*steps[s], &v.x, &v.y);
  }
}

// Applies the current frame's source rectangle, which also resets the size and centre. With
// kKeepAnimation nothing is touched; with kAdvanceByTime the frame index is ignored.
bool Sprite::UpdateAnimation(int32_t frameIndex, uint32_t flags) {
  if ((flags & kKeepAnimation) != 0) return true;
  Texture* t = stages[0].texture;
  if (t == nullptr) {
    spriteError.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  if ((flags & kAdvanceByTime) != 0) {
    t->animation.Update();
  } else {
    (void)t->animation.currentFrame.Set(frameIndex);
  }
  AnimeBltInfo info;
  if (!t->animation.bltAccess.Get(&info, -1)) return false;
  (void)SetSourceRect(info.source);
  if ((flags & kAddFrameOffset) != 0) {
    float x, y;
    GetPosition(&x, &y);
    // The offset is added to the stored position and not taken back here; Draw restores it, while
    // a direct caller has to do so itself.
    SetPosition(static_cast<float>(info.x) + x, static_cast<float>(info.y) + y);
  }
  return true;
}

bool Sprite::Draw(int32_t frameIndex, uint32_t flags) {
  spriteError.SetCode(ErrorCode::kNone);
  lastResult = video::kOk;
  if (IsDetached() || device->GetDevice() == nullptr) return false;
  if (effect != nullptr) (void)effect->Update(this);
  // Copied after the effect has run, so a position the effect sets survives the draw while the
  // frame offset does not.
  const TransformRecord keptPosition = position;
  (void)UpdateAnimation(frameIndex, flags);
  // This must follow the animation step, which may replace corners, centre and position. A failed
  // animation step does not stop the draw: the quad goes out with the corners it has.
  UpdateTransform();
  const bool keepStages = (flags & kKeepStages) != 0;
  if (!keepStages) (void)Apply();
  video::VideoDevice* target = device->GetDevice();
  bool ok = true;
  lastResult = target->SetFvf(video::fvf::kTLVertex);
  if (video::Failed(lastResult)) {
    spriteError.SetCode(kSetFvfFailed);
    ok = false;
  } else {
    lastResult = target->DrawPrimitiveUp(video::PrimitiveType::kTriangleStrip, 2, transformed,
                                         sizeof(TLVertex));
    if (video::Failed(lastResult)) {
      spriteError.SetCode(kDrawFailed);
      ok = false;
    }
  }
  // The textures are unbound so that later draws do not pick them up. With kKeepStages the
  // caller's bindings were used and stay in place.
  if (ok && !keepStages) {
    for (int32_t i = 0; i < device->stagesUsed; ++i) {
      (void)target->SetTexture(static_cast<uint32_t>(i), nullptr);
    }
  }
  // Restored whether or not the draw succeeded; otherwise the offset would add up from frame to
  // frame.
  if ((flags & kAddFrameOffset) != 0) position = keptPosition;
  return ok;
}
