#pragma once

#include <atomic>
#include <cstdint>

#include "engine/script/Command.h"
#include "engine/script/StatementHandlers.h"

class MixerControl;

// Command class 18: the six volume levels (statements 0x1200 to 0x120D). Master, Wave and Cd go
// to the system mixer unless the engine option turns it off; Bgm, Se and Voice are applied to
// the current music, every sound and the message voices.
class MixerCommand final : public Command {
 public:
  ExecuteResult Execute(Script& s) override;

  // Each level applied where it belongs (the settings sheet uses them too).
  static void ApplyBgm(int32_t level);
  static void ApplySe(int32_t level);
  static void ApplyVoice(int32_t level);

 private:
  using HandlerTable = StatementHandlers<MixerCommand>;
  static const HandlerTable& Handlers();

  int32_t LevelArg(size_t i) const { return GetIntArgInRange(i, 128, 0); }
  // Unless the mixer is off: stores the level and sets the control.
  static void SetSystemLevel(std::atomic<int32_t>& stored, MixerControl& control, int32_t level);
  // Unless the mixer is off: reads the control into the stored level when it answers.
  static int32_t ReadSystemLevel(std::atomic<int32_t>& stored, const MixerControl& control);

  void MixerSetMaster();
  void MixerSetWave();
  void MixerSetBgm();
  void MixerSetCd();
  void MixerSetSe();
  void MixerSetVoice();
  void MixerSetAll();
  void MixerGetMaster();
  void MixerGetWave();
  void MixerGetBgm();
  void MixerGetCd();
  void MixerGetSe();
  void MixerGetVoice();
  void MixerGetAll();
};

MixerCommand& TheMixerCommand();
