// Statement speed beside the same work in Lua 5.4 (speed_vs_lua: Lua's time over ours, 1.0 is as
// fast as Lua), built-in statements against Lua's built-ins and interpreted loops against
// interpreted loops, both sides warmed up and alternated: ArraySort of 2,000 ints in reverse
// order against table.sort, a bubble sort written in script against the same loops in Lua, a
// condition scan over 100,000 indices, and a call-heavy script whose functions call the next
// level twice (recursion through distinct functions, as script functions cannot call themselves).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/script/AssembledBench.h"
#include "bench/script/LuaReference.h"
#include "bench/support/SideBySide.h"
#include "engine/script/Script.h"

namespace {

constexpr int kSortCount = 2'000;
constexpr int kBubbleCount = 300;
constexpr int kScanCount = 100'000;
constexpr int kCallDepth = 15;  // 2^16 - 1 calls

constexpr const char* kGlobals = "global int sorted[2000], data[100000], r\n";

using assembled_bench::GlobalInts;

void Prepare() {
  assembled_bench::Prepare(kGlobals);
}

void AddScript(const std::string& name, const std::string& body) {
  assembled_bench::AddScript(name, kGlobals + body);
}

// Runs `script` and the Lua reference in alternating rounds, `setUp` (untimed) before each run
// of the script.
template <typename SetUp>
void Compare(benchmark::State& state, Script& script, SetUp&& setUp, LuaReference& lua) {
  SideBySide sides;
  auto ours = [&] { RunScriptChain(script); };
  auto theirs = [&] { lua.Run(); };
  auto prepareLua = [&] { lua.Prepare(); };
  sides.Round(ours, theirs, setUp, prepareLua);
  sides.Restart();
  for (auto _ : state) sides.Round(ours, theirs, setUp, prepareLua);
  state.counters["ms"] = sides.EngineSeconds() * 1e3;
  state.counters["lua_ms"] = sides.ReferenceSeconds() * 1e3;
  state.counters["speed_vs_lua"] = sides.Speed();
}

// `count` ints in reverse order, in the global array `sorted` and in Lua's table `a`.
std::string LuaReversed(int count) {
  return "local a = {}\n"
         "function prepare()\n"
         "  for i = 1, " +
         std::to_string(count) + " do a[i] = " + std::to_string(count) +
         " - i end\n"
         "end\n";
}

void FillReversed(int count) {
  int32_t* sorted = GlobalInts("sorted");
  for (int i = 0; i < count; ++i) sorted[i] = count - 1 - i;
}

bool Sorted(int count) {
  const int32_t* sorted = GlobalInts("sorted");
  for (int i = 0; i < count; ++i)
    if (sorted[i] != i) return false;
  return true;
}

// The built-in sort statement against Lua's built-in table.sort.
void BM_ArraySort2000(benchmark::State& state) {
  Prepare();
  AddScript("sort.spt", "ArraySort(sorted[0], 0, 0x70000, 0, 0, 0, 2000)\n");
  Script* s = Runtime().scripts.Load("sort.spt");
  LuaReference lua(LuaReversed(kSortCount) + "function bench() table.sort(a) return a[1] end\n");
  Compare(
      state, *s, [] { FillReversed(kSortCount); }, lua);
  if (!Sorted(kSortCount) || lua.Result() != 0) state.SkipWithError("unsorted");
}
BENCHMARK(BM_ArraySort2000)->Apply(WithMinimum)->Unit(benchmark::kMillisecond);

// The same bubble sort interpreted on both sides: nested while loops, subscripts and swaps.
void BM_BubbleSort300(benchmark::State& state) {
  Prepare();
  AddScript("bubble.spt",
            "int i, last, t, swapped\n"
            "last = " +
                std::to_string(kBubbleCount - 1) +
                "\n"
                "swapped = 1\n"
                "while (swapped) {\n"
                "  swapped = 0\n"
                "  i = 0\n"
                "  while (i < last) {\n"
                "    if (sorted[i + 1] < sorted[i]) {\n"
                "      t = sorted[i]\n"
                "      sorted[i] = sorted[i + 1]\n"
                "      sorted[i + 1] = t\n"
                "      swapped = 1\n"
                "    }\n"
                "    i += 1\n"
                "  }\n"
                "}\n");
  Script* s = Runtime().scripts.Load("bubble.spt");
  LuaReference lua(LuaReversed(kBubbleCount) +
                   "function bench()\n"
                   "  local last = #a\n"
                   "  local swapped = true\n"
                   "  while swapped do\n"
                   "    swapped = false\n"
                   "    local i = 1\n"
                   "    while i < last do\n"
                   "      if a[i + 1] < a[i] then\n"
                   "        local t = a[i]\n"
                   "        a[i] = a[i + 1]\n"
                   "        a[i + 1] = t\n"
                   "        swapped = true\n"
                   "      end\n"
                   "      i = i + 1\n"
                   "    end\n"
                   "  end\n"
                   "  return a[1]\n"
                   "end\n");
  Compare(
      state, *s, [] { FillReversed(kBubbleCount); }, lua);
  if (!Sorted(kBubbleCount) || lua.Result() != 0) state.SkipWithError("unsorted");
}
BENCHMARK(BM_BubbleSort300)->Apply(WithMinimum)->Unit(benchmark::kMillisecond);

// Counts the elements above 49 of data[i] = i % 100 through a forward-stepping cursor, against
// the same count in a Lua loop.
void BM_Scan100k(benchmark::State& state) {
  Prepare();
  AddScript("scan.spt",
            "ScanReset(0)\nScanSetResultMode(0, 1)\nScanSetCursor(0, 1, data[0], 1)\n"
            "ScanSetSlot(0, 9, 49)\nScanAddCondition(0, 0, 1, 4, 9)\nScanRun(0, 100000)\n"
            "PushResults\nr = ResultInt\n");
  Script* s = Runtime().scripts.Load("scan.spt");
  int32_t* data = GlobalInts("data");
  for (int i = 0; i < kScanCount; ++i) data[i] = i % 100;
  LuaReference lua(
      "local data = {}\n"
      "for i = 1, " +
      std::to_string(kScanCount) +
      " do data[i] = (i - 1) % 100 end\n"
      "function bench()\n"
      "  local n = 0\n"
      "  for i = 1, #data do if data[i] > 49 then n = n + 1 end end\n"
      "  return n\n"
      "end\n");
  Compare(
      state, *s, [] {}, lua);
  if (GlobalInts("r")[0] != kScanCount / 2 || lua.Result() != kScanCount / 2)
    state.SkipWithError("wrong count");
}
BENCHMARK(BM_Scan100k)->Apply(WithMinimum)->Unit(benchmark::kMillisecond);

// f0 .. f15: each calls the next level twice and returns the sum of both plus one.
void BM_RecursiveCalls(benchmark::State& state) {
  Prepare();
  for (int k = 0; k <= kCallDepth; ++k) {
    std::string body = "param int n\nint x, y\n";
    if (k < kCallDepth) {
      const std::string next = "\"f" + std::to_string(k + 1) + ".spt\"";
      body += "call(" + next + ")(n - 1)\nPushResults\nx = ResultInt\n";
      body += "call(" + next + ")(n - 1)\nPushResults\ny = ResultInt\n";
    }
    body += "return x + y + 1\n";
    AddScript("f" + std::to_string(k) + ".spt", body);
  }
  AddScript("main.spt", "call(\"f0.spt\")(15)\nPushResults\nr = ResultInt\n");
  Script* s = Runtime().scripts.Load("main.spt");
  LuaReference lua(
      "local function f(n) if n > 0 then return f(n - 1) + f(n - 1) + 1 end return 1 end\n"
      "function bench() return f(" +
      std::to_string(kCallDepth) + ") end\n");
  Compare(
      state, *s, [] {}, lua);
  const int32_t calls = (1 << (kCallDepth + 1)) - 1;
  if (GlobalInts("r")[0] != calls || lua.Result() != calls) state.SkipWithError("wrong result");
  state.counters["calls/s"] =
      benchmark::Counter(static_cast<double>(calls) / (state.counters["ms"].value / 1e3),
                         benchmark::Counter::kDefaults);
}
BENCHMARK(BM_RecursiveCalls)->Apply(WithMinimum)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
