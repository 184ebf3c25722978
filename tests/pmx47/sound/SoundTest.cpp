/*
 * Checks fades, resets, clearing and volume levels of a sound loaded from one wave file. Time
 * moves only through the rig's Advance, so a fade can be counted tick by tick and ends at an exact
 * moment. The volume levels are global state that the rig puts back to startup values for each
 * test, and the tests then change them. The count of active timers is read afterwards to show that
 * no fade leaves its timer behind.
 */
#include <gtest/gtest.h>

#include "pmx47/sound/Sound.h"
#include "tests/pmx47/sound/SoundRig.h"

namespace {

using kvr::tools::SoundFiles;

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = rig.Write("se.wav", SoundFiles::Wave16(44100, 1, TestSignal(44100 * 3, 1)));
  }
  bool Load(Sound& sound) { return rig.dsound.LoadWave(sound, SoundRig::Plain(path_)); }

  // A member of the fixture, so it outlives the sounds, which are locals of the test bodies.
  SoundRig rig;
  std::string path_;
};

struct FadeCase {
  const char* what;
  Sound::FadeDirection direction;
  int32_t milliseconds;
  int32_t seLevel;
  // The length divided by the tick (1000 / 100 = 10), but at least 1: a zero or negative length
  // still needs one tick to finish. At level zero a fade-in of 300 ms also takes 1, because it
  // starts at its target.
  int32_t ticks;  // until the fade ends
  bool stopped;
};

TEST_F(SoundTest, FadesEndAfterTheirTicksAtTheCategoryLevel) {
  const FadeCase cases[] = {
      {"in over a second", Sound::kFadeIn, 1000, 100, 10, false},
      {"out over half a second", Sound::kFadeOut, 500, 100, 5, true},
      {"in of zero length", Sound::kFadeIn, 0, 100, 1, false},
      {"out of zero length", Sound::kFadeOut, 0, 100, 1, true},
      {"out at level zero", Sound::kFadeOut, 0, 0, 1, true},
      {"in at level zero", Sound::kFadeIn, 300, 0, 1, false},
      {"in of negative length", Sound::kFadeIn, -50, 90, 1, false},
  };
  for (const FadeCase& c : cases) {
    TheVolumeLevels().se = c.seLevel;
    Sound sound;
    ASSERT_TRUE(Load(sound));
    sound.ownLevel = 30;  // plays no part in a fade
    ASSERT_TRUE(sound.PlayLoop(false));
    // A fade goes on from whatever fadeVolume holds, so each case sets its own starting point.
    sound.fadeVolume = c.direction == Sound::kFadeIn ? 0.0f : static_cast<float>(c.seLevel);
    ASSERT_TRUE(sound.StartFade(c.direction, c.milliseconds)) << c.what;
    int32_t ticks = 0;
    // The bound turns a fade that never ends into a wrong count instead of a hang.
    while (sound.IsFading() && ticks < 1000) {
      rig.Advance(Sound::kFadeTickMs);
      ++ticks;
    }
    EXPECT_EQ(ticks, c.ticks) << c.what;
    // This holds after a fade-out too: once the sound has stopped, its volume is back at the
    // category level, not at zero.
    EXPECT_EQ(sound.GetVolume(), c.seLevel) << c.what;
    EXPECT_EQ(sound.IsPlaying(), !c.stopped) << c.what;
    EXPECT_EQ(sound.fadeDone, 1) << c.what;
  }
  EXPECT_EQ(rig.timers.ActiveCount(), 0u);
}

TEST_F(SoundTest, AFadeInMovesTheVolumeOneStepATick) {
  TheVolumeLevels().se = 100;
  Sound sound;
  ASSERT_TRUE(Load(sound));
  ASSERT_TRUE(sound.Play(false));
  sound.fadeVolume = 0;
  ASSERT_TRUE(sound.StartFade(Sound::kFadeIn, 400));  // 25 a tick
  std::vector<int32_t> levels;
  for (int i = 0; i < 4; ++i) {
    rig.Advance(100);
    levels.push_back(sound.GetVolume());
  }
  EXPECT_EQ(levels, (std::vector<int32_t>{25, 50, 75, 100}));
}

TEST_F(SoundTest, ResetDoesWhatItIsAskedOnlyWithABuffer) {
  Sound sound;
  sound.name = "kept";
  sound.fadeTimer = 77;  // a sound without a buffer is left alone entirely
  sound.Reset(true, true, true, true);
  EXPECT_EQ(sound.fadeTimer.load(), 77u);
  EXPECT_EQ(sound.name, "kept");
  // The made-up timer id is taken back by hand, since Reset left it in place and no such timer
  // exists.
  sound.fadeTimer = 0;
  ASSERT_TRUE(Load(sound));
  ASSERT_TRUE(sound.PlayLoop(false));
  sound.fadeVolume = 127;
  ASSERT_TRUE(sound.StartFade(Sound::kFadeOut, 1000));
  sound.ownLevel = 40;
  sound.Reset(/*killFade=*/true, /*stop=*/true, /*release=*/false, /*applyVolume=*/true);
  EXPECT_FALSE(sound.IsFading());
  EXPECT_EQ(rig.timers.ActiveCount(), 0u);
  EXPECT_FALSE(sound.IsPlaying());
  EXPECT_EQ(sound.GetVolume(), 40);
  // Release drops the name together with the buffer.
  sound.Reset(false, false, /*release=*/true, false);
  EXPECT_FALSE(sound.HasBuffer());
  EXPECT_TRUE(sound.name.empty());
}

TEST_F(SoundTest, ClearEmptiesTheSoundButKeepsItsCategory) {
  Sound sound;
  ASSERT_TRUE(Load(sound));
  sound.category = Sound::kVoice;
  sound.autoplay = sound.loop = true;
  sound.ownLevel = 12;
  sound.fadeVolume = 50;
  // A fade can start on a sound that is not playing; Clear has to end its timer as well.
  ASSERT_TRUE(sound.StartFade(Sound::kFadeOut, 1000));
  sound.Clear();
  EXPECT_FALSE(sound.HasBuffer());
  EXPECT_FALSE(sound.IsFading());
  EXPECT_FALSE(sound.autoplay);
  EXPECT_FALSE(sound.loop);
  EXPECT_EQ(sound.ownLevel.load(), -1);
  EXPECT_EQ(sound.fadeVolume, 0.0f);
  EXPECT_EQ(sound.category.load(), Sound::kVoice);
  EXPECT_EQ(rig.timers.ActiveCount(), 0u);
}

TEST_F(SoundTest, ApplyVolumeFollowsTheOwnLevelOrTheCategory) {
  TheVolumeLevels().se = 90;
  TheVolumeLevels().voice = 20;
  Sound sound;
  ASSERT_TRUE(Load(sound));
  sound.ApplyVolume();
  EXPECT_EQ(sound.GetVolume(), 90);
  sound.category = Sound::kVoice;
  sound.ApplyVolume();
  EXPECT_EQ(sound.GetVolume(), 20);
  sound.category = 7;  // every other value is a sound effect
  sound.ApplyVolume();
  EXPECT_EQ(sound.GetVolume(), 90);
  // A level of its own wins over the category: 5 is used although the sound effect level is 90.
  sound.ownLevel = 5;
  sound.ApplyVolume();
  EXPECT_EQ(sound.GetVolume(), 5);
}

}  // namespace
