/*
 * Carries out the sound statements on the Sound element named by argument 0. Execute resolves that
 * element into currentSound_ and looks up the handler by opcode; handlers that take a sound are
 * reached through WithSound, which skips them when there is none. Loading empties the sound first,
 * then sets its name and level, and may start playback or a fade. Queries leave their answers in
 * the current state record. One global switch decides whether sounds may start, while files are
 * loaded whether it is on or off.
 */
#include "engine/media/SoundCommand.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "engine/media/MediaMessages.h"
#include "engine/media/MediaServices.h"
#include "engine/media/SoundObject.h"
#include "engine/media/SoundProblems.h"
#include "engine/media/SoundVariables.h"
#include "engine/script/LoadProblem.h"
#include "engine/script/RuntimeError.h"
#include "engine/script/Script.h"
#include "engine/script/ScriptDebugger.h"
#include "engine/script/ScriptMessageBoxHost.h"
#include "engine/script/ScriptRuntime.h"
#include "pmx47/base/GameSystem.h"

namespace {

// The pause between two checks in SoundWaitEnd, and so about how late a stop of the scripts may be
// noticed there.
constexpr auto kWaitStep = std::chrono::milliseconds(16);

std::atomic<bool> gSoundEnabled{true};

StateRecord& Results() {
  return Runtime().stateStack.current;
}

// The loop flag is read at this moment, so a caller that changes it has to do so before the call.
void PlayAsFlagged(Sound& sound) {
  if (sound.loop) {
    sound.PlayLoop(false);
  } else {
    sound.Play(false);
  }
}

}  // namespace

// Picks the wrapper from the handler's signature at compile time. The statement list can therefore
// name both kinds of handler in the same way: those with a SoundObject parameter get the null
// check, the others are called directly.
template <auto H>
constexpr SoundCommand::HandlerTable::Handler SoundCommand::Bound() {
  if constexpr (std::is_same_v<decltype(H), void (SoundCommand::*)(SoundObject&)>) {
    return &WithSound<H>;
  } else {
    return &HandlerTable::Call<H>;
  }
}

template <void (SoundCommand::*H)(SoundObject&)>
void SoundCommand::WithSound(SoundCommand& c) {
  if (c.currentSound_ != nullptr) (c.*H)(*c.currentSound_);
}

const SoundCommand::HandlerTable& SoundCommand::Handlers() {
  static constexpr auto kTable = [] {
    HandlerTable table(spt::CommandClass::Sound);
#define KVR_STATEMENT(opcode, name, handler, ...) \
  table.Bind(opcode, Bound<&SoundCommand::handler>());
#include "engine/script/statements/Sound.def"
#undef KVR_STATEMENT
    return table;
  }();
  return kTable;
}

ExecuteResult SoundCommand::Execute(Script& s) {
  Begin(s);
  // The sound is looked up between Begin and the handler on every statement, so currentSound_
  // never carries over from the statement before. Without an element it becomes null.
  auto* slot = GetElementArg<spt::ValueType::Sound>(0);
  currentSound_ = slot != nullptr ? slot->As<SoundObject>() : nullptr;
  Handlers().Find(s.statements[static_cast<size_t>(s.current)].opcode)(*this);
  return result;
}

bool SoundCommand::IsSoundEnabled() {
  return gSoundEnabled;
}

// The switch is stored before the sounds are stopped, so a statement that checks it during the
// stop already finds it off. Turning it on restarts nothing.
void SoundCommand::SetSoundEnabled(bool on) {
  gSoundEnabled = on;
  if (!on) SoundVariables::StopAllEverywhere();
}

void SoundCommand::ApplySoundVolumeToAll() {
  SoundVariables::ApplyVolumeEverywhere();
}

// The old buffer is released before the load is tried, so a failed load does not bring the former
// sound back. The level is not applied here: callers do that once the load has succeeded. Without
// a game system the load fails.
bool SoundCommand::LoadInto(SoundObject& sound, const std::string& name) {
  sound.Reset(/*killFade=*/true, /*stop=*/true, /*release=*/true, /*applyVolume=*/false);
  GameSystem* system = TheMedia().system;
  return system != nullptr && system->LoadSound(sound, name);
}

void SoundCommand::ReportLoadFailure(const std::string& name) {
  PrintSoundLoadProblem(GameSystem::DataKind::kSounds, name);
  const std::string text = MediaTextWith(MediaMessage::SoundLoadFailed, name);
  ScriptRuntime& rt = Runtime();
  // The debugger gets its message before the flag is tested, so silencing the boxes does not
  // silence the log.
  rt.debugger->AddSystemMessage(script->name, text, script->CurrentLine());
  if (!loadErrorBoxesEnabled) return;
  if (!ReportRuntimeErrorText(text)) FatalExit();
  const int answer = rt.boxes->ShowMessageBox(MediaText(MediaMessage::SilenceQuestion),
                                              MediaText(MediaMessage::QuestionCaption),
                                              box::kYesNo | box::kIconInformation);
  // Yes turns off the boxes of later SoundLoad failures. SoundLoadFadeIn and SoundLoadList report
  // in their own way and do not look at this flag.
  if (answer == box::kIdYes) loadErrorBoxesEnabled = false;
}

void SoundCommand::SoundLoad(SoundObject& sound) {
  const std::string name = script->FormatString(1);
  if (!LoadInto(sound, name)) {
    ReportLoadFailure(name);
    return;
  }
  sound.name = name;
  // The level is applied before playback can start, so an autoplay sound is heard at its own level
  // from the beginning.
  sound.ApplyVolume();
  if (sound.autoplay && IsSoundEnabled()) PlayAsFlagged(sound);
}

void SoundCommand::SoundLoadList(SoundObject& sound) {
  const std::string listName = script->FormatString(1);
  std::vector<std::string> names;
  GameSystem* system = TheMedia().system;
  if (system == nullptr || !system->LoadListFile(names, listName)) {
    if (system != nullptr) PrintLoadProblem(*system, GameSystem::DataKind::kData, listName);
    FatalRuntimeErrorText(MediaTextWith(MediaMessage::ListLoadFailed, listName));
  }
  // The names go into consecutive elements of the sound's variable, never past its end.
  auto* variable = GetVariableArg<spt::ValueType::Sound>(0);
  const int32_t first =
      variable != nullptr ? variable->IndexOf(GetElementArg<spt::ValueType::Sound>(0)) : -1;
  // Name 0 goes to the sound itself and name i to element first + i. With first 3, five elements
  // and four names, elements 3 and 4 are filled and the loop ends at index 5. An empty element
  // also ends it, and the names left over are dropped.
  for (size_t i = 0; i < names.size(); ++i) {
    SoundObject* target = &sound;
    if (i > 0) {
      const size_t at = static_cast<size_t>(first) + i;
      // The test of first has to stay in front: it is -1 when there is no variable, and the later
      // tests would then follow a null pointer.
      if (first < 0 || at >= variable->elements.size() || variable->elements[at] == nullptr) break;
      target = variable->elements[at]->As<SoundObject>();
    }
    if (!LoadInto(*target, names[i])) {
      const std::string& format = MediaText(MediaMessage::ListEntryFailed);
      std::vector<char> text(format.size() + names[i].size() + 16);
      // Entries are numbered from 1 in the message, and the 16 spare bytes leave room for the
      // digits and the closing zero.
      std::snprintf(text.data(), text.size(), format.c_str(), static_cast<int>(i + 1),
                    names[i].c_str());
      FatalRuntimeErrorText(text.data());
    }
    target->name = names[i];
    target->ApplyVolume();
  }
}

void SoundCommand::SoundRelease(SoundObject& sound) {
  sound.Reset(/*killFade=*/true, /*stop=*/true, /*release=*/true, /*applyVolume=*/false);
}

void SoundCommand::ResetRange(bool release) {
  const auto sounds = ElementRangeArg<spt::ValueType::Sound>(0, GetIntArg(1));
  if (!sounds) {
    FatalRuntimeErrorText(MediaText(MediaMessage::ReleaseNotSound));
  }
  for (auto* slot : *sounds) {
    if (slot == nullptr || !slot->HasObject()) continue;
    // Stopping keeps the buffer and applies the volume again, since a fade that was cut short may
    // have left it at another level. Releasing gives the buffer up, so no volume is applied.
    slot->As<SoundObject>()->Reset(true, true, release, !release);
  }
}

void SoundCommand::SoundReleaseRange() {
  ResetRange(/*release=*/true);
}

void SoundCommand::SoundStopRange() {
  ResetRange(/*release=*/false);
}

void SoundCommand::SoundPlay(SoundObject& sound) {
  // With the switch off the statement changes nothing at all, not even the loop flag.
  if (!IsSoundEnabled()) return;
  sound.Reset(/*killFade=*/true, /*stop=*/true, /*release=*/false, /*applyVolume=*/true);
  sound.loop = GetBoolArg(1);
  PlayAsFlagged(sound);
}

void SoundCommand::SoundStop(SoundObject& sound) {
  sound.Reset(/*killFade=*/true, /*stop=*/true, /*release=*/false, /*applyVolume=*/true);
}

void SoundCommand::SoundWaitEnd(SoundObject& sound) {
  if (!IsSoundEnabled()) return;
  // The statement returns when the sound has ended, or when the scripts are being stopped.
  ScriptRuntime& rt = Runtime();
  // A looping sound does not end by itself, so the statement returns at once for it. The flags are
  // read again after every step, so a sound that is stopped or set looping during the wait ends it
  // too.
  while (sound.IsPlaying() && !sound.IsLooping() && rt.runningFlag) {
    rt.door.WaitFor(kWaitStep);
  }
}

void SoundCommand::SoundLoadFadeIn(SoundObject& sound) {
  const int32_t milliseconds = GetIntArg(1);
  // The fade is cleared before the load, so a refused statement leaves the old sound in place.
  if (!MayStartFade(sound.IsFading())) return;
  const std::string name = script->FormatString(2);
  if (!LoadInto(sound, name)) {
    if (!ReportRuntimeErrorText(MediaTextWith(MediaMessage::FileLoadFailed, name))) FatalExit();
    return;
  }
  sound.name = name;
  // With the switch off the file is still loaded and given its normal level, ready for a later
  // SoundPlay.
  if (!IsSoundEnabled()) {
    sound.ApplyVolume();
    return;
  }
  // The volume goes to 0 before playback starts, or the first moments would be heard at the former
  // level. The fade then counts up from a fadeVolume of 0 to match.
  sound.SetVolume(0);
  PlayAsFlagged(sound);
  sound.fadeVolume = 0.0f;
  (void)sound.StartFade(Sound::kFadeIn, milliseconds);
}

void SoundCommand::SoundFadeOut(SoundObject& sound) {
  const int32_t milliseconds = GetIntArg(1);
  if (!MayStartFade(sound.IsFading())) return;
  if (!IsSoundEnabled() || !sound.HasBuffer()) return;
  // The fade counts down from the category level, so fadeVolume has to be set before StartFade
  // uses it.
  sound.fadeVolume = static_cast<float>(sound.CategoryLevel());
  (void)sound.StartFade(Sound::kFadeOut, milliseconds);
}

void SoundCommand::SoundSetFlags(SoundObject& sound) {
  // Only stored: autoplay is read by the next SoundLoad, and loop by the next start of playback.
  sound.autoplay = GetBoolArg(1);
  sound.loop = GetBoolArg(2);
}

void SoundCommand::SoundSetEnabled() {
  SetSoundEnabled(GetBoolArg(0));
}

void SoundCommand::SoundIsEnabled() {
  Results().resultStatus = IsSoundEnabled();
}

void SoundCommand::SoundGetName(SoundObject& sound) {
  Results().resultString = sound.name;
}

void SoundCommand::SoundIsPlaying(SoundObject& sound) {
  Results().resultStatus = sound.IsPlaying();
}

void SoundCommand::SoundIsLooping(SoundObject& sound) {
  Results().resultStatus = sound.IsLooping();
}

void SoundCommand::SoundIsFading(SoundObject& sound) {
  Results().resultStatus = sound.IsFading();
}

void SoundCommand::SoundIsEmpty(SoundObject& sound) {
  Results().resultStatus = !sound.HasBuffer();
}

void SoundCommand::SoundSetLevel(SoundObject& sound) {
  sound.ownLevel = GetIntArgInRange(1, 128, -1);
  sound.ApplyVolume();
}

void SoundCommand::SoundGetLevel(SoundObject& sound) {
  Results().resultInt = sound.GetVolume();
}

void SoundCommand::SoundMeter(SoundObject& sound) {
  Results().resultInt = MeterSound(sound, GetIntArg(1), GetIntArg(2));
}

void SoundCommand::SoundSetCategory(SoundObject& sound) {
  sound.category = GetIntArgInRange(1, 2, 0);
}

void SoundCommand::SoundGetCategory(SoundObject& sound) {
  Results().resultInt = sound.category;
}

// Frames are turned into bytes for the lock, but single channel values are added up. 100 frames of
// 16-bit stereo are 400 bytes and 200 values, so mode 1 divides by 200. Any mode other than 1
// gives the sum.
int32_t MeterSound(SoundObject& sound, int32_t samples, int32_t mode) {
  if (!sound.HasBuffer() || !sound.IsPlaying() || samples <= 0) return 0;
  const int32_t bytesPerSample = sound.bitsPerSample == 8 ? 1 : 2;
  const int32_t frameBytes = std::max(1, sound.channels * bytesPerSample);
  // Never more than the whole buffer.
  const int32_t frames = std::min(samples, sound.BufferBytes() / frameBytes);
  const int32_t bytes = frames * frameBytes;
  // The buffer is circular, so a lock that passes its end comes back in two regions, and only the
  // first is measured. At byte 7900 of 8000, a request for 400 bytes measures 100 bytes, or 50
  // values of 16 bits.
  if (bytes <= 0 || !sound.Lock(sound.GetPosition(), bytes)) return 0;
  std::vector<uint8_t> scratch(static_cast<size_t>(bytes), 0);
  std::memcpy(scratch.data(), sound.lockRegion1, sound.lockSize1);
  // A short first region counts only the values it holds.
  const int32_t count = static_cast<int32_t>(sound.lockSize1) / bytesPerSample;
  (void)sound.Unlock();
  int64_t sum = 0;
  for (int32_t i = 0; i < count; ++i) {
    // 8-bit samples are unsigned with silence at 128, so a byte of 100 counts as 28. 16-bit
    // samples are signed with the low byte first; the cast to int16_t restores the sign.
    const int32_t value = bytesPerSample == 1
                              ? static_cast<int32_t>(scratch[static_cast<size_t>(i)]) - 128
                              : static_cast<int16_t>(scratch[2 * static_cast<size_t>(i)] |
                                                     scratch[2 * static_cast<size_t>(i) + 1] << 8);
    sum += std::abs(value);
  }
  if (mode == 1) return count > 0 ? static_cast<int32_t>(sum / count) : 0;
  // The sum is kept in 64 bits and cut to the largest int32_t here: 65536 values of magnitude
  // 32768 already pass that limit by one.
  return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

SoundCommand& TheSoundCommand() {
  static SoundCommand command;
  return command;
}
