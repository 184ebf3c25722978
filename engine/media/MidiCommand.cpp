/*
 * Runs the MIDI statements of a script against the one MidiMusic record. Execute selects a handler
 * from a table built at compile time; handlers load, play, stop or fade the song, send reset
 * messages, or copy state into the result fields. Playing and fading need the enabled flag, while
 * MidiLoad still loads with MIDI off and only skips the automatic start.
 */
#include "engine/media/MidiCommand.h"

#include <chrono>
#include <thread>

#include "engine/media/MediaMessages.h"
#include "engine/media/MediaServices.h"
#include "engine/media/MidiMusic.h"
#include "engine/media/SoundProblems.h"
#include "engine/script/RuntimeError.h"
#include "engine/script/Script.h"
#include "engine/script/ScriptRuntime.h"
#include "pmx47/base/GameSystem.h"

namespace {

StateRecord& Results() {
  return Runtime().stateStack.current;
}

}  // namespace

const MidiCommand::HandlerTable& MidiCommand::Handlers() {
  static constexpr auto kTable = [] {
    HandlerTable table(spt::CommandClass::Midi);
#define KVR_STATEMENT(opcode, name, handler, ...) table.Bind<&MidiCommand::handler>(opcode);
#include "engine/script/statements/Midi.def"
#undef KVR_STATEMENT
    return table;
  }();
  return kTable;
}

ExecuteResult MidiCommand::Execute(Script& s) {
  return Handlers().Run(*this, s);
}

void MidiCommand::LoadOrFail(const std::string& fileName) {
  MidiMusic& music = TheMidiMusic();
  GameSystem* system = TheMedia().system;
  // A null system object counts as a failed load. The name is stored only on success, so
  // MidiGetName doesn't report a file that failed to load.
  if (system != nullptr && system->LoadMidi(music.player, fileName)) {
    music.name = fileName;
    return;
  }
  PrintSoundLoadProblem(GameSystem::DataKind::kMidi, fileName);
  FatalRuntimeErrorText(MediaTextWith(MediaMessage::FileLoadFailed, fileName));
}

void MidiCommand::MidiLoad() {
  MidiMusic& music = TheMidiMusic();
  const std::string fileName = script->FormatString(0);
  // Ends any fade and restores full master volume, so an automatic start isn't left at a faded
  // level.
  music.StopAndReset();
  LoadOrFail(fileName);
  if (music.autoplay && music.enabled) music.PlayAsFlagged();
}

void MidiCommand::MidiPlay() {
  MidiMusic& music = TheMidiMusic();
  if (!music.enabled) return;
  music.StopAndReset();
  // The flag is kept, not just used once: a later start from MidiLoad or MidiLoadFadeIn loops by
  // it too.
  music.loop = GetBoolArg(0);
  music.PlayAsFlagged();
}

void MidiCommand::MidiStop() {
  TheMidiMusic().StopAndReset();
}

void MidiCommand::MidiLoadFadeIn() {
  MidiMusic& music = TheMidiMusic();
  // The gate is asked first so that ResultStatus is set even when MIDI is disabled.
  if (!MayStartFade(music.IsFading()) || !music.enabled) return;
  LoadOrFail(script->FormatString(1));
  // Muted before the song starts, or its first notes could sound at full volume ahead of the first
  // fade tick. The sleep holds up the calling thread for fadeInSettleMs, 500 ms by default.
  music.player.SetMasterVolume(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(music.fadeInSettleMs));
  music.PlayAsFlagged();
  music.StartFade(MidiMusic::kFadeIn, GetIntArg(0));
}

void MidiCommand::MidiFadeOut() {
  MidiMusic& music = TheMidiMusic();
  if (!MayStartFade(music.IsFading()) || !music.enabled) return;
  music.StartFade(MidiMusic::kFadeOut, GetIntArg(0));
}

void MidiCommand::MidiSetFlags() {
  MidiMusic& music = TheMidiMusic();
  music.autoplay = GetBoolArg(0);
  music.loop = GetBoolArg(1);
}

// The result of the send is discarded, so the script isn't told how it went.
void MidiCommand::MidiResetGm() {
  (void)TheMidiMusic().player.SendSysExText("F07E7F0901F7");
}

void MidiCommand::MidiResetXg() {
  MidiPlayer& player = TheMidiMusic().player;
  (void)player.SendSysExText("F043104C00007E00F7");
  (void)player.SendSysExText("F043104900001201F7");
}

void MidiCommand::MidiResetGs() {
  MidiPlayer& player = TheMidiMusic().player;
  (void)player.SendSysExText("F04110421240007F0041F7");
  (void)player.SendSysExText("F04110421200007F0001F7");
}

void MidiCommand::MidiSetEnabled() {
  MidiMusic& music = TheMidiMusic();
  music.enabled = GetBoolArg(0);
  // A fade running on would keep changing the volume of the silenced song.
  if (!music.enabled) music.StopAndReset();
}

void MidiCommand::MidiIsEnabled() {
  Results().resultStatus = TheMidiMusic().enabled;
}

void MidiCommand::MidiGetName() {
  Results().resultString = TheMidiMusic().name;
}

void MidiCommand::MidiIsPlaying() {
  Results().resultStatus = TheMidiMusic().player.IsPlaying();
}

void MidiCommand::MidiIsLooping() {
  Results().resultStatus = TheMidiMusic().player.IsLooping();
}

void MidiCommand::MidiIsFading() {
  Results().resultStatus = TheMidiMusic().IsFading();
}

MidiCommand& TheMidiCommand() {
  static MidiCommand command;
  return command;
}

void InstallMidiCommand() {
  TheMidiMusic().Reset();
  Runtime().SetCommand(static_cast<int>(spt::CommandClass::Midi), &TheMidiCommand());
}
