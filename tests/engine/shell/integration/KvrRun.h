#pragma once

// Running the kvr executable from a test and reading the frames it saved.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/text/SkipMap.h"
#include "tests/support/AssembleFile.h"
#include "tests/support/RunProgram.h"
#include "tests/support/SavedFrame.h"
#include "tests/support/TempFolder.h"
#include "tools/HostFiles.h"
#include "tools/StartupFileWriter.h"

namespace kvr_run {

using program::Outcome;
using program::ReadAll;

// Runs kvr with the arguments, its standard output and error kept in the folder; `child` prepares
// the child process (its environment, limits) before the program starts.
inline Outcome RunKvr(const TempFolder& folder, std::vector<std::string> args,
                      const std::function<void()>& child = {}) {
  args.insert(args.begin(),
              (std::filesystem::path(std::getenv("KVR_BINARY_DIR")) / "kvr").string());
  return program::Run(folder.Path(), std::move(args), child);
}

// A game whose start script is `start` (assembler source): its start-up file named after the
// test folder (the title keys the single-instance check), as `adjust` changes it, an empty skip
// map and empty global data.
inline void WriteOneScriptGame(const std::filesystem::path& game, const std::string& title,
                               const std::string& start,
                               const std::function<void(StartupFile&)>& adjust = {}) {
  StartupFile startup;
  startup.scripts = {"", "", "", "", "", "start"};
  startup.gameInfo = {"", title + " " + game.parent_path().filename().string(), ""};
  if (adjust) adjust(startup);
  ASSERT_TRUE(kvr::tools::HostFiles::Write((game / "kvr.agi").string(),
                                           kvr::tools::WriteStartupFile(startup)));
  const std::string skip = SkipMap().Serialize();
  ASSERT_TRUE(kvr::tools::HostFiles::Write((game / "skip.map").string(),
                                           std::vector<uint8_t>(skip.begin(), skip.end())));
  AssembleFile(game / "global.dat", ".globaldata\n");
  AssembleFile(game / "start.spt", start);
}

using savedframe::ReadFrame;
using savedframe::SavedFrame;

}  // namespace kvr_run
