// Interpreter speed beside the same loops in Lua 5.4, both sides warmed up and alternated
// (speed_vs_lua: Lua's time over ours, 1.0 is as fast as Lua): counting loops in each shape game
// makers write them (the bound a constant or in a variable; until, while and for; a local and a
// global counter), a for loop with a body, a 2-D subscript loop against nested Lua tables, calls of
// a three-parameter function with 100 locals and calls in the other shapes game makers write; the
// command dispatch; and loading a 5 MB image of about 100,000 statements. The same loops run as
// whole processes in bench_script_process.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <functional>
#include <string>

#include "bench/script/AssembledBench.h"
#include "bench/script/BenchLoops.h"
#include "bench/script/LuaReference.h"
#include "bench/support/SideBySide.h"
#include "engine/script/Script.h"
#include "engine/script/ScriptMainLoop.h"
#include "engine/script/ScriptRuntime.h"
#include "tests/engine/script/TestImage.h"

namespace {

using namespace testimage;
using VT = ValueType;
using assembled_bench::Source;

// Runs the loop's start script and its Lua chunk in alternating rounds; `n` iterations a run.
void Compare(benchmark::State& state, const BenchLoop& loop, int32_t n) {
  assembled_bench::Prepare(loop.globals);
  for (const auto& [name, text] : loop.scripts) assembled_bench::AddScript(name, text);
  Script* s = Runtime().scripts.Load("start.spt");
  LuaReference lua("function bench()\n" + loop.lua + "end\n");
  SideBySide sides;
  auto ours = [&] { RunScriptChain(*s); };
  auto theirs = [&] { lua.Run(); };
  sides.Round(ours, theirs);
  sides.Restart();
  for (auto _ : state) sides.Round(ours, theirs);
  state.counters["ns/iteration"] = sides.EngineSeconds() / n * 1e9;
  state.counters["lua_ns/iteration"] = sides.ReferenceSeconds() / n * 1e9;
  state.counters["speed_vs_lua"] = sides.Speed();
  if (Runtime().stateStack.current.resultInt != n || lua.Result() != n)
    state.SkipWithError("wrong count");
}

constexpr int32_t kLoopIterations = 2'000'000;

// Registers the comparison of the loop that `make` makes for kLoopIterations under `name`.
void RegisterLoop(const std::string& name, std::function<BenchLoop()> make) {
  benchmark::RegisterBenchmark(
      name.c_str(), [make](benchmark::State& state) { Compare(state, make(), kLoopIterations); })
      ->Apply(WithMinimum)
      ->Unit(benchmark::kMillisecond);
}

const bool kLoopsRegistered = [] {
  const struct {
    const char* name;
    LoopShape shape;
  } shapes[] = {{"constant", LoopShape::kConstant},
                {"until", LoopShape::kUntil},
                {"while", LoopShape::kWhile},
                {"for", LoopShape::kFor}};
  for (const Counter counter : {Counter::kLocal, Counter::kGlobal}) {
    const std::string where = counter == Counter::kLocal ? "/local" : "/global";
    for (const auto& shape : shapes) {
      RegisterLoop(
          std::string("BM_CountingLoop/") + shape.name + where,
          [shape = shape.shape, counter] { return CountingLoop(shape, counter, kLoopIterations); });
    }
    RegisterLoop("BM_LoopWithBody/for_sum" + where,
                 [counter] { return SummingLoop(counter, kLoopIterations); });
  }
  return true;
}();

void BM_Subscript2D(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  Compare(state, Subscript2D(n), n);
}
BENCHMARK(BM_Subscript2D)->Arg(500'000)->Apply(WithMinimum)->Unit(benchmark::kMillisecond);

void BM_Calls(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  Compare(state, Calls(n), n);
}
BENCHMARK(BM_Calls)->Arg(1'000'000)->Apply(WithMinimum)->Unit(benchmark::kMillisecond);

const bool kCallShapesRegistered = [] {
  const struct {
    const char* name;
    CallShape shape;
  } shapes[] = {{"no_arguments", CallShape::kNoArguments},
                {"one_argument", CallShape::kOneArgument},
                {"three_arguments", CallShape::kThreeArguments},
                {"six_arguments", CallShape::kSixArguments},
                {"string_argument", CallShape::kStringArgument},
                {"result_in_expression", CallShape::kResultInExpression},
                {"nested", CallShape::kNested},
                {"locals_at_work", CallShape::kLocalsAtWork}};
  constexpr int32_t kCalls = 1'000'000;
  for (const auto& shape : shapes) {
    benchmark::RegisterBenchmark((std::string("BM_CallShapes/") + shape.name).c_str(),
                                 [shape = shape.shape](benchmark::State& state) {
                                   Compare(state, CallLoop(shape, kCalls), kCalls);
                                 })
        ->Apply(WithMinimum)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

// Ends a loop body: i += 1; if (i >= n) return, else back to the body's first statement.
void AddLoopEnd(Image& img, int32_t i, int32_t n, int32_t bodyStatements) {
  img.Add(spt::op::Expression, {Local(VT::Int, i), Int(1), O(Op::AddAssign)});
  img.Add(spt::op::If, {Local(VT::Int, i), Int(n), O(Op::GreaterEqual)}, {},
          /*next=*/-1 - bodyStatements);
  img.Add(spt::op::Return);
}

// Statements that the run loop hands to the class-0 command (no inline form): Pass; Abs(k);
// Max(m, k); then the loop end. Measures the command dispatch and argument evaluation.
void BM_CommandStatements(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  assembled_bench::Prepare();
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
  assembled_bench::Prepare();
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
