#pragma once

#include <string_view>

#include "platform/os/DirectorySearch.h"

using FoundEntry = os::FoundEntry;

// Directory search: a pattern (a game path whose last component may hold '*' and '?'), then the
// matches one by one. Files and folders both match.
class FileFinder {
 public:
  // Closes a search that is still open, then finds the first match; false when none.
  [[nodiscard]] bool FindFirst(std::string_view pattern);
  // True when a further match was found; it becomes the current one.
  bool FindNext();
  // True when the last FindNext found nothing (also before any FindNext).
  bool IsDone() const { return done_; }
  void Close();

  // The current match (valid after a successful FindFirst or FindNext).
  const FoundEntry& GetFindData() const { return current_; }

 private:
  os::DirectorySearch search_;
  FoundEntry current_;
  bool open_ = false;
  bool done_ = true;
};
