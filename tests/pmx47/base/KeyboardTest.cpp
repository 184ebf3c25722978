/*
 * Sets key, button and window state by hand and checks what Keyboard answers from it. IsTriggered
 * depends on a latch left by earlier polls, so the order of calls matters: one poll arms it, and a
 * later poll in the opposite state fires and disarms it. The IfActive forms also need the owner
 * window in front. The pointer comes from the current WindowSystem, not from InputState, so the
 * mouse test installs one first.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/input/VirtualKeys.h"
#include "platform/ui/NullWindowHost.h"
#include "platform/ui/WindowSystem.h"
#include "pmx47/base/Keyboard.h"

namespace {

namespace vk = input::vk;

// One poll: the key's state before the poll, and what IsTriggered must answer.
struct Poll {
  bool down;
  bool fires;
};

struct TriggerCase {
  const char* name;
  bool polarity;
  std::vector<Poll> polls;
};

TEST(KeyboardTest, TriggerFollowsTheEdgeRule) {
  // Press polarity swaps the roles: a poll that sees the key up arms the latch. The press at poll
  // 0 therefore stays silent, poll 1 arms, poll 2 fires and poll 3 finds the latch used up.
  const TriggerCase cases[] = {
      {"fires on release", false, {{true, false}, {true, false}, {false, true}, {false, false}}},
      {"never pressed", false, {{false, false}, {false, false}}},
      {"each release once", false, {{true, false}, {false, true}, {true, false}, {false, true}}},
      {"press polarity", true, {{true, false}, {false, false}, {true, true}, {true, false}}},
  };
  for (const TriggerCase& c : cases) {
    input::InputState state;
    Keyboard keyboard(state);
    keyboard.SetTriggerPolarity(c.polarity);
    for (size_t i = 0; i < c.polls.size(); ++i) {
      state.SetKeyDown(vk::kSpace, c.polls[i].down);
      EXPECT_EQ(keyboard.IsTriggered(vk::kSpace), c.polls[i].fires) << c.name << " poll " << i;
    }
  }
}

TEST(KeyboardTest, ResetForgetsAPressSeenBefore) {
  input::InputState state;
  Keyboard keyboard(state);
  state.SetKeyDown(vk::kReturn, true);
  EXPECT_FALSE(keyboard.IsTriggered(vk::kReturn));
  keyboard.ResetTriggers();
  state.SetKeyDown(vk::kReturn, false);
  EXPECT_FALSE(keyboard.IsTriggered(vk::kReturn));
  state.SetKeyDown(vk::kReturn, true);
  // The key is already held here, but a reset drops only the latch; the next poll sees the key
  // down and arms it again.
  keyboard.ResetTriggers();
  EXPECT_FALSE(keyboard.IsTriggered(vk::kReturn));  // seen down after the reset
  state.SetKeyDown(vk::kReturn, false);
  EXPECT_TRUE(keyboard.IsTriggered(vk::kReturn));
}

TEST(KeyboardTest, CodesOutsideTheTableAnswerFalseAndTouchNothing) {
  input::InputState state;
  Keyboard keyboard(state);
  state.SetKeyDown(255, true);
  EXPECT_FALSE(keyboard.IsTriggered(255));
  // Cut to a byte, -1 would become 255, the key held and latched here, so a wrapped index would
  // show up as a key that is down.
  for (const int code : {-1, 256, 1 << 20, -255}) {
    EXPECT_FALSE(keyboard.IsDown(code));
    EXPECT_FALSE(keyboard.IsTriggered(code));
  }
  state.SetKeyDown(255, false);
  EXPECT_TRUE(keyboard.IsTriggered(255));
}

TEST(KeyboardTest, IfActiveFormsNeedTheOwnerInFront) {
  input::InputState state;
  Keyboard keyboard(state);
  state.SetKeyDown(vk::Letter('Z'), true);
  EXPECT_FALSE(keyboard.IsDownIfActive(vk::Letter('Z')));  // no owner window yet
  keyboard.SetWindow(7);
  state.SetForegroundWindow(7);
  EXPECT_TRUE(keyboard.IsDownIfActive(vk::Letter('Z')));
  // This poll arms the latch; without it the release further down would have nothing to fire.
  EXPECT_FALSE(keyboard.IsTriggeredIfActive(vk::Letter('Z')));
  state.SetForegroundWindow(8);
  state.SetKeyDown(vk::Letter('Z'), false);
  EXPECT_FALSE(keyboard.IsTriggeredIfActive(vk::Letter('Z')));  // latch kept for later
  state.SetForegroundWindow(7);
  EXPECT_TRUE(keyboard.IsTriggeredIfActive(vk::Letter('Z')));
}

TEST(KeyboardTest, SwappedButtonsAndEitherSideModifiers) {
  input::InputState state;
  Keyboard keyboard(state);
  state.SetKeyDown(vk::kRightButton, true);
  EXPECT_FALSE(keyboard.IsDown(vk::kLeftButton));
  // The swap applies when a button is read: the right button, still held from before, now answers
  // as the left one.
  state.SetMouseButtonsSwapped(true);
  EXPECT_TRUE(keyboard.IsDown(vk::kLeftButton));
  EXPECT_FALSE(keyboard.IsDown(vk::kRightButton));
  state.SetKeyDown(vk::kRightControl, true);
  EXPECT_TRUE(keyboard.IsDown(vk::kControl));
  EXPECT_FALSE(keyboard.IsDown(vk::kLeftControl));
  EXPECT_FALSE(keyboard.IsDown(vk::kShift));
}

TEST(KeyboardTest, MouseInRectExcludesRightAndBottomEdges) {
  // The pointer as the window layer reads it: without a display, where its events left it.
  kvr::ui::NullWindowHost host;
  kvr::ui::WindowSystem system(host);
  kvr::ui::WindowSystem::SetCurrent(&system);
  kvr::ui::WindowCreate create;
  create.className = "game";
  create.width = 64;
  create.height = 64;
  const kvr::ui::Hwnd window = system.CreateWindow(create);
  ASSERT_NE(window, 0u);
  input::InputState state;
  Keyboard keyboard(state);
  // No owner window: the pointer lies in no rectangle.
  system.ReportCursor(window, 10, 20);
  EXPECT_FALSE(keyboard.IsMouseInRect(Rect(0, 0, 50, 60)));
  keyboard.SetWindow(window);
  struct Case {
    kvr::ui::ClientPoint cursor;
    bool inside;
  };
  // Left and top edges are inside, right and bottom are not: with a right edge of 50, x 49 is in
  // and x 50 is out.
  const Case cases[] = {{{10, 20}, true},  {{49, 59}, true}, {{50, 30}, false},
                        {{30, 60}, false}, {{9, 30}, false}, {{-5, -5}, false}};
  for (const Case& c : cases) {
    system.ReportCursor(window, c.cursor.x, c.cursor.y);
    EXPECT_EQ(keyboard.IsMouseInRect(Rect(10, 20, 50, 60)), c.inside)
        << c.cursor.x << "," << c.cursor.y;
  }
  system.ReportCursor(window, -3, -4);
  EXPECT_TRUE(keyboard.IsMouseInRect(Rect(-10, -10, 0, 0)));
  // The pointer is inside, but state was never told of a foreground window.
  EXPECT_FALSE(keyboard.IsMouseInRectIfActive(-10, -10, 0, 0));
  // SetCurrent is static and system is a local, so the pointer is withdrawn while system still
  // exists.
  kvr::ui::WindowSystem::SetCurrent(nullptr);
}

}  // namespace
