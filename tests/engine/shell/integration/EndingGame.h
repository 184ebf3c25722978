#pragma once

// A game for the tests that end a running kvr with signals: what it leaves in its folder shows
// how far it ran.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/text/SkipMap.h"
#include "tests/support/AssembleFile.h"
#include "tests/support/SignalledChild.h"
#include "tests/support/WaitUntil.h"
#include "tools/HostFiles.h"
#include "tools/StartupFileWriter.h"

namespace endinggame {

// Made by the start script once it runs, and by the end function.
constexpr const char* kRunningFile = "running.txt";
constexpr const char* kEndedFile = "ended.txt";

enum class End { kReturns, kNeverReturns };

inline std::string MarkFile(const char* name) {
  return std::string("file mark\nFile.OpenForWrite(mark, \"") + name +
         "\")\nFile.CloseFile(mark)\n";
}

// The start script marks that it runs, runs `opening` (statements that open a box or a dialog)
// and then waits for ever; the end function marks that it ran and returns, or waits for ever.
// The skip map lists a line, so that shutdown writes it.
inline void Write(const std::filesystem::path& game, End end, const std::string& opening = "") {
  std::filesystem::create_directories(game);
  StartupFile startup;
  startup.scripts = {"", "", "end", "", "", "start"};
  // The title keys the single-instance check: each test folder is a game of its own.
  startup.gameInfo = {"", "Ending " + game.parent_path().filename().string(), ""};
  ASSERT_TRUE(kvr::tools::HostFiles::Write((game / "kvr.agi").string(),
                                           kvr::tools::WriteStartupFile(startup)));
  SkipMap map;
  map.entries.push_back({"start", "start.kvs", {{1, 0}}});
  const std::string skip = map.Serialize();
  ASSERT_TRUE(kvr::tools::HostFiles::Write((game / "skip.map").string(),
                                           std::vector<uint8_t>(skip.begin(), skip.end())));
  AssembleFile(game / "global.dat", ".globaldata\n");
  const std::string waitForEver = "while (true) {\n  Sleep(10)\n}\n";
  AssembleFile(game / "start.spt", MarkFile(kRunningFile) + opening + waitForEver);
  AssembleFile(game / "end.spt",
               MarkFile(kEndedFile) + (end == End::kNeverReturns ? waitForEver : ""));
}

// Until the game's start script runs; false when the engine ended first.
inline bool WaitForRunning(const std::filesystem::path& game, SignalledChild& engine) {
  return WaitUntil(
             [&] { return std::filesystem::exists(game / kRunningFile) || !engine.Running(); }) &&
         engine.Running();
}

// No library of the running engine keeps a handler for the end signals, and every thread keeps
// them blocked for the engine's own reader.
inline void ExpectNoHandlers(const SignalledChild& engine) {
  const uint64_t ends =
      SignalledChild::Bit(SIGTERM) | SignalledChild::Bit(SIGINT) | SignalledChild::Bit(SIGHUP);
  EXPECT_EQ(engine.ProcessMask("SigCgt").value_or(ends) & ends, 0u) << "a handler is installed";
  EXPECT_EQ(engine.ProcessMask("SigIgn").value_or(ends) & ends, 0u) << "a signal is ignored";
  const std::vector<uint64_t> blocked = engine.ThreadMasks("SigBlk");
  EXPECT_FALSE(blocked.empty());
  for (uint64_t mask : blocked) EXPECT_EQ(mask & ends, ends) << "a thread takes the signals";
}

// Shutdown wrote the skip map: it is there again, whole.
inline bool SkipMapWritten(const std::filesystem::path& game) {
  SkipMap map(game.string());
  return map.Load() && map.entries.size() == 1;
}

}  // namespace endinggame
