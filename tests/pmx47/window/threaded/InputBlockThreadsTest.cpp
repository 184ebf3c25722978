// Boxes of the script thread and menus of the window thread block the input at the same time and
// end in whatever order their players close them: while either is open the input is blocked, and
// once both have ended it is not. A menu that opens just as the last box ends keeps its block.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "pmx47/window/InputQueues.h"

namespace {

TEST(InputBlockThreadsTest, HoldsOfTwoThreadsEndingInAnyOrderLeaveTheInputUnblocked) {
  InputQueues queues;
  std::atomic<int> unblockedWhileHeld{0};
  const auto hold = [&] {
    for (int i = 0; i < 20000; ++i) {
      const InputQueues::ModalBlock block(queues);
      if (!queues.InputBlocked()) ++unblockedWhileHeld;
    }
  };
  std::thread script(hold);
  std::thread window(hold);
  script.join();
  window.join();
  EXPECT_EQ(unblockedWhileHeld, 0);
  EXPECT_FALSE(queues.InputBlocked());
}

// Waits for `ready` without sleeping (the race lasts nanoseconds); false after a minute.
bool SpinUntil(const std::function<bool()>& ready) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::yield();
  }
  return true;
}

// The last box ends on the script thread while a menu opens on the window thread: the end of the
// hold clears only a menu block set before it, never one set after the input was seen unblocked.
// Many rounds, the menu opening the moment the hold's end shows.
TEST(InputBlockThreadsTest, AMenuBlockSetAsTheLastHoldEndsStays) {
  InputQueues queues;
  constexpr int kRounds = 20000;
  std::atomic<int> go{-1}, held{-1}, watching{-1}, scriptDone{-1}, windowDone{-1};
  std::thread script([&] {
    for (int round = 0; round < kRounds; ++round) {
      if (!SpinUntil([&] { return go.load() == round; })) return;
      {
        const InputQueues::ModalBlock block(queues);
        held = round;
        if (!SpinUntil([&] { return watching.load() == round; })) return;
      }
      scriptDone = round;
    }
  });
  std::thread window([&] {
    for (int round = 0; round < kRounds; ++round) {
      if (!SpinUntil([&] { return held.load() == round; })) return;
      watching = round;
      if (!SpinUntil([&] { return !queues.InputBlocked(); })) return;
      queues.SetMenuBlock(true);
      windowDone = round;
    }
  });
  int lost = 0;
  for (int round = 0; round < kRounds; ++round) {
    queues.SetMenuBlock(false);
    go = round;
    if (!SpinUntil([&] { return scriptDone.load() == round && windowDone.load() == round; })) {
      ADD_FAILURE() << "round " << round << " never ended";
      break;
    }
    if (!queues.InputBlocked()) ++lost;
  }
  script.join();
  window.join();
  EXPECT_EQ(lost, 0) << "menu blocks lost in " << kRounds << " rounds";
}

}  // namespace
