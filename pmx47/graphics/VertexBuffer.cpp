#include "pmx47/graphics/VertexBuffer.h"

#include "pmx47/graphics/DeviceBufferOps.h"

using device_buffer::DescribeBuffer;
using device_buffer::LockBuffer;
using device_buffer::UnlockBuffer;

bool VertexBuffer::Lock() {
  return LockBuffer(*this, &data);
}

bool VertexBuffer::Unlock() {
  if (!UnlockBuffer(*this)) return false;
  data = nullptr;
  return true;
}

bool VertexBuffer::GetDesc() {
  return DescribeBuffer(*this);
}

void VertexBuffer::Release() {
  buffer.reset();
  data = nullptr;
  locked = false;
}
