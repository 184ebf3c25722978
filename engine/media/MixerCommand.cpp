/*
 * Sets and reads the six volume levels for scripts. Master, wave and CD go to system mixer
 * controls unless the mixer is turned off, while BGM, SE and voice are applied to the engine's own
 * sounds. Setters store into the shared VolumeLevels record and the getters answer from it; the
 * single getters of system levels first refresh it from the mixer.
 */
#include "engine/media/MixerCommand.h"

#include "engine/media/MediaServices.h"
#include "engine/media/SoundCommand.h"
#include "engine/media/StreamSoundCommand.h"
#include "engine/script/ScriptRuntime.h"
#include "pmx47/sound/Mixer.h"
#include "pmx47/sound/VolumeLevels.h"

namespace {

StateRecord& Results() {
  return Runtime().stateStack.current;
}

}  // namespace

const MixerCommand::HandlerTable& MixerCommand::Handlers() {
  static constexpr auto kTable = [] {
    HandlerTable table(spt::CommandClass::Mixer);
#define KVR_STATEMENT(opcode, name, handler, ...) table.Bind<&MixerCommand::handler>(opcode);
#include "engine/script/statements/Mixer.def"
#undef KVR_STATEMENT
    return table;
  }();
  return kTable;
}

ExecuteResult MixerCommand::Execute(Script& s) {
  return Handlers().Run(*this, s);
}

// Stores the level, then hands it to the current stream slot alone.
void MixerCommand::ApplyBgm(int32_t level) {
  TheVolumeLevels().bgm = level;
  TheStreamSoundCommand().Current().ApplyVolume(level);
}

void MixerCommand::ApplySe(int32_t level) {
  // ApplySoundVolumeToAll is given no level, so the new one is stored before the call.
  TheVolumeLevels().se = level;
  SoundCommand::ApplySoundVolumeToAll();
}

void MixerCommand::ApplyVoice(int32_t level) {
  TheVolumeLevels().voice = level;
  const MediaServices& media = TheMedia();
  if (media.setVoiceLevel) media.setVoiceLevel(level);
}

void MixerCommand::SetSystemLevel(std::atomic<int32_t>& stored, MixerControl& control,
                                  int32_t level) {
  // With the mixer off the stored level stays as it was too, so a single-level statement changes
  // nothing.
  if (TheMedia().mixerOff) return;
  stored = level;
  control.SetVolume(level);
}

int32_t MixerCommand::ReadSystemLevel(std::atomic<int32_t>& stored, const MixerControl& control) {
  if (!TheMedia().mixerOff) {
    // A control that gives no reading leaves the last stored level as the answer. A reading
    // replaces the stored level, so a getter can change the record.
    if (const auto level = control.GetVolume()) stored = *level;
  }
  return stored;
}

void MixerCommand::MixerSetMaster() {
  SetSystemLevel(TheVolumeLevels().master, TheMixerControls().masterVolume, LevelArg(0));
}

void MixerCommand::MixerSetWave() {
  SetSystemLevel(TheVolumeLevels().wave, TheMixerControls().waveVolume, LevelArg(0));
}

void MixerCommand::MixerSetCd() {
  SetSystemLevel(TheVolumeLevels().cd, TheMixerControls().cdVolume, LevelArg(0));
}

void MixerCommand::MixerSetBgm() {
  ApplyBgm(LevelArg(0));
}

void MixerCommand::MixerSetSe() {
  ApplySe(LevelArg(0));
}

void MixerCommand::MixerSetVoice() {
  ApplyVoice(LevelArg(0));
}

void MixerCommand::MixerSetAll() {
  VolumeLevels& levels = TheVolumeLevels();
  const auto slots = levels.InScriptOrder();
  // Argument i belongs to slot i, the same order in which MixerGetAll writes its elements. All six
  // are stored even with the mixer off.
  for (size_t i = 0; i < slots.size(); ++i) *slots[i] = LevelArg(i);
  if (!TheMedia().mixerOff) {
    MixerControls& controls = TheMixerControls();
    controls.masterVolume.SetVolume(levels.master);
    controls.waveVolume.SetVolume(levels.wave);
    controls.cdVolume.SetVolume(levels.cd);
  }
  // These three don't go through the system mixer controls, so they are applied whatever mixerOff
  // says.
  ApplyBgm(levels.bgm);
  ApplySe(levels.se);
  ApplyVoice(levels.voice);
}

void MixerCommand::MixerGetMaster() {
  Results().resultInt = ReadSystemLevel(TheVolumeLevels().master, TheMixerControls().masterVolume);
}

void MixerCommand::MixerGetWave() {
  Results().resultInt = ReadSystemLevel(TheVolumeLevels().wave, TheMixerControls().waveVolume);
}

void MixerCommand::MixerGetCd() {
  Results().resultInt = ReadSystemLevel(TheVolumeLevels().cd, TheMixerControls().cdVolume);
}

void MixerCommand::MixerGetBgm() {
  Results().resultInt = TheVolumeLevels().bgm;
}

void MixerCommand::MixerGetSe() {
  Results().resultInt = TheVolumeLevels().se;
}

void MixerCommand::MixerGetVoice() {
  Results().resultInt = TheVolumeLevels().voice;
}

void MixerCommand::MixerGetAll() {
  // Six ints from the given element on, never past the end of its variable.
  auto* variable = GetIntVariableArg(0);
  const int32_t first = variable != nullptr ? variable->IndexOf(GetIntElementArg(0)) : -1;
  if (first < 0) return;
  // These are the stored levels; unlike the single getters, this statement doesn't ask the mixer.
  const auto slots = TheVolumeLevels().InScriptOrder();
  for (size_t i = 0; i < slots.size(); ++i) {
    const size_t at = static_cast<size_t>(first) + i;
    // An array of 8 given from element 4 receives slots 0 to 3 in elements 4 to 7; at 8 the loop
    // ends and the last two levels are left out.
    if (at >= variable->elements.size() || variable->elements[at] == nullptr) break;
    *variable->elements[at] = *slots[i];
  }
}

MixerCommand& TheMixerCommand() {
  static MixerCommand command;
  return command;
}
