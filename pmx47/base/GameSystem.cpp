/*
 * Turns the names from the start-up file into game paths, then serves loads by trying those paths
 * in a fixed order. The start-up steps feed each other: the program folder and the CD root decide
 * where the data folders are found, and the folders are then turned into archive paths. A load
 * picks the places of its kind, checks the name, and hands one or two requests to a callable, so
 * the lookup order is independent of the device that does the work. After a failed load, the
 * explaining functions walk the same places again to name the file at fault. The text, list and
 * record readers load through the data kind and parse the bytes in memory.
 */
#include "pmx47/base/GameSystem.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/os/CodePage.h"
#include "platform/os/FileSystem.h"
#include "platform/os/HostFile.h"
#include "platform/os/PathResolver.h"
#include "platform/os/UserFolders.h"
#include "pmx47/base/ArchiveIndex.h"
#include "pmx47/base/DebugOutput.h"
#include "pmx47/base/File.h"
#include "pmx47/base/FileFinder.h"
#include "pmx47/base/JoinPath.h"
#include "pmx47/base/MessageBoxHost.h"
#include "pmx47/base/RectList.h"
#include "pmx47/base/TextFile.h"
#include "pmx47/base/TextUtil.h"

namespace {

constexpr char kCdBoxCaption[] = "エラー";
// Shown while no CD root is known; the other message is for a CD that was found but lacks the
// folder.
constexpr char kNotInstalledText[] =
    "インストール先にフォルダ「%s」が存在しません。\n"
    "フォルダのデータをＣＤから読み込むため、ＣＤが必要です。\n"
    "正しいＣＤを入れて再試行ボタンを押してください。";
constexpr char kNotOnCdText[] =
    "ＣＤに「%s」フォルダがありません\n正しいＣＤを入れて再試行ボタンを押してください";

// Host paths (UTF-8) become game paths (Shift-JIS); a name that has no Shift-JIS form keeps its
// bytes, which the path layer also matches as they are.
std::string GamePathOf(const std::string& hostPath) {
  return os::Utf8ToCp932(hostPath).value_or(hostPath);
}

// Creates the folder and any missing folder above it; warns when that fails (saving into it
// will then fail and report on its own).
void MakeFolders(const std::string& gamePath) {
  bool leading = false;
  std::string prefix;
  for (const std::string& part : os::PathResolver::SplitGamePath(gamePath, &leading)) {
    // The first part of a rooted path is joined to "/", that of a relative path stands alone:
    // "/a/b" is built as "/a" then "/a/b", and "a/b" as "a" then "a/b".
    prefix = prefix.empty() && !leading ? part : JoinPath(prefix.empty() ? "/" : prefix, part);
    // Levels that exist are passed over. The first one that cannot be made ends the loop, since
    // nothing below it could be made either.
    if (!os::FileSystem::DirectoryExists(prefix) && !os::FileSystem::MakeDirectory(prefix)) break;
  }
  if (!os::FileSystem::DirectoryExists(gamePath)) {
    WarnPrint("GameSystem: cannot create the folder %s\n", gamePath.c_str());
  }
}

// The result points into the characters of path, so it must not outlive them.
std::string_view LastElement(std::string_view path) {
  return path.substr(FindFileNameOffset(path));
}

// The archive field stays empty here, and DataFileExists relies on that to tell a plain file from
// an archive entry.
LoadRequest Plain(std::string path) {
  LoadRequest request;
  request.name = std::move(path);
  request.unpack = true;
  return request;
}

LoadRequest Entry(std::string_view name, std::string_view archive) {
  LoadRequest request = Plain(std::string(name));
  request.archive = archive;
  return request;
}

}  // namespace

GameSystem::GameSystem() = default;
GameSystem::~GameSystem() = default;

const std::string& GameSystem::FolderName(size_t index) const {
  // A static string, because the function returns a reference and a temporary would be gone by the
  // time the caller reads it.
  static const std::string kEmpty;
  return index < startup.folderNames.size() ? startup.folderNames[index] : kEmpty;
}

// The members of each kind, in DataKind order.
constexpr std::string GameSystem::DataFolders::*kKindFolders[] = {
    &GameSystem::DataFolders::picturesFolder, &GameSystem::DataFolders::dataFolder,
    &GameSystem::DataFolders::soundsFolder, &GameSystem::DataFolders::streamsFolder,
    &GameSystem::DataFolders::midiFolder};
constexpr std::string GameSystem::ArchivePaths::*kKindArchives[] = {
    &GameSystem::ArchivePaths::pictures, &GameSystem::ArchivePaths::data,
    &GameSystem::ArchivePaths::sounds, &GameSystem::ArchivePaths::streams,
    &GameSystem::ArchivePaths::midi};
constexpr std::string GameSystem::OverrideFolders::*kKindOverrides[] = {
    &GameSystem::OverrideFolders::pictures, &GameSystem::OverrideFolders::data,
    &GameSystem::OverrideFolders::sounds, &GameSystem::OverrideFolders::streams,
    &GameSystem::OverrideFolders::midi};

// The enum value is the index into all three member tables, so a new kind needs an entry at the
// same position in each. The returned Location holds references to this object's strings, not
// copies.
GameSystem::Location GameSystem::LocationOf(DataKind kind) const {
  const auto k = static_cast<size_t>(kind);
  return {dataFolders.*kKindFolders[k], archivePaths.*kKindArchives[k],
          overrideFolders.*kKindOverrides[k]};
}

// ---- Start-up -------------------------------------------------------------------------------

void GameSystem::FindDataCd() {
  // Without a marker no drive can be recognised; cdRoot then stays empty.
  if (startup.cdMarkers.empty() || startup.cdMarkers[0].empty()) return;
  for (const std::string& hostRoot : cdDrives.Roots()) {
    const std::string root = GamePathOf(hostRoot);
    FileFinder finder;
    // Root and marker are put together without JoinPath, so the separator has to come from one of
    // the two strings.
    const bool found = finder.FindFirst(root + startup.cdMarkers[0]);
    finder.Close();
    if (found) {
      // The first drive with the marker wins. With an empty folder name 0, cdRoot is the drive
      // root itself.
      dataFolders.cdRoot = root + FolderName(0);
      dataFolders.cdDriveRoot = root;
      return;
    }
  }
}

std::string GameSystem::AbsoluteHostFolder(std::string_view folder) {
  // The error_code overloads report failure without throwing; the path is then empty, and so is
  // the result.
  std::error_code error;
  const std::filesystem::path path = folder.empty()
                                         ? std::filesystem::current_path(error)
                                         : std::filesystem::absolute(std::string(folder), error);
  // Normalising works on the text alone: "/games/a/../b/" becomes "/games/b/", and the loop below
  // takes off the last slash. Its size test keeps the root "/" from becoming an empty string.
  std::string host = path.lexically_normal().string();
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  return host;
}

// The program folder is where the game's relative paths start (the current folder of the
// system the games were made for), whatever folder the engine was started from.
void GameSystem::SetProgramFolder(std::string_view gameFolder) {
  // The same folder is kept in two forms: the Shift-JIS one is what other game paths are joined
  // to, while the path resolver gets the host form.
  const std::string host = AbsoluteHostFolder(gameFolder);
  dataFolders.programFolder = GamePathOf(host);
  os::PathResolver::Instance().SetGameFolder(host);
}

std::string GameSystem::UserFilesFolder(std::string_view subPath) const {
  const std::string documents =
      documentsFolder.empty() ? os::UserFolders::Documents().string() : documentsFolder;
  // Only the Documents part is converted from the host form; subPath is joined as it stands and so
  // must already be in game path form.
  return JoinPath(GamePathOf(documents), subPath);
}

std::string GameSystem::UserBase() const {
  return startup.userFolderOption ? UserFilesFolder(startup.userFilesSubPath)
                                  : dataFolders.programFolder;
}

void GameSystem::ResolveUserFolder() {
  if (FolderName(1).empty()) return;
  // UserBase may return the program folder, so SetProgramFolder has to run before this.
  dataFolders.userDataFolder = JoinPath(UserBase(), FolderName(1));
  MakeFolders(dataFolders.userDataFolder);
}

void GameSystem::ResolveProgramSubfolder() {
  // An empty name leaves screenshotFolder empty, which CapturePending later takes to mean that
  // screenshots cannot be served.
  if (FolderName(8).empty()) return;
  // Unlike the user data, screenshots go below the program folder even when the user-folder option
  // is set.
  dataFolders.screenshotFolder = JoinPath(dataFolders.programFolder, FolderName(8));
  MakeFolders(dataFolders.screenshotFolder);
}

bool GameSystem::AskForCd(std::string_view message, std::string_view name) {
  if (boxHost == nullptr) return false;
  std::string text(message);
  // The message must contain "%s", because the text is cut at that position.
  const size_t slot = text.find("%s");
  // Only the fixed pieces around the name are converted. The folder name is already Shift-JIS, and
  // converting it again as if it were UTF-8 would garble it.
  text = os::Utf8ToCp932Lossy(text.substr(0, slot)) + std::string(name) +
         os::Utf8ToCp932Lossy(text.substr(slot + 2));
  return boxHost->AskRetry(os::Utf8ToCp932Lossy(kCdBoxCaption), text);
}

std::optional<std::string> GameSystem::ResolveDataFolder(std::string_view name) {
  if (name.empty()) return dataFolders.programFolder;
  std::string candidate = JoinPath(dataFolders.programFolder, name);
  if (!os::FileSystem::DirectoryExists(candidate)) {
    // Each pass finds the folder, asks the player or gives up on Cancel, so the loop lasts as long
    // as the player keeps choosing Retry.
    for (;;) {
      if (dataFolders.cdRoot.empty()) {
        if (!AskForCd(kNotInstalledText, name)) return std::nullopt;
        // The drives are searched again after Retry, so a CD put in while the box was open is
        // noticed.
        FindDataCd();
        // Still no CD: ask again rather than look for the folder relative to nowhere.
        if (dataFolders.cdRoot.empty()) continue;
      }
      candidate = JoinPath(dataFolders.cdRoot, name);
      if (os::FileSystem::DirectoryExists(candidate)) break;
      // Retry keeps the known cdRoot and looks for the folder below it again, without a new search
      // of the drives.
      if (!AskForCd(kNotOnCdText, name)) return std::nullopt;
    }
  }
  return candidate;
}

bool GameSystem::ResolveDataFolders() {
  struct Slot {
    size_t name;
    std::string* folder;
  };
  // The numbers are positions in folderNames. The ones left out are used elsewhere: 0 by
  // FindDataCd, 1 by ResolveUserFolder, 8 by ResolveProgramSubfolder and 10 by BuildUserFilePaths.
  const Slot slots[] = {{2, &dataFolders.picturesFolder}, {3, &dataFolders.dataFolder},
                        {4, &dataFolders.soundsFolder},   {5, &dataFolders.streamsFolder},
                        {6, &dataFolders.midiFolder},     {7, &dataFolders.moviesFolder},
                        {9, &dataFolders.voicesFolder}};
  for (const Slot& slot : slots) {
    std::optional<std::string> folder = ResolveDataFolder(FolderName(slot.name));
    // On Cancel the folders resolved so far stay set, and the voice pack folders are not rebuilt.
    if (!folder) return false;
    *slot.folder = std::move(*folder);
  }
  // One entry is pushed for each pack, so that index i means the same pack here, in
  // voicePackArchives and in voicePackOverrides.
  dataFolders.voicePackFolders.clear();
  for (const VoicePack& pack : startup.voicePacks) {
    dataFolders.voicePackFolders.push_back(pack.folder.empty()
                                               ? dataFolders.voicesFolder
                                               : JoinPath(dataFolders.voicesFolder, pack.folder));
  }
  return true;
}

void GameSystem::BuildArchivePaths() {
  for (size_t kind = 0; kind < kKindCount; ++kind) {
    // A kind without an archive name keeps its folder and an unchanged archive path, which makes
    // LoadFrom read plain files.
    if (kind >= startup.archiveNames.size() || startup.archiveNames[kind].empty()) continue;
    std::string& folder = dataFolders.*kKindFolders[kind];
    // The join must come before the clear, since folder refers to the stored string itself. For
    // example, folder "g/pic" and name "p.pac" give "g/pic/p.pac" and leave the folder empty. A
    // second run would join onto that empty folder, so ResolveDataFolders has to fill the folders
    // again first.
    archivePaths.*kKindArchives[kind] = JoinPath(folder, startup.archiveNames[kind]);
    folder.clear();
  }
  // Sized to the number of packs, so a pack without an archive still has an empty entry at its
  // index.
  archivePaths.voicePackArchives.assign(startup.voicePacks.size(), std::string());
  for (size_t i = 0; i < startup.voicePacks.size(); ++i) {
    const std::string& archive = startup.voicePacks[i].archive;
    if (archive.empty() || i >= dataFolders.voicePackFolders.size()) continue;
    archivePaths.voicePackArchives[i] = JoinPath(dataFolders.voicePackFolders[i], archive);
    dataFolders.voicePackFolders[i].clear();
  }
}

void GameSystem::BuildUserFilePaths() {
  const std::string& baseName = FolderName(10);
  // An empty base makes every override folder below empty, and loads then go straight to the
  // archives.
  const std::string base = baseName.empty() ? std::string() : JoinPath(UserBase(), baseName);
  const auto overrideName = [this](size_t index) -> std::string {
    return index < startup.overrideNames.size() ? startup.overrideNames[index] : std::string();
  };
  for (size_t kind = 0; kind < kKindCount; ++kind) {
    const std::string name = overrideName(kind);
    overrideFolders.*kKindOverrides[kind] =
        base.empty() || name.empty() ? std::string() : JoinPath(base, name);
  }
  overrideFolders.voicePackOverrides.clear();
  const std::string voiceName = overrideName(5);
  for (const VoicePack& pack : startup.voicePacks) {
    // A pack needs all three names to have an override folder: base "u/o", voice name "v" and pack
    // folder "p" give "u/o/v/p". Otherwise an empty string is pushed to keep the indices in step.
    const bool named = !base.empty() && !voiceName.empty() && !pack.overrideFolder.empty();
    overrideFolders.voicePackOverrides.push_back(
        named ? JoinPath(JoinPath(base, voiceName), pack.overrideFolder) : std::string());
  }
}

// ---- Loaders --------------------------------------------------------------------------------

namespace {

// Names from scripts and data files stay inside the game's folders: a name that would reach
// elsewhere is refused, and the refusal is logged for the game's maker.
bool Refuse(std::string_view name) {
  // The name is a view and need not end in a NUL, so its length is passed along with the pointer.
  WarnPrint("GameSystem: refused the path \"%.*s\": it leaves the game's folders\n",
            static_cast<int>(name.size()), name.data());
  return false;
}

}  // namespace

bool GameSystem::LoadFrom(const Location& where, std::string_view name, const Loader& load) {
  // Calling an empty std::function would throw.
  if (!load) return false;
  // The name is checked before it is joined to any folder, so one check covers the plain, override
  // and archive requests.
  if (!StaysInside(name)) return Refuse(name);
  if (where.archive.empty()) return load(Plain(JoinPath(where.folder, name)));
  // Any failure of the override file falls through to the archive, whether the file is missing or
  // its bytes are refused.
  if (!where.overrideFolder.empty() && load(Plain(JoinPath(where.overrideFolder, name)))) {
    return true;
  }
  return load(Entry(name, where.archive));
}

bool GameSystem::LoadVoiceFrom(std::string_view name, std::string_view archive,
                               std::string_view overrideFolder, const Loader& load) const {
  if (!load) return false;
  if (archive.empty()) {
    // The name is a whole path, made from the voices folder, which lies in the game folder or
    // on the game CD.
    const bool inside = LiesInside(name, dataFolders.programFolder) ||
                        (!dataFolders.cdRoot.empty() && LiesInside(name, dataFolders.cdRoot));
    return inside ? load(Plain(std::string(name))) : Refuse(name);
  }
  // The name may carry folders inside the archive, but the override folder is flat: "a/b.ogg" is
  // looked for as "b.ogg" there. The archive request below still uses the full name.
  if (!overrideFolder.empty() && StaysInside(LastElement(name)) &&
      load(Plain(JoinPath(overrideFolder, LastElement(name))))) {
    return true;
  }
  return load(Entry(name, archive));
}

bool GameSystem::IsOggName(std::string_view name) {
  // For a shorter name, size() - 4 would wrap round and substr would throw.
  if (name.size() < 4) return false;
  std::string ending(name.substr(name.size() - 4));
  for (char& c : ending) {
    // Only ASCII letters are folded, so the result does not depend on the locale.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ending == ".ogg";
}

bool GameSystem::LoadByKind(DataKind kind, std::string_view name, const Loader& load) const {
  return LoadFrom(LocationOf(kind), name, load);
}

namespace {

// Why a read open that errno was cleared for failed: nothing there, or what is there instead
// (a FIFO, a socket, a device), which is not missing.
std::string WhyNotOpened(const os::HostFile& host) {
  // Reads the errno of the open that just failed, so nothing that may change errno should come
  // between the two. An error without a description also counts as missing.
  const bool missing = errno == ENOENT || errno == 0 || host.Problem().empty();
  return missing ? "missing" : host.Problem();
}

// What is wrong with bytes that load: what the check finds, else nothing that can be told.
std::string ContentProblem(const File& file, const GameSystem::ContentCheck& check) {
  std::string problem;
  if (check) problem = check(file.GetData(), static_cast<size_t>(file.GetDataSize()));
  return problem.empty() ? "could not be loaded" : problem;
}

GameSystem::LoadProblem ExplainPlainFile(const std::string& path,
                                         const GameSystem::ContentCheck& check) {
  if (os::FileSystem::DirectoryExists(path)) return {path, "a folder, not a file"};
  if (!os::FileSystem::FileExists(path)) {
    os::HostFile host;
    errno = 0;
    // The open is tried to learn the reason. If it succeeds after all, the checks below go on with
    // the file.
    if (!host.OpenGamePath(path, os::HostFile::Mode::kRead)) return {path, WhyNotOpened(host)};
  }
  File file;
  // Read without unpacking, so that a file that cannot be read and a file with damaged packed data
  // get different reasons.
  if (!file.LoadFile(path, /*unpack=*/false)) {
    return {path, ReadFailureReason(path, File::kMaxUnpackedSize)};
  }
  if (!file.Unpack()) return {path, "damaged ZLC3 data"};
  // Here the file reads and unpacks, so what remains is that the device refused the content.
  return {path, ContentProblem(file, check)};
}

GameSystem::LoadProblem ExplainArchiveEntry(const std::string& archive, std::string_view name,
                                            const GameSystem::ContentCheck& check) {
  // The checks go from the outside in: the archive as a file, its directory, the entry's place and
  // size, then its bytes. The first one to fail gives the reason, and the later ones rely on the
  // earlier ones having passed.
  if (os::FileSystem::DirectoryExists(archive)) return {archive, "a folder, not a pack archive"};
  os::HostFile host;
  errno = 0;
  if (!host.OpenGamePath(archive, os::HostFile::Mode::kRead)) {
    return {archive, WhyNotOpened(host)};
  }
  const std::shared_ptr<const ArchiveIndex> index = ArchiveIndex::Read(host);
  const std::string entryName = "entry " + std::string(name);
  const int32_t found = index->Find(name);
  if (found < 0) {
    // With fewer entries than stated, the wanted one may be among those lost, so the archive is
    // reported as damaged. A directory stating 100 entries but holding 40 is reported with both
    // numbers.
    if (index->PresentCount() < index->StatedCount()) {
      return {archive, "damaged: its directory states " + std::to_string(index->StatedCount()) +
                           " entries but holds " + std::to_string(index->PresentCount()) +
                           ", and no " + entryName + " among them"};
    }
    return {archive, "has no " + entryName};
  }
  const PackEntry& entry = *index->At(found);
  // The sum is taken in 64 bits; in 32 bits an offset of 0xFFFFFFF0 plus a size of 0x20 would wrap
  // to 0x10 and pass. An entry that ends exactly at the end of the file is accepted.
  if (uint64_t{entry.offset} + entry.size > static_cast<uint64_t>(index->FileSize())) {
    return {archive, entryName + " lies past the end of the archive"};
  }
  if (entry.size > File::kMaxUnpackedSize) {
    return {archive,
            entryName + " is larger than " + std::to_string(File::kMaxUnpackedSize) + " bytes"};
  }
  File file;
  if (!file.LoadEntry(archive, entry, /*unpack=*/false)) {
    return {archive, entryName + " cannot be read"};
  }
  if (!file.Unpack()) return {archive, entryName + " holds damaged ZLC3 data"};
  return {archive, entryName + ": " + ContentProblem(file, check)};
}

}  // namespace

GameSystem::LoadProblem GameSystem::ExplainFileFailure(const std::string& path,
                                                       const ContentCheck& check) {
  return ExplainPlainFile(path, check);
}

GameSystem::LoadProblem GameSystem::ExplainLoadFailure(DataKind kind, std::string_view name,
                                                       const ContentCheck& check) const {
  const Location where = LocationOf(kind);
  if (where.archive.empty()) return ExplainPlainFile(JoinPath(where.folder, name), check);
  if (!where.overrideFolder.empty()) {
    const std::string path = JoinPath(where.overrideFolder, name);
    // An override file that exists is named as the fault even though the archive was tried after
    // it. Without one, the archive is what has to be explained.
    if (os::FileSystem::FileExists(path)) return ExplainPlainFile(path, check);
  }
  return ExplainArchiveEntry(where.archive, name, check);
}

bool GameSystem::LoadDataFile(File& file, std::string_view name) {
  return LoadByKind(DataKind::kData, name,
                    [&file](const LoadRequest& request) { return file.Load(request); });
}

bool GameSystem::DataFileExists(std::string_view name) {
  // This loader only looks for the file and loads nothing, yet it goes through LoadByKind so that
  // the answer follows the same order as a real picture load.
  return LoadByKind(DataKind::kPictures, name, [](const LoadRequest& request) {
    File file;
    if (request.archive.empty()) return file.Exists(request.name);
    return file.FindEntry(request.archive, request.name);
  });
}

namespace {

// A loader that hands each request to one load operation of a device; none without the device.
template <class Device, class Target>
GameSystem::Loader DeviceCall(Device* device,
                              bool (Device::*operation)(Target&, const LoadRequest&),
                              Target& target) {
  // The empty loader makes LoadFrom and LoadVoiceFrom return false before they look at the name.
  if (device == nullptr) return {};
  // The target is held by reference, so the loader must not outlive it; the callers here use it
  // within one call.
  return [device, operation, &target](const LoadRequest& request) {
    return (device->*operation)(target, request);
  };
}

}  // namespace

bool GameSystem::LoadTexture(Texture& texture, std::string_view name, uint32_t pool,
                             uint32_t usage) {
  TextureLoader* device = devices.textures;
  if (device == nullptr) return false;
  // The pool and usage arguments do not fit the signature that DeviceCall takes, hence a lambda
  // and a device check of its own.
  return LoadByKind(DataKind::kPictures, name, [&](const LoadRequest& request) {
    return device->LoadTexture(texture, request, pool, usage);
  });
}

bool GameSystem::LoadGdiImage(GdiSprite& sprite, std::string_view name) {
  return LoadByKind(DataKind::kPictures, name,
                    DeviceCall(devices.gdiImages, &GdiImageLoader::LoadSprite, sprite));
}

bool GameSystem::LoadSound(Sound& sound, std::string_view name) {
  return IsOggName(name) ? LoadSoundOgg(sound, name) : LoadSoundWave(sound, name);
}

bool GameSystem::LoadSoundWave(Sound& sound, std::string_view name) {
  return LoadByKind(DataKind::kSounds, name,
                    DeviceCall(devices.sounds, &SoundLoader::LoadWave, sound));
}

bool GameSystem::LoadSoundOgg(Sound& sound, std::string_view name) {
  return LoadByKind(DataKind::kSounds, name,
                    DeviceCall(devices.sounds, &SoundLoader::LoadOgg, sound));
}

bool GameSystem::LoadStreamWave(DWaveStream& stream, std::string_view name) {
  return LoadByKind(DataKind::kStreams, name,
                    DeviceCall(devices.sounds, &SoundLoader::LoadWaveStream, stream));
}

bool GameSystem::LoadStreamOgg(OggStream& stream, std::string_view name) {
  return LoadByKind(DataKind::kStreams, name,
                    DeviceCall(devices.sounds, &SoundLoader::LoadOggStream, stream));
}

bool GameSystem::LoadMidi(MidiPlayer& player, std::string_view name) {
  return LoadByKind(DataKind::kMidi, name, DeviceCall(devices.midi, &MidiLoader::LoadMidi, player));
}

bool GameSystem::LoadVoiceWith(std::string_view name, std::string_view archive,
                               const Loader& load) const {
  if (name.empty()) return false;
  std::string_view overrideFolder;
  const std::vector<std::string>& archives = archivePaths.voicePackArchives;
  for (size_t i = 0; !archive.empty() && i < archives.size(); ++i) {
    // Only the file names are compared, byte for byte and with letter case: "cd/voice/a.pac"
    // matches "a.pac". Packs of plain files are passed over, and the first match ends the search
    // even if its override folder is empty.
    if (archives[i].empty() || LastElement(archives[i]) != LastElement(archive)) continue;
    if (i < overrideFolders.voicePackOverrides.size()) {
      overrideFolder = overrideFolders.voicePackOverrides[i];
    }
    break;
  }
  return LoadVoiceFrom(name, archive, overrideFolder, load);
}

bool GameSystem::LoadVoice(Sound& sound, std::string_view name, std::string_view archive) {
  return LoadVoiceWith(
      name, archive,
      DeviceCall(devices.sounds, IsOggName(name) ? &SoundLoader::LoadOgg : &SoundLoader::LoadWave,
                 sound));
}

bool GameSystem::LoadVoiceWave(Sound& sound, std::string_view name, std::string_view archive,
                               std::string_view overrideFolder) {
  // The caller names the override folder itself, so the packs are not searched.
  return LoadVoiceFrom(name, archive, overrideFolder,
                       DeviceCall(devices.sounds, &SoundLoader::LoadWave, sound));
}

bool GameSystem::LoadVoiceOgg(Sound& sound, std::string_view name, std::string_view archive,
                              std::string_view overrideFolder) {
  return LoadVoiceFrom(name, archive, overrideFolder,
                       DeviceCall(devices.sounds, &SoundLoader::LoadOgg, sound));
}

// ---- Readers --------------------------------------------------------------------------------

namespace {

// A view into the file's own buffer, valid only while the File lives and keeps its data.
std::string_view DataOf(const File& file) {
  return {reinterpret_cast<const char*>(file.GetData()), static_cast<size_t>(file.GetDataSize())};
}

std::string_view UpToNul(std::string_view data) {
  // Without a NUL, find returns npos and substr takes the whole data.
  return data.substr(0, data.find('\0'));
}

}  // namespace

bool GameSystem::LoadTextFile(std::string& text, std::string_view name) {
  File file;
  if (!LoadDataFile(file, name)) return false;
  // The bytes are copied into text before file goes out of scope. After a failed load, text keeps
  // its old content.
  text = UpToNul(DataOf(file));
  return true;
}

bool GameSystem::LoadListFile(std::vector<std::string>& lines, std::string_view name) {
  File file;
  if (!LoadDataFile(file, name)) return false;
  SplitListText(DataOf(file), lines);
  return true;
}

bool GameSystem::LoadRecordFile(std::vector<Rect>& rects, std::string_view name) {
  File file;
  if (!LoadDataFile(file, name)) return false;
  ReadRecords(DataOf(file), rects);
  return true;
}

namespace {

// Bytes below 0x20 and 0x7F; none of them is ever the trail byte of a double-byte character.
bool OnlyControlCharacters(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    // A plain char may be signed, and a lead byte such as 0x82 would then be negative and count as
    // below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

}  // namespace

void GameSystem::SplitListText(std::string_view data, std::vector<std::string>& lines) {
  std::string_view text = UpToNul(data);
  // Each pass takes one line off the front, so the loop ends. "a", CR LF, CR LF, "b", 0x1A gives
  // two lines: "a", and "b" with the 0x1A still on it, because that last line is not made of
  // control characters alone.
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    // A last line without a line end is kept unless it is only control characters: old text
    // files end with an end-of-file mark (0x1A) there.
    if (end == std::string_view::npos && OnlyControlCharacters(line)) continue;
    if (!line.empty()) lines.emplace_back(line);
  }
}

void GameSystem::ReadRecords(std::string_view data, std::vector<Rect>& rects) {
  // The records go into a list of their own first, so rects is unchanged when the data is
  // rejected.
  RectList list;
  if (!list.AppendFromFileData({reinterpret_cast<const uint8_t*>(data.data()), data.size()})) {
    return;
  }
  for (const RectList::Entry& entry : list.Entries()) rects.push_back(entry.rect);
}

// ---- Capture --------------------------------------------------------------------------------

void GameSystem::CapturePending(CaptureSource source) {
  if (!captureRequest.requested.load()) return;
  // Only a screenshot needs the folder; a request of another kind is still served without it.
  const bool unservable = captureRequest.screenshot.load() && dataFolders.screenshotFolder.empty();
  if (screenCapture != nullptr && !unservable) {
    // Both request flags are left as they are on this path; the capture object receives this
    // GameSystem and with it the request.
    screenCapture->CapturePending(*this, source);
    return;
  }
  // requested is cleared last, so a thread that waits for it to drop does not still find the
  // screenshot flag of the abandoned request.
  captureRequest.screenshot.store(false);
  captureRequest.requested.store(false);
}
