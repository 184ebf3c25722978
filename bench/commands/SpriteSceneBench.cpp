// Frames of a sprite scene through the sprite statements of an assembled script, in both drawing
// modes, headless, on one core: a 640 by 480 background and 1,000 animated 48 by 48 sprites
// (each at its own place, showing its own frame of a four-frame sheet, all moving every frame),
// drawn and presented every frame. Each mode is timed beside a reference doing the same work in
// the same run, both warmed up and alternated:
//   Direct3D mode: a minimal OpenGL program (the same kind of context and back buffer, the same
//     pictures in textures of the same sizes, one draw call a quad, the frame read back) drawing
//     the same quads; "speed_vs_gl" is its time over the engine's (1.0: as fast as raw OpenGL).
//   GDI mode: memcpy of the same bytes (the background, every row of every sprite into its place,
//     the presented frame); "vs_memcpy" is the engine's time over memcpy's.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bench/base/BenchFolder.h"
#include "bench/support/AssembledScript.h"
#include "bench/support/SideBySide.h"
#include "engine/commands/SpriteCommand.h"
#include "engine/commands/SpriteGraphics.h"
#include "engine/script/GlobalData.h"
#include "engine/script/Script.h"
#include "engine/script/ScriptMainLoop.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/script/ScriptSource.h"
#include "platform/video/FrameSink.h"
#include "platform/video/GlReferenceScene.h"
#include "platform/video/PictureDecoder.h"
#include "platform/video/TextureLoader.h"
#include "pmx47/base/GameSystem.h"
#include "tools/BmpPictureWriter.h"
#include "tools/HostFiles.h"
#include "tools/ScriptImageFile.h"
#include "tools/asm/ScriptAssembler.h"

namespace {

constexpr int32_t kWidth = 640, kHeight = 480, kCell = 48, kSheetFrames = 4;
constexpr int32_t kSprites = 1000, kFramesPerBatch = 5;

// Where sprite i is and which frame it shows in frame f; the script computes the same.
struct Placement {
  int32_t x, y, frame;
};
Placement Place(int32_t i, int32_t f) {
  return {(i * 367 + f * 3) % (kWidth - kCell), (i * 211 + f * 2) % (kHeight - kCell),
          (i + f) % kSheetFrames};
}

constexpr const char* kGlobals = "global sprite bg, walker\n";

// One batch of frames; the pictures are loaded once beforehand.
std::string FramesScript() {
  const auto n = [](int32_t v) { return std::to_string(v); };
  return std::string(kGlobals) + "int i, f\n" + "while (f < " + n(kFramesPerBatch) +
         ") {\n"
         "  Sprite.Draw(bg, false, false, false, 0)\n"
         "  i = 0\n"
         "  while (i < " +
         n(kSprites) +
         ") {\n"
         "    Sprite.SetPos(walker, (i * 367 + f * 3) % " +
         n(kWidth - kCell) + ", (i * 211 + f * 2) % " + n(kHeight - kCell) +
         ")\n"
         "    Sprite.Draw(walker, true, false, true, (i + f) % " +
         n(kSheetFrames) +
         ")\n"
         "    i += 1\n"
         "  }\n"
         "  Sprite.PresentFrame(false)\n"
         "  f += 1\n"
         "}\n";
}

// The background: opaque, a pattern that is not one colour.
std::vector<uint32_t> Background() {
  std::vector<uint32_t> bg(static_cast<size_t>(kWidth) * kHeight);
  for (size_t i = 0; i < bg.size(); ++i) bg[i] = 0xFF203060u + static_cast<uint32_t>(i % 97);
  return bg;
}

// The sheet of four 48 by 48 frames side by side, each a disc as a game's sprite is: opaque
// inside, a half-transparent rim, transparent corners.
std::vector<uint32_t> WalkerSheet() {
  std::vector<uint32_t> sheet(static_cast<size_t>(kCell) * kSheetFrames * kCell);
  for (int32_t y = 0; y < kCell; ++y) {
    for (int32_t x = 0; x < kCell * kSheetFrames; ++x) {
      const int32_t dx = x % kCell - kCell / 2, dy = y - kCell / 2 - x / kCell;
      const int32_t d2 = dx * dx + dy * dy, r = kCell / 2 - 2;
      const uint32_t alpha = d2 < (r - 2) * (r - 2) ? 0xFFu : d2 < r * r ? 0x80u : 0u;
      sheet[static_cast<size_t>(y) * kCell * kSheetFrames + x] =
          alpha << 24 | static_cast<uint32_t>(0xE04000 + x * 5 + y * 0x0300);
    }
  }
  return sheet;
}

// Takes each frame as the window's presenter would, without copying it.
class CountingSink final : public video::FrameSink {
 public:
  void OnFrame(const video::Frame& frame) override {
    ++frames;
    benchmark::DoNotOptimize(frame.pixels[0]);
  }
  int64_t frames = 0;
};

// Runs the calling thread (and the threads it starts, such as the GL driver's) on the processor
// it is on, until destroyed.
class OneCore {
 public:
  OneCore() {
    (void)sched_getaffinity(0, sizeof saved_, &saved_);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(std::max(sched_getcpu(), 0), &one);
    (void)sched_setaffinity(0, sizeof one, &one);
  }
  ~OneCore() { (void)sched_setaffinity(0, sizeof saved_, &saved_); }

 private:
  cpu_set_t saved_;
};

struct Scene {
  GameSystem system;
  SpriteGraphics graphics;
  MemoryScriptSource source;
  CountingSink sink;
  bool ready = false;

  explicit Scene(bool gdiMode) {
    const std::string folder = BenchFolder();
    (void)kvr::tools::HostFiles::Write(folder + "/bg.bmp",
                                       kvr::tools::WriteBmpPicture(kWidth, kHeight, Background()));
    (void)kvr::tools::HostFiles::Write(
        folder + "/walker.bmp",
        kvr::tools::WriteBmpPicture(
            kCell * kSheetFrames, kCell, WalkerSheet(), kCell, kCell,
            kvr::tools::SheetFrames(kSheetFrames, kSheetFrames, kCell, kCell, 16)));
    system.dataFolders.picturesFolder = folder;
    ScriptRuntime& rt = Runtime();
    rt.ResetAll();
    rt.source = &source;
    InitCommandTable();
    if (!graphics.Create(system, gdiMode, kWidth, kHeight, &sink)) {
      std::fprintf(stderr, "no drawing device: %s\n", graphics.error.c_str());
      return;
    }
    InstallSpriteCommand(gdiMode);
    rt.runningFlag = true;
    GlobalData data;
    std::string error;
    std::vector<uint8_t> globals = AssembledScript(std::string(".globaldata\n") + kGlobals);
    if (!data.Read(globals, rt.globals, error)) return;
    source.files["setup.spt"] = AssembledScript(std::string(kGlobals) +
                                                "Sprite.Load(bg, \"bg.bmp\")\n"
                                                "Sprite.Load(walker, \"walker.bmp\")\n");
    source.files["frames.spt"] = AssembledScript(FramesScript());
    (void)RunScriptChain(*rt.scripts.Load("setup.spt"));
    ready = true;
  }
  ~Scene() {
    Runtime().ResetAll();
    graphics.Release();
  }

  // One batch of frames through the script, loaded anew to run from its start.
  void Frames() {
    ScriptTable& scripts = Runtime().scripts;
    if (Script* loaded = scripts.Find("frames.spt")) scripts.Erase(loaded);
    (void)RunScriptChain(*scripts.Load("frames.spt"));
  }
};

// The smallest power of two at least n, as the device sizes its textures.
uint32_t Pow2(uint32_t n) {
  return video::TextureLoader::NextPowerOfTwo(n);
}

// The picture in the top-left corner of a texture-sized one, as the engine's texture holds it.
video::Picture TexturePicture(const std::vector<uint32_t>& argb, uint32_t width, uint32_t height) {
  video::Picture picture;
  picture.width = Pow2(width);
  picture.height = Pow2(height);
  picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height * 4, 0);
  for (uint32_t y = 0; y < height; ++y) {
    std::memcpy(&picture.pixels[static_cast<size_t>(y) * picture.width * 4], &argb[y * width],
                static_cast<size_t>(width) * 4);
  }
  return picture;
}

// The quads of frame f: the background, then every sprite.
std::vector<video::GlReferenceScene::Quad> FrameQuads(int32_t f) {
  std::vector<video::GlReferenceScene::Quad> quads;
  const float bgU = static_cast<float>(kWidth) / static_cast<float>(Pow2(kWidth));
  const float bgV = static_cast<float>(kHeight) / static_cast<float>(Pow2(kHeight));
  quads.push_back({0, 0, kWidth, kHeight, 0, 0, bgU, bgV, 0});
  const float sheetWidth = static_cast<float>(Pow2(kCell * kSheetFrames));
  const float v1 = static_cast<float>(kCell) / static_cast<float>(Pow2(kCell));
  for (int32_t i = 0; i < kSprites; ++i) {
    const Placement p = Place(i, f);
    const float u0 = static_cast<float>(p.frame * kCell) / sheetWidth;
    quads.push_back({static_cast<float>(p.x), static_cast<float>(p.y), kCell, kCell, u0, 0,
                     u0 + static_cast<float>(kCell) / sheetWidth, v1, 1});
  }
  return quads;
}

void Direct3DScene(benchmark::State& state, Scene& scene) {
  std::string error;
  auto reference = video::GlReferenceScene::Create(kWidth, kHeight, &error);
  if (!reference) {
    state.SkipWithError(("no OpenGL: " + error).c_str());
    return;
  }
  (void)reference->Upload(TexturePicture(Background(), kWidth, kHeight));
  (void)reference->Upload(TexturePicture(WalkerSheet(), kCell * kSheetFrames, kCell));
  std::vector<std::vector<video::GlReferenceScene::Quad>> frames;
  for (int32_t f = 0; f < kFramesPerBatch; ++f) frames.push_back(FrameQuads(f));
  auto referenceFrames = [&] {
    for (const auto& quads : frames) reference->DrawFrame(quads);
  };
  auto engineFrames = [&] { scene.Frames(); };
  // Each side's context is made current before its batch, outside the timing.
  auto takeEngine = [&] { (void)scene.graphics.AttachDrawingThread(); };
  auto takeReference = [&] {
    scene.graphics.DetachDrawingThread();
    reference->MakeCurrent();
  };
  scene.graphics.DetachDrawingThread();
  SideBySide sides;
  for (int i = 0; i < 2; ++i) sides.Round(engineFrames, referenceFrames, takeEngine, takeReference);
  sides.Restart();
  for (auto _ : state) sides.Round(engineFrames, referenceFrames, takeEngine, takeReference);
  takeEngine();
  state.counters["fps"] = kFramesPerBatch / sides.EngineSeconds();
  state.counters["reference_fps"] = kFramesPerBatch / sides.ReferenceSeconds();
  state.counters["speed_vs_gl"] = sides.Speed();
}

void GdiScene(benchmark::State& state, Scene& scene) {
  const std::vector<uint32_t> bg = Background(), sheet = WalkerSheet();
  std::vector<uint32_t> target(bg.size()), presented(bg.size());
  const size_t rowBytes = static_cast<size_t>(kCell) * 4;
  auto referenceFrames = [&] {
    for (int32_t f = 0; f < kFramesPerBatch; ++f) {
      std::memcpy(target.data(), bg.data(), bg.size() * 4);
      for (int32_t i = 0; i < kSprites; ++i) {
        const Placement p = Place(i, f);
        for (int32_t y = 0; y < kCell; ++y) {
          std::memcpy(&target[static_cast<size_t>(p.y + y) * kWidth + p.x],
                      &sheet[static_cast<size_t>(y) * kCell * kSheetFrames + p.frame * kCell],
                      rowBytes);
        }
      }
      std::memcpy(presented.data(), target.data(), target.size() * 4);
      benchmark::DoNotOptimize(presented.data());
    }
  };
  auto engineFrames = [&] { scene.Frames(); };
  SideBySide sides;
  for (int i = 0; i < 2; ++i) sides.Round(engineFrames, referenceFrames);
  sides.Restart();
  for (auto _ : state) sides.Round(engineFrames, referenceFrames);
  state.counters["fps"] = kFramesPerBatch / sides.EngineSeconds();
  state.counters["reference_fps"] = kFramesPerBatch / sides.ReferenceSeconds();
  state.counters["vs_memcpy"] = sides.Cost();
}

void BM_SpriteScene(benchmark::State& state) {
  const bool gdiMode = state.range(0) != 0;
  state.SetLabel(gdiMode ? "GDI" : "Direct3D");
  // Before any drawing device exists, so that the GL driver's threads share the core too.
  OneCore core;
  Scene scene(gdiMode);
  if (!scene.ready) {
    state.SkipWithError("no drawing device or no script");
    return;
  }
  if (gdiMode) {
    GdiScene(state, scene);
  } else {
    Direct3DScene(state, scene);
  }
  // Every frame of every batch reached the presenter.
  if (scene.sink.frames % kFramesPerBatch != 0 || scene.sink.frames == 0) {
    state.SkipWithError("frames went missing");
  }
}

// Cheap sprite statements (position set and read back) in a loop: the cost of the class-1
// dispatch and its argument binding rather than of drawing.
void BM_SpriteStatements(benchmark::State& state) {
  Scene scene(/*gdiMode=*/false);
  kvr::tools::AsmOptions options;
  const auto out = kvr::tools::ScriptAssembler::Assemble(
      "sprite s\nint i, x, y\nwhile (i < 100000) {\n  Sprite.SetPos(s, i, 2)\n"
      "  Sprite.GetPosition(s, x, y)\n  Sprite.SetCenter(s, x, y)\n  i += 1\n}\n",
      options, nullptr);
  if (!out) {
    state.SkipWithError("assembly failed");
    return;
  }
  scene.source.files["calls.spt"] = kvr::tools::ScriptImageFile::Script(out->script, false);
  Script* script = Runtime().scripts.Load("calls.spt");
  for (auto _ : state) (void)RunScriptChain(*script);
  state.counters["statements/s"] = benchmark::Counter(
      3.0 * 100000 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SpriteStatements)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_SpriteScene)
    ->ArgName("gdi")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(6)
    ->Apply(WithMinimum)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
