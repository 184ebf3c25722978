#pragma once

// Splits assembler source text into tokens. Newlines are tokens of their own because a
// statement ends at the end of its line (or at ';'). String literals are UTF-8 in the source and
// come out as Shift-JIS bytes; "\xNN" puts one raw byte.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvr::tools {

enum class AsmTokenKind { Identifier, Integer, Float, String, Punct, Newline, End };

struct AsmToken {
  AsmTokenKind kind = AsmTokenKind::End;
  std::string text;  // identifier, punctuation, or the Shift-JIS bytes of a string
  int64_t intValue = 0;
  double floatValue = 0.0;
  int line = 0;  // 1-based source line
  int file = 0;  // index into the assembler's list of source files
};

class AsmLexer {
 public:
  // On failure returns false with *error set and *errorLine the line at fault.
  [[nodiscard]] static bool Tokenize(std::string_view source, std::vector<AsmToken>& out,
                                     std::string* error, int* errorLine);
};

}  // namespace kvr::tools
