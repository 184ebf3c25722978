#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/script/ScriptRuntime.h"
#include "engine/shell/Engine.h"
#include "engine/text/SkipMap.h"
#include "platform/ui/FramePresenter.h"
#include "platform/ui/WindowSystem.h"
#include "tests/support/WaitUntil.h"
#include "tools/HostFiles.h"
#include "tools/StartupFileWriter.h"

// What the games of the tests on the X display share: the start-up file (by default one whose
// start script is "start") and an empty skip map, a bounded wait on the window thread, and the
// global Int variables the scripts report through.
namespace xvfbgame {

// The command line of `kvr` (built beside the tests) playing a game with its messages on standard
// error, and what it runs with on the test's X display: the toolkit on X, no sound device.
inline std::vector<std::string> VerboseKvr(const std::filesystem::path& game) {
  return {(std::filesystem::path(std::getenv("KVR_BINARY_DIR")) / "kvr").string(), "--verbose",
          game.string()};
}
inline const std::vector<std::string> kKvrOnTheDisplay = {"QT_QPA_PLATFORM=xcb",
                                                          "SDL_AUDIODRIVER=dummy"};

inline void WriteStartupFiles(const std::filesystem::path& root, const std::string& title,
                              StartupFile startup = {}) {
  if (startup.scripts.empty()) startup.scripts = {"", "", "", "", "", "start"};
  startup.gameInfo = {"", title + " " + root.filename().string(), ""};
  ASSERT_TRUE(kvr::tools::HostFiles::Write((root / "kvr.agi").string(),
                                           kvr::tools::WriteStartupFile(startup)));
  const std::string skip = SkipMap().Serialize();
  ASSERT_TRUE(kvr::tools::HostFiles::Write((root / "skip.map").string(),
                                           std::vector<uint8_t>(skip.begin(), skip.end())));
}

// The engine's settings for a game of a test: its folder (where the single-instance lock goes
// too), shown by the presenter, and ended after a minute at the latest.
inline Engine::Settings GameSettings(const std::filesystem::path& root,
                                     kvr::ui::FramePresenter& presenter) {
  Engine::Settings settings;
  settings.gameFolder = root.string();
  settings.lockFolder = root.string();
  settings.presenter = &presenter;
  settings.timeLimitMs = 60000;
  return settings;
}

// Polls a condition that the window thread answers, for at most `limit` (at least once).
inline bool Eventually(kvr::ui::WindowSystem& windows, const std::function<bool()>& test,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  return WaitUntil([&] { return windows.RunOnWindowThread([&] { return test() ? 1 : 0; }) != 0; },
                   limit);
}

// A global Int variable of the game; 0 before the game's globals are made.
inline int32_t GlobalInt(int index) {
  const auto& ints = Runtime().globals.Vars<spt::ValueType::Int>();
  if (static_cast<size_t>(index) >= ints.size()) return 0;
  const auto& elements = ints[static_cast<size_t>(index)].elements;
  return elements.empty() || elements[0] == nullptr ? 0 : *elements[0];
}

// A global int as the game holds it now, asked of the script thread; nothing when the game did
// not answer within `limit`.
inline std::optional<int32_t> GameRead(int index,
                                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  return Runtime().door.Ask<int32_t>([index] { return GlobalInt(index); }, limit);
}

// Sets a global int of the game on the script thread (between two of its statements); false when
// the game did not answer within `limit` or has no such variable.
inline bool GameWrite(int index, int32_t value,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  return Runtime()
             .door
             .Ask<int32_t>(
                 [index, value] {
                   auto& ints = Runtime().globals.Vars<spt::ValueType::Int>();
                   if (static_cast<size_t>(index) >= ints.size()) return 0;
                   auto& elements = ints[static_cast<size_t>(index)].elements;
                   if (elements.empty() || elements[0] == nullptr) return 0;
                   *elements[0] = value;
                   return 1;
                 },
                 limit)
             .value_or(0) == 1;
}

}  // namespace xvfbgame
