// The cost of debug mode while the debugger is idle: the same loop run with debug mode on (the
// debugger model installed, running, no breakpoints) and off, in alternating rounds.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/SideBySide.h"
#include "engine/debugger/DebuggerModel.h"
#include "engine/script/Script.h"
#include "engine/script/ScriptDebugger.h"
#include "engine/script/ScriptMainLoop.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/script/ScriptSource.h"
#include "tools/ScriptImageFile.h"
#include "tools/asm/ScriptAssembler.h"

namespace {

// A loop of a few ordinary statements: assignments, arithmetic and the loop test.
std::string LoopSource(int32_t n) {
  return "int i, a, b\n"
         "again:\n"
         "a = i * 3\n"
         "b += a % 7\n"
         "i += 1\n"
         "if (i < " +
         std::to_string(n) +
         ") goto again\n"
         "return\n";
}

Script* Load(MemoryScriptSource& source, const std::string& name, const std::string& text,
             bool debugMode) {
  kvr::tools::AsmOptions options;
  options.fileName = name;
  options.debugMode = debugMode;
  kvr::tools::AsmError error;
  const auto out = kvr::tools::ScriptAssembler::Assemble(text, options, &error);
  if (!out) return nullptr;
  source.files[name] = kvr::tools::ScriptImageFile::Script(out->script, debugMode);
  Runtime().debugMode = debugMode;  // the loader reads the layout of the mode
  return Runtime().scripts.Load(name);
}

void BM_DebugModeIdle(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  ScriptRuntime& rt = Runtime();
  rt.ResetAll();
  MemoryScriptSource source;
  rt.source = &source;
  InitCommandTable();
  rt.runningFlag = true;
  Script* off = Load(source, "off.spt", LoopSource(n), false);
  Script* on = Load(source, "on.spt", LoopSource(n), true);
  if (off == nullptr || on == nullptr) {
    state.SkipWithError("the loop did not load");
    return;
  }
  DebuggerModel model;
  ScriptDebugger* const nullDebugger = rt.debugger;
  auto debugOn = [&] {
    rt.debugMode = true;
    rt.debugStepEnabled = true;
    rt.debugger = &model;
    RunScriptChain(*on);
  };
  auto debugOff = [&] {
    rt.debugMode = false;
    rt.debugger = nullDebugger;
    RunScriptChain(*off);
  };
  SideBySide sides;
  sides.Round(debugOn, debugOff);
  sides.Restart();
  for (auto _ : state) sides.Round(debugOn, debugOff);
  state.counters["ns/iteration_on"] = sides.EngineSeconds() / n * 1e9;
  state.counters["ns/iteration_off"] = sides.ReferenceSeconds() / n * 1e9;
  state.counters["speed_vs_debug_off"] = sides.Speed();
  rt.ResetAll();
}
BENCHMARK(BM_DebugModeIdle)->Arg(1'000'000)->Apply(WithMinimum)->Unit(benchmark::kMillisecond);

}  // namespace
