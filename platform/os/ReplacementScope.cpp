#include "platform/os/ReplacementScope.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace os {
namespace {

// Longer names are refused before the system is asked about them.
constexpr size_t kMaxNameBytes = 4096;
constexpr size_t kMaxPartBytes = 255;

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(text[i]) != lower(prefix[i])) return false;
  }
  return true;
}

// The parts of a name below a root; nothing, with why, when it could reach outside the root or
// is no name at all.
std::optional<std::vector<std::string>> SplitName(const std::string& name, std::string* why) {
  if (name.empty()) {
    *why = "an empty name";
    return std::nullopt;
  }
  if (name.find('\0') != std::string::npos) {
    *why = "a name holding a NUL byte";
    return std::nullopt;
  }
  if (name.size() > kMaxNameBytes) {
    *why = "a name of " + std::to_string(name.size()) + " bytes";
    return std::nullopt;
  }
  if (name.front() == '/') {
    *why = "an absolute path";
    return std::nullopt;
  }
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    if (part == "..") {
      *why = "a \"..\" part";
      return std::nullopt;
    }
    if (part.empty() || part == ".") {
      *why = "an empty or \".\" part";
      return std::nullopt;
    }
    if (part.size() > kMaxPartBytes) {
      *why = "a part of " + std::to_string(part.size()) + " bytes";
      return std::nullopt;
    }
    parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

}  // namespace

void ReplacementScope::AddRoot(std::string label, std::string folder, std::string prefix) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (FindRoot(label) != nullptr) return;
  roots_.push_back({std::move(label), std::move(folder), std::move(prefix)});
}

const ReplacementScope::Root* ReplacementScope::FindRoot(const std::string& label) const {
  for (const Root& root : roots_) {
    if (root.label == label) return &root;
  }
  return nullptr;
}

std::optional<ReplacementScope::Place> ReplacementScope::Locate(const std::string& hostPath,
                                                                std::string* why) const {
  const Root* inner = nullptr;
  std::string name;
  for (const Root& root : roots_) {
    const std::string folder = root.folder == "/" ? std::string() : root.folder;
    if (!hostPath.starts_with(folder + "/")) continue;
    const std::string below = hostPath.substr(folder.size() + 1);
    if (!StartsWithIgnoringCase(below, root.prefix)) continue;
    const bool deeper = inner == nullptr || root.folder.size() > inner->folder.size() ||
                        (root.folder == inner->folder && root.prefix.size() > inner->prefix.size());
    if (!deeper) continue;
    inner = &root;
    name = below;
  }
  if (inner == nullptr) {
    *why = "it lies outside the folders a save writes in";
    return std::nullopt;
  }
  Place place{inner->label, name};
  if (!Resolve(place, why)) return std::nullopt;
  return place;
}

std::optional<std::string> ReplacementScope::Resolve(const Place& place, std::string* why) const {
  const Root* root = FindRoot(place.root);
  if (root == nullptr) {
    *why = "\"" + place.root + "\" is none of the folders a save writes in";
    return std::nullopt;
  }
  std::optional<std::vector<std::string>> parts = SplitName(place.name, why);
  if (!parts) return std::nullopt;
  if (!StartsWithIgnoringCase(parts->front(), root->prefix)) {
    *why = "it lies outside the folders a save writes in";
    return std::nullopt;
  }
  const std::string path = (root->folder == "/" ? std::string() : root->folder) + "/" + place.name;
  if (!CheckWay(root->folder, *parts, why) || !IsFileOrMissing(path, why)) return std::nullopt;
  const std::string folder = path.substr(0, path.size() - parts->back().size() - 1);
  if (refusal_) {
    std::string refused = refusal_(folder.empty() ? "/" : folder, parts->back());
    if (!refused.empty()) {
      *why = std::move(refused);
      return std::nullopt;
    }
  }
  return path;
}

bool ReplacementScope::CheckWay(const std::string& folder, const std::vector<std::string>& parts,
                                std::string* why) {
  std::string path = folder == "/" ? std::string() : folder;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    path += "/" + parts[i];
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) {
      if (errno == ENOENT) return true;  // nothing lies below a folder that is not there
      *why = path + ": " + std::strerror(errno);
      return false;
    }
    if (S_ISLNK(info.st_mode)) {
      *why = "a symbolic link on the way (" + path + ")";
      return false;
    }
    if (!S_ISDIR(info.st_mode)) {
      *why = "no folder on the way (" + path + ")";
      return false;
    }
  }
  return true;
}

bool ReplacementScope::IsFileOrMissing(const std::string& hostPath, std::string* why) {
  struct stat info;
  if (lstat(hostPath.c_str(), &info) != 0) {
    if (errno == ENOENT) return true;
    *why = std::strerror(errno);
    return false;
  }
  if (S_ISREG(info.st_mode)) return true;
  *why = S_ISDIR(info.st_mode)   ? "a folder"
         : S_ISLNK(info.st_mode) ? "a symbolic link"
                                 : "a special file, no regular one";
  return false;
}

}  // namespace os
