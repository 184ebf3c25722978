// Time per frame of the wave and spin-zoom transitions on the OpenGL device, at 640x480 and
// 1280x1024, against a plain full-screen sprite frame (one textured quad, present) measured in
// the same process. Both sides are warmed up first and then alternate (SideBySide); the counter
// "ratio" (transition frame / plain frame) is the figure to compare across machines.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/SideBySide.h"
#include "platform/video/PngFrameSink.h"
#include "platform/video/PngWriter.h"
#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/Sprite.h"
#include "pmx47/graphics/Texture.h"
#include "pmx47/graphics/cEffect/SpinZoomEffect.h"
#include "pmx47/graphics/cEffect/WaveEffect.h"

namespace {

bool LoadPicture(DGraphics& graphics, Texture* texture, uint32_t w, uint32_t h, uint8_t tint) {
  std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < bgra.size(); i += 4) {
    bgra[i] = static_cast<uint8_t>(i >> 4);
    bgra[i + 1] = tint;
    bgra[i + 2] = static_cast<uint8_t>(i >> 11);
    bgra[i + 3] = 0xFF;
  }
  std::vector<uint8_t> png;
  return video::PngWriter::Encode(w, h, static_cast<int32_t>(w * 4), bgra.data(), true, &png) &&
         graphics.LoadTextureFromMemory(texture, png.data(), png.size(), video::Pool::kManaged, 0,
                                        video::Format::kA8R8G8B8);
}

struct Scene {
  DGraphics graphics;
  video::PngFrameSink sink;
  Texture textures[2];
  Sprite quads[2];

  bool Create(int32_t width, int32_t height) {
    graphics.SetFrameSink(&sink);
    if (!graphics.Create(nullptr, width, height, 32, 0xF08, -1)) return false;
    for (int i = 0; i < 2; ++i) {
      if (!LoadPicture(graphics, &textures[i], static_cast<uint32_t>(width),
                       static_cast<uint32_t>(height), static_cast<uint8_t>(i * 200)) ||
          !graphics.AttachSprite(&quads[i])) {
        return false;
      }
      quads[i].SetTexture(0, &textures[i]);
      (void)quads[i].FitToImage();
      (void)quads[i].ResetTexCoords();
      quads[i].SetPosition(0, 0);
    }
    return true;
  }
  EffectSprite Picture(int i) {
    EffectSprite s;
    s.quad = &quads[i];
    s.texture = &textures[i];
    return s;
  }
  void PlainFrame() {
    if (graphics.BeginScene()) {
      (void)quads[0].Draw(0, Sprite::kKeepAnimation);
      (void)graphics.EndScene();
    }
    (void)graphics.Present(true, Rect());
  }
};

// Runs one whole transition; returns the frames it presented.
using Transition = uint64_t (*)(Scene&);

// Builds the transition between the scene's two pictures, lets `set` give its speeds, and runs
// it to its end.
template <class Effect, class Set>
uint64_t RunTransition(Scene& scene, Set set) {
  Effect effect;
  effect.first = scene.Picture(0);
  effect.second = scene.Picture(1);
  set(effect);
  effect.Setup(scene.graphics);
  const uint64_t before = scene.sink.frames();
  (void)effect.Run();
  return scene.sink.frames() - before;
}

uint64_t RunWave(Scene& scene) {
  return RunTransition<WaveEffect>(scene, [](WaveEffect& e) {
    e.alphaStep = 5;
    e.amplitude = 0.1f;
    e.frameAngleSpeed = 10;
    e.rowAngleSpeed = 2;
  });
}

uint64_t RunSpinZoom(Scene& scene) {
  return RunTransition<SpinZoomEffect>(scene, [](SpinZoomEffect& e) {
    e.zoomStep = 0.5f;
    e.rotationSpeed = 10;
  });
}

void Measure(benchmark::State& state, Transition run) {
  Scene scene;
  if (!scene.Create(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)))) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  (void)scene.graphics.AttachToCurrentThread();
  uint64_t frames = 0;
  auto transition = [&] { frames = run(scene); };
  auto plainFrames = [&] {
    for (uint64_t i = 0; i < frames; ++i) scene.PlainFrame();
  };
  SideBySide sides;
  sides.Round(transition, plainFrames);  // warm-up of both sides
  sides.Restart();
  for (auto _ : state) sides.Round(transition, plainFrames);
  const double perFrame = sides.EngineSeconds() / static_cast<double>(frames);
  state.counters["ms_per_frame"] = perFrame * 1e3;
  state.counters["plain_ms"] = sides.ReferenceSeconds() / static_cast<double>(frames) * 1e3;
  // The same number of frames on both sides: the cost of a transition frame over a plain one.
  state.counters["ratio"] = sides.Cost();
}

void WaveFrames(benchmark::State& state) {
  Measure(state, RunWave);
}
void SpinZoomFrames(benchmark::State& state) {
  Measure(state, RunSpinZoom);
}

BENCHMARK(WaveFrames)
    ->Args({640, 480})
    ->Args({1280, 1024})
    ->Unit(benchmark::kMillisecond)
    ->Apply(WithMinimum);
BENCHMARK(SpinZoomFrames)
    ->Args({640, 480})
    ->Args({1280, 1024})
    ->Unit(benchmark::kMillisecond)
    ->Apply(WithMinimum);

}  // namespace
