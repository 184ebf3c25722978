#pragma once

// Prints a ScriptImage or GlobalData as assembler source. Assembling the printed text gives the
// same records again, byte for byte: expressions are printed in infix only when compiling that
// text gives the original tokens back, and otherwise as raw(...) tokens; statement lines are
// kept by placing each statement on its stored line (or by a "line N" modifier).

#include <string>

#include "tools/ScriptImage.h"

namespace kvr::tools {

class ScriptDisassembler {
 public:
  // The result is UTF-8 text; debugMode prints each statement's 32-byte text. With the game's
  // globals (from its "global.dat") they are declared and named in the text.
  [[nodiscard]] static std::string Script(const ScriptImage& image, bool debugMode,
                                          const DeclarationLists* globals = nullptr);
  [[nodiscard]] static std::string Global(const GlobalData& data);
};

}  // namespace kvr::tools
