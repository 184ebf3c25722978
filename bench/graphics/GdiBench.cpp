// Pixel throughput of the GDI mode: every blend type (0-12) into 32-, 24- and 16-bit
// destinations at 640x480, the 32-bit ones also at 1280x1024, 2x stretches and the masked fade.
// Every benchmark times memcpy of the destination's bytes in the same process, the two warmed up
// and alternated; the counter "memcpy_ratio" (blend time / memcpy time) is the figure to compare
// across machines. Short rows: 1,000 sprites of 48x48 drawn from a sheet onto a 640x480 screen,
// against the same blend of one full-screen sprite, both through the sprite's draw; the counter
// "vs_full_rows" is the cost of a pixel in the short rows over one in the full rows.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "bench/support/SideBySide.h"
#include "pmx47/base/DebugOutput.h"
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

// Times `body` against memcpy of `bytes` in alternating rounds; reports megapixels per second of
// `pixels` and the ratio of the two times.
template <typename Body>
void Measure(benchmark::State& state, int64_t pixels, size_t bytes, Body body) {
  std::vector<uint8_t> from(bytes, 1), to(bytes, 2);
  auto copy = [&] {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
  };
  SideBySide sides;
  for (int i = 0; i < 3; ++i) sides.Round(body, copy);
  sides.Restart();
  for (auto _ : state) sides.Round(body, copy);
  state.counters["Mpixel/s"] = static_cast<double>(pixels) / sides.EngineSeconds() / 1e6;
  state.counters["memcpy_ratio"] = sides.Cost();
}

void BM_Blend(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0));
  const int32_t w = static_cast<int32_t>(state.range(1));
  const int32_t h = static_cast<int32_t>(state.range(2));
  const int32_t bits = static_cast<int32_t>(state.range(3));
  const bool stretch = state.range(4) != 0;
  Bitmap source, target;
  if (!source.Create(stretch ? w / 2 : w, stretch ? h / 2 : h, 32) || !target.Create(w, h, bits)) {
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
  // The fade's line of v for each frame is formatted but goes nowhere.
  SetDebugSink([](std::string_view) {});
  const size_t bytes = static_cast<size_t>(w) * h * 4;
  Measure(state, static_cast<int64_t>(w) * h, bytes,
          [&] { benchmark::DoNotOptimize(sprite.Draw(0, GdiSprite::kDrawStill)); });
  SetDebugSink(nullptr);
}

// Short rows: 1,000 sprites of 48x48, each a frame of a four-frame sheet at its own place on a
// 640x480 screen, against one full-screen sprite; same blend type, same kind of pixels.
void BM_SpriteRows(benchmark::State& state) {
  constexpr int32_t kWidth = 640, kHeight = 480, kCell = 48, kSprites = 1000;
  const int type = static_cast<int>(state.range(0));
  GdiGraphics device;
  GdiSprite backBuffer, screen, sheet;
  if (!device.Init(kWidth, kHeight, 60) ||
      !device.CreateSurface(&backBuffer, kWidth, kHeight, 32) ||
      !device.CreateSurface(&screen, kWidth, kHeight, 32) ||
      !device.CreateSurface(&sheet, kCell * 4, kCell, 32)) {
    state.SkipWithError("no memory");
    return;
  }
  device.SetRenderTarget(&backBuffer);
  FillPattern(backBuffer.Image().GetBitmap());
  FillPattern(screen.Image().GetBitmap());
  FillPattern(sheet.Image().GetBitmap());
  for (GdiSprite* s : {&screen, &sheet}) {
    s->blendType = type;
    s->SetColor(ArgbColor(0x80C0C0C0u));
  }
  auto sprites = [&] {
    for (int32_t i = 0; i < kSprites; ++i) {
      const int32_t frame = i % 4;
      sheet.SetSourceRect(Rect(frame * kCell, 0, frame * kCell + kCell, kCell));
      sheet.SetPosition((i * 367) % (kWidth - kCell), (i * 211) % (kHeight - kCell));
      benchmark::DoNotOptimize(sheet.Draw(0, GdiSprite::kDrawStill));
    }
  };
  auto fullScreen = [&] { benchmark::DoNotOptimize(screen.Draw(0, GdiSprite::kDrawStill)); };
  SideBySide sides;
  for (int i = 0; i < 3; ++i) sides.Round(sprites, fullScreen);
  sides.Restart();
  for (auto _ : state) sides.Round(sprites, fullScreen);
  const double spritePixel = sides.EngineSeconds() / (double{kSprites} * kCell * kCell);
  const double screenPixel = sides.ReferenceSeconds() / (double{kWidth} * kHeight);
  state.counters["ns_per_pixel"] = spritePixel * 1e9;
  state.counters["full_row_ns_per_pixel"] = screenPixel * 1e9;
  state.counters["vs_full_rows"] = spritePixel / screenPixel;
}

void BlendSizes(benchmark::internal::Benchmark* b) {
  for (int bits : {32, 24, 16}) {
    for (int type = 0; type <= ImageEffect::kMaxType; ++type) b->Args({type, 640, 480, bits, 0});
  }
  for (int type = 0; type <= ImageEffect::kMaxType; ++type) b->Args({type, 1280, 1024, 32, 0});
  // 2x stretches: type 10 copies and type 2 blends from a half-size source.
  for (int type : {10, 2}) {
    b->Args({type, 640, 480, 32, 1});
    b->Args({type, 1280, 1024, 32, 1});
  }
  b->ArgNames({"type", "w", "h", "bits", "stretch"});
}

}  // namespace

BENCHMARK(BM_Blend)->Apply(BlendSizes)->Apply(WithMinimum)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpriteRows)
    ->ArgName("type")
    ->DenseRange(0, 9)
    ->Apply(WithMinimum)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Fade)
    ->Apply(WithMinimum)
    ->Args({640, 480})
    ->Args({1024, 768})
    ->Args({1280, 1024})
    ->Unit(benchmark::kMillisecond);
