/*
 * Runs a body on a std::thread and ends it without an unbounded wait. Start raises running_ and
 * launches a lambda that notes its owner in a thread-local, calls the body and marks a shared Exit
 * record. Stop clears running_, waits on that record until a deadline, then joins or detaches and
 * resets the flags. The record is needed because std::thread has no timed join.
 */
#include "pmx47/base/Thread.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <system_error>

#include "pmx47/base/DebugOutput.h"

struct Thread::Exit {
  std::mutex mutex;
  std::condition_variable signal;
  bool returned = false;

  void MarkReturned() {
    std::lock_guard<std::mutex> lock(mutex);
    returned = true;
    signal.notify_all();
  }
  bool WaitReturned(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate covers a body that returned before the wait began, whose notify would
    // otherwise be missed.
    return signal.wait_for(lock, timeout, [this] { return returned; });
  }
};

namespace {

// The Thread whose body runs on this thread, if any.
thread_local const Thread* tCurrentThread = nullptr;

}  // namespace

Thread::Thread() = default;

Thread::~Thread() {
  Stop();
}

bool Thread::Start(Procedure procedure, void* argument) {
  if (thread_.joinable()) Stop();
  if (procedure == nullptr) return false;
  // The flags are set before the thread exists, so a body that polls at once does not find
  // running_ still false.
  running_.store(true, std::memory_order_release);
  finished_.store(false, std::memory_order_release);
  auto exit = std::make_shared<Exit>();
  try {
    thread_ = std::thread([this, procedure, argument, exit] {
      tCurrentThread = this;
      procedure(argument);
      exit->MarkReturned();
    });
  } catch (const std::system_error&) {
    running_.store(false, std::memory_order_release);
    return false;
  }
  exit_ = std::move(exit);
  threadId_ = std::hash<std::thread::id>{}(thread_.get_id());
  return true;
}

bool Thread::Stop() {
  bool stopped = true;
  if (tCurrentThread == this) {
    // The body stops its own thread: it cannot wait for itself, and the rest of the state
    // belongs to the controlling thread, whose Stop (or the destructor) releases the thread.
    running_.store(false, std::memory_order_release);
    return true;
  }
  if (thread_.joinable()) {
    suspended_ = false;
    running_.store(false, std::memory_order_release);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(stopTimeoutMs_);
    if (waitOnStop_) {
      while (!IsFinished() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    // Both waits share one deadline: time spent waiting for finished_ is taken off here. A
    // negative rest becomes 0, which still notices a body that has already returned.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (exit_->WaitReturned(std::max(left, std::chrono::milliseconds(0)))) {
      thread_.join();
    } else {
      DebugPrint("Thread: the thread did not stop within %u ms; it is left running\n",
                 static_cast<unsigned>(stopTimeoutMs_));
      thread_.detach();
      stopped = false;
    }
  }
  exit_.reset();
  running_.store(false, std::memory_order_release);
  finished_.store(false, std::memory_order_release);
  suspended_ = false;
  // Stop clears this setting too, so SetWaitOnStop has to be called again after a restart.
  waitOnStop_ = false;
  priority_ = 2;
  threadId_ = 0;
  return stopped;
}

bool Thread::Suspend() {
  if (!thread_.joinable() || suspended_) return false;
  suspended_ = true;
  return true;
}

bool Thread::Resume() {
  if (!thread_.joinable() || !suspended_) return false;
  suspended_ = false;
  return true;
}

int Thread::GetState() const {
  if (!thread_.joinable()) return 0;
  // A body that has returned still counts as 2 until Stop, since joinable() stays true until a
  // join or detach.
  return suspended_ ? 1 : 2;
}

bool Thread::SetPriority(int index) {
  if (!thread_.joinable() || index < 0 || index > 4) return false;
  priority_ = index;
  return true;
}
