/*
 * Opens a file for reading and applies the two flags around each read.
 */
#include "pmx47/base/FileReader.h"

#include <algorithm>

bool FileReader::Open(std::string_view path) {
  return OpenSide(path, os::HostFile::Mode::kRead);
}

int64_t FileReader::Read(void* buffer, size_t size) {
  if (!IsOpen()) return 0;
  if (keepPosition.Get()) PushPosition();
  int64_t got = file_.Read(buffer, size);
  if (got > 0) position_ += got;
  if (got < 0) got = 0;
  // Just the bytes that came are reversed, so a short read fills the buffer from its start.
  if (reverseBytes.Get() && got >= 2) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    std::reverse(bytes, bytes + got);
  }
  if (keepPosition.Get()) PopPosition();
  return got;
}
