#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GameSystem;
class Sound;

// The voice of one text line: a named voice (a file, or an entry of a pack archive) or a
// numbered one (a character and a number from which the file name is built).
struct VoiceInfo {
  std::string voiceName;
  std::string voiceArchive;  // empty: voiceName is a plain file
  int32_t voiceNumber = -1;  // -1: no numbered voice
  int32_t voiceCharacter = -1;
  int32_t speakerCharacter = -1;
  int32_t extra = -1;
};

// Where voices come from, as start-up finds them: the voice data folder, and per character the
// folder of its numbered voice files and the archive holding them (empty: plain files), and the
// digits of a voice number in a file name. Game paths (Shift-JIS).
struct VoiceSources {
  GameSystem* system = nullptr;  // loads the files; null: no voice ever loads
  std::string voiceFolder;
  std::vector<std::string> prefixes;
  std::vector<std::string> archives;
  int32_t numberDigits = 0;
};

// Says on standard error that the voice `name` (an entry of `archive` when that is set; game
// paths) cannot be loaded, and why; a voice told last is not told again. Script thread only.
void TellVoiceNotLoaded(const std::string& name, const std::string& archive);

// One voice channel of the message text: a script attaches one of its sounds, and the channel
// loads the voice files of lines into it on request; playing is left to the script. The channel
// never owns the sound, and lets go of it when its variable goes away. Script thread only.
class VoiceSetting {
 public:
  // The widest voice number a file name holds (the digits of a 32-bit number).
  static constexpr int32_t kMaxNumberDigits = 10;

  // Voices of this channel are wanted; turning them off stops and rewinds the attached sound.
  void SetEnabled(bool on);
  bool IsEnabled() const { return enabled; }
  // The attached sound's buffer volume from a level 0 to 127.
  void SetVolume(int32_t level);
  // `sound` stays attached until another is; `life` expires when it is destroyed.
  void Attach(Sound* sound, std::weak_ptr<const void> life);
  // The attached sound, or null (never attached, or destroyed since).
  Sound* AttachedSound() const;
  // True when a sound is attached; the first time it is not, the debugger is told once.
  bool CheckBuffer();
  // The voice to load, its first file number with it.
  void CopyInfo(const VoiceInfo& voice);
  // Finds the voice's file (the other of .wav and .ogg when the first is missing, which is then
  // tried first for this channel's next numbered voice); loads nothing.
  [[nodiscard]] bool Resolve(const VoiceSources& sources);
  // Resolves and loads the voice into the attached sound at the Voice volume level.
  [[nodiscard]] bool Load(const VoiceSources& sources);

  bool enabled = true;
  VoiceInfo info;
  std::string path;         // plain file path, or entry name inside archivePath
  std::string archivePath;  // empty: plain file
  std::string extension = ".wav";
  bool warned = false;
  int32_t fileNumber = -1;

 private:
  bool ResolveNamed(const VoiceSources& sources);
  bool ResolveNumbered(const VoiceSources& sources);
  // Whether the file `path` (inside archivePath when set) is there.
  bool Exists() const;

  Sound* sound_ = nullptr;
  std::weak_ptr<const void> soundLife_;
};
