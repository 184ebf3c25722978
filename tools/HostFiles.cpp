/*
 * Moves whole files between disk and memory, and counts a transfer shorter than asked for as a
 * failure.
 */
#include "tools/HostFiles.h"

#include "platform/os/HostFile.h"

namespace kvr::tools {

bool HostFiles::Read(const std::string& hostPath, std::vector<uint8_t>* out) {
  os::HostFile file;
  if (!file.Open(hostPath, os::HostFile::Mode::kRead)) return false;
  int64_t size = file.Size();
  if (size < 0) return false;
  // The vector is resized before the read, so its old contents are lost even when the read then
  // fails.
  out->resize(static_cast<size_t>(size));
  return file.Read(out->data(), out->size()) == size;
}

bool HostFiles::Write(const std::string& hostPath, std::span<const uint8_t> bytes) {
  os::HostFile file;
  if (!file.Open(hostPath, os::HostFile::Mode::kWriteTruncate)) return false;
  return file.Write(bytes.data(), bytes.size()) == static_cast<int64_t>(bytes.size());
}

bool HostFiles::WriteText(const std::string& hostPath, std::string_view text) {
  // Passes the characters on as they are, without a terminating zero.
  return Write(hostPath, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace kvr::tools
