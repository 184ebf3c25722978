/*
 * Copies the script side's settings into a snapshot for the sheet and writes the sheet's changes
 * back. SetWindowColor, ApplyVolumes and SetSwitch act at once, ApplyChoices writes the collected
 * choices in one go, and PutBack undoes the immediate changes through those same setters. The
 * text, key and flag pointers may be null, and the work that depends on them is then skipped,
 * while music and sound effects go through global objects. Nothing here takes a lock, so the
 * calling thread matters.
 */
#include "engine/shell/RunningValues.h"

#include "engine/commands/KeyAssignPage.h"
#include "engine/media/CdMusic.h"
#include "engine/media/SoundCommand.h"
#include "engine/media/StreamSoundCommand.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/text/SkipMap.h"
#include "engine/text/TextSetting.h"
#include "pmx47/sound/VolumeLevels.h"

ScriptDoor& SettingsValues::Door() const {
  return door != nullptr ? *door : Runtime().door;
}

namespace runningvalues {

namespace {

bool HasAnyFont(const TextSetting& text) {
  for (int32_t slot = 0; slot < FontTable::Count(); ++slot) {
    if (text.fontTable.Get(slot) != nullptr) return true;
  }
  return false;
}

// An empty choice leaves the value alone, while a chosen false is stored: the test asks whether
// the optional holds something, not what it holds.
void Store(std::atomic<bool>* value, const std::optional<bool>& chosen) {
  if (value != nullptr && chosen) *value = *chosen;
}

// The font choice is the box's selection as the page closes: -1 when it has none (no font, or a
// choice the list did not hold), which a game reads as "no font chosen".
void ApplyTextChoices(TextSetting& text, const SettingsChoices& choices) {
  if (choices.speed) {
    // Stored before the call, because ApplyTextSpeed is given no selection of its own.
    text.speedSelection = *choices.speed;
    text.ApplyTextSpeed();
  }
  if (SkipMap* skip = text.skipMap) {
    skip->autoSkip = choices.autoSkip;
    skip->skipRead = choices.skipRead;
    skip->skipToChoice = choices.skipToChoice;
  }
  text.fontChoice = choices.fontSelection;
}

}  // namespace

SettingsSnapshot Read(const SettingsValues& values) {
  SettingsSnapshot shown;
  shown.bgmEnabled = TheStreamSoundCommand().IsBgmEnabled();
  shown.soundEnabled = SoundCommand::IsSoundEnabled();
  shown.musicFading = TheStreamSoundCommand().Current().IsFading();
  shown.cdFading = TheCdMusic().IsFading();
  const TextSetting* text = values.text;
  // Without a text object the sound values above are still real, and the rest keeps the struct's
  // defaults, such as voiceEnabled true and hasFont false.
  if (text == nullptr) return shown;
  shown.windowColor = text->windowColor.Packed();
  shown.voiceEnabled = text->IsVoiceEnabled();
  shown.speedSelection = text->speedSelection;
  shown.hasFont = HasAnyFont(*text);
  shown.fontNames = text->fontNames;
  shown.fontChoice = text->fontChoice;
  if (const SkipMap* skip = text->skipMap) {
    shown.hasSkipMap = true;
    shown.autoSkip = skip->autoSkip;
    shown.skipRead = skip->skipRead;
    shown.skipToChoice = skip->skipToChoice;
  }
  return shown;
}

void SetWindowColor(TextSetting* text, uint32_t packed) {
  if (text != nullptr) text->windowColor.SetPacked(packed);
}

void ApplyVolumes() {
  TheStreamSoundCommand().Current().ApplyVolume(TheVolumeLevels().bgm);
  SoundCommand::ApplySoundVolumeToAll();
}

void SetSwitch(TextSetting* text, SoundSwitch which, bool on) {
  switch (which) {
    case SoundSwitch::kMusic:
      TheStreamSoundCommand().SetBgmEnabled(on);
      return;
    case SoundSwitch::kSoundEffects:
      SoundCommand::SetSoundEnabled(on);
      return;
    case SoundSwitch::kVoices:
      if (text != nullptr) text->SetVoiceEnabled(on);
      return;
  }
}

void ApplyChoices(const SettingsValues& values, const SettingsChoices& choices) {
  if (choices.displayChange && values.displayChangeRequest != nullptr)
    *values.displayChangeRequest = true;
  Store(values.effectQualityPriority, choices.effectQuality);
  Store(values.cursorBitmapShown, choices.cursorBitmap);
  Store(values.cursorAutoMove, choices.cursorAutoMove);
  // The skip options and the font selection have no empty state. Without the textPageShown test, a
  // page that was not opened would switch the skip options off and set fontChoice to -1.
  if (choices.textPageShown && values.text != nullptr) ApplyTextChoices(*values.text, choices);
  if (!choices.keys || values.keys == nullptr) return;
  for (size_t action = 0; action < choices.keys->size(); ++action) {
    // The position in the list is the action's number. Key and joystick are tested apart, so the
    // pair (30, -1) sets the key and keeps the joystick index.
    const auto [key, joystick] = (*choices.keys)[action];
    if (key >= 0) values.keys->keyIndex[action] = key;
    if (joystick >= 0) values.keys->joystickIndex[action] = joystick;
  }
}

// A switch is turned only when it differs: turning the music on restarts it.
void PutBack(TextSetting* text, const SettingsUndo& undo) {
  if (undo.windowColor) SetWindowColor(text, *undo.windowColor);
  // An empty before means there is nothing to put back. With before true and now false the switch
  // is turned on; with both true nothing is called.
  const auto putBack = [text](SoundSwitch which, const std::optional<bool>& before, bool now) {
    if (before && *before != now) SetSwitch(text, which, *before);
  };
  putBack(SoundSwitch::kMusic, undo.musicEnabled, TheStreamSoundCommand().IsBgmEnabled());
  putBack(SoundSwitch::kSoundEffects, undo.soundEffectsEnabled, SoundCommand::IsSoundEnabled());
  // Without a text object now counts as false, and SetSwitch ignores the voice switch.
  putBack(SoundSwitch::kVoices, undo.voicesEnabled, text != nullptr && text->IsVoiceEnabled());
  // The saved levels serve here only as a sign that volumes changed. ApplyVolumes takes the music
  // level from TheVolumeLevels, so the old levels must be back there before this call.
  if (undo.levels) ApplyVolumes();
}

}  // namespace runningvalues
