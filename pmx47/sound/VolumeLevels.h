#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// The engine's six volume levels, 0..127 each: Master, Wave and Cd go to the system mixer; Bgm,
// Se and Voice are applied to the sound buffers of music, sound effects and voices. Read by the
// fade timers and written by the script and window threads, so each level is atomic.
class VolumeLevels {
 public:
  // The scripts' order of the six levels (the set-all and get-all statements).
  enum ScriptOrder { kMasterSlot, kWaveSlot, kBgmSlot, kCdSlot, kSeSlot, kVoiceSlot, kSlotCount };

  std::atomic<int32_t> master{0};
  std::atomic<int32_t> wave{0};
  std::atomic<int32_t> cd{0};
  std::atomic<int32_t> bgm{127};
  std::atomic<int32_t> se{127};
  std::atomic<int32_t> voice{127};

  // The levels in script order.
  std::array<std::atomic<int32_t>*, kSlotCount> InScriptOrder() {
    return {&master, &wave, &bgm, &cd, &se, &voice};
  }
  // Start-up values: the system levels 0, the engine levels 127.
  void SetStartupValues() {
    master = 0;
    wave = 0;
    cd = 0;
    bgm = 127;
    se = 127;
    voice = 127;
  }
};

// The one set of levels of the engine.
VolumeLevels& TheVolumeLevels();
