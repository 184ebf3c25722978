#include "engine/commands/DialogRequest.h"

#include "platform/os/Clock.h"

// Each change notifies while it holds the lock: a waiter that has seen the change may destroy
// the request at once, and cannot do so before the notification is over.
void DialogRequest::Post() {
  std::lock_guard lock(mutex_);
  state_ = State::kPosted;
  postedTick_ = os::TickCount();
  changed_.notify_all();
}

bool DialogRequest::RefuseIfNotTaken(uint32_t limitMs) {
  std::lock_guard lock(mutex_);
  if (state_ != State::kPosted || os::TickCount() - postedTick_ < limitMs) return false;
  state_ = State::kRefused;
  changed_.notify_all();
  return true;
}

DialogRequest::State DialogRequest::GetState() const {
  std::lock_guard lock(mutex_);
  return state_;
}

bool DialogRequest::IsBusy() const {
  const State state = GetState();
  return state == State::kPosted || state == State::kOpen;
}

bool DialogRequest::WaitUntilFinished(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(
      lock, limit, [this] { return state_ == State::kClosed || state_ == State::kRefused; });
}

void DialogRequest::Move(State to) {
  std::lock_guard lock(mutex_);
  state_ = to;
  changed_.notify_all();
}

bool DialogRequest::Move(State from, State to) {
  std::lock_guard lock(mutex_);
  if (state_ != from) return false;
  state_ = to;
  changed_.notify_all();
  return true;
}
