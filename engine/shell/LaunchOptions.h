#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the engine's command line asks for:
//   kvr [GAME_FOLDER] [--headless] [--answer ANSWER] [--box RULE]... [--frames N]
//       [--time-limit MS] [--dump-frames DIR] [--input FILE] [--dialog ANSWER]... [--verbose]
//   kvr --help
// The game folder is the program folder of the game (the current folder when not given).
struct LaunchOptions {
  std::string gameFolder = ".";
  bool headless = false;
  // How boxes are answered in a headless run: the rules in order, then the answer word for boxes
  // no rule matches (empty: their default button; see kvr::ui::BoxResponder).
  std::string boxAnswer;
  std::vector<std::string> boxRules;
  int64_t frameLimit = 0;   // 0: no limit
  int64_t timeLimitMs = 0;  // 0: no limit
  std::string frameDumpFolder;
  // A player's input written down (kvr::ui::InputScript), played as the frames are presented.
  std::string inputFile;
  // Answers to the engine's dialogs, in order (see ScriptedDialogs); headless runs cancel the
  // dialogs that have none.
  std::vector<std::string> dialogAnswers;
  // The messages of the libraries below the engine (Qt, the sound drivers) reach standard error
  // only when asked for; the engine's own lines always do.
  bool verbose = false;
  // Print the usage and do nothing else.
  bool help = false;

  // Parses argv (without the program name). False with a message on a bad argument.
  [[nodiscard]] bool Parse(const std::vector<std::string>& args, std::string& why);
  static const char* Usage();
};
