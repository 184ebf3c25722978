/*
 * Runs the CD audio statements of a script. Execute picks a handler by opcode from a compile-time
 * table; handlers read their arguments, act on the shared CdMusic record and leave answers in the
 * current state record. Playing and fading leave the drive alone while the CD is disabled, whereas
 * queries still answer.
 */
#include "engine/media/CdCommand.h"

#include "engine/media/CdMusic.h"
#include "engine/media/MediaServices.h"
#include "engine/script/ScriptRuntime.h"

namespace {

StateRecord& Results() {
  return Runtime().stateStack.current;
}

}  // namespace

const CdCommand::HandlerTable& CdCommand::Handlers() {
  static constexpr auto kTable = [] {
    // Each entry of the definition list becomes one Bind, so a statement added there needs its
    // handler declared in this class or the build fails.
    HandlerTable table(spt::CommandClass::Cd);
#define KVR_STATEMENT(opcode, name, handler, ...) table.Bind<&CdCommand::handler>(opcode);
#include "engine/script/statements/Cd.def"
#undef KVR_STATEMENT
    return table;
  }();
  return kTable;
}

ExecuteResult CdCommand::Execute(Script& s) {
  return Handlers().Run(*this, s);
}

void CdCommand::CdPlay() {
  CdMusic& music = TheCdMusic();
  if (!music.enabled) return;
  // Ending a running fade first puts the CD volume back, so the new track doesn't start at a
  // half-faded level.
  music.Stop();
  music.RequestPlay(GetIntArg(0));
  music.track = GetIntArg(0);
  music.loop = GetBoolArg(1);
}

void CdCommand::CdStop() {
  TheCdMusic().Stop();
}

void CdCommand::CdFadeIn() {
  CdMusic& music = TheCdMusic();
  // MayStartFade stands first so that ResultStatus is written even when the CD is disabled.
  if (!MayStartFade(music.IsFading()) || !music.enabled) return;
  music.cd.Stop();
  // Only CdPlay stores the track: CdGetTrack keeps answering the one it played.
  music.StartFade(CdMusic::kFadeIn, GetIntArg(0), GetIntArg(1), GetBoolArg(2));
}

void CdCommand::CdFadeOut() {
  CdMusic& music = TheCdMusic();
  if (!MayStartFade(music.IsFading()) || !music.enabled) return;
  music.StartFade(CdMusic::kFadeOut, music.track, GetIntArg(0), music.loop);
}

void CdCommand::CdSetEnabled() {
  CdMusic& music = TheCdMusic();
  music.enabled = GetBoolArg(0);
  if (!music.enabled) music.Stop();
}

void CdCommand::CdIsEnabled() {
  Results().resultStatus = TheCdMusic().enabled;
}

void CdCommand::CdGetTrack() {
  Results().resultInt = TheCdMusic().track;
}

void CdCommand::CdIsPlaying() {
  Results().resultStatus = TheCdMusic().cd.IsPlaying();
}

void CdCommand::CdIsLooping() {
  Results().resultStatus = TheCdMusic().cd.IsLooping();
}

void CdCommand::CdIsFading() {
  Results().resultStatus = TheCdMusic().IsFading();
}

CdCommand& TheCdCommand() {
  static CdCommand command;
  return command;
}
