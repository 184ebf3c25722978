// kvr-preset-frames OUT_DIR: builds an archive holding an animated picture (a PNG sprite sheet
// with an "ANIMV450" trailer), loads it through the Direct3D-mode device on the offscreen
// OpenGL context, draws it with each of the thirteen blend presets over a checkered
// background (one frame per preset, the animation stepping along) and writes every presented
// frame as OUT_DIR/frame-000001.png, ... No display is needed.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/FileSystem.h"
#include "platform/video/PngFrameSink.h"
#include "platform/video/PngWriter.h"
#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/Sprite.h"
#include "pmx47/graphics/Texture.h"
#include "tools/AnimationTrailerWriter.h"
#include "tools/PackWriter.h"

namespace {

constexpr int32_t kWidth = 320, kHeight = 240, kCell = 48, kFrames = 4;

// Four 48x48 cells side by side: a disc whose colour and size change, soft-edged in alpha.
std::vector<uint8_t> SpriteSheet() {
  const uint32_t w = kCell * kFrames, h = kCell;
  std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
  const uint8_t colors[kFrames][3] = {{40, 40, 230}, {40, 200, 40}, {230, 120, 20}, {200, 40, 200}};
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const int cell = static_cast<int>(x) / kCell;
      const float dx = static_cast<float>(x % kCell) - 23.5f, dy = static_cast<float>(y) - 23.5f;
      const float radius = 12.0f + 3.0f * static_cast<float>(cell);
      const float d = radius - std::sqrt(dx * dx + dy * dy);
      uint8_t* p = &bgra[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = colors[cell][0];
      p[1] = colors[cell][1];
      p[2] = colors[cell][2];
      p[3] = static_cast<uint8_t>(d <= 0 ? 0 : (d >= 4 ? 255 : d * 63.75f));
    }
  }
  std::vector<uint8_t> png;
  (void)video::PngWriter::Encode(w, h, static_cast<int32_t>(w * 4), bgra.data(), true, &png);
  return png;
}

bool DrawBackground(DGraphics& graphics) {
  Sprite cell;
  if (!graphics.AttachSprite(&cell)) return false;
  cell.SetBlendMode(kBlendCopyDiffuse);
  cell.SetSize(20, 20);
  for (int32_t y = 0; y < kHeight; y += 20) {
    for (int32_t x = 0; x < kWidth; x += 20) {
      cell.SetColor(-1, ((x + y) / 20) % 2 ? 0xFF303848 : 0xFFB0B8C8);
      cell.SetPosition(static_cast<float>(x), static_cast<float>(y));
      if (!cell.Draw(0, Sprite::kKeepAnimation)) return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kvr-preset-frames OUT_DIR\n");
    return 2;
  }
  const std::string out = argv[1];
  (void)os::FileSystem::MakeDirectories(out);
  kvr::tools::PackWriter pack;
  if (!pack.Add("sheet.png", kvr::tools::AppendAnimationTrailer(
                                 SpriteSheet(), kCell, kCell,
                                 kvr::tools::SheetFrames(kFrames, kFrames, kCell, kCell, 100))) ||
      !pack.Write(out + "/demo.pak")) {
    std::fprintf(stderr, "kvr-preset-frames: cannot write %s/demo.pak\n", out.c_str());
    return 1;
  }
  DGraphics graphics;
  video::PngFrameSink sink(out);
  graphics.SetFrameSink(&sink);
  if (!graphics.Create(nullptr, kWidth, kHeight, 32, 0xF08, -1)) {
    std::fprintf(stderr, "kvr-preset-frames: no OpenGL device: %s\n",
                 graphics.error.message.c_str());
    return 1;
  }
  Texture texture;
  if (!graphics.LoadTexture(&texture, "sheet.png", out + "/demo.pak", nullptr,
                            video::Pool::kManaged, 0, video::Format::kA8R8G8B8)) {
    std::fprintf(stderr, "kvr-preset-frames: cannot load the picture (code %d)\n",
                 graphics.error.GetCode());
    return 1;
  }
  Sprite sprite;
  (void)graphics.AttachSprite(&sprite);
  sprite.SetTexture(0, &texture);
  sprite.SetFilters(0, video::filter::kLinear, video::filter::kLinear, video::filter::kNone);
  for (int32_t preset = 0; preset <= 12; ++preset) {
    if (!graphics.BeginScene() || !DrawBackground(graphics)) return 1;
    sprite.SetBlendMode(preset);
    sprite.SetColor(0, 0xFFFFFFFF);
    sprite.SetColor(1, 0xC0FF4040);
    sprite.SetColor(2, 0x8040FF40);
    sprite.SetColor(3, 0x404040FF);
    for (int32_t i = 0; i < 3; ++i) {
      sprite.SetScale(1.5f + static_cast<float>(i) * 0.5f, 1.5f + static_cast<float>(i) * 0.5f);
      sprite.SetRotation(static_cast<float>(preset * 10 + i * 30));
      sprite.SetPosition(40.0f + static_cast<float>(i) * 100.0f, 80.0f);
      // The animation frame steps with the preset; the sprite shows that frame's cell.
      if (!sprite.Draw((preset + i) % kFrames, 0)) return 1;
    }
    (void)graphics.EndScene();
    if (!graphics.Present(true, Rect())) return 1;
  }
  if (sink.writeFailed()) {
    std::fprintf(stderr, "kvr-preset-frames: could not write into %s\n", out.c_str());
    return 1;
  }
  std::printf("%llu frames written to %s (renderer: OpenGL offscreen)\n",
              static_cast<unsigned long long>(sink.frames()), out.c_str());
  return 0;
}
