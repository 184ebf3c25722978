#pragma once

#include <cstdint>

#include "platform/video/VideoTypes.h"
#include "pmx47/base/Error.h"

class DGraphics;
class Texture;

// The thirteen blend presets of the scripts (the processor-side pixel routines use the same
// numbers); 11 and anything above 12 change nothing.
enum BlendPreset : int32_t {
  kBlendTexture = 0,
  kBlendDiffuseColorTextureAlpha = 1,
  kBlendTextureColorDiffuseAlpha = 2,
  kBlendDiffuse = 3,
  kBlendModulateColorTextureAlpha = 4,
  kBlendTextureColorModulateAlpha = 5,
  kBlendModulate = 6,
  kBlendDiffuseColorModulateAlpha = 7,
  kBlendModulateColorDiffuseAlpha = 8,
  kBlendSubtract = 9,
  kBlendCopyTexture = 10,
  kBlendUnchanged = 11,
  kBlendCopyDiffuse = 12,
};

// One texture stage of a drawable thing.
struct StageRecord {
  int32_t minFilter = video::filter::kPoint;
  int32_t magFilter = video::filter::kPoint;
  int32_t mipFilter = video::filter::kNone;
  int32_t colorOp = video::top::kDisable;
  int32_t alphaOp = video::top::kDisable;
  int32_t colorArg1 = video::ta::kCurrent;
  int32_t colorArg2 = video::ta::kDiffuse;
  int32_t alphaArg1 = video::ta::kCurrent;
  int32_t alphaArg2 = video::ta::kDiffuse;
  Texture* texture = nullptr;  // not owned
};

// The fixed-function set-up of one drawable (sprite quad, mesh, glyph batch): eight stages and
// the frame-buffer blend factors, pushed to the device through its caches before a draw.
// Script thread only.
class TextureStages {
 public:
  static constexpr int32_t kStages = 8;

  TextureStages();
  virtual ~TextureStages() = default;

  bool SetTexture(int32_t stage, Texture* texture);
  bool SetFilters(int32_t stage, int32_t minFilter, int32_t magFilter, int32_t mipFilter);
  bool SetColorStage(int32_t stage, int32_t argument1, int32_t operation, int32_t argument2);
  bool SetAlphaStage(int32_t stage, int32_t argument1, int32_t operation, int32_t argument2);
  void SetBlendFactors(int32_t source, int32_t destination);
  void SetBlendMode(int32_t preset);
  // Sends blend factors and stages to the device; true when every call succeeded.
  bool Apply();

  DGraphics* device = nullptr;
  StageRecord stages[kStages];
  int32_t sourceBlend = video::blend::kSrcAlpha;
  int32_t destinationBlend = video::blend::kInvSrcAlpha;
  video::Result lastResult = video::kOk;
  Error error;

 private:
  bool CheckStage(int32_t stage);
  bool ApplyStage(int32_t stage, Texture* texture);
};
