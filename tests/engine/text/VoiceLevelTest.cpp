// The Voice level of the mixer statements reaches the sounds attached to the voice channels.
#include <gtest/gtest.h>

#include "engine/text/TextCommand.h"
#include "engine/text/TextSetting.h"
#include "tests/engine/media/MediaTestFixture.h"

namespace {

class VoiceLevelTest : public MediaCommandTest {
 protected:
  void SetUp() override {
    MediaCommandTest::SetUp();
    TheTextSetting().ResetForRun();
    InstallTextCommand();
  }
  void TearDown() override {
    TheTextSetting().ResetForRun();
    MediaCommandTest::TearDown();
  }
};

TEST_F(VoiceLevelTest, TheVoiceLevelSetsBothChannelsAndNoOtherSound) {
  WriteWave("voice.wav", 4410);
  Run("Sound.SoundLoad(s[0], \"voice.wav\")\nSound.SoundLoad(s[1], \"voice.wav\")\n"
      "Sound.SoundLoad(s[2], \"voice.wav\")\nMixer.MixerSetSe(90)\n"
      "Text.AttachLineVoice(s[0])\nText.AttachBacklogVoice(s[1])\nMixer.MixerSetVoice(40)");
  EXPECT_EQ(Global(0).GetVolume(), 40);
  EXPECT_EQ(Global(1).GetVolume(), 40);
  EXPECT_EQ(Global(2).GetVolume(), 90) << "a sound effect keeps the SE level";
  // A channel whose sound holds no buffer any more is passed over.
  Run("Sound.SoundRelease(s[0])\nMixer.MixerSetVoice(7)");
  EXPECT_EQ(Global(1).GetVolume(), 7);
}

}  // namespace
