#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the engine's command line asks for:
//   kvr [GAME_FOLDER] [--headless] [--answer yes|no|ok|cancel] [--frames N] [--time-limit MS]
//       [--dump-frames DIR]
// The game folder is the program folder of the game (the current folder when not given).
struct LaunchOptions {
  std::string gameFolder = ".";
  bool headless = false;
  // How boxes are answered in a headless run: "yes", "no", "ok" or "cancel".
  std::string boxAnswer = "yes";
  int64_t frameLimit = 0;   // 0: no limit
  int64_t timeLimitMs = 0;  // 0: no limit
  std::string frameDumpFolder;

  // Parses argv (without the program name). False with a message on a bad argument.
  [[nodiscard]] bool Parse(const std::vector<std::string>& args, std::string& why);
  static const char* Usage();
};
