#pragma once

#include <string>

#include "engine/script/statements/StatementInfo.h"

namespace kvr::tools {

// The statement reference made from the command classes' statement lists: every statement's
// opcode, its name as the assembler writes it, its arguments (type, name, how it is used) and its
// result register. `kvr-asm --statements` prints Text; docs/statements.md holds Markdown.
class StatementReference {
 public:
  // One line a statement: "0x0117 Sprite.Load(sprite sprite, format name, any values...)
  // -> ResultStatus".
  [[nodiscard]] static std::string Text();
  // The same as a Markdown page: one table a command class.
  [[nodiscard]] static std::string Markdown();

  // "Sprite.Load(sprite sprite, format name, any values...)"
  [[nodiscard]] static std::string Signature(const spt::StatementInfo& statement);
  // "out int x", "[any value]", "any values..."
  [[nodiscard]] static std::string ArgumentText(const spt::StatementArgument& argument);
};

}  // namespace kvr::tools
