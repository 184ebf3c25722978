#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tools/HostFiles.h"
#include "tools/ScriptImageFile.h"
#include "tools/asm/ScriptAssembler.h"

// Assembles source into a game file at path: a script image, or the global data when the
// source says ".globaldata". Tests that use it link the assembler (tools_asm).
inline void AssembleFile(const std::filesystem::path& path, const std::string& source) {
  kvr::tools::AsmOptions options;
  options.fileName = path.filename().string();
  kvr::tools::AsmError error;
  const auto output = kvr::tools::ScriptAssembler::Assemble(source, options, &error);
  ASSERT_TRUE(output) << error.Format();
  const auto bytes = output->isGlobalData
                         ? kvr::tools::ScriptImageFile::Global(output->global)
                         : kvr::tools::ScriptImageFile::Script(output->script, output->debugMode);
  ASSERT_TRUE(kvr::tools::HostFiles::Write(path.string(), bytes));
}
