#include "pmx47/graphics/TextureStages.h"

#include <algorithm>

#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/Texture.h"

namespace {

using video::ta::kDiffuse;
using video::ta::kTexture;
using video::top::kModulate;
using video::top::kSelectArg1;
using video::top::kSelectArg2;

struct PresetRow {
  int32_t source, destination;
  int32_t colorOp, alphaOp;
};

constexpr PresetRow kPresets[] = {
    {video::blend::kSrcAlpha, video::blend::kInvSrcAlpha, kSelectArg1, kSelectArg1},
    {video::blend::kSrcAlpha, video::blend::kInvSrcAlpha, kSelectArg2, kSelectArg1},
    {video::blend::kSrcAlpha, video::blend::kInvSrcAlpha, kSelectArg1, kSelectArg2},
    {video::blend::kSrcAlpha, video::blend::kInvSrcAlpha, kSelectArg2, kSelectArg2},
    {video::blend::kSrcAlpha, video::blend::kInvSrcAlpha, kModulate, kSelectArg1},
    {video::blend::kSrcAlpha, video::blend::kInvSrcAlpha, kSelectArg1, kModulate},
    {video::blend::kSrcAlpha, video::blend::kInvSrcAlpha, kModulate, kModulate},
    {video::blend::kSrcAlpha, video::blend::kInvSrcAlpha, kSelectArg2, kModulate},
    {video::blend::kSrcAlpha, video::blend::kInvSrcAlpha, kModulate, kSelectArg2},
    {video::blend::kSrcAlpha, video::blend::kInvSrcAlpha, video::top::kSubtract, kSelectArg1},
    {video::blend::kOne, video::blend::kZero, kSelectArg1, kSelectArg1},
    {0, 0, 0, 0},  // 11: unchanged
    {video::blend::kOne, video::blend::kZero, kSelectArg2, kSelectArg2},
};

}  // namespace

TextureStages::TextureStages() : error("TextureStages") {
  stages[0].colorOp = kSelectArg1;
  stages[0].colorArg1 = kTexture;
  stages[0].colorArg2 = kDiffuse;
  stages[0].alphaOp = kModulate;
  stages[0].alphaArg1 = kTexture;
  stages[0].alphaArg2 = kDiffuse;
}

bool TextureStages::CheckStage(int32_t stage) {
  error.SetCode(ErrorCode::kNone);
  if (stage < 0 || stage >= kStages) {
    error.SetCode(ErrorCode::kAreaCheckError);
    return false;
  }
  return true;
}

bool TextureStages::SetTexture(int32_t stage, Texture* texture) {
  if (!CheckStage(stage)) return false;
  stages[stage].texture = texture;
  return true;
}

bool TextureStages::SetFilters(int32_t stage, int32_t minFilter, int32_t magFilter,
                               int32_t mipFilter) {
  if (!CheckStage(stage)) return false;
  stages[stage].minFilter = minFilter;
  stages[stage].magFilter = magFilter;
  stages[stage].mipFilter = mipFilter;
  return true;
}

bool TextureStages::SetColorStage(int32_t stage, int32_t argument1, int32_t operation,
                                  int32_t argument2) {
  if (!CheckStage(stage)) return false;
  stages[stage].colorArg1 = argument1;
  stages[stage].colorOp = operation;
  stages[stage].colorArg2 = argument2;
  return true;
}

bool TextureStages::SetAlphaStage(int32_t stage, int32_t argument1, int32_t operation,
                                  int32_t argument2) {
  if (!CheckStage(stage)) return false;
  stages[stage].alphaArg1 = argument1;
  stages[stage].alphaOp = operation;
  stages[stage].alphaArg2 = argument2;
  return true;
}

void TextureStages::SetBlendFactors(int32_t source, int32_t destination) {
  sourceBlend = source;
  destinationBlend = destination;
}

void TextureStages::SetBlendMode(int32_t preset) {
  if (preset < 0 || preset > kBlendCopyDiffuse || preset == kBlendUnchanged) return;
  const PresetRow& row = kPresets[preset];
  SetBlendFactors(row.source, row.destination);
  if (preset == kBlendSubtract) {
    (void)SetColorStage(0, kDiffuse, row.colorOp, kTexture);  // diffuse minus texture
  } else {
    (void)SetColorStage(0, kTexture, row.colorOp, kDiffuse);
  }
  (void)SetAlphaStage(0, kTexture, row.alphaOp, kDiffuse);
}

bool TextureStages::ApplyStage(int32_t i, Texture* texture) {
  video::VideoDevice* target = device->GetDevice();
  bool ok = true;
  lastResult =
      target->SetTexture(static_cast<uint32_t>(i), texture != nullptr ? texture->texture : nullptr);
  ok &= !video::Failed(lastResult);
  ok &= !video::Failed(device->stageStates.Find(video::tss::kTexCoordIndex)->Set(0, i));
  const StageRecord& s = stages[i];
  ok &= device->SetSamplerFilters(i, static_cast<uint32_t>(s.magFilter),
                                  static_cast<uint32_t>(s.minFilter),
                                  static_cast<uint32_t>(s.mipFilter));
  ok &= device->SetColorStage(i, static_cast<uint32_t>(s.colorArg1),
                              static_cast<uint32_t>(s.colorOp), static_cast<uint32_t>(s.colorArg2));
  ok &= device->SetAlphaStage(i, static_cast<uint32_t>(s.alphaArg1),
                              static_cast<uint32_t>(s.alphaOp), static_cast<uint32_t>(s.alphaArg2));
  return ok;
}

bool TextureStages::Apply() {
  error.SetCode(ErrorCode::kNone);
  if (device == nullptr || device->GetDevice() == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  bool ok = device->SetBlendFactors(static_cast<uint32_t>(sourceBlend),
                                    static_cast<uint32_t>(destinationBlend));
  int32_t i = 0;
  for (; i < kStages; ++i) {
    Texture* texture = stages[i].texture;
    // Stage 0 is always set, so a draw without a texture never runs on the device's own
    // default operations.
    if (texture == nullptr && i > 0 && i >= device->stagesUsed) break;
    ok &= ApplyStage(i, texture);
  }
  device->stagesUsed = std::max(device->stagesUsed, i);
  return ok;
}
