/*
 * Locks, unlocks and measures any buffer type that has the fields buffer, locked, error,
 * lastResult and length. Each function clears the error code and rejects a null buffer before it
 * turns to the video buffer. The locked flag ties the calls together: a second lock, or an unlock
 * without a lock, fails before the video buffer is asked.
 */
#pragma once

// Lock, unlock and description steps shared by VertexBuffer and IndexBuffer.

#include "platform/video/VideoBuffer.h"
#include "pmx47/base/Error.h"

namespace device_buffer {

// Shared steps of the two buffers' Lock and Unlock.
template <typename Buffer, typename Data>
bool LockBuffer(Buffer& b, Data** data) {
  b.error.SetCode(ErrorCode::kNone);
  if (b.buffer == nullptr) {
    b.error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  if (b.locked) {
    b.error.SetCode(ErrorCode::kLockAlready);
    return false;
  }
  void* bytes = nullptr;
  b.lastResult = b.buffer->Lock(&bytes);
  if (video::Failed(b.lastResult)) {
    b.error.SetCode(ErrorCode::kLockFailed);
    return false;
  }
  *data = static_cast<Data*>(bytes);
  b.locked = true;
  return true;
}

template <typename Buffer>
bool UnlockBuffer(Buffer& b) {
  b.error.SetCode(ErrorCode::kNone);
  if (b.buffer == nullptr) {
    b.error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  if (!b.locked) {
    b.error.SetCode(ErrorCode::kUnlockAlready);
    return false;
  }
  b.lastResult = b.buffer->Unlock();
  if (video::Failed(b.lastResult)) {
    b.error.SetCode(ErrorCode::kUnlockFailed);
    return false;
  }
  // Cleared only after a successful unlock, so the buffer still counts as locked after a failed
  // one and the call can be repeated.
  b.locked = false;
  return true;
}

template <typename Buffer>
bool DescribeBuffer(Buffer& b) {
  b.error.SetCode(ErrorCode::kNone);
  if (b.buffer == nullptr) {
    b.error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  b.length = b.buffer->length();
  return true;
}

}  // namespace device_buffer
