/*
 * Carries work posted from other threads over to the thread that serves scripts, through one queue
 * guarded by `mutex_`. A post either joins the queue or, when no thread serves or the server posts
 * a change to itself, runs at once on the caller. The server drains the queue between statements,
 * inside waits and when its last hold ends; each outcome goes into the ticket and wakes the
 * waiters through `changed_`. Where both locks are needed, `here_` is taken before `mutex_`, and
 * work runs with `mutex_` released so that it may post again.
 */
#include "engine/script/ScriptDoor.h"

#include <algorithm>

namespace {

// How often a waiting poster's `whileWaiting` runs.
constexpr std::chrono::milliseconds kWaitSlice{2};

}  // namespace

ScriptDoor::TicketPtr ScriptDoor::Post(std::function<void()> change) {
  return Enqueue(
      [change = std::move(change)] {
        change();
        return ExecuteResult::Next;
      },
      /*call=*/false);
}

ScriptDoor::TicketPtr ScriptDoor::PostCall(std::function<ExecuteResult()> call) {
  return Enqueue(std::move(call), /*call=*/true);
}

ScriptDoor::TicketPtr ScriptDoor::Enqueue(std::function<ExecuteResult()> work, bool call) {
  Request request{std::move(work), call, std::make_shared<Ticket>()};
  // Copied first, because the request may be moved into the queue below.
  TicketPtr ticket = request.ticket;
  {
    std::lock_guard lock(mutex_);
    const bool onServer = holds_ > 0 && server_ == std::this_thread::get_id();
    if (closed_ || (call && holds_ == 0)) {
      request.ticket->status_ = Status::kCancelled;
      return ticket;
    }
    // A call posted by the server itself is queued too, so it never runs in the middle of a
    // statement.
    if (holds_ > 0 && !(onServer && !call)) {
      queue_.push_back(std::move(request));
      pending_.store(true, std::memory_order_relaxed);
      changed_.notify_all();
      return ticket;
    }
  }
  // Nobody serves the door, or the server posts a change to itself: carried out here.
  CarryOutHere(request);
  return ticket;
}

void ScriptDoor::CarryOutHere(Request& request) {
  // Taken before the holds are checked again: BeginServing needs this lock too, so no thread can
  // start to serve while the work runs.
  std::lock_guard here(here_);
  {
    std::lock_guard lock(mutex_);
    // A thread began to serve meanwhile: the request waits for it after all.
    if (holds_ > 0 && server_ != std::this_thread::get_id()) {
      queue_.push_back(std::move(request));
      pending_.store(true, std::memory_order_relaxed);
      changed_.notify_all();
      return;
    }
  }
  (void)request.work();
  Finish(request, Status::kDone);
}

bool ScriptDoor::Wait(const Ticket& ticket, std::chrono::milliseconds limit,
                      const std::function<void()>& whileWaiting) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + limit;
  const auto finished = [&] { return ticket.GetStatus() != Status::kWaiting; };
  std::unique_lock lock(mutex_);
  for (;;) {
    // With a limit of 5 ms and a callback that returns quickly, the waits end at about 2, 4 and 5
    // ms; without a callback there is one wait up to the deadline.
    const auto until = whileWaiting ? std::min(deadline, Clock::now() + kWaitSlice) : deadline;
    if (changed_.wait_until(lock, until, finished)) return ticket.GetStatus() == Status::kDone;
    if (Clock::now() >= deadline) return false;
    // Finish needs this mutex, so holding it during the callback would block the very request
    // being waited for.
    lock.unlock();
    whileWaiting();
    lock.lock();
  }
}

ExecuteResult ScriptDoor::ServeBetweenStatements() {
  while (std::optional<Request> request = Take(/*calls=*/true)) {
    const ExecuteResult result = request->work();
    // Finished before a switch is returned, or the poster would wait on although its call has run.
    Finish(*request, Status::kDone);
    if (result == ExecuteResult::SwitchScript) return result;
  }
  return ExecuteResult::Next;
}

void ScriptDoor::ServeInWait() {
  if (!Pending()) return;
  while (std::optional<Request> request = Take(/*calls=*/false)) {
    (void)request->work();
    Finish(*request, Status::kDone);
  }
}

void ScriptDoor::WaitFor(std::chrono::milliseconds time) {
  const auto deadline = std::chrono::steady_clock::now() + time;
  for (;;) {
    ServeInWait();
    std::unique_lock lock(mutex_);
    // Counts changes only: a queued call stays queued here, and waking for it would make the loop
    // spin until the deadline.
    if (!changed_.wait_until(lock, deadline, [this] { return HasChangeLocked(); })) return;
  }
}

std::optional<ScriptDoor::Request> ScriptDoor::Take(bool calls) {
  std::lock_guard lock(mutex_);
  const auto it = std::find_if(queue_.begin(), queue_.end(),
                               [calls](const Request& r) { return calls || !r.call; });
  if (it == queue_.end()) return std::nullopt;
  Request request = std::move(*it);
  queue_.erase(it);
  // Stays true when only calls are left, so the run loop still sees them after ServeInWait.
  pending_.store(!queue_.empty(), std::memory_order_relaxed);
  return request;
}

bool ScriptDoor::HasChangeLocked() const {
  return std::any_of(queue_.begin(), queue_.end(), [](const Request& r) { return !r.call; });
}

// The waiters are told while the lock is held: one that has seen the end may go at once.
void ScriptDoor::Finish(Request& request, Status status) {
  std::lock_guard lock(mutex_);
  request.ticket->status_.store(status, std::memory_order_release);
  changed_.notify_all();
}

void ScriptDoor::BeginServing() {
  std::lock_guard here(here_);
  std::lock_guard lock(mutex_);
  if (holds_++ == 0) server_ = std::this_thread::get_id();
}

void ScriptDoor::EndServing() {
  std::unique_lock lock(mutex_);
  if (holds_ > 1) {
    --holds_;
    return;
  }
  // Still the server while the rest is carried out: what is posted meanwhile comes here too.
  while (!queue_.empty()) {
    Request request = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    if (!request.call) (void)request.work();
    Finish(request, request.call ? Status::kCancelled : Status::kDone);
    lock.lock();
  }
  holds_ = 0;
  server_ = {};
  pending_.store(false, std::memory_order_relaxed);
}

void ScriptDoor::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  for (Request& request : queue_)
    request.ticket->status_.store(Status::kCancelled, std::memory_order_release);
  queue_.clear();
  pending_.store(false, std::memory_order_relaxed);
  changed_.notify_all();
}

void ScriptDoor::Reopen() {
  // Close releases the mutex before it is locked again below; it is not recursive.
  Close();
  std::lock_guard lock(mutex_);
  closed_ = false;
}
