/*
 * Locks, unlocks and describes a 16-bit index buffer through shared device-buffer helpers, and
 * writes triangles into it through the data pointer. SetTriangle refuses to write until a buffer
 * exists and the locked flag is set.
 */
#include "pmx47/graphics/IndexBuffer.h"

#include "pmx47/graphics/DeviceBufferOps.h"

using device_buffer::DescribeBuffer;
using device_buffer::LockBuffer;
using device_buffer::UnlockBuffer;

bool IndexBuffer::Lock() {
  return LockBuffer(*this, &data);
}
bool IndexBuffer::Unlock() {
  return UnlockBuffer(*this);
}
bool IndexBuffer::GetDesc() {
  return DescribeBuffer(*this);
}

void IndexBuffer::Release() {
  buffer.reset();
  data = nullptr;
  locked = false;
}

bool IndexBuffer::SetTriangle(uint32_t index, uint16_t a, uint16_t b, uint16_t c) {
  error.SetCode(ErrorCode::kNone);
  if (buffer == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  if (!locked) {
    error.SetCode(ErrorCode::kUnlockAlready);
    return false;
  }
  // The index counts single indices, not triangles. Widening to 64 bits keeps 0xFFFFFFFF + 3 from
  // wrapping to 2 and passing the check.
  if (static_cast<uint64_t>(index) + 3 > count) {
    error.SetCode(ErrorCode::kAreaCheckError);
    return false;
  }
  data[index] = a;
  data[index + 1] = b;
  data[index + 2] = c;
  return true;
}
