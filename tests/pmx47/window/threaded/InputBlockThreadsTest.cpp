// Boxes of the script thread and menus of the window thread block the input at the same time and
// end in whatever order their players close them: while either is open the input is blocked, and
// once both have ended it is not.
#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace
