#pragma once

// The in-process interpreter benchmarks' set-up: scripts assembled from the assembler's language
// into a memory script source, global data declared the same way, and the runtime reset for a
// run on the benchmark's thread.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/script/GlobalData.h"
#include "engine/script/ScriptMainLoop.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/script/ScriptSource.h"
#include "engine/script/statements/CommandStatements.h"
#include "tools/ScriptImageFile.h"
#include "tools/asm/ScriptAssembler.h"

namespace assembled_bench {

inline MemoryScriptSource& Source() {
  static MemoryScriptSource source;
  return source;
}

// The image of `text` (a script, or global data when it starts with ".globaldata").
inline std::vector<uint8_t> Assemble(const std::string& text) {
  kvr::tools::AsmOptions options;
  kvr::tools::AsmError error;
  auto out = kvr::tools::ScriptAssembler::Assemble(text, options, &error);
  if (!out) std::abort();
  return out->isGlobalData ? kvr::tools::ScriptImageFile::Global(out->global)
                           : kvr::tools::ScriptImageFile::Script(out->script, out->debugMode);
}

// A fresh runtime with every command class, reading scripts from Source(); `globals` are the
// global data's declarations ("global int r\n"), none when empty.
inline void Prepare(const std::string& globals = "") {
  ScriptRuntime& rt = Runtime();
  rt.ResetAll();
  rt.source = &Source();
  InitCommandTable();
  rt.runningFlag = true;
  if (globals.empty()) return;
  std::vector<uint8_t> global = Assemble(".globaldata\n" + globals);
  GlobalData data;
  std::string error;
  if (!data.Read(global, rt.globals, error)) std::abort();
}

// Assembles `text` into the script source under `name`.
inline void AddScript(const std::string& name, const std::string& text) {
  Source().files[name] = Assemble(text);
}

inline int32_t* GlobalInts(const std::string& name) {
  for (auto& v : Runtime().globals.Vars<spt::ValueType::Int>())
    if (v.name == name) return v.elements[0];
  std::abort();
}

}  // namespace assembled_bench
