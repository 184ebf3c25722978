#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/script/ScriptMainLoop.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/script/ScriptSource.h"
#include "tools/ScriptImageFile.h"
#include "tools/asm/ScriptAssembler.h"

// Assembles the source as "t.spt", runs it and answers its returned int. Each run assembles a
// new "t.spt"; the one loaded before goes. For fixtures that link the assembler.
inline int32_t RunAssembled(MemoryScriptSource& source, const std::string& text) {
  kvr::tools::AsmOptions options;
  options.fileName = "t.kvs";
  kvr::tools::AsmError error;
  const auto output = kvr::tools::ScriptAssembler::Assemble(text, options, &error);
  EXPECT_TRUE(output) << error.Format();
  if (!output) return -1;
  ScriptRuntime& rt = Runtime();
  if (Script* old = rt.scripts.Find("t.spt")) rt.scripts.Erase(old);
  source.files["t.spt"] = kvr::tools::ScriptImageFile::Script(output->script, output->debugMode);
  RunScriptChain(*rt.scripts.Load("t.spt"));
  return rt.stateStack.current.resultInt;
}
