/*
 * Renders the mix at the pace of the steady clock and discards it. Start launches a thread that
 * wakes about every 10 ms and asks the device for the frames that have fallen due. Stop raises a
 * flag under the mutex, wakes the thread and joins it.
 */
#include "platform/audio/NullAudioOutput.h"

#include <chrono>
#include <vector>

#include "platform/audio/MixerDevice.h"

namespace audio {

namespace {

constexpr auto kPeriod = std::chrono::milliseconds(10);

}  // namespace

bool NullAudioOutput::Start(MixerDevice& device) {
  Stop();
  stopping_ = false;
  thread_ = std::thread([this, &device] { Run(device); });
  return true;
}

void NullAudioOutput::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void NullAudioOutput::Run(MixerDevice& device) {
  const auto start = std::chrono::steady_clock::now();
  const uint64_t rate = device.OutputRate();
  uint64_t rendered = 0;
  std::vector<int16_t> frames;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    lock.unlock();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Counting from the start, not per period, keeps late wake-ups and rounding from adding up: at
    // 22050 Hz, 10 ms makes 220 frames due and 20 ms 441.
    const uint64_t due =
        static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count()) *
        rate / 1'000'000;
    if (due > rendered) {
      frames.resize((due - rendered) * 2);
      device.Render(frames.data(), due - rendered);
      rendered = due;
    }
    lock.lock();
    wake_.wait_for(lock, kPeriod, [this] { return stopping_; });
  }
}

}  // namespace audio
