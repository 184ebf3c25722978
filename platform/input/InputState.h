#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace input {

// The window layer's handle value of one of the engine's windows; 0 names no window.
using WindowId = uintptr_t;

// The keyboard, mouse-button and focus state that the pollers read: the window thread writes it
// from its events, any thread reads it. Keys are virtual-key codes 0 to 255. (The pointer's
// position is the window layer's to read, live: WindowSystem::GetCursorPos.)
class InputState {
 public:
  // Written by the window thread.
  void SetKeyDown(int key, bool down);
  // Lets every key and button go, as when the engine loses the keyboard focus.
  void ReleaseAll();
  void SetForegroundWindow(WindowId window);
  void SetMouseButtonsSwapped(bool swapped);

  // Read by any thread. Shift, Control and Alt are down when either side's key is; codes
  // outside 0 to 255 are never down.
  bool IsKeyDown(int key) const;
  // Inline: a button poll asks it at every turn of a game's loop.
  WindowId ForegroundWindow() const { return foreground.load(std::memory_order_relaxed); }
  bool MouseButtonsSwapped() const;

  // The state that the engine's window layer feeds.
  static InputState& System() {
    static InputState state;
    return state;
  }

 private:
  std::array<std::atomic<bool>, 256> keys{};
  std::atomic<WindowId> foreground{0};
  std::atomic<bool> swapped{false};
};

}  // namespace input
