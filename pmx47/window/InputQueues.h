#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

// The input that the main window's procedure queues for the script side: key and button
// presses and releases (virtual-key codes; 1, 2 and 4 for the left, right and middle button;
// -1 wheel up, -2 wheel down), the mouse-event list of the button logic, the wheel flags, the
// input block and the mouse position. The window thread writes, the script thread reads and
// clears: the queues are locked and the flags atomic.
class InputQueues {
 public:
  void PushKeyPress(int32_t code);
  void PushKeyRelease(int32_t code);
  void PushMouseEvent(int32_t code);
  // The oldest code, or false when the queue is empty.
  [[nodiscard]] bool PopKeyPress(int32_t& code);
  [[nodiscard]] bool PopKeyRelease(int32_t& code);
  void ClearKeyPresses();
  void ClearKeyReleases();
  // Takes the whole mouse-event list, leaving it empty.
  std::vector<int32_t> TakeMouseEvents();
  size_t KeyPressCount() const;
  size_t KeyReleaseCount() const;

  std::atomic<bool> wheelUp{false};
  std::atomic<bool> wheelDown{false};
  std::atomic<bool> inputBlocked{false};
  std::atomic<int32_t> mouseX{0};
  std::atomic<int32_t> mouseY{0};

  static InputQueues& Main();

  // Held while a menu or a modal dialog or box of the engine is open: input is blocked from
  // construction to destruction. One opened inside another leaves the block as it found it.
  class ModalBlock {
   public:
    explicit ModalBlock(InputQueues& queues)
        : queues_(queues), before_(queues.inputBlocked.exchange(true)) {}
    ~ModalBlock() { queues_.inputBlocked = before_; }
    ModalBlock(const ModalBlock&) = delete;
    ModalBlock& operator=(const ModalBlock&) = delete;

   private:
    InputQueues& queues_;
    bool before_;
  };

 private:
  mutable std::mutex mutex_;
  std::deque<int32_t> presses_;
  std::deque<int32_t> releases_;
  std::vector<int32_t> mouseEvents_;
};
