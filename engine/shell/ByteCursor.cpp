/*
 * Routes each read and skip through Take, which alone checks bounds and moves the position; the
 * callers only convert or copy the bytes it points at.
 */
#include "engine/shell/ByteCursor.h"

namespace kvr {

bool ByteCursor::Take(size_t count, const uint8_t*& at) {
  // Comparing with the bytes left, not position_ + count with the size, keeps a huge count from
  // wrapping round; position_ never exceeds the size, so the subtraction cannot wrap either.
  if (failed_ || count > bytes_.size() - position_) {
    failed_ = true;
    return false;
  }
  at = bytes_.data() + position_;
  position_ += count;
  return true;
}

bool ByteCursor::ReadInt32(int32_t& value) {
  const uint8_t* at = nullptr;
  if (!Take(4, at)) return false;
  // Widening to unsigned first keeps a high top byte from shifting into a sign bit: FF FF FF FF
  // gives -1.
  value = static_cast<int32_t>(uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 |
                               uint32_t{at[3]} << 24);
  return true;
}

bool ByteCursor::ReadByte(uint8_t& value) {
  const uint8_t* at = nullptr;
  if (!Take(1, at)) return false;
  value = *at;
  return true;
}

bool ByteCursor::ReadBytes(int64_t length, std::string& out) {
  const uint8_t* at = nullptr;
  if (length < 0) {
    failed_ = true;
    return false;
  }
  if (!Take(static_cast<size_t>(length), at)) return false;
  out.assign(reinterpret_cast<const char*>(at), static_cast<size_t>(length));
  return true;
}

bool ByteCursor::Skip(int64_t count) {
  const uint8_t* at = nullptr;
  if (count < 0) {
    failed_ = true;
    return false;
  }
  return Take(static_cast<size_t>(count), at);
}

}  // namespace kvr
