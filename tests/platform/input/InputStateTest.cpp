#include <gtest/gtest.h>

#include <thread>

#include "platform/input/InputState.h"
#include "platform/input/VirtualKeys.h"

namespace input {
namespace {

TEST(InputStateTest, KeysCursorAndFocus) {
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
  state.SetCursor({-70000, 2147483647});
  EXPECT_EQ(state.Cursor().x, -70000);
  EXPECT_EQ(state.Cursor().y, 2147483647);
  state.SetForegroundWindow(42);
  EXPECT_EQ(state.ForegroundWindow(), 42u);
}

TEST(InputStateTest, ReadersSeeWholeCursorPositions) {
  InputState state;
  std::thread writer([&] {
    for (int i = 0; i < 20000; ++i) state.SetCursor({i, -i});
  });
  for (int i = 0; i < 20000; ++i) {
    const CursorPosition cursor = state.Cursor();
    ASSERT_EQ(cursor.x, -cursor.y);
  }
  writer.join();
}

}  // namespace
}  // namespace input
