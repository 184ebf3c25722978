#include "platform/video/GlDeviceStarter.h"

#include "platform/video/GlDevice.h"

namespace video {

GlDeviceStarter::GlDeviceStarter(uint32_t width, uint32_t height, Prepare prepare)
    : width_(width), height_(height) {
  worker_ = std::thread([this, prepare = std::move(prepare)] {
    std::string ignored;  // a failure shows when the engine makes the device itself
    std::unique_ptr<VideoDevice> device = GlDevice::Create(width_, height_, &ignored);
    if (device && prepare) device = prepare(std::move(device));
    if (device) device->DetachFromCurrentThread();
    device_ = std::move(device);
  });
}

GlDeviceStarter::~GlDeviceStarter() {
  if (worker_.joinable()) worker_.join();
}

std::unique_ptr<VideoDevice> GlDeviceStarter::Take(uint32_t width, uint32_t height) {
  if (worker_.joinable()) worker_.join();
  if (!device_ || width != width_ || height != height_ || !device_->AttachToCurrentThread()) {
    return nullptr;
  }
  return std::move(device_);
}

}  // namespace video
