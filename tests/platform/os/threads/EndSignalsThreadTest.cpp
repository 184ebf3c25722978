// The end signals read by their own thread, in a process of their own (a death test's child,
// started afresh so that it has no thread that takes the signals): the first is reported, a
// second ends the process by that signal, and one ignored at start stays ignored. When the
// reader cannot start, the signals end the process at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/EndSignals.h"
#include "tests/support/WaitUntil.h"

namespace {

bool Contains(const std::vector<int>& signals, int signal) {
  return std::find(signals.begin(), signals.end(), signal) != signals.end();
}

// The child's part: blocks the signals, watches them, sends `sent` to its own process one after
// another (each that is not ignored once the watcher has read the first), and reports the first
// signal read on standard error; then stops watching and exits with 0. A second signal read ends
// the process before that.
void SendAndReport(const std::vector<int>& ignored, const std::vector<int>& sent) {
  for (int signal : ignored) std::signal(signal, SIG_IGN);
  os::EndSignals::BlockInThisThread();
  std::atomic<bool> laterThreadBlocks{false};
  std::thread([&] {
    laterThreadBlocks = os::EndSignals::BlockedInThisThread(SIGTERM) &&
                        os::EndSignals::BlockedInThisThread(SIGINT) &&
                        os::EndSignals::BlockedInThisThread(SIGHUP);
  }).join();
  std::atomic<int> first{0};
  {
    const os::EndSignals watcher([&first](int signal) { first = signal; });
    if (!watcher.Watching()) std::_Exit(3);
    int read = 0;
    for (int signal : sent) {
      ::kill(::getpid(), signal);
      if (Contains(ignored, signal)) continue;
      if (++read == 1) (void)WaitUntil([&first] { return first != 0; });
    }
    if (read > 1) (void)WaitUntil([] { return false; });
  }
  std::fprintf(stderr, "first %d, later thread blocks %d\n", first.load(),
               int{laterThreadBlocks.load()});
  std::exit(0);
}

// The child's part when the reader's descriptors cannot be made: the limit of open files leaves
// room for `room` more (0: not the signal descriptor, 1: not the one that stops the reader).
// The reader does not start and says why, nothing it made is left open, and the signals are no
// longer blocked, here or in a thread started afterwards: a SIGTERM then ends the process.
void FailToWatch(int room) {
  os::EndSignals::BlockInThisThread();
  // Descriptors are numbered from the lowest free one.
  const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ::close(lowest);
  rlimit saved{};
  if (::getrlimit(RLIMIT_NOFILE, &saved) != 0) std::_Exit(3);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(lowest + room);
  if (::setrlimit(RLIMIT_NOFILE, &tight) != 0) std::_Exit(3);
  const os::EndSignals watcher([](int) { std::_Exit(4); });
  (void)::setrlimit(RLIMIT_NOFILE, &saved);
  if (watcher.Watching()) std::_Exit(5);
  const int next = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const bool nothingLeftOpen = next == lowest;
  ::close(next);
  bool laterThreadBlocks = true;
  std::thread([&] { laterThreadBlocks = os::EndSignals::BlockedInThisThread(SIGTERM); }).join();
  std::fprintf(stderr, "%s; left open %d; blocked %d, in a later thread %d\n",
               watcher.Problem().c_str(), int{!nothingLeftOpen},
               int{os::EndSignals::BlockedInThisThread(SIGTERM)}, int{laterThreadBlocks});
  ::kill(::getpid(), SIGTERM);
  (void)WaitUntil([] { return false; });
  std::exit(0);
}

class EndSignalsThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(EndSignalsThreadTest, TheFirstSignalIsReportedOnItsOwnThread) {
  const struct {
    const char* name;
    std::vector<int> ignored;
    std::vector<int> sent;
    const char* report;
  } cases[] = {
      {"SIGTERM", {}, {SIGTERM}, "first 15, later thread blocks 1"},
      {"SIGINT", {}, {SIGINT}, "first 2, later thread blocks 1"},
      {"SIGHUP", {}, {SIGHUP}, "first 1, later thread blocks 1"},
      // nohup: the hang-up is not the first signal, the termination is.
      {"SIGHUP ignored at start", {SIGHUP}, {SIGHUP, SIGTERM}, "first 15, later thread blocks 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(SendAndReport(c.ignored, c.sent), ::testing::ExitedWithCode(0), c.report);
  }
}

TEST_F(EndSignalsThreadTest, ASecondSignalEndsTheProcessByThatSignal) {
  EXPECT_EXIT(SendAndReport({}, {SIGTERM, SIGINT}), ::testing::KilledBySignal(SIGINT), "");
  EXPECT_EXIT(SendAndReport({}, {SIGHUP, SIGTERM}), ::testing::KilledBySignal(SIGTERM), "");
}

TEST_F(EndSignalsThreadTest, WithoutAReaderTheSignalsEndTheProcessAtOnce) {
  EXPECT_EXIT(FailToWatch(0), ::testing::KilledBySignal(SIGTERM),
              "signalfd: Too many open files; left open 0; blocked 0, in a later thread 0");
  EXPECT_EXIT(FailToWatch(1), ::testing::KilledBySignal(SIGTERM),
              "eventfd: Too many open files; left open 0; blocked 0, in a later thread 0");
}

}  // namespace
