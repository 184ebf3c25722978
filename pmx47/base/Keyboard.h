#pragma once

#include <cstdint>

#include "platform/input/InputState.h"
#include "pmx47/base/Rect.h"
#include "pmx47/base/TriggerLatches.h"

// Polls keys and mouse buttons by virtual-key code (0 to 255) and keeps one trigger latch per
// code. Called on the script thread; the state itself comes from the window layer.
class Keyboard {
 public:
  Keyboard();
  explicit Keyboard(input::InputState& state);

  void SetWindow(input::WindowId window) { this->window = window; }
  void SetTriggerPolarity(bool polarity) { latches.SetPolarity(polarity); }
  void ResetTriggers() { latches.Reset(); }

  // Codes 1 and 2 (left and right button) trade places while the mouse buttons are swapped.
  bool IsDown(int key) const;
  // Codes outside 0 to 255 answer false and leave every latch alone.
  bool IsTriggered(int key);
  // As above, but false with the latches untouched unless the owner window is in front.
  bool IsDownIfActive(int key) const;
  bool IsTriggeredIfActive(int key);

  // Whether the pointer lies in the rectangle (left and top inclusive, right and bottom
  // exclusive), in the client coordinates of the owner window in every display mode, as the
  // window layer reads the pointer (GetCursorPos); false without an owner window.
  bool IsMouseInRect(const Rect& rect) const;
  bool IsMouseInRectIfActive(int32_t left, int32_t top, int32_t right, int32_t bottom) const;

 private:
  bool IsActive() const;
  int Unswapped(int key) const;

  input::InputState& state;
  input::WindowId window = 0;
  TriggerLatches<256> latches;
};
