// The sound statements (class 2) from assembled scripts under the test's clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/media/MediaMessages.h"
#include "engine/media/SoundCommand.h"
#include "engine/script/RuntimeError.h"
#include "platform/os/CodePage.h"
#include "pmx47/sound/VolumeLevels.h"
#include "tests/engine/media/MediaTestFixture.h"

namespace {

// Runs assembled scripts through the sound statements and checks the result from both sides:
// inside the script through its queries, and outside through Global(i), which reads the same
// element as s[i]. A checking script returns 0, or the number of its first failed check, so a
// failure names the step. SetUp writes the two files that most scripts load. Sounds and settings
// last from one Run to the next within a test, and fades move on only as rig.Advance moves the
// clock.
class SoundCommandTest : public MediaCommandTest {
 protected:
  void SetUp() override {
    MediaCommandTest::SetUp();
    WriteWave("se.wav", 44100);
    WriteOgg("voice.ogg", 22050);
  }
};

TEST_F(SoundCommandTest, EveryStatementHasItsHandler) {
  EXPECT_EQ(ExpectUnhandledWithoutAHandler(spt::CommandClass::Sound), 256 - 0x17);
}

TEST_F(SoundCommandTest, LoadPlayStopAndTheQueries) {
  // Loading alone does not start a sound (check 4). Level -1 drops the sound's own level for that
  // of its category: s[1] is in category 1, so after MixerSetVoice(20) it answers 20 instead of
  // 30.
  EXPECT_EQ(Run(R"(
if (!bool(Sound.SoundIsEmpty(s[0]))) { return 1 }
Sound.SoundLoad(s[0], "%s.wav", "se")
if (bool(Sound.SoundIsEmpty(s[0]))) { return 2 }
if (string(Sound.SoundGetName(s[0])) != "se.wav") { return 3 }
if (bool(Sound.SoundIsPlaying(s[0]))) { return 4 }
Sound.SoundPlay(s[0], true)
if (!bool(Sound.SoundIsLooping(s[0]))) { return 5 }
Sound.SoundStop(s[0])
if (bool(Sound.SoundIsPlaying(s[0]))) { return 6 }
Sound.SoundPlay(s[0], false)
if (!bool(Sound.SoundIsPlaying(s[0])) || bool(Sound.SoundIsLooping(s[0]))) { return 7 }
Sound.SoundLoad(s[1], "voice.ogg")
Sound.SoundSetCategory(s[1], 1)
if (int(Sound.SoundGetCategory(s[1])) != 1) { return 8 }
Sound.SoundSetLevel(s[1], 30)
if (int(Sound.SoundGetLevel(s[1])) != 30) { return 9 }
Mixer.MixerSetVoice(20)
Sound.SoundSetLevel(s[1], -1)
if (int(Sound.SoundGetLevel(s[1])) != 20) { return 10 }
Sound.SoundRelease(s[0])
if (!bool(Sound.SoundIsEmpty(s[0])) || string(Sound.SoundGetName(s[0])) != "") { return 11 }
return 0
)"),
            0);
}

TEST_F(SoundCommandTest, AutoplayFlagsStartALoadedSound) {
  // The flags act at load time, so they are set first. The first boolean starts the sound once it
  // is loaded, the second makes that start a looped one.
  EXPECT_EQ(Run(R"(
Sound.SoundSetFlags(s[0], true, true)
Sound.SoundLoad(s[0], "se.wav")
if (!bool(Sound.SoundIsLooping(s[0]))) { return 1 }
Sound.SoundSetFlags(s[1], true, false)
Sound.SoundLoad(s[1], "se.wav")
if (!bool(Sound.SoundIsPlaying(s[1])) || bool(Sound.SoundIsLooping(s[1]))) { return 2 }
return 0
)"),
            0);
}

TEST_F(SoundCommandTest, SoundsOffStopEverythingAndPlayNothing) {
  // Both waits must return at once: the first on a sound that does not play, the second on a
  // looped one, which has no end. If either blocked, the script would never reach its return.
  EXPECT_EQ(Run(R"(
Sound.SoundLoad(s[0], "se.wav")
Sound.SoundLoad(s[1], "se.wav")
Sound.SoundPlay(s[0], true)
Sound.SoundSetEnabled(false)
if (bool(Sound.SoundIsEnabled()) || bool(Sound.SoundIsPlaying(s[0]))) { return 1 }
Sound.SoundPlay(s[1], true)
if (bool(Sound.SoundIsPlaying(s[1]))) { return 2 }
Sound.SoundWaitEnd(s[1])
Sound.SoundSetEnabled(true)
Sound.SoundPlay(s[1], true)
Sound.SoundWaitEnd(s[1])
if (!bool(Sound.SoundIsPlaying(s[1]))) { return 3 }
return 0
)"),
            0);
}

struct RangeCase {
  // Index just past the last element treated: from s[2], 3 touches element 2 alone. Both 0 and a
  // value beyond the array, such as 99, mean up to the array's end.
  int32_t end;
  std::vector<bool> empty;  // elements 0..4 afterwards
};

TEST_F(SoundCommandTest, ReleaseAndStopRangesFromAnElementToAnEnd) {
  for (const RangeCase& c : {RangeCase{0, {false, false, true, true, true}},
                             RangeCase{3, {false, false, true, false, false}},
                             RangeCase{99, {false, false, true, true, true}}}) {
    // Loads all five elements again, since the pass before released some of them.
    Run(R"(
int i
while (i < 5) {
  Sound.SoundLoad(s[i], "se.wav")
  Sound.SoundPlay(s[i], true)
  i += 1
}
)");
    Run("Sound.SoundStopRange(s[2], " + std::to_string(c.end) + ")");
    // Stopping is checked before the release, because a released element does not play either and
    // would hide a stop that did nothing. The same table serves both checks.
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(Global(i).IsPlaying(), !c.empty[i]) << c.end << i;
    Run("Sound.SoundReleaseRange(s[2], " + std::to_string(c.end) + ")");
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(!Global(i).HasBuffer(), c.empty[i]) << c.end << i;
  }
}

TEST_F(SoundCommandTest, ListLoadsStopAtTheLastElement) {
  // Three names, one to a line, for a load that starts at s[3] and so has room for two.
  rig.Write("sounds.txt", {'s', 'e', '.', 'w', 'a',  'v', '\n', 'v', 'o', 'i', 'c', 'e',
                           '.', 'o', 'g', 'g', '\n', 's', 'e',  '.', 'w', 'a', 'v', '\n'});
  Run("Sound.SoundLoadList(s[3], \"sounds.txt\")");
  EXPECT_EQ(Global(3).name, "se.wav");
  EXPECT_EQ(Global(4).name, "voice.ogg");  // the third name has no element left
  EXPECT_FALSE(Global(0).HasBuffer());
}

TEST_F(SoundCommandTest, LoadFailuresAreReportedAndMaySilenceLaterBoxes) {
  Runtime().startupComplete = true;
  Runtime().continueAfterError = true;
  // Answers yes to each box.
  ASSERT_TRUE(boxes.AddRuleText("yes"));  // continue, then silence
  Run("Sound.SoundLoad(s[0], \"missing.wav\")");
  const size_t shown = boxes.Boxes().size();
  // At least the error itself and the question whether to silence later ones.
  EXPECT_GE(shown, 2u);
  Run("Sound.SoundLoad(s[0], \"missing.wav\")");
  EXPECT_EQ(boxes.Boxes().size(), shown);  // only the debugger hears of it now
  // One row for each failed load, so the silenced second failure still left its own. The text is
  // in code page 932 and is converted before comparing.
  ASSERT_EQ(debugger.rows.size(), 2u);
  EXPECT_EQ(os::Cp932ToUtf8Lossy(debugger.rows[1].text), "ﾌｧｲﾙ[ missing.wav ]のﾛｰﾄﾞに失敗しました");
}

// WAV files with the extensible format record and a PCM sub-format load and play, as sounds and
// as streams.
TEST_F(SoundCommandTest, ExtensiblePcmWaveFilesLoadAndPlay) {
  const std::vector<int16_t> stereo = TestSignal(44100, 2);
  // The last argument counts bytes, two for each 16-bit sample.
  rig.Write("ext.wav", kvr::tools::SoundFiles::WaveExtensible(44100, 16, 2, 1, stereo.data(),
                                                              stereo.size() * 2));
  // Recording starts before the sound does, so that the first recorded sample lines up with the
  // first of the file.
  rig.Record();
  EXPECT_EQ(Run(R"(
Sound.SoundLoad(s[0], "ext.wav")
if (bool(Sound.SoundIsEmpty(s[0]))) { return 1 }
Sound.SoundPlay(s[0], false)
if (!bool(Sound.SoundIsPlaying(s[0]))) { return 2 }
return 0
)"),
            0);
  rig.Advance(500);
  EXPECT_EQ(FirstDifference(rig.output->record, stereo, /*looped=*/false), -1);
  Run("Sound.SoundStop(s[0])\nStream.StreamOpen(\"ext.wav\")");
  EXPECT_TRUE(TheStreamSoundCommand().Current().wave.IsPlaying());
}

TEST_F(SoundCommandTest, FadesInAndOutInTenthsOfASecond) {
  TheVolumeLevels().se = 100;
  EXPECT_EQ(Run(R"(
Sound.SoundSetFlags(s[0], false, true)
if (!bool(Sound.SoundLoadFadeIn(s[0], 1000, "se.wav"))) { return 1 }
if (!bool(Sound.SoundIsFading(s[0]))) { return 2 }
if (int(Sound.SoundGetLevel(s[0])) != 0) { return 3 }
// No second fade, and no load, while one runs.
if (bool(Sound.SoundLoadFadeIn(s[0], 1000, "voice.ogg"))) { return 4 }
if (bool(Sound.SoundFadeOut(s[0], 10))) { return 5 }
return 0
)"),
            0);
  // The refused second load left the first sound in place.
  EXPECT_EQ(Global(0).name, "se.wav");
  rig.Advance(500);
  // Half of the 1000 ms at a target of 100 gives 50.
  EXPECT_EQ(Global(0).GetVolume(), 50);
  rig.Advance(500);
  EXPECT_FALSE(Global(0).IsFading());
  EXPECT_EQ(Global(0).GetVolume(), 100);
  Run("Sound.SoundFadeOut(s[0], 0)");  // a fade of no length ends at its first tick
  // Ticks are 100 ms apart, so the sound still plays at 99 ms and stops at 100.
  rig.Advance(99);
  EXPECT_TRUE(Global(0).IsPlaying());
  rig.Advance(1);
  EXPECT_FALSE(Global(0).IsPlaying());
  // The level returns to the category's after the fade-out; left at 0, the next play would be
  // silent.
  EXPECT_EQ(Global(0).GetVolume(), 100);
  EXPECT_EQ(rig.timers.ActiveCount(), 0u);
}

TEST_F(SoundCommandTest, StoppingDuringAFadeEndsItAtOnce) {
  Run("Sound.SoundLoadFadeIn(s[0], 2000, \"se.wav\")");
  rig.Advance(300);
  // At 300 of 2000 ms the level is still far below its target, so the 127 checked below can only
  // come from the stop.
  Run("Sound.SoundStop(s[0])");
  EXPECT_FALSE(Global(0).IsFading());
  EXPECT_EQ(rig.timers.ActiveCount(), 0u);
  EXPECT_EQ(Global(0).GetVolume(), 127);  // re-levelled
}

TEST_F(SoundCommandTest, MeterSumsOrAveragesTheSamplesAtTheCursor) {
  const std::vector<int16_t> stereo(2 * 4410, -1000);
  rig.Write("flat.wav", kvr::tools::SoundFiles::Wave16(44100, 2, stereo));
  const std::vector<uint8_t> eight(4410, 128 + 20);
  rig.Write("flat8.wav", kvr::tools::SoundFiles::Wave(44100, 8, 1, eight.data(), eight.size()));
  // Constant samples make the results independent of the cursor's position. The last argument
  // picks the average (1) or the sum (0) of the magnitudes, so -1000 counts as 1000.
  Run(R"(
Sound.SoundLoad(s[0], "flat.wav")
Sound.SoundPlay(s[0], true)
Sound.SoundLoad(s[1], "flat8.wav")
Sound.SoundPlay(s[1], true)
v[0] = int(Sound.SoundMeter(s[0], 441, 1))
v[1] = int(Sound.SoundMeter(s[0], 441, 0))
v[2] = int(Sound.SoundMeter(s[1], 100, 1))
v[3] = int(Sound.SoundMeter(s[0], -5, 1))
v[4] = int(Sound.SoundMeter(s[0], 2000000000, 1))
v[5] = int(Sound.SoundMeter(s[2], 441, 1))
)");
  EXPECT_EQ(V(0), 1000);
  EXPECT_EQ(V(1), 882 * 1000);  // 441 frames of two values
  EXPECT_EQ(V(2), 20);          // 8-bit samples count from their middle
  EXPECT_EQ(V(3), 0);
  EXPECT_EQ(V(4), 1000);  // never more than the buffer
  EXPECT_EQ(V(5), 0);     // nothing loaded
}

using SoundCommandDeathTest = SoundCommandTest;

// Reads the report as raw bytes, so that line ends and encoded text compare unchanged. A report
// that cannot be opened gives an empty string, in which no message is found.
std::string ErrorReport(const std::filesystem::path& folder) {
  std::ifstream report(folder / "Debug" / "err.txt", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(report)), {});
}

TEST_F(SoundCommandDeathTest, OutOfRangeLevelsAndRangesOutsideASoundVariableEndTheEngine) {
  // The statement runs in a child process that exits with 255. The report it writes to disk
  // outlives it, which is how the parent can read it. 128 is the first level past the top, 127.
  EXPECT_EXIT(Run("Sound.SoundSetLevel(s[0], 128)"), ::testing::ExitedWithCode(255), "");
  char range[256];
  std::snprintf(range, sizeof(range), Msg(RuntimeMessage::ArgumentRange), 2, -1, 128, 128);
  // Only the message's first line is compared. The text must contain a line break, because the
  // strchr result marks the end of the copy.
  const std::string firstLine(range, std::strchr(range, '\n'));
  EXPECT_NE(ErrorReport(folder).find(firstLine), std::string::npos);
  // n is an int variable, so the range does not start at a sound element.
  EXPECT_EXIT(Run("int n\nSound.SoundReleaseRange args(n, 0)"), ::testing::ExitedWithCode(255), "");
  EXPECT_NE(ErrorReport(folder).find(MediaText(MediaMessage::ReleaseNotSound)), std::string::npos);
}

}  // namespace
