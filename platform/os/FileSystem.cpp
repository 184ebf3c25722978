#include "platform/os/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "platform/os/CommitKey.h"
#include "platform/os/PathResolver.h"
#include "platform/os/ReplacementFile.h"

namespace os {
namespace {

bool IsKind(std::string_view gamePath, bool directory) {
  std::optional<std::string> hostPath = PathResolver::Instance().FindExisting(gamePath);
  struct stat info;
  if (!hostPath || stat(hostPath->c_str(), &info) != 0) return false;
  return directory ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode);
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
  if (!hostPath) return false;
  // Removed in the folder that was looked at, never in the one the commit key is kept in.
  const size_t slash = hostPath->find_last_of('/');
  const std::string folderPath = slash == std::string::npos ? "."
                                 : slash == 0               ? "/"
                                                            : hostPath->substr(0, slash);
  const std::string name = hostPath->substr(slash == std::string::npos ? 0 : slash + 1);
  const int folder = open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  struct stat info;
  bool removed = false;
  if (fstat(folder, &info) == 0 && CommitKey::IsKeptFolder(info.st_dev, info.st_ino)) {
    std::fprintf(stderr,
                 "kvr: %s: the folder the key that seals the saves' commits is kept in: nothing "
                 "is removed there\n",
                 hostPath->c_str());
    errno = EACCES;
  } else {
    removed = unlinkat(folder, name.c_str(), 0) == 0;
  }
  const int error = errno;
  close(folder);
  errno = error;
  if (removed) PathResolver::Instance().NoteChanged(*hostPath);
  return removed;
}

bool FileSystem::IsSymbolicLink(const std::string& hostPath) {
  struct stat info;
  return lstat(hostPath.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool FileSystem::SameFile(const std::string& hostPath, const std::string& otherHostPath) {
  struct stat one;
  struct stat other;
  return stat(hostPath.c_str(), &one) == 0 && stat(otherHostPath.c_str(), &other) == 0 &&
         one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

std::string FileSystem::KindOf(uint32_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "a special file";
}

bool FileSystem::WriteFileAtomically(const std::string& hostPath, std::span<const uint8_t> bytes) {
  ReplacementFile file;
  return file.Begin(hostPath) && file.Write(bytes) && file.Commit();
}

}  // namespace os
