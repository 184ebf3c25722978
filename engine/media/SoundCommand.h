#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "engine/script/Command.h"
#include "engine/script/StatementHandlers.h"

class SoundObject;

// Command class 2: sound effects and voices in Sound elements (statements 0x200 to 0x216). Every
// statement but the two about the switch takes the Sound element of argument 0 as its sound;
// without one (or without a loaded buffer) a statement does nothing. The class also holds the
// global switch of sound effects and the loops that the settings sheet uses.
class SoundCommand final : public Command {
 public:
  ExecuteResult Execute(Script& s) override;

  static bool IsSoundEnabled();
  // Off also stops every sound of the running program.
  static void SetSoundEnabled(bool on);
  // Re-applies the levels to every sound (after the Se or Voice level changed).
  static void ApplySoundVolumeToAll();

  // Load-error boxes of this class; the player may silence them for the rest of the run.
  bool loadErrorBoxesEnabled = true;

 private:
  using HandlerTable = StatementHandlers<SoundCommand>;
  static const HandlerTable& Handlers();
  template <auto H>
  static constexpr HandlerTable::Handler Bound();
  template <void (SoundCommand::*H)(SoundObject&)>
  static void WithSound(SoundCommand& c);

  // Loads a named file into the sound after a full reset; true when it loaded.
  [[nodiscard]] bool LoadInto(SoundObject& sound, const std::string& name);
  void ReportLoadFailure(const std::string& name);
  // Resets elements of the sound's variable from its index up to end - 1 (end 0: the last).
  void ResetRange(bool release);

  void SoundLoad(SoundObject& sound);
  void SoundLoadList(SoundObject& sound);
  void SoundRelease(SoundObject& sound);
  void SoundReleaseRange();
  void SoundPlay(SoundObject& sound);
  void SoundStop(SoundObject& sound);
  void SoundWaitEnd(SoundObject& sound);
  void SoundLoadFadeIn(SoundObject& sound);
  void SoundFadeOut(SoundObject& sound);
  void SoundSetFlags(SoundObject& sound);
  void SoundSetEnabled();
  void SoundIsEnabled();
  void SoundGetName(SoundObject& sound);
  void SoundIsPlaying(SoundObject& sound);
  void SoundIsLooping(SoundObject& sound);
  void SoundIsFading(SoundObject& sound);
  void SoundIsEmpty(SoundObject& sound);
  void SoundSetLevel(SoundObject& sound);
  void SoundGetLevel(SoundObject& sound);
  void SoundMeter(SoundObject& sound);
  void SoundSetCategory(SoundObject& sound);
  void SoundGetCategory(SoundObject& sound);
  void SoundStopRange();

  SoundObject* currentSound_ = nullptr;
};

// The sum (mode 0) or mean (mode 1) of the magnitudes of `samples` frames of the sound at its
// play cursor; 0 when it does not play. 8-bit samples count from their middle value.
int32_t MeterSound(SoundObject& sound, int32_t samples, int32_t mode);

SoundCommand& TheSoundCommand();
