/*
 * Converts decimal text to int and float by the same steps: skip white space, take a sign, read
 * the number as far as it goes, then apply the sign. Text after the number is ignored.
 */
#include "engine/script/TextToNumber.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

int32_t TextToInt(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int64_t v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    // Stops long before v can overflow 64 bits. 2^32 is past both int limits, so the clamp below
    // still works: 99999999999 breaks off at 9999999999 and gives 2147483647.
    if (v > int64_t{1} << 32) break;
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

float TextToFloat(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  double v = 0.0;
  const char* first = s.data() + i;
  // from_chars accepts neither leading white space nor a plus sign, hence the steps above.
  auto [end, ec] = std::from_chars(first, s.data() + s.size(), v);
  if (end == first) return 0.0f;
  if (ec == std::errc::result_out_of_range) {
    // from_chars keeps v on overflow and underflow, where atof gives HUGE_VAL or 0.
    const std::string_view number(first, static_cast<size_t>(end - first));
    // The text 1e-999 has a minus after its e and gives 0; 1e999 has none and gives HUGE_VAL.
    const size_t e = number.find_first_of("eE");
    v = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-' ? 0.0
                                                                                     : HUGE_VAL;
  }
  return static_cast<float>(negative ? -v : v);
}
