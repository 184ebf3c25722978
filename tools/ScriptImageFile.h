#pragma once

// Whole ".spt" and "global.dat" files: the scramble header plus the scrambled body, optionally
// packed in a "ZLC3" container; and the way back for the disassembler.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/script/ImageRecordReader.h"
#include "tools/GlobalDataWriter.h"
#include "tools/ScriptImage.h"

namespace kvr::tools {

struct ScrambleSettings {
  int32_t row = 3;   // bit row 0-7
  int32_t kind = 2;  // byte groups: 0 pairs, 1 fours, 2 eights, other values no shuffle
  bool zlc3 = false;
};

class ScriptImageFile {
 public:
  // Header and scrambled body; empty when the row is outside 0-7.
  [[nodiscard]] static std::vector<uint8_t> Scramble(const std::vector<uint8_t>& body,
                                                     const ScrambleSettings& settings);
  [[nodiscard]] static std::vector<uint8_t> Script(const ScriptImage& image, bool debugMode,
                                                   const ScrambleSettings& settings = {});
  // "global.dat", through the global data file writer.
  [[nodiscard]] static std::vector<uint8_t> Global(const GlobalData& data,
                                                   const ScrambleSettings& settings = {});
  [[nodiscard]] static GlobalDataImage GlobalImage(const GlobalData& data);
  // The body of a file (unpacked when it is a "ZLC3" container, then unscrambled).
  [[nodiscard]] static std::optional<std::vector<uint8_t>> Body(const std::vector<uint8_t>& file,
                                                                std::string* error);

  // A whole ".spt" file read back, in the statement layout of the game's DebugMode (which the
  // file does not record: debugMode -1 tries the layout without statement texts, then the one
  // with them). Null, with why, when no layout reads.
  struct ReadScript {
    ScriptImage image;
    bool debugMode = false;
  };
  [[nodiscard]] static std::optional<ReadScript> ReadScriptFile(const std::vector<uint8_t>& file,
                                                                ImageRecordReader::Mode mode,
                                                                int debugMode, std::string* error);
  // The same from a file's body (see Body).
  [[nodiscard]] static std::optional<ReadScript> ReadScriptBody(const std::vector<uint8_t>& body,
                                                                ImageRecordReader::Mode mode,
                                                                int debugMode, std::string* error);
};

}  // namespace kvr::tools
