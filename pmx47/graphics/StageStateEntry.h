#pragma once

#include <cstdint>

#include "platform/video/VideoTypes.h"
#include "pmx47/base/ClassError.h"

class DGraphics;

// One sampler or texture-stage state of the device's cache: one wanted value shared by the
// eight samplers or stages, and per index the value last sent. SsInOut and TssInOut are the two
// kinds. Script thread (window thread during a reset).
class StageStateEntry {
 public:
  enum Code : int32_t { kSetFailed = 23, kGetFailed = 24 };
  static constexpr int32_t kIndices = 8;

  // Stores the value and applies it at the index (-1: the current index); returns the result of
  // the device call (0 when nothing was sent).
  video::Result Set(uint32_t newValue, int32_t index = -1);
  bool Apply(int32_t index);
  bool ApplyFloat(int32_t index);
  bool Get(int32_t index);
  bool GetFloat(int32_t index);
  void Bind(DGraphics* owner, uint32_t stateType);
  void Invalidate();

  uint32_t value = 0;
  uint32_t applied[kIndices] = {};
  bool valid[kIndices] = {};
  DGraphics* device = nullptr;
  uint32_t state = 0;
  int32_t currentIndex = 0;
  video::Result lastResult = video::kOk;
  ClassError error;

 protected:
  StageStateEntry(bool sampler, const char* owner, const char* setText, const char* getText);

 private:
  // Shared steps of Apply and Get: clears the result, checks device and index; -1 on failure.
  int32_t Prepare(int32_t index);
  bool Send(int32_t index, bool asFloat);
  bool Read(int32_t index, bool asFloat);

  bool sampler_;
  const char* ownerName_;
};

class SsInOut : public StageStateEntry {
 public:
  SsInOut()
      : StageStateEntry(/*sampler=*/true, "SsInOut", "SetSamplerState failed",
                        "GetSamplerState failed") {}
};

class TssInOut : public StageStateEntry {
 public:
  TssInOut()
      : StageStateEntry(/*sampler=*/false, "TssInOut", "SetTextureStageState failed",
                        "GetTextureStageState failed") {}
};
