#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// One edge latch per input code, shared by the keyboard and joystick pollers. With the default
// polarity (false) an input fires once when a poll sees it up after a poll saw it down, that is
// on release; with polarity true it fires on the press instead. An input pressed and released
// between two polls leaves no trace.
template <size_t Count>
class TriggerLatches {
 public:
  static constexpr bool Contains(int code) { return code >= 0 && code < static_cast<int>(Count); }

  // Applies one poll's state of the input; codes outside the table answer false and change
  // nothing.
  bool Poll(int code, bool down) {
    if (!Contains(code)) return false;
    uint8_t& latch = latches[static_cast<size_t>(code)];
    if (down != polarity) {
      latch = 1;
      return false;
    }
    if (latch == 1) {
      latch = 0;
      return true;
    }
    return false;
  }

  void Reset() { latches.fill(0); }
  void SetPolarity(bool value) { polarity = value; }

 private:
  std::array<uint8_t, Count> latches{};
  bool polarity = false;
};
