#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvr::tools {

// The contents of a global data file "global.dat" before scrambling.
struct GlobalDataImage {
  int32_t debugMode = 0;
  // The fifteen declaration lists as the assembler encodes them; empty: fifteen empty lists.
  std::vector<uint8_t> declarations;
  std::vector<std::string> characterNames;  // Shift-JIS, at most 259 bytes each
  std::vector<std::string> preloadScripts;
  // The scramble parameters written to the header.
  int32_t bitRow = 3;
  int32_t groupKind = 2;
};

// The scrambled file image; names longer than their 260-byte field are cut to 259 bytes.
std::vector<uint8_t> WriteGlobalData(const GlobalDataImage& image);
// The same image unscrambled (the header bytes zero), for tests of the reader.
std::vector<uint8_t> WriteGlobalDataPlain(const GlobalDataImage& image);

}  // namespace kvr::tools
