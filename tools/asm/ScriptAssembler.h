#pragma once

// The script assembler: compiles the text language described in docs/assembler.md into a
// ScriptImage (a ".spt" function) or, for a source that starts with ".globaldata", into the
// contents of "global.dat". Errors name the file and line at fault.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/ScriptImage.h"

namespace kvr::tools {

struct AsmError {
  std::string file;
  int line = 0;
  std::string message;

  [[nodiscard]] std::string Format() const;         // "file:line: message"
  [[nodiscard]] std::string FormatWarning() const;  // "file:line: warning: message"
};

struct AsmOptions {
  std::string fileName = "input";
  // Compile statement texts in (the game's DebugMode); ".debugmode" in the source also sets it.
  bool debugMode = false;
  // Reads a file named by ".include"; nullopt when it cannot be read.
  std::function<std::optional<std::string>(const std::string& name)> readFile;
};

struct AsmOutput {
  // What assembled but most likely does not do what the source means (the output is written).
  std::vector<AsmError> warnings;
  bool isGlobalData = false;
  bool debugMode = false;  // the mode the script image must be written in
  ScriptImage script;
  GlobalData global;
};

class ScriptAssembler {
 public:
  [[nodiscard]] static std::optional<AsmOutput> Assemble(std::string_view source,
                                                         const AsmOptions& options,
                                                         AsmError* error);
};

}  // namespace kvr::tools
