/*
 * Parses a whole decimal text in 64 bits and tells malformed text from a number outside the
 * caller's bounds.
 */
#include "tools/NumberText.h"

#include <charconv>

namespace kvr::tools {

NumberCheck ParseIntInRange(std::string_view text, int64_t min, int64_t max, int32_t& out) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  // Parsing stops at the first foreign character, so "12x" ends before `end`.
  if (text.empty() || result.ec == std::errc::invalid_argument || result.ptr != end) {
    return NumberCheck::kNotANumber;
  }
  if (result.ec == std::errc::result_out_of_range || value < min || value > max) {
    return NumberCheck::kOutOfRange;
  }
  // Keeps the value only while the caller's bounds lie within int32 range.
  out = static_cast<int32_t>(value);
  return NumberCheck::kOk;
}

}  // namespace kvr::tools
