#include "pmx47/base/JoinPath.h"

#include "pmx47/base/TextUtil.h"

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string joined = ToForwardSlashes(folder);
  std::string tail = ToForwardSlashes(name);
  if (tail.starts_with("//:")) tail.erase(0, 3);
  const bool folderEnds = joined.empty() || joined.back() == '/' || joined.back() == ':';
  if (!folderEnds && !tail.starts_with('/')) joined += '/';
  return joined + tail;
}
