// The input statements on synthetic input: trigger latches and their release edges, the
// foreground and input-block rules, the client-area tests and the wheel flags, the queues, the
// cursor, the action keys, and the waits (run to their end by the state changes a test makes at
// each of their sleeps).
#include <gtest/gtest.h>

#include "engine/commands/KeyAssignPage.h"
#include "platform/input/VirtualKeys.h"
#include "platform/ui/FramePresenter.h"
#include "tests/engine/commands/InputTestFixture.h"

namespace {

namespace vk = input::vk;

constexpr int kA = vk::Letter('A');
constexpr int kB = vk::Letter('B');

// One poll of a sequence: the state before it, the statement, and its answer.
struct Poll {
  std::vector<int> down;  // keys held (all others up)
  bool front;             // the game window is in the foreground
  bool blocked;           // a menu or dialog blocks the input
  const char* statement;
  bool expected;
};

class InputCommandTest : public InputTest {
 protected:
  void RunPolls(const std::vector<Poll>& polls) {
    for (size_t i = 0; i < polls.size(); ++i) {
      const Poll& p = polls[i];
      SCOPED_TRACE(std::to_string(i) + ": " + p.statement);
      state.ReleaseAll();
      for (int key : p.down) state.SetKeyDown(key, true);
      SetForeground(p.front);
      queues.SetMenuBlock(p.blocked);
      EXPECT_EQ(Status(p.statement), p.expected);
    }
  }
};

TEST_F(InputCommandTest, TriggersFireOnceOnTheReleaseOfAPressThatAPollSaw) {
  const char* trigger = "Input.IsKeyTriggered(in, 0x41)";
  RunPolls({
      {{}, true, false, trigger, false},    // never pressed
      {{kA}, true, false, trigger, false},  // held: the latch is set
      {{kA}, true, false, trigger, false},
      {{}, true, false, trigger, true},   // released: fires once
      {{}, true, false, trigger, false},  // and only once
  });
}

TEST_F(InputCommandTest, OutsideTheForegroundOrWhileBlockedPollsAnswerFalseAndKeepTheirLatch) {
  const char* trigger = "Input.IsKeyTriggered(in, 0x41)";
  RunPolls({
      {{kA}, true, false, trigger, false},
      {{}, false, false, trigger, false},  // released in the background: the latch stays
      {{}, true, true, trigger, false},    // blocked: the latch stays
      {{}, true, false, trigger, true},    // in front again: the kept press fires
      {{kA}, false, false, "Input.IsKeyDown(in, 0x41)", false},
      {{kA}, true, true, "Input.IsKeyDown(in, 0x41)", false},
      {{kA}, true, false, "Input.IsKeyDown(in, 0x41)", true},
  });
}

TEST_F(InputCommandTest, ScansStopAtTheFirstKeyAndTheAnyFormsPollEveryInput) {
  RunPolls({
      {{kA, kB}, true, false, "Input.IsKeyTriggered(in, 0x41, 0x42)", false},
      // Both released: the first key answers, the second keeps its latch for the next poll.
      {{}, true, false, "Input.IsKeyTriggered(in, 0x41, 0x42)", true},
      {{}, true, false, "Input.IsKeyTriggered(in, 0x41, 0x42)", true},
      {{}, true, false, "Input.IsKeyTriggered(in, 0x41, 0x42)", false},
      // IsAnyTriggered polls all three inputs, so every latch advances at once.
      {{kA, kB}, true, false, "Input.IsAnyTriggered(in, 0x41, 0x42, 0)", false},
      {{}, true, false, "Input.IsAnyTriggered(in, 0x41, 0x42, 0)", true},
      {{}, true, false, "Input.IsKeyTriggered(in, 0x42)", false},
      // Codes outside 0 to 255 are never down.
      {{kA}, true, false, "Input.IsKeyDown(in, 300, -5, 0x41)", true},
      {{}, true, false, "Input.IsKeyDown(in, 300, -5)", false},
  });
}

TEST_F(InputCommandTest, ClientKeysNeedTheCursorInTheClientArea) {
  MoveMouse(kWidth + 5, 10);
  RunPolls({
      {{vk::kLeftButton}, true, false, "Input.IsKeyDownInClient(in, 1)", false},
      {{vk::kLeftButton}, true, false, "Input.IsKeyDown(in, 1)", true},
      {{vk::kLeftButton}, true, false, "Input.IsAnyDown(in, 0, 1, 40)", false},
      // Released outside: the trigger is used up.
      {{}, true, false, "Input.IsKeyTriggeredInClient(in, 1)", false},
  });
  MoveMouse(kWidth - 1, kHeight - 1);  // right and bottom are outside, this pixel inside
  RunPolls({
      {{vk::kLeftButton}, true, false, "Input.IsKeyDownInClient(in, 1)", true},
      {{vk::kLeftButton}, true, false, "Input.IsKeyTriggeredInClient(in, 1)", false},
      {{}, true, false, "Input.IsKeyTriggeredInClient(in, 1)", true},
  });
}

TEST_F(InputCommandTest, WheelCodesReadAndClearTheWheelFlags) {
  queues.wheelUp = true;
  EXPECT_FALSE(Status("Input.IsKeyDownInClient(in, -2)"));
  EXPECT_TRUE(Status("Input.IsKeyDownInClient(in, -1)"));
  EXPECT_FALSE(Status("Input.IsKeyDownInClient(in, -1)"));
  queues.wheelDown = true;
  // Blocked: false, and the flag stays for later.
  queues.SetMenuBlock(true);
  EXPECT_FALSE(Status("Input.IsKeyTriggeredInClient(in, -2)"));
  queues.SetMenuBlock(false);
  EXPECT_TRUE(Status("Input.IsKeyTriggeredInClient(in, -1, -2)"));
  EXPECT_FALSE(queues.wheelDown);
  // ResetInput clears both flags and the latches.
  queues.wheelUp = true;
  state.SetKeyDown(kA, true);
  EXPECT_FALSE(Status("Input.IsKeyTriggered(in, 0x41)"));
  state.SetKeyDown(kA, false);
  EXPECT_FALSE(Status("Input.ResetInput(in)\nInput.IsKeyTriggered(in, 0x41)"));
  EXPECT_FALSE(queues.wheelUp);
}

TEST_F(InputCommandTest, JoystickCodesAndTheirLatches) {
  joystick.Connect({0x8000, 0x8000, 1u << 3});
  RunPolls({
      {{}, true, false, "Input.IsJoystickDown(in, 2, 3)", true},
      {{}, true, false, "Input.IsJoystickTriggered(in, 3)", false},  // held: latched
      {{}, true, false, "Input.IsJoystickDown(in, 33, 32, 37)", false},
  });
  joystick.Connect({0xFFFF, 0x0000, 0});
  RunPolls({
      // Right (33) and up (35); the button 4 press seen above now fires.
      {{}, true, false, "Input.IsJoystickTriggered(in, 3)", true},
      {{}, true, false, "Input.IsJoystickDown(in, 35)", true},
      {{}, true, false, "Input.IsJoystickDown(in, 34)", false},
      {{}, true, false, "Input.IsAnyDown(in, 0, 0, 33)", true},
  });
  joystick.Disconnect();
  RunPolls({{{}, true, false, "Input.IsJoystickDown(in, 33)", false}});
}

TEST_F(InputCommandTest, TheQueuesHandOutCodesInOrder) {
  queues.PushKeyPress(kA);
  queues.PushKeyPress(-1);
  queues.PushKeyRelease(1);
  RunRows({
      {"a[0] = int(Input.PopKeyPress())\na[1] = int(Input.PopKeyPress())\n"
       "a[2] = int(Input.PopKeyPress())\na[3] = int(Input.PopKeyRelease())\n"
       "a[4] = int(Input.PopKeyRelease())",
       "a[0]=65 a[1]=-1 a[2]=0 a[3]=1 a[4]=0"},
  });
  const char* clears[] = {"Input.ClearKeyPresses()", "Input.ClearKeyReleases()",
                          "Input.ClearKeyQueues()"};
  for (const char* clear : clears) {
    SCOPED_TRACE(clear);
    queues.PushKeyPress(kA);
    queues.PushKeyRelease(kA);
    RunSource(clear);
    const std::string which = clear;
    EXPECT_EQ(queues.KeyPressCount(), which.find("Releases") != std::string::npos ? 1u : 0u);
    EXPECT_EQ(queues.KeyReleaseCount(), which.find("Presses") != std::string::npos ? 1u : 0u);
    queues.ClearKeyPresses();
    queues.ClearKeyReleases();
  }
}

TEST_F(InputCommandTest, TheCursorIsReadInThePicturesPixels) {
  MoveMouse(50, 30);
  mainWindow.mouse.SetOrigin(10, 10);
  mainWindow.mouse.SetScale(2.0f, 2.0f);
  RunRows({
      {"Input.GetMousePos(i, j)\nInput.GetMousePoint(pt)\nk = pt.x\nn = pt.y",
       "i=20 j=10 k=20 n=10"},
  });
  // Moving it: the picture's pixel (5, 6) is client pixel (20, 22).
  RunSource("Input.SetMousePos(5, 6)");
  EXPECT_EQ(mainWindow.mouse.GetPos(), Point(5, 6));
  int32_t x = 0, y = 0;
  ASSERT_TRUE(windows.GetCursorPos(mainWindow.GetHwnd(), x, y));
  EXPECT_EQ(Point(x, y), Point(20, 22));
}

// The game's window is read without the window layer's lock, from a copy of the pointer's
// record: whatever the read depends on (the pointer, the pointer over another window, the view's
// size, full screen, the picture's size, a move by the script, the game's own mapping) shows in
// the very next read.
TEST_F(InputCommandTest, TheCursorReadFollowsEveryChangeAtOnce) {
  kvr::ui::FramePresenter presenter;
  const std::vector<uint32_t> frame(64 * 48);
  presenter.Present(frame.data(), 64, 48, 64 * 4);
  presenter.SetViewSize(64, 48);
  ASSERT_TRUE(windows.SetClientPresenter(mainWindow.GetHwnd(), &presenter));
  kvr::ui::WindowCreate create;
  create.className = "game";
  create.title = "dialog";
  create.x = 100;
  create.y = 50;
  create.width = 20;
  create.height = 20;
  const kvr::ui::Hwnd dialog = windows.CreateWindow(create);
  ASSERT_NE(dialog, 0u);
  struct Step {
    const char* what;
    std::function<void()> change;
    Point read;
  };
  // Full screen fits 64 by 48 into 256 by 240 four times over with bars of 24 rows above and
  // below; a 32 by 24 picture eight times over in the same place.
  const Step steps[] = {
      {"the pointer moves", [&] { MoveMouse(40, 30); }, Point(40, 30)},
      {"over the dialog", [&] { windows.ReportCursor(dialog, 5, 6); }, Point(105, 56)},
      {"back over the game", [&] { MoveMouse(40, 30); }, Point(40, 30)},
      {"full screen",
       [&] {
         presenter.SetViewSize(256, 240);
         presenter.SetFullScreen(true);
       },
       Point(10, 1)},
      {"a smaller picture", [&] { presenter.Present(frame.data(), 32, 24, 32 * 4); }, Point(5, 0)},
      {"the script moves it", [&] { RunSource("Input.SetMousePos(20, 10)"); }, Point(20, 10)},
      {"windowed again", [&] { presenter.SetFullScreen(false); }, Point(160, 104)},
      // The game's own mapping of the pointer (origin, then scale) on top of the window's.
      {"the height scaled",
       [&] {
         mainWindow.mouse.SetOrigin(10, 4);
         mainWindow.mouse.SetScale(1.0f, 2.0f);
       },
       Point(150, 50)},
      {"both sides scaled", [&] { mainWindow.mouse.SetScale(2.0f, 0.5f); }, Point(75, 200)},
      {"unscaled, from the origin", [&] { mainWindow.mouse.SetScale(1.0f, 1.0f); },
       Point(150, 100)},
      {"the width scaled", [&] { mainWindow.mouse.SetScale(4.0f, 1.0f); }, Point(37, 100)},
      {"a zero scale reads as none", [&] { mainWindow.mouse.SetScale(0.0f, 0.0f); },
       Point(150, 100)},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    Runtime().globals.Reset();
    ASSERT_EQ(RunSource("Input.GetMousePos(i, j)"), ExecuteResult::Return);
    Expect("i=" + std::to_string(step.read.x) + " j=" + std::to_string(step.read.y));
  }
  ASSERT_TRUE(windows.SetClientPresenter(mainWindow.GetHwnd(), nullptr));
}

TEST_F(InputCommandTest, MovingTheCursorWaitsSleepingForTheForeground) {
  SetForeground(false);
  onSleep = [this](int n) {
    if (n == 3) SetForeground(true);
  };
  RunSource("pt.x = 7\npt.y = 8\nInput.SetMousePoint(pt)");
  EXPECT_EQ(sleeps, 3);
  EXPECT_EQ(sleptMs, 3 * kInputPollMs);
  EXPECT_EQ(mainWindow.mouse.GetPos(), Point(7, 8));
}

TEST_F(InputCommandTest, AWaitPollsUntilItsConditionHoldsSleepingBetweenPolls) {
  struct Case {
    const char* wait;
    std::function<void(int)> step;  // the state change at each sleep
    int sleeps;
  };
  const Case cases[] = {
      // Held at the first sleep, released at the second: the third poll sees the release.
      {"Input.WaitKeyTrigger(in, 0x42, 0x41)", [this](int n) { state.SetKeyDown(kA, n == 1); }, 2},
      {"Input.WaitKeyUp(in, 0x41)", [this](int n) { state.SetKeyDown(kA, n < 4); }, 4},
      {"Input.WaitAnyTrigger(in, 0, 1, 0)", [this](int n) { state.SetKeyDown(1, n == 1); }, 2},
      {"Input.WaitJoystickTrigger(in, 5)",
       [this](int n) {
         joystick.Connect({0x8000, 0x8000, n == 2 ? 32u : 0u});
       },
       3},
      // Blocked waits stay, sleeping, until the block ends.
      {"Input.WaitKeyUp(in, 0x41)",
       [this](int n) {
         queues.SetMenuBlock(n < 5);
         state.SetKeyDown(kA, n < 5);
       },
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wait);
    sleeps = 0;
    state.ReleaseAll();
    if (std::string(c.wait).find("WaitKeyUp") != std::string::npos) state.SetKeyDown(kA, true);
    if (c.sleeps == 5) queues.SetMenuBlock(true);
    onSleep = c.step;
    EXPECT_EQ(RunSource(c.wait), ExecuteResult::Return);
    EXPECT_EQ(sleeps, c.sleeps);
  }
}

TEST_F(InputCommandTest, BlockedWaitsThatGoOnAndTheKeyUpForms) {
  queues.SetMenuBlock(true);
  state.SetKeyDown(kA, true);
  // These go on at once while blocked, without a poll.
  EXPECT_EQ(
      RunSource("Input.WaitKeyUpUnlessBlocked(in, 0x41)\nInput.WaitNotAllDown(in, 0x41, 0x41, 0)"),
      ExecuteResult::Return);
  EXPECT_EQ(sleeps, 0);
  queues.SetMenuBlock(false);
  // Not all down: the joystick code (no joystick) is up.
  EXPECT_EQ(RunSource("Input.WaitNotAllDown(in, 0x41, 0x41, 0)"), ExecuteResult::Return);
  EXPECT_EQ(sleeps, 0);
  // Up in the client area: the cursor comes in at the second sleep, the key is let go at once.
  state.SetKeyDown(kA, false);
  MoveMouse(-3, 5);
  onSleep = [this](int n) {
    if (n == 2) MoveMouse(3, 5);
  };
  EXPECT_EQ(RunSource("Input.WaitKeyUpInClient(in, 0x41)"), ExecuteResult::Return);
  EXPECT_EQ(sleeps, 2);
}

TEST_F(InputCommandTest, TheWaitFunctionRunsAtEachPollAndMayEndTheWait) {
  Assemble("tick.spt", "n += 1\nif (n == 3) { switchscript(0, \"after.spt\")() }\nreturn");
  Assemble("after.spt", "k = 7\nreturn");
  // No keys: only the wait function can end the wait; it runs in place of the sleep.
  RunSource("Input.SetWaitFunction(in, \"%s.spt\", \"tick\")\nInput.WaitKeyTrigger(in)\nk = 1");
  Expect("n=3 k=7");
  EXPECT_EQ(sleeps, 0);
  // A blocked wait neither runs it nor spins.
  Runtime().globals.Reset();
  queues.SetMenuBlock(true);
  onSleep = [this](int n) {
    if (n == 2) queues.SetMenuBlock(false);
  };
  RunSource("Input.SetWaitFunction(in, \"tick.spt\")\nInput.WaitKeyTrigger(in)");
  Expect("n=3 k=7");
  EXPECT_EQ(sleeps, 2);
  // An empty name unties it: the wait sleeps again.
  Runtime().globals.Reset();
  onSleep = [this](int n) { state.SetKeyDown(kA, n == 1); };
  sleeps = 0;
  RunSource("Input.SetWaitFunction(in, \"\")\nInput.WaitKeyTrigger(in, 0x41)");
  Expect("n=0");
  EXPECT_EQ(sleeps, 2);
}

TEST_F(InputCommandTest, ActionKeysReadAndWriteTheAssignment) {
  KeyAssignPage& keys = TheKeyAssignPage();
  for (size_t a = 0; a < KeyAssignPage::kActionCount; ++a) {
    keys.keyIndex[a] = 0;
    keys.joystickIndex[a] = 0;
  }
  keys.keyIndex[2] = 20;  // "Inser"
  RunRows({
      {"a[0] = int(Input.GetActionKey(2))\na[1] = int(Input.GetActionKey(0))\n"
       "a[2] = int(Input.GetActionJoystick(0))\n"
       "Input.SetActionKey(1, 0x70)\na[3] = int(Input.GetActionKey(1))\n"
       "Input.SetActionKey(1, 0xBA)\na[4] = int(Input.GetActionKey(1))\n"
       "Input.SetActionJoystick(10, 9)\na[5] = int(Input.GetActionJoystick(10))\n"
       "Input.SetActionJoystick(10, 36)\na[6] = int(Input.GetActionJoystick(10))",
       // Inser is 45; an unassigned key reads 0, an unassigned joystick input 10; 0xBA has no
       // name and unassigns.
       "a[0]=45 a[1]=0 a[2]=10 a[3]=112 a[4]=0 a[5]=9 a[6]=36"},
  });
  EXPECT_EQ(keys.keyIndex[1], 0);
  EXPECT_EQ(keys.joystickIndex[10], 4);
}

TEST_F(InputCommandTest, KeyAndJoystickTablesMatchTheNameLists) {
  // Every named code maps to its name's index, and back to the lowest code of that index.
  struct Row {
    int32_t code;
    int32_t keyIndex;
    const char* keyName;
  };
  const Row rows[] = {{8, 1, "BackSpace"},  {13, 3, "Enter"},  {20, 8, "CapsLock"},
                      {27, 9, "Esc"},       {40, 18, "↓"},     {45, 20, "Inser"},
                      {48, 22, "0"},        {90, 57, "Z"},     {105, 67, "NumPad9"},
                      {107, 69, "+"},       {111, 70, "/"},    {123, 82, "F12"},
                      {144, 83, "NumLock"}, {0xBA, 0, "なし"}, {255, 0, "なし"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(KeyAssignPage::KeyIndexOf(row.code), row.keyIndex);
    EXPECT_EQ(KeyAssignPage::KeyName(row.keyIndex), os::Utf8ToCp932Lossy(row.keyName));
  }
  const int32_t joystickCodes[] = {-1, 33, 34, 35, 36, 0, 1, 2, 3, 4, 5, 6, 7, 9, 8};
  for (int32_t index = 1; index < KeyAssignPage::kJoystickNameCount; ++index) {
    EXPECT_EQ(KeyAssignPage::JoystickIndexOf(joystickCodes[index]), index) << index;
  }
  EXPECT_EQ(KeyAssignPage::JoystickName(14), "Start");
  EXPECT_EQ(KeyAssignPage::KeyName(84), "");
  EXPECT_EQ(KeyAssignPage::ActionName(10), os::Utf8ToCp932Lossy("画面保存"));
}

TEST_F(InputCommandTest, StatementsWithoutAnInputElementReportIt) {
  Runtime().startupComplete = true;
  Runtime().continueAfterError = true;
  boxes.AnswerOnce(box::kIdYes);
  EXPECT_FALSE(Status("ok = true\nInput.IsKeyDown args(i, 0x41)"));  // unchecked: an int as input
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_NE(boxes.Boxes()[0].text.find(os::Utf8ToCp932Lossy("インプットではない引数")),
            std::string::npos);
}

TEST_F(InputCommandTest, AnActionOutsideItsRangeIsFatal) {
  EXPECT_EXIT(RunSource("Input.GetActionKey(11)"), ::testing::ExitedWithCode(255),
              "1 番目の引数は設定範囲を超えています.*現在の値は 11 です");
}

TEST_F(InputCommandTest, EveryStatementHasAHandler) {
  EXPECT_EQ(ExpectUnhandledWithoutAHandler(spt::CommandClass::Input), 256 - 31);
}

}  // namespace
