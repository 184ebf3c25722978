#pragma once

// The assembler's spelling of the statement names of the command classes' lists
// (engine/script/statements): class-0 statements are named alone ("Call", "PushResults") or as
// "Global.Call"; the statements of the other classes carry their class ("Sprite.Load",
// "Function.GetPosition").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvr::tools {

class OpcodeTable {
 public:
  [[nodiscard]] static std::optional<int32_t> Find(std::string_view name);
  // The name the disassembler prints; empty for opcodes without a statement.
  [[nodiscard]] static std::string Name(int32_t opcode);
  // Command class number of a class prefix ("Sprite" gives 1).
  [[nodiscard]] static std::optional<int32_t> FindClass(std::string_view name);
};

}  // namespace kvr::tools
