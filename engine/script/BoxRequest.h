#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

// One message box that a script statement asks for without waiting for it: the box host shows it
// (on the window thread) and then completes the request with the answer. The request number
// tells this request from earlier ones, and completion is kept in the record, so an answer that
// comes before the script thread looks, or a box that is never shown, cannot be missed.
class BoxRequest {
 public:
  uint64_t number = 0;
  std::string text;       // engine text (Shift-JIS), shown as it stands
  std::string caption;    // engine text
  uint32_t type = 0;      // box::k* buttons | icon
  bool question = false;  // AskBox's box, whose answer the script reads; else a notice

  // Called once by the host, on any thread, when the box has closed or could not be shown.
  void Complete(int answer) {
    std::lock_guard lock(mutex_);
    answer_ = answer;
    done_ = number;
    changed_.notify_all();
  }
  bool IsDone() const {
    std::lock_guard lock(mutex_);
    return done_ == number;
  }
  // Waits at most `limit` for the answer; true when the request is complete.
  bool WaitFor(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return done_ == number; });
  }
  int Answer() const {
    std::lock_guard lock(mutex_);
    return answer_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t done_ = 0;
  int answer_ = -1;
};
