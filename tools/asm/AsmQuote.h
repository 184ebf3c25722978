#pragma once

// Writes Shift-JIS bytes as a string literal of the assembler language (UTF-8 where the bytes
// convert back exactly, "\xNN" escapes otherwise).

#include <string>
#include <string_view>

namespace kvr::tools {

class AsmQuote {
 public:
  [[nodiscard]] static std::string Quote(std::string_view sjis);
};

}  // namespace kvr::tools
