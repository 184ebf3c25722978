#pragma once

// Parses the body of a ".spt" image or of "global.dat" back into its records, for the
// disassembler and for tests. The bytes are untrusted: every count and length is checked
// against what is left, and a damaged body gives an error naming the offset.

#include <cstdint>
#include <optional>
#include <string>

#include "tools/ByteReader.h"
#include "tools/ScriptImage.h"

namespace kvr::tools {

class ScriptImageReader {
 public:
  [[nodiscard]] static std::optional<ScriptImage> ScriptBody(const uint8_t* data, size_t size,
                                                             bool debugMode, std::string* error);
  [[nodiscard]] static std::optional<GlobalData> GlobalBody(const uint8_t* data, size_t size,
                                                            std::string* error);
  // Reads the fifteen lists; false (reader failed) on a damaged list.
  [[nodiscard]] static bool ReadDeclarationLists(ByteReader& in, DeclarationLists& lists);

 private:
  static bool ReadToken(ByteReader& in, ImageToken& token);
  static bool ReadTokens(ByteReader& in, TokenList& tokens);
  static bool ReadStatement(ByteReader& in, ImageStatement& statement, bool debugMode);
};

}  // namespace kvr::tools
