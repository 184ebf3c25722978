/*
 * Keeps MIDI messages in memory as stamped byte lists. Short messages are unpacked from their
 * integer, long ones copied whole, and both go through Add, which appends under the mutex that
 * readers also take.
 */
#include "platform/audio/RecordingMidiOutput.h"

namespace audio {

int ShortMessageDataBytes(uint8_t status) {
  if (status < 0x80 || status >= 0xF0) return 0;
  return status >= 0xC0 && status <= 0xDF ? 1 : 2;
}

int32_t MasterVolumeOf(std::span<const uint8_t> bytes) {
  if (bytes.size() != 8 || bytes[0] != 0xF0 || bytes[1] != 0x7F || bytes[3] != 0x04 ||
      bytes[4] != 0x01 || bytes[7] != 0xF7 || bytes[5] > 0x7F || bytes[6] > 0x7F) {
    return -1;
  }
  // The low seven bits come first in the message: bytes 0x00 and 0x40 give 0x40 << 7 = 8192.
  return bytes[6] << 7 | bytes[5];
}

void RecordingMidiOutput::ShortMessage(uint32_t message) {
  const auto status = static_cast<uint8_t>(message);
  std::vector<uint8_t> bytes{status};
  // Data bytes sit above the status: 0x7F3C90 is stored as 90 3C 7F, 0x05C0 as C0 05.
  for (int i = 1; i <= ShortMessageDataBytes(status); ++i) {
    bytes.push_back(static_cast<uint8_t>(message >> (8 * i)));
  }
  Add(std::move(bytes));
}

void RecordingMidiOutput::LongMessage(std::span<const uint8_t> bytes) {
  Add(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

void RecordingMidiOutput::Add(std::vector<uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  // The stamp function runs with the mutex held, so it must not call back into this object.
  events_.push_back({stamp_ ? stamp_() : 0, std::move(bytes)});
}

std::vector<RecordingMidiOutput::Event> RecordingMidiOutput::Events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

void RecordingMidiOutput::Clear() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

void RecordingMidiOutput::SetStamp(std::function<uint64_t()> stamp) {
  std::lock_guard lock(mutex_);
  stamp_ = std::move(stamp);
}

}  // namespace audio
