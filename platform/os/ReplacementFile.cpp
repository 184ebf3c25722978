/*
 * Writes new contents to a temporary file in the destination's folder and renames it into place
 * once it is synced. Begin finds the folder and passes it to BeginAt, which claims the destination
 * in a process-wide set and opens the file; Write remembers any failure, and Commit and CommitTo
 * lead to CommitAt. Success and Abandon both end in Finish, which gives back the claim and the
 * folder descriptor.
 */
#include "platform/os/ReplacementFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>

#include "platform/os/FileDoor.h"
#include "platform/os/PathResolver.h"

namespace os {
namespace {

// Names tried for a temporary file before Begin gives up.
constexpr int kTemporaryTries = 16;

// The replacements of this process, by destination: a second one of the same destination does
// not begin while one is open.
class OpenReplacements {
 public:
  // Test and insertion happen under one lock, so of two threads claiming the same path only one
  // gets true.
  bool Claim(const std::string& path) {
    std::lock_guard lock(mutex_);
    return paths_.insert(path).second;
  }
  void Release(const std::string& path) {
    std::lock_guard lock(mutex_);
    paths_.erase(path);
  }

 private:
  std::mutex mutex_;
  std::set<std::string> paths_;
};

OpenReplacements& Replacements() {
  static OpenReplacements replacements;
  return replacements;
}

}  // namespace

bool ReplacementFile::Begin(const std::string& hostPath) {
  Abandon();
  const std::optional<FileDoor::Spot> spot = FileDoor::Find(hostPath);
  return spot && BeginAt(spot->folder.Get(), spot->name, FileDoor::FolderOf(spot->path));
}

bool ReplacementFile::BeginAt(int folderFd, const std::string& name,
                              const std::string& folderPath) {
  Abandon();
  // Keeps a descriptor of its own, so the caller may close theirs while the replacement is open;
  // Finish closes only this copy.
  const int folder = fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
  if (folder < 0) return false;
  (void)FileDoor::RemoveLeftovers(folder, name, folderPath);
  const std::string hostPath = FileDoor::Join(folderPath, name);
  // For "/d/save" in process 42 the claim is "/d/save.tmp42", the same for every attempt, unlike
  // the random temporary name.
  const std::string claim = hostPath + ".tmp" + std::to_string(getpid());
  if (!Replacements().Claim(claim)) {
    close(folder);
    errno = EBUSY;
    return false;
  }
  for (int tries = 0; tries < kTemporaryTries; ++tries) {
    const std::string temporary = FileDoor::TemporaryName(name);
    if (file_.OpenAt(folder, temporary, FileDoor::Join(folderPath, temporary),
                     HostFile::Mode::kCreateNew)) {
      // Members are set only once the file is open, so after a failed begin folder_ is still -1
      // and Abandon has nothing to undo.
      folder_ = folder;
      destination_ = hostPath;
      claim_ = claim;
      temporaryName_ = temporary;
      temporary_ = FileDoor::Join(folderPath, temporary);
      failed_ = false;
      return true;
    }
    // Only a name already taken is worth another try; other errors would meet the next name too.
    if (errno != EEXIST) break;
  }
  const int error = errno;
  Replacements().Release(claim);
  close(folder);
  errno = error;
  return false;
}

bool ReplacementFile::Write(std::span<const uint8_t> bytes) {
  if (!file_.IsOpen()) return false;
  // A short write counts as a failure, and failed_ stays set until the next begin, so CommitAt
  // cannot put a partial file in place.
  if (file_.Write(bytes.data(), bytes.size()) != static_cast<int64_t>(bytes.size())) {
    failed_ = true;
  }
  return !failed_;
}

bool ReplacementFile::Commit() {
  return CommitTo(destination_);
}

bool ReplacementFile::CommitTo(const std::string& stagedPath) {
  if (!file_.IsOpen()) return false;
  if (FileDoor::FolderOf(stagedPath) != FileDoor::FolderOf(destination_)) {
    Abandon();
    errno = EXDEV;
    return false;
  }
  return CommitAt(folder_, stagedPath.substr(stagedPath.find_last_of('/') + 1), stagedPath);
}

// shownPath may be destination_ itself, passed down by reference from Commit, so it must not be
// read after Abandon or Finish, which clear that member.
bool ReplacementFile::CommitAt(int folder, const std::string& name, const std::string& shownPath) {
  if (!file_.IsOpen()) return false;
  const std::optional<ReplacementScope::FolderId> mine = ReplacementScope::IdOf(folder_);
  const std::optional<ReplacementScope::FolderId> theirs = ReplacementScope::IdOf(folder);
  // Compares the open folders by identity, not by path; a folder that cannot be identified counts
  // as a different one.
  if (!mine || !theirs || *mine != *theirs) {
    Abandon();
    errno = EXDEV;
    return false;
  }
  // The data must be on disk before the rename makes it the file's contents.
  const bool written = !failed_ && file_.Sync();
  file_.Close();
  // Without a successful sync the rename is not tried, and Abandon removes the temporary file.
  if (!written || !FileDoor::Rename(folder_, temporaryName_, folder, name, shownPath)) {
    Abandon();
    return false;
  }
  temporary_.clear();
  Finish();
  return true;
}

// errno stays what the failed step set, for the caller's report.
void ReplacementFile::Abandon() {
  // Tests the folder, not the file: CommitAt has already closed the file when a sync or rename
  // fails, and the temporary file must still be removed.
  if (folder_ < 0) return;
  const int error = errno;
  file_.Close();
  if (!temporary_.empty()) {
    (void)FileDoor::Remove(folder_, temporaryName_, temporary_);
  }
  Finish();
  errno = error;
}

// Needs an open folder_ and a file_ already closed. Releasing the claim lets this destination be
// begun again; failed_ is left for BeginAt to reset.
void ReplacementFile::Finish() {
  Replacements().Release(claim_);
  close(folder_);
  folder_ = -1;
  claim_.clear();
  temporary_.clear();
  temporaryName_.clear();
  destination_.clear();
}

}  // namespace os
