#include "engine/debugger/DebugStepper.h"

#include <chrono>
#include <utility>

bool DebugStepper::DecideStop(StatementPosition position, size_t depth) {
  std::lock_guard lock(mutex_);
  bool stop = false;
  switch (state_.load(std::memory_order_relaxed)) {
    case DebugStepState::StepIn:
    case DebugStepState::Paused:
      stop = true;
      break;
    case DebugStepState::StepOver:
      // A statement of another script never matches, even at the same index.
      stop = position == savedPosition_;
      break;
    case DebugStepState::StepOut:
      // Any statement at fewer call-stack entries than the paused one: the caller's next
      // statement, or further out when the callee's return unwound more than one run.
      stop = depth < savedDepth_;
      break;
    case DebugStepState::Run:
    case DebugStepState::Abort:
      break;
  }
  if (stop) Store(DebugStepState::Paused);
  return stop;
}

void DebugStepper::Park(StatementPosition position, size_t depth,
                        const std::function<bool()>& release) {
  std::unique_lock lock(mutex_);
  if (shutdown_ || state_.load(std::memory_order_relaxed) != DebugStepState::Paused) return;
  pausedAt_ = position;
  pausedDepth_ = depth;
  parked_ = true;
  ++parkCount_;
  changed_.notify_all();
  const auto leave = [this] {
    return shutdown_ || !parked_ ||
           state_.load(std::memory_order_relaxed) != DebugStepState::Paused;
  };
  const auto wake = [&] { return leave() || work_ != nullptr; };
  // The flags that end the run are set without telling the stepper, so they are looked at
  // every 100 ms; the commands, work and Shutdown wake the thread at once.
  while (!leave()) {
    if (!changed_.wait_for(lock, std::chrono::milliseconds(100), wake)) {
      // The check may serve the script thread's requests, which take locks of their own.
      lock.unlock();
      const bool go = release && release();
      lock.lock();
      if (go) Store(DebugStepState::Run);
      continue;
    }
    if (work_ == nullptr) continue;
    const std::function<void()> work = std::exchange(work_, nullptr);
    lock.unlock();
    work();
    lock.lock();
  }
  parked_ = false;
  work_ = nullptr;  // asked for as the park ended: nobody is parked to do it
}

bool DebugStepper::RunWhileParked(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  if (!parked_) return false;
  work_ = std::move(work);
  changed_.notify_all();
  return true;
}

void DebugStepper::Store(DebugStepState state) {
  state_.store(state, std::memory_order_relaxed);
  if (stateChanged) stateChanged(state);
}

void DebugStepper::SetState(DebugStepState state) {
  std::lock_guard lock(mutex_);
  Store(state);
  if (state != DebugStepState::Paused) parked_ = false;
  changed_.notify_all();
}

bool DebugStepper::Resume(DebugStepState state) {
  std::lock_guard lock(mutex_);
  if (!parked_) return false;
  if (state == DebugStepState::StepOver) savedPosition_ = pausedAt_;
  // From the outermost run (one entry) nothing is shallower: the script runs on.
  if (state == DebugStepState::StepOut) savedDepth_ = pausedDepth_;
  Store(state);
  parked_ = false;
  changed_.notify_all();
  return true;
}

bool DebugStepper::StepIn() {
  return Resume(DebugStepState::StepIn);
}

bool DebugStepper::StepOver() {
  return Resume(DebugStepState::StepOver);
}

bool DebugStepper::StepOut() {
  return Resume(DebugStepState::StepOut);
}

bool DebugStepper::Stop(std::atomic<bool>& runningFlag) {
  std::lock_guard lock(mutex_);
  if (!parked_) return false;
  runningFlag = false;
  Store(DebugStepState::Abort);
  parked_ = false;
  changed_.notify_all();
  return true;
}

void DebugStepper::Shutdown() {
  std::lock_guard lock(mutex_);
  shutdown_ = true;
  Store(DebugStepState::Run);
  parked_ = false;
  changed_.notify_all();
}

bool DebugStepper::IsParked() const {
  std::lock_guard lock(mutex_);
  return parked_;
}

uint64_t DebugStepper::ParkCount() const {
  std::lock_guard lock(mutex_);
  return parkCount_;
}

StatementPosition DebugStepper::PausedPosition() const {
  std::lock_guard lock(mutex_);
  return pausedAt_;
}
