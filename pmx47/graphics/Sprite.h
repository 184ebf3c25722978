#pragma once

#include <cstdint>

#include "pmx47/base/Rect.h"
#include "pmx47/base/ClassError.h"
#include "pmx47/graphics/TextureStages.h"
#include "pmx47/graphics/TransformRecord.h"
#include "pmx47/graphics/Vertices.h"

class SpriteEffect;

// The textured screen quad that draws every picture: four corners in local pixels moved in
// software (centre, rotation, scale, position) before each draw. Stage 0's texture is the
// picture; only its image part is shown. Script thread only.
class Sprite : public TextureStages {
 public:
  enum Code : int32_t { kSetFvfFailed = 23, kDrawFailed = 24 };
  enum DrawFlag : uint32_t {
    kKeepAnimation = 0x1,
    kAdvanceByTime = 0x4,
    kAddFrameOffset = 0x8,
    kKeepStages = 0x10,
  };

  Sprite();

  bool SetSize(float width, float height);
  bool FitToImage();
  bool ResetTexCoords();
  bool SetTexCoordRect(float left, float top, float right, float bottom);
  bool SetSourceRect(const Rect& rect);
  bool SetVertexPosition(int32_t corner, float x, float y);
  bool GetVertexPosition(int32_t corner, float* x, float* y);
  bool SetVertexTexel(int32_t corner, float x, float y);
  bool GetVertexTexel(int32_t corner, float* x, float* y);
  // Diffuse colour of a corner 0-3, or of all four with -1; other corners are ignored.
  void SetColor(int32_t corner, uint32_t argb);
  void SetVertexColor(int32_t corner, float alpha, float red, float green, float blue);

  void SetRotation(float degrees);
  float GetRotation() const { return rotation.angleZ; }
  void SetScale(float sx, float sy);
  void GetScale(float* sx, float* sy) const;
  void SetCenter(float cx, float cy);
  void GetCenter(float* cx, float* cy) const;
  void SetPosition(float x, float y);
  void GetPosition(float* x, float* y) const;

  void Reset();
  bool IsDetached() const { return device == nullptr; }
  bool HasEffect() const { return effect != nullptr; }
  void SetEffect(SpriteEffect* newEffect) { effect = newEffect; }

  void UpdateTransform();
  bool UpdateAnimation(int32_t frameIndex, uint32_t flags);
  bool Draw(int32_t frameIndex, uint32_t flags);

  TransformRecord rotation;
  TransformRecord scaling;
  TransformRecord position;
  TransformRecord centerOut;
  TransformRecord centerBack;
  TLVertex corners[4];
  TLVertex transformed[4];
  bool rotated = false;
  bool scaled = false;
  SpriteEffect* effect = nullptr;  // not owned
  video::Result lastResult = video::kOk;
  ClassError spriteError;

 private:
  // Level size of the stage-0 texture; false (code 1) without one.
  bool LevelSize(float* width, float* height);
  bool CheckCorner(int32_t corner);
};
