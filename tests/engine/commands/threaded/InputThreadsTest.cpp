// The window thread fills the key queues, the buttons' event list and the wheel flags while a
// script drains them on another thread: every code arrives once, in order, and the threaded run
// (under ThreadSanitizer in the test suite) finds the shared queues locked and the flags atomic.
#include <gtest/gtest.h>

#include <thread>

#include "tests/engine/commands/InputTestFixture.h"

namespace {

constexpr int32_t kCodes = 3000;

class InputThreadsTest : public InputTest {};

TEST_F(InputThreadsTest, TheWindowThreadFillsWhatTheScriptDrains) {
  RunSource("Button.AddButton(bs, sp, 0, 0)\nButton.SetButtonSize(bs, 0, 10, 10)");
  MoveMouse(5, 5);
  std::thread window([this] {
    for (int32_t code = 1; code <= kCodes; ++code) {
      queues.PushKeyPress(code);
      queues.PushKeyRelease(code);
      queues.PushMouseEvent(code % 3 == 0 ? 1 : 0x41);
      queues.wheelUp = true;
      state.SetKeyDown(0x41, code % 2 == 0);
    }
  });
  // Pops until every press has come, checking the order; polls the buttons, the wheel and a key
  // on the way.
  const ExecuteResult result = RunSource(
      "while (n < " + std::to_string(kCodes) +
      ") {\n"
      "  k = int(Input.PopKeyPress())\n"
      "  if (k != 0) {\n    n += 1\n    if (k != n) { return 1 }\n  }\n"
      "  j = int(Input.PopKeyRelease())\n  if (j != 0) { i += 1 }\n"
      "  Button.Poll(bs)\n  Input.IsKeyDownInClient(in, -1)\n  Input.IsKeyTriggered(in, 0x41)\n"
      "}\n"
      "while (i < " +
      std::to_string(kCodes) +
      ") {\n  j = int(Input.PopKeyRelease())\n  if (j != 0) { i += 1 }\n}\n"
      "return 0\n");
  window.join();
  EXPECT_EQ(result, ExecuteResult::Return);
  Expect("n=3000 i=3000 RI=0");
  EXPECT_EQ(queues.KeyPressCount(), 0u);
}

}  // namespace
