#include "pmx47/base/Keyboard.h"

#include "platform/input/VirtualKeys.h"

namespace pmx47 {

Keyboard::Keyboard() : Keyboard(platform::InputState::System()) {}

Keyboard::Keyboard(platform::InputState& state) : state(state) {}

bool Keyboard::IsActive() const {
  return window != 0 && state.ForegroundWindow() == window;
}

int Keyboard::Unswapped(int key) const {
  if (!state.MouseButtonsSwapped()) return key;
  if (key == platform::vk::kLeftButton) return platform::vk::kRightButton;
  if (key == platform::vk::kRightButton) return platform::vk::kLeftButton;
  return key;
}

bool Keyboard::IsDown(int key) const {
  return state.IsKeyDown(Unswapped(key));
}

bool Keyboard::IsTriggered(int key) {
  if (!latches.Contains(key)) return false;
  return latches.Poll(key, IsDown(key));
}

bool Keyboard::IsDownIfActive(int key) const {
  return IsActive() && IsDown(key);
}

bool Keyboard::IsTriggeredIfActive(int key) {
  return IsActive() && IsTriggered(key);
}

bool Keyboard::IsMouseInRect(int32_t left, int32_t top, int32_t right, int32_t bottom) const {
  const platform::CursorPosition cursor = state.Cursor();
  return left <= cursor.x && cursor.x < right && top <= cursor.y && cursor.y < bottom;
}

bool Keyboard::IsMouseInRectIfActive(int32_t left, int32_t top, int32_t right,
                                     int32_t bottom) const {
  return IsActive() && IsMouseInRect(left, top, right, bottom);
}

}  // namespace pmx47
