/*
 * Runs the streamed music statements on two slots reached through current_ and other_. Execute
 * looks up the handler in a table, and the handler reads its arguments, drives the slots and
 * leaves query answers in the current state record. Playing statements work on current_; a
 * cross-fade loads into other_ and then swaps the pointers, so current_ names the newest piece.
 * bgmEnabled_ gates playback but not loading, so a piece opened while it is off is ready to play
 * later.
 */
#include "engine/media/StreamSoundCommand.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "engine/media/MediaMessages.h"
#include "engine/media/MediaServices.h"
#include "engine/media/SoundProblems.h"
#include "engine/script/RuntimeError.h"
#include "engine/script/Script.h"
#include "engine/script/ScriptMessageBoxHost.h"
#include "engine/script/ScriptRuntime.h"
#include "pmx47/sound/VolumeLevels.h"

namespace {

StateRecord& Results() {
  return Runtime().stateStack.current;
}

}  // namespace

const StreamSoundCommand::HandlerTable& StreamSoundCommand::Handlers() {
  static constexpr auto kTable = [] {
    HandlerTable table(spt::CommandClass::StreamSound);
// Each entry of the included list becomes one Bind call. The table is built at compile time, so an
// entry that names a missing handler does not compile.
#define KVR_STATEMENT(opcode, name, handler, ...) table.Bind<&StreamSoundCommand::handler>(opcode);
#include "engine/script/statements/Stream.def"
#undef KVR_STATEMENT
    return table;
  }();
  return kTable;
}

ExecuteResult StreamSoundCommand::Execute(Script& s) {
  return Handlers().Run(*this, s);
}

void StreamSoundCommand::PlayAsFlagged(StreamSoundSlot& slot) {
  if (slot.loop) {
    slot.PlayLoop();
  } else {
    slot.Play();
  }
}

void StreamSoundCommand::SetBgmEnabled(bool on) {
  bgmEnabled_ = on;
  if (on) {
    current_->PlayLoop();
  } else {
    current_->Stop(/*abortFade=*/true);
  }
}

void StreamSoundCommand::StopAll() {
  // Both fades end before any stream is released, so no fade tick is left to touch a buffer that
  // Close frees.
  for (StreamSoundSlot& slot : slots_) slot.Stop(/*abortFade=*/true);
  for (StreamSoundSlot& slot : slots_) slot.Close();
}

void StreamSoundCommand::Reset() {
  StopAll();
  for (StreamSoundSlot& slot : slots_) slot.autoplay = slot.loop = true;
  current_ = &slots_[0];
  other_ = &slots_[1];
  bgmEnabled_ = true;
  loadErrorBoxesEnabled = true;
}

void StreamSoundCommand::ReportFadeLoadFailure(const std::string& name) {
  PrintSoundLoadProblem(GameSystem::DataKind::kStreams, name);
  if (!ReportRuntimeErrorText(MediaTextWith(MediaMessage::FileLoadFailed, name))) FatalExit();
}

void StreamSoundCommand::StreamOpen() {
  const std::string name = script->FormatString(0);
  current_->Stop(/*abortFade=*/true);
  current_->Close();
  current_->name = name;
  if (current_->Open(name)) {
    current_->ApplyVolume(TheVolumeLevels().bgm);
    // With autoplay or Bgm off the stream stays loaded at the Bgm level, and a later StreamPlay
    // can start it.
    if (current_->autoplay && bgmEnabled_) PlayAsFlagged(*current_);
    return;
  }
  PrintSoundLoadProblem(GameSystem::DataKind::kStreams, name);
  if (!loadErrorBoxesEnabled) return;
  if (!ReportRuntimeErrorText(MediaTextWith(MediaMessage::FileLoadFailed, name))) FatalExit();
  const int answer = Runtime().boxes->ShowMessageBox(MediaText(MediaMessage::SilenceQuestion),
                                                     MediaText(MediaMessage::QuestionCaption),
                                                     box::kYesNo | box::kIconInformation);
  // After a yes, a failed open still prints its problem but shows no error box and asks nothing.
  if (answer == box::kIdYes) loadErrorBoxesEnabled = false;
}

void StreamSoundCommand::StreamPlay() {
  current_->Stop(/*abortFade=*/true);
  current_->ApplyVolume(TheVolumeLevels().bgm);
  // The flag is stored even while Bgm is off, when nothing is started.
  current_->loop = GetBoolArg(0);
  if (bgmEnabled_) PlayAsFlagged(*current_);
}

void StreamSoundCommand::StreamStopAll() {
  // Both slots are stopped because a cross-fade may still be fading the older piece out in the
  // other one.
  for (StreamSoundSlot& slot : slots_) {
    slot.Stop(/*abortFade=*/true);
    slot.ApplyVolume(TheVolumeLevels().bgm);
  }
}

void StreamSoundCommand::StreamOpenFadeIn() {
  // Checked before anything is stopped, so a refused fade leaves the current piece as it was.
  if (!MayStartFade(AnyFading())) return;
  current_->Stop(/*abortFade=*/true);
  current_->Close();
  const std::string name = script->FormatString(1);
  current_->name = name;
  if (!current_->Open(name)) {
    ReportFadeLoadFailure(name);
    return;
  }
  if (!bgmEnabled_) {
    current_->ApplyVolume(TheVolumeLevels().bgm);
    return;
  }
  // Silenced before playback starts; otherwise the piece would sound at its earlier level until
  // the first fade tick.
  current_->ApplyVolume(0);
  PlayAsFlagged(*current_);
  current_->FadeIn(GetIntArg(0));
}

void StreamSoundCommand::StreamFadeOut() {
  if (!MayStartFade(AnyFading())) return;
  if (!bgmEnabled_ || !current_->IsPlaying()) return;
  // FadeOut counts down from the Bgm level, so the stream is put there first to avoid a jump.
  current_->ApplyVolume(TheVolumeLevels().bgm);
  current_->FadeOut(GetIntArg(0));
}

void StreamSoundCommand::StreamCrossFade() {
  if (!MayStartFade(AnyFading())) return;
  const std::string name = script->FormatString(1);
  // The current piece plays on while the next one opens in the other slot.
  other_->name = name;
  // Open also releases the piece that an earlier cross-fade left here, which its fade-out stopped
  // but did not free. If the load fails, the current piece plays on.
  if (!other_->Open(name)) {
    ReportFadeLoadFailure(name);
    return;
  }
  other_->name = name;
  if (!bgmEnabled_) {
    current_->Stop(/*abortFade=*/true);
    current_->Close();
    std::swap(current_, other_);
    current_->ApplyVolume(TheVolumeLevels().bgm);
    return;
  }
  other_->ApplyVolume(0);
  PlayAsFlagged(*other_);
  // If slot 0 was playing, current_ is now slot 1 with the new piece and other_ is slot 0. The
  // fades below rely on this, and both take the same duration, argument 0.
  std::swap(current_, other_);
  other_->FadeOut(GetIntArg(0));
  current_->FadeIn(GetIntArg(0));
}

void StreamSoundCommand::StreamSetFlags() {
  for (StreamSoundSlot& slot : slots_) {
    slot.autoplay = GetBoolArg(0);
    slot.loop = GetBoolArg(1);
  }
}

void StreamSoundCommand::StreamSetEnabled() {
  bgmEnabled_ = GetBoolArg(0);
  // Switching on only sets the flag here; unlike SetBgmEnabled, it does not restart the music.
  if (!bgmEnabled_) current_->Stop(/*abortFade=*/true);
}

void StreamSoundCommand::StreamIsEnabled() {
  Results().resultStatus = bgmEnabled_;
}

void StreamSoundCommand::StreamGetName() {
  Results().resultString = current_->name;
}

void StreamSoundCommand::StreamIsPlaying() {
  Results().resultStatus = current_->IsPlaying();
}

void StreamSoundCommand::StreamIsLooping() {
  Results().resultStatus = current_->IsLooping();
}

void StreamSoundCommand::StreamIsFading() {
  Results().resultStatus = AnyFading();
}

StreamSoundCommand& TheStreamSoundCommand() {
  static StreamSoundCommand command;
  return command;
}
