#pragma once

#include <cstdint>
#include <memory>

#include "platform/video/VideoBuffer.h"
#include "pmx47/base/Error.h"

// A vertex buffer in memory.
class VertexBuffer {
 public:
  VertexBuffer() : error("VertexBuffer") {}
  bool Lock();
  bool Unlock();
  bool GetDesc();
  void Release();

  bool locked = false;
  uint32_t count = 0, stride = 0, fvf = 0;
  std::shared_ptr<video::VideoBuffer> buffer;
  void* data = nullptr;
  uint32_t length = 0;  // the description: bytes
  video::Result lastResult = video::kOk;
  Error error;
};
