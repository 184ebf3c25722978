#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "pmx47/base/Error.h"

// A block of memory handed between the graphics helpers, which can be saved to a file.
class Buffer {
 public:
  Buffer() : error("Buffer") {}

  // Releases the held block and allocates a new one of size bytes (zeroed); code 2 on failure.
  [[nodiscard]] bool Create(size_t size);
  uint8_t* GetPointer() { return data_.get(); }
  const uint8_t* GetPointer() const { return data_.get(); }
  size_t GetSize() const { return data_ ? size_ : 0; }
  void Release();
  // Writes all the bytes to the file (a game path): code 1 without a block, code 6 when the file
  // cannot be opened, code 5 when the write falls short.
  [[nodiscard]] bool SaveToFile(std::string_view path);

  Error error;

 private:
  std::unique_ptr<uint8_t[]> data_;
  size_t size_ = 0;
};
