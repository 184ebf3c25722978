#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pmx47/base/PackEntry.h"

namespace os {
class HostFile;
}

// The directory of one pack archive, read in one call and indexed by name. Lookups give the
// same answers as a scan of the directory from its start: names compare byte by byte with
// A-Z and a-z equal and with equal lengths, the first match wins, and a name that is not
// NUL-terminated within its 56 bytes matches nothing. Entries that the file is too short to
// hold are absent. Immutable once built, so it is shared between threads.
class ArchiveIndex {
 public:
  // Reads the directory of an open archive; the file's position is left anywhere.
  static std::shared_ptr<const ArchiveIndex> Read(os::HostFile& file);
  // The same through a cache of recently used archives, keyed by the host path and checked
  // against the file's identity and the engine's own writes. Thread-safe.
  static std::shared_ptr<const ArchiveIndex> Get(os::HostFile& file);
  static void ClearCache();

  // The count field (0 when the file is shorter than 4 bytes; may be negative or larger than
  // the directory that is present).
  int32_t StatedCount() const { return statedCount_; }
  // The number of directory records the file holds (at most the stated count, and at most
  // 2^20: records past that are treated as absent).
  int32_t PresentCount() const { return static_cast<int32_t>(entries_.size()); }
  // Entry index, null when absent.
  const PackEntry* At(int64_t index) const;
  // The index of the first entry named name, -1 when none.
  int32_t Find(std::string_view name) const;
  int64_t FileSize() const { return fileSize_; }

  // The lookup key of a name: its bytes with a-z made upper case.
  static std::string FoldKey(std::string_view name);

 private:
  int32_t statedCount_ = 0;
  int64_t fileSize_ = 0;
  std::vector<PackEntry> entries_;
  std::unordered_map<std::string, int32_t> firstByName_;
};
