/*
 * Converts UTF-8 to CP932 in one iconv call, with a conversion descriptor opened and closed for
 * each text.
 */
#include "tools/TextEncoding.h"

#include <iconv.h>

#include <vector>

namespace kvr::tools {

std::optional<std::string> Utf8ToCp932(std::string_view utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string input(utf8);
  // CP932 takes at most two bytes per character, so this is enough; the extra four keep the buffer
  // non-empty for empty input.
  std::vector<char> output(input.size() * 2 + 4);
  char* in = input.data();
  size_t inLeft = input.size();
  char* out = output.data();
  size_t outLeft = output.size();
  const size_t result = iconv(cd, &in, &inLeft, &out, &outLeft);
  iconv_close(cd);
  if (result == static_cast<size_t>(-1) || inLeft != 0) return std::nullopt;
  return std::string(output.data(), output.size() - outLeft);
}

}  // namespace kvr::tools
