/*
 * Appends to the end of one buffer and never goes back, so a size that precedes its data must be
 * known before it is written.
 */
#include "tools/ByteWriter.h"

#include <algorithm>

namespace kvr::tools {

void ByteWriter::Int32(int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) data_.push_back(static_cast<uint8_t>(bits >> shift));
}

void ByteWriter::Byte(uint8_t value) {
  data_.push_back(value);
}

void ByteWriter::Bytes(std::string_view bytes) {
  data_.insert(data_.end(), bytes.begin(), bytes.end());
}

void ByteWriter::Zeros(size_t count) {
  data_.insert(data_.end(), count, 0);
}

void ByteWriter::FixedString(std::string_view text, size_t fieldSize) {
  // A field of 8 keeps at most 7 text bytes. A field of 0 is handled apart because 0 - 1 would
  // wrap to a huge length.
  const size_t length = std::min(text.size(), fieldSize == 0 ? 0 : fieldSize - 1);
  Bytes(text.substr(0, length));
  Zeros(fieldSize - length);
}

}  // namespace kvr::tools
