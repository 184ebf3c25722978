// Pixel throughput of the GDI mode: blend types 0, 2, 3 and 10, a 2x stretch and the masked
// fade, each at 640x480 and 1280x1024. Every blend benchmark also times memcpy of the same bytes
// in the same process; the counter "memcpy_ratio" (blend time / memcpy time) is the figure to
// compare across machines.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "pmx47/graphics/Bitmap.h"
#include "pmx47/graphics/GdiGraphics.h"
#include "pmx47/graphics/GdiImageEffect.h"
#include "pmx47/graphics/GdiSprite.h"
#include "pmx47/graphics/ImageEffect.h"

namespace {

void FillPattern(Bitmap& bitmap) {
  uint32_t seed = 12345;
  for (int32_t y = 0; y < bitmap.Height(); ++y) {
    uint8_t* row = bitmap.Row(y);
    for (int32_t i = 0; i < bitmap.RowBytes(); ++i) {
      seed = seed * 1103515245u + 12345u;
      row[i] = static_cast<uint8_t>(seed >> 16);
    }
  }
}

// Seconds per memcpy of `bytes`, measured over enough copies to be stable.
double MemcpySeconds(size_t bytes) {
  std::vector<uint8_t> from(bytes, 1), to(bytes);
  constexpr int kRounds = 50;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / kRounds;
}

// Runs `body` in the benchmark loop and reports megapixels per second of `pixels` and the ratio
// to a memcpy of `bytes`.
template <typename Body>
void Measure(benchmark::State& state, int64_t pixels, size_t bytes, Body body) {
  const double copy = MemcpySeconds(bytes);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    body();
    benchmark::ClobberMemory();
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const double perIteration = elapsed.count() / static_cast<double>(state.iterations());
  state.counters["Mpixel/s"] = static_cast<double>(pixels) / perIteration / 1e6;
  state.counters["memcpy_ratio"] = perIteration / copy;
}

void BM_Blend(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0));
  const int32_t w = static_cast<int32_t>(state.range(1));
  const int32_t h = static_cast<int32_t>(state.range(2));
  const bool stretch = state.range(3) != 0;
  Bitmap source, target;
  if (!source.Create(stretch ? w / 2 : w, stretch ? h / 2 : h, 32) || !target.Create(w, h, 32)) {
    state.SkipWithError("no memory");
    return;
  }
  FillPattern(source);
  FillPattern(target);
  BitmapLockGuard sourceLock(&source, Rect());
  BitmapLockGuard targetLock(&target, Rect());
  ImageEffect effect;
  effect.destination = &target.GetLock();
  effect.source = &source.GetLock();
  effect.color = ArgbColor(0x80C0C0C0u);
  const size_t bytes = static_cast<size_t>(target.Stride()) * h;
  Measure(state, static_cast<int64_t>(w) * h, bytes,
          [&] { benchmark::DoNotOptimize(effect.Apply(type)); });
}

void BM_Fade(benchmark::State& state) {
  const int32_t w = static_cast<int32_t>(state.range(0));
  const int32_t h = static_cast<int32_t>(state.range(1));
  GdiGraphics device;
  GdiSprite backBuffer, sprite, mask;
  if (!device.Init(w, h, 60) || !device.CreateSurface(&backBuffer, w, h, 32) ||
      !device.CreateSurface(&sprite, w, h, 32) || !device.CreateSurface(&mask, w, h, 32)) {
    state.SkipWithError("no memory");
    return;
  }
  device.SetRenderTarget(&backBuffer);
  FillPattern(sprite.Image().GetBitmap());
  FillPattern(mask.Image().GetBitmap());
  GdiImageEffect fade;
  // A step too small to leave the first half during the run.
  fade.StartStepped(&mask, 1e-9f);
  sprite.SetEffect(&fade);
  const size_t bytes = static_cast<size_t>(w) * h * 4;
  Measure(state, static_cast<int64_t>(w) * h, bytes,
          [&] { benchmark::DoNotOptimize(sprite.Draw(0, GdiSprite::kDrawStill)); });
}

void BlendSizes(benchmark::internal::Benchmark* b) {
  for (int type : {0, 2, 3, 10}) {
    b->Args({type, 640, 480, 0});
    b->Args({type, 1280, 1024, 0});
  }
  // 2x stretches: type 10 copies and type 2 blends from a half-size source.
  for (int type : {10, 2}) {
    b->Args({type, 640, 480, 1});
    b->Args({type, 1280, 1024, 1});
  }
  b->ArgNames({"type", "w", "h", "stretch"});
}

}  // namespace

BENCHMARK(BM_Blend)->Apply(BlendSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Fade)
    ->Args({640, 480})
    ->Args({1024, 768})
    ->Args({1280, 1024})
    ->Unit(benchmark::kMillisecond);
