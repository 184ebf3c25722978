#include "engine/debugger/DebugFolderPruner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/FileDoor.h"

namespace {

// Case is folded for the comparison only (ASCII letters: names are bytes of any code page); the
// file keeps its own name for deletion.
std::string AsciiLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return text;
}

bool IsReport(const std::string& fileName) {
  const std::string name = AsciiLower(fileName);
  return name.size() > 4 && name.ends_with(".htm") && name != "hardware.htm";
}

}  // namespace

std::optional<int64_t> DebugFolderPruner::CreationTime(const std::filesystem::path& path) {
  struct statx info {};
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) != 0) return std::nullopt;
  const statx_timestamp& t = (info.stx_mask & STATX_BTIME) != 0 ? info.stx_btime : info.stx_mtime;
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

size_t DebugFolderPruner::PruneDebugFolder(const std::filesystem::path& folder,
                                           const TimeSource& time, size_t keep) {
  // The folder is listed and its files removed through one descriptor, opened without following
  // a link: a folder that is a symbolic link, or is swapped for one, never loses a file.
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  DIR* listing = fdopendir(fd);
  if (listing == nullptr) {
    close(fd);
    return 0;
  }
  std::vector<std::pair<int64_t, std::string>> reports;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    struct stat info;
    if (!IsReport(name) || fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode)) {
      continue;
    }
    if (const auto t = time(folder / name)) reports.emplace_back(*t, name);
  }
  size_t deleted = 0;
  if (reports.size() > keep) {
    std::sort(reports.begin(), reports.end());  // oldest first; equal times by name
    for (size_t i = 0; i + keep < reports.size(); ++i) {
      const std::string& name = reports[i].second;
      if (os::FileDoor::Remove(fd, name, (folder / name).string())) ++deleted;
    }
  }
  closedir(listing);
  return deleted;
}
