#include "platform/os/FileSystem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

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

bool FileSystem::WriteFileAtomically(const std::string& hostPath, std::span<const uint8_t> bytes) {
  std::string temporary = hostPath + ".tmp" + std::to_string(getpid());
  HostFile file;
  if (!file.Open(temporary, HostFile::Mode::kWriteTruncate)) return false;
  bool written = file.Write(bytes.data(), bytes.size()) == static_cast<int64_t>(bytes.size());
  // The data must be on disk before the rename makes it the file's contents.
  written = written && file.Sync();
  file.Close();
  if (!written || std::rename(temporary.c_str(), hostPath.c_str()) != 0) {
    unlink(temporary.c_str());
    PathResolver::Instance().NoteChanged(temporary);
    return false;
  }
  PathResolver::Instance().NoteChanged(hostPath);
  return true;
}

}  // namespace os
