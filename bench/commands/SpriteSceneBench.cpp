// Frames per second of the demo scene (a 640 by 480 background and an animated sprite, drawn
// and presented every frame) through the sprite statements of an assembled script, in both
// drawing modes, headless. The counter "vs_direct" is the time per frame of the same scene drawn
// by calling the sprite elements directly, divided by the script's: 1.0 means the statements
// cost nothing over the drawing itself.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>

#include "engine/commands/SpriteCommand.h"
#include "engine/commands/SpriteGraphics.h"
#include "engine/commands/SpriteObject.h"
#include "engine/script/Script.h"
#include "engine/script/ScriptMainLoop.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/script/ScriptSource.h"
#include "pmx47/base/GameSystem.h"
#include "tools/BmpPictureWriter.h"
#include "tools/HostFiles.h"
#include "tools/ScriptImageFile.h"
#include "tools/asm/ScriptAssembler.h"

namespace {

constexpr int32_t kFramesPerRun = 50;
constexpr int32_t kWidth = 640, kHeight = 480, kCell = 48;

struct Scene {
  std::filesystem::path folder;
  GameSystem system;
  SpriteGraphics graphics;
  MemoryScriptSource source;

  explicit Scene(bool gdiMode) {
    folder =
        std::filesystem::temp_directory_path() / ("kvr-sprite-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::vector<uint32_t> bg(static_cast<size_t>(kWidth) * kHeight);
    for (size_t i = 0; i < bg.size(); ++i) bg[i] = 0xFF203060u + static_cast<uint32_t>(i % 97);
    std::vector<uint32_t> walker(static_cast<size_t>(kCell) * 4 * kCell, 0x80E04040u);
    (void)kvr::tools::HostFiles::Write((folder / "bg.bmp").string(),
                                       kvr::tools::WriteBmpPicture(kWidth, kHeight, bg));
    (void)kvr::tools::HostFiles::Write(
        (folder / "walker.bmp").string(),
        kvr::tools::WriteBmpPicture(kCell * 4, kCell, walker, kCell, kCell,
                                    kvr::tools::SheetFrames(4, 4, kCell, kCell, 16)));
    system.dataFolders.picturesFolder = folder.string();
    ScriptRuntime& rt = Runtime();
    rt.ResetAll();
    rt.source = &source;
    InitCommandTable();
    if (!graphics.Create(system, gdiMode, kWidth, kHeight, nullptr)) {
      std::fprintf(stderr, "no drawing device: %s\n", graphics.error.c_str());
    }
    InstallSpriteCommand(gdiMode);
    rt.runningFlag = true;
    kvr::tools::AsmOptions options;
    const auto out = kvr::tools::ScriptAssembler::Assemble(
        "sprite bg, walker\nint i\n"
        "Sprite.Load(bg, \"bg.bmp\")\nSprite.Load(walker, \"walker.bmp\")\n"
        "while (i < " +
            std::to_string(kFramesPerRun) +
            ") {\n"
            "  Sprite.Draw(bg, false, false, false, 0)\n"
            "  Sprite.SetPos(walker, 40 + i * 2, 200)\n"
            "  Sprite.Draw(walker, true, false, false, 0)\n"
            "  Sprite.PresentFrame(true)\n"
            "  i += 1\n}\n",
        options, nullptr);
    if (out) source.files["scene.spt"] = kvr::tools::ScriptImageFile::Script(out->script, false);
  }
  ~Scene() {
    Runtime().ResetAll();
    graphics.Release();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  // The same frames drawn by calling the elements directly; seconds per frame.
  double DirectSecondsPerFrame() {
    SpriteObject bg, walker;
    if (!system.LoadTexture(bg.texture, "bg.bmp", 1, 0) && !bg.gdiMode) return 0;
    if (bg.gdiMode) (void)system.LoadGdiImage(bg.gdiSprite, "bg.bmp");
    if (walker.gdiMode) {
      (void)system.LoadGdiImage(walker.gdiSprite, "walker.bmp");
    } else {
      (void)system.LoadTexture(walker.texture, "walker.bmp", 1, 0);
    }
    bg.AttachLoadedImage();
    walker.AttachLoadedImage();
    const auto start = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < kFramesPerRun; ++i) {
      (void)bg.Draw(0, Sprite::kKeepAnimation);
      walker.SetPosition(40 + i * 2, 200);
      (void)walker.Draw(0, Sprite::kAdvanceByTime);
      if (graphics.IsGdi()) {
        (void)graphics.Gdi().Present(false);
      } else {
        (void)graphics.Direct3D().Present(true, Rect());
      }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
           kFramesPerRun;
  }
};

void BM_SpriteScene(benchmark::State& state) {
  Scene scene(state.range(0) != 0);
  // The second run, once the device and caches are warm.
  (void)scene.DirectSecondsPerFrame();
  const double direct = scene.DirectSecondsPerFrame();
  double scripted = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    Script* script = Runtime().scripts.Find("scene.spt");
    if (script != nullptr) Runtime().scripts.Erase(script);
    const auto start = std::chrono::steady_clock::now();
    (void)RunScriptChain(*Runtime().scripts.Load("scene.spt"));
    scripted += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    frames += kFramesPerRun;
  }
  state.SetLabel(state.range(0) != 0 ? "GDI" : "Direct3D");
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  if (frames > 0 && scripted > 0) {
    state.counters["vs_direct"] = direct / (scripted / static_cast<double>(frames));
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
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
