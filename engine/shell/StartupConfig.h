#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/shell/StartupFile.h"

class GameSystem;
class ScriptSource;

// Why start-up cannot go on with a file of the game: the runtime error's text (Shift-JIS), and
// for standard error the file (UTF-8) and the reason (English).
struct StartupFailure {
  std::string message;
  std::string file;
  std::string reason;
};

// What is wrong with the game folder a run was given ("no such game folder", ...), or empty when
// it is a folder.
std::string GameFolderProblem(const std::string& folder);

// The start-up record of the running game: what "kvr.agi" says, the configured scripts, and the
// run-time flags of start-up (another copy of the game runs; start-up has completed).
class StartupConfig {
 public:
  enum EngineOption { kMixerOff, kSpriteFont2, kVmr7, kVmr9, kGdi, kUserFolder };
  struct DisplayMode {
    int32_t width = 640;
    int32_t height = 480;
    int32_t bitsPerPixel = 16;
  };

  // Reads "kvr.agi" in the program folder. False with the failure when the file cannot be read
  // or is damaged.
  [[nodiscard]] bool ReadStartupFile(const std::string& programFolder, StartupFailure& failure);

  // Points the game system at the game's data as this file describes it: its folders, archives
  // and override folders below the game folder (or on the game CD), and the user folder. A
  // default record puts everything in the game folder. False when a data folder is missing and
  // the player gave up looking for the game CD (`failure` left empty), or, with the failure,
  // when the user folder holds the folder of the key that seals the saves' commits, or lies in
  // it (the user folder is not made then).
  [[nodiscard]] bool ApplyTo(GameSystem& system, const std::string& gameFolder,
                             StartupFailure& failure) const;

  // Why the user folder this file names and the folder of the key that seals the saves' commits
  // (os::CommitKey) overlap, or empty when they do not. The system's program folder and start-up
  // paths are set.
  std::string KeyFolderReach(const GameSystem& system) const;

  // The configured scripts: list A's names, with ".spt" added unless a name ends in "spt" (any
  // letter case); empty for names the list does not give.
  void PrepareConfiguredScripts();
  const std::string& ConfiguredScript(StartupFile::ScriptSlot slot) const {
    return configuredScripts[slot];
  }
  // Loads the configured scripts, so that the slot dialog finds the save and load functions and
  // the end and exit-call functions are there when they are needed.
  void LoadConfiguredScripts() const;

  bool Option(EngineOption bit) const { return StartupFile::Flag(file.engineOptions, bit); }
  bool IsGdiMode() const { return Option(kGdi); }
  bool UsesSpriteFont2() const { return Option(kSpriteFont2); }
  bool UsesUserFolder() const { return Option(kUserFolder); }
  bool IsMixerDisabled() const { return Option(kMixerOff); }
  bool RunOption(size_t index) const { return StartupFile::Flag(file.runOptions, index); }
  bool SettingsFlag(size_t index) const { return StartupFile::Flag(file.settingsFlags, index); }
  const std::string& Title() const { return StartupFile::Entry(file.gameInfo, 1); }
  const std::string& IconName() const { return StartupFile::Entry(file.gameInfo, 2); }

  // Display mode m: size m / 2 of 640x480, 800x600, 1024x768, 1280x1024; odd m is 32 bits.
  static DisplayMode DisplayModeOf(int32_t mode);
  DisplayMode Display() const { return DisplayModeOf(file.displayMode); }

  StartupFile file;
  std::array<std::string, StartupFile::kScriptSlotCount> configuredScripts;
  bool aborted = false;
  bool initialised = false;
  std::string path;
};
