#pragma once

#include <cstdint>
#include <vector>

#include "platform/video/VideoTypes.h"

namespace video {

// A vertex or 16-bit index buffer kept in memory.
class VideoBuffer {
 public:
  VideoBuffer(uint32_t length, uint32_t fvf, Format format)
      : bytes_(length), fvf_(fvf), format_(format) {}

  uint32_t length() const { return static_cast<uint32_t>(bytes_.size()); }
  uint32_t fvf() const { return fvf_; }
  Format format() const { return format_; }
  bool IsLocked() const { return locked_; }

  Result Lock(void** out) {
    if (out == nullptr || locked_) return kErrInvalidCall;
    locked_ = true;
    *out = bytes_.data();
    return kOk;
  }
  Result Unlock() {
    if (!locked_) return kErrInvalidCall;
    locked_ = false;
    return kOk;
  }

 private:
  std::vector<uint8_t> bytes_;
  uint32_t fvf_ = 0;
  Format format_ = Format::kUnknown;
  bool locked_ = false;
};

}  // namespace video
