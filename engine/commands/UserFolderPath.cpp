#include "engine/commands/UserFolderPath.h"

#include "pmx47/base/JoinPath.h"

namespace {

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

// True when some part of the name between separators is "..". Shift-JIS trail bytes are never
// '.', so a byte-wise walk is safe.
bool HasParentPart(std::string_view name) {
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    if (name.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::optional<std::string> UserFolderPath(std::string_view folder, std::string_view name) {
  if (name.empty() || IsSeparator(name.front())) return std::nullopt;
  if (name.find(':') != std::string_view::npos || HasParentPart(name)) return std::nullopt;
  if (folder.empty()) return std::string(name);
  return JoinPath(folder, name);
}
