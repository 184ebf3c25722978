#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/audio/AudioOutput.h"

namespace audio {

// The output without a sound card: it pulls and drops frames at the pace of the steady clock, so
// buffers play, end and report their cursors as they would through a real output and a game
// runs the same, silently.
class NullAudioOutput final : public AudioOutput {
 public:
  ~NullAudioOutput() override { Stop(); }
  bool Start(MixerDevice& device) override;
  void Stop() override;
  const char* Name() const override { return "null"; }

 private:
  void Run(MixerDevice& device);

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace audio
