#pragma once

#include <csignal>
#include <functional>
#include <string>
#include <thread>

namespace os {

// SIGTERM, SIGINT and SIGHUP (a desktop's log-out, kill, Ctrl+C in a terminal) as requests to
// end the program. The signals stay blocked in every thread and a thread of this object reads
// them, so nothing runs in a signal handler and no library's handler ever sees them: the first
// one calls `onFirst` (on that thread), a second one ends the process at once, by that signal.
// A signal that was ignored when the process started (nohup, a background job) stays ignored.
// When the reader cannot be started, the signals are unblocked in the thread that made this
// object (and so in the threads it starts afterwards): they keep their default handling, and a
// signal ends the process at once.
class EndSignals {
 public:
  static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

  // Blocks the three signals in the calling thread, and so in every thread started from it
  // afterwards.
  static void BlockInThisThread();
  // Blocks them in the process's first thread before anything else of the program runs, and
  // notes which of them the process was started with ignored (a library's initialiser may
  // change that before the main function runs). A program that ends by them runs it through
  // KVR_TAKE_END_SIGNALS_AT_START.
  static void BlockAtStart();
  // Whether a signal of the three is blocked in the calling thread.
  static bool BlockedInThisThread(int signal);

  // Starts watching (the signals must be blocked); `onFirst` gets the signal's number.
  explicit EndSignals(std::function<void(int)> onFirst);
  ~EndSignals();
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;

  // Whether the watcher runs; when not, why ("signalfd: Too many open files").
  bool Watching() const { return thread_.joinable(); }
  const std::string& Problem() const { return problem_; }

 private:
  // Makes the descriptors and the thread; false, with the problem noted, when one cannot be made.
  bool Start();
  bool Fail(const std::string& what);
  void Watch();

  std::function<void(int)> onFirst_;
  std::string problem_;
  int signals_ = -1;  // a signalfd of the watched signals
  int stop_ = -1;     // an eventfd that ends the watcher
  std::thread thread_;
};

}  // namespace os

// Put in the main file of a program that ends by the three signals: they are blocked before the
// first library's initialiser runs (a program's preinit functions come first), not only from the
// main function on. The launcher the player starts (engine/shell/launcher) blocked them already,
// before the program and its libraries were loaded; this keeps a program started otherwise safe
// from the initialisers on, and notes the signals it was started with ignored before a library
// can change them. Only a program's own preinit functions run, and only from the object files
// linked into it: hence a line in the main file.
#define KVR_TAKE_END_SIGNALS_AT_START                                                    \
  [[gnu::used, gnu::section(".preinit_array")]] static void (*kvrTakeEndSignalsAtStart)( \
      int, char**, char**) = [](int, char**, char**) { os::EndSignals::BlockAtStart(); }
