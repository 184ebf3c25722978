/*
 * Turns a line's voice data into a file path or an archive entry and loads it into the sound a
 * script has attached. CopyInfo must come first; Load then calls Resolve, which needs a live sound
 * before it looks for a file. The sound is held by raw pointer together with a weak lifetime, and
 * each use goes through AttachedSound. Path, extension and file number stay in the channel between
 * calls.
 */
#include "engine/text/VoiceSetting.h"

#include <algorithm>
#include <cstdio>

#include "engine/script/ScriptDebugger.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/text/TextMessages.h"
#include "platform/os/CodePage.h"
#include "pmx47/base/File.h"
#include "pmx47/base/GameSystem.h"
#include "pmx47/base/JoinPath.h"
#include "pmx47/sound/Sound.h"
#include "pmx47/sound/VolumeLevels.h"

namespace {

// The line the missing-buffer message names in the debugger's system messages.
constexpr int32_t kMissingBufferLine = 115;

constexpr const char* kWave = ".wav";
constexpr const char* kOgg = ".ogg";

}  // namespace

void TellVoiceNotLoaded(const std::string& name, const std::string& archive) {
  // A game that asks for the same missing voice again and again (a line shown anew, a hook that
  // retries) is told once.
  static std::string lastTold;
  // The line feed keeps the two names apart: "ab" with "c" and "a" with "bc" give different keys.
  // Only the last key is kept, so voices A, B, A are told three times.
  const std::string key = archive + '\n' + name;
  if (key == lastTold) return;
  lastTold = key;
  std::string why;
  if (archive.empty()) {
    why = "the file is missing or cannot be read";
  } else if (!File().Exists(archive)) {
    why = "its archive \"" + os::Cp932ToUtf8Lossy(archive) + "\" is missing";
  } else {
    why = "it is not in the archive \"" + os::Cp932ToUtf8Lossy(archive) +
          "\", or cannot be read from it";
  }
  std::fprintf(stderr, "kvr: the voice \"%s\" is not played: %s\n",
               os::Cp932ToUtf8Lossy(name).c_str(), why.c_str());
}

void VoiceSetting::SetEnabled(bool on) {
  enabled = on;
  Sound* sound = AttachedSound();
  // Turning voices off only stops the sound; it stays attached, and Load does not look at this
  // switch.
  if (!on && sound != nullptr) (void)sound->Stop();
}

void VoiceSetting::SetVolume(int32_t level) {
  // Without a sound the level is not kept here; Load reads the current Voice level itself.
  if (Sound* sound = AttachedSound()) (void)sound->SetVolume(level);
}

void VoiceSetting::Attach(Sound* sound, std::weak_ptr<const void> life) {
  sound_ = sound;
  soundLife_ = std::move(life);
}

Sound* VoiceSetting::AttachedSound() const {
  // A channel that never had a sound holds an empty weak pointer, which counts as expired too.
  return soundLife_.expired() ? nullptr : sound_;
}

bool VoiceSetting::CheckBuffer() {
  if (AttachedSound() != nullptr) return true;
  if (!warned) {
    Runtime().debugger->AddSystemMessage(TextText(TextMessage::VoiceMessageSource),
                                         TextText(TextMessage::VoiceBufferMissing),
                                         kMissingBufferLine);
    warned = true;
  }
  return false;
}

void VoiceSetting::CopyInfo(const VoiceInfo& voice) {
  info = voice;
  fileNumber = voice.voiceNumber;
}

bool VoiceSetting::Resolve(const VoiceSources& sources) {
  // Cleared first because Load takes an empty path after a failure to mean that there is no file
  // to name.
  path.clear();
  archivePath.clear();
  if (!CheckBuffer()) return false;
  return info.voiceName.empty() ? ResolveNumbered(sources) : ResolveNamed(sources);
}

bool VoiceSetting::ResolveNamed(const VoiceSources& sources) {
  if (info.voiceArchive.empty()) {
    path = JoinPath(sources.voiceFolder, info.voiceName);
    archivePath.clear();
  } else {
    path = info.voiceName;
    archivePath = JoinPath(sources.voiceFolder, info.voiceArchive);
  }
  return Exists();
}

bool VoiceSetting::ResolveNumbered(const VoiceSources& sources) {
  const int32_t c = info.voiceCharacter;
  // The character indexes both lists, so it must lie within each. The voice number only tells
  // whether there is a voice; the name is built from fileNumber, which moves on with the parts.
  if (info.voiceNumber == -1 || c < 0 || static_cast<size_t>(c) >= sources.prefixes.size() ||
      static_cast<size_t>(c) >= sources.archives.size()) {
    return false;
  }
  const std::string& prefix = sources.prefixes[static_cast<size_t>(c)];
  archivePath = sources.archives[static_cast<size_t>(c)];
  if (archivePath.empty() && prefix.empty()) return false;
  // A start-up file may ask for any number of digits; a number never has more than ten.
  const int digits = std::clamp(sources.numberDigits, 0, kMaxNumberDigits);
  char name[32];
  // File number 12 with four digits and .wav gives "0012.wav"; with zero digits it gives "12.wav".
  std::snprintf(name, sizeof(name), "%0*d%s", digits, fileNumber, extension.c_str());
  path = prefix.empty() ? std::string(name) : JoinPath(prefix, name);
  if (Exists()) return true;
  const std::string stem = path.substr(0, path.size() - extension.size());
  // The switch stays for later calls even when the second file is missing too. The path then names
  // that second file, which is the one Load reports.
  extension = extension == kWave ? kOgg : kWave;
  path = stem + extension;
  return Exists();
}

bool VoiceSetting::Exists() const {
  File file;
  if (archivePath.empty()) return file.Exists(path);
  return file.FindEntry(archivePath, path);
}

bool VoiceSetting::Load(const VoiceSources& sources) {
  if (!Resolve(sources) || sources.system == nullptr) {
    // A line without a voice resolves to no path; one whose file is not there names it.
    if (!path.empty()) TellVoiceNotLoaded(path, archivePath);
    return false;
  }
  // Not null here, since Resolve succeeds only with a sound attached.
  Sound* sound = AttachedSound();
  if (!sources.system->LoadVoice(*sound, path, archivePath)) {
    TellVoiceNotLoaded(path, archivePath);
    return false;
  }
  (void)sound->SetVolume(TheVolumeLevels().voice.load());
  return true;
}
