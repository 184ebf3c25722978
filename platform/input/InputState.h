#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace input {

// The window layer's handle value of one of the engine's windows; 0 names no window.
using WindowId = uintptr_t;

struct CursorPosition {
  int32_t x = 0;
  int32_t y = 0;
};

// The keyboard, mouse-button, cursor and focus state that the pollers read: the window thread
// writes it from its events, any thread reads it. Keys are virtual-key codes 0 to 255.
class InputState {
 public:
  // Written by the window thread.
  void SetKeyDown(int key, bool down);
  // Lets every key and button go, as when the engine loses the keyboard focus.
  void ReleaseAll();
  // The cursor in the client coordinates of the game window (may lie outside it).
  void SetCursor(CursorPosition position);
  void SetForegroundWindow(WindowId window);
  void SetMouseButtonsSwapped(bool swapped);

  // Read by any thread. Shift, Control and Alt are down when either side's key is; codes
  // outside 0 to 255 are never down.
  bool IsKeyDown(int key) const;
  CursorPosition Cursor() const;
  WindowId ForegroundWindow() const;
  bool MouseButtonsSwapped() const;

  // The state that the engine's window layer feeds.
  static InputState& System();

 private:
  std::array<std::atomic<bool>, 256> keys{};
  std::atomic<uint64_t> cursor{0};  // x in the low half, y in the high half
  std::atomic<WindowId> foreground{0};
  std::atomic<bool> swapped{false};
};

}  // namespace input
