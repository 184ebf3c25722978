/*
 * Plays small hand-made PCM buffers through a MixerDevice and compares the rendered 16-bit stereo
 * output with values worked out by hand. Each Render call moves the playing buffers on by the
 * given number of frames, so the order of Play, Lock and Render calls decides which samples are
 * heard. Output is interleaved: element 2 * i is the left sample of frame i and the next one the
 * right. Render counts frames, while buffer sizes, cursors and lock offsets count bytes, which is
 * why mono 16-bit positions appear as frames times 2.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/audio/MixerBuffer.h"
#include "platform/audio/MixerDevice.h"
#include "platform/audio/SystemMixer.h"
#include "tests/platform/audio/MixerTestSupport.h"

namespace audio {
namespace {

using namespace audio::testing;

// Independent of the mixer: hundredths of a decibel to a linear gain.
double Gain(int32_t hundredths) {
  // For example, -600 gives 10^(-0.3), about 0.501. The lowest level, -10000, counts as full
  // silence instead of the 0.00001 the formula would give.
  return hundredths <= -10000 ? 0.0 : std::pow(10.0, hundredths / 2000.0);
}

// Both values are in hundredths of a decibel. Volume lowers both channels; a positive pan lowers
// the left one and a negative pan the right one.
struct LevelCase {
  int32_t volume;
  int32_t pan;
};

class MixerLevelTest : public ::testing::TestWithParam<LevelCase> {};

TEST_P(MixerLevelTest, OutputIsTheSampleTimesVolumeAndPanGains) {
  const LevelCase c = GetParam();
  auto device = ReadyDevice();
  std::vector<int16_t> samples;
  for (int i = 0; i < 64; ++i) {
    // Left falls from 20000 to -11500 while right rises from -12000 to 6900, so swapped channels
    // or a lost sign would show.
    samples.push_back(static_cast<int16_t>(20000 - i * 500));
    samples.push_back(static_cast<int16_t>(-12000 + i * 300));
  }
  auto buffer = Buffer16(*device, kRate, 2, samples);
  ASSERT_NE(buffer, nullptr);
  ASSERT_EQ(buffer->SetVolume(c.volume), kOk);
  ASSERT_EQ(buffer->SetPan(c.pan), kOk);
  // No case uses 1 for either value, so a getter that writes nothing is noticed.
  int32_t volume = 1, pan = 1;
  buffer->GetVolume(&volume);
  buffer->GetPan(&pan);
  EXPECT_EQ(volume, c.volume);  // read back exactly as set
  EXPECT_EQ(pan, c.pan);
  buffer->Play(0);
  const std::vector<int16_t> out = Render(*device, 64);
  // With volume -300 and pan 2000 the left gain is 0.708 * 0.1, about 0.071, and the right stays
  // at 0.708. Pan never raises a channel.
  const double left = Gain(c.volume) * (c.pan > 0 ? Gain(-c.pan) : 1.0);
  const double right = Gain(c.volume) * (c.pan < 0 ? Gain(c.pan) : 1.0);
  for (size_t i = 0; i < 64; ++i) {
    EXPECT_NEAR(out[2 * i], samples[2 * i] * left, 1.0) << "frame " << i;
    EXPECT_NEAR(out[2 * i + 1], samples[2 * i + 1] * right, 1.0) << "frame " << i;
  }
}

// Covers unchanged levels, both ends of the pan range, silence, volume and pan combined, and the
// smallest step of each.
INSTANTIATE_TEST_SUITE_P(Levels, MixerLevelTest,
                         ::testing::Values(LevelCase{0, 0}, LevelCase{-600, 0}, LevelCase{-2570, 0},
                                           LevelCase{-10000, 0}, LevelCase{0, -10000},
                                           LevelCase{0, 10000}, LevelCase{-300, 2000},
                                           LevelCase{-1, -1}));

TEST(MixerBufferTest, UnchangedLevelsPassSamplesExactlyAndVoicesAddAndClip) {
  auto device = ReadyDevice();
  // A mono sample goes to both channels: 1000 + 7 and 1000 + 8 make the first frame 1007, 1008.
  // The third frame sums to 50000 and the fourth to -50000, so both are held at the 16-bit limits
  // instead of wrapping round.
  auto a = Buffer16(*device, kRate, 1, {1000, -2000, 30000, -30000});
  auto b = Buffer16(*device, kRate, 2, {7, 8, 9, 10, 20000, 20000, -20000, -20000});
  a->Play(0);
  b->Play(0);
  EXPECT_EQ(Render(*device, 4),
            (std::vector<int16_t>{1007, 1008, -1991, -1990, 32767, 32767, -32768, -32768}));
}

TEST(MixerBufferTest, EightBitSamplesAreUnsignedAroundTheMiddle) {
  auto device = ReadyDevice();
  std::shared_ptr<MixerBuffer> buffer;
  ASSERT_EQ(device->CreateBuffer(kAllControls, PcmFormat::Pcm(kRate, 8, 1), 3, &buffer), kOk);
  void* a = nullptr;
  uint32_t n = 0;
  buffer->Lock(0, 3, &a, &n, nullptr, nullptr);
  // Each byte becomes (byte - 128) * 256: 128 gives 0, 0 gives -32768 and 255 gives 32512, so the
  // positive end stays short of 32767.
  const uint8_t bytes[3] = {128, 0, 255};
  std::memcpy(a, bytes, 3);
  buffer->Unlock(a, n, nullptr, 0);
  buffer->Play(0);
  EXPECT_EQ(Render(*device, 3), (std::vector<int16_t>{0, 0, -32768, -32768, 32512, 32512}));
}

TEST(MixerBufferTest, FrequencySetsTheStepAndInterpolates) {
  auto device = ReadyDevice();
  std::vector<int16_t> ramp;
  // Neighbouring samples differ by 4, so a position half-way between two of them is a whole
  // number, 2 above the lower one, and can be compared exactly.
  for (int i = 0; i < 4000; ++i) ramp.push_back(static_cast<int16_t>(i * 4));
  auto buffer = Buffer16(*device, 22050, 1, ramp);
  uint32_t hz = 0;
  buffer->GetFrequency(&hz);
  EXPECT_EQ(hz, 22050u);
  buffer->Play(0);
  const std::vector<int16_t> half = Render(*device, 1000);
  // Half-rate playback: every second output frame lies half-way between two samples.
  EXPECT_EQ(half[0], 0);
  EXPECT_EQ(half[2], 2);
  EXPECT_EQ(half[4], 4);
  uint32_t cursor = 0;
  buffer->GetCurrentPosition(&cursor);
  // 1000 output frames at half rate use up 500 source frames of 2 bytes each.
  EXPECT_EQ(cursor, 500u * 2);
  // A change while playing takes effect at once.
  ASSERT_EQ(buffer->SetFrequency(44100), kOk);
  Render(*device, 1000);
  buffer->GetCurrentPosition(&cursor);
  // At 44100 source and output frames go one to one, so 1000 more are added to the 500 already
  // played.
  EXPECT_EQ(cursor, 1500u * 2);
  EXPECT_EQ(buffer->SetFrequency(99), kInvalidParam);
  EXPECT_EQ(buffer->SetFrequency(200001), kInvalidParam);
  // Zero is accepted although 99 is too low, because it is a request for the default and not a
  // rate.
  ASSERT_EQ(buffer->SetFrequency(0), kOk);  // back to the format's own rate
  buffer->GetFrequency(&hz);
  EXPECT_EQ(hz, 22050u);
}

TEST(MixerBufferTest, PlayOnceEndsByItselfAndRewinds) {
  auto device = ReadyDevice();
  auto buffer = Buffer16(*device, kRate, 1, std::vector<int16_t>(100, 5));
  buffer->Play(0);
  uint32_t status = 0;
  buffer->GetStatus(&status);
  EXPECT_EQ(status, kStatusPlaying);
  // The render runs 50 frames past the 100-frame buffer, so the end falls inside a single Render
  // call.
  const std::vector<int16_t> out = Render(*device, 150);
  EXPECT_EQ(out[2 * 99], 5);
  EXPECT_EQ(out[2 * 100], 0);  // silence after the end
  buffer->GetStatus(&status);
  EXPECT_EQ(status, 0u);
  // Starts at 1 so that the 0 expected below must have been written by the call.
  uint32_t cursor = 1;
  buffer->GetCurrentPosition(&cursor);
  EXPECT_EQ(cursor, 0u);
}

TEST(MixerBufferTest, LoopingWrapsAndStopKeepsTheCursor) {
  auto device = ReadyDevice();
  std::vector<int16_t> samples;
  // Values run from 1 to 10, so each sample names its frame and none can be mistaken for silence.
  for (int i = 0; i < 10; ++i) samples.push_back(static_cast<int16_t>(i + 1));
  auto buffer = Buffer16(*device, kRate, 1, samples);
  buffer->Play(kPlayLooping);
  const std::vector<int16_t> out = Render(*device, 25);
  for (size_t i = 0; i < 25; ++i) EXPECT_EQ(out[2 * i], static_cast<int16_t>(i % 10 + 1));
  uint32_t status = 0, cursor = 0;
  buffer->GetStatus(&status);
  EXPECT_EQ(status, kStatusPlaying | kStatusLooping);
  buffer->Stop();
  buffer->GetCurrentPosition(&cursor);
  // 25 frames are two full rounds of 10 and 5 more, so the cursor stands at frame 5, whose sample
  // is 6.
  EXPECT_EQ(cursor, 5u * 2);
  Render(*device, 10);
  buffer->GetCurrentPosition(&cursor);
  EXPECT_EQ(cursor, 5u * 2);  // a stopped buffer does not move
  buffer->Play(0);
  EXPECT_EQ(Render(*device, 1)[0], 6);  // and plays on from where it stopped
}

TEST(MixerBufferTest, PlayingAgainAsLoopingContinuesWithoutRestart) {
  auto device = ReadyDevice();
  std::vector<int16_t> samples;
  for (int i = 0; i < 10; ++i) samples.push_back(static_cast<int16_t>(i + 1));
  auto buffer = Buffer16(*device, kRate, 1, samples);
  buffer->Play(0);
  Render(*device, 7);
  // Seven frames have been played, so the next sample is 8; a restart would give 1. The loop flag
  // takes effect during play: 8, 9, 10 are followed by 1.
  buffer->Play(kPlayLooping);
  const std::vector<int16_t> out = Render(*device, 6);
  EXPECT_EQ(out[0], 8);
  EXPECT_EQ(out[2 * 3], 1);  // wrapped instead of ending
}

TEST(MixerBufferTest, LockWrapsPastTheEndWhilePlaying) {
  auto device = ReadyDevice();
  auto buffer = Buffer16(*device, kRate, 1, std::vector<int16_t>(8, 1));
  buffer->Play(kPlayLooping);
  Render(*device, 2);
  void* a = nullptr;
  void* b = nullptr;
  uint32_t na = 0, nb = 0;
  // The buffer has 16 bytes, so 8 bytes from offset 12 split into 4 up to the end and 4 from the
  // start. A caller must fill both parts.
  ASSERT_EQ(buffer->Lock(12, 8, &a, &na, &b, &nb), kOk);  // frames 6, 7 then 0, 1
  EXPECT_EQ(na, 4u);
  EXPECT_EQ(nb, 4u);
  ASSERT_NE(b, nullptr);
  const int16_t tail[2] = {60, 70};
  const int16_t head[2] = {100, 110};
  std::memcpy(a, tail, 4);
  std::memcpy(b, head, 4);
  // Until the unlock the buffer plays what it held.
  EXPECT_EQ(Render(*device, 5)[2 * 4], 1);
  void* c = nullptr;
  uint32_t nc = 0;
  EXPECT_EQ(buffer->Lock(0, 2, &c, &nc, nullptr, nullptr), kInvalidCall);  // one lock at a time
  // Both parts go back together, and only now do the new samples reach the mix.
  ASSERT_EQ(buffer->Unlock(a, na, b, nb), kOk);
  const std::vector<int16_t> out = Render(*device, 4);  // frames 7, 0, 1, 2
  EXPECT_EQ(out[0], 70);
  EXPECT_EQ(out[2], 100);
  EXPECT_EQ(out[4], 110);
  EXPECT_EQ(out[6], 1);
}

TEST(MixerBufferTest, AStoppedBufferIsWrittenInPlaceAndSilentUntilTheUnlock) {
  auto device = ReadyDevice();
  auto buffer = Buffer16(*device, kRate, 1, std::vector<int16_t>(8, 1));
  void* a = nullptr;
  uint32_t n = 0;
  ASSERT_EQ(buffer->Lock(0, 16, &a, &n, nullptr, nullptr), kOk);
  // Playing is allowed during the lock but gives silence, and the cursor waits: the 42 written to
  // frame 0 is the first sample heard after the unlock.
  buffer->Play(kPlayLooping);
  EXPECT_EQ(Render(*device, 2)[0], 0);
  static_cast<int16_t*>(a)[0] = 42;
  // Unlock wants the very pointer Lock returned. A wrong one is refused and leaves the lock in
  // place, so the correct call after it still succeeds.
  EXPECT_EQ(buffer->Unlock(static_cast<int16_t*>(a) + 1, n, nullptr, 0), kInvalidCall);
  ASSERT_EQ(buffer->Unlock(a, n, nullptr, 0), kOk);
  EXPECT_EQ(Render(*device, 1)[0], 42);
}

TEST(MixerBufferTest, LockAndControlErrors) {
  auto device = ReadyDevice();
  // Created with kLocSoftware alone and so without control flags: volume, pan and frequency calls
  // are refused, even a pan of 0 that would change nothing.
  auto plain = Buffer16(*device, kRate, 1, std::vector<int16_t>(8, 1), kLocSoftware);
  ASSERT_NE(plain, nullptr);
  int32_t value = 0;
  uint32_t hz = 0;
  EXPECT_EQ(plain->SetVolume(-100), kControlUnavailable);
  EXPECT_EQ(plain->GetVolume(&value), kControlUnavailable);
  EXPECT_EQ(plain->SetPan(0), kControlUnavailable);
  EXPECT_EQ(plain->SetFrequency(8000), kControlUnavailable);
  EXPECT_EQ(plain->GetFrequency(&hz), kControlUnavailable);
  auto full = Buffer16(*device, kRate, 1, std::vector<int16_t>(8, 1));
  // Volume can only lower the sound, from 0 down to -10000.
  EXPECT_EQ(full->SetVolume(1), kInvalidParam);
  EXPECT_EQ(full->SetVolume(-10001), kInvalidParam);
  EXPECT_EQ(full->SetPan(10001), kInvalidParam);
  void* a = nullptr;
  uint32_t n = 0;
  // The buffer has 16 bytes: offset 16 is already past the end, 17 bytes are too many, and an
  // empty lock is refused as well.
  EXPECT_EQ(full->Lock(16, 2, &a, &n, nullptr, nullptr), kInvalidParam);
  EXPECT_EQ(full->Lock(0, 17, &a, &n, nullptr, nullptr), kInvalidParam);
  EXPECT_EQ(full->Lock(0, 0, &a, &n, nullptr, nullptr), kInvalidParam);
  // None of the failed locks above took hold, so there is nothing to unlock.
  EXPECT_EQ(full->Unlock(a, 2, nullptr, 0), kInvalidCall);
  EXPECT_EQ(full->SetCurrentPosition(17), kInvalidParam);
}

TEST(MixerDeviceTest, WhatTheDeviceAccepts) {
  // Made directly and not by ReadyDevice, since the first check needs a device whose cooperative
  // level is not yet set.
  auto device = std::make_unique<MixerDevice>();
  std::shared_ptr<MixerBuffer> buffer;
  const PcmFormat stereo = PcmFormat::Pcm(kRate, 16, 2);
  EXPECT_EQ(device->CreateBuffer(kLocSoftware, stereo, 64, &buffer), kInvalidCall);  // no level
  // Each bit refuses the level of the same number, so bit 3 refuses level 3 and leaves level 2
  // available.
  device->refusedLevels = 1u << 3;
  EXPECT_EQ(device->SetCooperativeLevel(3), kRefused);
  ASSERT_EQ(device->SetCooperativeLevel(2), kOk);
  EXPECT_EQ(device->CreateBuffer(kLocHardware, stereo, 64, &buffer), kUnsupported);
  EXPECT_EQ(device->CreateBuffer(kCtrl3D, stereo, 64, &buffer), kUnsupported);
  EXPECT_EQ(device->CreateBuffer(kCtrl3D, PcmFormat::Pcm(kRate, 16, 1), 64, &buffer), kOk);
  PcmFormat odd = stereo;
  // The byte rate has to agree with the rest of the format; everything else here is valid.
  odd.averageBytesPerSecond = 0;
  EXPECT_EQ(device->CreateBuffer(0, odd, 64, &buffer), kInvalidParam);
  // 60 bytes are ten whole 6-byte frames, so it is the 24-bit depth that is refused. On the next
  // line it is the size: 3 bytes do not fill one 4-byte stereo frame.
  EXPECT_EQ(device->CreateBuffer(0, PcmFormat::Pcm(kRate, 24, 2), 60, &buffer), kInvalidParam);
  EXPECT_EQ(device->CreateBuffer(0, stereo, 3, &buffer), kInvalidParam);
  // The hook sees the flags of a buffer about to be created, and returning true makes the creation
  // fail with kUnsupported.
  device->refuseBuffer = [](uint32_t flags) { return (flags & kCtrlPan) != 0; };
  EXPECT_EQ(device->CreateBuffer(kCtrlPan, stereo, 64, &buffer), kUnsupported);
  EXPECT_EQ(device->CreateBuffer(kCtrlVolume, stereo, 64, &buffer), kOk);
  EXPECT_EQ(device->SetPrimaryFormat(stereo), kInvalidCall);  // no primary buffer yet
}

TEST(MixerDeviceTest, BuffersWithoutGlobalFocusAreSilentWithoutFocus) {
  auto device = ReadyDevice();
  auto local = Buffer16(*device, kRate, 1, std::vector<int16_t>(16, 100));
  auto global = Buffer16(*device, kRate, 1, std::vector<int16_t>(16, 10), kGlobalFocus);
  local->Play(kPlayLooping);
  global->Play(kPlayLooping);
  // 100 from the local buffer plus 10 from the global one. Without focus only the 10 remains, and
  // the local buffer is heard again when focus returns, with no new Play.
  EXPECT_EQ(Render(*device, 1)[0], 110);
  device->SetFocus(false);
  EXPECT_EQ(Render(*device, 1)[0], 10);
  device->SetFocus(true);
  EXPECT_EQ(Render(*device, 1)[0], 110);
}

TEST(MixerDeviceTest, TheSystemMixerScalesItsLines) {
  SystemMixer& system = TheSystemMixer();
  auto device = ReadyDevice();
  auto buffer = Buffer16(*device, kRate, 1, std::vector<int16_t>(16, 20000));
  buffer->Play(kPlayLooping);
  const auto speakers = system.Destination(0);
  const auto wave = system.Source(0, 0);
  ASSERT_TRUE(speakers && wave);
  // One value per channel, out of a full scale of 65535, so 20000 comes out at about 10000.
  const uint32_t half[2] = {32768, 32768};
  ASSERT_TRUE(system.SetValues(speakers->controls[0].id, half, 2));
  const std::vector<int16_t> halved = Render(*device, 1);
  EXPECT_NEAR(halved[0], 20000 * 32768.0 / 65535, 1.0);
  const uint32_t muted = 1;
  ASSERT_TRUE(system.SetValues(wave->controls[1].id, &muted, 1));
  EXPECT_EQ(Render(*device, 1)[0], 0);
  // Undoes both the halved level and the mute. The system mixer outlives this test's device, so
  // its settings would otherwise carry over.
  system.Reset();
  EXPECT_EQ(Render(*device, 1)[0], 20000);
}

TEST(MixerDeviceTest, ABufferReleasedWhileOthersPlayLeavesTheMix) {
  auto device = ReadyDevice();
  auto a = Buffer16(*device, kRate, 1, std::vector<int16_t>(16, 3));
  auto b = Buffer16(*device, kRate, 1, std::vector<int16_t>(16, 4));
  a->Play(kPlayLooping);
  b->Play(kPlayLooping);
  EXPECT_EQ(device->VoiceCount(), 2u);
  // The test holds the only lasting reference: the device does not keep a playing buffer alive,
  // and its voice goes at once. The output is then 4 and not 7.
  a.reset();
  EXPECT_EQ(device->VoiceCount(), 1u);
  EXPECT_EQ(Render(*device, 1)[0], 4);
}

}  // namespace
}  // namespace audio
