// The input block: modal holders are counted, so that blocks taken by the script thread's boxes
// and the window thread's menus may end in any order, and a menu's own block is a separate mark
// that the window procedure clears, and that the last holder's end clears too.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "pmx47/window/InputQueues.h"

namespace {

TEST(InputQueuesTest, BlocksEndedInAnyOrderLeaveInputUnblockedOnlyOnceAllHaveEnded) {
  // Three holders taken in order 0, 1, 2 and ended in every order: input stays blocked until
  // the last one ends, whichever that is.
  std::array<int, 3> order = {0, 1, 2};
  do {
    InputQueues queues;
    std::array<std::optional<InputQueues::ModalBlock>, 3> held;
    for (auto& block : held) block.emplace(queues);
    std::string trace;
    for (size_t i = 0; i < order.size(); ++i) {
      trace += std::to_string(order[i]);
      held[static_cast<size_t>(order[i])].reset();
      EXPECT_EQ(queues.InputBlocked(), i + 1 < order.size()) << "ended " << trace;
    }
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST(InputQueuesTest, TheMenuBlockEndsWithTheLastHolderButNeverEndsAHolder) {
  InputQueues queues;
  EXPECT_FALSE(queues.InputBlocked());
  {
    const InputQueues::ModalBlock box(queues);
    // A button release or the program's activation clears the menu block, not the box's hold.
    queues.SetMenuBlock(true);
    queues.SetMenuBlock(false);
    EXPECT_TRUE(queues.InputBlocked());
    {
      const InputQueues::ModalBlock menu(queues);
      queues.SetMenuBlock(true);
    }
    // The box still holds the input.
    EXPECT_TRUE(queues.InputBlocked());
  }
  // The box has ended, and with it the block of a menu that ended without a command meanwhile.
  EXPECT_FALSE(queues.InputBlocked());
  // A menu opened while nothing holds the input blocks until its block is cleared.
  queues.SetMenuBlock(true);
  EXPECT_TRUE(queues.InputBlocked());
  queues.SetMenuBlock(false);
  EXPECT_FALSE(queues.InputBlocked());
}

}  // namespace
