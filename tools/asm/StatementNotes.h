#pragma once

#include <cstdint>
#include <string_view>

namespace kvr::tools {

// What the statement reference says of a statement beyond its arguments and result, where a
// game maker would otherwise guess (Markdown, links relative to docs/); empty for most.
[[nodiscard]] std::string_view StatementNote(int32_t opcode);

}  // namespace kvr::tools
