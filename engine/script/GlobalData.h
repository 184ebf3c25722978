#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class VariableTable;

// The global data file ("global.dat"): debug mode, the global variable declarations, the
// character names and the scripts to preload.
struct GlobalData {
  int32_t debugMode = 0;
  std::vector<std::string> characterNames;
  std::vector<std::string> preloadScripts;

  // Unscrambles the file in place and reads it; the declarations go into `globals`, which is
  // then reset. False with `error` set when the file is damaged (globals are then left empty).
  [[nodiscard]] bool Read(std::span<uint8_t> file, VariableTable& globals, std::string& error);
  // The files of the preload list: each name with ".spt" appended when it lacks that ending (in
  // any case).
  std::vector<std::string> PreloadFiles() const;
};
