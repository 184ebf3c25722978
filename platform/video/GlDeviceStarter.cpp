#include "platform/video/GlDeviceStarter.h"

#include "platform/video/GlDevice.h"

namespace video {

GlDeviceStarter::GlDeviceStarter(uint32_t width, uint32_t height, Prepare prepare, Prepare rehearse)
    : width_(width), height_(height) {
  worker_ = std::thread([this, prepare = std::move(prepare), rehearse = std::move(rehearse)] {
    Work(prepare, rehearse);
  });
}

void GlDeviceStarter::Work(const Prepare& prepare, const Prepare& rehearse) {
  std::string ignored;  // a failure shows when the engine makes the device itself
  std::unique_ptr<GlDevice> made = GlDevice::Create(width_, height_, &ignored);
  std::unique_ptr<VideoDevice> device = std::move(made);
  if (device && prepare) device = prepare(std::move(device));
  // The group is taken while the device is still this thread's alone.
  std::shared_ptr<GlDevice::ShareGroup> group;
  if (auto* gl = dynamic_cast<GlDevice*>(device.get()); gl != nullptr && rehearse) {
    group = std::make_shared<GlDevice::ShareGroup>(gl->Share());
  }
  if (device) device->DetachFromCurrentThread();
  {
    std::lock_guard lock(mutex_);
    device_ = std::move(device);
    ready_ = true;
  }
  changed_.notify_all();
  std::unique_ptr<VideoDevice> rehearsal;
  if (group && WaitUntilTaken()) {
    rehearsal = GlDevice::CreateSharing(*group, &ignored);
    if (rehearsal) rehearsal = rehearse(std::move(rehearsal));
    if (rehearsal) rehearsal->DetachFromCurrentThread();
  }
  {
    std::lock_guard lock(mutex_);
    drew_ = rehearsal != nullptr;
    rehearsal_ = std::move(rehearsal);
    group_ = std::move(group);
    rehearsed_ = true;
  }
  changed_.notify_all();
}

bool GlDeviceStarter::WaitUntilTaken() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return taken_ || ending_; });
  return taken_ && !ending_;
}

GlDeviceStarter::~GlDeviceStarter() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
  // The rehearsal's device goes first: the programs' driver code may belong to its context.
  rehearsal_.reset();
  group_.reset();
}

std::unique_ptr<VideoDevice> GlDeviceStarter::Take(uint32_t width, uint32_t height) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return ready_; });
  if (!device_ || width != width_ || height != height_ || !device_->AttachToCurrentThread()) {
    return nullptr;
  }
  taken_ = true;
  std::unique_ptr<VideoDevice> device = std::move(device_);
  lock.unlock();
  changed_.notify_all();
  return device;
}

bool GlDeviceStarter::WaitForRehearsal() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return rehearsed_ || (ready_ && !taken_); });
  return drew_;
}

}  // namespace video
