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
  // Takes the whole mouse-event list, leaving it empty. Polled at every turn of a button loop,
  // nearly always with nothing waiting: one look at a flag then, inline, without the lock. An
  // event pushed meanwhile is taken by the next poll, as it would be after a locked look.
  std::vector<int32_t> TakeMouseEvents() {
    if (!mouseEventsWaiting_.load(std::memory_order_acquire)) return {};
    return TakeWaitingMouseEvents();
  }
  size_t KeyPressCount() const;
  size_t KeyReleaseCount() const;

  std::atomic<bool> wheelUp{false};
  std::atomic<bool> wheelDown{false};
  std::atomic<int32_t> mouseX{0};
  std::atomic<int32_t> mouseY{0};

  // Whether input is blocked: while a modal block is held, or from a menu's opening until the
  // menu block is cleared. Any thread.
  bool InputBlocked() const;
  // The menu block: set as a menu opens; cleared by a menu command, a button release or the
  // program's activation, none of which ends a modal block.
  void SetMenuBlock(bool blocked);

  static InputQueues& Main();

  // Held while a menu or a modal dialog or box of the engine is open: input is blocked from
  // construction to destruction. Holders are counted, not nested: boxes of the script thread and
  // menus of the window thread end in any order, and input is blocked until the last one ends.
  // The last one to end also clears the menu block: a menu that ended without a command while a
  // box was open (the box closed it, or the player left it) blocks nothing any more.
  class ModalBlock {
   public:
    explicit ModalBlock(InputQueues& queues) : queues_(queues) { queues_.block_.fetch_add(1); }
    ~ModalBlock() { queues_.EndHold(); }
    ModalBlock(const ModalBlock&) = delete;
    ModalBlock& operator=(const ModalBlock&) = delete;

   private:
    InputQueues& queues_;
  };

 private:
  void EndHold();
  std::vector<int32_t> TakeWaitingMouseEvents();

  // The holders' count, and the menu block as one bit above it: one word, so that the last hold's
  // end clears only a menu block set before it.
  static constexpr uint32_t kMenuBlock = 1u << 31;
  std::atomic<uint32_t> block_{0};
  mutable std::mutex mutex_;
  std::deque<int32_t> presses_;
  std::deque<int32_t> releases_;
  std::vector<int32_t> mouseEvents_;
  // Whether mouseEvents_ holds any; set under the lock.
  std::atomic<bool> mouseEventsWaiting_{false};
};
