#pragma once

#include <cstdint>
#include <span>

namespace audio {

// Where the MIDI player's messages go: a synthesiser, a recording (tests) or nowhere. Short
// messages come packed as status | data1 << 8 | data2 << 16; long messages are whole system
// exclusive messages, F0 to F7. Calls come from the sequencer's timer thread and from the script
// thread; every output is safe from both.
class MidiOutput {
 public:
  virtual ~MidiOutput() = default;
  virtual void ShortMessage(uint32_t message) = 0;
  virtual void LongMessage(std::span<const uint8_t> bytes) = 0;
  virtual const char* Name() const = 0;
};

// The output of a run without a synthesiser: every message is dropped.
class NullMidiOutput final : public MidiOutput {
 public:
  void ShortMessage(uint32_t) override {}
  void LongMessage(std::span<const uint8_t>) override {}
  const char* Name() const override { return "null"; }
};

// The master volume message of the universal system exclusive set: F0 7F dev 04 01 ll mm F7
// (any device). Answers the 14-bit level 0..16383, or -1 for any other message.
int32_t MasterVolumeOf(std::span<const uint8_t> bytes);

}  // namespace audio
