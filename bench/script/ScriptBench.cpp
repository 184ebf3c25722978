// Interpreter speed beside the same loops in Lua 5.4, both sides warmed up and alternated
// (speed_vs_lua: Lua's time over ours, 1.0 is as fast as Lua): a counting loop, a 2-D subscript
// loop against nested Lua tables, calls of a three-parameter function with 100 locals; and
// loading a 5 MB image of about 100,000 statements.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <map>
#include <string>

#include "bench/script/LuaReference.h"
#include "bench/support/SideBySide.h"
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

// Runs `script` and the Lua reference in alternating rounds; `iterations` loop iterations a run.
void Compare(benchmark::State& state, Script& script, LuaReference& lua, double iterations) {
  SideBySide sides;
  auto ours = [&] { RunScriptChain(script); };
  auto theirs = [&] { lua.Run(); };
  sides.Round(ours, theirs);
  sides.Restart();
  for (auto _ : state) sides.Round(ours, theirs);
  state.counters["ns/iteration"] = sides.EngineSeconds() / iterations * 1e9;
  state.counters["lua_ns/iteration"] = sides.ReferenceSeconds() / iterations * 1e9;
  state.counters["speed_vs_lua"] = sides.Speed();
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

void BM_CountingLoop(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  Prepare();
  Source().files["loop.spt"] = Build(CountingLoop(n));
  Script* s = Runtime().scripts.Load("loop.spt");
  LuaReference lua("function bench()\n  local n, i = " + std::to_string(n) +
                   ", 0\n  repeat i = i + 1 until i >= n\n  return i\nend\n");
  Compare(state, *s, lua, n);
  if (lua.Result() != n) state.SkipWithError("wrong count");
}
BENCHMARK(BM_CountingLoop)->Arg(2'000'000)->Apply(WithMinimum)->Unit(benchmark::kMillisecond);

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
  LuaReference lua(
      "function bench()\n"
      "  local grid = {}\n"
      "  for r = 1, 4 do grid[r] = {0, 0, 0, 0} end\n"
      "  local k, sum, f = 0, 0, 0.0\n"
      "  repeat\n"
      "    sum = sum + grid[(k & 3) + 1][((k >> 2) & 3) + 1]\n"
      "    f = f + sum * 0.5\n"
      "    k = k + 1\n"
      "  until k >= " +
      std::to_string(n) +
      "\n"
      "  return k\n"
      "end\n");
  Compare(state, *s, lua, n);
}
BENCHMARK(BM_Subscript2D)->Arg(500'000)->Apply(WithMinimum)->Unit(benchmark::kMillisecond);

// One million calls of f(a, b, c) with 100 local ints: main loop Call; i += 1; if (i >= n);
// against a plain Lua function of three arguments called in the same loop.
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
  // A plain Lua function of three arguments: its call has no locals to clear.
  LuaReference lua(
      "local function f(a, b, c) return a + b + c end\n"
      "function bench()\n"
      "  local i = 0\n"
      "  repeat f(i, 2, 3); i = i + 1 until i >= " +
      std::to_string(n) +
      "\n"
      "  return i\n"
      "end\n");
  Compare(state, *s, lua, n);
}
BENCHMARK(BM_Calls)->Arg(1'000'000)->Apply(WithMinimum)->Unit(benchmark::kMillisecond);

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
