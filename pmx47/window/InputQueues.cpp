/*
 * Passes input codes between threads: pushes append under one mutex, pops take the oldest key
 * code, and mouse events are taken as a whole list. The blocking state sits apart in one atomic
 * word, changed without the mutex.
 */
#include "pmx47/window/InputQueues.h"

#include "platform/input/PollStamp.h"

namespace {

bool PopFront(std::deque<int32_t>& queue, int32_t& code) {
  if (queue.empty()) return false;
  code = queue.front();
  queue.pop_front();
  return true;
}

}  // namespace

void InputQueues::PushKeyPress(int32_t code) {
  std::lock_guard lock(mutex_);
  presses_.push_back(code);
}

void InputQueues::PushKeyRelease(int32_t code) {
  std::lock_guard lock(mutex_);
  releases_.push_back(code);
}

void InputQueues::PushMouseEvent(int32_t code) {
  std::lock_guard lock(mutex_);
  mouseEvents_.push_back(code);
  mouseEventsWaiting_.store(true, std::memory_order_release);
  input::PollStamp::Changed();
}

bool InputQueues::PopKeyPress(int32_t& code) {
  std::lock_guard lock(mutex_);
  return PopFront(presses_, code);
}

bool InputQueues::PopKeyRelease(int32_t& code) {
  std::lock_guard lock(mutex_);
  return PopFront(releases_, code);
}

void InputQueues::ClearKeyPresses() {
  std::lock_guard lock(mutex_);
  presses_.clear();
}

void InputQueues::ClearKeyReleases() {
  std::lock_guard lock(mutex_);
  releases_.clear();
}

std::vector<int32_t> InputQueues::TakeWaitingMouseEvents() {
  std::lock_guard lock(mutex_);
  // Cleared under the same lock as the push, so an event added afterwards raises the flag again
  // instead of being lost.
  mouseEventsWaiting_.store(false, std::memory_order_relaxed);
  return std::exchange(mouseEvents_, {});
}

size_t InputQueues::KeyPressCount() const {
  std::lock_guard lock(mutex_);
  return presses_.size();
}

size_t InputQueues::KeyReleaseCount() const {
  std::lock_guard lock(mutex_);
  return releases_.size();
}

bool InputQueues::InputBlocked() const {
  return block_.load() != 0;
}

void InputQueues::SetMenuBlock(bool blocked) {
  if (blocked) {
    block_.fetch_or(kMenuBlock);
  } else {
    block_.fetch_and(~kMenuBlock);
  }
}

void InputQueues::EndHold() {
  uint32_t block = block_.load();
  uint32_t after = 0;
  do {
    after = block - 1;
    // With the menu bit and one holder, 0x80000001 becomes 0x80000000; no holder remains, so the
    // bit goes too and 0 is stored. If another thread changed the word meanwhile, the exchange
    // reloads it and the sum is redone.
    if ((after & ~kMenuBlock) == 0) after = 0;
  } while (!block_.compare_exchange_weak(block, after));
}

InputQueues& InputQueues::Main() {
  static InputQueues queues;
  return queues;
}
