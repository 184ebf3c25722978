#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "engine/script/ScriptDebugger.h"

class Script;

// Where a script stands: the script and the index of its statement.
struct StatementPosition {
  const Script* script = nullptr;
  int32_t statement = -1;
  bool operator==(const StatementPosition&) const = default;
};

// The step machine of the debugger. The window thread's commands change the state; the script
// thread asks at every statement whether to stop and parks here while the script is paused.
// In the Run state the question costs one relaxed atomic load.
class DebugStepper {
 public:
  DebugStepper() = default;
  DebugStepper(const DebugStepper&) = delete;
  DebugStepper& operator=(const DebugStepper&) = delete;

  DebugStepState State() const { return state_.load(std::memory_order_relaxed); }

  // Script thread: whether the statement at `position`, run at call-stack size `depth`, ends a
  // step (StepIn, StepOver at the saved statement, StepOut at a shallower depth) or the script
  // is already paused. A step that ends turns the state to Paused.
  bool ShouldStop(StatementPosition position, size_t depth) {
    if (State() == DebugStepState::Run) return false;
    return DecideStop(position, depth);
  }
  // Script thread: Paused now (a breakpoint hit, the scripts' break statement).
  void Pause() { SetState(DebugStepState::Paused); }
  // Script thread: holds the thread while the state is Paused. Returns when a command moves the
  // state on, at Shutdown, or when `release` (asked at least every 100 ms, without the stepper's
  // lock, so it may do work of its own) answers true; in the last case the state becomes Run.
  void Park(StatementPosition position, size_t depth, const std::function<bool()>& release);

  // Window thread commands. Break works in any state; the step commands and Stop only while the
  // script thread is parked (false otherwise, nothing changes).
  void Break() { SetState(DebugStepState::Paused); }
  void Run() { SetState(DebugStepState::Run); }
  bool StepIn();
  bool StepOver();
  bool StepOut();
  // Clears `runningFlag` and sets Abort; the parked statement runs and the run ends.
  bool Stop(std::atomic<bool>& runningFlag);
  // Releases a parked thread for good: later parks return at once.
  void Shutdown();
  // Window thread: the parked script thread runs `work` (which touches what that thread owns,
  // the drawing device) and stays parked; false, and nothing runs, when no thread is parked.
  bool RunWhileParked(std::function<void()> work);

  // Called with every state the stepper takes, under its lock (so in the order they were taken);
  // set once, before the script thread runs. The debugger keeps its hook needs by it.
  std::function<void(DebugStepState)> stateChanged;

  // True while the script thread waits in Park; `ParkCount` counts the parks so far.
  bool IsParked() const;
  uint64_t ParkCount() const;
  // Where the script thread parked last (the current position for StepOver and the new
  // breakpoint), and the call-stack size there.
  StatementPosition PausedPosition() const;

 private:
  bool DecideStop(StatementPosition position, size_t depth);
  void SetState(DebugStepState state);
  // Stores the state and tells stateChanged; the lock is held.
  void Store(DebugStepState state);
  // Moves a parked thread on to `state`; false when no thread is parked.
  bool Resume(DebugStepState state);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<DebugStepState> state_{DebugStepState::Run};
  StatementPosition pausedAt_;
  size_t pausedDepth_ = 0;
  StatementPosition savedPosition_;
  size_t savedDepth_ = 0;  // StepOut stops below this call-stack size
  bool parked_ = false;
  bool shutdown_ = false;
  std::function<void()> work_;  // for the parked thread
  uint64_t parkCount_ = 0;
};
