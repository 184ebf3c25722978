// Interpreter speed: a counting loop beside the same loop in Lua 5.4 (ratio of Lua's time per
// iteration to ours: 1.0 is as fast as Lua), a 2-D subscript loop, calls of a three-parameter
// function with 100 locals, and loading a 5 MB image of about 100,000 statements.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <map>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "engine/script/Script.h"
#include "engine/script/ScriptMainLoop.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/script/ScriptSource.h"
#include "engine/script/statements/CommandStatements.h"
#include "tests/engine/script/TestImage.h"

namespace {

using namespace testimage;
using VT = ValueType;

MemoryScriptSource& Source() {
  static MemoryScriptSource source;
  return source;
}

void Prepare() {
  ScriptRuntime& rt = Runtime();
  rt.ResetAll();
  rt.source = &Source();
  InitCommandTable();
  rt.runningFlag = true;
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Ends a loop body: i += 1; if (i >= n) return, else back to the body's first statement.
void AddLoopEnd(Image& img, int32_t i, int32_t n, int32_t bodyStatements) {
  img.Add(spt::op::Expression, {Local(VT::Int, i), Int(1), O(Op::AddAssign)});
  img.Add(spt::op::If, {Local(VT::Int, i), Int(n), O(Op::GreaterEqual)}, {},
          /*next=*/-1 - bodyStatements);
  img.Add(spt::op::Return);
}

// Two statements an iteration: the loop end alone.
Image CountingLoop(int32_t n) {
  Image img;
  const int32_t i = img.Var(VT::Int, "i");
  img.Add(spt::op::Parameters);
  AddLoopEnd(img, i, n, 0);
  return img;
}

double LuaCountingLoopSeconds(int32_t n) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  const std::string code =
      "local n = " + std::to_string(n) + "\nlocal i = 0\nrepeat i = i + 1 until i >= n\nreturn i";
  auto start = std::chrono::steady_clock::now();
  if (luaL_dostring(L, code.c_str()) != LUA_OK) std::abort();
  const double s = Seconds(std::chrono::steady_clock::now() - start);
  lua_close(L);
  return s;
}

void BM_CountingLoop(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  Prepare();
  Source().files["loop.spt"] = Build(CountingLoop(n));
  Script* s = Runtime().scripts.Load("loop.spt");
  double ours = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    RunScriptChain(*s);
    ours += Seconds(std::chrono::steady_clock::now() - start);
  }
  double lua = 0;
  for (int64_t k = 0; k < state.iterations(); ++k) lua += LuaCountingLoopSeconds(n);
  const double iterations = static_cast<double>(n) * static_cast<double>(state.iterations());
  state.counters["statements/s"] = benchmark::Counter(2 * iterations / ours);
  state.counters["ns/iteration"] = ours / iterations * 1e9;
  state.counters["lua_ns/iteration"] = lua / iterations * 1e9;
  state.counters["speed_vs_lua"] = lua / ours;
}
BENCHMARK(BM_CountingLoop)->Arg(2'000'000)->Unit(benchmark::kMillisecond);

// sum += grid[k & 3][(k >> 2) & 3]; k += 1; if (k >= n) leave else back.
void BM_Subscript2D(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  Prepare();
  Image img;
  const int32_t k = img.Var(VT::Int, "k");
  const int32_t sum = img.Var(VT::Int, "sum");
  const int32_t grid = img.Var(VT::Int, "grid", 16, 0, {4, 1});
  const int32_t f = img.Var(VT::Float, "f");
  img.Add(spt::op::Parameters);
  img.Add(spt::op::Expression,
          {Local(VT::Int, sum), Local(VT::Int, grid, 0), Local(VT::Int, k), Int(3), O(Op::BitAnd),
           O(Op::Subscript), Local(VT::Int, grid, 1), Local(VT::Int, k), Int(2), O(Op::ShiftRight),
           Int(3), O(Op::BitAnd), O(Op::Subscript), O(Op::CombineIndex), O(Op::AddAssign)});
  img.Add(spt::op::Expression, {Local(VT::Float, f), Local(VT::Int, sum), Float(0.5f),
                                O(Op::Multiply), O(Op::AddAssign)});
  AddLoopEnd(img, k, n, 2);
  Source().files["grid.spt"] = Build(img);
  Script* s = Runtime().scripts.Load("grid.spt");
  for (auto _ : state) RunScriptChain(*s);
  state.counters["statements/s"] = benchmark::Counter(
      4.0 * n * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Subscript2D)->Arg(500'000)->Unit(benchmark::kMillisecond);

// One million calls of f(a, b, c) with 100 local ints: main loop Call; i += 1; if (i >= n).
void BM_Calls(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  Prepare();
  Image callee;
  const int32_t a = callee.Var(VT::Int, "a");
  const int32_t b = callee.Var(VT::Int, "b");
  const int32_t c = callee.Var(VT::Int, "c");
  for (int k = 0; k < 100; ++k) callee.Var(VT::Int, "local" + std::to_string(k));
  callee.Add(spt::op::Parameters, {Local(VT::Int, a), Local(VT::Int, b), Local(VT::Int, c)});
  callee.Add(spt::op::Return, {},
             {{Local(VT::Int, a), Local(VT::Int, b), O(Op::Add), Local(VT::Int, c), O(Op::Add)}});
  Source().files["f.spt"] = Build(callee);
  Image main;
  const int32_t i = main.Var(VT::Int, "i");
  main.Add(spt::op::Parameters);
  main.Add(spt::op::Call, {}, {{Str("f.spt")}, {Int(0)}, {Local(VT::Int, i)}, {Int(2)}, {Int(3)}});
  AddLoopEnd(main, i, n, 1);
  Source().files["main.spt"] = Build(main);
  Script* s = Runtime().scripts.Load("main.spt");
  for (auto _ : state) RunScriptChain(*s);
  state.counters["calls/s"] =
      benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Calls)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// Statements that the run loop hands to the class-0 command (no inline form): Pass; Abs(k);
// Max(m, k); then the loop end. Measures the command dispatch and argument evaluation.
void BM_CommandStatements(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  Prepare();
  Image img;
  const int32_t k = img.Var(VT::Int, "k");
  const int32_t m = img.Var(VT::Int, "m");
  img.Add(spt::op::Parameters);
  img.Add(spt::op::Pass);
  img.Add(spt::op::Abs, {}, {{Local(VT::Int, k)}});
  img.Add(spt::op::Max, {}, {{Local(VT::Int, m)}, {Local(VT::Int, k)}});
  AddLoopEnd(img, k, n, 3);
  Source().files["dispatch.spt"] = Build(img);
  Script* s = Runtime().scripts.Load("dispatch.spt");
  for (auto _ : state) RunScriptChain(*s);
  state.counters["statements/s"] = benchmark::Counter(
      5.0 * n * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CommandStatements)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// About 100,000 statements in about 5 MB: most without tokens, every third with an expression.
std::vector<uint8_t> LargeImage() {
  Image img;
  const int32_t x = img.Var(VT::Int, "x");
  img.Var(VT::String, "s");
  img.Add(spt::op::Parameters);
  for (int k = 1; k < 100'000; ++k) {
    if (k % 10 < 7)
      img.Add(spt::op::Pass);
    else
      img.Add(spt::op::Expression, {Local(VT::Int, x), Int(k), O(Op::Assign)});
  }
  return Build(img);
}

void BM_LoadLargeImage(benchmark::State& state) {
  Prepare();
  const std::vector<uint8_t> image = LargeImage();
  size_t heldBytes = 0;
  for (auto _ : state) {
    std::vector<uint8_t> copy = image;
    const size_t before = mallinfo2().uordblks;
    Script s;
    if (!s.LoadImage(copy, Runtime().globals, false)) state.SkipWithError("load failed");
    heldBytes = mallinfo2().uordblks - before;
    benchmark::DoNotOptimize(s.statements.data());
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["image_mb"] = static_cast<double>(image.size()) / (1 << 20);
  state.counters["loaded_mb"] = static_cast<double>(heldBytes) / (1 << 20);
  state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024;
}
BENCHMARK(BM_LoadLargeImage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
