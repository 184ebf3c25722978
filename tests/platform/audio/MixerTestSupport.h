/*
 * Sets up mixer tests: it makes a device that can create buffers, fills 16-bit buffers with given
 * samples, and pulls mixed sound out of the device into a vector. A test takes the device first,
 * makes buffers or voices on it, and then renders, which calls the device directly with no audio
 * output between.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/audio/MixerBuffer.h"
#include "platform/audio/MixerDevice.h"

namespace audio::testing {

inline constexpr uint32_t kRate = 44100;
inline constexpr uint32_t kAllControls = kCtrlVolume | kCtrlPan | kCtrlFrequency | kLocSoftware;

// A device ready to make buffers, mixing at 44100 Hz.
inline std::unique_ptr<MixerDevice> ReadyDevice() {
  auto device = std::make_unique<MixerDevice>();
  device->SetCooperativeLevel(2);
  device->CreatePrimaryBuffer(kPrimaryBuffer | kLocSoftware);
  device->SetPrimaryFormat(PcmFormat::Pcm(kRate, 16, 2));
  return device;
}

// A buffer holding `samples` (16-bit, interleaved when stereo).
inline std::shared_ptr<MixerBuffer> Buffer16(MixerDevice& device, uint32_t rate, uint16_t channels,
                                             const std::vector<int16_t>& samples,
                                             uint32_t flags = kAllControls) {
  std::shared_ptr<MixerBuffer> buffer;
  const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
  if (device.CreateBuffer(flags, PcmFormat::Pcm(rate, 16, channels), bytes, &buffer) != kOk) {
    return nullptr;
  }
  void* a = nullptr;
  void* b = nullptr;
  uint32_t na = 0, nb = 0;
  // The lock covers the whole buffer from offset 0, and the copy relies on the first part holding
  // all the samples; the second part is handed back unfilled.
  buffer->Lock(0, bytes, &a, &na, &b, &nb);
  std::memcpy(a, samples.data(), na);
  buffer->Unlock(a, na, b, nb);
  return buffer;
}

inline std::vector<int16_t> Render(MixerDevice& device, size_t frames) {
  // The primary format is stereo, so frame n starts at index 2 * n.
  std::vector<int16_t> out(frames * 2);
  device.Render(out.data(), frames);
  return out;
}

}  // namespace audio::testing
