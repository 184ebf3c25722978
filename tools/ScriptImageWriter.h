#pragma once

// Serialises a ScriptImage or GlobalData into the body bytes of its file (everything after the
// 4-byte scramble header), exactly as the engine's loaders read them.

#include <cstdint>
#include <vector>

#include "tools/ByteWriter.h"
#include "tools/ScriptImage.h"

namespace kvr::tools {

class ScriptImageWriter {
 public:
  // The fifteen declaration lists (script locals or the globals of "global.dat").
  static void WriteDeclarationLists(ByteWriter& out, const DeclarationLists& lists);
  static void WriteToken(ByteWriter& out, const ImageToken& token);
  static void WriteTextLine(ByteWriter& out, const TextLineData& line);
  static void WriteStatement(ByteWriter& out, const ImageStatement& statement, bool debugMode);

  // Body of a ".spt" image. debugMode must match the game's global DebugMode: it decides
  // whether every statement carries its 32-byte text.
  [[nodiscard]] static std::vector<uint8_t> ScriptBody(const ScriptImage& image, bool debugMode);
  // The fifteen lists as bytes, as the global data file writer (GlobalDataImage) takes them.
  [[nodiscard]] static std::vector<uint8_t> DeclarationBytes(const DeclarationLists& lists);
};

}  // namespace kvr::tools
