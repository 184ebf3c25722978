#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "pmx47/base/CriticalSection.h"
#include "pmx47/base/DebugOutput.h"
#include "pmx47/base/Thread.h"
#include "tests/support/WaitUntil.h"

namespace {

using namespace std::chrono_literals;

// The cooperative body: polls the run flag and marks itself finished.
struct Worker {
  Thread* thread = nullptr;
  std::atomic<int> loops{0};
  std::atomic<bool> ended{false};

  static unsigned Run(void* argument) {
    auto* self = static_cast<Worker*>(argument);
    while (self->thread->IsRunning()) {
      ++self->loops;
      std::this_thread::sleep_for(1ms);
    }
    self->ended = true;
    self->thread->SetFinished();
    return 0;
  }
};

TEST(ThreadTest, StartRunsTheBodyAndStopJoinsIt) {
  Thread thread;
  Worker worker{&thread};
  EXPECT_EQ(thread.GetState(), 0);
  ASSERT_TRUE(thread.Start(&Worker::Run, &worker));
  EXPECT_TRUE(thread.IsRunning());
  EXPECT_EQ(thread.GetState(), 2);
  while (worker.loops.load() < 3) std::this_thread::sleep_for(1ms);
  thread.SetWaitOnStop(true);
  thread.Stop();
  EXPECT_EQ(thread.GetState(), 0);
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_FALSE(thread.IsFinished());  // every field is cleared after the stop
  EXPECT_TRUE(worker.ended);          // the body has really ended
}

TEST(ThreadTest, SuspendFlagAndPriorityNeedAThread) {
  Thread thread;
  EXPECT_FALSE(thread.Suspend());
  EXPECT_FALSE(thread.SetPriority(0));
  Worker worker{&thread};
  ASSERT_TRUE(thread.Start(&Worker::Run, &worker));
  EXPECT_TRUE(thread.Suspend());
  EXPECT_FALSE(thread.Suspend());
  EXPECT_EQ(thread.GetState(), 1);
  EXPECT_TRUE(thread.Resume());
  EXPECT_EQ(thread.GetState(), 2);
  EXPECT_TRUE(thread.SetPriority(4));
  EXPECT_FALSE(thread.SetPriority(5));
  EXPECT_TRUE(thread.Suspend());
  thread.Stop();  // a suspended thread is resumed and stopped
  EXPECT_EQ(thread.GetState(), 0);
}

TEST(ThreadTest, RestartingStopsThePreviousBody) {
  Thread thread;
  Worker first{&thread};
  Worker second{&thread};
  ASSERT_TRUE(thread.Start(&Worker::Run, &first));
  ASSERT_TRUE(thread.Start(&Worker::Run, &second));
  EXPECT_TRUE(thread.IsRunning());
  thread.Stop();
  EXPECT_FALSE(thread.Start(nullptr, nullptr));
}

// A body that ignores the run flag for a while: Stop gives up after its timeout instead of
// hanging, and reports it.
TEST(ThreadTest, StopIsBoundedForABodyThatDoesNotReturn) {
  static std::atomic<bool> release{false};
  static std::atomic<bool> bodyEnded{false};
  std::vector<std::string> printed;
  std::mutex printedMutex;
  SetDebugSink([&](std::string_view t) {
    std::lock_guard<std::mutex> lock(printedMutex);
    printed.emplace_back(t);
  });
  {
    Thread thread;
    thread.SetStopTimeout(50);
    thread.SetWaitOnStop(true);
    ASSERT_TRUE(thread.Start(
        [](void*) -> unsigned {
          while (!release.load()) std::this_thread::sleep_for(1ms);
          bodyEnded = true;
          return 0;
        },
        nullptr));
    thread.Stop();
    // Stop came back while the body still ran: it gave up instead of waiting for it.
    EXPECT_FALSE(bodyEnded);
    EXPECT_EQ(thread.GetState(), 0);
  }
  release = true;
  SetDebugSink(nullptr);
  // The detached body ends before the test does.
  ASSERT_TRUE(WaitUntil([] { return bodyEnded.load(); }));
  std::lock_guard<std::mutex> lock(printedMutex);
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_NE(printed[0].find("did not stop"), std::string::npos);
}

TEST(ThreadTest, ABodyMayStopItsOwnThread) {
  static std::atomic<bool> done{false};
  static Thread* self = nullptr;
  Thread thread;
  self = &thread;
  ASSERT_TRUE(thread.Start(
      [](void*) -> unsigned {
        self->Stop();
        done = true;
        return 0;
      },
      nullptr));
  while (!done.load()) std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_EQ(thread.GetState(), 2);  // still attached until the controlling side stops it
  thread.Stop();
  EXPECT_EQ(thread.GetState(), 0);
}

TEST(CriticalSectionTest, LocksBeforeInitializeAndIsRecursive) {
  CriticalSection section;  // Initialize not called: it must lock all the same
  int counter = 0;
  auto work = [&] {
    for (int i = 0; i < 2000; ++i) {
      section.Enter();
      section.Enter();  // the owner may enter again
      ++counter;
      section.Leave();
      section.Leave();
    }
  };
  std::thread a(work);
  std::thread b(work);
  a.join();
  b.join();
  EXPECT_EQ(counter, 4000);

  std::lock_guard<CriticalSection> held(section);
  std::thread other([&] { EXPECT_FALSE(section.TryEnter()); });
  other.join();
}

}  // namespace
