// The MIDI player on the threaded timer service: stops, loads and plays from the test's thread
// while the sequencer sends notes on the timer thread.
#include <gtest/gtest.h>

#include <vector>

#include "platform/audio/RecordingMidiOutput.h"
#include "pmx47/sound/MidiPlayer.h"
#include "tests/support/WaitUntil.h"
#include "tools/MidiFileWriter.h"

namespace {

using Track = kvr::tools::MidiFileWriter::Track;

TEST(MidiPlayerThreadTest, ALoadAfterAStopNeverRacesTheSequencer) {
  // A note every tick, a tick a millisecond.
  Track notes;
  notes.Tempo(0, 100000);
  for (int i = 0; i < 200; ++i) notes.NoteOn(1, 0, static_cast<uint8_t>(40 + i % 40), 90);
  const std::vector<uint8_t> song = kvr::tools::MidiFileWriter::File(0, 100, {notes.EndOfTrack()});
  audio::RecordingMidiOutput output;
  MidiPlayer player;
  ASSERT_TRUE(player.OpenDevice(&output));
  for (int round = 0; round < 20; ++round) {
    output.Clear();
    ASSERT_TRUE(player.LoadBytes(song.data(), song.size()));
    ASSERT_TRUE(player.PlayLoop(10));
    // The sequencer is running when its notes arrive.
    ASSERT_TRUE(WaitUntil([&] { return output.Events().size() >= 3; }));
    player.SetMasterVolume(round);
    ASSERT_TRUE(player.Stop());
    const size_t afterStop = output.Events().size();
    // Nothing of the stopped sequencer comes after its all-notes-off.
    EXPECT_EQ(output.Events().back().bytes, (std::vector<uint8_t>{0xBF, 0x7B, 0x00}));
    ASSERT_TRUE(player.LoadBytes(song.data(), song.size()));
    EXPECT_EQ(output.Events().size(), afterStop);
  }
  player.Close();
}

}  // namespace
