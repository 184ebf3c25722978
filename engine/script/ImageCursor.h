#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

// Bounded little-endian reader over a loaded image. A read past the end fails the cursor (and
// every later read), never reads outside the data.
class ImageCursor {
 public:
  explicit ImageCursor(std::span<const uint8_t> data, size_t offset = 0)
      : data_(data),
        pos_(offset <= data.size() ? offset : data.size()),
        ok_(offset <= data.size()) {}

  bool Ok() const { return ok_; }
  void Fail() { ok_ = false; }
  size_t Position() const { return pos_; }
  size_t Remaining() const { return ok_ ? data_.size() - pos_ : 0; }
  bool AtEnd() const { return pos_ == data_.size(); }

  [[nodiscard]] bool ReadI32(int32_t& out) {
    uint8_t b[4];
    if (!ReadRaw(b, 4)) return false;
    out =
        static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                             static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
    return true;
  }

  [[nodiscard]] bool ReadU8(uint8_t& out) { return ReadRaw(&out, 1); }

  [[nodiscard]] bool ReadF32(float& out) {
    int32_t bits = 0;
    if (!ReadI32(bits)) return false;
    std::memcpy(&out, &bits, 4);
    return true;
  }

  // A count that the data must be able to hold: 0 <= n and n * minRecordSize <= Remaining.
  [[nodiscard]] bool ReadCount(int32_t& out, size_t minRecordSize) {
    if (!ReadI32(out)) return false;
    if (out < 0 || static_cast<size_t>(out) * minRecordSize > Remaining()) return Fail(), false;
    return true;
  }

  // `length` bytes as a string cut at the first NUL; the cursor always moves `length`.
  [[nodiscard]] bool ReadFixedString(size_t length, std::string& out) {
    if (!ok_ || length > Remaining()) return Fail(), false;
    const char* p = reinterpret_cast<const char*>(data_.data() + pos_);
    out.assign(p, strnlen(p, length));
    pos_ += length;
    return true;
  }

  [[nodiscard]] bool Skip(size_t n) {
    if (!ok_ || n > Remaining()) return Fail(), false;
    pos_ += n;
    return true;
  }

  [[nodiscard]] bool ReadRaw(void* out, size_t n) {
    if (!ok_ || n > Remaining()) return Fail(), false;
    std::memcpy(out, data_.data() + pos_, n);
    pos_ += n;
    return true;
  }

 private:
  std::span<const uint8_t> data_;
  size_t pos_;
  bool ok_;
};
