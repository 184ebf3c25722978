// The end signals read by their own thread, in a process of their own (a death test's child,
// started afresh so that it has no thread that takes the signals): the first is reported, a
// second ends the process by that signal, and one ignored at start stays ignored.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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

}  // namespace
