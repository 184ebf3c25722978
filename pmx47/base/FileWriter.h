#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pmx47/base/FileBool.h"
#include "pmx47/base/FileSide.h"

// The write side of EasyFile: unbuffered writes.
class FileWriter : public FileSide {
 public:
  // Opens a game path for writing: created, or truncated unless keepExisting is set. The
  // parent folder must exist; a directory of that name fails.
  [[nodiscard]] bool Open(std::string_view path, bool keepExisting = false);
  // The number of bytes written (0 when no file is open). With the reverse flag set the bytes
  // are written in reverse order, mirroring the read side.
  int64_t Write(const void* buffer, size_t size);

  FileBool reverseBytes;
};
