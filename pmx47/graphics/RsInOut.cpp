/*
 * Sends one render state to the device or reads it back, skipping the device call when the cache
 * already has the answer. Sends and reads first go through Prepare, which clears the last result
 * and looks up the device, and then compare value with applied. Success makes the two equal and
 * marks the entry valid; Invalidate withdraws that, so the next call reaches the device. Bind must
 * come first, or calls fail with the null-pointer code.
 */
#include "pmx47/graphics/RsInOut.h"

#include <bit>

#include "pmx47/graphics/DGraphics.h"

// As floats, 0x00000000 and 0x80000000 are equal (0 and -0), while a NaN differs even from itself
// and so is sent every time.
bool StateValuesEqual(uint32_t a, uint32_t b, bool asFloat) {
  if (asFloat) return std::bit_cast<float>(a) == std::bit_cast<float>(b);
  return a == b;
}

RsInOut::RsInOut() : error("RsInOut", {"SetRenderState failed", "GetRenderState failed"}) {}

bool RsInOut::Set(uint32_t newValue) {
  value = newValue;
  return Apply();
}

bool RsInOut::Apply() {
  return Send(/*asFloat=*/false);
}
bool RsInOut::ApplyFloat() {
  return Send(/*asFloat=*/true);
}
bool RsInOut::Get() {
  return Read(/*asFloat=*/false);
}
bool RsInOut::GetFloat() {
  return Read(/*asFloat=*/true);
}

video::VideoDevice* RsInOut::Prepare() {
  lastResult = video::kOk;
  error.SetCode(ErrorCode::kNone);
  video::VideoDevice* target = device ? device->GetDevice() : nullptr;
  if (target == nullptr) error.SetCode(ErrorCode::kPointerNull);
  return target;
}

bool RsInOut::Send(bool asFloat) {
  video::VideoDevice* target = Prepare();
  if (target == nullptr) return false;
  if (valid && StateValuesEqual(applied, value, asFloat)) return true;
  lastResult = target->SetRenderState(state, value);
  // A failure leaves applied and valid as they were, so the next Apply tries the same value again.
  if (video::Failed(lastResult)) {
    error.SetCode(kSetFailed);
    return false;
  }
  valid = true;
  applied = value;
  return true;
}

bool RsInOut::Read(bool asFloat) {
  video::VideoDevice* target = Prepare();
  if (target == nullptr) return false;
  // A value set but not sent differs from applied, so the read goes ahead and replaces it with the
  // device's.
  if (valid && StateValuesEqual(applied, value, asFloat)) return true;
  lastResult = target->GetRenderState(state, &value);
  if (video::Failed(lastResult)) {
    error.SetCode(kGetFailed);
    return false;
  }
  valid = true;
  applied = value;
  return true;
}

void RsInOut::Bind(DGraphics* owner, uint32_t renderState) {
  error.owner = "RsInOut";
  device = owner;
  state = renderState;
  Invalidate();
}

void RsInOut::Invalidate() {
  value = 0;
  valid = false;
}
