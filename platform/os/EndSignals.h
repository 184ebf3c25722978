#pragma once

#include <functional>
#include <thread>

namespace os {

// SIGTERM, SIGINT and SIGHUP (a desktop's log-out, kill, Ctrl+C in a terminal) as requests to
// end the program. The signals stay blocked in every thread and a thread of this object reads
// them, so nothing runs in a signal handler and no library's handler ever sees them: the first
// one calls `onFirst` (on that thread), a second one ends the process at once, by that signal.
// A signal that was ignored when the process started (nohup, a background job) stays ignored.
class EndSignals {
 public:
  // Blocks the three signals in the calling thread, and so in every thread started from it
  // afterwards. The main function calls it first, before any thread exists.
  static void BlockInThisThread();
  // Whether a signal of the three is blocked in the calling thread.
  static bool BlockedInThisThread(int signal);

  // Starts watching (the signals must be blocked); `onFirst` gets the signal's number.
  explicit EndSignals(std::function<void(int)> onFirst);
  ~EndSignals();
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;

  // Whether the watcher runs (false when the descriptors could not be made).
  bool Watching() const { return thread_.joinable(); }

 private:
  void Watch();

  std::function<void(int)> onFirst_;
  int signals_ = -1;  // a signalfd of the watched signals
  int stop_ = -1;     // an eventfd that ends the watcher
  std::thread thread_;
};

}  // namespace os
