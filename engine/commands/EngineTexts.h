#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "platform/os/CodePage.h"

// A table of message texts kept in the source as UTF-8 and used as engine text (Shift-JIS),
// converted once, when the table is made.
template <size_t N>
class EngineTexts {
 public:
  explicit EngineTexts(const std::array<const char*, N>& utf8) {
    for (size_t i = 0; i < N; ++i) texts_[i] = os::Utf8ToCp932Lossy(utf8[i]);
  }

  const std::string& operator[](size_t index) const { return texts_[index]; }

 private:
  std::array<std::string, N> texts_;
};
