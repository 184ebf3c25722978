#include "platform/os/DirectorySearch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/os/CodePage.h"
#include "platform/os/PathResolver.h"

namespace os {
namespace {

// Splits folded UTF-8 text into code points, one string per character, so that '?' consumes a
// whole character.
std::vector<std::string> Characters(std::string_view folded) {
  std::vector<std::string> chars;
  for (size_t i = 0; i < folded.size();) {
    auto lead = static_cast<uint8_t>(folded[i]);
    size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    length = std::min(length, folded.size() - i);
    chars.emplace_back(folded.substr(i, length));
    i += length;
  }
  return chars;
}

bool MatchFrom(const std::vector<std::string>& pattern, size_t p,
               const std::vector<std::string>& name, size_t n) {
  // Iterative matcher with one backtrack point for the last '*' seen.
  size_t starP = std::string::npos;
  size_t starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == "?" || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == "*") {
      starP = p++;
      starN = n;
    } else if (starP != std::string::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == "*") ++p;
  return p == pattern.size();
}

// The entry of a name in the folder that was listed (its descriptor), whatever the folder's path
// names meanwhile.
FoundEntry MakeEntry(int folder, const std::string& hostName) {
  FoundEntry entry;
  entry.name = Utf8ToCp932(hostName).value_or(hostName);
  struct statx info;
  if (statx(folder, hostName.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) return entry;
  entry.isDirectory = S_ISDIR(info.stx_mode);
  entry.size = entry.isDirectory ? 0 : info.stx_size;
  auto convert = [](const statx_timestamp& stamp) {
    return FileTimeFromUnix(stamp.tv_sec, stamp.tv_nsec);
  };
  entry.lastAccessTime = convert(info.stx_atime);
  entry.lastWriteTime = convert(info.stx_mtime);
  entry.creationTime =
      convert((info.stx_mask & STATX_BTIME) != 0 ? info.stx_btime : info.stx_mtime);
  return entry;
}

}  // namespace

bool DirectorySearch::WildcardMatch(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") pattern = "*";
  return MatchFrom(Characters(PathResolver::FoldName(pattern)), 0,
                   Characters(PathResolver::FoldName(name)), 0);
}

bool DirectorySearch::Start(std::string_view gamePattern) {
  Close();
  // The folder part ends at the last separator that is not a trail byte.
  size_t split = PathResolver::LastSeparator(gamePattern);
  std::string_view folder =
      split == std::string_view::npos ? "." : gamePattern.substr(0, split + 1);
  std::string_view rawPattern =
      split == std::string_view::npos ? gamePattern : gamePattern.substr(split + 1);
  if (rawPattern.empty()) return false;
  std::optional<std::string> dir = PathResolver::Instance().FindExisting(folder);
  if (!dir) return false;
  std::string pattern = Cp932ToUtf8(rawPattern).value_or(std::string(rawPattern));

  // The names and their details come from one folder, opened once.
  const int folderFd = open(dir->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return false;
  DIR* handle = fdopendir(folderFd);
  if (handle == nullptr) {
    close(folderFd);
    return false;
  }
  std::vector<std::string> names;
  while (dirent* entry = readdir(handle)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (WildcardMatch(pattern, name)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) matches_.push_back(MakeEntry(dirfd(handle), name));
  closedir(handle);
  return !matches_.empty();
}

bool DirectorySearch::Next() {
  if (index_ < matches_.size()) ++index_;
  return index_ < matches_.size();
}

void DirectorySearch::Close() {
  matches_.clear();
  index_ = 0;
}

}  // namespace os
