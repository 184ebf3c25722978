#pragma once

// Script and global-data sources of the benchmarks, assembled into the bytes of their files.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/ScriptImageFile.h"
#include "tools/asm/ScriptAssembler.h"

// The file image of a script (or, after ".globaldata", global data) source; aborts on a source
// that does not assemble, a mistake in the benchmark itself.
inline std::vector<uint8_t> AssembledScript(const std::string& source) {
  kvr::tools::AsmError error;
  const auto output = kvr::tools::ScriptAssembler::Assemble(source, {}, &error);
  if (!output) {
    std::fprintf(stderr, "bench script: %s\n", error.message.c_str());
    std::abort();
  }
  return output->isGlobalData
             ? kvr::tools::ScriptImageFile::Global(output->global)
             : kvr::tools::ScriptImageFile::Script(output->script, output->debugMode);
}
