#include "engine/commands/UserFolderPath.h"

#include "engine/commands/DataMessages.h"
#include "engine/script/RuntimeError.h"
#include "platform/os/CodePage.h"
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

namespace {

// Whether names for `base` follow a folder's text directly, or stand alone in the game folder.
NamePlace PlaceOf(const GameSystem* system, UserFileBase base) {
  const bool direct = system != nullptr && (base == UserFileBase::kUserFiles
                                                ? system->UsesUserFolder()
                                                : !system->dataFolders.userDataFolder.empty());
  return direct ? NamePlace::kBehindFolder : NamePlace::kAlone;
}

}  // namespace

std::optional<std::string> UserFilePath(const GameSystem* system, std::string_view name,
                                        UserFileBase base) {
  const NamePlace place = PlaceOf(system, base);
  if (CheckUserFileName(name, place) != UserFileName::kAccepted) return std::nullopt;
  if (system == nullptr) return std::string(name);
  if (place == NamePlace::kAlone) return JoinPath(system->dataFolders.programFolder, name);
  return (base == UserFileBase::kUserFiles ? system->UserBase()
                                           : system->dataFolders.userDataFolder) +
         std::string(name);
}

std::string UserFilePathOrExit(const GameSystem* system, const std::string& name,
                               UserFileBase base) {
  std::optional<std::string> path = UserFilePath(system, name, base);
  if (!path) ExitForUserFileName(system, name, base);
  return *std::move(path);
}

std::string UserFileFolderText(const GameSystem* system, UserFileBase base) {
  if (system == nullptr) return "the current folder";
  const auto quoted = [](const std::string& folder) {
    return "\"" + os::Cp932ToUtf8Lossy(folder) + "\"";
  };
  const std::string game = "the game folder " + quoted(system->dataFolders.programFolder);
  if (PlaceOf(system, base) == NamePlace::kAlone) {
    return game + (base == UserFileBase::kUserFiles ? " (engine option 5 is off)"
                                                    : " (the game has no user folder)");
  }
  if (base == UserFileBase::kUserFiles) {
    return "the user-files folder " + quoted(system->UserBase()) +
           " (engine option 5), the name following its text directly";
  }
  return "the user folder " + quoted(system->dataFolders.userDataFolder) +
         ", the name following its text directly";
}

namespace {

// What takes a refused name out of its folder, as the folder's place lets it stand.
std::string WhyOutside(std::string_view name, NamePlace place) {
  if (place == NamePlace::kBehindFolder && name.starts_with('\\')) {
    name.remove_prefix(1);
    if (name.starts_with('\\')) return "a leading \"\\\\\" names another machine";
  }
  if (name.empty()) return "an empty name names no file";
  if (name.starts_with('\\')) return "a leading \"\\\" starts at the root of the drive";
  if (name.starts_with('/')) return "a leading \"/\" starts at the root";
  return "a \"..\" part climbs out of it";
}

}  // namespace

void ExitForUserFileName(const GameSystem* system, const std::string& name, UserFileBase base) {
  if (CheckUserFileName(name) == UserFileName::kFullPath) {
    FatalRuntimeError("%s", DataText(DataMessage::FullPath).c_str());
  }
  LogRuntimeDetail(name, "refused: the name is taken in " + UserFileFolderText(system, base) +
                             ", and " + WhyOutside(name, PlaceOf(system, base)) +
                             ": it would leave that folder");
  FatalRuntimeError("%s", DataText(DataMessage::OutsideUserFolder, name).c_str());
}
