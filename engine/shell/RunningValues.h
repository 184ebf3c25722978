#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class KeyAssignPage;
class ScriptDoor;
class TextSetting;

// Where the running values that the settings sheet shows and changes live. The shell points them
// at its global objects; tests give their own.
struct SettingsValues {
  // The start-up file's settings flags (a missing flag is off).
  std::vector<bool> flags;
  // Whether the drawing device shows a window (windowed when unset).
  std::function<bool()> isWindowed;
  // Raised for the script thread's next statement, which makes the display change.
  std::atomic<bool>* displayChangeRequest = nullptr;
  std::atomic<bool>* effectQualityPriority = nullptr;
  std::atomic<bool>* cursorBitmapShown = nullptr;
  std::atomic<bool>* cursorAutoMove = nullptr;
  // The message text: window colour, speed, fonts, voice switch and (through its skip map) the
  // skip options. Script-thread state: reached through the door only.
  TextSetting* text = nullptr;
  KeyAssignPage* keys = nullptr;
  // The engine option that keeps the system mixer untouched.
  bool mixerOff = false;
  // The door to the script thread (null: the runtime's).
  ScriptDoor* door = nullptr;

  bool Flag(size_t index) const { return index < flags.size() && flags[index]; }
  bool IsWindowed() const { return !isWindowed || isWindowed(); }
  ScriptDoor& Door() const;
};

// What the sheet shows of the script thread's values, read there as the sheet opens.
struct SettingsSnapshot {
  uint32_t windowColor = 0;
  bool bgmEnabled = true;
  bool soundEnabled = true;
  bool voiceEnabled = true;
  // A running fade owns its level until it ends.
  bool musicFading = false;
  bool cdFading = false;
  int32_t speedSelection = 0;
  bool hasFont = false;
  std::vector<std::string> fontNames;
  int32_t fontChoice = 0;
  bool hasSkipMap = false;
  bool autoSkip = false;
  bool skipRead = false;
  bool skipToChoice = false;
};

// The switches of the volume page that the script thread turns.
enum class SoundSwitch { kMusic, kSoundEffects, kVoices };

// What the pages chose, kept until the sheet closes and applied when it closes with OK.
struct SettingsChoices {
  // Screen page.
  bool displayChange = false;
  std::optional<bool> effectQuality;
  std::optional<bool> cursorBitmap;
  std::optional<bool> cursorAutoMove;
  // Text page: the speed (none when no speed is checked), the skip options and the font box's
  // selection (-1 for none).
  bool textPageShown = false;
  std::optional<int32_t> speed;
  bool autoSkip = false;
  bool skipRead = false;
  bool skipToChoice = false;
  int32_t fontSelection = -1;
  // Button page: per action the key and joystick index (-1: unchanged).
  std::optional<std::vector<std::pair<int32_t, int32_t>>> keys;
};

// What the pages changed at once, as it was before: put back when the sheet is cancelled.
struct SettingsUndo {
  std::optional<uint32_t> windowColor;
  // Master, Wave, Cd, Bgm, Se, Voice.
  std::optional<std::array<int32_t, 6>> levels;
  std::optional<bool> masterMute;
  std::optional<bool> waveMute;
  std::optional<bool> cdMute;
  std::optional<bool> musicEnabled;
  std::optional<bool> soundEffectsEnabled;
  std::optional<bool> voicesEnabled;
};

// The script thread's side of the settings sheet: reads what the sheet shows and makes the
// changes its pages ask for. Called only through the door (on the script thread, or on the
// window thread while no script runs); the pages never reach these values themselves.
namespace runningvalues {

SettingsSnapshot Read(const SettingsValues& values);
void SetWindowColor(TextSetting* text, uint32_t packed);
// The music's level on the current stream slot and the sound effects' level on every sound.
void ApplyVolumes();
void SetSwitch(TextSetting* text, SoundSwitch which, bool on);
void ApplyChoices(const SettingsValues& values, const SettingsChoices& choices);
// Puts back the values that live on the script thread (the colour and the switches).
void PutBack(TextSetting* text, const SettingsUndo& undo);

}  // namespace runningvalues
