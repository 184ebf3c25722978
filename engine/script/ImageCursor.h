#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "pmx47/base/ByteCursor.h"

// The script loader's reader: the class library's bounded ByteCursor plus a sticky failure (a
// read past the end fails the cursor and every later read, so a record is read whole and checked
// once), counts checked against the bytes left, and the fixed-length string fields of the format.
class ImageCursor {
 public:
  explicit ImageCursor(std::span<const uint8_t> data, size_t offset = 0)
      : bytes_(data.data(), data.size()), ok_(bytes_.Skip(offset)) {}

  bool Ok() const { return ok_; }
  void Fail() { ok_ = false; }
  size_t Position() const { return bytes_.Position(); }
  size_t Remaining() const { return ok_ ? bytes_.Remaining() : 0; }
  bool AtEnd() const { return bytes_.Remaining() == 0; }

  [[nodiscard]] bool ReadI32(int32_t& out) { return Check(ok_ && bytes_.ReadI32(&out)); }
  [[nodiscard]] bool ReadU8(uint8_t& out) { return Check(ok_ && bytes_.ReadU8(&out)); }
  [[nodiscard]] bool ReadF32(float& out) {
    uint32_t bits = 0;
    if (!Check(ok_ && bytes_.ReadU32(&bits))) return false;
    std::memcpy(&out, &bits, sizeof out);
    return true;
  }

  // A count that the data must be able to hold: 0 <= n and n * minRecordSize <= Remaining.
  [[nodiscard]] bool ReadCount(int32_t& out, size_t minRecordSize) {
    if (!ReadI32(out)) return false;
    return Check(out >= 0 && static_cast<size_t>(out) * minRecordSize <= Remaining());
  }

  // Exactly `length` bytes as they are.
  [[nodiscard]] bool ReadBytes(size_t length, std::string& out) {
    std::string_view view;
    if (!Check(ok_ && bytes_.ReadView(length, &view))) return false;
    out.assign(view.data(), view.size());
    return true;
  }

  // `length` bytes as a string cut at the first NUL; the cursor always moves `length`.
  [[nodiscard]] bool ReadFixedString(size_t length, std::string& out) {
    std::string_view view;
    if (!Check(ok_ && bytes_.ReadView(length, &view))) return false;
    out.assign(view.data(), strnlen(view.data(), view.size()));
    return true;
  }

 private:
  bool Check(bool good) {
    if (!good) ok_ = false;
    return good;
  }

  ByteCursor bytes_;
  bool ok_;
};
