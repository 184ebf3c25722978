#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

// Ends a test that is still running after `limit`, saying which test and what it was doing. A
// timer of the window thread ends a wait that its event loop serves; this one also ends a thread
// that is stuck where no event loop runs (a deadlock inside a library call), which would
// otherwise hang until the test runner's much later timeout, with nothing printed.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit)
      : name_(CurrentTest()), thread_([this, limit] { Watch(limit); }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // What the test does now, for the message.
  void Step(std::string what) {
    std::lock_guard lock(mutex_);
    step_ = std::move(what);
  }

 private:
  static std::string CurrentTest() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    return test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "a test";
  }
  void Watch(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    if (changed_.wait_for(lock, limit, [this] { return done_; })) return;
    std::fprintf(stderr, "%s: still running after %lld s (at: %s); the process is ended\n",
                 name_.c_str(), static_cast<long long>(limit.count()),
                 step_.empty() ? "unknown" : step_.c_str());
    std::fflush(stderr);
    std::abort();
  }

  const std::string name_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  std::string step_;
  std::thread thread_;
};
