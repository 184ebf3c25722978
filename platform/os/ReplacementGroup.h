#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace os {

class ReplacementFile;

// Files that replace (or remove) others together, as one commit: after a crash, a kill or a full
// disk, once Recover has run, either every one of them is new or every one is as it was.
//
// Each file is written whole and synced under a staged name beside its destination
// ("<destination>.<tag>"). Commit then writes the manifest "<folder>/<tag>.commit", which names
// every destination, through a replacement file: the moment it lands the group is committed.
// The staged files are then renamed into place, the removals made, and the manifest removed.
// Before anything is staged for a destination, the journal "<folder>/<tag>.staging" names it, so
// that what a group cut short leaves behind can be found again.
//
// Recover puts things in order after a cut: a manifest is carried out to its end (a staged file
// that is gone was renamed already), so a committed group ends all new; then every staged file
// and dead process's temporary file of a destination the journal names is removed, so a group cut
// before its commit ends all old.
//
// Paths are host paths; the manifest and journal keep them relative to their folder, so a game
// folder moved as a whole still recovers. Not thread-safe: one user at a time.
class ReplacementGroup {
 public:
  enum class Recovery {
    kNothing,   // nothing was left over
    kFinished,  // a committed group's renames were finished: all new
    kDropped,   // a group cut before its commit was removed: all old
    kFailed,    // a step failed (FailedPath and FailedError say which and why); the rest stays
  };

  ReplacementGroup(std::string folder, std::string tag);
  // Abandons what was staged and not committed.
  ~ReplacementGroup();
  ReplacementGroup(const ReplacementGroup&) = delete;
  ReplacementGroup& operator=(const ReplacementGroup&) = delete;

  // The group that the player-data writes of the calling thread join instead of replacing their
  // files at once; null when there is none.
  static ReplacementGroup* Staging();
  static void SetStaging(ReplacementGroup* group);

  const std::string& ManifestPath() const { return manifest_; }
  const std::string& JournalPath() const { return journal_; }
  std::string StagedPath(const std::string& destination) const;
  // True when a manifest or a journal of the group is on disk.
  bool HasLeftovers() const;
  [[nodiscard]] Recovery Recover();

  // Names a destination in the journal before a file is made for it (done by the Stage calls
  // too): a temporary file the process leaves there when it dies is then found by Recover.
  [[nodiscard]] bool Expect(const std::string& destination);
  // The bytes, written into a begun replacement, become its destination's staged file (the
  // replacement is over either way). False, errno set, when that fails or the group has failed
  // before; a failure fails the group, so that it commits nothing.
  [[nodiscard]] bool Stage(ReplacementFile& file, std::span<const uint8_t> bytes);
  [[nodiscard]] bool Stage(const std::string& destination, std::span<const uint8_t> bytes);
  // The destination is removed when the group commits (a file staged for it is dropped).
  [[nodiscard]] bool StageRemoval(const std::string& destination);

  // Commits and carries out what was staged. False, errno set, when the group has failed or a
  // step fails: before the manifest landed nothing changed (the staged files are removed); after
  // it, what is left is for Recover.
  [[nodiscard]] bool Commit();
  // Removes what was staged and not committed, and the journal.
  void Abandon();

  bool Failed() const { return failedError_ != 0; }
  // The file of the first failure and its errno value.
  const std::string& FailedPath() const { return failedPath_; }
  int FailedError() const { return failedError_; }

 private:
  enum class Action { kReplace, kRemove };
  struct Entry {
    Action action;
    std::string destination;
  };

  bool Fail(const std::string& path, int error);
  void Forget(const std::string& destination);
  bool WriteManifest();
  bool CarryOut(const std::vector<Entry>& entries);
  void RemoveJournalled();
  std::string Relative(const std::string& path) const;
  std::string Absolute(const std::string& path) const;

  std::string folder_;
  std::string tag_;
  std::string manifest_;
  std::string journal_;
  std::vector<Entry> entries_;
  std::vector<std::string> expected_;
  bool committed_ = false;
  std::string failedPath_;
  int failedError_ = 0;
};

}  // namespace os
