/*
 * Turns the bytes of "kvr.agi" into a start-up record and hands that record to the game system.
 * ReadStartupFile comes first: it parses the file into `file` and derives the script names from
 * it. ApplyTo then passes the folders and archives on, and refuses a user folder that overlaps the
 * commit key's folder before it resolves any folder. LoadConfiguredScripts works from the names
 * prepared by the read, so it loads nothing before that.
 */
#include "engine/shell/StartupConfig.h"

#include <filesystem>

#include "engine/script/ScriptRuntime.h"
#include "platform/os/CodePage.h"
#include "platform/os/CommitKey.h"
#include "platform/os/PathResolver.h"
#include "pmx47/base/GameSystem.h"
#include "pmx47/base/JoinPath.h"
#include "pmx47/base/TextFile.h"

namespace {

// 16 MiB. The read and the failure reason are given the same limit, so that both judge the file's
// size alike.
constexpr size_t kMaxStartupFileBytes = size_t{16} << 20;

bool EndsWithSpt(const std::string& name) {
  if (name.size() < 3) return false;
  const std::string tail = name.substr(name.size() - 3);
  // Setting bit 0x20 folds ASCII capitals: 'S' (0x53) becomes 's' (0x73). The dot is not tested,
  // so "menuspt" counts as well.
  return (tail[0] | 0x20) == 's' && (tail[1] | 0x20) == 'p' && (tail[2] | 0x20) == 't';
}

// The host path of a game path: its names found in any letter case as far as they exist, the
// rest as written.
std::string HostFolderOf(const std::string& gamePath) {
  bool leading = false;
  const std::vector<std::string> parts = os::PathResolver::SplitGamePath(gamePath, &leading);
  std::string rest;
  // Drops one name at a time from the end until the remaining prefix exists. If only "/games/kvr"
  // exists, "/games/KVR/Save" fails with three names, moves "/Save" to `rest`, and gives
  // "/games/kvr/Save". The exit at zero names keeps the unsigned count from wrapping.
  for (size_t kept = parts.size();; --kept) {
    std::string prefix = leading ? "/" : "";
    for (size_t i = 0; i < kept; ++i) prefix += parts[i] + (i + 1 < kept ? "/" : "");
    const std::optional<std::string> host =
        os::PathResolver::Instance().FindExisting(prefix.empty() ? "." : prefix);
    if (host) {
      // `rest` brings its own leading slash, so one at the end of the found path is cut. The root
      // becomes empty by this, hence the "/" in the next line.
      const std::string found = host->ends_with('/') ? host->substr(0, host->size() - 1) : *host;
      return found.empty() && rest.empty() ? "/" : found + rest;
    }
    if (kept == 0) return rest.empty() ? "/" : rest;
    rest = "/" + os::Cp932ToUtf8Lossy(parts[kept - 1]) + rest;
  }
}

}  // namespace

std::string GameFolderProblem(const std::string& folder) {
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) return {};
  if (std::filesystem::exists(folder, error)) return "not a folder: the game folder is needed";
  return "no such game folder";
}

bool StartupConfig::ReadStartupFile(const std::string& programFolder, StartupFailure& failure) {
  path = programFolder.empty() ? std::string("kvr.agi") : programFolder + "/kvr.agi";
  std::string bytes;
  std::string why;
  const bool read = ReadBinaryFile(path, bytes, kMaxStartupFileBytes);
  if (read &&
      file.Parse(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), why)) {
    PrepareConfiguredScripts();
    return true;
  }
  // The path is a host path: in the Shift-JIS message it is escaped where it has no such form.
  const std::string shownPath = os::Utf8ToCp932Escaped(path);
  failure.file = path;
  if (!read) {
    failure.message = os::Utf8ToCp932Lossy("初期化ファイルのオープンに失敗しました\n") + shownPath;
    failure.reason = ReadFailureReason(path, kMaxStartupFileBytes);
  } else {
    failure.message =
        os::Utf8ToCp932Lossy("初期化ファイルが壊れています\n") + shownPath + "\n" + why;
    failure.reason = "damaged: " + why;
  }
  // A parse that failed may have filled part of the record; callers get the default one instead.
  // `path` keeps naming the file that failed.
  file = StartupFile();
  return false;
}

// The user folder may not exist yet, so its path goes through HostFolderOf, which keeps the names
// not found as written.
std::string StartupConfig::KeyFolderReach(const GameSystem& system) const {
  const std::string& name = StartupFile::Entry(file.folders, 1);
  if (name.empty()) return {};
  // The names of saved lists follow the user folder's text directly.
  const std::string userFolder = HostFolderOf(JoinPath(system.UserBase(), name));
  if (!os::CommitKey::Overlaps(userFolder, /*followsText=*/true)) return {};
  return "the user folder \"" + userFolder + "\" and the folder of the key that seals the saves' " +
         "commits (" + os::CommitKey::Folder().string() +
         ") overlap: a game's files may not reach that key";
}

bool StartupConfig::ApplyTo(GameSystem& system, const std::string& gameFolder,
                            StartupFailure& failure) const {
  GameSystem::StartupPaths paths;
  paths.folderNames = file.folders;
  paths.archiveNames = file.archives;
  paths.overrideNames = file.overrides;
  paths.cdMarkers = {StartupFile::Entry(file.gameInfo, 0)};
  for (const auto& voice : file.voices) {
    paths.voicePacks.push_back({voice.folder, voice.archive, voice.overrideFolder});
  }
  paths.userFolderOption = UsesUserFolder();
  paths.userFilesSubPath = file.userFolderSubPath;
  system.SetStartupPaths(std::move(paths));
  system.FindDataCd();
  system.SetProgramFolder(gameFolder);
  // Must follow SetStartupPaths and SetProgramFolder, which the user base rests on, and precede
  // ResolveUserFolder, so that a refused folder is not made.
  if (const std::string reach = KeyFolderReach(system); !reach.empty()) {
    // A default record was never read from a file and has an empty `path`; the message then names
    // the place in the game folder.
    const std::string file =
        path.empty() ? GameSystem::AbsoluteHostFolder(gameFolder) + "/kvr.agi" : path;
    failure.file = file;
    failure.reason = "refused: " + reach;
    failure.message = os::Utf8ToCp932Lossy("初期化ファイルが壊れています\n") +
                      os::Utf8ToCp932Escaped(file) + "\n" + os::Utf8ToCp932Escaped(reach);
    return false;
  }
  system.ResolveUserFolder();
  system.ResolveProgramSubfolder();
  if (!system.ResolveDataFolders()) return false;
  system.BuildArchivePaths();
  system.BuildUserFilePaths();
  return true;
}

void StartupConfig::PrepareConfiguredScripts() {
  for (size_t i = 0; i < configuredScripts.size(); ++i) {
    // Starts from the file's entry each time, so a second call does not add ".spt" twice. "start"
    // becomes "start.spt"; "START.SPT" stays.
    std::string name = StartupFile::Entry(file.scripts, i);
    if (!name.empty() && !EndsWithSpt(name)) name += ".spt";
    configuredScripts[i] = name;
  }
}

void StartupConfig::LoadConfiguredScripts() const {
  for (const std::string& name : configuredScripts) {
    if (!name.empty()) Runtime().scripts.Load(name);
  }
}

StartupConfig::DisplayMode StartupConfig::DisplayModeOf(int32_t mode) {
  static constexpr int32_t kSizes[4][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};
  // The start-up file reader refuses modes outside 0 to 7; clamp anyway for other callers.
  const int32_t index = mode < 0 ? 0 : (mode / 2 > 3 ? 3 : mode / 2);
  // Only the size is clamped; the depth comes from the lowest bit. Mode 5 gives 1024x768 at 32
  // bits, mode 9 gives 1280x1024 at 32.
  return {kSizes[index][0], kSizes[index][1], (mode & 1) != 0 ? 32 : 16};
}
