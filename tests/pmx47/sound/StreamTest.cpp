/*
 * Plays Ogg and wave streams into the rig's manual output and compares the recorded frames with a
 * reference, sample by sample. Each run starts recording before it plays, so that the first
 * recorded frame is the first of the sound, then advances the clock far enough to cross several
 * refills. Looped runs expect the sound repeated without a gap, single runs expect silence after
 * its end.
 */
#include <gtest/gtest.h>

#include "pmx47/sound/DWaveStream.h"
#include "pmx47/sound/OggStream.h"
#include "pmx47/sound/Sound.h"
#include "tests/pmx47/sound/SoundRig.h"

namespace {

using kvr::tools::SoundFiles;

class StreamTest : public ::testing::Test {
 protected:
  SoundRig rig;
};

TEST_F(StreamTest, AnOggStreamPlaysTheWholeDecodeAcrossRefillsAndLoopWraps) {
  // 3.3 seconds: refills of two seconds wrap the data within the first loop.
  const std::vector<uint8_t> file = SoundFiles::OggVorbis(44100, 2, TestSignal(145530, 2));
  const std::string path = rig.Write("bgm.ogg", file);
  // Vorbis is lossy, so the stream is compared with a full decode of the same file and not with
  // the signal that was encoded.
  const std::vector<int16_t> reference = WholeDecode(rig, path);
  ASSERT_FALSE(reference.empty());

  OggStream stream;
  ASSERT_TRUE(rig.dsound.LoadOggStream(stream, SoundRig::Plain(path)));
  rig.Record();
  ASSERT_TRUE(stream.PlayLooped());
  EXPECT_EQ(stream.state, DSoundBuffer::kLooping);
  // Twelve seconds of a 3.3 second sound wrap three times, at 3.3, 6.6 and 9.9 seconds.
  rig.Advance(12000);
  EXPECT_EQ(FirstDifference(rig.output->record, reference, true), -1);
  EXPECT_TRUE(stream.IsPlaying());
  ASSERT_TRUE(stream.Stop());
  EXPECT_FALSE(stream.IsPlaying());
  // Stop also ends the timer that the playing stream used.
  EXPECT_EQ(rig.timers.ActiveCount(), 0u);
  EXPECT_FALSE(stream.Stop());  // already stopped: false, no code
  EXPECT_EQ(stream.error.GetCode(), 0);
  // Played again it starts from the beginning.
  rig.Record();
  ASSERT_TRUE(stream.PlayOnce());
  // The 4.7 seconds after the sound's end must be silent.
  rig.Advance(8000);
  EXPECT_EQ(FirstDifference(rig.output->record, reference, false), -1);
  // Played once, it ends in silence but still reports playing.
  EXPECT_TRUE(stream.IsPlaying());
}

TEST_F(StreamTest, AWaveStreamPlaysTheFileAcrossChunksAndLoopWraps) {
  const std::vector<int16_t> samples = TestSignal(119070, 2);  // 2.7 seconds
  const std::string path = rig.Write("bgm.wav", SoundFiles::Wave16(44100, 2, samples));
  DWaveStream stream;
  ASSERT_TRUE(rig.dsound.LoadWaveStream(stream, SoundRig::Plain(path)));
  rig.Record();
  ASSERT_TRUE(stream.PlayLooped());
  rig.Advance(9000);
  // PCM is stored unchanged, so the samples themselves are the reference. Nine seconds wrap at
  // 2.7, 5.4 and 8.1.
  EXPECT_EQ(FirstDifference(rig.output->record, samples, true), -1);
  ASSERT_TRUE(stream.Stop());
  EXPECT_EQ(rig.timers.ActiveCount(), 0u);
  rig.Record();
  ASSERT_TRUE(stream.PlayOnce());
  rig.Advance(6000);
  EXPECT_EQ(FirstDifference(rig.output->record, samples, false), -1);
  EXPECT_TRUE(stream.IsPlaying());
  // Released while it still reports playing: the timer has to go without a Stop before it.
  stream.Release();
  EXPECT_FALSE(stream.HasBuffer());
  EXPECT_EQ(rig.timers.ActiveCount(), 0u);
}

TEST_F(StreamTest, StopAndReleaseOfStreamsThatDoNotPlay) {
  OggStream ogg;
  // Nothing was loaded, so this Stop sets a code, unlike the Stop of a loaded stream that is
  // already stopped.
  EXPECT_FALSE(ogg.Stop());
  EXPECT_EQ(ogg.error.GetCode(), ErrorCode::kPointerNull);
  EXPECT_FALSE(ogg.PlayLooped());
  DWaveStream wave;
  EXPECT_FALSE(wave.PlayLooped());
  EXPECT_EQ(wave.error.GetCode(), ErrorCode::kPointerNull);
}

TEST_F(StreamTest, AnOggStreamOfNoSoundLoopsIntoSilenceWithoutHanging) {
  // A file whose stream holds no frames at all: the looped refill must not spin for ever.
  const std::string path = rig.Write("empty.ogg", SoundFiles::OggVorbis(44100, 2, {}));
  OggStream stream;
  ASSERT_TRUE(rig.dsound.LoadOggStream(stream, SoundRig::Plain(path)));
  rig.Record();
  ASSERT_TRUE(stream.PlayLooped());
  rig.Advance(5000);
  // A reference of one zero sample, looped, demands zero everywhere. It cannot be empty, because
  // the looped comparison takes the index modulo its size.
  EXPECT_EQ(FirstDifference(rig.output->record, {0}, true), -1);
}

}  // namespace
