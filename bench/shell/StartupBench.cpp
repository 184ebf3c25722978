// Start-up of a game up to the first statement of its start script, headless.
//   Whole process: the kvr executable started as a child process for a small game in GL mode
//   and in GDI mode; the start script's first statement starts a marker program that creates a
//   file, and the time is taken when that file appears (so the figure includes process start,
//   library loading, Qt, the drawing device, the game data and the marker program's own start).
//   The reference, started in turn with it: a floor program that only starts Qt on the offscreen
//   platform (and, in GL mode, makes an EGL context current) and then the same marker program.
//   Peak memory: the demo game played headless for 5 s in its Direct3D mode, against the floor
//   program in GL mode, each a whole process in turn; "llvmpipe_mb" is what the OpenGL driver
//   holds by itself (the floor in GL mode less the floor in GDI mode).
//   Start-up is measured on all the processors this run may use and pinned to one of them (the
//   engine's workers then share the core with its first statement, as on a one-core machine).
//   In process: the engine object alone, for a small game like the demo and for one with 1,000
//   globals and 50 preloaded scripts; the reference in the same run reads the same files from
//   disk and unscrambles them, so the ratio shows what start-up adds to plain file access.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/support/ChildProcess.h"
#include "bench/support/EngineProcess.h"
#include "bench/support/SideBySide.h"
#include "engine/script/Script.h"
#include "engine/script/ScriptDebugger.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/shell/Engine.h"
#include "platform/ui/NullWindowHost.h"
#include "platform/ui/WindowSystem.h"
#include "pmx47/base/DataScrambler.h"
#include "tools/HostFiles.h"

namespace fs = std::filesystem;
namespace ui = kvr::ui;
using Clock = std::chrono::steady_clock;

namespace {

using engine_process::WriteAssembled;

// A game folder; `globals` global ints and `preloaded` scripts named in the global data.
fs::path MakeGame(int globals, int preloaded) {
  // Debug mode: the statement hook that notes the first statement runs only then.
  std::string global = ".debugmode 1\n";
  for (int i = 0; i < globals; ++i) global += "global int g" + std::to_string(i) + "\n";
  if (preloaded > 0) {
    global += ".preload ";
    for (int i = 0; i < preloaded; ++i)
      global += (i ? ", \"s" : "\"s") + std::to_string(i) + ".spt\"";
    global += "\n";
  }
  const fs::path root = engine_process::MakeGame(std::to_string(globals), /*gdi=*/false, global);
  fs::create_directories(root / "config");
  // Debug mode keeps the window rectangle in the registry store: keep it out of the user's.
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  for (int i = 0; i < preloaded; ++i) {
    WriteAssembled(root / ("s" + std::to_string(i) + ".spt"),
                   ".debugmode 1\nint a, b\na = 1\nwhile (a < 10) {\n  a += 1\n}\nreturn\n");
  }
  WriteAssembled(root / "start.spt", ".debugmode 1\nSleep(0)\nreturn\n");
  return root;
}

// Stops the run at the start script's first statement and notes the time.
class FirstStatement : public ScriptDebugger {
 public:
  FirstStatement() { WantHook(kHookEveryStatement, true); }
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

// A game whose start script's first statement runs the program "marker.sh" of its folder, which
// creates the file "marker"; GL or GDI drawing mode.
fs::path MakeMarkerGame(bool gdi) {
  const fs::path root = engine_process::MakeGame("process", gdi, "global int g0, g1, g2, g3\n");
  const std::string marker = "#!/bin/sh\n: > '" + (root / "marker").string() + "'\n";
  (void)kvr::tools::HostFiles::Write((root / "marker.sh").string(),
                                     std::vector<uint8_t>(marker.begin(), marker.end()));
  fs::permissions(root / "marker.sh", fs::perms::owner_all);
  WriteAssembled(root / "start.spt",
                 "RunProgram(\"" + (root / "marker.sh").string() + "\")\nreturn\n");
  return root;
}

// Starts `program` with `arguments` and returns the seconds until the marker file of the game
// folder appears (0 when it never did).
double ProcessToMarker(std::string program, std::vector<std::string> arguments,
                       const fs::path& game, bool shaderCache) {
  fs::remove(game / "marker");
  const auto marks = engine_process::RunToMarks(std::move(program), std::move(arguments), game,
                                                {"marker"}, shaderCache)
                         .seen;
  return marks.count("marker") ? marks.at("marker") : 0.0;
}

// `kvr --headless game` to its first statement.
double EngineToFirstStatement(const fs::path& game, bool shaderCache) {
  fs::remove(game / "marker");
  const auto marks = engine_process::RunEngine(game, {"marker"}, shaderCache).seen;
  return marks.count("marker") ? marks.at("marker") : 0.0;
}

// The floor program to the same marker: Qt offscreen, and an EGL context in the OpenGL mode.
double FloorToMarker(const fs::path& game, bool gdi, bool shaderCache) {
  return ProcessToMarker(KVR_STARTUP_FLOOR_EXECUTABLE,
                         {gdi ? "gdi" : "gl", (game / "marker.sh").string()}, game, shaderCache);
}

// While it lives, this thread and the processes it starts run on one processor only: the one of
// those allowed that this thread ran on last.
class OneCore {
 public:
  OneCore() {
    if (sched_getaffinity(0, sizeof all_, &all_) != 0) return;
    const int now = sched_getcpu();
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(now >= 0 && CPU_ISSET(now, &all_) ? now : FirstAllowed(), &one);
    pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
  }
  ~OneCore() {
    if (pinned_) (void)sched_setaffinity(0, sizeof all_, &all_);
  }
  OneCore(const OneCore&) = delete;
  OneCore& operator=(const OneCore&) = delete;
  bool Pinned() const { return pinned_; }

 private:
  int FirstAllowed() const {
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &all_)) return cpu;
    return 0;
  }
  cpu_set_t all_{};
  bool pinned_ = false;
};

// The engine's whole-process start against the floor's, started in turn (which one goes first
// alternates), after one untimed start of each that fills the page cache; both pinned to one
// processor when `state.range(1)` is 1.
void ProcessStart(benchmark::State& state, bool gdi, bool shaderCache) {
  std::optional<OneCore> pinned;
  if (state.range(1) == 1 && !pinned.emplace().Pinned()) {
    state.SkipWithError("cannot pin the run to one processor");
    return;
  }
  static Games all;
  auto& game = all.folders[gdi ? -2 : -1];
  if (game.empty()) game = MakeMarkerGame(gdi);
  const auto engine = [&] { return EngineToFirstStatement(game, shaderCache); };
  const auto floor = [&] { return FloorToMarker(game, gdi, shaderCache); };
  if (engine() == 0.0 || floor() == 0.0) {
    state.SkipWithError("the engine or the floor program did not reach the marker");
    return;
  }
  double engineSeconds = 0.0, floorSeconds = 0.0;
  int64_t round = 0;
  for (auto _ : state) {
    double first = 0.0, second = 0.0;
    InTurn(
        round++, [&] { first = engine(); }, [&] { second = floor(); });
    if (first == 0.0 || second == 0.0) {
      state.SkipWithError("the engine or the floor program did not reach the marker");
      return;
    }
    state.SetIterationTime(first);
    engineSeconds += first;
    floorSeconds += second;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["ms"] = engineSeconds * 1e3 / n;
  state.counters["floor_ms"] = floorSeconds * 1e3 / n;
  state.counters["vs_floor"] = engineSeconds / floorSeconds;
}

// The demo game run headless in its Direct3D mode for 5 s, against the floor program with an
// EGL context (which starts /bin/true as its marker), in turn; a copy of the demo, since a run
// writes the player's data into its game folder.
void BM_PeakMemoryDemoFiveSeconds(benchmark::State& state) {
  static Games all;
  auto& game = all.folders[-3];
  if (game.empty()) {
    game = fs::temp_directory_path() / ("kvr-bench-demo-" + std::to_string(std::random_device()()));
    fs::copy(KVR_DEMO_GAME, game, fs::copy_options::recursive);
    // The player starts the story at the title and reads on, so that the run holds what a game
    // being played holds (the music, voices, message window and fonts), not the title alone.
    const std::string input = "5 click 320 230\n60 key Return\n120 key Return\n180 key Return\n";
    (void)kvr::tools::HostFiles::Write((game / "input.txt").string(),
                                       std::vector<uint8_t>(input.begin(), input.end()));
  }
  // The peak resident memory of a run to its end, 0 when it did not end well.
  const auto peak = [](std::vector<std::string> argv) {
    const auto usage = child_process::RunToEnd(std::move(argv));
    return usage ? usage->peakBytes : 0.0;
  };
  const auto engine = [&] {
    return peak({KVR_ENGINE_EXECUTABLE, "--headless", game.string(), "--time-limit", "5000",
                 "--input", (game / "input.txt").string()});
  };
  const auto floor = [&] { return peak({KVR_STARTUP_FLOOR_EXECUTABLE, "gl", "/bin/true"}); };
  // What the OpenGL driver (llvmpipe) holds by itself, loaded with a context current: the floor
  // in GL mode less the floor without it.
  const auto floorWithoutGl = [&] {
    return peak({KVR_STARTUP_FLOOR_EXECUTABLE, "gdi", "/bin/true"});
  };
  double engineBytes = 0.0, floorBytes = 0.0, driverBytes = 0.0;
  // Each repetition runs one iteration: the turn is counted across them.
  static int64_t round = 0;
  for (auto _ : state) {
    double engineRun = 0.0, floorRun = 0.0;
    InTurn(
        round++, [&] { engineRun = engine(); }, [&] { floorRun = floor(); });
    const double withoutGl = floorWithoutGl();
    if (engineRun == 0.0 || floorRun == 0.0 || withoutGl == 0.0) {
      state.SkipWithError("the demo or the floor program did not run to its end");
      return;
    }
    engineBytes += engineRun;
    floorBytes += floorRun;
    driverBytes += floorRun - withoutGl;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["mb"] = engineBytes / n / 1e6;
  state.counters["floor_mb"] = floorBytes / n / 1e6;
  state.counters["llvmpipe_mb"] = driverBytes / n / 1e6;
  state.counters["vs_floor"] = engineBytes / floorBytes;
}

void BM_ProcessStartGl(benchmark::State& state) {
  ProcessStart(state, false, state.range(0) != 0);
}
void BM_ProcessStartGdi(benchmark::State& state) {
  ProcessStart(state, true, state.range(0) != 0);
}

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

// cores: 0 all this run may use, 1 pinned to one.
BENCHMARK(BM_ProcessStartGl)
    ->ArgNames({"shader_cache", "cores"})
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->UseManualTime()
    ->Iterations(10)
    ->Apply(WithMinimum)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessStartGdi)
    ->ArgNames({"shader_cache", "cores"})
    ->ArgsProduct({{1}, {0, 1}})
    ->UseManualTime()
    ->Iterations(10)
    ->Apply(WithMinimum)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakMemoryDemoFiveSeconds)
    ->Iterations(1)
    ->Apply(WithMinimum)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_StartupSmallGame)->UseManualTime()->Apply(WithMinimum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupThousandGlobalsFiftyScripts)
    ->UseManualTime()
    ->Apply(WithMinimum)
    ->Unit(benchmark::kMillisecond);
