#pragma once

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

// A copy of the built demo game (under KVR_BINARY_DIR) in a temporary folder of its own: a run
// writes the player's data into its game folder, and the copy keeps the build's as built. Empty
// when the build has no demo.
inline std::filesystem::path CopyOfTheDemo() {
  namespace fs = std::filesystem;
  const char* binary = std::getenv("KVR_BINARY_DIR");
  if (binary == nullptr) return {};
  const fs::path built = fs::path(binary) / "demo" / "game";
  if (!fs::exists(built / "kvr.agi")) return {};
  const fs::path game =
      fs::temp_directory_path() / ("kvr-demo-game-" + std::to_string(std::random_device()()));
  fs::copy(built, game, fs::copy_options::recursive);
  return game;
}
