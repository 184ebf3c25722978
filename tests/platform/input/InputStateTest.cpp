/*
 * Checks that pressing a left-hand modifier also reads as the general key but not as the
 * right-hand one, that codes out of range are ignored, and that a release clears the keys.
 */
#include <gtest/gtest.h>

#include "platform/input/InputState.h"
#include "platform/input/VirtualKeys.h"

namespace input {
namespace {

TEST(InputStateTest, KeysAndFocus) {
  InputState state;
  state.SetKeyDown(vk::kLeftShift, true);
  state.SetKeyDown(vk::kLeftAlt, true);
  state.SetKeyDown(300, true);  // ignored
  state.SetKeyDown(-1, true);
  EXPECT_TRUE(state.IsKeyDown(vk::kShift));
  EXPECT_TRUE(state.IsKeyDown(vk::kAlt));
  EXPECT_FALSE(state.IsKeyDown(vk::kRightShift));
  EXPECT_FALSE(state.IsKeyDown(300));
  state.ReleaseAll();
  EXPECT_FALSE(state.IsKeyDown(vk::kShift));
  state.SetForegroundWindow(42);
  EXPECT_EQ(state.ForegroundWindow(), 42u);
}

}  // namespace
}  // namespace input
