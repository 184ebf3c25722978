#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "engine/media/StreamSoundSlot.h"
#include "engine/script/Command.h"
#include "engine/script/StatementHandlers.h"

// Command class 3: streamed music (statements 0x300 to 0x30C) in two slots, so that one piece
// can fade out while the next fades in (a cross-fade swaps the slots' roles), with the Bgm
// switch that the settings sheet also uses.
class StreamSoundCommand final : public Command {
 public:
  ExecuteResult Execute(Script& s) override;

  // True restarts the current slot looped whatever its loop flag; false stops it, ending its
  // fade.
  void SetBgmEnabled(bool on);
  bool IsBgmEnabled() const { return bgmEnabled_; }
  // Stops both slots (ending their fades) and closes them (shutdown).
  void StopAll();
  // Back to the start: slots closed, flags set, slot 0 current, Bgm on, boxes shown.
  void Reset();
  StreamSoundSlot& Current() { return *current_; }
  StreamSoundSlot& Other() { return *other_; }

  // Load-error boxes of the open statement; the player may silence them for the rest of the run.
  bool loadErrorBoxesEnabled = true;

 private:
  using HandlerTable = StatementHandlers<StreamSoundCommand>;
  static const HandlerTable& Handlers();

  bool AnyFading() const { return slots_[0].IsFading() || slots_[1].IsFading(); }
  // Plays a slot as its loop flag says.
  static void PlayAsFlagged(StreamSoundSlot& slot);
  // The load-failure report of the fading statements (no silencing).
  void ReportFadeLoadFailure(const std::string& name);

  void StreamOpen();
  void StreamPlay();
  void StreamStopAll();
  void StreamOpenFadeIn();
  void StreamFadeOut();
  void StreamCrossFade();
  void StreamSetFlags();
  void StreamSetEnabled();
  void StreamIsEnabled();
  void StreamGetName();
  void StreamIsPlaying();
  void StreamIsLooping();
  void StreamIsFading();

  std::array<StreamSoundSlot, 2> slots_;
  StreamSoundSlot* current_ = &slots_[0];
  StreamSoundSlot* other_ = &slots_[1];
  std::atomic<bool> bgmEnabled_{true};
};

StreamSoundCommand& TheStreamSoundCommand();
