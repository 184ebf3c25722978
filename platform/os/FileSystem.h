#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace os {

// File-system operations on game paths (CP932, '\' or '/', any case; see PathResolver) and on
// host paths. Every change made here is reported to PathResolver.
class FileSystem {
 public:
  // True when the game path names an existing file (directories do not count).
  static bool FileExists(std::string_view gamePath);
  static bool DirectoryExists(std::string_view gamePath);
  // Creates one directory level; true when it exists afterwards.
  [[nodiscard]] static bool MakeDirectory(std::string_view gamePath);
  // Creates the directory and its missing parents (host path).
  [[nodiscard]] static bool MakeDirectories(const std::string& hostPath);
  [[nodiscard]] static bool RemoveFile(std::string_view gamePath);
  // True when the host path itself is a symbolic link (whatever it points to).
  static bool IsSymbolicLink(const std::string& hostPath);
  // True when both host paths exist and are the same file or folder (links followed).
  static bool SameFile(const std::string& hostPath, const std::string& otherHostPath);
  // What a file of the mode (st_mode) is, for a message: "a regular file", "a folder", "a FIFO"...
  static std::string KindOf(uint32_t mode);

  // Writes the bytes as the replacement of hostPath (ReplacementFile): the old contents survive a
  // crash or a full disk. On failure errno says why.
  [[nodiscard]] static bool WriteFileAtomically(const std::string& hostPath,
                                                std::span<const uint8_t> bytes);
};

}  // namespace os
