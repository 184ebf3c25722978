#include "platform/os/FileSystem.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string_view>

#include "platform/os/HostFile.h"
#include "platform/os/PathResolver.h"

namespace os {
namespace {

bool IsKind(std::string_view gamePath, bool directory) {
  std::optional<std::string> hostPath = PathResolver::Instance().FindExisting(gamePath);
  struct stat info;
  if (!hostPath || stat(hostPath->c_str(), &info) != 0) return false;
  return directory ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode);
}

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
void RemoveStaleTemporaries(const std::string& hostPath) {
  const size_t slash = hostPath.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : hostPath.substr(0, slash);
  const std::string prefix = hostPath.substr(slash == std::string::npos ? 0 : slash + 1) + ".tmp";
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    const pid_t owner = TemporaryOwner(entry->d_name, prefix);
    if (owner <= 0 || owner == getpid() || kill(owner, 0) == 0 || errno != ESRCH) continue;
    const std::string stale = folder + "/" + entry->d_name;
    if (unlink(stale.c_str()) == 0) PathResolver::Instance().NoteChanged(stale);
  }
  closedir(dir);
}

}  // namespace

bool FileSystem::FileExists(std::string_view gamePath) {
  return IsKind(gamePath, false);
}

bool FileSystem::DirectoryExists(std::string_view gamePath) {
  return IsKind(gamePath, true);
}

bool FileSystem::MakeDirectory(std::string_view gamePath) {
  std::optional<std::string> hostPath = PathResolver::Instance().ForCreate(gamePath);
  if (!hostPath) return false;
  if (mkdir(hostPath->c_str(), 0755) == 0) {
    PathResolver::Instance().NoteChanged(*hostPath);
    return true;
  }
  struct stat info;
  return errno == EEXIST && stat(hostPath->c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool FileSystem::MakeDirectories(const std::string& hostPath) {
  struct stat info;
  if (stat(hostPath.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  size_t slash = hostPath.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeDirectories(hostPath.substr(0, slash))) {
    return false;
  }
  if (mkdir(hostPath.c_str(), 0755) != 0 && errno != EEXIST) return false;
  PathResolver::Instance().NoteChanged(hostPath);
  return stat(hostPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool FileSystem::RemoveFile(std::string_view gamePath) {
  std::optional<std::string> hostPath = PathResolver::Instance().FindExisting(gamePath);
  if (!hostPath || unlink(hostPath->c_str()) != 0) return false;
  PathResolver::Instance().NoteChanged(*hostPath);
  return true;
}

bool FileSystem::IsSymbolicLink(const std::string& hostPath) {
  struct stat info;
  return lstat(hostPath.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool FileSystem::WriteFileAtomically(const std::string& hostPath, std::span<const uint8_t> bytes) {
  RemoveStaleTemporaries(hostPath);
  std::string temporary = hostPath + ".tmp" + std::to_string(getpid());
  HostFile file;
  if (!file.Open(temporary, HostFile::Mode::kWriteTruncate)) return false;
  bool written = file.Write(bytes.data(), bytes.size()) == static_cast<int64_t>(bytes.size());
  // The data must be on disk before the rename makes it the file's contents.
  written = written && file.Sync();
  int error = written ? 0 : errno;
  file.Close();
  if (written && std::rename(temporary.c_str(), hostPath.c_str()) != 0) {
    written = false;
    error = errno;
  }
  if (!written) {
    unlink(temporary.c_str());
    PathResolver::Instance().NoteChanged(temporary);
    errno = error;
    return false;
  }
  PathResolver::Instance().NoteChanged(hostPath);
  return true;
}

}  // namespace os
