/*
 * Checks the volume steps, the mixer controls and the virtual CD drive, which plays track files
 * from a folder through the mixer's CD line. The system mixer is shared by the whole process, so
 * tests that change its levels reset it before and after. The CD tests run on the rig's manual
 * time: a track moves on and reports its end only while Advance runs, and the recorded output
 * shows what was heard.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "platform/audio/StreamVoice.h"
#include "platform/audio/SystemMixer.h"
#include "pmx47/sound/CdAudio.h"
#include "pmx47/sound/Mixer.h"
#include "tests/pmx47/sound/SoundRig.h"

namespace {

using kvr::tools::SoundFiles;

TEST(MixerTest, StepTable) {
  struct Case {
    size_t level;
    uint16_t value;
  };
  for (const Case c :
       {Case{0, 0}, Case{1, 516}, Case{63, 32509}, Case{126, 65018}, Case{127, 65535}}) {
    EXPECT_EQ(Mixer::kSteps[c.level], c.value) << c.level;
  }
}

TEST(MixerTest, TheSixControlsDriveTheVirtualMixer) {
  audio::TheSystemMixer().Reset();
  MixerControls controls;
  EXPECT_FALSE(controls.masterVolume.SetVolume(10));  // nothing before the mixer opens
  EXPECT_FALSE(controls.masterVolume.GetVolume().has_value());
  ASSERT_TRUE(controls.Open(0));
  EXPECT_EQ(controls.masterVolume.GetVolume(), 127);  // full volume at first
  // Every level must come back unchanged although its step was rounded down. Level 1 is stored as
  // 516, and 516 * 127 / 65535 is just below 1, so reading back with a plain rounded-down division
  // would give 0.
  for (int32_t level : {0, 1, 64, 126, 127}) {
    ASSERT_TRUE(controls.cdVolume.SetVolume(level));
    EXPECT_EQ(controls.cdVolume.GetVolume(), level);
  }
  const auto cd = audio::TheSystemMixer().Source(0, 2);
  uint32_t values[2] = {};
  // Both channels still hold the step of 127, the last level the loop set.
  audio::TheSystemMixer().GetValues(cd->controls[0].id, values, 2);
  EXPECT_EQ(values[0], 65535u);
  EXPECT_EQ(values[1], 65535u);
  ASSERT_TRUE(controls.waveMute.SetMute(true));
  EXPECT_EQ(controls.waveMute.GetMute(), true);
  EXPECT_FALSE(controls.waveMute.GetVolume().has_value());  // a mute has no volume
  EXPECT_FALSE(controls.waveVolume.SetMute(true));
  // The mute alone brings the gain to zero; the wave volume was not lowered.
  EXPECT_EQ(audio::TheSystemMixer().Gains(audio::MixerLine::kWave)[0], 0.0f);
  Mixer mixer;
  ASSERT_TRUE(mixer.Open(0));
  EXPECT_FALSE(mixer.GetControl(3, Mixer::kVolumeType, true).IsPresent());  // no such line
  EXPECT_FALSE(mixer.GetControl(20, 0, true).IsPresent());
  EXPECT_FALSE(mixer.GetControl(Mixer::kSpeakersLine, 29, true).IsPresent());
  controls.Close();
  EXPECT_FALSE(controls.cdVolume.SetVolume(3));
  audio::TheSystemMixer().Reset();
}

// Supplies a drive with two tracks. The drive holds a pointer to the rig's DSound, so rig is
// declared first and is destroyed after it.
class CdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 23050 frames at 44100 a second last about 523 milliseconds, so Advance(1000) takes a track
    // past its end.
    samples_ = TestSignal(22050 + 1000, 2);  // half a second and a little
    rig.Write("track02.wav", SoundFiles::Wave16(44100, 2, samples_));
    rig.Write("track03.ogg", SoundFiles::OggVorbis(44100, 2, TestSignal(4410, 2)));
    drive.Attach(&rig.dsound, rig.folder.Path());
  }

  SoundRig rig;
  std::vector<int16_t> samples_;
  VirtualCd drive;
};

TEST_F(CdTest, ATrackPlaysThroughTheCdLineAndReportsItsEnd) {
  std::atomic<int> completions{0};
  ASSERT_TRUE(drive.Open([&] { ++completions; }));
  EXPECT_FALSE(drive.Open([] {}));
  // Recording starts before Play, so the first recorded sample is the first sample of the track.
  rig.Record();
  ASSERT_TRUE(drive.Play(2, false));
  EXPECT_EQ(drive.GetMode(), VirtualCd::Mode::kPlaying);
  rig.Advance(1000);
  // The recording covers the whole second, so it is cut to the track's length before comparing.
  const std::vector<int16_t> played(rig.output->record.begin(),
                                    rig.output->record.begin() + samples_.size());
  EXPECT_EQ(played, samples_);
  EXPECT_EQ(completions.load(), 1);
  EXPECT_EQ(drive.GetMode(), VirtualCd::Mode::kStopped);
  EXPECT_EQ(rig.timers.ActiveCount(), 0u);
  EXPECT_FALSE(drive.Play(4, false));  // no file for that track
  EXPECT_FALSE(drive.Play(0, false));
  ASSERT_TRUE(drive.Play(3, false));  // an Ogg track
  rig.Advance(500);
  EXPECT_EQ(completions.load(), 2);
}

TEST_F(CdTest, TheCdVolumeScalesTheTrack) {
  audio::TheSystemMixer().Reset();
  MixerControls controls;
  ASSERT_TRUE(controls.Open(0));
  // The level is set before the track starts, so even its first samples must be silent.
  ASSERT_TRUE(controls.cdVolume.SetVolume(0));
  ASSERT_TRUE(drive.Open(nullptr));
  rig.Record();
  ASSERT_TRUE(drive.Play(2, false));
  rig.Advance(100);
  for (int16_t sample : rig.output->record) ASSERT_EQ(sample, 0);
  controls.Close();
  audio::TheSystemMixer().Reset();
}

TEST_F(CdTest, CdAudioRestartsALoopingTrackAndResumesAPause) {
  CdAudio cd;
  cd.drive.Attach(&rig.dsound, rig.folder.Path());
  EXPECT_FALSE(cd.Play(2));  // not open
  ASSERT_TRUE(cd.Open(0));
  EXPECT_FALSE(cd.Open(0));
  EXPECT_EQ(cd.GetState(), CdAudio::kStopped);
  ASSERT_TRUE(cd.PlayLoop(2));
  EXPECT_TRUE(cd.IsLooping());
  rig.Advance(1000);  // the track has ended: the drive stopped
  EXPECT_EQ(cd.drive.GetMode(), VirtualCd::Mode::kStopped);
  // The end of a looping track does not restart it by itself; the notification does, and only with
  // the device number that belongs to this CD.
  EXPECT_FALSE(cd.OnNotify(99));  // another device
  ASSERT_TRUE(cd.OnNotify(1));
  EXPECT_EQ(cd.drive.GetMode(), VirtualCd::Mode::kPlaying);
  // A track played once is not restarted.
  ASSERT_TRUE(cd.Play(2));
  rig.Advance(1000);
  EXPECT_FALSE(cd.OnNotify(1));
  EXPECT_TRUE(cd.IsPlaying());  // the state is the last command
  // A pause resumes where it stopped.
  ASSERT_TRUE(cd.Play(2));
  rig.Advance(100);
  ASSERT_TRUE(cd.Pause());
  EXPECT_EQ(cd.GetState(), CdAudio::kPaused);
  // Recording begins after the pause, so any sound in it would come from a track still running.
  rig.Record();
  rig.Advance(100);
  for (int16_t sample : rig.output->record) ASSERT_EQ(sample, 0);
  // Play on a paused track resumes it; 110 of its 523 milliseconds have then passed, so it must
  // still be sounding.
  ASSERT_TRUE(cd.Play(2));
  rig.Advance(10);
  EXPECT_NE(rig.output->record.back(), 0);
  ASSERT_TRUE(cd.Stop());
  EXPECT_FALSE(cd.IsPlaying());
  ASSERT_TRUE(cd.Close());
  EXPECT_FALSE(cd.Close());
}

}  // namespace
