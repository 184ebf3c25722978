#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace video {

class VideoDevice;

// Makes the OpenGL device of a game on a worker thread from the start of the process, so that
// loading the driver and creating the context overlap the window layer's and the game data's
// start; then, still on the worker, lets `prepare` ready it (the engine has it make the first
// text's atlases there). Take hands the device over to the thread that takes it (made current
// there).
class GlDeviceStarter {
 public:
  // Takes the new device and gives it back, ready.
  using Prepare = std::function<std::unique_ptr<VideoDevice>(std::unique_ptr<VideoDevice>)>;

  GlDeviceStarter(uint32_t width, uint32_t height, Prepare prepare = {});
  // Waits for the worker; a device nobody took is released.
  ~GlDeviceStarter();
  GlDeviceStarter(const GlDeviceStarter&) = delete;
  GlDeviceStarter& operator=(const GlDeviceStarter&) = delete;

  // Waits for the worker, then gives its device when it was made for this size and is the first
  // one asked for; null otherwise (the caller makes one itself, and then sees any error).
  std::unique_ptr<VideoDevice> Take(uint32_t width, uint32_t height);

 private:
  uint32_t width_;
  uint32_t height_;
  std::unique_ptr<VideoDevice> device_;
  std::thread worker_;
};

}  // namespace video
