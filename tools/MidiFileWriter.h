#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace kvr::tools {

// Writes Standard MIDI Files: a track is built event by event (each after its delta time in
// ticks), and a file is the header and its tracks. The demo's music tool, the tests and the
// fuzz seeds make their songs with it.
class MidiFileWriter {
 public:
  class Track {
   public:
    // Any event's bytes after a delta time (a channel message, running-status data, or a raw
    // system exclusive or meta event).
    Track& Event(uint32_t delta, std::initializer_list<uint8_t> bytes);
    Track& NoteOn(uint32_t delta, uint8_t channel, uint8_t key, uint8_t velocity);
    Track& NoteOff(uint32_t delta, uint8_t channel, uint8_t key);
    Track& Program(uint32_t delta, uint8_t channel, uint8_t program);
    // A tempo of `microseconds` a quarter note.
    Track& Tempo(uint32_t delta, uint32_t microseconds);
    // A system exclusive message: F0, the length, then the bytes (the last usually F7).
    Track& SysEx(uint32_t delta, const std::vector<uint8_t>& bytes);
    Track& EndOfTrack(uint32_t delta = 0);
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

   private:
    void Variable(uint32_t value);
    std::vector<uint8_t> bytes_;
  };

  // "MThd" (length 6, format, track count, division) and each track as an "MTrk" chunk.
  static std::vector<uint8_t> File(uint16_t format, uint16_t division,
                                   const std::vector<Track>& tracks);
};

}  // namespace kvr::tools
