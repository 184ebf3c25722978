// Interpreter loops as whole processes beside the same loops in a Lua 5.4 process: each side is
// started as a child process for two sizes of the loop (kvr-headless on a folder with the
// assembled scripts, kvr-bench-lua on the Lua file), and the difference of the two times over the
// difference of the iterations is one iteration's cost with the start-up taken out. A round runs
// the four processes, in reverse order every other round, and each process counts with its
// shortest time over the rounds. speed_vs_lua: Lua's cost over ours
// (1.0 is as fast as Lua). The loops are those of bench_script's in-process rows.
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bench/script/BenchLoops.h"
#include "bench/support/AssembledScript.h"
#include "bench/support/ChildProcess.h"
#include "bench/support/SideBySide.h"
#include "tools/HostFiles.h"

namespace fs = std::filesystem;

namespace {

bool WriteText(const fs::path& path, const std::string& text) {
  return kvr::tools::HostFiles::Write(path.string(),
                                      std::vector<uint8_t>(text.begin(), text.end()));
}

bool WriteAssembled(const fs::path& path, const std::string& text) {
  return kvr::tools::HostFiles::Write(path.string(), AssembledScript(text));
}

// Seconds from starting `argv` to its end, its output thrown away; 0 when it did not start or
// did not exit with `expectedExit`.
double TimeProcess(const std::vector<std::string>& argv, int expectedExit) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = child_process::Spawn(argv);
  if (child < 0) return 0.0;
  int status = 0;
  waitpid(child, &status, 0);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == expectedExit ? seconds : 0.0;
}

// One size of a loop on both sides: the engine's and Lua's command lines, and the exit code of
// both (the count's low 8 bits).
struct Sized {
  int32_t iterations = 0;
  std::vector<std::string> engine, lua;
  int exitCode = 0;
};

// Writes the loop's scripts into folder/NAME and its Lua chunk into folder/NAME.lua.
bool WriteSized(const fs::path& folder, const std::string& name, const BenchLoop& loop,
                int32_t iterations, Sized& out) {
  const fs::path game = folder / name;
  fs::create_directories(game);
  for (const auto& [file, text] : loop.scripts)
    if (!WriteAssembled(game / file, text)) return false;
  const fs::path lua = folder / (name + ".lua");
  if (!WriteText(lua, loop.lua)) return false;
  out.iterations = iterations;
  out.engine = {KVR_HEADLESS_EXECUTABLE, "--global", "-", game.string(), "start.spt"};
  out.lua = {KVR_BENCH_LUA_EXECUTABLE, lua.string()};
  out.exitCode = iterations & 0xFF;
  return true;
}

// Runs `makeLoop` for `small` and `large` iterations on both sides.
template <typename MakeLoop>
void CompareProcesses(benchmark::State& state, MakeLoop&& makeLoop, int32_t small, int32_t large) {
  const fs::path folder =
      fs::temp_directory_path() / ("kvr-bench-loop-" + std::to_string(std::random_device()()));
  Sized sizes[2];
  if (!WriteSized(folder, "small", makeLoop(small), small, sizes[0]) ||
      !WriteSized(folder, "large", makeLoop(large), large, sizes[1])) {
    fs::remove_all(folder);
    state.SkipWithError("the loops could not be written");
    return;
  }
  // The shortest time of each process over the rounds: a process that a busy machine held up
  // counts no more than once.
  double best[2][2];  // [side][size]: engine, Lua; small, large
  for (auto& side : best) side[0] = side[1] = std::numeric_limits<double>::infinity();
  bool failed = false;
  const auto round = [&](bool reversed) {
    for (int k = 0; k < 4; ++k) {
      const int step = reversed ? 3 - k : k;
      const int side = step / 2, size = step % 2;
      const Sized& s = sizes[size];
      const double seconds = TimeProcess(side == 0 ? s.engine : s.lua, s.exitCode);
      failed = failed || seconds == 0.0;
      best[side][size] = std::min(best[side][size], seconds);
    }
  };
  round(false);  // fills the page cache with the programs and their libraries
  for (auto& side : best) side[0] = side[1] = std::numeric_limits<double>::infinity();
  int64_t rounds = 0;
  for (auto _ : state) round(rounds++ % 2 != 0);
  fs::remove_all(folder);
  if (failed) {
    state.SkipWithError("a process failed or did not do the work");
    return;
  }
  const double iterations = sizes[1].iterations - sizes[0].iterations;
  const double engine = (best[0][1] - best[0][0]) / iterations;
  const double lua = (best[1][1] - best[1][0]) / iterations;
  state.counters["ns/iteration"] = engine * 1e9;
  state.counters["lua_ns/iteration"] = lua * 1e9;
  // What the engine's process costs besides the loop.
  state.counters["startup_ms"] = (best[0][0] - engine * sizes[0].iterations) * 1e3;
  state.counters["speed_vs_lua"] = engine > 0.0 ? lua / engine : 0.0;
}

void BM_CallsWholeProcess(benchmark::State& state) {
  CompareProcesses(state, Calls, 1'000'000, 21'000'100);
}
BENCHMARK(BM_CallsWholeProcess)->Iterations(4)->Apply(WithMinimum)->Unit(benchmark::kMillisecond);

void BM_Subscript2DWholeProcess(benchmark::State& state) {
  CompareProcesses(state, Subscript2D, 1'000'000, 31'000'000);
}
BENCHMARK(BM_Subscript2DWholeProcess)
    ->Iterations(4)
    ->Apply(WithMinimum)
    ->Unit(benchmark::kMillisecond);

}  // namespace
