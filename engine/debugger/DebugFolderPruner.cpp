#include "engine/debugger/DebugFolderPruner.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// Case is folded for the comparison only (ASCII letters: names are bytes of any code page); the
// file keeps its own name for deletion.
std::string AsciiLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return text;
}

bool IsReport(const std::filesystem::path& path) {
  const std::string name = AsciiLower(path.filename().string());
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
  std::error_code ec;
  std::vector<std::pair<int64_t, std::filesystem::path>> reports;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (!it->is_regular_file(ec) || !IsReport(it->path())) continue;
    if (const auto t = time(it->path())) reports.emplace_back(*t, it->path());
  }
  if (reports.size() <= keep) return 0;
  std::sort(reports.begin(), reports.end());  // oldest first; equal times by name
  size_t deleted = 0;
  for (size_t i = 0; i + keep < reports.size(); ++i) {
    if (std::filesystem::remove(reports[i].second, ec)) ++deleted;
  }
  return deleted;
}
