/*
 * Joins and checks paths purely as text, without asking the file system. Each function first
 * passes its inputs through ToForwardSlashes, so later tests look for '/' alone; LiesInside strips
 * the folder as a prefix and hands what remains to StaysInside.
 */
#include "pmx47/base/JoinPath.h"

#include <algorithm>

#include "pmx47/base/TextUtil.h"

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string joined = ToForwardSlashes(folder);
  std::string tail = ToForwardSlashes(name);
  if (tail.starts_with("//:")) tail.erase(0, 3);
  // An empty folder counts as ended, so "a" stays relative instead of becoming "/a".
  const bool folderEnds = joined.empty() || joined.back() == '/' || joined.back() == ':';
  if (!folderEnds && !tail.starts_with('/')) joined += '/';
  return joined + tail;
}

bool StaysInside(std::string_view name) {
  // After the conversion every '/' is a separator: no Shift-JIS byte pair holds one, nor a ':'
  // or a '.'.
  const std::string path = ToForwardSlashes(name);
  if (path.find(':') != std::string::npos) return false;
  int depth = 0;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = std::string_view(path).substr(start, end - start);
    if (part == "..") {
      // Tested at each step: "../b" ends at depth 0 but has been at -1.
      if (--depth < 0) return false;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    start = end + 1;
  }
  return true;
}

bool LiesInside(std::string_view path, std::string_view folder) {
  std::string base = ToForwardSlashes(folder);
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string full = ToForwardSlashes(path);
  if (base.empty() || !full.starts_with(base)) return false;
  const std::string_view rest = std::string_view(full).substr(base.size());
  // The rest must start at a separator, or "data2/x" would pass as lying inside "data".
  return rest.empty() || ((rest.front() == '/' || base == "/") && StaysInside(rest));
}
