#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pmx47/base/FileBool.h"
#include "pmx47/base/FileSide.h"

// The read side of EasyFile: unbuffered reads, optionally reversing the bytes read or keeping
// the position. Other readers and writers of the same file are not shut out.
class FileReader : public FileSide {
 public:
  // Opens an existing file (a game path); an empty path, a missing file or a directory fail.
  [[nodiscard]] bool Open(std::string_view path);
  // The number of bytes read (0 at the end of the file and when no file is open).
  int64_t Read(void* buffer, size_t size);

  FileBool keepPosition;
  FileBool reverseBytes;
};
