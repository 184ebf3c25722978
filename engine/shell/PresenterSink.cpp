#include "engine/shell/PresenterSink.h"

#include "platform/ui/FramePresenter.h"

// The device's bytes B, G, R, A are, read as little-endian 32-bit words, the presenter's
// 0xAARRGGBB pixels.
void PresenterSink::OnFrame(const video::Frame& frame) {
  if (frame.pixels == nullptr || frame.pitch <= 0) return;
  presenter_.Present(reinterpret_cast<const uint32_t*>(frame.pixels),
                     static_cast<int32_t>(frame.width), static_cast<int32_t>(frame.height),
                     frame.pitch);
}
