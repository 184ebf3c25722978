#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace video {

class VideoDevice;

// Makes the OpenGL device of a game on a worker thread from the start of the process, so that
// loading the driver and creating the context overlap the window layer's and the game data's
// start; then, still on the worker, lets `prepare` ready it (the engine has it make the first
// text's atlases there). Take hands the device over to the thread that takes it (made current
// there). Once it is taken, the worker goes on with a second device in the same share group,
// given to `rehearse` to draw what the first frames will draw, so that the driver compiles those
// programs there, beside the game's start, and not at its first draws; that device and the taken
// device's context are kept until the starter goes (after the taken device).
class GlDeviceStarter {
 public:
  // Takes the new device and gives it back, ready.
  using Prepare = std::function<std::unique_ptr<VideoDevice>(std::unique_ptr<VideoDevice>)>;

  GlDeviceStarter(uint32_t width, uint32_t height, Prepare prepare = {}, Prepare rehearse = {});
  // Waits for the worker; a device nobody took is released.
  ~GlDeviceStarter();
  GlDeviceStarter(const GlDeviceStarter&) = delete;
  GlDeviceStarter& operator=(const GlDeviceStarter&) = delete;

  // Waits until the device is ready, then gives it when it was made for this size and is the
  // first one asked for; null otherwise (the caller makes one itself, and then sees any error).
  std::unique_ptr<VideoDevice> Take(uint32_t width, uint32_t height);
  // After Take: waits until the rehearsal has ended (at once when none comes, the device not
  // taken); true when it drew.
  bool WaitForRehearsal();

 private:
  void Work(const Prepare& prepare, const Prepare& rehearse);
  // Until the device is taken or the starter ends; true when taken.
  bool WaitUntilTaken();

  uint32_t width_;
  uint32_t height_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ready_ = false;      // the worker made the device (or failed to)
  bool taken_ = false;      // Take handed it over
  bool ending_ = false;     // the starter is being destroyed
  bool rehearsed_ = false;  // the rehearsal is over (or will not come)
  bool drew_ = false;       // and it drew
  std::unique_ptr<VideoDevice> device_;
  // Kept from the worker's end to the starter's: the taken device's share group and the
  // rehearsal's device.
  std::shared_ptr<void> group_;
  std::unique_ptr<VideoDevice> rehearsal_;
  std::thread worker_;
};

}  // namespace video
