// The Standard MIDI File reader: what it refuses (with the reason) and what it reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pmx47/sound/MidiFile.h"
#include "tools/MidiFileWriter.h"

namespace {

using Track = kvr::tools::MidiFileWriter::Track;
using kvr::tools::MidiFileWriter;

// Writes the tracks just as they are given. A caller that wants a complete file wraps each track
// in Ended, and a row that tests a missing end leaves that out.
std::vector<uint8_t> Song(const std::vector<Track>& tracks, uint16_t format = 1,
                          uint16_t division = 480) {
  return MidiFileWriter::File(format, division, tracks);
}

// Takes the track by value, so the end is added to a copy and the caller's track stays open.
Track Ended(Track track) {
  return track.EndOfTrack();
}

// A header that claims one track, followed by raw chunk bytes.
std::vector<uint8_t> WithChunk(std::vector<uint8_t> chunk) {
  // The writer is given no tracks and so states a count of 0. Bytes 10 and 11 of the 14-byte
  // header hold the count with the high byte first, so byte 11 alone turns it into 1.
  std::vector<uint8_t> file = MidiFileWriter::File(0, 96, {});
  file[11] = 1;  // one track
  file.insert(file.end(), chunk.begin(), chunk.end());
  return file;
}

// The count includes the closing F7 but not the leading F0, so SysExOf(31) becomes a message of 32
// bytes. It must be at least 1, since back() needs an element.
std::vector<uint8_t> SysExOf(size_t dataBytes) {
  std::vector<uint8_t> data(dataBytes, 0x11);
  data.back() = 0xF7;
  return data;
}

// One damaged file, with a piece of text that the parser's message has to contain. Matching only a
// piece leaves the rest of the wording free to change.
struct Refusal {
  const char* name;
  std::vector<uint8_t> bytes;
  const char* reason;
};

TEST(MidiFileTest, DamagedFilesAreRefusedWithTheirReason) {
  // Only one track is present, but the claimed count is refused before the missing chunks matter.
  std::vector<uint8_t> sixtyFour = Song({Ended(Track())});
  sixtyFour[11] = 64;
  // The note itself is whole; what the track lacks is the end-of-track event.
  std::vector<uint8_t> cutEvent = Song({Track().NoteOn(0, 0, 60, 100)});
  std::vector<uint8_t> cutChunk = Song({Ended(Track().NoteOn(0, 0, 60, 100))});
  // Takes away the last two bytes of the end-of-track event, so the file stops right after its FF.
  cutChunk.resize(cutChunk.size() - 2);
  Track tooMany;
  // The reader also stores an empty first event and the end of the track, so these kMaxEvents - 1
  // events come to kMaxEvents + 1, one over the limit.
  for (size_t i = 0; i < MidiFile::kMaxEvents - 1; ++i) tooMany.Event(0, {0xB0, 0x07, 0x64});
  // The longest delta time seventeen times: more ticks than a song's time can hold.
  Track tooLong;
  // Times keep whole ticks in the upper 32 bits. Sixteen of these deltas make 4294967280 ticks,
  // just below 2^32; the seventeenth passes it.
  for (int i = 0; i < 17; ++i) tooLong.Event(0x0FFFFFFF, {0xB0, 0x07, 0x64});
  // Each row should break one rule only, so that the expected reason is the first one met. The
  // RIFF row, for example, has the full 14 bytes and fails on its signature alone, and 0xE728 has
  // the high bit that marks a SMPTE division.
  const std::vector<Refusal> rows = {
      {"shorter than a header", {'M', 'T', 'h', 'd', 0, 0}, "shorter than a MIDI header"},
      {"not a MIDI file", {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, "\"MThd\""},
      {"format 2", Song({Ended(Track())}, 2), "format 2"},
      {"no tracks", Song({}), "track count"},
      {"64 tracks", sixtyFour, "track count"},
      {"SMPTE division", Song({Ended(Track())}, 1, 0xE728), "SMPTE"},
      {"the track chunk is missing", WithChunk({}), "past the end of the file"},
      {"a chunk that is not a track", WithChunk({'M', 'T', 'r', 'x', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0}),
       "\"MTrk\""},
      {"a file cut inside its last event", cutChunk, "past the end of the file"},
      {"an event cut by the chunk's end", WithChunk({'M', 'T', 'r', 'k', 0, 0, 0, 3, 0, 0x90, 60}),
       "channel message runs past"},
      {"no end-of-track event", cutEvent, "without its end-of-track"},
      {"running status with no status", Song({Ended(Track().Event(0, {60, 100}))}),
       "no running status"},
      {"running status after a meta event with no status before",
       Song({Ended(Track().Tempo(0, 500000).Event(0, {62, 100}))}), "no running status"},
      {"a status of F1 to FE", Song({Ended(Track().Event(0, {0xF3, 0x01}))}), "F1 to FE"},
      {"32 system exclusive bytes", Song({Ended(Track().SysEx(0, SysExOf(32)))}), "more than 31"},
      {"a tempo of 0", Song({Ended(Track().Event(0, {0xFF, 0x51, 3, 0, 0, 0}))}), "0 microseconds"},
      {"a short tempo event", Song({Ended(Track().Event(0, {0xFF, 0x51, 2, 7, 0xA1}))}),
       "fewer than 3"},
      {"a meta event longer than the file",
       WithChunk({'M', 'T', 'r', 'k', 0, 0, 0, 5, 0, 0xFF, 0x01, 0x7F, 'a'}), "meta event runs"},
      {"a delta time of five bytes",
       WithChunk({'M', 'T', 'r', 'k', 0, 0, 0, 9, 0x81, 0x81, 0x81, 0x81, 0x01, 0xFF, 0x2F, 0, 0}),
       "delta time"},
      {"a track whose end-of-track event is past the file's end",
       WithChunk({'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0x90, 60, 100}), "without its end-of-track"},
      {"65536 events in a track", Song({Ended(tooMany)}), "more than 65535"},
      {"a track longer than a song's time", Song({Ended(tooLong)}), "longest time"},
  };
  for (const Refusal& row : rows) {
    SCOPED_TRACE(row.name);
    MidiFile file;
    std::string why;
    EXPECT_FALSE(file.Parse(row.bytes, &why));
    EXPECT_NE(why.find(row.reason), std::string::npos) << why;
    // A refused file leaves no tracks behind, not even those read before the damage.
    EXPECT_TRUE(file.tracks.empty());
  }
}

TEST(MidiFileTest, ReadsEventsWithTheirTimesAndKinds) {
  const std::vector<uint8_t> bytes = Song({
      Ended(Track()
                .Tempo(0, 500000)
                .NoteOn(0, 1, 60, 100)
                .Event(96, {64, 90})           // running status
                .Event(0, {0xFF, 0x00, 0x00})  // a sequence number without its number
                .Event(0, {0xFF, 0x01, 0x03, 'a', 'b', 'c'})
                .SysEx(10, SysExOf(31))
                .Program(0, 2, 5)),
      Ended(Track().NoteOff(200, 1, 60)),
  });
  MidiFile file;
  std::string why;
  ASSERT_TRUE(file.Parse(bytes, &why)) << why;
  EXPECT_EQ(file.division, 480);
  ASSERT_EQ(file.tracks.size(), 2u);
  const std::vector<MidiFile::Event>& events = file.tracks[0].events;
  ASSERT_EQ(events.size(), 9u);  // the empty event, seven events and the end of the track
  using Type = MidiFile::EventType;
  EXPECT_EQ(events[0].type, Type::kMeta);
  EXPECT_EQ(events[1].type, Type::kTempo);
  // 480 ticks a half second: 0.96 ticks a millisecond.
  EXPECT_EQ(events[1].tempoStep, (uint64_t{480} << 32) / 500);
  // Packed puts the status in the lowest byte and the data bytes above it: 0x91, then 60 as 0x3C,
  // then 100 as 0x64.
  EXPECT_EQ(events[2].Packed(), 0x643C91u);
  EXPECT_EQ(events[3].Packed(), 0x5A4091u);
  // Times are fixed point with the ticks in the upper 32 bits, the same scale as tempoStep, so
  // steps can be added to a song time directly.
  EXPECT_EQ(events[3].time, uint64_t{96} << 32);
  EXPECT_EQ(events[4].type, Type::kMeta);
  EXPECT_EQ(events[5].type, Type::kMeta);
  EXPECT_EQ(events[6].type, Type::kSysEx);
  // The length leaves out the F0, which is stored in message[0]; the 31 bytes counted are
  // message[1] to message[31].
  EXPECT_EQ(events[6].sysExLength, 31u);
  EXPECT_EQ(events[6].message[0], 0xF0);
  EXPECT_EQ(events[6].message[31], 0xF7);
  // Deltas add up along the track, through the meta events too: 96 + 10 = 106.
  EXPECT_EQ(events[6].time, uint64_t{106} << 32);
  EXPECT_EQ(events[7].Packed(), 0x05C2u);
  // Every track has its own empty event at index 0 and counts its time from zero, so the note is
  // at index 1 and tick 200.
  EXPECT_EQ(file.tracks[1].events[1].time, uint64_t{200} << 32);
}

// Only the events of the file up to the end-of-track event make a track: the chunk's stated
// length plays no part, and the next track begins right after that event.
TEST(MidiFileTest, TrackLengthsAreNotUsedToFindTheEventsOrTheNextTrack) {
  const std::vector<uint8_t> right = Song({
      Ended(Track().Tempo(0, 500000).NoteOn(0, 0, 60, 100).NoteOff(96, 0, 60)),
      Ended(Track().Program(0, 1, 5).NoteOn(48, 1, 64, 90)),
  });
  MidiFile expected;
  std::string why;
  ASSERT_TRUE(expected.Parse(right, &why)) << why;
  // The 14-byte file header and the four letters of the chunk name come before it.
  constexpr size_t kFirstLength = 18;  // the first track's length field, after "MTrk"
  // The first two lengths are too short for the track, the last two reach far past the end of the
  // file.
  for (const uint32_t stated : {0u, 2u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    SCOPED_TRACE(stated);
    std::vector<uint8_t> bytes = right;
    for (int i = 0; i < 4; ++i) {
      // The length is stored with its high byte first: for 0x7FFFFFFF, i = 0 shifts by 24 and
      // writes 0x7F.
      bytes[kFirstLength + static_cast<size_t>(i)] = static_cast<uint8_t>(stated >> (24 - 8 * i));
    }
    MidiFile file;
    ASSERT_TRUE(file.Parse(bytes, &why)) << why;
    ASSERT_EQ(file.tracks.size(), 2u);
    for (size_t t = 0; t < 2; ++t) {
      ASSERT_EQ(file.tracks[t].events.size(), expected.tracks[t].events.size());
      for (size_t e = 0; e < file.tracks[t].events.size(); ++e) {
        EXPECT_EQ(file.tracks[t].events[e].message, expected.tracks[t].events[e].message);
        EXPECT_EQ(file.tracks[t].events[e].time, expected.tracks[t].events[e].time);
      }
    }
  }
}

// A data byte in the place of a status continues the last channel message, also after meta and
// system exclusive events between them.
TEST(MidiFileTest, RunningStatusComesFromTheLastChannelMessage) {
  const std::vector<uint8_t> bytes = Song({Ended(Track()
                                                     .NoteOn(0, 2, 60, 100)
                                                     .Tempo(0, 500000)
                                                     .Event(10, {62, 101})
                                                     .SysEx(0, SysExOf(4))
                                                     .Event(10, {64, 102})
                                                     .Program(0, 3, 7)
                                                     .Event(0, {0xFF, 0x01, 0x01, 'x'})
                                                     .Event(5, {9}))});
  MidiFile file;
  std::string why;
  ASSERT_TRUE(file.Parse(bytes, &why)) << why;
  const std::vector<MidiFile::Event>& events = file.tracks[0].events;
  ASSERT_EQ(events.size(), 10u);
  // Status 0x92 is carried over the tempo event; the data bytes are 62 as 0x3E and 101 as 0x65.
  EXPECT_EQ(events[3].Packed(), 0x653E92u);
  EXPECT_EQ(events[3].time, uint64_t{10} << 32);
  EXPECT_EQ(events[5].Packed(), 0x664092u);
  // The program change has replaced the note-on as running status, and it takes a single data
  // byte, so 9 alone completes the message. Its time is 10 + 10 + 5 = 25 ticks.
  EXPECT_EQ(events[8].Packed(), 0x09C3u);
  EXPECT_EQ(events[8].time, uint64_t{25} << 32);
}

TEST(MidiFileTest, TempoStepsOfShortAndLongQuarterNotes) {
  // Quarter notes shorter than a millisecond have a step too.
  EXPECT_EQ(MidiFile::TempoStep(96, 500), (uint64_t{96} << 32) * 2);
  // The division drops the fraction: 2061584302080 / 1000 gives 2061584302.
  EXPECT_EQ(MidiFile::TempoStep(480, 1000000), (uint64_t{480} << 32) / 1000);
  // 0x7FFF is the largest division without the SMPTE bit and 1 microsecond the shortest quarter
  // note, so this is the largest step; it still fits in 64 bits.
  EXPECT_EQ(MidiFile::TempoStep(0x7FFF, 1), (uint64_t{0x7FFF} << 32) * 1000);
  // A tempo of 0 gives a step of 0 instead of a division by zero.
  EXPECT_EQ(MidiFile::TempoStep(480, 0), 0u);
}

TEST(MidiFileTest, ReadsRealSongsOfTheMachine) {
  const std::filesystem::path folder = "/usr/share/planetblupi/music";
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no MIDI files on this machine";
  int read = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function and not a vector.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    MidiFile file;
    std::string why;
    EXPECT_TRUE(file.Parse(bytes, &why)) << entry.path() << ": " << why;
    size_t notes = 0;
    for (const MidiFile::Track& track : file.tracks) {
      for (const MidiFile::Event& event : track.events) {
        // The comparison adds 0 or 1. The mask drops the channel, and note-ons with velocity 0 are
        // counted as well.
        notes += event.type == MidiFile::EventType::kShort && (event.message[0] & 0xF0) == 0x90;
      }
    }
    EXPECT_GT(notes, 0u) << entry.path();
    ++read;
  }
  // Fails when the folder exists but holds no files, where the loop would check nothing.
  EXPECT_GT(read, 0);
}

}  // namespace
