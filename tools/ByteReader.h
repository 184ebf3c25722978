#pragma once

// ByteCursor with a sticky failure: after the first read past the end every read returns zero,
// so a record parser can read a whole record and test Ok() once.

#include <cstdint>
#include <cstring>
#include <string>

#include "pmx47/base/ByteCursor.h"

namespace kvr::tools {

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : cursor_(data, size) {}

  [[nodiscard]] bool Ok() const { return ok_; }
  [[nodiscard]] size_t Offset() const { return cursor_.Position(); }
  [[nodiscard]] size_t Remaining() const { return ok_ ? cursor_.Remaining() : 0; }
  [[nodiscard]] bool AtEnd() const { return ok_ && cursor_.Remaining() == 0; }
  void Fail() { ok_ = false; }

  uint8_t U8() {
    uint8_t v = 0;
    if (ok_ && !cursor_.ReadU8(&v)) ok_ = false;
    return ok_ ? v : 0;
  }
  int32_t I32() {
    int32_t v = 0;
    if (ok_ && !cursor_.ReadI32(&v)) ok_ = false;
    return ok_ ? v : 0;
  }
  float F32() {
    const auto bits = static_cast<uint32_t>(I32());
    float v = 0.0f;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  // Exactly n bytes as they are.
  std::string Bytes(int64_t n) {
    std::string_view view;
    if (!ok_ || n < 0 || !cursor_.ReadView(static_cast<size_t>(n), &view)) {
      ok_ = false;
      return {};
    }
    return std::string(view);
  }
  // A field of n bytes whose value ends at its first NUL.
  std::string Field(int64_t n) {
    std::string s = Bytes(n);
    const size_t nul = s.find('\0');
    if (nul != std::string::npos) s.resize(nul);
    return s;
  }

 private:
  ByteCursor cursor_;
  bool ok_ = true;
};

}  // namespace kvr::tools
