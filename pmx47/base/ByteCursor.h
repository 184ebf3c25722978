#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// A bounded little-endian reader over bytes in memory: every read checks the remaining length
// and fails (returning false, the cursor unmoved) instead of reading past the end. The reader of
// every game-data format goes through it.
class ByteCursor {
 public:
  ByteCursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t Position() const { return position_; }
  size_t Remaining() const { return size_ - position_; }
  const uint8_t* Current() const { return data_ + position_; }

  [[nodiscard]] bool Skip(size_t count) {
    if (count > Remaining()) return false;
    position_ += count;
    return true;
  }
  [[nodiscard]] bool ReadU8(uint8_t* out) {
    if (Remaining() < 1) return false;
    *out = data_[position_++];
    return true;
  }
  [[nodiscard]] bool ReadU16(uint16_t* out) {
    if (Remaining() < 2) return false;
    *out = static_cast<uint16_t>(data_[position_] | data_[position_ + 1] << 8);
    position_ += 2;
    return true;
  }
  [[nodiscard]] bool ReadU32(uint32_t* out) {
    if (Remaining() < 4) return false;
    *out = LoadU32(data_ + position_);
    position_ += 4;
    return true;
  }
  [[nodiscard]] bool ReadI32(int32_t* out) {
    uint32_t value = 0;
    if (!ReadU32(&value)) return false;
    *out = static_cast<int32_t>(value);
    return true;
  }
  [[nodiscard]] bool ReadBytes(void* out, size_t count) {
    if (count > Remaining()) return false;
    if (count > 0) std::memcpy(out, data_ + position_, count);
    position_ += count;
    return true;
  }
  // A view of the next count bytes.
  [[nodiscard]] bool ReadView(size_t count, std::string_view* out) {
    if (count > Remaining()) return false;
    *out = std::string_view(reinterpret_cast<const char*>(data_ + position_), count);
    position_ += count;
    return true;
  }

  static uint32_t LoadU32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
           uint32_t{bytes[3]} << 24;
  }
  static void StoreU32(uint32_t value, uint8_t* bytes) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};
