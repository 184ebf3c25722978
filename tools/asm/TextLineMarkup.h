#pragma once

// The message text of an opcode-1 statement written as one string: characters become Char
// entries, and tags in braces the other entry kinds:
//   {nowait} {part} {slot N} {wait MS} {font N} {ruby N} {/ruby} {end} {entry KIND VALUE BITS}
// "{{" is a literal '{'. A LineEnd entry closes the list unless the text ends with {noend}.
// The strings are Shift-JIS bytes.

#include <optional>
#include <string>
#include <vector>

#include "tools/ScriptImage.h"

namespace kvr::tools {

class TextLineMarkup {
 public:
  [[nodiscard]] static bool Parse(const std::string& text, std::vector<TextLineEntry>& entries,
                                  std::string* error);
  [[nodiscard]] static std::string Format(const std::vector<TextLineEntry>& entries);
};

}  // namespace kvr::tools
