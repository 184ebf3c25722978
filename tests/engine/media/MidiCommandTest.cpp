// The MIDI statements (class 4) on a recording output under the manual clock.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/media/MidiCommand.h"
#include "engine/media/MidiMusic.h"
#include "platform/audio/RecordingMidiOutput.h"
#include "tests/engine/media/MediaTestFixture.h"
#include "tests/support/DeathMessage.h"
#include "tools/MidiFileWriter.h"

namespace {

using Track = kvr::tools::MidiFileWriter::Track;
using Bytes = std::vector<uint8_t>;

// Plays MIDI songs through scripts into an output that records each message in place of a real
// device. Setup hands the recorder to the shared music object and keeps a plain pointer to it,
// then writes a short song for the tests to load. A test runs statements, moves the clock so that
// notes and fades are sent, and reads the master volume levels and note-ons back from the
// recording. The recording grows from setup on, so tests that look at one phase clear it first.
class MidiCommandTest : public MediaCommandTest {
 protected:
  void SetUp() override {
    MediaCommandTest::SetUp();
    system.dataFolders.midiFolder = rig.folder.Path();
    system.SetMidiLoader(&loader);
    auto recording = std::make_unique<audio::RecordingMidiOutput>();
    // The pointer has to be taken before the move below, which leaves the unique_ptr empty.
    output = recording.get();
    MidiMusic& music = TheMidiMusic();
    music.OpenDevice(std::move(recording));
    // With no settling time a fade-in begins at once, so its levels can be listed tick by tick.
    music.fadeInSettleMs = 0;
    InstallMidiCommand();
    // A song of a note every 10 ms, a tick a millisecond.
    Track notes;
    // 100000 microseconds a quarter note over 100 ticks makes a tick of 1 ms. The 50 notes, 10
    // ticks apart, therefore last half a second.
    notes.Tempo(0, 100000);
    for (int i = 0; i < 50; ++i) notes.NoteOn(10, 0, 60, 100);
    ASSERT_FALSE(rig.Write("song.mid", kvr::tools::MidiFileWriter::File(0, 100, {notes.EndOfTrack()}))
                     .empty());
  }
  void TearDown() override {
    TheMidiMusic().Close();
    // The music object is shared and outlives the test, so the settling time changed in SetUp is
    // put back here.
    TheMidiMusic().fadeInSettleMs = 500;
    MediaCommandTest::TearDown();
  }

  // The master volume levels sent, in order.
  std::vector<int32_t> MasterLevels() const {
    std::vector<int32_t> levels;
    for (const auto& e : output->Events()) {
      // A negative answer marks a message that is not a master volume. The others carry 14 bits,
      // and dropping the low seven leaves the 0 to 127 scale: 16256 >> 7 is 127.
      const int32_t level = audio::MasterVolumeOf(e.bytes);
      if (level >= 0) levels.push_back(level >> 7);
    }
    return levels;
  }
  size_t NoteOns() const {
    size_t count = 0;
    // 0x90 is a note-on on the first channel, the one the test songs use. Notes on other channels
    // would not be counted.
    for (const auto& e : output->Events()) count += e.bytes[0] == 0x90;
    return count;
  }

  MidiFileLoader loader;
  // Not owned: the music object holds the recorder from OpenDevice on.
  audio::RecordingMidiOutput* output = nullptr;
};

TEST_F(MidiCommandTest, EveryStatementHasItsHandler) {
  EXPECT_EQ(ExpectUnhandledWithoutAHandler(spt::CommandClass::Midi), 256 - 15);
}

TEST_F(MidiCommandTest, LoadPlaysAsFlaggedAndTheQueriesAnswer) {
  EXPECT_EQ(Run(R"(
Midi.MidiLoad("%s.mid", "song")
if (!bool(Midi.MidiIsPlaying()) || !bool(Midi.MidiIsLooping())) { return 1 }
if (string(Midi.MidiGetName()) != "song.mid") { return 2 }
Midi.MidiStop()
if (bool(Midi.MidiIsPlaying())) { return 3 }
Midi.MidiSetFlags(false, false)
Midi.MidiLoad("song.mid")
if (bool(Midi.MidiIsPlaying())) { return 4 }
Midi.MidiPlay(false)
if (!bool(Midi.MidiIsPlaying()) || bool(Midi.MidiIsLooping())) { return 5 }
return 0
)"),
            0);
  // About ten notes fall due in 100 ms. The check asks only for more than five, so it does not
  // depend on the exact start.
  rig.Advance(100);
  EXPECT_GT(NoteOns(), 5u);
  // Every stop through the statements puts the master volume back to full.
  EXPECT_EQ(MasterLevels(), (std::vector<int32_t>{127, 127, 127, 127}));
}

TEST_F(MidiCommandTest, DisablingStopsAtOnceAndKeepsPlayFromStarting) {
  // While disabled, MidiLoadFadeIn still answers true, but nothing fades. A script therefore
  // cannot tell from the answer that the music is off.
  EXPECT_EQ(Run(R"(
Midi.MidiLoad("song.mid")
Midi.MidiSetEnabled(false)
if (bool(Midi.MidiIsPlaying()) || bool(Midi.MidiIsEnabled())) { return 1 }
Midi.MidiPlay(true)
if (bool(Midi.MidiIsPlaying())) { return 2 }
if (!bool(Midi.MidiLoadFadeIn(100, "song.mid")) || bool(Midi.MidiIsFading())) { return 3 }
Midi.MidiSetEnabled(true)
Midi.MidiPlay(true)
if (!bool(Midi.MidiIsPlaying())) { return 4 }
// Disabling during a fade ends the fade too, at full volume for the next song.
if (!bool(Midi.MidiFadeOut(100))) { return 5 }
Midi.MidiSetEnabled(false)
if (bool(Midi.MidiIsFading())) { return 6 }
return 0
)"),
            0);
  // Clearing the recording first means that any level found afterwards comes from a fade still
  // running after the music was disabled.
  output->Clear();
  rig.Advance(200);
  EXPECT_EQ(MasterLevels(), std::vector<int32_t>{});
}

TEST_F(MidiCommandTest, FadeOutLowersTheMasterVolumeThenStops) {
  EXPECT_EQ(Run("Midi.MidiLoad(\"song.mid\")\n"
                "if (!bool(Midi.MidiFadeOut(100))) { return 1 }\n"
                "if (bool(Midi.MidiFadeOut(100))) { return 2 }\n"
                "if (!bool(Midi.MidiIsFading())) { return 3 }\nreturn 0"),
            0);
  // Drops the levels sent while loading, so the list begins with the first step of the fade: 127 -
  // 12.7 is 114.3, sent as 114.
  output->Clear();
  rig.Advance(200);
  const std::vector<int32_t> levels = MasterLevels();
  // 12.7 levels a tick for 100 ms: down from 114 to 0 (a float that ends a hair above 0 takes
  // one tick more), then full again once stopped.
  ASSERT_GE(levels.size(), 11u);
  ASSERT_LE(levels.size(), 12u);
  EXPECT_EQ(levels.front(), 114);
  // The last two entries are left out. The final one is the return to 127, and the one before it
  // may be a second 0 when the fade takes its extra tick, so neither has to be lower than its
  // neighbour.
  for (size_t i = 1; i + 2 < levels.size(); ++i) EXPECT_LT(levels[i], levels[i - 1]);
  EXPECT_EQ(levels[levels.size() - 2], 0);
  EXPECT_EQ(levels.back(), 127);
  EXPECT_FALSE(TheMidiMusic().IsFading());
  EXPECT_FALSE(TheMidiMusic().player.IsPlaying());
}

TEST_F(MidiCommandTest, LoadWithFadeInStartsSilentAndRisesToFull) {
  EXPECT_EQ(Run("if (!bool(Midi.MidiLoadFadeIn(50, \"song.mid\"))) { return 1 }\n"
                "if (!bool(Midi.MidiIsPlaying()) || !bool(Midi.MidiIsFading())) { return 2 }\n"
                "return 0"),
            0);
  rig.Advance(100);
  // The 0 goes out before the first tick, so the song starts unheard. Then 127 over five ticks is
  // 25.4 each, cut to 25, 50, 76 and 101, and full volume is sent twice at the end.
  EXPECT_EQ(MasterLevels(), (std::vector<int32_t>{0, 25, 50, 76, 101, 127, 127}));
  EXPECT_FALSE(TheMidiMusic().IsFading());
  EXPECT_TRUE(TheMidiMusic().player.IsPlaying());
  // A fade of no duration ends at its first tick.
  output->Clear();
  Run("Midi.MidiFadeOut(0)");
  rig.Advance(10);
  // The single tick sends 0, and the stop that follows restores 127 for the next song.
  EXPECT_EQ(MasterLevels(), (std::vector<int32_t>{0, 127}));
  EXPECT_FALSE(TheMidiMusic().player.IsPlaying());
}

TEST_F(MidiCommandTest, ResetsSendTheirSystemExclusiveMessages) {
  Run("Midi.MidiResetGm()\nMidi.MidiResetXg()\nMidi.MidiResetGs()");
  std::vector<Bytes> sent;
  for (const auto& e : output->Events()) sent.push_back(e.bytes);
  // Three statements send five messages. The whole recording since setup is compared, so opening
  // the output must send nothing and the order of the statements must hold.
  EXPECT_EQ(sent, (std::vector<Bytes>{
                      {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7},
                      {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7},
                      {0xF0, 0x43, 0x10, 0x49, 0x00, 0x00, 0x12, 0x01, 0xF7},
                      {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7},
                      {0xF0, 0x41, 0x10, 0x42, 0x12, 0x00, 0x00, 0x7F, 0x00, 0x01, 0xF7},
                  }));
}

// A song whose track states a length longer than the file, and whose running status goes on over
// a meta event, loads and plays every note.
TEST_F(MidiCommandTest, ASongIsReadToItsEndOfTrackWhateverItsTrackLengthSays) {
  Track track;
  // The last event has no status byte: 62 and 100 are a second note that relies on the note-on
  // status from before the text event. A reader that forgets the status at a meta event would lose
  // it.
  track.Tempo(0, 100000).NoteOn(0, 0, 60, 100).Event(0, {0xFF, 0x01, 1, 'a'}).Event(10, {62, 100});
  Bytes bytes = kvr::tools::MidiFileWriter::File(0, 100, {track.EndOfTrack()});
  // The file header takes 14 bytes and the track's tag four more, so its length field is bytes 18
  // to 21.
  for (size_t i = 18; i < 22; ++i) bytes[i] = 0xFF;  // the track's length
  ASSERT_FALSE(rig.Write("odd.mid", bytes).empty());
  EXPECT_EQ(Run("Midi.MidiSetFlags(true, false)\nMidi.MidiLoad(\"odd.mid\")\n"
                "if (!bool(Midi.MidiIsPlaying())) { return 1 }\nreturn 0"),
            0);
  rig.Advance(50);
  // The notes are due at 0 and 10 ms. The count is exact, so the song must not start again within
  // the 50 ms.
  EXPECT_EQ(NoteOns(), 2u);
}

using MidiCommandDeathTest = MidiCommandTest;

TEST_F(MidiCommandDeathTest, ASongThatDoesNotLoadEndsTheEngine) {
  // The header announces one track, but the file ends right after it.
  ASSERT_FALSE(rig.Write("damaged.mid", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 2, 0, 1, 0, 96}).empty());
  for (const char* name : {"missing.mid", "damaged.mid"}) {
    SCOPED_TRACE(name);
    // Each load runs in a child process, so the engine's exit leaves the test alive to try the
    // next name. A missing and a damaged file must give the same message.
    EXPECT_EXIT(Run(std::string("Midi.MidiLoad(\"") + name + "\")"),
                ::testing::ExitedWithCode(255),
                RuntimeErrorFired(std::string("ファイル[ ") + name + " ]のロードに失敗しました"));
  }
}

}  // namespace
