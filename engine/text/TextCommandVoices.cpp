// TextCommand: the voice channels and the voices of lines and backlog entries.
#include "engine/script/ScriptRuntime.h"
#include "engine/text/TextCommand.h"
#include "pmx47/base/GameSystem.h"
#include "pmx47/base/JoinPath.h"
#include "pmx47/sound/Sound.h"

// Null covers both an argument that gives no Sound element and an element whose object is not a
// Sound, so callers need one check.
Sound* TextCommand::SoundArg(size_t i) const {
  auto* slot = GetElementArg<spt::ValueType::Sound>(i);
  // The Sound element type is the sound commands'; its element is a Sound.
  return slot != nullptr ? dynamic_cast<Sound*>(slot->Get()) : nullptr;
}

void TextCommand::Attach(VoiceSetting& channel) {
  Sound* sound = SoundArg(0);
  if (sound == nullptr) return;
  // A non-null sound proves the element exists, so it is read again here without a check. The
  // channel keeps the raw pointer beside this lifetime, by which it later sees that the sound is
  // gone.
  channel.Attach(sound, GetElementArg<spt::ValueType::Sound>(0)->Get()->Lifetime());
  sound->category = Sound::kVoice;
}

void TextCommand::AttachLineVoice() {
  Attach(Text().lineVoice);
}

void TextCommand::AttachBacklogVoice() {
  Attach(Text().backlogVoice);
}

void TextCommand::GetBacklogVoice() {
  TextSetting& text = Text();
  const BacklogEntry& entry = text.backlog.entries[EntryArg(0)];
  text.backlogVoice.CopyInfo(entry.voice);
  // This only looks for the file and loads nothing. It also gives false when the backlog channel
  // has no sound attached, even if the file is there.
  const bool found = text.backlogVoice.Resolve(text.voices);
  const VoiceInfo& v = entry.voice;
  const int32_t values[] = {v.voiceNumber, v.voiceCharacter, v.speakerCharacter, v.extra,
                            found ? 1 : 0};
  WriteInts(1, 2, values);
}

void TextCommand::LoadBacklogVoice() {
  TextSetting& text = Text();
  text.backlogVoice.CopyInfo(text.backlog.entries[EntryArg(0)].voice);
  // Playing is the script's; a voice that does not load is not reported.
  (void)text.backlogVoice.Load(text.voices);
}

void TextCommand::GetLineInfo() {
  const VoiceSetting& voice = Text().lineVoice;
  const VoiceInfo& v = voice.info;
  // The file number starts at the voice number and grows by one with each further part of the
  // line: voice 12 reads 12 and 14 during the third part.
  const int32_t values[] = {v.voiceNumber, voice.fileNumber, v.voiceCharacter, v.speakerCharacter,
                            v.extra};
  WriteInts(0, 1, values);
}

void TextCommand::LoadLineVoice() {
  TextSetting& text = Text();
  Runtime().stateStack.current.resultStatus = text.lineVoice.Load(text.voices);
}

void TextCommand::LoadVoice() {
  Sound* sound = SoundArg(0);
  const VoiceSources& sources = Text().voices;
  const std::string name = GetStringArg(1);
  const std::string archive = GetStringArg(2);
  bool loaded = false;
  if (sound != nullptr && sources.system != nullptr) {
    // Without an archive the name is a file in the voice folder. With one, the name stays as
    // given, as the entry to find, and the archive is joined to the folder instead.
    const std::string path = archive.empty() ? JoinPath(sources.voiceFolder, name) : name;
    const std::string archivePath = archive.empty() ? "" : JoinPath(sources.voiceFolder, archive);
    loaded = sources.system->LoadVoice(*sound, path, archivePath);
    if (!loaded) TellVoiceNotLoaded(path, archivePath);
  }
  Runtime().stateStack.current.resultStatus = loaded;
}
