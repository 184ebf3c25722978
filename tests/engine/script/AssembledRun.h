#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/script/ScriptMainLoop.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/script/ScriptSource.h"
#include "tools/ScriptImageFile.h"
#include "tools/asm/ScriptAssembler.h"

// Assembles the source into the script file `name` (lower case, ".spt"), for calls from the
// script that runs; the one loaded before under that name goes. False when it does not
// assemble. For fixtures that link the assembler.
inline bool AssembleScript(MemoryScriptSource& source, const std::string& name,
                           const std::string& text) {
  kvr::tools::AsmOptions options;
  options.fileName = name;
  kvr::tools::AsmError error;
  const auto output = kvr::tools::ScriptAssembler::Assemble(text, options, &error);
  EXPECT_TRUE(output) << error.Format();
  if (!output) return false;
  ScriptRuntime& rt = Runtime();
  if (Script* old = rt.scripts.Find(name)) rt.scripts.Erase(old);
  source.files[name] = kvr::tools::ScriptImageFile::Script(output->script, output->debugMode);
  return true;
}

// Assembles the source as "t.spt", runs it and answers its returned int. Each run assembles a
// new "t.spt"; the one loaded before goes.
inline int32_t RunAssembled(MemoryScriptSource& source, const std::string& text) {
  if (!AssembleScript(source, "t.spt", text)) return -1;
  ScriptRuntime& rt = Runtime();
  RunScriptChain(*rt.scripts.Load("t.spt"));
  return rt.stateStack.current.resultInt;
}
