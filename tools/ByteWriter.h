#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kvr::tools {

// Appends little-endian fields to a growing byte image.
class ByteWriter {
 public:
  void Int32(int32_t value);
  void Byte(uint8_t value);
  void Bytes(std::string_view bytes);
  void Zeros(size_t count);
  // A text in a fixed field, cut to leave room for its terminating zero and padded with zeros.
  void FixedString(std::string_view text, size_t fieldSize);

  std::vector<uint8_t>& Data() { return data_; }
  std::vector<uint8_t> Take() { return std::move(data_); }

 private:
  std::vector<uint8_t> data_;
};

}  // namespace kvr::tools
