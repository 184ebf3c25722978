#include "engine/commands/UserFolderPath.h"

#include "engine/commands/DataMessages.h"
#include "engine/script/RuntimeError.h"
#include "pmx47/base/GameSystem.h"
#include "pmx47/base/JoinPath.h"
#include "pmx47/base/TextUtil.h"

namespace {

// True when some part of the path (separated by '/' only) is "..".
bool HasParentPart(std::string_view path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

UserFileName CheckUserFileName(std::string_view name, NamePlace place) {
  // ':' and '/' are never trail bytes; after the conversion every '/' separates parts.
  if (name.find(':') != std::string_view::npos) return UserFileName::kFullPath;
  // The first byte is never a trail byte: a leading '\\' is a separator.
  if (place == NamePlace::kBehindFolder && name.starts_with('\\')) name.remove_prefix(1);
  const std::string path = ToForwardSlashes(name);
  if (path.empty() || path.front() == '/' || HasParentPart(path)) return UserFileName::kOutside;
  return UserFileName::kAccepted;
}

std::optional<std::string> UserFolderPath(std::string_view folder, std::string_view name,
                                          NamePlace place) {
  if (CheckUserFileName(name, place) != UserFileName::kAccepted) return std::nullopt;
  if (folder.empty()) return std::string(name);
  return JoinPath(folder, name);
}

std::optional<std::string> UserFilePath(const GameSystem* system, std::string_view name,
                                        UserFileBase base) {
  const bool userFiles = base == UserFileBase::kUserFiles;
  const bool direct =
      system != nullptr &&
      (userFiles ? system->UsesUserFolder() : !system->dataFolders.userDataFolder.empty());
  const NamePlace place = direct ? NamePlace::kBehindFolder : NamePlace::kAlone;
  if (CheckUserFileName(name, place) != UserFileName::kAccepted) return std::nullopt;
  if (system == nullptr) return std::string(name);
  if (!direct) return JoinPath(system->dataFolders.programFolder, name);
  return (userFiles ? system->UserBase() : system->dataFolders.userDataFolder) + std::string(name);
}

std::string UserFilePathOrExit(const GameSystem* system, const std::string& name,
                               UserFileBase base) {
  std::optional<std::string> path = UserFilePath(system, name, base);
  if (!path) ExitForUserFileName(name);
  return *std::move(path);
}

void ExitForUserFileName(const std::string& name) {
  if (CheckUserFileName(name) == UserFileName::kFullPath) {
    FatalRuntimeError("%s", DataText(DataMessage::FullPath).c_str());
  }
  LogRuntimeDetail(name, "refused: the name would leave its folder");
  FatalRuntimeError("%s", DataText(DataMessage::OutsideUserFolder, name).c_str());
}
