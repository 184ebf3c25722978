/*
 * Checks that a buffer on a device driven by the null output plays to its end by itself, while the
 * test only polls its status.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/audio/MixerBuffer.h"
#include "platform/audio/NullAudioOutput.h"
#include "tests/platform/audio/MixerTestSupport.h"

namespace audio {
namespace {

using namespace audio::testing;

TEST(NullAudioOutputTest, BuffersPlayAndEndWithoutASoundCard) {
  auto device = ReadyDevice();
  NullAudioOutput output;
  ASSERT_TRUE(output.Start(*device));
  auto buffer = Buffer16(*device, kRate, 1, std::vector<int16_t>(kRate / 20, 1));  // 50 ms
  buffer->Play(0);
  // The deadline turns a buffer that never ends into a failed status check instead of a hung test.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  uint32_t status = kStatusPlaying;
  while ((status & kStatusPlaying) != 0 && std::chrono::steady_clock::now() < limit) {
    std::this_thread::yield();
    buffer->GetStatus(&status);
  }
  EXPECT_EQ(status, 0u);
  output.Stop();
}

}  // namespace
}  // namespace audio
