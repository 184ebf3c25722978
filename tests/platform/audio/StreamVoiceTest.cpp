/*
 * Checks a voice fed by pushes and a media clock moved by hand. The voice tests render an exact
 * number of frames and compare samples and counters; the clock test advances a manual timer
 * service and reads how many frames the output was asked for.
 */
#include <gtest/gtest.h>

#include "platform/audio/ManualAudioOutput.h"
#include "platform/audio/ManualMediaClock.h"
#include "platform/audio/StreamVoice.h"
#include "platform/os/TimerService.h"
#include "tests/platform/audio/MixerTestSupport.h"

namespace audio {
namespace {

using namespace audio::testing;

TEST(StreamVoiceTest, PlaysWhatIsPushedThenSilenceThenDrains) {
  auto device = ReadyDevice();
  auto voice = device->CreateStreamVoice(kRate, 1, 8, MixerLine::kWave);
  ASSERT_NE(voice, nullptr);
  const int16_t first[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(voice->Push(first, 5), 5u);
  const int16_t more[5] = {6, 7, 8, 9, 10};
  EXPECT_EQ(voice->Push(more, 5), 3u);  // only the room that is left
  voice->SetPlaying(true);
  std::vector<int16_t> out = Render(*device, 10);
  // The last queued frame waits for its successor until the end is marked.
  EXPECT_EQ(out[0], 1);
  // The mono voice fills both output channels, so index 2 * 6 is the left sample of the seventh
  // frame. Of the 8 frames queued, 7 come out and the eighth is held.
  EXPECT_EQ(out[2 * 6], 7);
  EXPECT_EQ(out[2 * 7], 0);
  EXPECT_EQ(voice->QueuedFrames(), 1u);
  EXPECT_FALSE(voice->Drained());
  voice->MarkEnd();
  out = Render(*device, 2);
  EXPECT_EQ(out[0], 8);
  EXPECT_TRUE(voice->Drained());
  EXPECT_EQ(voice->PlayedFrames(), 8u);
}

TEST(StreamVoiceTest, ResamplesToTheOutputRate) {
  auto device = ReadyDevice();
  auto voice = device->CreateStreamVoice(kRate / 2, 2, 64, MixerLine::kWave);
  std::vector<int16_t> frames;
  for (int i = 0; i < 32; ++i) {
    frames.push_back(static_cast<int16_t>(i * 10));
    frames.push_back(static_cast<int16_t>(-i * 10));
  }
  voice->Push(frames.data(), 32);
  voice->SetPlaying(true);
  const std::vector<int16_t> out = Render(*device, 8);
  // At half the output rate each pushed frame spans two output frames, the second halfway to the
  // next: 0, 5, 10, 15. Eight output frames therefore play 4.
  EXPECT_EQ((std::vector<int16_t>(out.begin(), out.begin() + 8)),
            (std::vector<int16_t>{0, 0, 5, -5, 10, -10, 15, -15}));
  EXPECT_EQ(voice->PlayedFrames(), 4u);
}

TEST(ManualMediaClockTest, PullsTheSoundUpToEachTimerBeforeItRuns) {
  os::TimerService timers(os::TimerService::Drive::kManual);
  ManualAudioOutput output;
  auto device = ReadyDevice();
  ASSERT_TRUE(output.Start(*device));
  ManualMediaClock clock(timers, output, kRate);
  std::vector<uint64_t> seen;
  (void)timers.Start(100, [&] { seen.push_back(output.pulledFrames); });
  clock.Advance(250);
  // 100 ms is 4410 frames, so the timer sees 4410 and 8820; the last 50 ms bring the total to
  // 11025.
  EXPECT_EQ(seen, (std::vector<uint64_t>{4410, 8820}));
  EXPECT_EQ(output.pulledFrames, 11025u);
  clock.Advance(1);
  EXPECT_EQ(output.pulledFrames, 11069u);  // 251 ms: whole frames, no drift
}

}  // namespace
}  // namespace audio
