#pragma once

#include <cstdint>

#include "platform/video/VideoTypes.h"

namespace video {
class VideoDevice;
}
#include "pmx47/base/ClassError.h"

class DGraphics;

// One render state of the device's cache: the value wanted and the value last sent, so that a
// value reaches the device only when it changes. Script thread (window thread during a reset).
class RsInOut {
 public:
  enum Code : int32_t { kSetFailed = 23, kGetFailed = 24 };

  RsInOut();

  bool Set(uint32_t newValue);
  // Sends the value unless the device already has it; the float form compares as floats.
  bool Apply();
  bool ApplyFloat();
  // Reads the device's value unless the entry already knows it.
  bool Get();
  bool GetFloat();
  void Bind(DGraphics* owner, uint32_t renderState);
  void Invalidate();

  uint32_t value = 0;
  uint32_t applied = 0;
  bool valid = false;
  DGraphics* device = nullptr;
  uint32_t state = 0;
  video::Result lastResult = video::kOk;
  ClassError error;

 private:
  // Clears the result and code; the device, or null (code 1).
  video::VideoDevice* Prepare();
  bool Send(bool asFloat);
  bool Read(bool asFloat);
};

// True when the two words, taken as floats or as integers, are equal.
bool StateValuesEqual(uint32_t a, uint32_t b, bool asFloat);
