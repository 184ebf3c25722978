// Start-up of a game up to the first statement of its start script, headless: a small game like
// the demo, and one with 1,000 globals and 50 preloaded scripts. The reference in the same run
// reads the same files from disk and unscrambles them, so the ratio shows what start-up adds to
// plain file access.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>

#include "engine/script/Script.h"
#include "engine/script/ScriptDebugger.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/shell/Engine.h"
#include "platform/ui/NullWindowHost.h"
#include "platform/ui/WindowSystem.h"
#include "pmx47/base/DataScrambler.h"
#include "tools/HostFiles.h"
#include "tools/ScriptImageFile.h"
#include "tools/StartupFileWriter.h"
#include "tools/asm/ScriptAssembler.h"

namespace fs = std::filesystem;
namespace ui = kvr::ui;
using Clock = std::chrono::steady_clock;

namespace {

void WriteAssembled(const fs::path& path, const std::string& source) {
  kvr::tools::AsmError error;
  const auto output = kvr::tools::ScriptAssembler::Assemble(source, {}, &error);
  if (!output) std::abort();
  const auto bytes = output->isGlobalData
                         ? kvr::tools::ScriptImageFile::Global(output->global)
                         : kvr::tools::ScriptImageFile::Script(output->script, output->debugMode);
  if (!kvr::tools::HostFiles::Write(path.string(), bytes)) std::abort();
}

// A game folder; `globals` global ints and `preloaded` scripts named in the global data.
fs::path MakeGame(int globals, int preloaded) {
  const fs::path root = fs::temp_directory_path() / ("kvr-bench-" + std::to_string(globals) + "-" +
                                                     std::to_string(std::random_device()()));
  fs::create_directories(root / "config");
  // Debug mode keeps the window rectangle in the registry store: keep it out of the user's.
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  StartupFile startup;
  startup.scripts = {"", "", "", "", "", "start"};
  startup.settingsFlags.assign(18, true);
  (void)kvr::tools::HostFiles::Write((root / "kvr.agi").string(),
                                     kvr::tools::WriteStartupFile(startup));
  const std::string skip = SkipMap().Serialize();
  (void)kvr::tools::HostFiles::Write((root / "skip.map").string(),
                                     std::vector<uint8_t>(skip.begin(), skip.end()));
  // Debug mode: the statement hook that notes the first statement runs only then.
  std::string global = ".globaldata\n.debugmode 1\n";
  for (int i = 0; i < globals; ++i) global += "global int g" + std::to_string(i) + "\n";
  if (preloaded > 0) {
    global += ".preload ";
    for (int i = 0; i < preloaded; ++i) {
      global += (i ? ", \"" : "\"") + ("s" + std::to_string(i)) + ".spt\"";
      WriteAssembled(root / ("s" + std::to_string(i) + ".spt"),
                     ".debugmode 1\nint a, b\na = 1\nwhile (a < 10) {\n  a += 1\n}\nreturn\n");
    }
    global += "\n";
  }
  WriteAssembled(root / "global.dat", global);
  WriteAssembled(root / "start.spt", ".debugmode 1\nSleep(0)\nreturn\n");
  return root;
}

// Stops the run at the start script's first statement and notes the time.
class FirstStatement : public ScriptDebugger {
 public:
  void OnStatement(Script&) override {
    if (reached) return;
    reached = Clock::now();
    Runtime().runningFlag = false;
  }
  std::optional<Clock::time_point> reached;
};

double StartToFirstStatement(const fs::path& game) {
  ui::NullWindowHost host;
  ui::WindowSystem windows(host);
  ui::WindowSystem::SetCurrent(&windows);
  windows.SetBoxResponder([](const ui::BoxRequest&) { return ui::IDYES; });
  FirstStatement first;
  const auto start = Clock::now();
  {
    Engine::Settings settings;
    settings.gameFolder = game.string();
    settings.lockFolder = game.string();
    Engine engine(windows, settings);
    Runtime().debugger = &first;
    engine.Run();
  }
  ui::WindowSystem::SetCurrent(nullptr);
  // Without the hook (a game that never ran a statement) the whole run counts.
  const auto end = first.reached ? *first.reached : Clock::now();
  return std::chrono::duration<double>(end - start).count();
}

// The reference: every file of the game read from disk, scrambled ones unscrambled.
double ReadGameFiles(const fs::path& game) {
  static const DataScrambler scrambler;
  const auto start = Clock::now();
  for (const auto& entry : fs::directory_iterator(game)) {
    std::vector<uint8_t> bytes;
    if (!kvr::tools::HostFiles::Read(entry.path().string(), &bytes)) continue;
    const auto ext = entry.path().extension();
    if (ext == ".spt" || ext == ".dat") (void)scrambler.UnscrambleImage(bytes.data(), bytes.size());
    benchmark::DoNotOptimize(bytes.data());
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The game folders, removed when the benchmarks end.
struct Games {
  ~Games() {
    for (const auto& [key, path] : folders) fs::remove_all(path);
  }
  std::map<int, fs::path> folders;
};

void Run(benchmark::State& state, int globals, int preloaded) {
  static Games all;
  auto& games = all.folders;
  auto& game = games[globals * 1000 + preloaded];
  if (game.empty()) game = MakeGame(globals, preloaded);
  double startup = 0.0, reference = 0.0;
  for (auto _ : state) {
    const double seconds = StartToFirstStatement(game);
    state.SetIterationTime(seconds);
    startup += seconds;
    reference += ReadGameFiles(game);
  }
  state.counters["vs_file_reads"] = reference > 0.0 ? startup / reference : 0.0;
}

void BM_StartupSmallGame(benchmark::State& state) {
  Run(state, 4, 0);
}
void BM_StartupThousandGlobalsFiftyScripts(benchmark::State& state) {
  Run(state, 1000, 50);
}

}  // namespace

BENCHMARK(BM_StartupSmallGame)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupThousandGlobalsFiftyScripts)->UseManualTime()->Unit(benchmark::kMillisecond);
