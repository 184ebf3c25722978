#include "platform/video/RecordingDevice.h"

namespace video {

RecordingDevice::RecordingDevice(uint32_t width, uint32_t height, Format backBufferFormat) {
  caps_ = DeviceCaps::OfGlDevice(/*maxTextureSide=*/4096);
  auto store = PixelStore::Create(backBufferFormat, width, height);
  if (!store) store = PixelStore::Create(backBufferFormat, 1, 1);
  SurfaceDesc desc{backBufferFormat, usage::kRenderTarget, Pool::kDefault, store->width(),
                   store->height()};
  SetBackBuffer(std::make_shared<VideoTexture>(desc, std::move(*store), /*lockable=*/true));
}

void RecordingDevice::ClearLog() {
  log_.clear();
  counts_.fill(0);
  draws_ = 0;
}

void RecordingDevice::FailCall(DeviceCall call, Result result, int times) {
  failures_[static_cast<size_t>(call)] = Failure{result, times};
}

void RecordingDevice::FailSamplerState(uint32_t type, Result result) {
  failingSamplerType_ = type;
  samplerFailure_ = result;
}

void RecordingDevice::SetLost(bool lost, bool resettable) {
  lost_ = lost;
  resettable_ = resettable;
}

Result RecordingDevice::Intercept(DeviceCall call, uint32_t a, uint32_t b, uint32_t c) {
  ++counts_[static_cast<size_t>(call)];
  log_.push_back(Record{call, a, b, c});
  Failure& failure = failures_[static_cast<size_t>(call)];
  if (failure.times != 0) {
    if (failure.times > 0) --failure.times;
    return failure.result;
  }
  if (call == DeviceCall::kSetSamplerState && b == failingSamplerType_ && Failed(samplerFailure_)) {
    return samplerFailure_;
  }
  if (lost_ && call == DeviceCall::kPresent) return kErrDeviceLost;
  if (lost_ && call == DeviceCall::kReset) {
    if (!resettable_) return kErrDeviceLost;
    lost_ = false;
  }
  return kOk;
}

Result RecordingDevice::DoClear(uint32_t argb) {
  const auto& target = renderTarget()->texture();
  const Viewport& vp = viewport();
  PixelStore& pixels = target->pixels();
  for (uint32_t y = vp.y; y < vp.y + vp.height; ++y) {
    for (uint32_t x = vp.x; x < vp.x + vp.width; ++x) pixels.WriteArgb(x, y, argb);
  }
  return kOk;
}

Result RecordingDevice::DoDraw(PrimitiveType type, uint32_t vertexCount, const void* vertices,
                               uint32_t stride, uint32_t indexCount, const uint16_t* indices) {
  ++draws_;
  if (drawObserver_) drawObserver_(Draw{type, vertexCount, vertices, stride, indexCount, indices});
  return kOk;
}

Result RecordingDevice::DoCreateTexture(const SurfaceDesc& desc,
                                        std::shared_ptr<VideoTexture>* out) {
  auto store = PixelStore::Create(desc.format, desc.width, desc.height);
  if (!store) return kErrOutOfVideoMemory;
  const bool lockable = desc.pool != Pool::kDefault || desc.usage == usage::kDynamic;
  *out = std::make_shared<VideoTexture>(desc, std::move(*store), lockable);
  return kOk;
}

}  // namespace video
