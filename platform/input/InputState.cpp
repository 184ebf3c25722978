/*
 * Keeps input state in independent relaxed atomics, so readers take no lock and get no ordering
 * between one value and another. Of these setters only the foreground window's counts a change in
 * PollStamp.
 */
#include "platform/input/InputState.h"

#include "platform/input/PollStamp.h"
#include "platform/input/VirtualKeys.h"

namespace input {
namespace {

bool InRange(int key) {
  return key >= 0 && key <= 255;
}

}  // namespace

void InputState::SetKeyDown(int key, bool down) {
  if (InRange(key)) keys[static_cast<size_t>(key)].store(down, std::memory_order_relaxed);
}

void InputState::ReleaseAll() {
  // Keys are cleared one by one, so a concurrent reader may still find some down.
  for (std::atomic<bool>& key : keys) key.store(false, std::memory_order_relaxed);
}

void InputState::SetForegroundWindow(WindowId window) {
  // The exchange returns the old value, so setting the same window again counts nothing; the count
  // follows the store, as PollStamp requires.
  if (foreground.exchange(window, std::memory_order_relaxed) != window) PollStamp::Changed();
}

void InputState::SetMouseButtonsSwapped(bool value) {
  swapped.store(value, std::memory_order_relaxed);
}

// With only 0xA0 held, kShift reads as down but kRightShift does not.
bool InputState::IsKeyDown(int key) const {
  if (!InRange(key)) return false;
  const auto held = [this](uint8_t code) { return keys[code].load(std::memory_order_relaxed); };
  switch (key) {
    case vk::kShift:
      return held(vk::kShift) || held(vk::kLeftShift) || held(vk::kRightShift);
    case vk::kControl:
      return held(vk::kControl) || held(vk::kLeftControl) || held(vk::kRightControl);
    case vk::kAlt:
      return held(vk::kAlt) || held(vk::kLeftAlt) || held(vk::kRightAlt);
    default:
      return held(static_cast<uint8_t>(key));
  }
}

bool InputState::MouseButtonsSwapped() const {
  return swapped.load(std::memory_order_relaxed);
}

}  // namespace input
