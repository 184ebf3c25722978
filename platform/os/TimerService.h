#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace os {

// The engine's periodic timers (sound fades, stream refills, CD polling, the MIDI sequencer,
// movie polling): every callback of every timer runs on one serial thread, one at a time, in the
// order they fall due.
//
// Killing a timer from any other thread removes it and, when its callback is running at that
// moment, waits until the callback has returned, so after Kill nothing of that timer runs any
// more and the caller may free what the callback uses. Killing from the timer thread (a callback
// ending itself or another timer) only marks the timer; it never runs again.
//
// The manual drive has no thread: tests move its clock with Advance, which runs the due
// callbacks on the calling thread in time order.
class TimerService {
 public:
  using Callback = std::function<void()>;
  enum class Drive { kThread, kManual };

  explicit TimerService(Drive drive = Drive::kThread);
  ~TimerService();
  TimerService(const TimerService&) = delete;
  TimerService& operator=(const TimerService&) = delete;

  // A periodic timer whose callback runs every periodMs milliseconds, first periodMs from now.
  // Answers its id (never 0), or 0 for a period of 0 or an empty callback.
  [[nodiscard]] uint32_t Start(uint32_t periodMs, Callback callback);
  // False when no live timer has that id.
  bool Kill(uint32_t id);
  bool IsActive(uint32_t id) const;
  // True on the thread that runs the callbacks while it runs one.
  bool InCallback() const;
  size_t ActiveCount() const;

  // Manual drive: the clock in milliseconds since construction.
  uint64_t Now() const;
  // When the earliest live timer falls due.
  std::optional<uint64_t> NextDue() const;
  // Manual drive: moves the clock to `until`, running every callback that falls due on the way,
  // in time order (timers due at the same moment in the order they were started).
  void AdvanceTo(uint64_t until);
  void Advance(uint64_t milliseconds) { AdvanceTo(Now() + milliseconds); }

 private:
  struct Timer {
    uint32_t period = 0;
    uint64_t due = 0;
    uint64_t order = 0;
    std::shared_ptr<Callback> callback;
  };

  uint64_t NowLocked() const;
  // The live timer due first (earliest due, then earliest started), or null.
  const std::pair<const uint32_t, Timer>* Earliest() const;
  // Runs the callback of the timer due first when it is due at `now`; false when none is.
  bool RunOneDue(std::unique_lock<std::mutex>& lock, uint64_t now);
  void ThreadMain();

  const Drive drive_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<uint32_t, Timer> timers_;
  uint32_t nextId_ = 1;
  uint64_t nextOrder_ = 0;
  uint64_t manualNow_ = 0;
  uint32_t runningId_ = 0;
  std::thread::id runningThread_;
  bool stopping_ = false;
  std::thread thread_;
  std::chrono::steady_clock::time_point start_;
};

// The timer service every engine service uses: a threaded one unless a test installed another.
TimerService& Timers();
// Installs timers (not owned; it must outlive its use), or the process's threaded one for null.
void SetTimers(TimerService* timers);

}  // namespace os
