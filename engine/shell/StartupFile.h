#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The contents of the start-up file "kvr.agi", section by section, as the engine reads them and
// the tools write them. Texts are Shift-JIS bytes.
struct StartupFile {
  // Block offsets of the fixed head: three 4096-byte blocks after the version word.
  static constexpr int32_t kBlock1Skip = 4088;
  static constexpr int32_t kBlock2Skip = 4094;
  static constexpr int32_t kBlock3Skip = 4095;
  static constexpr int32_t kSectionsOffset = 12292;

  // Names of list A, the configured script functions, in file order.
  enum ScriptSlot {
    kInitFunction,
    kExitFunction,
    kEndFunction,
    kSaveFunction,
    kLoadFunction,
    kStartScript,
    kScriptSlotCount
  };
  static constexpr int kKeyIndexCount = 84;       // key names of the button page
  static constexpr int kJoystickIndexCount = 15;  // joystick names of the button page
  static constexpr int kActionCount = 11;         // actions with a key default each
  static constexpr int kSpeedCount = 6;           // five delays and the initial selection

  struct UnusedRecord {
    int32_t value = 0;
    uint8_t first = 0;
    uint8_t second = 0;
  };
  struct VoicePaths {
    std::string folder;
    std::string archive;
    std::string overrideFolder;
  };
  struct KeyDefault {
    int32_t keyIndex = 0;
    int32_t joystickIndex = 0;
  };

  int32_t version = 2;
  int32_t displayMode = 1;
  int32_t refresh = 60;
  uint8_t soundByte0 = 0;
  uint8_t soundByte1 = 0;
  uint8_t cdByte = 0;

  // Section 1.
  std::vector<std::string> scripts;    // A
  std::vector<std::string> folders;    // B
  std::vector<std::string> archives;   // C
  std::vector<std::string> overrides;  // D
  std::vector<std::string> gameInfo;   // E: CD marker, title, icon
  std::vector<bool> runOptions;
  // Section 2.
  std::vector<int32_t> speeds;
  int32_t columns = 0;
  std::vector<bool> textSwitches;
  int32_t wrapWidth = 0;  // present in the file from version 1
  // Section 3.
  std::vector<bool> settingsFlags;
  // Section 4.
  std::vector<UnusedRecord> unusedRecords;
  // Section 5.
  int32_t voiceNumberDigits = 0;
  std::vector<VoicePaths> voices;
  // Section 6.
  std::vector<KeyDefault> keyDefaults;
  // Section 7.
  std::vector<bool> engineOptions;
  std::string userFolderSubPath;  // present in the file from version 2

  // Entry `index` of a list, empty or false when the list is shorter.
  static const std::string& Entry(const std::vector<std::string>& list, size_t index);
  static bool Flag(const std::vector<bool>& list, size_t index);

  // Reads a whole start-up file image. Counts, lengths and the values the engine indexes with
  // (display mode, speed selection, key and joystick indices) are checked; a damaged image answers
  // false with a short English reason in `why`.
  [[nodiscard]] bool Parse(std::span<const uint8_t> bytes, std::string& why);
};
