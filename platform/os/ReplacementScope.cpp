#include "platform/os/ReplacementScope.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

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

bool EqualIgnoringCase(std::string_view one, std::string_view other) {
  return one.size() == other.size() && StartsWithIgnoringCase(one, other);
}

// What stands at a name in a folder that is neither a folder nor missing, for messages.
std::string KindAt(int folder, const std::string& name) {
  struct stat info;
  if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::strerror(errno);
  return S_ISLNK(info.st_mode) ? "a symbolic link" : S_ISDIR(info.st_mode) ? "a folder" : "a file";
}

std::atomic<ReplacementStepHook> tStepHook{nullptr};

}  // namespace

void SetReplacementStepHook(ReplacementStepHook hook) {
  tStepHook.store(hook);
}

void RunReplacementStepHook(const char* step, const std::string& path) {
  if (const ReplacementStepHook hook = tStepHook.load()) hook(step, path);
}

void ReplacementScope::AddRoot(std::string label, std::string folder, std::string prefix,
                               std::string anchor) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  while (anchor.size() > 1 && anchor.back() == '/') anchor.pop_back();
  if (FindRoot(label) != nullptr) return;
  const bool holds = anchor == folder || anchor == "/" || folder.starts_with(anchor + "/");
  if (anchor.empty() || !holds) anchor = folder;
  // From here on, every root that starts there starts at the folder the path names now.
  std::string why;
  (void)Anchor(anchor, /*make=*/false, &why);
  roots_.push_back({std::move(label), std::move(folder), std::move(prefix), std::move(anchor)});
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
  if (!Open(place, why)) return std::nullopt;
  return place;
}

std::optional<FolderHandle> ReplacementScope::Held(const std::string& path,
                                                   std::string* why) const {
  const auto found = held_.find(path);
  if (found == held_.end()) return FolderHandle();
  const int fd = fcntl(found->second.Get(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    *why = std::strerror(errno);
    return std::nullopt;
  }
  return FolderHandle(fd);
}

std::optional<FolderHandle> ReplacementScope::Hold(const std::string& path, FolderHandle folder,
                                                   std::string* why) const {
  if (!folder.IsOpen()) return folder;
  held_[path] = std::move(folder);
  return Held(path, why);
}

std::optional<FolderHandle> ReplacementScope::Step(const FolderHandle& from,
                                                   const std::string& part, const std::string& path,
                                                   std::string* why) const {
  std::optional<FolderHandle> held = Held(path, why);
  if (!held || held->IsOpen()) return held;
  std::optional<FolderHandle> folder = StepFrom(from, part, path, why);
  if (!folder) return std::nullopt;
  return Hold(path, *std::move(folder), why);
}

std::optional<FolderHandle> ReplacementScope::StepFrom(const FolderHandle& from,
                                                       const std::string& part,
                                                       const std::string& path, std::string* why) {
  if (!from.IsOpen()) return FolderHandle();
  const int fd = openat(from.Get(), part.c_str(), O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) return FolderHandle(fd);
  if (errno == ENOENT) return FolderHandle();  // nothing lies below a folder that is not there
  if (errno == ENOTDIR || errno == ELOOP) {
    const std::string kind = KindAt(from.Get(), part);
    *why = kind == "a symbolic link" ? "a symbolic link on the way (" + path + ")"
                                     : "no folder on the way (" + path + ")";
  } else {
    *why = path + ": " + std::strerror(errno);
  }
  return std::nullopt;
}

std::optional<FolderHandle> ReplacementScope::Anchor(const std::string& anchor, bool make,
                                                     std::string* why) const {
  std::optional<FolderHandle> held = Held(anchor, why);
  if (!held || held->IsOpen()) return held;
  if (make && !FileDoor::MakeFolders(anchor)) {
    *why = anchor + ": " + std::strerror(errno);
    return std::nullopt;
  }
  const int fd = open(anchor.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return FolderHandle();
    *why = anchor + ": " + std::strerror(errno);
    return std::nullopt;
  }
  return Hold(anchor, FolderHandle(fd), why);
}

std::optional<FolderHandle> ReplacementScope::OpenRoot(const Root& root, bool make,
                                                       std::string* why) const {
  std::optional<FolderHandle> folder = Anchor(root.anchor, make, why);
  std::string path = root.anchor == "/" ? std::string() : root.anchor;
  const std::string rest = root.folder.substr(std::min(root.folder.size(), path.size()));
  size_t start = 0;
  while (folder && folder->IsOpen() && start < rest.size()) {
    if (rest[start] == '/') {
      ++start;
      continue;
    }
    size_t end = rest.find('/', start);
    if (end == std::string::npos) end = rest.size();
    const std::string part = rest.substr(start, end - start);
    path += "/" + part;
    if (make && !Held(path, why).value_or(FolderHandle()).IsOpen() &&
        !FileDoor::MakeFolder(folder->Get(), part, path) && errno != EEXIST) {
      *why = path + ": " + std::strerror(errno);
      return std::nullopt;
    }
    folder = Step(*folder, part, path, why);
    start = end;
  }
  return folder;
}

const ReplacementScope::Root* ReplacementScope::RootAt(std::string hostFolder) const {
  while (hostFolder.size() > 1 && hostFolder.back() == '/') hostFolder.pop_back();
  for (const Root& root : roots_) {
    if (root.folder == hostFolder && root.prefix.empty()) return &root;
  }
  return nullptr;
}

std::optional<FolderHandle> ReplacementScope::OpenFolder(const std::string& hostFolder,
                                                         std::string* why) const {
  if (const Root* root = RootAt(hostFolder)) return OpenRoot(*root, /*make=*/false, why);
  const int fd = open(hostFolder.c_str(), O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) return FolderHandle(fd);
  if (errno == ENOENT) return FolderHandle();
  *why = errno == ELOOP || errno == ENOTDIR ? hostFolder + ": a symbolic link or no folder"
                                            : hostFolder + ": " + std::strerror(errno);
  return std::nullopt;
}

std::optional<FolderHandle> ReplacementScope::MakeFolder(const std::string& hostFolder,
                                                         std::string* why) const {
  if (const Root* root = RootAt(hostFolder)) return OpenRoot(*root, /*make=*/true, why);
  *why = hostFolder + ": none of the folders a save writes in";
  return std::nullopt;
}

std::optional<ReplacementScope::Spot> ReplacementScope::Open(const Place& place,
                                                             std::string* why) const {
  const Root* root = FindRoot(place.root);
  if (root == nullptr) {
    *why = "\"" + place.root + "\" is none of the folders a save writes in";
    return std::nullopt;
  }
  std::optional<std::vector<std::string>> parts = SplitName(place.name, why);
  if (!parts) return std::nullopt;
  // Behind a folder's text: inside that folder, or a file beside it, never into a folder whose
  // name only starts the same way.
  const bool inside = parts->size() > 1 && EqualIgnoringCase(parts->front(), root->prefix);
  const bool beside = parts->size() == 1 && StartsWithIgnoringCase(parts->front(), root->prefix);
  if (!root->prefix.empty() && !inside && !beside) {
    *why = "it lies outside the folders a save writes in";
    return std::nullopt;
  }
  std::string path = root->folder == "/" ? std::string() : root->folder;
  std::optional<FolderHandle> folder = OpenRoot(*root, /*make=*/false, why);
  for (size_t i = 0; folder && i + 1 < parts->size(); ++i) {
    path += "/" + (*parts)[i];
    folder = Step(*folder, (*parts)[i], path, why);
  }
  if (!folder) return std::nullopt;
  Spot spot{*std::move(folder), parts->back(), path + "/" + parts->back()};
  if (!spot.folder.IsOpen()) return spot;
  if (!IsFileOrMissing(spot.folder.Get(), spot.name, why)) return std::nullopt;
  const std::optional<FolderId> id = IdOf(spot.folder.Get());
  if (!id) {
    *why = path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  if (FileDoor::IsKeptFolder(id->device, id->inode)) {
    *why = "the folder the key that seals the saves' commits is kept in";
    return std::nullopt;
  }
  if (refusal_) {
    std::string refused = refusal_(path.empty() ? "/" : path, *id, spot.name);
    if (!refused.empty()) {
      *why = std::move(refused);
      return std::nullopt;
    }
  }
  return spot;
}

bool ReplacementScope::IsFileOrMissing(int folder, const std::string& name, std::string* why) {
  struct stat info;
  if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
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

std::optional<ReplacementScope::FolderId> ReplacementScope::IdOf(int folder) {
  struct stat info;
  if (fstat(folder, &info) != 0) return std::nullopt;
  return FolderId{info.st_dev, info.st_ino};
}

}  // namespace os
