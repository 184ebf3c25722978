/*
 * Answers key and pointer queries from the shared input state, with the latches as the only memory
 * between polls. The IfActive variants test the foreground window first and stop there, so a
 * trigger poll made in the background never reaches its latch.
 */
#include "pmx47/base/Keyboard.h"

#include "platform/input/VirtualKeys.h"
#include "platform/ui/WindowSystem.h"

Keyboard::Keyboard() : Keyboard(input::InputState::System()) {}

Keyboard::Keyboard(input::InputState& state) : state(state) {}

bool Keyboard::IsActive() const {
  return window != 0 && state.ForegroundWindow() == window;
}

// Swapping is its own inverse, so one mapping serves both directions.
int Keyboard::Unswapped(int key) const {
  if (!state.MouseButtonsSwapped()) return key;
  if (key == input::vk::kLeftButton) return input::vk::kRightButton;
  if (key == input::vk::kRightButton) return input::vk::kLeftButton;
  return key;
}

bool Keyboard::IsDown(int key) const {
  return state.IsKeyDown(Unswapped(key));
}

bool Keyboard::IsTriggered(int key) {
  if (!latches.Contains(key)) return false;
  // The latch belongs to the code asked for; only the state lookup uses the swapped button.
  return latches.Poll(key, IsDown(key));
}

bool Keyboard::IsDownIfActive(int key) const {
  return IsActive() && IsDown(key);
}

bool Keyboard::IsTriggeredIfActive(int key) {
  return IsActive() && IsTriggered(key);
}

bool Keyboard::IsMouseInRect(const Rect& rect) const {
  const kvr::ui::WindowSystem* system = kvr::ui::WindowSystem::Current();
  Point cursor;
  // The cursor is filled inside this condition, so the rectangle test runs only after a successful
  // read.
  if (system == nullptr ||
      !system->GetCursorPos(static_cast<kvr::ui::Hwnd>(window), cursor.x, cursor.y)) {
    return false;
  }
  return rect.ContainsPoint(cursor);
}

bool Keyboard::IsMouseInRectIfActive(int32_t left, int32_t top, int32_t right,
                                     int32_t bottom) const {
  return IsActive() && IsMouseInRect(Rect(left, top, right, bottom));
}
