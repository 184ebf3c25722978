// Seeds of the MIDI-file fuzz target: songs of one and several tracks with tempo changes,
// running status, system exclusive and meta events, made by the tool library's writer.
#include "tools/MidiFileWriter.h"
#include "tools/seeds/FuzzSeeds.h"

// The first argument of each event is its delta time, the ticks since the event before it in the
// same track, so an event put in the middle with a delta above 0 delays all that follow.
KVR_FUZZ_SEEDS(fuzz_midi_file) {
  using kvr::tools::MidiFileWriter;
  using Track = MidiFileWriter::Track;
  // With 96 ticks to a quarter note of 500000 microseconds, the note lasts 96 ticks, half a
  // second.
  seeds.Add(
      "one-note.mid",
      MidiFileWriter::File(
          0, 96, {Track().Tempo(0, 500000).NoteOn(0, 0, 60, 100).NoteOff(96, 0, 60).EndOfTrack()}));
  // The bare {64, 90} and {67, 90} have no status byte, so they reuse the channel 1 note-on before
  // them. {60, 0} does too, and its velocity of 0 makes it a note-off. Another status byte put
  // between them would change what they mean.
  seeds.Add("running-status.mid", MidiFileWriter::File(0, 480,
                                                       {Track()
                                                            .NoteOn(0, 1, 60, 90)
                                                            .Event(120, {64, 90})
                                                            .Event(120, {67, 90})
                                                            .Event(240, {60, 0})
                                                            .EndOfTrack()}));
  // The first track sets the time for the others: 480 ticks are four quarter notes, which take 2.4
  // seconds at 600000 and 1.2 at 300000. In the raw meta events the byte after the type is a
  // length, 4 for the time signature and 3 for "abc", and must match the bytes after it.
  seeds.Add("tracks.mid", MidiFileWriter::File(1, 120,
                                               {Track()
                                                    .Tempo(0, 600000)
                                                    .Tempo(480, 300000)
                                                    .Event(0, {0xFF, 0x58, 4, 4, 2, 24, 8})
                                                    .EndOfTrack(480),
                                                Track()
                                                    .Program(0, 2, 40)
                                                    .NoteOn(10, 2, 70, 80)
                                                    .Event(0, {0xE2, 0x00, 0x50})
                                                    .Event(0, {0xB2, 0x07, 0x64})
                                                    .NoteOff(200, 2, 70)
                                                    .EndOfTrack(),
                                                Track()
                                                    .SysEx(0, {0x7E, 0x7F, 0x09, 0x01, 0xF7})
                                                    .Event(0, {0xFF, 0x01, 3, 'a', 'b', 'c'})
                                                    .Event(5, {0xD3, 0x40})
                                                    .EndOfTrack()}));
}
