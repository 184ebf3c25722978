// The time from the text statement to the first frame that shows a character of its line, with
// the line's voice loaded and started by the show hook, in both drawing modes, headless: the
// scripts' hooks draw a background under the message window and present each pass, with no
// frame pacing, so what is timed is the engine's own work. Counters: "ms" per line (warm glyph
// atlas, the previous line a second ago), "cold_ms" for the very first line (glyphs rasterised,
// voice file first read), "frame_ms" for one plain scripted frame (the background drawn and
// presented, alternated with the lines) and "of_frame", the line's time over a 60 Hz frame
// (target: below 1).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bench/base/BenchFolder.h"
#include "bench/support/AssembledScript.h"
#include "bench/support/EngineProcess.h"
#include "bench/support/SideBySide.h"
#include "engine/commands/SpriteCommand.h"
#include "engine/commands/SpriteGraphics.h"
#include "engine/media/MediaCommands.h"
#include "engine/media/MediaServices.h"
#include "engine/script/GlobalData.h"
#include "engine/script/Script.h"
#include "engine/script/ScriptMainLoop.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/script/ScriptSource.h"
#include "engine/text/FontCommand.h"
#include "engine/text/TextCommand.h"
#include "engine/text/TextSetting.h"
#include "platform/os/Clock.h"
#include "platform/video/FrameSink.h"
#include "pmx47/base/GameSystem.h"
#include "pmx47/sound/DSound.h"
#include "pmx47/sound/Sound.h"
#include "tools/BmpPictureWriter.h"
#include "tools/HostFiles.h"
#include "tools/SoundFiles.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kWidth = 640, kHeight = 480;
constexpr double kFrameMs = 1000.0 / 60.0;
constexpr const char* kGlobals = "global sprite bg\nglobal font body\nglobal sound voice\n";

// Notes the first presented frame in which the message text drew a character, and ends the
// line there.
class FirstCharacterSink final : public video::FrameSink {
 public:
  void OnFrame(const video::Frame&) override {
    TextSetting& text = TheTextSetting();
    if (shown_ || text.phase != TextPhase::WaitLine || text.layout.drawnIndex == 0) return;
    shown_ = true;
    at_ = Clock::now();
    text.lineDone = true;
  }
  void Arm() { shown_ = false; }
  bool Shown() const { return shown_; }
  Clock::time_point At() const { return at_; }

 private:
  bool shown_ = false;
  Clock::time_point at_;
};

struct MessageScene {
  GameSystem system;
  SpriteGraphics graphics;
  DSound dsound;
  MemoryScriptSource source;
  FirstCharacterSink sink;
  bool ready = false;

  explicit MessageScene(bool gdiMode) {
    const std::string folder = BenchFolder();
    std::vector<uint32_t> bg(static_cast<size_t>(kWidth) * kHeight);
    for (size_t i = 0; i < bg.size(); ++i) bg[i] = 0xFF203060u + static_cast<uint32_t>(i % 97);
    (void)kvr::tools::HostFiles::Write(folder + "/bg.bmp",
                                       kvr::tools::WriteBmpPicture(kWidth, kHeight, bg));
    // Two seconds of voice, as long as a short spoken line.
    std::vector<int16_t> samples(44100);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i * 37 % 4000);
    (void)std::filesystem::create_directories(folder + "/voice");
    (void)kvr::tools::HostFiles::Write(folder + "/voice/0001.wav",
                                       kvr::tools::SoundFiles::Wave16(22050, 1, samples));
    system.dataFolders.picturesFolder = folder;
    system.dataFolders.dataFolder = folder;
    system.dataFolders.programFolder = folder;
    ScriptRuntime& rt = Runtime();
    rt.ResetAll();
    rt.source = &source;
    InitCommandTable();
    if (!graphics.Create(system, gdiMode, kWidth, kHeight, &sink)) {
      std::fprintf(stderr, "no drawing device: %s\n", graphics.error.c_str());
      return;
    }
    if (!dsound.Create(0, DSound::kCreateSoftware)) return;
    system.SetSoundLoader(&dsound);
    TheMedia().system = &system;
    TextSetting& text = TheTextSetting();
    text.ResetForRun();
    text.voices = VoiceSources{&system, folder, {folder + "/voice"}, {""}, 4};
    InstallSpriteCommand(gdiMode);
    InstallMediaCommands();
    InstallTextCommand();
    InstallFontCommand(gdiMode, /*spriteFont2=*/false);
    rt.runningFlag = true;
    GlobalData data;
    std::string error;
    std::vector<uint8_t> globals = AssembledScript(std::string(".globaldata\n") + kGlobals);
    if (!data.Read(globals, rt.globals, error)) return;
    Add("setup.spt",
        "Sprite.Load(bg, \"bg.bmp\")\nFont.Create(body, 24, \"ＭＳ ゴシック\", false, false)\n"
        "Text.SetFontSlot(0, body)\nText.SetTextOrigin(40, 380)\nText.AttachLineVoice(voice)\n"
        "Text.SetTextSpeed(4, 80, 64, 48, 32, 16)\n"
        "Text.SetShowHook(\"show.spt\")\nText.SetWaitHook(\"wait.spt\")\n"
        "Text.SetDrawnHook(\"drawn.spt\")\n");
    Add("show.spt", "if (bool(Text.LoadLineVoice())) {\n  Sound.SoundPlay(voice, false)\n}\n");
    Add("wait.spt", "Sprite.Draw(bg, false, false, false, 0)\n");
    Add("drawn.spt", "Sprite.PresentFrame(true)\n");
    Add("line.spt", "text voice=0 number=1 \"「それでは、始めましょうか。」\"\n");
    Add("frame.spt", "Sprite.Draw(bg, false, false, false, 0)\nSprite.PresentFrame(true)\n");
    (void)RunScriptChain(*rt.scripts.Load("setup.spt"));
    ready = TheTextSetting().fontTable.Get(FontTable::kDefault) != nullptr;
  }
  ~MessageScene() {
    TheTextSetting().ResetForRun();
    Runtime().ResetAll();
    TheMedia() = MediaServices();
    graphics.Release();
    dsound.Release();
  }

  void Add(const std::string& name, const std::string& body) {
    source.files[name] = AssembledScript(kGlobals + body);
  }

  // The script loaded anew, to run from its start.
  static Script& Fresh(const std::string& name) {
    ScriptTable& scripts = Runtime().scripts;
    if (Script* loaded = scripts.Find(name)) scripts.Erase(loaded);
    return *scripts.Load(name);
  }

  // One line from its text statement to its first character on screen; milliseconds.
  double LineMs() {
    // The reader spent a second on the previous line.
    TheTextSetting().layout.lastCharacterTime = os::TickCount() - 1000;
    sink.Arm();
    Script& line = Fresh("line.spt");
    const Clock::time_point start = Clock::now();
    (void)RunScriptChain(line);
    if (!sink.Shown()) return 0.0;
    return std::chrono::duration<double, std::milli>(sink.At() - start).count();
  }

  double FrameMs() {
    Script& frame = Fresh("frame.spt");
    const Clock::time_point start = Clock::now();
    (void)RunScriptChain(frame);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
};

void BM_TextToFirstCharacter(benchmark::State& state) {
  MessageScene scene(state.range(0) != 0);
  state.SetLabel(state.range(0) != 0 ? "GDI" : "Direct3D");
  if (!scene.ready) {
    state.SkipWithError("no drawing or sound device");
    return;
  }
  const double cold = scene.LineMs();
  Sound* voice = TheTextSetting().lineVoice.AttachedSound();
  if (voice == nullptr || !voice->IsPlaying()) {
    state.SkipWithError("the line's voice did not start");
    return;
  }
  (void)scene.FrameMs();
  double lines = 0.0, frames = 0.0;
  int64_t rounds = 0;
  for (auto _ : state) {
    InTurn(
        rounds++, [&] { lines += scene.LineMs(); }, [&] { frames += scene.FrameMs(); });
  }
  const double line = lines / static_cast<double>(rounds);
  state.counters["ms"] = line;
  state.counters["cold_ms"] = cold;
  state.counters["frame_ms"] = frames / static_cast<double>(rounds);
  state.counters["of_frame"] = line / kFrameMs;
}
BENCHMARK(BM_TextToFirstCharacter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A game whose start script shows its background, then its first line. Its first statement
// removes "start.mark", the statement before the text statement removes "text.mark", and the
// drawn hook removes "shown.mark" once the frame of the second pass has been presented: the
// reveal admits the first character after the first pass, so the second pass is the first to
// draw it.
std::filesystem::path MakeFirstLineGame(bool gdi) {
  const std::string globals = "global sprite bg\nglobal font body\nglobal int passes\n";
  const std::filesystem::path root = engine_process::MakeGame("first-line", gdi, globals);
  std::vector<uint32_t> bg(static_cast<size_t>(kWidth) * kHeight);
  for (size_t i = 0; i < bg.size(); ++i) bg[i] = 0xFF203060u + static_cast<uint32_t>(i % 97);
  (void)kvr::tools::HostFiles::Write((root / "bg.bmp").string(),
                                     kvr::tools::WriteBmpPicture(kWidth, kHeight, bg));
  const auto script = [&](const char* name, const std::string& body) {
    engine_process::WriteAssembled(root / name, globals + body);
  };
  script("start.spt",
         "File.RemoveFile(\"start.mark\")\n"
         "Sprite.Load(bg, \"bg.bmp\")\nFont.Create(body, 24, \"ＭＳ ゴシック\", false, false)\n"
         "Text.SetFontSlot(0, body)\nText.SetTextOrigin(40, 380)\n"
         "Text.SetTextSpeed(4, 80, 64, 48, 32, 16)\n"
         "Text.SetWaitHook(\"wait.spt\")\nText.SetDrawnHook(\"drawn.spt\")\n"
         "Sprite.Draw(bg, false, false, false, 0)\nSprite.PresentFrame(true)\n"
         "File.RemoveFile(\"text.mark\")\n"
         "text \"「それでは、始めましょうか。」\"\nreturn\n");
  script("wait.spt", "Sprite.Draw(bg, false, false, false, 0)\n");
  script("drawn.spt",
         "Sprite.PresentFrame(true)\npasses += 1\n"
         "if (passes == 2) {\n  File.RemoveFile(\"shown.mark\")\n  Text.LineDone()\n}\n");
  return root;
}

// The milliseconds from the first statement and from the text statement to the line's first
// character on screen, in a fresh process; when the run did not get there, `failure` says which
// marks were missing, how the engine ended and what it printed.
struct FirstLine {
  double fromStart = 0.0;
  double fromText = 0.0;
  std::string failure;
};
FirstLine FirstLineOfAProcess(const std::filesystem::path& game, bool shaderCache) {
  const std::vector<std::string> marks = {"start.mark", "text.mark", "shown.mark"};
  for (const std::string& mark : marks)
    (void)kvr::tools::HostFiles::Write((game / mark).string(), {});
  const engine_process::MarkRun run = engine_process::RunEngine(game, marks, shaderCache);
  if (run.seen.size() != marks.size()) return {0.0, 0.0, run.Failure(marks)};
  return {(run.seen.at("shown.mark") - run.seen.at("start.mark")) * 1e3,
          (run.seen.at("shown.mark") - run.seen.at("text.mark")) * 1e3,
          {}};
}

// "ms" is timed from the first statement, "from_text_ms" from the text statement. Without the
// shader cache the process runs as on the game's first start on a machine; with it, as on every
// later start (the driver's compiled programs and the font caches are on disk by then).
void BM_FirstLineOfAProcess(benchmark::State& state) {
  const bool gdi = state.range(0) != 0, shaderCache = state.range(1) != 0;
  state.SetLabel(gdi ? "GDI" : "Direct3D");
  const std::filesystem::path game = MakeFirstLineGame(gdi);
  // One untimed run fills the page cache with the libraries, the fonts and the game.
  FirstLine line = FirstLineOfAProcess(game, shaderCache);
  bool ran = line.failure.empty();
  double total = 0.0, fromText = 0.0;
  for (auto _ : state) {
    if (ran) line = FirstLineOfAProcess(game, shaderCache);
    ran = line.failure.empty();
    if (!ran) {
      state.SkipWithError(("the engine did not show the line: " + line.failure).c_str());
      break;
    }
    state.SetIterationTime(line.fromStart / 1e3);
    total += line.fromStart;
    fromText += line.fromText;
  }
  std::error_code ignored;
  std::filesystem::remove_all(game, ignored);
  if (!ran) return;
  const auto n = static_cast<double>(state.iterations());
  state.counters["ms"] = total / n;
  state.counters["from_text_ms"] = fromText / n;
}
BENCHMARK(BM_FirstLineOfAProcess)
    ->ArgNames({"gdi", "shader_cache"})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 1})
    ->UseManualTime()
    ->Iterations(10)
    ->Apply(WithMinimum)
    ->Unit(benchmark::kMillisecond);

}  // namespace
