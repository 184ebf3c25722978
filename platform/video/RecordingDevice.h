#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/video/VideoDevice.h"

namespace video {

// A device that keeps everything in memory and draws nothing: clears fill the render target's
// pixels, copies and locks work on real pixels, draws are only counted. Tests use it to see the
// calls that reach the device, and to inject device loss and failing calls.
class RecordingDevice : public VideoDevice {
 public:
  struct Record {
    DeviceCall call;
    uint32_t a, b, c;
    bool operator==(const Record&) const = default;
  };

  RecordingDevice(uint32_t width, uint32_t height, Format backBufferFormat = Format::kX8R8G8B8);

  DeviceCaps Caps() const override { return caps_; }
  uint64_t AvailableTextureMemory() const override { return 256ull << 20; }
  void SetCaps(const DeviceCaps& caps) { caps_ = caps; }

  // Calls made so far (those refused by an injected failure included).
  int Count(DeviceCall call) const { return counts_[static_cast<size_t>(call)]; }
  const std::vector<Record>& log() const { return log_; }
  void ClearLog();
  // Number of draws that reached the backend.
  int draws() const { return draws_; }
  // What a draw that reached the backend handed over: the vertices (as many as the indices
  // address) and the indices, if any.
  struct Draw {
    PrimitiveType type;
    uint32_t vertexCount;
    const void* vertices;
    uint32_t stride;
    uint32_t indexCount;
    const uint16_t* indices;
  };
  // Called with every draw that reaches the backend (null: none).
  void SetDrawObserver(std::function<void(const Draw&)> observer) {
    drawObserver_ = std::move(observer);
  }

  // The next `times` calls of this kind fail with the result (times < 0: every call).
  void FailCall(DeviceCall call, Result result, int times = -1);
  // Fails SetSamplerState of one state type only (for filters the device refuses).
  void FailSamplerState(uint32_t type, Result result);
  // A lost device refuses Present with kErrDeviceLost and Reset with kErrDeviceLost while the
  // device cannot be reset yet.
  void SetLost(bool lost, bool resettable = true);
  bool lost() const { return lost_; }
  // Like the device it stands in for, a reset loses default-pool contents unless told otherwise.
  bool KeepsResourcesOnReset() const override { return keepsResources_; }
  void SetKeepsResourcesOnReset(bool keeps) { keepsResources_ = keeps; }

 protected:
  Result Intercept(DeviceCall call, uint32_t a, uint32_t b, uint32_t c) override;
  Result DoClear(uint32_t argb) override;
  Result DoDraw(PrimitiveType type, uint32_t vertexCount, const void* vertices, uint32_t stride,
                uint32_t indexCount, const uint16_t* indices) override;
  Result DoCreateTexture(const SurfaceDesc& desc, std::shared_ptr<VideoTexture>* out) override;

 private:
  struct Failure {
    Result result = kOk;
    int times = 0;
  };

  DeviceCaps caps_;
  std::array<int, static_cast<size_t>(DeviceCall::kCount)> counts_{};
  std::array<Failure, static_cast<size_t>(DeviceCall::kCount)> failures_{};
  std::vector<Record> log_;
  uint32_t failingSamplerType_ = 0;
  Result samplerFailure_ = kOk;
  bool lost_ = false;
  bool resettable_ = true;
  bool keepsResources_ = false;
  int draws_ = 0;
  std::function<void(const Draw&)> drawObserver_;
};

}  // namespace video
