/*
 * Passes a device's frames to the window's presenter, either as a finished picture or by letting
 * the device fill the presenter's buffer, and reads the newest one back in the device's form.
 * Pixels are only reinterpreted in both directions, so no channel is reordered.
 */
#include "engine/shell/PresenterSink.h"

#include <cstdint>

#include "platform/ui/FramePresenter.h"

// The device's bytes B, G, R, A are, read as little-endian 32-bit words, the presenter's
// 0xAARRGGBB pixels.
void PresenterSink::OnFrame(const video::Frame& frame) {
  if (frame.pixels == nullptr || frame.pitch <= 0) return;
  presenter_.Present(reinterpret_cast<const uint32_t*>(frame.pixels),
                     static_cast<int32_t>(frame.width), static_cast<int32_t>(frame.height),
                     frame.pitch);
}

bool PresenterSink::TakeFrame(uint32_t width, uint32_t height,
                              const std::function<bool(uint8_t* pixels, int32_t pitch)>& fill) {
  (void)presenter_.PresentFilled(static_cast<int32_t>(width), static_cast<int32_t>(height),
                                 [&](uint32_t* pixels, int32_t strideBytes) {
                                   return fill(reinterpret_cast<uint8_t*>(pixels), strideBytes);
                                 });
  // The answer is true whatever fill or the presenter returned.
  return true;
}

bool PresenterSink::ReadLastFrame(const std::function<void(const video::Frame&)>& read) const {
  const kvr::ui::Frame newest = presenter_.Newest();
  if (newest.pixels.empty()) return false;
  video::Frame frame;
  frame.width = static_cast<uint32_t>(newest.width);
  frame.height = static_cast<uint32_t>(newest.height);
  frame.pitch = newest.width * 4;
  // Points into the local newest, so read must not keep the pointer after it returns.
  frame.pixels = reinterpret_cast<const uint8_t*>(newest.pixels.data());
  // The index is one below the presenter's number: 1 gives 0, and 0 stays 0.
  frame.index = newest.number > 0 ? newest.number - 1 : 0;
  read(frame);
  return true;
}

bool PresenterSink::PresentAgain() {
  return presenter_.PresentAgain();
}
