/*
 * Turns the bytes of a MIDI file into one event list per track, with absolute times and ready-made
 * tempo steps. MidiFile::Parse checks the header, then runs a fresh TrackParser for each track
 * over one shared ByteReader, so each track starts where the previous one stopped. TrackParser
 * adds up delta times and picks a handler by the first byte of each event. A failure at any depth
 * stores its reason, returns false up the chain and leaves no tracks.
 */
#include "pmx47/sound/MidiFile.h"

#include <cstring>
#include <limits>
#include <string_view>

namespace {

// Tag 4, length 4, format 2, track count 2 and division 2 bytes: the first track chunk starts at
// 14.
constexpr size_t kHeaderEnd = 14;
constexpr uint8_t kMetaTempo = 0x51;
constexpr uint8_t kMetaEndOfTrack = 0x2F;

// A big-endian reader over the file's bytes: every read fails instead of passing their end.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // position_ does not pass size_, because each read checks this first, so the subtraction cannot
  // wrap below zero.
  size_t Remaining() const { return size_ - position_; }

  bool U8(uint8_t* out) {
    if (Remaining() < 1) return false;
    *out = data_[position_++];
    return true;
  }
  // Callers ask for at most 4 bytes, which is what the 32-bit value holds. On failure neither the
  // position nor the output changes.
  bool Big(int bytes, uint32_t* out) {
    if (Remaining() < static_cast<size_t>(bytes)) return false;
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | data_[position_++];
    *out = value;
    return true;
  }
  // A variable-length quantity: seven bits a byte while the top bit is set, at most four bytes
  // (the format's limit, 28 bits).
  bool Variable(uint32_t* out) {
    // The bytes 81 48 give 1, then 1 << 7 | 0x48 = 200. A fourth byte with its top bit still set
    // is a failure, and the output is then left untouched.
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      uint8_t byte = 0;
      if (!U8(&byte)) return false;
      value = value << 7 | (byte & 0x7F);
      if ((byte & 0x80) == 0) {
        *out = value;
        return true;
      }
    }
    return false;
  }
  bool Bytes(size_t count, const uint8_t** out) {
    // Comparing with what is left, instead of adding count to the position, keeps a huge length
    // from overflowing the sum.
    if (count > Remaining()) return false;
    *out = data_ + position_;
    position_ += count;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

// Program change (C0 to CF) and channel pressure (D0 to DF) carry one data byte, the other channel
// messages two. Callers pass 80 to EF.
int DataBytesOf(uint8_t status) {
  return status >= 0xC0 && status <= 0xDF ? 1 : 2;
}

// Holds the running time and running status of a single track; both must start at zero for the
// next one, hence one parser per track.
class TrackParser {
 public:
  TrackParser(ByteReader& in, uint16_t division, std::string* why)
      : in_(in), division_(division), why_(why) {}

  bool Parse(MidiFile::Track& track) {
    track.events.clear();
    track.events.emplace_back();  // the empty event at time 0
    uint32_t delta = 0;
    if (!in_.Variable(&delta)) {
      return Fail("a delta time runs past the end of the file or past four bytes");
    }
    for (;;) {
      // Times are kept in ticks with a 32-bit fraction: a track of more than 2^32 ticks is no
      // song but a damaged file, whose times would wrap around.
      const uint64_t step = uint64_t{delta} << 32;
      // Tested before the addition, since an unsigned sum that wrapped would look like a valid
      // early time.
      if (time_ > std::numeric_limits<uint64_t>::max() - step) {
        return Fail("a track runs past the longest time a song can have");
      }
      time_ += step;
      // The empty first event counts too, which leaves room for 65535 events from the file.
      if (track.events.size() >= MidiFile::kMaxEvents) {
        return Fail("a track has more than 65535 events");
      }
      MidiFile::Event event;
      event.time = time_;
      bool end = false;
      if (!ParseEvent(event, end)) return false;
      track.events.push_back(event);
      // The end-of-track event is stored before the loop ends, so its delta time still counts
      // towards the song's length.
      if (end) return true;
      if (!in_.Variable(&delta)) return Fail("a track ends without its end-of-track event");
    }
  }

 private:
  bool Fail(const char* reason) {
    if (why_ != nullptr) *why_ = reason;
    return false;
  }

  bool ParseEvent(MidiFile::Event& event, bool& end) {
    uint8_t first = 0;
    if (!in_.U8(&first)) return Fail("an event runs past the end of the file");
    // A byte below 80 is not a status but the first data byte of a message that reuses the
    // previous status.
    if (first < 0x80) return ParseRunning(event, first);
    if (first < 0xF0) {
      running_ = first;
      return ParseShort(event, first, nullptr);
    }
    // System exclusive and meta events leave the running status of the last channel message.
    if (first == 0xF0) return ParseSysEx(event);
    if (first == 0xFF) return ParseMeta(event, end);
    return Fail("an event has a status byte of F1 to FE");
  }

  bool ParseRunning(MidiFile::Event& event, uint8_t firstData) {
    // Zero can mean "none yet" because a stored status is at least 80.
    if (running_ == 0) return Fail("a data byte has no running status to continue");
    return ParseShort(event, running_, &firstData);
  }

  bool ParseShort(MidiFile::Event& event, uint8_t status, const uint8_t* firstData) {
    event.type = MidiFile::EventType::kShort;
    event.message[0] = status;
    const int count = DataBytesOf(status);
    for (int i = 0; i < count; ++i) {
      uint8_t byte = 0;
      if (i == 0 && firstData != nullptr) {
        // This byte was already consumed while looking for a status, so reading again here would
        // skip one. After 90 3C 40, the bytes 00 3E 40 give a zero delta and a second 90 message
        // with 3E and 40.
        byte = *firstData;
      } else if (!in_.U8(&byte)) {
        return Fail("a channel message runs past the end of the file");
      }
      event.message[static_cast<size_t>(1 + i)] = byte;
    }
    return true;
  }

  bool ParseSysEx(MidiFile::Event& event) {
    uint32_t length = 0;
    if (!in_.Variable(&length)) return Fail("a system exclusive length runs past the file's end");
    // F0 and 31 data bytes fill the 32-byte message exactly; a larger length would make the copy
    // below overrun it.
    if (length > MidiFile::kMaxSysExData) {
      return Fail("a system exclusive message has more than 31 data bytes");
    }
    const uint8_t* data = nullptr;
    if (!in_.Bytes(length, &data))
      return Fail("a system exclusive message runs past the file's end");
    event.type = MidiFile::EventType::kSysEx;
    event.message[0] = 0xF0;
    if (length > 0) std::memcpy(&event.message[1], data, length);
    event.sysExLength = length;
    return true;
  }

  bool ParseMeta(MidiFile::Event& event, bool& end) {
    uint8_t type = 0;
    uint32_t length = 0;
    if (!in_.U8(&type) || !in_.Variable(&length)) {
      return Fail("a meta event runs past the end of the file");
    }
    const uint8_t* data = nullptr;
    // The payload is consumed for every meta type, so unknown ones are stepped over and the next
    // delta time is read from the right place.
    if (!in_.Bytes(length, &data)) return Fail("a meta event runs past the end of the file");
    event.type = MidiFile::EventType::kMeta;
    if (type == kMetaEndOfTrack) end = true;
    if (type != kMetaTempo) return true;
    if (length < 3) return Fail("a tempo event has fewer than 3 bytes");
    // The bytes 07 A1 20 make 500000 microseconds, or 120 quarter notes a minute.
    const uint32_t microseconds = uint32_t{data[0]} << 16 | uint32_t{data[1]} << 8 | data[2];
    if (microseconds == 0) return Fail("a tempo event gives a quarter note of 0 microseconds");
    event.type = MidiFile::EventType::kTempo;
    // The division is applied here, so the sequencer can add the step without knowing it. 480
    // ticks and 500000 microseconds give 0.96 ticks per millisecond, stored as 4123168604.
    event.tempoStep = MidiFile::TempoStep(division_, microseconds);
    return true;
  }

  ByteReader& in_;
  uint16_t division_;
  std::string* why_;
  uint64_t time_ = 0;
  uint8_t running_ = 0;
};

}  // namespace

uint64_t MidiFile::TempoStep(uint16_t division, uint32_t microseconds) {
  if (microseconds == 0) return 0;
  // division ticks a quarter note of microseconds / 1000 ms; 15 + 32 + 10 bits fit in 64.
  return (uint64_t{division} << 32) * 1000 / microseconds;
}

bool MidiFile::Parse(std::span<const uint8_t> bytes, std::string* why) {
  tracks.clear();
  const auto fail = [this, why](const char* reason) {
    tracks.clear();
    if (why != nullptr) *why = reason;
    return false;
  };
  ByteReader header(bytes.data(), bytes.size());
  uint32_t tag = 0, length = 0, fileFormat = 0, trackCount = 0, fileDivision = 0;
  if (!header.Big(4, &tag) || !header.Big(4, &length) || !header.Big(2, &fileFormat) ||
      !header.Big(2, &trackCount) || !header.Big(2, &fileDivision)) {
    return fail("the file is shorter than a MIDI header");
  }
  if (tag != 0x4D546864) return fail("the file does not begin with \"MThd\"");
  if (fileFormat == 2) return fail("format 2 (independent songs) is not played");
  if (trackCount < 1 || trackCount > kMaxTracks) return fail("the track count is not 1 to 63");
  // The top bit marks SMPTE timing; refusing it also keeps the division within the 15 bits that
  // TempoStep relies on.
  if ((fileDivision & 0x8000) != 0) return fail("SMPTE time division is not played");
  format = static_cast<uint16_t>(fileFormat);
  division = static_cast<uint16_t>(fileDivision);
  // The tracks follow a header of 6 bytes, whatever its length says. A track's own length is
  // not trusted either: its events run up to its end-of-track event, within the file, and the
  // next track begins right after that.
  ByteReader in(bytes.data() + kHeaderEnd, bytes.size() - kHeaderEnd);
  tracks.resize(trackCount);
  for (Track& track : tracks) {
    if (!in.Big(4, &tag) || !in.Big(4, &length)) {
      return fail("a track chunk runs past the end of the file");
    }
    if (tag != 0x4D54726B) return fail("a track chunk does not begin with \"MTrk\"");
    // The reader is passed by reference: its position after this track's last event is where the
    // next chunk's tag is read.
    TrackParser parser(in, division, why);
    if (!parser.Parse(track)) {
      // The parser has already stored its reason, so the tracks are dropped here without going
      // through fail, which would overwrite it.
      tracks.clear();
      return false;
    }
  }
  return true;
}
