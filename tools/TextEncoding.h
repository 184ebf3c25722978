#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kvr::tools {

// UTF-8 source text to the Shift-JIS (CP932) bytes that game files hold; nullopt when the text has
// a character CP932 cannot hold.
std::optional<std::string> Utf8ToCp932(std::string_view utf8);

}  // namespace kvr::tools
