#include "platform/os/FileSystem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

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
  if (!hostPath || unlink(hostPath->c_str()) != 0) return false;
  PathResolver::Instance().NoteChanged(*hostPath);
  return true;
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
