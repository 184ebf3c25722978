#pragma once

// A game for the tests that end a running kvr with signals: what it leaves in its folder shows
// how far it ran.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/text/SkipMap.h"
#include "tests/support/AssembleFile.h"
#include "tests/support/SignalledChild.h"
#include "tests/support/WaitUntil.h"
#include "tools/HostFiles.h"
#include "tools/StartupFileWriter.h"

namespace endinggame {

// Made by the start script once it runs, and by the end function as it starts and ends.
constexpr const char* kRunningFile = "running.txt";
constexpr const char* kEndStartedFile = "end-started.txt";
constexpr const char* kEndedFile = "ended.txt";
// What the end function waits for before it writes its records, and where it writes them.
constexpr const char* kGoFile = "go.txt";
constexpr const char* kRecordsFile = "records.dat";
constexpr int kRecords = 10;

enum class End { kReturns, kNeverReturns };

// What the game does.
struct Plan {
  // Statements of the start script that open a box or a dialog before it waits for ever.
  std::string opening = {};
  // The start script returns at once (once it has marked that it runs).
  bool startReturns = false;
  // The end function marks that it started, waits for kGoFile, and writes kRecords records (the
  // Int n, counted from 0) into kRecordsFile with a pause after each, before it marks its end.
  bool endWritesRecords = false;
  // Whether the end function returns once it has marked its end, or waits for ever.
  End end = End::kReturns;
  // Start-up option 1: a runtime error's box offers to go on.
  bool offerToGoOn = false;
  // The start-up file names this pictures folder, which is not there: start-up asks for the
  // game's CD in a box with the buttons Retry and Cancel, and asks again after each retry.
  const char* missingFolder = nullptr;
  // No global data: start-up ends in a runtime error's box.
  bool noGlobalData = false;
};

// Statements that make the file (the script declares `file mark`).
inline std::string MarkFile(const char* name) {
  return std::string("File.OpenForWrite(mark, \"") + name + "\")\nFile.CloseFile(mark)\n";
}

inline std::string EndFunction(const Plan& plan) {
  const std::string waitForEver = "while (true) {\n  Sleep(10)\n}\n";
  std::string source = "file mark, records\nint n\n";
  if (plan.endWritesRecords) {
    source += MarkFile(kEndStartedFile) + "while (!bool(File.FileExists(\"" + kGoFile +
              "\"))) {\n  Sleep(10)\n}\n" + "File.OpenForWrite(records, \"" + kRecordsFile +
              "\")\nwhile (n < " + std::to_string(kRecords) +
              ") {\n  File.WriteData(records, n, 1)\n  Sleep(20)\n  n += 1\n}\n"
              "File.CloseFile(records)\n";
  }
  return source + MarkFile(kEndedFile) + (plan.end == End::kNeverReturns ? waitForEver : "");
}

// The start script marks that it runs, runs the opening and then waits for ever (or returns at
// once); the end function does what the plan says. The skip map lists a line, so that shutdown
// writes it.
inline void Write(const std::filesystem::path& game, const Plan& plan) {
  std::filesystem::create_directories(game);
  StartupFile startup;
  startup.scripts = {"", "", "end", "", "", "start"};
  // The title keys the single-instance check: each test folder is a game of its own.
  startup.gameInfo = {"", "Ending " + game.parent_path().filename().string(), ""};
  if (plan.offerToGoOn) startup.runOptions = {false, true};
  if (plan.missingFolder != nullptr) startup.folders = {"", "", plan.missingFolder};
  ASSERT_TRUE(kvr::tools::HostFiles::Write((game / "kvr.agi").string(),
                                           kvr::tools::WriteStartupFile(startup)));
  SkipMap map;
  map.entries.push_back({"start", "start.kvs", {{1, 0}}});
  const std::string skip = map.Serialize();
  ASSERT_TRUE(kvr::tools::HostFiles::Write((game / "skip.map").string(),
                                           std::vector<uint8_t>(skip.begin(), skip.end())));
  if (!plan.noGlobalData) AssembleFile(game / "global.dat", ".globaldata\n");
  const std::string waitForEver = "while (true) {\n  Sleep(10)\n}\n";
  AssembleFile(game / "start.spt", "file mark\n" + MarkFile(kRunningFile) + plan.opening +
                                       (plan.startReturns ? "return\n" : waitForEver));
  AssembleFile(game / "end.spt", EndFunction(plan));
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

// Dates the skip map long ago, so that a run that writes it again shows (SkipMapWrittenAgain):
// for a run ended before it loaded the map, which then cannot be removed beforehand.
inline void AgeSkipMap(const std::filesystem::path& game) {
  std::filesystem::last_write_time(
      game / "skip.map", std::filesystem::file_time_type::clock::now() - std::chrono::hours(24));
}

// Shutdown wrote the skip map again since AgeSkipMap: it is whole, and new.
inline bool SkipMapWrittenAgain(const std::filesystem::path& game) {
  return SkipMapWritten(game) &&
         std::filesystem::last_write_time(game / "skip.map") >
             std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
}

// Until the end function has started (and waits for kGoFile); false when the engine ended first.
inline bool WaitForTheEndFunction(const std::filesystem::path& game, SignalledChild& engine) {
  return WaitUntil([&] {
           return std::filesystem::exists(game / kEndStartedFile) || !engine.Running();
         }) &&
         engine.Running();
}

// Sends `signal` while the end function waits, and lets it go on to its records once the engine
// has read the signal: the signal comes while the end function runs, whatever the pace. False
// when the engine ended first.
inline bool SignalAndGoOn(const std::filesystem::path& game, SignalledChild& engine, int signal) {
  engine.Signal(signal);
  if (!engine.WaitUntilTaken(signal)) return false;
  std::ofstream(game / kGoFile) << "go";
  return true;
}

// Whether the end function wrote all its records, each in its place.
inline bool RecordsWhole(const std::filesystem::path& game) {
  std::ifstream in(game / kRecordsFile, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A record is 8 bytes: 4 of its own, then the Int, little-endian.
  if (bytes.size() != static_cast<size_t>(kRecords) * 8) return false;
  for (int n = 0; n < kRecords; ++n) {
    if (static_cast<unsigned char>(bytes[static_cast<size_t>(n) * 8 + 4]) != n) return false;
  }
  return true;
}

#ifdef KVR_HOLD_AT_START_PATH
// The environment of a program that stops among its libraries' initialisers, before its main
// function runs (SignalledChild::WaitUntilStopped), until it is sent SIGCONT; `environment`
// added.
inline std::vector<std::string> HeldAtStart(std::vector<std::string> environment = {}) {
  environment.push_back(std::string("LD_PRELOAD=") + KVR_HOLD_AT_START_PATH);
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's runtime is then not the first library loaded, which is no matter here.
  const char* options = std::getenv("ASAN_OPTIONS");
  environment.push_back("ASAN_OPTIONS=" + std::string(options != nullptr ? options : "") +
                        ":verify_asan_link_order=0");
#endif
  return environment;
}
#endif

#ifdef KVR_HOLD_WHILE_LOADING_PATH
// The environment of a program whose engine stops before the system loads any of its libraries
// (SignalledChild::WaitUntilStopped), until it is sent SIGCONT: nothing of the engine's program
// has run then, and only what ran before it can have taken the signals.
inline std::vector<std::string> HeldWhileLoading() {
  return {std::string("LD_AUDIT=") + KVR_HOLD_WHILE_LOADING_PATH};
}
#endif

}  // namespace endinggame
