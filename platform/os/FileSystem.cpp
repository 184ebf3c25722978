/*
 * Answers questions about files and folders and makes simple changes to them, without keeping
 * anything between calls. Game paths go through PathResolver first to become host paths, while the
 * methods that take a host path use it as given. Folders are made and files removed through
 * FileDoor, and whole files are written through ReplacementFile.
 */
#include "platform/os/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/os/FileDoor.h"
#include "platform/os/PathResolver.h"
#include "platform/os/ReplacementFile.h"

namespace os {
namespace {

// Because stat follows symbolic links, a link counts as what it leads to; a FIFO, socket or device
// is neither kind and answers false both ways.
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
  const std::optional<FileDoor::Spot> spot = FileDoor::Find(*hostPath);
  if (!spot) return false;
  if (FileDoor::MakeFolder(spot->folder.Get(), spot->name, *hostPath)) return true;
  // An existing folder, or a link to one, is no error: nothing is changed.
  struct stat info;
  // errno must be tested first, as fstatat may overwrite it. The flags of 0 let fstatat follow a
  // link.
  return errno == EEXIST && fstatat(spot->folder.Get(), spot->name.c_str(), &info, 0) == 0 &&
         S_ISDIR(info.st_mode);
}

bool FileSystem::MakeDirectories(const std::string& hostPath) {
  return FileDoor::MakeFolders(hostPath);
}

bool FileSystem::RemoveFile(std::string_view gamePath) {
  std::optional<std::string> hostPath = PathResolver::Instance().FindExisting(gamePath);
  if (!hostPath) return false;
  // Removed in the folder that was looked at.
  const std::optional<FileDoor::Spot> spot = FileDoor::Find(*hostPath);
  return spot && FileDoor::Remove(spot->folder.Get(), spot->name, *hostPath);
}

bool FileSystem::IsSymbolicLink(const std::string& hostPath) {
  struct stat info;
  return lstat(hostPath.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool FileSystem::SameFile(const std::string& hostPath, const std::string& otherHostPath) {
  struct stat one;
  struct stat other;
  // Both numbers are needed, as inode numbers repeat across devices. A link and its target count
  // as the same file, and a path that cannot be looked up matches nothing, not even itself.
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
  // Each step runs only if the one before succeeded, so Commit is never reached with bytes that
  // failed to be written.
  return file.Begin(hostPath) && file.Write(bytes) && file.Commit();
}

}  // namespace os
