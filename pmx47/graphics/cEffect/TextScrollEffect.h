#pragma once

#include <array>
#include <string>
#include <vector>

#include "pmx47/graphics/cEffect/DPolygon.h"
#include "pmx47/graphics/cEffect/EffectRange.h"
#include "pmx47/graphics/cEffect/EffectSprite.h"
#include "pmx47/graphics/cEffect/EffectView.h"
#include "pmx47/graphics/cEffect/RunToEndEffect.h"

class DGraphics;
class GameSystem;

// The shard transition: the second picture breaks into polygon shards, described line by line
// in a list file, that tumble and fall in perspective while they fade out over 51 frames,
// uncovering the first picture drawn behind them. Each line holds tab-separated integers: the
// shard's pivot, then its corners in fan order, in pixels of the picture; lines with fewer than
// three corners make no shard. Runs to completion on the script thread.
class TextScrollEffect : public RunToEndEffect {
 public:
  // One shard parsed from a line: pivot and corners in pixels.
  struct ShardOutline {
    int32_t pivotX = 0, pivotY = 0;
    std::vector<std::pair<int32_t, int32_t>> corners;
  };
  // Fields up to the first empty one; corners = fields / 2 - 1.
  static ShardOutline ParseLine(const std::string& line);

  // Builds the shards from the file's lines; false when the file could not be read (the
  // effect then runs with no shards).
  [[nodiscard]] bool Setup(DGraphics& graphics, GameSystem* system);
  // The same from lines already read.
  void Setup(DGraphics& graphics, const std::vector<std::string>& fileLines);
  // Run: 51 frames, each presented; then the first picture alone in a scene the script
  // presents.

  EffectView view;
  DPolygonVector shards;
  std::vector<float> sidewaysSpeeds;
  std::vector<std::array<float, 3>> rotationSpeeds;
  EffectRange fade;
  float frameCount = 0;
  std::vector<std::string> lines;
  EffectSprite first, second;
  float initialSpeed = 0, gravity = 0;
  std::string fileName;

 private:
  bool Begin() override;
  bool DrawFrame() override;
  void SkipToEnd() override;
  void Finish() override;
  void BuildShard(size_t index, const ShardOutline& outline);
  void DrawFirst();

  DGraphics* graphics_ = nullptr;
};
