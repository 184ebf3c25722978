#include "platform/video/GlDeviceStarter.h"

#include "platform/video/GlDevice.h"

namespace video {

GlDeviceStarter::GlDeviceStarter(uint32_t width, uint32_t height) : width_(width), height_(height) {
  worker_ = std::thread([this] {
    std::string ignored;  // a failure shows when the engine makes the device itself
    device_ = GlDevice::Create(width_, height_, &ignored);
    if (device_) device_->DetachFromCurrentThread();
  });
}

GlDeviceStarter::~GlDeviceStarter() {
  if (worker_.joinable()) worker_.join();
}

std::unique_ptr<GlDevice> GlDeviceStarter::Take(uint32_t width, uint32_t height) {
  if (worker_.joinable()) worker_.join();
  if (!device_ || width != width_ || height != height_ || !device_->AttachToCurrentThread()) {
    return nullptr;
  }
  return std::move(device_);
}

}  // namespace video
