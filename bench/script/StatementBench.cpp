// Statement speed beside the same work in Lua 5.4 (speed_vs_lua: Lua's time over ours, 1.0 is as
// fast as Lua): ArraySort of 2,000 ints in reverse order, a condition scan over 100,000 indices,
// and a call-heavy script whose functions call the next level twice (recursion through distinct
// functions, as script functions cannot call themselves).
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "engine/script/GlobalData.h"
#include "engine/script/Script.h"
#include "engine/script/ScriptMainLoop.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/script/ScriptSource.h"
#include "tools/ScriptImageFile.h"
#include "tools/asm/ScriptAssembler.h"

namespace {

constexpr int kSortCount = 2'000;
constexpr int kScanCount = 100'000;
constexpr int kCallDepth = 15;  // 2^16 - 1 calls

constexpr const char* kGlobals = "global int sorted[2000], data[100000], r\n";

MemoryScriptSource& Source() {
  static MemoryScriptSource source;
  return source;
}

std::vector<uint8_t> Assemble(const std::string& text) {
  kvr::tools::AsmOptions options;
  kvr::tools::AsmError error;
  auto out = kvr::tools::ScriptAssembler::Assemble(text, options, &error);
  if (!out) std::abort();
  return out->isGlobalData ? kvr::tools::ScriptImageFile::Global(out->global)
                           : kvr::tools::ScriptImageFile::Script(out->script, out->debugMode);
}

void Prepare() {
  ScriptRuntime& rt = Runtime();
  rt.ResetAll();
  rt.source = &Source();
  InitCommandTable();
  rt.runningFlag = true;
  std::vector<uint8_t> global = Assemble(std::string(".globaldata\n") + kGlobals);
  GlobalData data;
  std::string error;
  if (!data.Read(global, rt.globals, error)) std::abort();
}

void AddScript(const std::string& name, const std::string& body) {
  Source().files[name] = Assemble(kGlobals + body);
}

int32_t* GlobalInts(const std::string& name) {
  for (auto& v : Runtime().globals.Vars<spt::ValueType::Int>())
    if (v.name == name) return v.storage.data();
  std::abort();
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Runs a Lua chunk that returns a function, then times calls of that function.
class LuaReference {
 public:
  explicit LuaReference(const std::string& chunk) : L_(luaL_newstate()) {
    luaL_openlibs(L_);
    if (luaL_dostring(L_, chunk.c_str()) != LUA_OK) std::abort();
    lua_setglobal(L_, "bench");
  }
  ~LuaReference() { lua_close(L_); }
  double TimeOneCall() {
    lua_getglobal(L_, "bench");
    const auto start = std::chrono::steady_clock::now();
    if (lua_pcall(L_, 0, 1, 0) != LUA_OK) std::abort();
    const double s = Seconds(std::chrono::steady_clock::now() - start);
    lua_pop(L_, 1);
    return s;
  }

 private:
  lua_State* L_;
};

// Times `iterations` runs of a script with `setUp` before each (untimed), and the Lua reference.
template <typename SetUp>
void Compare(benchmark::State& state, Script& script, SetUp&& setUp, LuaReference& lua) {
  double ours = 0;
  for (auto _ : state) {
    state.PauseTiming();
    setUp();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    RunScriptChain(script);
    ours += Seconds(std::chrono::steady_clock::now() - start);
  }
  double theirs = 0;
  for (int64_t k = 0; k < state.iterations(); ++k) theirs += lua.TimeOneCall();
  const double n = static_cast<double>(state.iterations());
  state.counters["ms"] = ours / n * 1e3;
  state.counters["lua_ms"] = theirs / n * 1e3;
  state.counters["speed_vs_lua"] = theirs / ours;
}

void BM_ArraySort2000(benchmark::State& state) {
  Prepare();
  AddScript("sort.spt", "ArraySort(sorted[0], 0, 0x70000, 0, 0, 0, 2000)\n");
  Script* s = Runtime().scripts.Load("sort.spt");
  int32_t* sorted = GlobalInts("sorted");
  LuaReference lua(
      "return function()\n"
      "  local a = {}\n"
      "  for i = 1, " +
      std::to_string(kSortCount) + " do a[i] = " + std::to_string(kSortCount) +
      " - i end\n"
      "  local n = #a\n"
      "  repeat\n"
      "    local swapped = false\n"
      "    for i = 1, n - 1 do\n"
      "      if a[i + 1] < a[i] then a[i], a[i + 1] = a[i + 1], a[i]; swapped = true end\n"
      "    end\n"
      "  until not swapped\n"
      "  return a[1]\n"
      "end\n");
  Compare(
      state, *s,
      [&] {
        for (int i = 0; i < kSortCount; ++i) sorted[i] = kSortCount - 1 - i;
      },
      lua);
  if (sorted[0] != 0 || sorted[kSortCount - 1] != kSortCount - 1) state.SkipWithError("unsorted");
}
BENCHMARK(BM_ArraySort2000)->Unit(benchmark::kMillisecond);

// Counts the elements above 49 of data[i] = i % 100 through a forward-stepping cursor.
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
      "return function()\n"
      "  local n = 0\n"
      "  for i = 1, #data do if data[i] > 49 then n = n + 1 end end\n"
      "  return n\n"
      "end\n");
  Compare(
      state, *s, [] {}, lua);
  if (GlobalInts("r")[0] != kScanCount / 2) state.SkipWithError("wrong count");
}
BENCHMARK(BM_Scan100k)->Unit(benchmark::kMillisecond);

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
      "return function() return f(" +
      std::to_string(kCallDepth) + ") end\n");
  Compare(
      state, *s, [] {}, lua);
  const int32_t calls = (1 << (kCallDepth + 1)) - 1;
  if (GlobalInts("r")[0] != calls) state.SkipWithError("wrong result");
  state.counters["calls/s"] =
      benchmark::Counter(static_cast<double>(calls) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecursiveCalls)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
