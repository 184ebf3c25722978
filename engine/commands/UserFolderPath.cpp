/*
 * Decides where a file named by a script may lie and ends the engine with an explanation when the
 * name is refused. A name is first checked as text, by rules that depend on whether it stands
 * alone or behind a folder's text; only then is it put together with its folder, and the result
 * compared with the files that the slots' saves keep for themselves. PlaceOf makes the choice of
 * place for the check, the path and the messages alike, so the three agree. The error path repeats
 * the checks to find out which one refused the name.
 */
#include "engine/commands/UserFolderPath.h"

#include <vector>

#include "engine/commands/DataMessages.h"
#include "engine/script/RuntimeError.h"
#include "platform/os/CodePage.h"
#include "platform/os/FileSystem.h"
#include "platform/os/PathResolver.h"
#include "platform/os/ReplacementGroup.h"
#include "pmx47/base/GameSystem.h"
#include "pmx47/base/JoinPath.h"
#include "pmx47/base/TextUtil.h"

namespace {

// True when some part of the path (separated by '/' only) is "..".
bool HasParentPart(std::string_view path) {
  size_t start = 0;
  // The "<=" lets a part that is empty at the end of the path be looked at too; substr accepts a
  // start equal to the size. "a/../b" is caught at its second part, while "a..b" is one part and
  // passes.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

// The colon test comes first, so a name with both a colon and a ".." part is kFullPath. Behind a
// folder, a lone "\" is left empty once its separator is removed and is kOutside.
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
  // Without a system object there is no folder text to stand behind, so names are then judged by
  // the stricter kAlone rules.
  const bool direct = system != nullptr && (base == UserFileBase::kUserFiles
                                                ? system->UsesUserFolder()
                                                : !system->dataFolders.userDataFolder.empty());
  return direct ? NamePlace::kBehindFolder : NamePlace::kAlone;
}

// Whether a game path names a manifest or journal in the slot folder, however it is spelt.
bool NamesSaveCommitFile(const GameSystem& system, std::string_view path) {
  bool leading = false;
  std::vector<std::string> parts = os::PathResolver::SplitGamePath(path, &leading);
  // Dropping "." parts keeps a spelling such as "name/." from hiding the file name that the next
  // test looks at.
  std::erase(parts, ".");
  // The name is tested before any folder is looked up, so ordinary names cost no file system
  // access.
  if (parts.empty() || !os::ReplacementGroup::IsOwnFileName(os::Cp932ToUtf8Lossy(parts.back()))) {
    return false;
  }
  std::string folder = leading ? "/" : "";
  // The folder is all but the last part: "a/b/c" gives "a/b/". A single part without a leading
  // separator gives an empty text, looked up as "." below.
  for (size_t i = 0; i + 1 < parts.size(); ++i) folder += parts[i] + "/";
  os::PathResolver& resolver = os::PathResolver::Instance();
  const std::optional<std::string> host = resolver.FindExisting(folder.empty() ? "." : folder);
  const std::optional<std::string> slots = resolver.FindExisting(SlotFolder(system));
  // Comparing the folders as files on the host, not as text, makes different spellings of the same
  // folder match. If either folder is not found, the answer is false.
  return host && slots && os::FileSystem::SameFile(*host, *slots);
}

}  // namespace

UserFileRoot UserFileRootOf(const GameSystem& system, UserFileBase base) {
  if (PlaceOf(&system, base) == NamePlace::kAlone) {
    return {system.dataFolders.programFolder, NamePlace::kAlone};
  }
  return {base == UserFileBase::kUserFiles ? system.UserBase() : system.dataFolders.userDataFolder,
          NamePlace::kBehindFolder};
}

std::string SlotUserFolder(const GameSystem& system) {
  const GameSystem::DataFolders& folders = system.dataFolders;
  return folders.userDataFolder.empty() ? folders.programFolder : folders.userDataFolder;
}

std::string SlotFolder(const GameSystem& system) {
  return JoinPath(SlotUserFolder(system), kSlotFolderName);
}

bool IsSaveStagingName(std::string_view path) {
  while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
  constexpr std::string_view kTag = ".slot";
  // The tag and two digits take 7 characters. "a.dat.SLOT07" matches, while ".slot50" fails on its
  // tens digit.
  if (path.size() < kTag.size() + 2) return false;
  const std::string_view end = path.substr(path.size() - kTag.size() - 2);
  for (size_t i = 0; i < kTag.size(); ++i) {
    const char c = end[i];
    // Only the path's letters are lowered, and only A to Z, so kTag itself must stay in lower
    // case.
    if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != kTag[i]) return false;
  }
  const char tens = end[kTag.size()];
  const char ones = end[kTag.size() + 1];
  return tens >= '0' && tens <= '4' && ones >= '0' && ones <= '9';
}

std::optional<std::string> UserFilePath(const GameSystem* system, std::string_view name,
                                        UserFileBase base) {
  if (CheckUserFileName(name, PlaceOf(system, base)) != UserFileName::kAccepted) {
    return std::nullopt;
  }
  // With no system object the slot folder is unknown, so only the check of the text applies.
  if (system == nullptr) return std::string(name);
  const UserFileRoot root = UserFileRootOf(*system, base);
  // The name is added unchanged, its leading "\" included: folder "data" with "\a.dat" gives
  // "data\a.dat", but with "a.dat" it gives "dataa.dat".
  std::string path = root.place == NamePlace::kAlone ? JoinPath(root.folder, name)
                                                     : root.folder + std::string(name);
  // This has to wait for the full path, because the folder may supply part of what decides where
  // the file lies.
  if (NamesSaveCommitFile(*system, path)) return std::nullopt;
  return path;
}

std::string UserFilePathOrExit(const GameSystem* system, const std::string& name,
                               UserFileBase base) {
  std::optional<std::string> path = UserFilePath(system, name, base);
  // The call does not return, so the optional holds a path when it is dereferenced below.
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
  // Follows the order of CheckUserFileName and expects a name it found kOutside. One separator is
  // taken off behind a folder, so "\\host\a" is told from "\a". Once empty names and leading
  // separators are ruled out, a ".." part is the only reason left, which is why the last line
  // needs no test.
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
  // The default place is enough here, since a colon is refused before the place matters.
  if (CheckUserFileName(name) == UserFileName::kFullPath) {
    FatalRuntimeError("%s", DataText(DataMessage::FullPath).c_str());
  }
  // A name that passes the text check can have been refused by UserFilePath only as a file of the
  // slots' saves. This function must therefore be called only for refused names; any other would
  // be reported as such a file.
  if (system != nullptr &&
      CheckUserFileName(name, PlaceOf(system, base)) == UserFileName::kAccepted) {
    LogRuntimeDetail(name, "refused: it names a manifest or journal of the slots' saves in \"" +
                               os::Cp932ToUtf8Lossy(SlotFolder(*system)) +
                               "\", which the engine keeps for itself: a game may not read, "
                               "write or remove it");
    // The message contains the script's name, so it goes through "%s"; a "%" in it would otherwise
    // be read as a format.
    FatalRuntimeError("%s", DataText(DataMessage::OutsideUserFolder, name).c_str());
  }
  LogRuntimeDetail(name, "refused: the name is taken in " + UserFileFolderText(system, base) +
                             ", and " + WhyOutside(name, PlaceOf(system, base)) +
                             ": it would leave that folder");
  FatalRuntimeError("%s", DataText(DataMessage::OutsideUserFolder, name).c_str());
}
