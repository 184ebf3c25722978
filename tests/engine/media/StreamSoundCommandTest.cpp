// The stream statements (class 3) from assembled scripts under the test's clock.
#include <gtest/gtest.h>

#include <cmath>

#include "pmx47/sound/VolumeLevels.h"
#include "tests/engine/media/MediaTestFixture.h"

namespace {

class StreamSoundCommandTest : public MediaCommandTest {
 protected:
  void SetUp() override {
    MediaCommandTest::SetUp();
    WriteWave("a.wav", 44100 * 3);
    WriteWave("b.wav", 44100 * 3);
    WriteOgg("c.ogg", 44100 * 3);
  }
  StreamSoundSlot& Current() { return TheStreamSoundCommand().Current(); }
  StreamSoundSlot& Other() { return TheStreamSoundCommand().Other(); }
  static int32_t Level(StreamSoundSlot& slot) {
    return slot.wave.HasBuffer() ? slot.wave.GetVolume() : slot.ogg.GetVolume();
  }
};

TEST_F(StreamSoundCommandTest, EveryStatementHasItsHandler) {
  EXPECT_EQ(ExpectUnhandledWithoutAHandler(spt::CommandClass::StreamSound), 256 - 0xD);
}

TEST_F(StreamSoundCommandTest, OpenPlaysAndTheQueriesFollowTheCurrentSlot) {
  EXPECT_EQ(Run(R"(
Stream.StreamOpen("%s.ogg", "c")
if (!bool(Stream.StreamIsPlaying()) || !bool(Stream.StreamIsLooping())) { return 1 }
if (string(Stream.StreamGetName()) != "c.ogg") { return 2 }
Stream.StreamPlay(false)
if (!bool(Stream.StreamIsPlaying())) { return 3 }
Stream.StreamStopAll()
if (bool(Stream.StreamIsPlaying())) { return 4 }
Stream.StreamSetFlags(false, true)
Stream.StreamOpen("a.wav")
if (bool(Stream.StreamIsPlaying())) { return 5 }
if (!bool(Stream.StreamIsEnabled())) { return 6 }
Stream.StreamSetEnabled(false)
Stream.StreamPlay(true)
if (bool(Stream.StreamIsPlaying())) { return 7 }
return 0
)"),
            0);
}

TEST_F(StreamSoundCommandTest, AnUpperCaseExtensionIsNotRecognised) {
  Runtime().startupComplete = true;
  Runtime().continueAfterError = true;
  ASSERT_TRUE(boxes.AddRuleText("yes"));
  rig.Write("d.WAV", kvr::tools::SoundFiles::Wave16(44100, 2, TestSignal(44100, 2)));
  Run("Stream.StreamOpen(\"d.WAV\")");
  EXPECT_FALSE(Current().wave.HasBuffer());
  EXPECT_EQ(Current().name, "d.WAV");
  EXPECT_EQ(boxes.Boxes().size(), 2u);  // the error, then the silencing question
  Run("Stream.StreamOpen(\"d.WAV\")");
  EXPECT_EQ(boxes.Boxes().size(), 2u);
}

TEST_F(StreamSoundCommandTest, FadeInAndOutOfTheCurrentSlot) {
  TheVolumeLevels().bgm = 100;
  Run("Stream.StreamOpenFadeIn(1000, \"a.wav\")");
  EXPECT_TRUE(Runtime().stateStack.current.resultStatus);
  EXPECT_EQ(Level(Current()), 0);
  rig.Advance(500);
  EXPECT_EQ(Level(Current()), 50);
  EXPECT_EQ(Run("if (bool(Stream.StreamFadeOut(100))) { return 1 }\nreturn 0"), 0);
  rig.Advance(500);
  EXPECT_FALSE(Current().IsFading());
  EXPECT_EQ(Level(Current()), 100);
  Run("Stream.StreamFadeOut(300)");
  rig.Advance(300);
  EXPECT_FALSE(Current().IsPlaying());
  EXPECT_EQ(Level(Current()), 100);  // back at the Bgm level once stopped
  EXPECT_EQ(rig.timers.ActiveCount(), 0u);
}

TEST_F(StreamSoundCommandTest, StoppingDuringAFadeOutStopsAtOnceAtTheBgmLevel) {
  Run("Stream.StreamOpen(\"c.ogg\")\nStream.StreamFadeOut(1000)");
  rig.Advance(300);
  EXPECT_LT(Level(Current()), 127);
  Run("Stream.StreamStopAll()");
  EXPECT_FALSE(Current().IsPlaying());
  EXPECT_FALSE(Current().IsFading());
  EXPECT_EQ(Level(Current()), 127);
  EXPECT_EQ(rig.timers.ActiveCount(), 0u);
}

TEST_F(StreamSoundCommandTest, CrossFadesSwapTheSlotsAndPlayTheNewPiece) {
  Run("Stream.StreamOpen(\"a.wav\")");
  EXPECT_EQ(Run("if (!bool(Stream.StreamCrossFade(500, \"b.wav\"))) { return 1 }\n"
                "if (bool(Stream.StreamCrossFade(500, \"c.ogg\"))) { return 2 }\nreturn 0"),
            0);
  EXPECT_EQ(Current().name, "b.wav");
  EXPECT_EQ(Other().name, "a.wav");
  EXPECT_TRUE(Current().IsFading());
  rig.Advance(500);
  EXPECT_FALSE(Other().IsPlaying());  // the old piece stops at the end of its fade
  EXPECT_TRUE(Current().IsPlaying());
  EXPECT_EQ(Level(Current()), 127);
  // The third piece is an Ogg stream opened into the slot that still holds the first WAV one:
  // what plays is the new piece.
  Run("Stream.StreamCrossFade(200, \"c.ogg\")");
  rig.Advance(200);
  EXPECT_EQ(Current().name, "c.ogg");
  EXPECT_FALSE(Current().wave.HasBuffer());
  EXPECT_TRUE(Current().ogg.IsPlaying());
  rig.Record();
  rig.Advance(100);
  bool sounding = false;
  for (int16_t sample : rig.output->record) sounding = sounding || sample != 0;
  EXPECT_TRUE(sounding);
}

TEST_F(StreamSoundCommandTest, TurningMusicOnRestartsTheCurrentSlotLooped) {
  Run("Stream.StreamSetFlags(true, false)\nStream.StreamOpen(\"c.ogg\")");
  // A stream's buffer always loops; the stream's state says whether the music does.
  EXPECT_EQ(Current().ogg.GetState(), DSoundBuffer::kPlayingOnce);
  TheStreamSoundCommand().SetBgmEnabled(false);
  EXPECT_FALSE(Current().IsPlaying());
  TheStreamSoundCommand().SetBgmEnabled(true);
  EXPECT_EQ(Current().ogg.GetState(), DSoundBuffer::kLooping);
  EXPECT_TRUE(Current().IsPlaying());
}

// Unsigned 8-bit data is silent at 0x80: a stream played once goes on with that after its data,
// not with the most negative value (a full-scale offset under every other sound).
TEST_F(StreamSoundCommandTest, AnEightBitWaveStreamPlayedOnceEndsInSilence) {
  std::vector<uint8_t> tone(44100);  // one second, mono
  for (size_t i = 0; i < tone.size(); ++i) {
    tone[i] = static_cast<uint8_t>(128 + std::lround(100 * std::sin(i * 2 * 3.14159265 / 100)));
  }
  rig.Write("tone8.wav", kvr::tools::SoundFiles::Wave(44100, 8, 1, tone.data(), tone.size()));
  rig.Record();
  Run("Stream.StreamSetFlags(true, false)\nStream.StreamOpen(\"tone8.wav\")");
  rig.Advance(3000);
  const std::vector<int16_t>& record = rig.output->record;
  ASSERT_EQ(record.size(), size_t{3 * 44100 * 2});
  EXPECT_EQ(record[2 * 25], 100 * 256);  // a quarter of the tone's period in: its peak
  size_t sounding = 0;
  for (size_t i = 2 * 44100; i < record.size(); ++i) sounding += record[i] != 0;
  EXPECT_EQ(sounding, 0u);
  EXPECT_TRUE(Current().IsPlaying());
}

// A looped piece shorter than the half buffer that starts it plays from its start again at once.
TEST_F(StreamSoundCommandTest, ALoopedOggStreamShorterThanTwoSecondsWrapsFromTheStart) {
  WriteOgg("short.ogg", 22050);
  const std::vector<int16_t> once = WholeDecode(rig, rig.folder / "short.ogg");
  ASSERT_FALSE(once.empty());
  rig.Record();
  Run("Stream.StreamOpen(\"short.ogg\")");
  EXPECT_TRUE(Current().ogg.IsLooping());
  rig.Advance(5000);
  EXPECT_EQ(FirstDifference(rig.output->record, once, /*looped=*/true), -1);
}

}  // namespace
