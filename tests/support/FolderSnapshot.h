#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

// Everything under a folder as it stands, links not followed: each path with its kind, and a
// regular file's size and a hash of its bytes (a FIFO is not opened), sorted. Two snapshots are
// equal when nothing under the folder changed. `skip` leaves out the paths it answers true for.
inline std::vector<std::string> FolderSnapshot(
    const std::filesystem::path& folder,
    const std::function<bool(const std::string& path)>& skip = {}) {
  namespace fs = std::filesystem;
  std::vector<std::string> entries;
  if (!fs::exists(fs::symlink_status(folder))) return entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().string();
    if (skip && skip(name)) continue;
    const fs::file_status status = entry.symlink_status();
    if (fs::is_symlink(status)) {
      entries.push_back(name + " -> " + fs::read_symlink(entry.path()).string());
    } else if (fs::is_regular_file(status)) {
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string bytes{std::istreambuf_iterator<char>(in), {}};
      entries.push_back(name + ": " + std::to_string(bytes.size()) + " bytes, hash " +
                        std::to_string(std::hash<std::string>()(bytes)));
    } else {
      entries.push_back(name + " (kind " + std::to_string(static_cast<int>(status.type())) + ")");
    }
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}
