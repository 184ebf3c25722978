/*
 * Opens a file for writing and adds the bytes written to position_.
 */
#include "pmx47/base/FileWriter.h"

#include <algorithm>
#include <vector>

bool FileWriter::Open(std::string_view path, bool keepExisting) {
  return OpenSide(
      path, keepExisting ? os::HostFile::Mode::kWriteKeep : os::HostFile::Mode::kWriteTruncate);
}

int64_t FileWriter::Write(const void* buffer, size_t size) {
  if (!IsOpen()) return 0;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  // The caller's buffer is const, so the reversal works on a copy, which must live until the write
  // is done.
  std::vector<uint8_t> reversed;
  if (reverseBytes.Get() && size >= 2) {
    reversed.assign(bytes, bytes + size);
    std::reverse(reversed.begin(), reversed.end());
    bytes = reversed.data();
  }
  int64_t put = file_.Write(bytes, size);
  if (put > 0) position_ += put;
  return put < 0 ? 0 : put;
}
