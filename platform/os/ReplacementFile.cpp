#include "platform/os/ReplacementFile.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <set>
#include <string_view>

#include "platform/os/PathResolver.h"

namespace os {
namespace {

// The process id in a temporary file name of ours ("<name>.tmp<pid>"), or 0 for another name.
pid_t TemporaryOwner(std::string_view entry, std::string_view prefix) {
  if (!entry.starts_with(prefix) || entry.size() == prefix.size()) return 0;
  entry.remove_prefix(prefix.size());
  if (entry.size() > 9) return 0;
  pid_t pid = 0;
  for (const char c : entry) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

// Removes the temporary files beside hostPath that a write interrupted in a process that no
// longer runs left behind. A file of a running process (or of one whose id was reused) stays.
// Answers how many were removed.
int RemoveStaleTemporaries(const std::string& hostPath) {
  const size_t slash = hostPath.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : hostPath.substr(0, slash);
  const std::string prefix = hostPath.substr(slash == std::string::npos ? 0 : slash + 1) + ".tmp";
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return 0;
  int removed = 0;
  while (const dirent* entry = readdir(dir)) {
    const pid_t owner = TemporaryOwner(entry->d_name, prefix);
    if (owner <= 0 || owner == getpid() || kill(owner, 0) == 0 || errno != ESRCH) continue;
    const std::string stale = folder + "/" + entry->d_name;
    if (unlink(stale.c_str()) != 0) continue;
    PathResolver::Instance().NoteChanged(stale);
    ++removed;
  }
  closedir(dir);
  return removed;
}

// The temporary files that replacements of this process hold open. One of our own id that is
// not among them is a leftover (of an earlier process that had the same id) and is taken over.
class OpenTemporaries {
 public:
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

OpenTemporaries& Temporaries() {
  static OpenTemporaries temporaries;
  return temporaries;
}

}  // namespace

int ReplacementFile::RemoveLeftovers(const std::string& hostPath) {
  return RemoveStaleTemporaries(hostPath);
}

bool ReplacementFile::Begin(const std::string& hostPath) {
  Abandon();
  (void)RemoveStaleTemporaries(hostPath);
  std::string temporary = hostPath + ".tmp" + std::to_string(getpid());
  if (!Temporaries().Claim(temporary)) return false;
  if (!file_.Open(temporary, HostFile::Mode::kWriteNoLink)) {
    Temporaries().Release(temporary);
    return false;
  }
  destination_ = hostPath;
  temporary_ = std::move(temporary);
  failed_ = false;
  return true;
}

bool ReplacementFile::Write(std::span<const uint8_t> bytes) {
  if (!file_.IsOpen()) return false;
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
  // The data must be on disk before the rename makes it the file's contents.
  const bool written = !failed_ && file_.Sync();
  file_.Close();
  if (!written || std::rename(temporary_.c_str(), stagedPath.c_str()) != 0) {
    Abandon();
    return false;
  }
  Temporaries().Release(temporary_);
  PathResolver::Instance().NoteChanged(stagedPath);
  temporary_.clear();
  destination_.clear();
  return true;
}

// errno stays what the failed step set, for the caller's report.
void ReplacementFile::Abandon() {
  if (temporary_.empty()) return;
  const int error = errno;
  file_.Close();
  unlink(temporary_.c_str());
  PathResolver::Instance().NoteChanged(temporary_);
  Temporaries().Release(temporary_);
  temporary_.clear();
  destination_.clear();
  errno = error;
}

}  // namespace os
