/*
 * Runs the timer service with its default drive, where callbacks come on a thread other than the
 * test's. What the callbacks share with the test is therefore atomic or guarded by a mutex. Those
 * variables are declared after the service and destroyed before it, so a timer has to be killed
 * before its test returns.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/os/TimerService.h"

namespace os {
namespace {

// Waits (bounded) until `done` holds; the tests wait for states, not for times.
template <typename F>
bool WaitFor(F done) {
  // The twenty seconds only limit a failing run; a passing one goes on as soon as the state is
  // reached. The steady clock does not jump when the system time is set.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(TimerServiceThreadTest, CallbacksRunOnOneThreadOneAtATime) {
  TimerService timers;
  std::atomic<int> inside{0};
  std::atomic<int> overlap{0};
  std::atomic<int> calls{0};
  std::mutex idMutex;
  std::thread::id first;
  std::atomic<bool> otherThread{false};
  const auto body = [&] {
    // fetch_add gives the value before the addition, so anything but 0 means another call is still
    // between here and fetch_sub. The yield in between gives an overlap more chance to show.
    if (inside.fetch_add(1) != 0) overlap = 1;
    {
      std::lock_guard<std::mutex> lock(idMutex);
      // A default thread id names no thread, so the first call stores its own id and later calls
      // compare with it.
      if (first == std::thread::id()) first = std::this_thread::get_id();
      if (first != std::this_thread::get_id()) otherThread = true;
    }
    std::this_thread::yield();
    inside.fetch_sub(1);
    // Counted last, so the 60 calls waited for have finished their checks.
    ++calls;
  };
  const uint32_t a = timers.Start(1, body);
  const uint32_t b = timers.Start(1, body);
  const uint32_t c = timers.Start(2, body);
  ASSERT_TRUE(WaitFor([&] { return calls.load() >= 60; }));
  timers.Kill(a);
  timers.Kill(b);
  timers.Kill(c);
  EXPECT_EQ(overlap.load(), 0);
  EXPECT_FALSE(otherThread.load());
  // Read without idMutex, which relies on the kills above having waited for a running callback.
  EXPECT_NE(first, std::this_thread::get_id());
}

TEST(TimerServiceThreadTest, KillFromAnotherThreadWaitsForTheRunningCallback) {
  TimerService timers;
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;
  bool release = false;
  std::atomic<bool> finished{false};
  std::atomic<int> runs{0};
  // Holds the callback inside until release is set. The wait gives up the mutex meanwhile, so the
  // test can see entered and set release.
  const uint32_t id = timers.Start(1, [&] {
    ++runs;
    std::unique_lock<std::mutex> lock(mutex);
    entered = true;
    changed.notify_all();
    changed.wait(lock, [&] { return release; });
    finished = true;
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return entered; });
  }
  std::atomic<bool> killed{false};
  std::thread killer([&] {
    timers.Kill(id);
    killed = true;
  });
  // The kill cannot return while the callback is held inside.
  std::this_thread::yield();
  EXPECT_FALSE(killed.load());
  {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
  }
  changed.notify_all();
  killer.join();
  // Set as the callback's last step, so finding it true after the join shows that Kill waited.
  EXPECT_TRUE(finished.load());
  EXPECT_FALSE(timers.IsActive(id));
  const int after = runs.load();
  // A fresh timer runs a few times: had the killed one survived, it would have run too.
  std::atomic<int> probe{0};
  const uint32_t other = timers.Start(1, [&] { ++probe; });
  ASSERT_TRUE(WaitFor([&] { return probe.load() >= 5; }));
  timers.Kill(other);
  EXPECT_EQ(runs.load(), after);
}

TEST(TimerServiceThreadTest, ACallbackKillingItselfDoesNotWaitForItself) {
  TimerService timers;
  std::atomic<int> runs{0};
  std::atomic<uint32_t> id{0};
  std::atomic<bool> done{false};
  // The first call may come before Start's result is stored in id, so the callback spins until id
  // is no longer 0.
  id = timers.Start(1, [&] {
    ++runs;
    while (id.load() == 0) std::this_thread::yield();
    timers.Kill(id.load());
    done = true;
  });
  // done is set after Kill returns; a Kill waiting for its own callback would let this wait run
  // out.
  ASSERT_TRUE(WaitFor([&] { return done.load(); }));
  EXPECT_FALSE(timers.IsActive(id.load()));
  EXPECT_EQ(runs.load(), 1);
}

}  // namespace
}  // namespace os
