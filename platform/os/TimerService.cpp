/*
 * Keeps periodic timers in a map and runs the one due first, either from a background thread or
 * from AdvanceTo on a manual clock. Both paths go through RunOneDue, which releases the mutex
 * around the callback, so callbacks may start and kill timers. All shared state is guarded by
 * mutex_, and changed_ signals both a changed timer table and the end of a callback. Timers()
 * gives out the installed service, or else one made on first use.
 */
#include "platform/os/TimerService.h"

#include <atomic>

namespace os {

TimerService::TimerService(Drive drive) : drive_(drive), start_(std::chrono::steady_clock::now()) {}

// A callback in progress is waited for by the join, so the destructor must run on a thread other
// than the timer's own.
TimerService::~TimerService() {
  {
    // Set under the mutex so that ThreadMain cannot test stopping_, miss the notification and then
    // sleep.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    timers_.clear();
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

uint64_t TimerService::NowLocked() const {
  if (drive_ == Drive::kManual) return manualNow_;
  const auto elapsed = std::chrono::steady_clock::now() - start_;
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

uint64_t TimerService::Now() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return NowLocked();
}

uint32_t TimerService::Start(uint32_t periodMs, Callback callback) {
  if (periodMs == 0 || !callback) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_) return 0;
  // Ids are not reused while a timer holds one; 0 means "no timer" to every caller.
  while (nextId_ == 0 || timers_.count(nextId_) != 0 || nextId_ == runningId_) ++nextId_;
  const uint32_t id = nextId_++;
  Timer& timer = timers_[id];
  timer.period = periodMs;
  timer.due = NowLocked() + periodMs;
  timer.order = nextOrder_++;
  // Shared, so that RunOneDue can hold on to the callback while a Kill erases the map entry.
  timer.callback = std::make_shared<Callback>(std::move(callback));
  // The thread is created by the first timer; it blocks on mutex_ until Start returns.
  if (drive_ == Drive::kThread && !thread_.joinable()) {
    thread_ = std::thread([this] { ThreadMain(); });
  }
  // The new timer may be due before the one the thread is sleeping for.
  changed_.notify_all();
  return id;
}

bool TimerService::Kill(uint32_t id) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (timers_.erase(id) == 0) return false;
  changed_.notify_all();
  // The timer thread never waits for itself: a callback that kills only marks.
  if (runningThread_ == std::this_thread::get_id()) return true;
  // Waiting releases the mutex, which RunOneDue needs to take again before it can clear
  // runningId_.
  changed_.wait(lock, [&] { return runningId_ != id; });
  return true;
}

bool TimerService::IsActive(uint32_t id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return timers_.count(id) != 0;
}

bool TimerService::InCallback() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return runningId_ != 0 && runningThread_ == std::this_thread::get_id();
}

size_t TimerService::ActiveCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return timers_.size();
}

// The pointer refers into timers_, so it is good only while mutex_ is held and the entry is not
// erased.
const std::pair<const uint32_t, TimerService::Timer>* TimerService::Earliest() const {
  const std::pair<const uint32_t, Timer>* best = nullptr;
  for (const auto& entry : timers_) {
    if (best == nullptr || entry.second.due < best->second.due ||
        (entry.second.due == best->second.due && entry.second.order < best->second.order)) {
      best = &entry;
    }
  }
  return best;
}

std::optional<uint64_t> TimerService::NextDue() const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto* earliest = Earliest();
  if (earliest == nullptr) return std::nullopt;
  return earliest->second.due;
}

bool TimerService::RunOneDue(std::unique_lock<std::mutex>& lock, uint64_t now) {
  const auto* earliest = Earliest();
  if (earliest == nullptr || earliest->second.due > now) return false;
  const uint32_t id = earliest->first;
  // Id, due time and callback are copied out because the entry may be gone once the lock is
  // released.
  std::shared_ptr<Callback> callback = earliest->second.callback;
  const uint64_t due = earliest->second.due;
  // Published before unlocking, so a Kill arriving during the callback knows it has to wait.
  runningId_ = id;
  runningThread_ = std::this_thread::get_id();
  lock.unlock();
  (*callback)();
  lock.lock();
  runningId_ = 0;
  runningThread_ = std::thread::id();
  // Looked up again: a timer killed in the meantime is absent and is not rescheduled.
  auto it = timers_.find(id);
  if (it != timers_.end()) {
    Timer& timer = it->second;
    // Counted from the due time, not from now, so lateness does not add up: period 100, due 100
    // and run at 130 gives 200. On the thread drive, the same timer run at 450 is set to 450
    // instead, dropping the missed periods.
    timer.due = due + timer.period;
    // A thread that fell far behind (a long callback, a suspended process) does not run a burst
    // of catch-up calls; the manual drive runs every period so tests can count ticks.
    if (drive_ == Drive::kThread && timer.due + timer.period <= now) timer.due = now;
  }
  changed_.notify_all();
  return true;
}

void TimerService::AdvanceTo(uint64_t until) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    const auto* earliest = Earliest();
    if (earliest == nullptr || earliest->second.due > until) break;
    // The clock stands at the due time during the callback, so a timer started there counts from
    // that moment and also runs if it falls due by `until`. Periods 30 and 50 started at 0 and
    // advanced to 100 run at 30, 50, 60, 90 and 100. The max keeps the clock from going back.
    manualNow_ = std::max(manualNow_, earliest->second.due);
    RunOneDue(lock, manualNow_);
  }
  manualNow_ = std::max(manualNow_, until);
}

void TimerService::ThreadMain() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    const auto* earliest = Earliest();
    if (earliest == nullptr) {
      changed_.wait(lock);
      continue;
    }
    const uint64_t now = NowLocked();
    if (earliest->second.due > now) {
      // Sleeps to the due time or an earlier notification. The timers may have changed meanwhile,
      // so the loop searches afresh and an early wake-up does no harm.
      changed_.wait_until(lock, start_ + std::chrono::milliseconds(earliest->second.due));
      continue;
    }
    RunOneDue(lock, now);
  }
}

namespace {

// Atomic because Timers() may be called on one thread while another installs a service.
std::atomic<TimerService*> installed{nullptr};

TimerService& ProcessTimers() {
  static TimerService timers(TimerService::Drive::kThread);
  return timers;
}

}  // namespace

TimerService& Timers() {
  TimerService* timers = installed.load();
  return timers != nullptr ? *timers : ProcessTimers();
}

// Each service numbers its own timers, so an id has to be killed on the service that gave it.
void SetTimers(TimerService* timers) {
  installed.store(timers);
}

}  // namespace os
