#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

// A worker thread with a cooperative run flag: Start sets running, Stop clears it, and the body
// polls IsRunning() and returns when it is clear (calling SetFinished() as its last act). Stop
// waits a bounded time for the body and then joins it; a body that does not return in time is
// detached and reported, so shutdown never hangs on it. Start, Stop and the state queries are
// called from the controlling thread; the flags may be read and written from any thread.
class Thread {
 public:
  using Procedure = unsigned (*)(void* argument);

  // How long Stop waits for a body to return by default.
  static constexpr uint32_t kDefaultStopTimeoutMs = 5000;

  Thread();
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // running := true and starts procedure(argument) on a new thread; a thread still attached is
  // stopped first. On failure running := false and the result is false.
  [[nodiscard]] bool Start(Procedure procedure, void* argument);
  // running := false; when waitOnStop is set, waits for finished; then waits for the body to
  // return (at most the stop timeout) and releases the thread. Afterwards the object holds no
  // thread and every flag is clear. Called by the body on its own thread, it only clears
  // running. Answers false when a body was left running (detached).
  bool Stop();

  // Suspension is not available for POSIX threads: only the flag is kept.
  bool Suspend();
  bool Resume();
  // 2 with a thread that is not suspended, 1 with a suspended one, 0 without a thread.
  int GetState() const;
  // Priority index 0 (highest) to 4 (lowest). Kept as a request only; false without a thread or
  // for an index out of range.
  bool SetPriority(int index);

  bool IsRunning() const { return running_.load(std::memory_order_acquire); }
  // The run flag itself, for code that polls it directly (the interpreter's run flag).
  std::atomic<bool>& RunningFlag() { return running_; }
  bool IsFinished() const { return finished_.load(std::memory_order_acquire); }
  void SetFinished() { finished_.store(true, std::memory_order_release); }
  void SetWaitOnStop(bool wait) { waitOnStop_ = wait; }
  void SetStopTimeout(uint32_t ms) { stopTimeoutMs_ = ms; }
  uint64_t ThreadId() const { return threadId_; }

 private:
  struct Exit;

  std::atomic<bool> running_{false};
  std::atomic<bool> finished_{false};
  bool suspended_ = false;
  bool waitOnStop_ = false;
  int priority_ = 2;
  uint32_t stopTimeoutMs_ = kDefaultStopTimeoutMs;
  uint64_t threadId_ = 0;
  std::thread thread_;
  // Shared with the thread so it can signal its end even after a detach.
  std::shared_ptr<Exit> exit_;
};
