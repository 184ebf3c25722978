#pragma once

// Running the kvr executable from a test and reading the frames it saved.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/text/SkipMap.h"
#include "tests/support/AssembleFile.h"
#include "tests/support/SavedFrame.h"
#include "tests/support/TempFolder.h"
#include "tools/HostFiles.h"
#include "tools/StartupFileWriter.h"

namespace kvr_run {

struct Outcome {
  int status = -1;
  std::string err;
  std::string out;
};

inline std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs kvr with the arguments, its standard output and error kept in the folder; `child` prepares
// the child process (its environment, limits) before the program starts.
inline Outcome RunKvr(const TempFolder& folder, std::vector<std::string> args,
                      const std::function<void()>& child = {}) {
  args.insert(args.begin(),
              (std::filesystem::path(std::getenv("KVR_BINARY_DIR")) / "kvr").string());
  const std::string errFile = folder / "stderr.txt";
  const std::string outFile = folder / "stdout.txt";
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (child) child();
    ::dup2(::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    ::dup2(::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), ReadAll(errFile),
          ReadAll(outFile)};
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
