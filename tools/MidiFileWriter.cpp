/*
 * Turns MIDI events into the bytes of a Standard MIDI File. The event methods append to one
 * growing buffer and return the track, so calls chain in playing order; File then joins the
 * buffers behind their chunk headers. Nothing here closes a track by itself, so EndOfTrack belongs
 * last on a track before File is called.
 */
#include "tools/MidiFileWriter.h"

namespace kvr::tools {

namespace {

// Appends the low `bytes` bytes of value, most significant first: Big(out, 6, 4) gives 00 00 00
// 06.
void Big(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

// Splits the value into groups of seven bits, lowest first, then writes them backwards with the
// top bit set on all but the last byte. In hex, 200 gives the groups 48 and 01 and is written as
// 81 48; 0 still takes one byte.
void MidiFileWriter::Track::Variable(uint32_t value) {
  uint8_t groups[5];
  int count = 0;
  do {
    groups[count++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0 && count < 5);
  for (int i = count - 1; i >= 0; --i) {
    bytes_.push_back(static_cast<uint8_t>(groups[i] | (i > 0 ? 0x80 : 0)));
  }
}

MidiFileWriter::Track& MidiFileWriter::Track::Event(uint32_t delta,
                                                    std::initializer_list<uint8_t> bytes) {
  Variable(delta);
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

MidiFileWriter::Track& MidiFileWriter::Track::NoteOn(uint32_t delta, uint8_t channel, uint8_t key,
                                                     uint8_t velocity) {
  // The channel shares a byte with the message type, so it must be 0 to 15.
  return Event(delta, {static_cast<uint8_t>(0x90 | channel), key, velocity});
}

MidiFileWriter::Track& MidiFileWriter::Track::NoteOff(uint32_t delta, uint8_t channel,
                                                      uint8_t key) {
  return Event(delta, {static_cast<uint8_t>(0x80 | channel), key, 0x40});
}

MidiFileWriter::Track& MidiFileWriter::Track::Program(uint32_t delta, uint8_t channel,
                                                      uint8_t program) {
  return Event(delta, {static_cast<uint8_t>(0xC0 | channel), program});
}

MidiFileWriter::Track& MidiFileWriter::Track::Tempo(uint32_t delta, uint32_t microseconds) {
  // Three bytes hold the tempo: 500000 is written as 07 A1 20 (hex), and bits above the 24th are
  // dropped.
  return Event(delta, {0xFF, 0x51, 0x03, static_cast<uint8_t>(microseconds >> 16),
                       static_cast<uint8_t>(microseconds >> 8), static_cast<uint8_t>(microseconds)});
}

MidiFileWriter::Track& MidiFileWriter::Track::SysEx(uint32_t delta,
                                                    const std::vector<uint8_t>& bytes) {
  Variable(delta);
  bytes_.push_back(0xF0);
  Variable(static_cast<uint32_t>(bytes.size()));
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

MidiFileWriter::Track& MidiFileWriter::Track::EndOfTrack(uint32_t delta) {
  return Event(delta, {0xFF, 0x2F, 0x00});
}

std::vector<uint8_t> MidiFileWriter::File(uint16_t format, uint16_t division,
                                          const std::vector<Track>& tracks) {
  std::vector<uint8_t> out{'M', 'T', 'h', 'd'};
  Big(out, 6, 4);
  Big(out, format, 2);
  Big(out, static_cast<uint32_t>(tracks.size()), 2);
  Big(out, division, 2);
  for (const Track& track : tracks) {
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    Big(out, static_cast<uint32_t>(track.Bytes().size()), 4);
    out.insert(out.end(), track.Bytes().begin(), track.Bytes().end());
  }
  return out;
}

}  // namespace kvr::tools
