// The CD statements (class 5) and the volume-level statements (class 18).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engine/media/MixerCommand.h"
#include "engine/media/SoundDevices.h"
#include "pmx47/sound/VolumeLevels.h"
#include "tests/engine/media/MediaTestFixture.h"

namespace {

// Runs CD and mixer statements as scripts and checks what reaches the drive, the mixer controls
// and the shared volume levels. The fixture puts two tracks in the folder that serves as the CD
// root, numbered by file name: 2 lasts a tenth of a second, 3 a full second. Sound and fades
// advance only through rig.Advance, so a test starts something with Run, moves the clock and then
// reads the state. The script tests return a different number at each failing step and 0 at the
// end, so a wrong result names the step.
class CdCommandTest : public MediaCommandTest {
 protected:
  void SetUp() override {
    MediaCommandTest::SetUp();
    WriteWave("track02.wav", 4410);  // a tenth of a second
    WriteOgg("track03.ogg", 44100);
  }
};

TEST_F(CdCommandTest, EveryStatementHasItsHandler) {
  EXPECT_EQ(ExpectUnhandledWithoutAHandler(spt::CommandClass::Cd), 256 - 10);
  EXPECT_EQ(ExpectUnhandledWithoutAHandler(spt::CommandClass::Mixer), 256 - 14);
}

TEST_F(CdCommandTest, PlayStopAndTheQueries) {
  EXPECT_EQ(Run(R"(
Cd.CdPlay(3, true)
if (!bool(Cd.CdIsPlaying()) || !bool(Cd.CdIsLooping())) { return 1 }
if (int(Cd.CdGetTrack()) != 3) { return 2 }
Cd.CdStop()
if (bool(Cd.CdIsPlaying())) { return 3 }
Cd.CdSetEnabled(false)
if (bool(Cd.CdIsEnabled())) { return 4 }
Cd.CdPlay(2, true)
if (bool(Cd.CdIsPlaying())) { return 5 }
return 0
)"),
            0);
}

// The notification may start the track again only after a looping play. Track 2 lasts 100 ms, so
// 400 ms is well past its end in both halves of the test.
TEST_F(CdCommandTest, ATrackPlayedOnceIsNotRestartedByItsNotification) {
  SoundDevices devices;
  Run("Cd.CdPlay(2, false)");
  rig.Advance(400);
  EXPECT_EQ(TheCdMusic().cd.drive.GetMode(), VirtualCd::Mode::kStopped);
  devices.OnCdNotify(1);
  EXPECT_EQ(TheCdMusic().cd.drive.GetMode(), VirtualCd::Mode::kStopped);
  Run("Cd.CdPlay(2, true)");
  rig.Advance(400);
  devices.OnCdNotify(1);
  EXPECT_EQ(TheCdMusic().cd.drive.GetMode(), VirtualCd::Mode::kPlaying);
}

// The Cd levels a running fade goes through, one a 10 ms tick, until it ends.
std::vector<int32_t> FadeLevels(SoundRig& rig) {
  // Each entry is read after its tick, so the last one is the level left once the fade has ended.
  // The cap of 1000 ticks, ten seconds of test clock, turns a fade that never ends into a failed
  // comparison instead of a hang.
  std::vector<int32_t> levels;
  while (TheCdMusic().IsFading() && levels.size() < 1000) {
    rig.Advance(10);
    levels.push_back(TheVolumeLevels().cd);
  }
  return levels;
}

// The fade climbs to the level in force when it starts: 127 over 100 ms is 12.7 a tick, cut to
// whole levels, so 12.7 gives 12 and 25.4 gives 25. A second fade is refused while one is running.
TEST_F(CdCommandTest, FadeInRisesEveryTenMillisecondsToTheLevelInItsTime) {
  TheVolumeLevels().cd = 127;
  EXPECT_EQ(Run("Cd.CdPlay(2, false)\n"
                "if (!bool(Cd.CdFadeIn(3, 100, true))) { return 1 }\n"
                "if (bool(Cd.CdFadeOut(100))) { return 2 }\nreturn 0"),
            0);
  EXPECT_EQ(TheVolumeLevels().cd.load(), 0);
  EXPECT_EQ(FadeLevels(rig),
            (std::vector<int32_t>{12, 25, 38, 50, 63, 76, 88, 101, 114, 127}));
  EXPECT_EQ(TheMixerControls().cdVolume.GetVolume(), 127);
  EXPECT_TRUE(TheCdMusic().cd.IsPlaying());
  // The fade plays its track without storing it: the track is still the one CdPlay played.
  EXPECT_EQ(Run("return int(Cd.CdGetTrack())"), 2);
}

// A fade longer in milliseconds than the level moves by less than a level a tick.
TEST_F(CdCommandTest, AFadeOutLongerThanItsLevelTakesItsTime) {
  // 100 levels over 2000 ms is half a level a tick, and here a half reads as the level above: 99.5
  // as 100, 0.5 as 1.
  TheVolumeLevels().cd = 100;
  Run("Cd.CdPlay(3, true)\nCd.CdFadeOut(2000)");
  const std::vector<int32_t> levels = FadeLevels(rig);
  ASSERT_EQ(levels.size(), 200u);
  EXPECT_EQ(levels[0], 100);  // half a level down after the first tick
  EXPECT_EQ(levels[1], 99);
  EXPECT_EQ(levels[99], 50);
  EXPECT_EQ(levels[198], 1);
  EXPECT_FALSE(TheCdMusic().cd.IsPlaying());
  // The fade stops the CD and then puts the old level back, so the next track is not silent. The
  // 200th entry of the list is therefore 100, not 0.
  EXPECT_EQ(TheVolumeLevels().cd.load(), 100);
}

TEST_F(CdCommandTest, FadesOfNoDurationEndAtTheirFirstTick) {
  TheVolumeLevels().cd = 50;
  // The CD is played again for each duration because the fade before it stopped it. It loops, so
  // only the fade can be what ended it.
  for (const char* fade : {"Cd.CdFadeOut(0)", "Cd.CdFadeOut(-20)"}) {
    Run("Cd.CdPlay(3, true)");
    Run(fade);
    rig.Advance(10);
    EXPECT_FALSE(TheCdMusic().IsFading()) << fade;
    EXPECT_FALSE(TheCdMusic().cd.IsPlaying()) << fade;
    EXPECT_EQ(TheVolumeLevels().cd.load(), 50) << fade;
  }
}

// Only a fade has a level to put back. A plain stop must write none, or the 90 set by the script
// would be lost.
TEST_F(CdCommandTest, StoppingWithoutAFadeLeavesTheCdVolumeAlone) {
  Run("Mixer.MixerSetCd(90)\nCd.CdPlay(3, true)\nCd.CdStop()");
  EXPECT_EQ(TheMixerControls().cdVolume.GetVolume(), 90);
}

using MixerCommandTest = MediaCommandTest;

TEST_F(MixerCommandTest, SetAllAndGetAllInTheScriptsOrder) {
  Run("Mixer.MixerSetAll(10, 20, 30, 40, 50, 60)\nMixer.MixerGetAll(v[1])");
  VolumeLevels& levels = TheVolumeLevels();
  EXPECT_EQ(levels.master.load(), 10);
  EXPECT_EQ(levels.wave.load(), 20);
  EXPECT_EQ(levels.bgm.load(), 30);
  EXPECT_EQ(levels.cd.load(), 40);
  EXPECT_EQ(levels.se.load(), 50);
  EXPECT_EQ(levels.voice.load(), 60);
  // The six levels land in v[1] to v[6], master first and voice last.
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(V(i + 1), 10 * (i + 1));
  EXPECT_EQ(TheMixerControls().masterVolume.GetVolume(), 10);
  // Near the end of the array only the elements that are there are written.
  Run("Mixer.MixerGetAll(v[5])");
  // Starting at v[5] leaves room for three of the six levels: 10, 20 and 30 go to v[5], v[6] and
  // v[7].
  EXPECT_EQ(V(5), 10);
  EXPECT_EQ(V(7), 30);
}

TEST_F(MixerCommandTest, TheSystemLevelsReadTheMixerUnlessItIsOff) {
  EXPECT_EQ(Run("return int(Mixer.MixerGetMaster())"), 127);  // a fresh mixer is at full volume
  TheMedia().mixerOff = true;
  // The stored 7 differs from both the mixer's 127 and the script's 99, so the answer shows where
  // it came from. With the mixer off the set changes neither value.
  TheVolumeLevels().master = 7;
  EXPECT_EQ(Run("Mixer.MixerSetMaster(99)\nreturn int(Mixer.MixerGetMaster())"), 7);
  EXPECT_EQ(TheMixerControls().masterVolume.GetVolume(), 127);
}

TEST_F(MixerCommandTest, EngineLevelsReachTheirSounds) {
  WriteWave("se.wav", 4410);
  WriteOgg("bgm.ogg", 44100);
  Run("Sound.SoundLoad(s[0], \"se.wav\")\nStream.StreamOpen(\"bgm.ogg\")\n"
      "Mixer.MixerSetSe(40)\nMixer.MixerSetBgm(33)");
  EXPECT_EQ(Global(0).GetVolume(), 40);
  EXPECT_EQ(TheStreamSoundCommand().Current().ogg.GetVolume(), 33);
  // No level is negative, so -1 shows that the callback has not run.
  int32_t voiceLevel = -1;
  TheMedia().setVoiceLevel = [&](int32_t level) { voiceLevel = level; };
  Run("Mixer.MixerSetVoice(12)");
  EXPECT_EQ(voiceLevel, 12);
}

using MixerCommandDeathTest = MixerCommandTest;

TEST_F(MixerCommandDeathTest, ALevelOf128IsRefused) {
  // The statement runs in a child process, since it ends the engine. The reported value is then
  // looked up in the error file on disk.
  EXPECT_EXIT(Run("Mixer.MixerSetBgm(128)"), ::testing::ExitedWithCode(255), "");
  std::ifstream report(folder / "Debug" / "err.txt", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(report)), {});
  EXPECT_NE(text.find("128"), std::string::npos);
}

}  // namespace
