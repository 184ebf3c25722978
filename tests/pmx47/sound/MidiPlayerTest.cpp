// The MIDI player's sequencer under the manual timer clock: which message goes out at which
// millisecond of song time, tempo changes, the loop rewind, a song without a tempo, stops.
#include "pmx47/sound/MidiPlayer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/audio/RecordingMidiOutput.h"
#include "platform/os/TimerService.h"
#include "pmx47/base/File.h"
#include "tests/support/TempFolder.h"
#include "tools/HostFiles.h"
#include "tools/MidiFileWriter.h"

namespace audio {
// Recorded messages print as their stamp and bytes.
inline void PrintTo(const RecordingMidiOutput::Event& event, std::ostream* out) {
  *out << event.stamp << ":";
  for (uint8_t b : event.bytes) *out << " " << std::hex << int{b} << std::dec;
}
}  // namespace audio

namespace {

using Track = kvr::tools::MidiFileWriter::Track;
using Event = audio::RecordingMidiOutput::Event;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kOneTickAMs = 100000;  // with 100 ticks a quarter note

class MidiPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    os::SetTimers(&timers);
    output.SetStamp([this] { return player.SequencerMilliseconds() - origin; });
    ASSERT_TRUE(player.OpenDevice(&output));
  }
  void TearDown() override {
    player.Close();
    os::SetTimers(nullptr);
  }

  void Load(const std::vector<Track>& tracks) {
    const Bytes bytes = kvr::tools::MidiFileWriter::File(1, 100, tracks);
    ASSERT_TRUE(player.LoadBytes(bytes.data(), bytes.size())) << player.LastError();
  }
  // Plays from here; stamps count from this moment.
  void Play(bool loop) {
    origin = player.SequencerMilliseconds();
    output.Clear();
    ASSERT_TRUE(loop ? player.PlayLoop(10) : player.Play(10));
  }
  // The recorded messages other than all-notes-off.
  std::vector<Event> Notes() const {
    std::vector<Event> notes;
    for (const Event& e : output.Events()) {
      if (e.bytes.size() != 3 || e.bytes[1] != 0x7B) notes.push_back(e);
    }
    return notes;
  }
  size_t NotesOffCount() const { return output.Events().size() - Notes().size(); }

  // One tick a millisecond, then twice as fast from tick 100; notes at ticks 10 and 200.
  static std::vector<Track> TempoChangeSong() {
    return {Track()
                .Tempo(0, kOneTickAMs)
                .NoteOn(10, 0, 60, 100)
                .Tempo(90, kOneTickAMs / 2)
                .NoteOn(100, 0, 62, 100)
                .EndOfTrack()};
  }

  os::TimerService timers{os::TimerService::Drive::kManual};
  audio::RecordingMidiOutput output;
  MidiPlayer player;
  uint64_t origin = 0;
};

Event At(uint64_t stamp, Bytes bytes) {
  return {stamp, std::move(bytes)};
}

TEST_F(MidiPlayerTest, TempoChangesMoveTheTimeline) {
  Load(TempoChangeSong());
  Play(false);
  timers.Advance(300);
  // Each sub-step sends one event of the track: the empty first event at 0, the tempo at 1;
  // tick 10 falls at 11; the second tempo at tick 100 (millisecond 101) makes two ticks a
  // millisecond, so tick 200 falls at 151.
  EXPECT_EQ(Notes(), (std::vector<Event>{At(11, {0x90, 60, 100}), At(151, {0x90, 62, 100})}));
  // The end of the track at 152, a whole period without events (160..169), then the stop
  // silences every channel at 170.
  const std::vector<Event> all = output.Events();
  ASSERT_EQ(all.size(), 2u + 16u);
  for (uint8_t channel = 0; channel < 16; ++channel) {
    EXPECT_EQ(all[2 + channel], At(170, {static_cast<uint8_t>(0xB0 + channel), 0x7B, 0}));
  }
  EXPECT_FALSE(player.IsPlaying());
  EXPECT_EQ(player.GetState(), MidiPlayer::kStopped);
  EXPECT_EQ(timers.ActiveCount(), 0u);
}

TEST_F(MidiPlayerTest, ALoopingSongRewindsAfterAPeriodWithoutEvents) {
  Load(TempoChangeSong());
  Play(true);
  timers.Advance(340);
  // The rewind at 170 starts the song again: its notes come again 170 ms later.
  EXPECT_EQ(Notes(), (std::vector<Event>{At(11, {0x90, 60, 100}), At(151, {0x90, 62, 100}),
                                         At(181, {0x90, 60, 100}), At(321, {0x90, 62, 100})}));
  EXPECT_EQ(NotesOffCount(), 0u);
  EXPECT_TRUE(player.IsPlaying());
  EXPECT_TRUE(player.IsLooping());
}

TEST_F(MidiPlayerTest, ASongWithoutATempoSendsOnlyItsEventsAtTimeZero) {
  Load({Track().NoteOn(0, 0, 60, 100).NoteOn(0, 1, 64, 100).NoteOn(10, 0, 67, 100).EndOfTrack()});
  Play(false);
  timers.Advance(1000);
  // Events of one track at the same time go out a millisecond apart.
  EXPECT_EQ(Notes(), (std::vector<Event>{At(1, {0x90, 60, 100}), At(2, {0x91, 64, 100})}));
  EXPECT_TRUE(player.IsPlaying());
}

TEST_F(MidiPlayerTest, TracksPlayTogetherAndSystemExclusiveGoesOutWhole) {
  Load({Track().Tempo(0, kOneTickAMs).NoteOn(5, 0, 60, 100).EndOfTrack(),
        Track().SysEx(5, {0x7E, 0x7F, 0x09, 0x01, 0xF7}).Program(0, 3, 40).EndOfTrack()});
  Play(false);
  timers.Advance(100);
  // Track 1's events wait for track 0's tempo (sent at 1): time 5 is reached at 6.
  EXPECT_EQ(Notes(), (std::vector<Event>{At(6, {0x90, 60, 100}),
                                         At(6, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}),
                                         At(7, {0xC3, 40})}));
}

TEST_F(MidiPlayerTest, StopSilencesAndRewindsTheSong) {
  Load(TempoChangeSong());
  Play(false);
  timers.Advance(50);
  ASSERT_TRUE(player.Stop());
  EXPECT_EQ(NotesOffCount(), 16u);
  EXPECT_FALSE(player.Stop());  // no sequencer runs any more
  EXPECT_EQ(timers.ActiveCount(), 0u);
  // Played again, the song starts from its beginning.
  Play(false);
  timers.Advance(20);
  EXPECT_EQ(Notes(), (std::vector<Event>{At(11, {0x90, 60, 100})}));
  EXPECT_FALSE(player.Play(10));  // already playing
}

TEST_F(MidiPlayerTest, MasterVolumeAndSystemExclusiveText) {
  player.SetMasterVolume(64);
  EXPECT_EQ(output.Events().back().bytes, (Bytes{0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x40, 0xF7}));
  EXPECT_EQ(audio::MasterVolumeOf(output.Events().back().bytes), 64 << 7);
  struct Row {
    std::string text;
    bool sent;
    Bytes bytes;
  };
  const std::vector<Row> rows = {
      {"F07E7F0901F7", true, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}},
      {"f04110421240007f0041f7", true, {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00,
                                        0x41, 0xF7}},
      {"F07", true, {0xF0}},  // the odd last digit is ignored
      {std::string(64, 'A') + "B", true, Bytes(32, 0xAA)},
      {std::string(66, 'A'), false, {}},
      {"F0X7", false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    output.Clear();
    EXPECT_EQ(player.SendSysExText(row.text), row.sent);
    if (row.sent) {
      ASSERT_EQ(output.Events().size(), 1u);
      EXPECT_EQ(output.Events()[0].bytes, row.bytes);
    } else {
      EXPECT_TRUE(output.Events().empty());
    }
  }
}

TEST_F(MidiPlayerTest, WithoutAnOutputNothingLoadsOrPlays) {
  MidiPlayer closed;
  const Bytes bytes = kvr::tools::MidiFileWriter::File(0, 96, {Track().EndOfTrack()});
  TempFolder folder;
  const std::string path = folder / "song.mid";
  ASSERT_TRUE(kvr::tools::HostFiles::Write(path, bytes));
  LoadRequest request;
  request.name = path;
  EXPECT_FALSE(closed.Load(request));
  EXPECT_FALSE(closed.Play(10));
  EXPECT_FALSE(closed.SendSysExText("F7"));
  // With the output, the same file loads from the disk; a damaged one leaves no song.
  EXPECT_TRUE(player.Load(request));
  EXPECT_EQ(player.TrackCount(), 1u);
  ASSERT_TRUE(kvr::tools::HostFiles::Write(path, Bytes(bytes.begin(), bytes.end() - 1)));
  EXPECT_FALSE(player.Load(request));
  EXPECT_EQ(player.TrackCount(), 0u);
  request.name = folder / "missing.mid";
  EXPECT_FALSE(player.Load(request));
}

TEST_F(MidiPlayerTest, ARealSongSendsNotes) {
  const std::string path = "/usr/share/planetblupi/music/music000.mid";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no MIDI files on this machine";
  LoadRequest request;
  request.name = path;
  ASSERT_TRUE(player.Load(request)) << player.LastError();
  Play(true);
  timers.Advance(5000);
  size_t noteOns = 0;
  for (const Event& e : Notes()) noteOns += (e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] > 0;
  EXPECT_GT(noteOns, 10u);
}

}  // namespace
