#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/audio/MidiOutput.h"

namespace audio {

// The output of tests: every message with the moment it was sent, as the stamp function tells
// it (0 without one).
class RecordingMidiOutput final : public MidiOutput {
 public:
  struct Event {
    uint64_t stamp = 0;
    std::vector<uint8_t> bytes;  // a short message's status and data bytes, or a whole long one
    bool operator==(const Event&) const = default;
  };

  void ShortMessage(uint32_t message) override;
  void LongMessage(std::span<const uint8_t> bytes) override;
  const char* Name() const override { return "recording"; }

  std::vector<Event> Events() const;
  void Clear();
  void SetStamp(std::function<uint64_t()> stamp);

 private:
  void Add(std::vector<uint8_t> bytes);

  mutable std::mutex mutex_;
  std::vector<Event> events_;
  std::function<uint64_t()> stamp_;
};

// The data bytes a short message's status takes: two, or one for program and channel pressure
// changes (0xC0 to 0xDF), none for anything else.
int ShortMessageDataBytes(uint8_t status);

}  // namespace audio
