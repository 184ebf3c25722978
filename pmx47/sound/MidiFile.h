#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// A Standard MIDI File parsed whole into per-track lists of timed events, as the sequencer plays
// them. A track is read event by event up to its end-of-track event, whatever length its chunk
// states, and the next track's chunk follows that event. The reader is bounded by the file: every
// event and every length must lie inside what is left of it, so a damaged file is refused with
// the reason instead of being read past its end.
//
// Times are ticks in the upper 32 bits of a 64-bit value (the sequencer adds fractions of a
// tick below). Tempo events carry the tempo as a step in ticks per millisecond, 32.32 fixed
// point.
class MidiFile {
 public:
  static constexpr uint16_t kMaxTracks = 63;
  // A track's events, its empty first event included.
  static constexpr size_t kMaxEvents = 65536;
  static constexpr size_t kMaxSysExData = 31;

  enum class EventType : uint32_t { kShort = 0, kSysEx = 1, kTempo = 2, kMeta = 3 };

  struct Event {
    // A short message's status and data bytes; a system exclusive message's F0 and its data.
    std::array<uint8_t, 32> message{};
    EventType type = EventType::kMeta;
    // Data bytes of a system exclusive message (after F0).
    uint32_t sysExLength = 0;
    uint64_t time = 0;
    // Tempo events: ticks per millisecond, 32.32.
    uint64_t tempoStep = 0;

    // The packed form of a short message: status | data1 << 8 | data2 << 16.
    uint32_t Packed() const {
      return uint32_t{message[0]} | uint32_t{message[1]} << 8 | uint32_t{message[2]} << 16;
    }
  };

  struct Track {
    std::vector<Event> events;
  };

  uint16_t format = 0;
  uint16_t division = 0;
  std::vector<Track> tracks;

  // Parses the bytes; false with why (and no tracks) when the file is refused.
  [[nodiscard]] bool Parse(std::span<const uint8_t> bytes, std::string* why);

  // Ticks per millisecond, 32.32, for a quarter note of `microseconds` and `division` ticks;
  // 0 for a tempo of 0.
  static uint64_t TempoStep(uint16_t division, uint32_t microseconds);
};
