/*
 * Caches one device state across eight samplers or stages so that redundant device calls are
 * skipped. The public calls funnel into Send or Read, which both start with Prepare and then
 * compare the wanted value with the one recorded for that index. Invalidate has to be called when
 * the device state may have changed by another route.
 */
#include "pmx47/graphics/StageStateEntry.h"

#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/RsInOut.h"

StageStateEntry::StageStateEntry(bool sampler, const char* owner, const char* setText,
                                 const char* getText)
    : error(owner, {setText, getText}), sampler_(sampler), ownerName_(owner) {}

video::Result StageStateEntry::Set(uint32_t newValue, int32_t index) {
  value = newValue;
  Apply(index);
  // Prepare resets this to kOk, so a missing device or a bad index shows only in the error code.
  return lastResult;
}

bool StageStateEntry::Apply(int32_t index) {
  return Send(index, /*asFloat=*/false);
}
bool StageStateEntry::ApplyFloat(int32_t index) {
  return Send(index, /*asFloat=*/true);
}
bool StageStateEntry::Get(int32_t index) {
  return Read(index, /*asFloat=*/false);
}
bool StageStateEntry::GetFloat(int32_t index) {
  return Read(index, /*asFloat=*/true);
}

int32_t StageStateEntry::Prepare(int32_t index) {
  lastResult = video::kOk;
  error.SetCode(ErrorCode::kNone);
  if (device == nullptr || device->GetDevice() == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return -1;
  }
  if (index == -1) index = currentIndex;
  if (index < 0 || index >= kIndices) {
    error.SetCode(ErrorCode::kAreaCheckError);
    return -1;
  }
  return index;
}

bool StageStateEntry::Send(int32_t index, bool asFloat) {
  const int32_t i = Prepare(index);
  if (i < 0) return false;
  if (valid[i] && StateValuesEqual(applied[i], value, asFloat)) return true;
  video::VideoDevice* target = device->GetDevice();
  lastResult = sampler_ ? target->SetSamplerState(static_cast<uint32_t>(i), state, value)
                        : target->SetTextureStageState(static_cast<uint32_t>(i), state, value);
  // A failed call leaves the old record in place, so the next Send compares against the last value
  // that was accepted.
  if (video::Failed(lastResult)) {
    error.SetCode(kSetFailed);
    return false;
  }
  valid[i] = true;
  applied[i] = value;
  return true;
}

bool StageStateEntry::Read(int32_t index, bool asFloat) {
  const int32_t i = Prepare(index);
  if (i < 0) return false;
  // The device is skipped only when the record equals the wanted value. Otherwise the device's
  // answer replaces value, so a pending value that was not applied is lost.
  if (valid[i] && StateValuesEqual(applied[i], value, asFloat)) return true;
  video::VideoDevice* target = device->GetDevice();
  lastResult = sampler_ ? target->GetSamplerState(static_cast<uint32_t>(i), state, &value)
                        : target->GetTextureStageState(static_cast<uint32_t>(i), state, &value);
  if (video::Failed(lastResult)) {
    error.SetCode(kGetFailed);
    return false;
  }
  valid[i] = true;
  applied[i] = value;
  return true;
}

void StageStateEntry::Bind(DGraphics* owner, uint32_t stateType) {
  error.owner = ownerName_;
  device = owner;
  state = stateType;
  currentIndex = 0;
  Invalidate();
}

void StageStateEntry::Invalidate() {
  for (int32_t i = 0; i < kIndices; ++i) {
    applied[i] = 0;
    valid[i] = false;
  }
}
