/*
 * Holds a shared 16-bit index buffer with its lock state, the pointer written through while locked
 * and the last error; count is in indices and bounds SetTriangle.
 */
#pragma once

#include <cstdint>
#include <memory>

#include "platform/video/VideoBuffer.h"
#include "pmx47/base/Error.h"

// A 16-bit index buffer in memory.
class IndexBuffer {
 public:
  IndexBuffer() : error("IndexBuffer") {}
  bool Lock();
  bool Unlock();
  bool GetDesc();
  void Release();
  bool SetTriangle(uint32_t index, uint16_t a, uint16_t b, uint16_t c);

  bool locked = false;
  uint32_t count = 0;
  std::shared_ptr<video::VideoBuffer> buffer;
  uint16_t* data = nullptr;
  uint32_t length = 0;
  video::Result lastResult = video::kOk;
  Error error;
};
