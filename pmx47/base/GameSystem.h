#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/CdDrives.h"
#include "pmx47/base/DeviceLoaders.h"
#include "pmx47/base/Rect.h"
#include "pmx47/base/ScreenCapture.h"

class File;
class MessageBoxHost;

// The engine's system-services object: where a game's data lies (the program folder, the game
// CD, the folder, pack archive and override folder of each kind of data, the user-data and
// screenshot folders), the loaders that find a file of a kind by its bare name, and the list,
// record and text readers. Every path it holds is a game path (Shift-JIS, joined by JoinPath).
// The locations are filled once at start-up on the window thread, before the script thread
// starts, and only read afterwards, from both threads.
class GameSystem {
 public:
  // The kinds of data with a folder, an archive and an override folder each.
  enum class DataKind { kPictures, kData, kSounds, kStreams, kMidi };
  static constexpr size_t kKindCount = 5;

  struct VoicePack {
    std::string folder;
    std::string archive;
    std::string overrideFolder;
  };

  // The names that the start-up file gives, as its lists hold them (a list that is too short
  // reads as empty names).
  struct StartupPaths {
    // 0 CD data root, 1 user data, 2 pictures, 3 data, 4 sounds, 5 streams, 6 MIDI, 7 movies,
    // 8 screenshots, 9 voices, 10 override base.
    std::vector<std::string> folderNames;
    // 0 pictures, 1 data, 2 sounds, 3 streams, 4 MIDI.
    std::vector<std::string> archiveNames;
    // 0 to 4 as the archives, 5 the voice override folder.
    std::vector<std::string> overrideNames;
    // Entry 0: the path, relative to a drive root, whose presence marks the game CD.
    std::vector<std::string> cdMarkers;
    std::vector<VoicePack> voicePacks;
    // User files go under the user-files folder instead of the program folder.
    bool userFolderOption = false;
    // The user-files folder, relative to the user's Documents folder.
    std::string userFilesSubPath;
  };

  struct DataFolders {
    std::string userDataFolder;
    std::string picturesFolder;  // empty when a pictures archive is configured
    std::string dataFolder;      // the same for each kind with an archive
    std::string soundsFolder;
    std::string streamsFolder;
    std::string midiFolder;
    std::string moviesFolder;
    std::string voicesFolder;
    std::vector<std::string> voicePackFolders;  // empty where the pack has an archive
    std::string screenshotFolder;
    std::string programFolder;
    std::string cdRoot;       // empty without the game CD
    std::string cdDriveRoot;  // the root of the drive that holds the game CD
  };

  struct ArchivePaths {
    std::string pictures;
    std::string data;
    std::string sounds;
    std::string streams;
    std::string midi;
    std::vector<std::string> voicePackArchives;  // empty for packs of plain files
  };

  struct OverrideFolders {
    std::string pictures;
    std::string data;
    std::string sounds;
    std::string streams;
    std::string midi;
    std::vector<std::string> voicePackOverrides;
  };

  GameSystem();
  GameSystem(const GameSystem&) = delete;
  GameSystem& operator=(const GameSystem&) = delete;
  ~GameSystem();

  // Set-up by the shell before the start-up calls.
  void SetStartupPaths(StartupPaths paths) { startup = std::move(paths); }
  // The boxes that ask for the CD; without one the player cannot be asked and the answer is
  // Cancel.
  void SetBoxHost(MessageBoxHost* host) { boxHost = host; }
  void SetCdDrives(os::CdDrives drives) { cdDrives = std::move(drives); }
  // The user's Documents folder (host path); the XDG documents folder unless set.
  void SetDocumentsFolder(std::string hostPath) { documentsFolder = std::move(hostPath); }
  void SetDeviceLoaders(const DeviceLoaders& loaders) { devices = loaders; }
  // The sound device's loaders alone (the picture loaders stay).
  void SetSoundLoader(SoundLoader* loader) { devices.sounds = loader; }
  // The MIDI player's loader alone.
  void SetMidiLoader(MidiLoader* loader) { devices.midi = loader; }
  void SetScreenCapture(ScreenCapture* capture) { screenCapture = capture; }

  // The user-files folder: the user's Documents folder joined with the start-up file's sub-path
  // (which the start-up file reader keeps inside it).
  std::string UserFilesFolder(std::string_view subPath) const;

  // Start-up, in this order.
  void FindDataCd();
  // The game folder (host path; the current folder when empty) becomes the program folder, and
  // the folder where every relative game path starts, whatever the current folder is or becomes.
  void SetProgramFolder(std::string_view gameFolder = {});
  // A host folder as an absolute, normal path without a trailing '/' (the current folder when
  // empty).
  static std::string AbsoluteHostFolder(std::string_view folder);
  void ResolveUserFolder();
  void ResolveProgramSubfolder();
  // False when the player cancelled a box asking for the CD; the caller then ends the program
  // (FatalExit).
  [[nodiscard]] bool ResolveDataFolders();
  void BuildArchivePaths();
  void BuildUserFilePaths();
  // The folder of a data folder name: the program folder for an empty name, else the folder
  // below the program folder, else the one on the game CD, asking for the CD with Retry and
  // Cancel boxes until it is found. Nothing when the player cancelled.
  std::optional<std::string> ResolveDataFolder(std::string_view name);

  // Loaders by kind: with no archive, the plain file in the kind's folder; with one, the plain
  // file in the override folder when there is one and it loads, else the archive's entry.
  [[nodiscard]] bool LoadDataFile(File& file, std::string_view name);
  // Whether the name is there in the places of pictures (the script's File.FileExists): the
  // pictures folder, or the pictures override folder and then the pictures archive.
  [[nodiscard]] bool DataFileExists(std::string_view name);
  [[nodiscard]] bool LoadTexture(Texture& texture, std::string_view name, uint32_t pool,
                                 uint32_t usage);
  [[nodiscard]] bool LoadGdiImage(GdiSprite& sprite, std::string_view name);
  // Names ending in ".ogg" (any letter case) load as Ogg Vorbis, others as WAV.
  [[nodiscard]] bool LoadSound(Sound& sound, std::string_view name);
  [[nodiscard]] bool LoadSoundWave(Sound& sound, std::string_view name);
  [[nodiscard]] bool LoadSoundOgg(Sound& sound, std::string_view name);
  [[nodiscard]] bool LoadStreamWave(DWaveStream& stream, std::string_view name);
  [[nodiscard]] bool LoadStreamOgg(OggStream& stream, std::string_view name);
  [[nodiscard]] bool LoadMidi(MidiPlayer& player, std::string_view name);
  // A voice file: name is the whole path (already joined with the voice folder) when archive is
  // empty, else the entry name inside archive. A voice pack whose archive has the same file name
  // supplies its override folder.
  [[nodiscard]] bool LoadVoice(Sound& sound, std::string_view name, std::string_view archive);
  [[nodiscard]] bool LoadVoiceWave(Sound& sound, std::string_view name, std::string_view archive,
                                   std::string_view overrideFolder);
  [[nodiscard]] bool LoadVoiceOgg(Sound& sound, std::string_view name, std::string_view archive,
                                  std::string_view overrideFolder);

  // A load that one device makes of a request; true when the object was made.
  using Loader = std::function<bool(const LoadRequest&)>;
  // The lookup order that every loader of a kind follows, handing each request to load (an empty
  // loader, as for a device that is not there, fails at once): with no
  // archive, the plain file in the kind's folder; with one, first the plain file in the
  // override folder (when there is one), then the archive's entry when that fails.
  [[nodiscard]] bool LoadByKind(DataKind kind, std::string_view name, const Loader& load) const;
  // The voice lookup of LoadVoice, handing each request to load.
  [[nodiscard]] bool LoadVoiceWith(std::string_view name, std::string_view archive,
                                   const Loader& load) const;
  // True for names ending in ".ogg" in any letter case.
  static bool IsOggName(std::string_view name);

  // Why a file of a kind did not load, for the person who has to mend it: the file at fault (a
  // game path: the plain file, or the archive) and the reason in English ("missing", "entry X
  // lies past the end of the archive", ...). Looks again, along the kind's lookup order; bytes
  // that load are handed to the check, which says what in them the device refused ("24 bits
  // per sample", ...; empty: nothing it can tell).
  struct LoadProblem {
    std::string file;
    std::string reason;
  };
  using ContentCheck = std::function<std::string(const uint8_t* data, size_t size)>;
  LoadProblem ExplainLoadFailure(DataKind kind, std::string_view name,
                                 const ContentCheck& check = {}) const;
  // The same for a file at a game path of its own (a file of the player's folders).
  static LoadProblem ExplainFileFailure(const std::string& path, const ContentCheck& check = {});

  // Readers of data files. False when the file cannot be loaded.
  // The file's bytes up to the first NUL.
  [[nodiscard]] bool LoadTextFile(std::string& text, std::string_view name);
  // Appends the file's non-empty lines.
  [[nodiscard]] bool LoadListFile(std::vector<std::string>& lines, std::string_view name);
  // Appends the file's rectangle records, as many as the data holds.
  [[nodiscard]] bool LoadRecordFile(std::vector<Rect>& rects, std::string_view name);

  // The lines of a list file's text: it ends at the first NUL; lines end at LF, a CR before the
  // LF is dropped, a last line without a line end is kept unless it holds only control
  // characters (an end-of-file mark), and empty lines are skipped.
  static void SplitListText(std::string_view data, std::vector<std::string>& lines);
  // The records of a record file's bytes: int32 count, then count records of four int32 (left,
  // top, right, bottom); records the data does not hold, and any after a negative count, are
  // not read.
  static void ReadRecords(std::string_view data, std::vector<Rect>& rects);

  // Serves a pending capture request just before a frame is presented, or (from the presented
  // frame) while the last one is shown again (script thread). Without a capture device the
  // request is dropped, so nobody waits for it.
  void CapturePending(CaptureSource source = CaptureSource::kBackBuffer);

  // Engine option 5: the player's files go under the user-files folder.
  bool UsesUserFolder() const { return startup.userFolderOption; }
  // The user-data base: the user-files folder (the Documents folder joined with the start-up
  // file's sub-path) when the user-folder option is set, else the program folder.
  std::string UserBase() const;

  DataFolders dataFolders;
  ArchivePaths archivePaths;
  OverrideFolders overrideFolders;
  std::string commandLine;
  CaptureRequest captureRequest;

 private:
  struct Location {
    const std::string& folder;
    const std::string& archive;
    const std::string& overrideFolder;
  };

  Location LocationOf(DataKind kind) const;
  const std::string& FolderName(size_t index) const;
  // The three-step order of every kind.
  static bool LoadFrom(const Location& where, std::string_view name, const Loader& load);
  bool LoadVoiceFrom(std::string_view name, std::string_view archive,
                     std::string_view overrideFolder, const Loader& load) const;
  // Shows a Retry/Cancel box with the message (UTF-8 source text, "%s" for the folder name);
  // true for Retry.
  bool AskForCd(std::string_view message, std::string_view name);

  StartupPaths startup;
  MessageBoxHost* boxHost = nullptr;
  os::CdDrives cdDrives;
  std::string documentsFolder;
  DeviceLoaders devices;
  ScreenCapture* screenCapture = nullptr;
};
