#pragma once

#include <cstdint>
#include <string_view>

namespace kvr::tools {

enum class NumberCheck { kOk, kNotANumber, kOutOfRange };

// Reads a whole decimal number (an optional '-', then digits, nothing else) that must lie in
// [min, max]; out is set only when the answer is kOk.
NumberCheck ParseIntInRange(std::string_view text, int64_t min, int64_t max, int32_t& out);

}  // namespace kvr::tools
