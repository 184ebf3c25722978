#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace os {

// Maps game paths onto the Linux file system. A game path is Shift-JIS (CP932) bytes with '\'
// or '/' between components, compared without case as on the system the games were made for.
// Each component is converted to UTF-8 and looked up in its directory: first the exact name,
// then the raw bytes, then a case-folded match (the first in name order). Directory listings
// are cached; a listing is dropped when the directory's modification time changes and whenever
// the engine creates, renames or removes something in it. A relative game path starts in the
// game folder once one is set, never in the process's current folder. Thread-safe.
class PathResolver {
 public:
  static PathResolver& Instance();

  // The host folder (absolute) where relative game paths start; empty: the current folder, as a
  // tool's command line means its paths.
  void SetGameFolder(std::string hostFolder);
  std::string GameFolder() const;
  // The host path a game path names as it is written (converted, from the game folder when it is
  // relative), without looking at the disk: what a message or a launch says of a path that names
  // nothing yet.
  std::string AsWritten(std::string_view gamePath) const;

  // The host path of an existing file or directory; empty when nothing matches.
  std::optional<std::string> FindExisting(std::string_view gamePath);
  // The host path at which to create the path's last component: the existing entry that
  // matches it without case, else the converted name in the resolved parent directory; empty
  // when the parent does not exist.
  std::optional<std::string> ForCreate(std::string_view gamePath);

  // Drops the cached listing of the directory holding hostPath and counts one change.
  void NoteChanged(const std::string& hostPath);
  // Counts every change the engine made to the file system (see NoteChanged); caches of file
  // contents compare it to notice rewrites that keep a file's size and time stamp.
  uint64_t ChangeCount() const { return changes_.load(std::memory_order_acquire); }
  void ClearCache();

  // Splits a game path at '\' and '/', stepping over double-byte characters (a trail byte may
  // be 0x5C). Empty components are dropped; leading says whether the path began at the root.
  static std::vector<std::string> SplitGamePath(std::string_view gamePath, bool* leading);
  // The index of the last '\' or '/' that is not the trail byte of a double-byte character;
  // npos when there is none.
  static size_t LastSeparator(std::string_view gamePath);
  // True when the game path ends with '\' or '/' that is not the trail byte of a double-byte
  // character.
  static bool EndsWithSeparator(std::string_view gamePath);
  // Case-folds UTF-8 text for comparison: ASCII, Latin-1, Greek, Cyrillic and full-width Latin
  // letters. Bytes that are not valid UTF-8 fold as ASCII.
  static std::string FoldName(std::string_view utf8);

 private:
  struct Listing {
    int64_t mtimeSec = 0;
    int64_t mtimeNsec = 0;
    std::vector<std::string> names;                             // sorted
    std::unordered_map<std::string, std::string> byFoldedName;  // first in name order
  };

  PathResolver() = default;
  std::optional<std::string> Resolve(std::string_view gamePath, bool forCreate);
  // Where a relative game path starts.
  std::string RelativeBase() const;
  // `base` joined with the first `count` components of `raw`, each looked up without case.
  std::optional<std::string> Walk(const std::string& base, const std::vector<std::string>& raw,
                                  size_t count);
  std::optional<std::string> MatchComponent(const std::string& dir, const std::string& raw);
  const Listing* GetListing(const std::string& dir);

  mutable std::mutex mutex_;
  std::map<std::string, Listing> listings_;
  std::string gameFolder_;
  std::atomic<uint64_t> changes_{0};
};

}  // namespace os
