/*
 * Tests a sound buffer wrapper against a mixer whose output the tests pull by hand, so playback
 * advances by exactly the frames asked for. Make creates a buffer through the rig's device and
 * fills it by a lock and unlock, which leaves known samples and no lock held. The tests then issue
 * commands and compare return values, error codes, the state field and the pulled samples. Buffer
 * positions and lock ranges count bytes while Pull counts frames, and a frame here is 4 bytes.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/audio/MixerBuffer.h"
#include "platform/audio/MixerDevice.h"
#include "pmx47/sound/DSoundBuffer.h"
#include "tests/pmx47/sound/SoundRig.h"

namespace {

// GoogleTest builds a new fixture for each test, so a device hook or a playing buffer in one rig
// can't affect the next test.
class DSoundBufferTest : public ::testing::Test {
 protected:
  // A 16-bit stereo buffer of `frames` frames, each sample its frame number.
  bool Make(DSoundBuffer& buffer, uint32_t frames = 1000) {
    if (!rig.dsound.CreateSecondary(buffer, frames * 4, WaveFormat(44100, 16, 2), false)) {
      return false;
    }
    // Locking the whole buffer from offset 0 can't wrap, so the first region covers all of it and
    // the second needs no filling.
    if (!buffer.Lock(0, static_cast<int32_t>(frames * 4))) return false;
    auto* samples = reinterpret_cast<int16_t*>(buffer.lockRegion1);
    // Numbering starts at 1, so that frame 0 differs from silence: samples 20 and 21 are both
    // channels of frame 10 and hold 11.
    for (uint32_t i = 0; i < frames * 2; ++i) samples[i] = static_cast<int16_t>(i / 2 + 1);
    return buffer.Unlock();
  }

  SoundRig rig;
};

TEST_F(DSoundBufferTest, VolumeTableIsDistinctAndReadsBackEveryLevel) {
  // The set drops duplicates, so 128 entries mean that each value belongs to one level and can be
  // turned back into it.
  const std::set<int32_t> values(DSoundBuffer::kVolumeTable.begin(),
                                 DSoundBuffer::kVolumeTable.end());
  EXPECT_EQ(values.size(), 128u);
  EXPECT_EQ(DSoundBuffer::kVolumeTable[0], -10000);
  EXPECT_EQ(DSoundBuffer::kVolumeTable[21], -2570);  // louder than levels 22 and 23, as it is
  EXPECT_EQ(DSoundBuffer::kVolumeTable[127], 0);
  DSoundBuffer buffer;
  ASSERT_TRUE(Make(buffer));
  for (int32_t level = 0; level < 128; ++level) {
    ASSERT_TRUE(buffer.SetVolume(level));
    EXPECT_EQ(buffer.GetVolume(), level);
  }
  struct Case {
    int32_t set;
    int32_t level;
  };
  for (const Case c : {Case{200, 127}, Case{-5, 0}, Case{128, 127}}) {
    ASSERT_TRUE(buffer.SetVolume(c.set));
    EXPECT_EQ(buffer.GetVolume(), c.level) << c.set;
  }
  // A value that isn't in the table gives level 0, not the nearest level.
  EXPECT_EQ(DSoundBuffer::LevelOf(-1234), 0);
}

TEST_F(DSoundBufferTest, PanLevelsMapAroundTheCentre) {
  struct Case {
    int32_t level;
    int32_t value;
    int32_t readBack;
  };
  // Levels outside 0 to 127 are clamped first, so 200 gives the value of 127. Reading back gives
  // one less than the level set, with 0 as the lowest: 65 becomes 236 and reads as 64.
  const Case cases[] = {{0, -10000, 0}, {1, -9843, 0},     {63, -79, 62},     {64, 0, 63},
                        {65, 236, 64},  {127, 10000, 126}, {200, 10000, 126}, {-3, -10000, 0}};
  DSoundBuffer buffer;
  ASSERT_TRUE(Make(buffer));
  for (const Case& c : cases) {
    EXPECT_EQ(DSoundBuffer::PanValue(c.level), c.value) << c.level;
    ASSERT_TRUE(buffer.SetPan(c.level));
    // No case expects 1, so a GetPan that left the variable untouched would fail the comparison.
    int32_t pan = 1;
    buffer.buffer->GetPan(&pan);
    EXPECT_EQ(pan, c.value) << c.level;
    EXPECT_EQ(buffer.GetPan(), c.readBack) << c.level;
  }
}

TEST_F(DSoundBufferTest, PlayStatesFollowTheLastCommand) {
  DSoundBuffer buffer;
  ASSERT_TRUE(Make(buffer, 441));  // 10 ms
  EXPECT_EQ(buffer.state, DSoundBuffer::kStopped);
  ASSERT_TRUE(buffer.Play(false));
  EXPECT_EQ(buffer.state, DSoundBuffer::kPlayingOnce);
  EXPECT_TRUE(buffer.IsPlaying());
  EXPECT_FALSE(buffer.IsLooping());
  rig.output->Pull(1000);
  // Ended by itself: still state 1, and a play only-if-stopped does not restart it.
  EXPECT_FALSE(buffer.IsPlaying());
  EXPECT_EQ(buffer.state, DSoundBuffer::kPlayingOnce);
  // The call succeeds even though nothing starts.
  ASSERT_TRUE(buffer.Play(true));
  EXPECT_FALSE(buffer.IsPlaying());
  // Without it, a play always rewinds and restarts.
  ASSERT_TRUE(buffer.Play(false));
  // Moves the position off 0, so that the 0 read after the next Play proves a rewind.
  rig.output->Pull(100);
  ASSERT_TRUE(buffer.Play(false));
  EXPECT_EQ(buffer.GetPosition(), 0);
  rig.output->Pull(100);
  // Looping continues from the current position.
  ASSERT_TRUE(buffer.PlayLoop(false));
  EXPECT_EQ(buffer.GetPosition(), 100 * 4);
  EXPECT_TRUE(buffer.IsLooping());
  EXPECT_EQ(buffer.state, DSoundBuffer::kLooping);
  // 1000 frames are more than two passes over the 441, so only a looping buffer is still playing
  // afterwards.
  rig.output->Pull(1000);
  EXPECT_TRUE(buffer.IsPlaying());
  ASSERT_TRUE(buffer.Stop());
  EXPECT_EQ(buffer.state, DSoundBuffer::kStopped);
  EXPECT_EQ(buffer.GetPosition(), 0);
  EXPECT_FALSE(buffer.IsPlaying());
}

TEST_F(DSoundBufferTest, OperationsWithoutABufferFailWithCodeOne) {
  DSoundBuffer buffer;
  EXPECT_FALSE(buffer.Play(false));
  EXPECT_EQ(buffer.error.GetCode(), ErrorCode::kPointerNull);
  EXPECT_FALSE(buffer.PlayLoop(true));
  EXPECT_FALSE(buffer.Stop());
  EXPECT_FALSE(buffer.SetVolume(3));
  EXPECT_EQ(buffer.GetVolume(), 0);
  EXPECT_EQ(buffer.error.GetCode(), ErrorCode::kPointerNull);
  EXPECT_FALSE(buffer.IsPlaying());
  EXPECT_EQ(buffer.GetPosition(), 0);
  EXPECT_FALSE(buffer.Lock(0, 4));
  EXPECT_EQ(buffer.state, DSoundBuffer::kNoBuffer);
}

TEST_F(DSoundBufferTest, ControlsTheBufferLacksAreRefusedAndLeaveItUnchanged) {
  // Refuses any non-primary buffer that asks for volume control, so Make succeeds only with a set
  // of capabilities that lacks it.
  rig.dsound.deviceSetup = [](audio::MixerDevice& device) {
    device.refuseBuffer = [](uint32_t flags) {
      return (flags & audio::kPrimaryBuffer) == 0 && (flags & audio::kCtrlVolume) != 0;
    };
  };
  ASSERT_TRUE(rig.dsound.Create(0, DSound::kCreateSoftware));
  DSoundBuffer buffer;
  ASSERT_TRUE(Make(buffer));
  EXPECT_EQ(buffer.capabilityRow, 20);  // software, frequency and pan
  EXPECT_FALSE(buffer.SetVolume(64));
  EXPECT_EQ(buffer.error.GetCode(), DSoundBufferErrorCode::kVolumeNotSupported);
  EXPECT_EQ(buffer.error.GetMessage(), "Volume is not support");
  EXPECT_EQ(buffer.GetVolume(), 0);
  EXPECT_TRUE(buffer.SetPan(10));
  EXPECT_FALSE(buffer.SetFrequency(0));
  EXPECT_EQ(buffer.error.GetCode(), DSoundBufferErrorCode::kFrequencyNotSupported);
  EXPECT_TRUE(buffer.SetFrequency(22050));
  EXPECT_EQ(buffer.GetFrequency(), 22050);
  EXPECT_FALSE(buffer.SetFrequency(500000));
  EXPECT_EQ(buffer.error.GetCode(), DSoundBufferErrorCode::kSetFrequencyFailed);
}

TEST_F(DSoundBufferTest, LockWordsGuardAgainstDoubleLocksAndUnlocks) {
  DSoundBuffer buffer;
  ASSERT_TRUE(Make(buffer, 100));
  EXPECT_FALSE(buffer.Unlock());
  EXPECT_EQ(buffer.error.GetCode(), ErrorCode::kUnlockAlready);
  EXPECT_FALSE(buffer.ZeroLocked());
  ASSERT_TRUE(buffer.Lock(360, 80));  // wraps: 40 bytes at the end, 40 at the start
  EXPECT_EQ(buffer.lockSize1, 40u);
  EXPECT_EQ(buffer.lockSize2, 40u);
  EXPECT_FALSE(buffer.Lock(0, 4));
  EXPECT_EQ(buffer.error.GetCode(), ErrorCode::kLockAlready);
  ASSERT_TRUE(buffer.ZeroLocked());
  ASSERT_TRUE(buffer.Unlock());
  ASSERT_TRUE(buffer.PlayLoop(false));
  const std::vector<int16_t> out = rig.output->Pull(100);
  // Pull returns interleaved stereo, so frame n is at index 2 * n. The wrapped lock zeroed frames
  // 90 to 99 and 0 to 9; frames 10 and 89, just outside it, keep 11 and 90.
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[2 * 10], 11);
  EXPECT_EQ(out[2 * 89], 90);
  EXPECT_EQ(out[2 * 90], 0);
  // The buffer is 400 bytes long, so offset 400 is already past its end.
  EXPECT_FALSE(buffer.Lock(400, 4));
  EXPECT_EQ(buffer.error.GetCode(), ErrorCode::kLockFailed);
  ASSERT_TRUE(buffer.Silence());
  EXPECT_EQ(rig.output->Pull(100)[2 * 50], 0);
}

TEST_F(DSoundBufferTest, ReleaseClearsEverything) {
  DSoundBuffer buffer;
  ASSERT_TRUE(Make(buffer));
  // 4000 / 176400 s is 22.67 ms, cut to whole milliseconds.
  EXPECT_EQ(buffer.duration, 22);  // 4000 bytes at 176400 a second
  EXPECT_EQ(buffer.sampleRate, 44100);
  EXPECT_EQ(buffer.owner, &rig.dsound);
  buffer.Release();
  EXPECT_FALSE(buffer.HasBuffer());
  EXPECT_EQ(buffer.state, 0);
  EXPECT_EQ(buffer.duration, 0);
  EXPECT_EQ(buffer.owner, nullptr);
  EXPECT_EQ(buffer.creationFlags, 0);
}

}  // namespace
