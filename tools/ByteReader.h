#pragma once

// Bounded little-endian reader over untrusted bytes: every read checks the remaining length and
// a failed read leaves the reader failed, so a parse can run to its end and test Ok() once.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kvr::tools {

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  [[nodiscard]] bool Ok() const { return ok_; }
  [[nodiscard]] size_t Offset() const { return offset_; }
  [[nodiscard]] size_t Remaining() const { return ok_ ? size_ - offset_ : 0; }
  [[nodiscard]] bool AtEnd() const { return ok_ && offset_ == size_; }
  void Fail() { ok_ = false; }

  uint8_t U8() {
    if (!Need(1)) return 0;
    return data_[offset_++];
  }
  int32_t I32() {
    if (!Need(4)) return 0;
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(data_[offset_ + i]) << (8 * i);
    offset_ += 4;
    return static_cast<int32_t>(u);
  }
  float F32() {
    const uint32_t bits = static_cast<uint32_t>(I32());
    float v = 0.0f;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  // Exactly n bytes as they are.
  std::string Bytes(int64_t n) {
    if (n < 0 || !Need(static_cast<size_t>(n))) return {};
    std::string s(reinterpret_cast<const char*>(data_ + offset_), static_cast<size_t>(n));
    offset_ += static_cast<size_t>(n);
    return s;
  }
  // A field of n bytes whose value ends at its first NUL.
  std::string Field(int64_t n) {
    std::string s = Bytes(n);
    const size_t nul = s.find('\0');
    if (nul != std::string::npos) s.resize(nul);
    return s;
  }

 private:
  bool Need(size_t n) {
    if (!ok_ || size_ - offset_ < n) {
      ok_ = false;
      return false;
    }
    return true;
  }

  const uint8_t* data_;
  size_t size_;
  size_t offset_ = 0;
  bool ok_ = true;
};

}  // namespace kvr::tools
