// Speed of the graphics device, each figure beside a reference measured in the same run, both
// sides warmed up and timed in alternating batches: sprite draws through the state caches
// against the bare device calls (CPU only, recording device, the call log emptied before every
// batch), frames of a visual-novel scene against a minimal OpenGL program drawing the same
// quads, and loading a 1024x1024 PNG into a texture against decoding plus one upload.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/support/SideBySide.h"
#include "platform/video/GlReferenceScene.h"
#include "platform/video/PngFrameSink.h"
#include "platform/video/PngWriter.h"
#include "platform/video/RecordingDevice.h"
#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/Sprite.h"
#include "pmx47/graphics/Texture.h"

namespace {

// Builds a test picture in memory and returns it as PNG bytes. The three colour bytes are derived
// from the byte offset, so neighbouring pixels and rows differ, while alpha is the same
// everywhere. In a 1024-wide picture a row is 4096 bytes, so the second byte rises by 8 from one
// row to the next and the third by 1 every two pixels.
std::vector<uint8_t> Png(uint32_t w, uint32_t h, uint8_t alpha) {
  std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < bgra.size(); i += 4) {
    bgra[i] = static_cast<uint8_t>(i * 7);
    bgra[i + 1] = static_cast<uint8_t>(i >> 9);
    bgra[i + 2] = static_cast<uint8_t>(i >> 3);
    bgra[i + 3] = alpha;
  }
  std::vector<uint8_t> png;
  (void)video::PngWriter::Encode(w, h, static_cast<int32_t>(w * 4), bgra.data(), true, &png);
  return png;
}

void SpriteDrawCpu(benchmark::State& state) {
  DGraphics graphics;
  // Borrowed pointer to the device that the factory hands over to the graphics object. It stays
  // null until Create has run the factory, so the lambdas below may use it only after the check
  // that follows, and only while graphics keeps that device.
  video::RecordingDevice* device = nullptr;
  graphics.SetDeviceFactory([&](const DeviceRequest& r, std::string*) {
    auto made = std::make_unique<video::RecordingDevice>(r.width, r.height);
    device = made.get();
    return made;
  });
  if (!graphics.Create(nullptr, 640, 480, 32, 0xF08, -1)) {
    state.SkipWithError("no device");
    return;
  }
  Texture texture;
  (void)graphics.CreateTexture(&texture, 256, 256, video::Pool::kManaged, 0,
                               video::Format::kA8R8G8B8);
  Sprite sprite;
  (void)graphics.AttachSprite(&sprite);
  sprite.SetTexture(0, &texture);
  (void)sprite.FitToImage();
  (void)sprite.ResetTexCoords();
  // Rotation and scale make the engine's draw go through a real transform, whose finished vertices
  // the reference then reuses.
  sprite.SetRotation(15);
  sprite.SetScale(1.5f, 1.5f);
  (void)sprite.Draw(0, Sprite::kKeepAnimation);
  // The same draw without caches, transform or bookkeeping.
  const auto vertices = sprite.transformed;
  // Both sides run the same number of draws per batch, so dividing a batch's time by it gives
  // comparable figures per draw.
  constexpr int kBatch = 2000;
  auto engine = [&] {
    for (int i = 0; i < kBatch; ++i)
      benchmark::DoNotOptimize(sprite.Draw(0, Sprite::kKeepAnimation));
  };
  // The least a textured quad needs: bind, set the vertex format, draw two triangles as a strip of
  // four vertices, unbind.
  auto reference = [&] {
    for (int i = 0; i < kBatch; ++i) {
      device->SetTexture(0, texture.texture);
      device->SetFvf(video::fvf::kTLVertex);
      device->DrawPrimitiveUp(video::PrimitiveType::kTriangleStrip, 2, vertices, sizeof(TLVertex));
      device->SetTexture(0, nullptr);
    }
  };
  // Each batch starts with an empty call log, so neither side pays for the log's growth.
  auto clearLog = [&] { device->ClearLog(); };
  SideBySide sides;
  // These rounds only warm up both sides; Restart below keeps them out of the figures.
  for (int i = 0; i < 4; ++i) sides.Round(engine, reference, clearLog);
  sides.Restart();
  for (auto _ : state) sides.Round(engine, reference, clearLog);
  // The log still holds calls from the timed rounds. Emptying it and running one engine batch
  // alone leaves exactly kBatch draws to count, with the caches already filled.
  clearLog();
  engine();
  // Seconds per batch become microseconds per draw: a batch of 0.001 s gives 0.5.
  state.counters["us_per_draw"] = sides.EngineSeconds() / kBatch * 1e6;
  state.counters["reference_us"] = sides.ReferenceSeconds() / kBatch * 1e6;
  state.counters["ratio"] = sides.Cost();
  state.counters["state_sends_per_draw"] =
      static_cast<double>(device->Count(video::DeviceCall::kSetRenderState) +
                          device->Count(video::DeviceCall::kSetSamplerState) +
                          device->Count(video::DeviceCall::kSetTextureStageState)) /
      kBatch;
}
BENCHMARK(SpriteDrawCpu)->Apply(WithMinimum);

// Background, three characters, a message window and 300 glyph-sized quads.
std::vector<video::GlReferenceScene::Quad> SceneQuads(int width, int height) {
  // The order matters: index 0 is the background, 1 to 3 the characters, 4 the message window and
  // 5 to 304 the glyphs. SceneFrames picks the window's blend mode by its index.
  std::vector<video::GlReferenceScene::Quad> quads;
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  quads.push_back({0, 0, w, h});
  for (int i = 0; i < 3; ++i)
    quads.push_back({w * (0.05f + 0.3f * i), h * 0.15f, w * 0.3f, h * 0.8f});
  quads.push_back({w * 0.05f, h * 0.7f, w * 0.9f, h * 0.25f});
  // Thirty glyphs to a row, ten rows. The origin scales with the window but the steps are fixed
  // pixels, smaller than the 24-pixel quads, so neighbours overlap. At 640x480, glyph 31 is column
  // 1 of row 1, at about (64.8, 355.6).
  for (int i = 0; i < 300; ++i) {
    quads.push_back({w * 0.07f + static_cast<float>(i % 30) * 20,
                     h * 0.72f + static_cast<float>(i / 30) * 10, 24, 24});
  }
  return quads;
}

void SceneFrames(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const auto quads = SceneQuads(width, height);
  std::string error;
  auto reference = video::GlReferenceScene::Create(static_cast<uint32_t>(width),
                                                   static_cast<uint32_t>(height), &error);
  DGraphics graphics;
  video::PngFrameSink sink;
  graphics.SetFrameSink(&sink);
  // When the reference could not be made, Create is not tried.
  if (!reference || !graphics.Create(nullptr, width, height, 32, 0xF08, -1)) {
    state.SkipWithError(("no OpenGL: " + error + graphics.error.message).c_str());
    return;
  }
  // An alpha of 0xC0, about three quarters, keeps the picture translucent.
  const auto png = Png(256, 256, 0xC0);
  std::string decodeError;
  reference->Upload(*video::PictureDecoder::Decode(png.data(), png.size(), &decodeError));
  (void)graphics.AttachToCurrentThread();
  Texture texture;
  (void)graphics.LoadTextureFromMemory(&texture, png.data(), png.size(), video::Pool::kManaged, 0,
                                       video::Format::kA8R8G8B8);
  // Sized once and never grown, so the sprites keep their addresses after they are attached.
  std::vector<Sprite> sprites(quads.size());
  for (size_t i = 0; i < quads.size(); ++i) {
    (void)graphics.AttachSprite(&sprites[i]);
    sprites[i].SetTexture(0, &texture);
    (void)sprites[i].ResetTexCoords();
    sprites[i].SetSize(quads[i].width, quads[i].height);
    sprites[i].SetPosition(quads[i].x, quads[i].y);
    // Index 4 is the message window in SceneQuads; a quad inserted before it would move the
    // modulate blend to another one.
    sprites[i].SetBlendMode(i == 4 ? kBlendModulate : kBlendTexture);
  }
  constexpr int kFrames = 5;
  auto engineFrames = [&] {
    for (int i = 0; i < kFrames; ++i) {
      (void)graphics.BeginScene();
      for (Sprite& s : sprites) (void)s.Draw(0, Sprite::kKeepAnimation);
      (void)graphics.EndScene();
      (void)graphics.Present(true, Rect());
    }
  };
  auto referenceFrames = [&] {
    for (int i = 0; i < kFrames; ++i) reference->DrawFrame(quads);
  };
  // Each side's context is made current before its batch, outside the timing.
  auto takeEngine = [&] { (void)graphics.AttachToCurrentThread(); };
  // The engine gives up the thread before the reference's context is made current on it.
  auto takeReference = [&] {
    graphics.DetachFromCurrentThread();
    reference->MakeCurrent();
  };
  // Setup needed the engine's context for the texture; letting it go here lets the first round
  // start by taking it, as later ones do.
  graphics.DetachFromCurrentThread();
  // The first frames of each side compile shaders and fill caches.
  SideBySide sides;
  for (int i = 0; i < 4; ++i) sides.Round(engineFrames, referenceFrames, takeEngine, takeReference);
  sides.Restart();
  for (auto _ : state) sides.Round(engineFrames, referenceFrames, takeEngine, takeReference);
  // The last batch may have been the reference's, so the engine's context is taken back before its
  // sprites and texture are destroyed.
  takeEngine();
  // Five frames in a batch of 0.02 s give 250 frames per second.
  state.counters["fps"] = kFrames / sides.EngineSeconds();
  state.counters["reference_fps"] = kFrames / sides.ReferenceSeconds();
  // Frames per second as a share of the reference's (1.0 is as fast as raw OpenGL).
  state.counters["speed_vs_gl"] = sides.Speed();
}
BENCHMARK(SceneFrames)
    ->Args({640, 480})
    ->Args({1280, 1024})
    ->Apply(WithMinimum)
    ->Unit(benchmark::kMillisecond);

void PngLoad1024(benchmark::State& state) {
  const auto png = Png(1024, 1024, 0xFF);
  std::string error;
  // Nothing is drawn here, so a small target is enough to get a context on each side.
  auto reference = video::GlReferenceScene::Create(64, 64, &error);
  DGraphics graphics;
  if (!reference || !graphics.Create(nullptr, 64, 64, 32, 0xF08, -1)) {
    state.SkipWithError("no OpenGL");
    return;
  }
  Texture texture;
  // Each load goes into the same Texture, so replacing the previous picture is part of the
  // measured cost.
  auto engineLoad = [&] {
    (void)graphics.LoadTextureFromMemory(&texture, png.data(), png.size(), video::Pool::kManaged, 0,
                                         video::Format::kA8R8G8B8);
  };
  // The decoded picture is a temporary, so freeing it counts towards the reference's time.
  auto referenceLoad = [&] {
    reference->Upload(*video::PictureDecoder::Decode(png.data(), png.size(), &error));
  };
  auto takeEngine = [&] { (void)graphics.AttachToCurrentThread(); };
  auto takeReference = [&] {
    graphics.DetachFromCurrentThread();
    reference->MakeCurrent();
  };
  graphics.DetachFromCurrentThread();
  SideBySide sides;
  // One round takes the first-load costs out of the figures.
  sides.Round(engineLoad, referenceLoad, takeEngine, takeReference);
  sides.Restart();
  for (auto _ : state) sides.Round(engineLoad, referenceLoad, takeEngine, takeReference);
  takeEngine();
  // A batch is a single load, so its seconds need only the change to milliseconds.
  state.counters["ms_per_load"] = sides.EngineSeconds() * 1e3;
  state.counters["reference_ms"] = sides.ReferenceSeconds() * 1e3;
  state.counters["ratio"] = sides.Cost();
}
BENCHMARK(PngLoad1024)->Apply(WithMinimum)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
