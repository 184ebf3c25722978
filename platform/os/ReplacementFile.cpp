#include "platform/os/ReplacementFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <set>
#include <string_view>

#include "platform/os/CommitKey.h"
#include "platform/os/PathResolver.h"

namespace os {
namespace {

// Names tried for a temporary file before Begin gives up.
constexpr int kTemporaryTries = 16;

// The process id in a temporary file name of ours ("<name>.tmp<pid>" or
// "<name>.tmp<pid>.<random>"), or 0 for another name.
pid_t TemporaryOwner(std::string_view entry, std::string_view prefix) {
  if (!entry.starts_with(prefix) || entry.size() == prefix.size()) return 0;
  entry.remove_prefix(prefix.size());
  if (const size_t dot = entry.find('.'); dot != std::string_view::npos) {
    const std::string_view tail = entry.substr(dot + 1);
    if (tail.empty() || tail.size() > 16 ||
        tail.find_first_not_of("0123456789abcdef") != std::string_view::npos) {
      return 0;
    }
    entry = entry.substr(0, dot);
  }
  if (entry.empty() || entry.size() > 9) return 0;
  pid_t pid = 0;
  for (const char c : entry) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

std::string FolderOf(const std::string& hostPath) {
  const size_t slash = hostPath.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : hostPath.substr(0, slash);
}

std::string NameOf(const std::string& hostPath) {
  const size_t slash = hostPath.find_last_of('/');
  return hostPath.substr(slash == std::string::npos ? 0 : slash + 1);
}

std::string JoinShown(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string RandomSuffix() {
  uint64_t value = 0;
  if (getrandom(&value, sizeof(value), GRND_NONBLOCK) != static_cast<ssize_t>(sizeof(value))) {
    static std::atomic<uint64_t> counter{0};
    value = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
            (counter.fetch_add(1) << 48);
  }
  char text[24];
  std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// The replacements of this process, by destination: a second one of the same destination does
// not begin while one is open.
class OpenReplacements {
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

OpenReplacements& Replacements() {
  static OpenReplacements replacements;
  return replacements;
}

}  // namespace

// Removes the temporary files beside `name` in the folder that a write interrupted in a process
// that no longer runs left behind. A file of a running process (or of one whose id was reused)
// stays. Answers how many were removed.
int ReplacementFile::RemoveLeftoversAt(int folder, const std::string& name,
                                       const std::string& shownFolder) {
  const int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return 0;
  }
  const std::string prefix = name + ".tmp";
  int removed = 0;
  while (const dirent* entry = readdir(dir)) {
    const pid_t owner = TemporaryOwner(entry->d_name, prefix);
    if (owner <= 0 || owner == getpid() || kill(owner, 0) == 0 || errno != ESRCH) continue;
    if (unlinkat(folder, entry->d_name, 0) != 0) continue;
    PathResolver::Instance().NoteChanged(JoinShown(shownFolder, entry->d_name));
    ++removed;
  }
  closedir(dir);
  return removed;
}

std::string ReplacementFile::TemporaryName(const std::string& hostPath) {
  return hostPath + ".tmp" + std::to_string(getpid()) + "." + RandomSuffix();
}

int ReplacementFile::RemoveLeftovers(const std::string& hostPath) {
  const std::string folder = FolderOf(hostPath);
  const int fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  const int removed = RemoveLeftoversAt(fd, NameOf(hostPath), folder);
  close(fd);
  return removed;
}

bool ReplacementFile::Begin(const std::string& hostPath) {
  Abandon();
  const std::string folderPath = FolderOf(hostPath);
  const int folder = open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  const bool begun = BeginAt(folder, NameOf(hostPath), folderPath);
  const int error = errno;
  close(folder);
  errno = error;
  return begun;
}

bool ReplacementFile::BeginAt(int folderFd, const std::string& name,
                              const std::string& folderPath) {
  Abandon();
  const int folder = fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
  if (folder < 0) return false;
  if (const std::optional<ReplacementScope::FolderId> id = ReplacementScope::IdOf(folder);
      id && CommitKey::IsKeptFolder(id->device, id->inode)) {
    std::fprintf(stderr,
                 "kvr: %s: the folder the key that seals the saves' commits is kept in: no file "
                 "is made there\n",
                 JoinShown(folderPath, name).c_str());
    close(folder);
    errno = EACCES;
    return false;
  }
  (void)RemoveLeftoversAt(folder, name, folderPath);
  const std::string hostPath = JoinShown(folderPath, name);
  const std::string claim = hostPath + ".tmp" + std::to_string(getpid());
  if (!Replacements().Claim(claim)) {
    close(folder);
    errno = EBUSY;
    return false;
  }
  const std::string stem = name + ".tmp" + std::to_string(getpid()) + ".";
  for (int tries = 0; tries < kTemporaryTries; ++tries) {
    const std::string temporary = stem + RandomSuffix();
    if (file_.OpenAt(folder, temporary, JoinShown(folderPath, temporary),
                     HostFile::Mode::kCreateNew)) {
      folder_ = folder;
      destination_ = hostPath;
      claim_ = claim;
      temporaryName_ = temporary;
      temporary_ = JoinShown(folderPath, temporary);
      failed_ = false;
      return true;
    }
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
  if (FolderOf(stagedPath) != FolderOf(destination_)) {
    Abandon();
    errno = EXDEV;
    return false;
  }
  return CommitAt(folder_, NameOf(stagedPath), stagedPath);
}

bool ReplacementFile::CommitAt(int folder, const std::string& name, const std::string& shownPath) {
  if (!file_.IsOpen()) return false;
  const std::optional<ReplacementScope::FolderId> mine = ReplacementScope::IdOf(folder_);
  const std::optional<ReplacementScope::FolderId> theirs = ReplacementScope::IdOf(folder);
  if (!mine || !theirs || *mine != *theirs) {
    Abandon();
    errno = EXDEV;
    return false;
  }
  // The data must be on disk before the rename makes it the file's contents.
  const bool written = !failed_ && file_.Sync();
  file_.Close();
  if (!written || renameat(folder_, temporaryName_.c_str(), folder, name.c_str()) != 0) {
    Abandon();
    return false;
  }
  PathResolver::Instance().NoteChanged(shownPath);
  temporary_.clear();
  Finish();
  return true;
}

// errno stays what the failed step set, for the caller's report.
void ReplacementFile::Abandon() {
  if (folder_ < 0) return;
  const int error = errno;
  file_.Close();
  if (!temporary_.empty()) {
    (void)unlinkat(folder_, temporaryName_.c_str(), 0);
    PathResolver::Instance().NoteChanged(temporary_);
  }
  Finish();
  errno = error;
}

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
