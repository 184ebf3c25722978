#include "platform/ui/WindowHost.h"

namespace kvr::ui {

int32_t WindowHost::DialogTextWidth(const std::string& utf8) const {
  int32_t width = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte == '&') continue;  // drawn as an underline; "&&" as one "&"
    if (byte < 0x80) width += 6;
    if (byte >= 0xC0) width += 12;  // the first byte of a character beyond ASCII
  }
  return width;
}

}  // namespace kvr::ui
