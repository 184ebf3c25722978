#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

// One 64-byte directory record of a pack archive: data offset and size from the start of the
// archive file, and the entry's Shift-JIS name, NUL-terminated within its 56 bytes.
struct PackEntry {
  static constexpr size_t kNameSize = 56;
  static constexpr size_t kRecordSize = 64;

  uint32_t offset = 0;
  uint32_t size = 0;
  char name[kNameSize] = {};

  // False when the name fills all 56 bytes without a terminating NUL (a damaged record).
  bool HasValidName() const { return std::memchr(name, 0, kNameSize) != nullptr; }
  // The name up to its NUL (at most 56 bytes).
  std::string_view Name() const { return std::string_view(name, strnlen(name, kNameSize)); }
  // Stores a name of at most 55 bytes; false (and nothing stored) when it is longer.
  bool SetName(std::string_view text) {
    if (text.size() >= kNameSize) return false;
    std::memset(name, 0, kNameSize);
    std::memcpy(name, text.data(), text.size());
    return true;
  }

  // The record's bytes in file order (little-endian), and back.
  void ToBytes(uint8_t* out) const;
  static PackEntry FromBytes(const uint8_t* bytes);
};
static_assert(sizeof(PackEntry) == PackEntry::kRecordSize);
