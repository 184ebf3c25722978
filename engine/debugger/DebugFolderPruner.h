#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

// Keeps the debug folder from growing without bound: of its HTML reports (".htm" in any letter
// case, other than "hardware.htm"), the newest by creation time stay and the others are deleted.
// Sub-folders, links and other files are never touched, nor a folder that is a symbolic link.
// Failures pass silently.
class DebugFolderPruner {
 public:
  static constexpr size_t kKeptReports = 20;
  // A file's creation time (any unit that orders), or none when it cannot be read.
  using TimeSource = std::function<std::optional<int64_t>(const std::filesystem::path&)>;

  // The file system's creation time where it keeps one, else the modification time.
  static std::optional<int64_t> CreationTime(const std::filesystem::path& path);

  // Prunes `folder` (nothing when it does not exist); answers how many files were deleted.
  static size_t PruneDebugFolder(const std::filesystem::path& folder,
                                 const TimeSource& time = CreationTime,
                                 size_t keep = kKeptReports);
};
