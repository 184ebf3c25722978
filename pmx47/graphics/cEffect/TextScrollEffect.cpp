/*
 * Turns lines of integers into textured polygon fans, then moves, spins and fades them over the
 * first picture. Setup parses the lines and gives each one a slot in the shard and speed arrays,
 * so one index serves them all. DrawFrame adds the speeds to the matrices of each non-empty shard,
 * and Finish draws the first picture alone. The second picture must be set before Setup, which
 * reads its sizes and texture, and the fade, frame count and shard positions are reset there and
 * not in Begin, so a further Run needs a new Setup.
 */
#include "pmx47/graphics/cEffect/TextScrollEffect.h"

#include <cstdlib>

#include "pmx47/base/GameSystem.h"
#include "pmx47/graphics/Sprite.h"
#include "pmx47/graphics/Texture.h"
#include "pmx47/graphics/cEffect/EffectRandom.h"

namespace {

constexpr int32_t kFadeStep = 5;
// Shards from this index on drift right instead of left.
constexpr size_t kFirstRightShard = 22;

// The shard file's layout: pictures of 800 x 600 in 1024 x 1024 textures. A picture of
// another size uses its own sizes.
constexpr float kDefaultWidth = 800, kDefaultHeight = 600, kDefaultLevel = 1024;

}  // namespace

TextScrollEffect::ShardOutline TextScrollEffect::ParseLine(const std::string& line) {
  std::vector<int32_t> fields;
  size_t at = 0;
  while (at <= line.size()) {
    const size_t tab = line.find('\t', at);
    const size_t end = tab == std::string::npos ? line.size() : tab;
    if (end == at) break;  // reading stops at the first empty field
    fields.push_back(std::atoi(line.substr(at, end - at).c_str()));
    if (tab == std::string::npos) break;
    at = tab + 1;
  }
  ShardOutline outline;
  // This also guards the unsigned count below, which would wrap round for fewer than two fields.
  if (fields.size() < 2) return outline;
  outline.pivotX = fields[0];
  outline.pivotY = fields[1];
  // Eight fields give 8 / 2 - 1 = 3 corners after the pivot. A ninth field has no partner and is
  // dropped by the division.
  const size_t corners = fields.size() / 2 - 1;
  for (size_t k = 0; k < corners; ++k) {
    outline.corners.emplace_back(fields[2 + 2 * k], fields[3 + 2 * k]);
  }
  return outline;
}

bool TextScrollEffect::Setup(DGraphics& graphics, GameSystem* system) {
  std::vector<std::string> fileLines;
  const bool loaded = system != nullptr && system->LoadListFile(fileLines, fileName);
  // Whatever a failed read left behind is thrown away, so no shards are built from part of a file.
  if (!loaded) fileLines.clear();
  Setup(graphics, fileLines);
  return loaded;
}

void TextScrollEffect::Setup(DGraphics& graphics, const std::vector<std::string>& fileLines) {
  graphics_ = &graphics;
  fade.Init(0, 255, kFadeStep, 255);
  frameCount = 0;
  lines = fileLines;
  shards.assign(lines.size(), DPolygon<LVertex>());
  sidewaysSpeeds.assign(lines.size(), 0.0f);
  rotationSpeeds.assign(lines.size(), {0, 0, 0});
  for (size_t i = 0; i < lines.size(); ++i) BuildShard(i, ParseLine(lines[i]));
  EffectView::SetStates(graphics, EffectColorSource::kMaterial);
  view.StandardSetup(graphics);
}

void TextScrollEffect::BuildShard(size_t index, const ShardOutline& outline) {
  DPolygon<LVertex>& shard = shards[index];
  const size_t n = outline.corners.size();
  // A fan needs three corners; a shorter line gives an empty shard that is never drawn.
  if (n < 3 || !graphics_->InitPolygon(&shard, static_cast<uint32_t>(n), 0)) return;
  const float width = second.ImageWidth() > 0 ? second.ImageWidth() : kDefaultWidth;
  const float height = second.ImageHeight() > 0 ? second.ImageHeight() : kDefaultHeight;
  const float levelWidth = second.LevelWidth() > 0 ? second.LevelWidth() : kDefaultLevel;
  const float levelHeight = second.LevelHeight() > 0 ? second.LevelHeight() : kDefaultLevel;
  shard.primitiveType = video::PrimitiveType::kTriangleFan;
  shard.primitiveCount = static_cast<uint32_t>(n - 2);
  const float cx = static_cast<float>(outline.pivotX), cy = static_cast<float>(outline.pivotY);
  for (size_t k = 0; k < n; ++k) {
    const float x = static_cast<float>(outline.corners[k].first);
    const float y = static_cast<float>(outline.corners[k].second);
    LVertex& v = shard.vertices[k];
    // Texture coordinates divide by the texture's size, positions by the picture's. In an 800 x
    // 600 picture on a 1024 texture, x = 640 gives u = 0.625, and with a pivot at 600 it gives a
    // plane x of 40 / 800 * 4 = 0.2.
    v.u = x / levelWidth;
    v.v = y / levelHeight;
    // Corners are kept relative to the pivot, so that the shard turns about it. The y sign flips
    // because pixels count downwards.
    v.x = (x - cx) / width * 4;
    v.y = -((y - cy) / height * 3);
    v.z = 0;
  }
  // This carries the pivot to its place on the plane, whose origin is the picture's centre: a
  // pivot of (600, 150) in 800 x 600 lands at (1, 0.75).
  shard.translation.Translation((cx - width / 2) / width * 4, (cy - height / 2) / height * -3, 0);
  // The drift lies between 0 and -0.05 per frame, and the spins between 0.01 and 0.1 about x and
  // 0.02 and 0.2 about y.
  float sideways = -static_cast<float>(std::rand() % 101) / 2000.0f;
  const float spinX = static_cast<float>(std::rand() % 10 + 1) / 100.0f;
  float spinY = static_cast<float>(std::rand() % 10 + 1) / 50.0f;
  // The index is that of the line, so lines that made no shard count too.
  if (index >= kFirstRightShard) {
    sideways = -sideways;
    spinY = -spinY;
  }
  sidewaysSpeeds[index] = sideways;
  rotationSpeeds[index] = {spinX, spinY, 0};
  (void)shard.SetTexture(0, second.Picture());
  shard.material.diffuse = shard.material.ambient = {1, 1, 1, 1};
  shard.SetBlendMode(kBlendTextureColorModulateAlpha);
}

void TextScrollEffect::DrawFirst() {
  if (first.IsUsable()) (void)first.Quad()->Draw(0, Sprite::kKeepAnimation);
}

bool TextScrollEffect::Begin() {
  if (graphics_ == nullptr) return false;
  (void)view.ApplyTransforms(*graphics_);
  return true;
}

bool TextScrollEffect::DrawFrame() {
  PresentEffectFrame(*graphics_, [&] {
    DrawFirst();
    const float alpha = static_cast<float>(static_cast<int32_t>(fade.Get())) / 255.0f;
    for (size_t i = 0; i < shards.size(); ++i) {
      DPolygon<LVertex>& shard = shards[i];
      if (shard.primitiveCount == 0) continue;
      shard.material.diffuse = {1, 1, 1, alpha};
      // The vertical speed falls by gravity each frame. With an initial speed of 0.05 and a
      // gravity of 0.01 a shard rises for five frames, stands still at count 5 and then falls.
      shard.translation.AddTranslation(sidewaysSpeeds[i], initialSpeed - gravity * frameCount, 0);
      shard.rotation.AddRotation(rotationSpeeds[i][0], rotationSpeeds[i][1], rotationSpeeds[i][2]);
      (void)shard.Render();
    }
  });
  fade.Subtract();
  frameCount += 1;
  // The fade is tested after its step: it is drawn at 255, 250 and so on down to 5, and the step
  // to 0 ends the run.
  return !(fade.Get() > 0);
}

void TextScrollEffect::SkipToEnd() {
  fade.Set(0);
}

void TextScrollEffect::Finish() {
  // The last stepped frame still showed the shards at an alpha of 5 / 255, so this scene leaves
  // them out.
  DrawEffectScene(*graphics_, [&] { DrawFirst(); });
}
