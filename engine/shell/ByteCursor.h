#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kvr {

// Little-endian reader over a byte span that never reads past its end. Every read answers false
// (and leaves the output untouched) when the bytes are not there; the cursor then stays failed,
// so a parser may read a whole record and check once.
class ByteCursor {
 public:
  explicit ByteCursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  [[nodiscard]] bool ReadInt32(int32_t& value);
  [[nodiscard]] bool ReadByte(uint8_t& value);
  // Reads `length` raw bytes; a negative length or one beyond the end fails.
  [[nodiscard]] bool ReadBytes(int64_t length, std::string& out);
  [[nodiscard]] bool Skip(int64_t count);

  size_t Position() const { return position_; }
  size_t Remaining() const { return failed_ ? 0 : bytes_.size() - position_; }
  bool Failed() const { return failed_; }

 private:
  bool Take(size_t count, const uint8_t*& at);

  std::span<const uint8_t> bytes_;
  size_t position_ = 0;
  bool failed_ = false;
};

}  // namespace kvr
