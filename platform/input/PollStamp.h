#pragma once

#include <atomic>
#include <cstdint>

namespace input {

// A count of the changes to what a poll of the game's pointer reads: the window layer's
// published pointer (where it is, the window and presenter it serves), the presenter's fitting
// (full screen, the picture's and the view's sizes), the main window's mouse mapping and handle,
// the foreground window, the window system in use, and the mouse-event list's pushes. Every
// writer of those counts a change after making it; a poller that finds the count where it stood
// before its last read (taken before that read) may use what it read then, without reading it
// again. Any thread.
class PollStamp {
 public:
  // Taken before the reads it stands for: a change made after it counts after it.
  static uint64_t Now() { return count_.load(std::memory_order_acquire); }
  // After the change is made, so that a poller that sees the new count sees the change.
  static void Changed() { count_.fetch_add(1, std::memory_order_release); }
  // Never a count: a poller's "nothing read yet".
  static constexpr uint64_t kNone = 0;

 private:
  static inline std::atomic<uint64_t> count_{1};
};

}  // namespace input
