#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/HostFile.h"

namespace os {

// One match of a directory search.
struct FoundEntry {
  std::string name;  // CP932 when the name on disk converts, else its raw bytes
  bool isDirectory = false;
  uint64_t size = 0;
  FileTimeValue creationTime;
  FileTimeValue lastAccessTime;
  FileTimeValue lastWriteTime;
};

// Lists the entries of one directory that match a wildcard pattern: the game path's last
// component, with '*' for any run of characters and '?' for one character, compared without
// case ("*.*" matches every name). Files and directories both match; "." and ".." are left out.
// The matches are taken at once, in name order.
class DirectorySearch {
 public:
  // False when the folder does not exist or nothing matches.
  [[nodiscard]] bool Start(std::string_view gamePattern);
  bool HasCurrent() const { return index_ < matches_.size(); }
  const FoundEntry& Current() const { return matches_[index_]; }
  // Moves to the next match; false when there is none.
  bool Next();
  void Close();

  // Matches a name against a pattern, both UTF-8, without case.
  static bool WildcardMatch(std::string_view pattern, std::string_view name);

 private:
  std::vector<FoundEntry> matches_;
  size_t index_ = 0;
};

}  // namespace os
