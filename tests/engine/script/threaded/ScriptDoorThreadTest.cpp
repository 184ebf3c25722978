// The door between the window thread and the script thread, with both sides running: requests
// posted while the script runs are carried out on the script thread, between statements and in
// the waits inside them.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/script/ScriptDoor.h"
#include "tests/engine/script/ScriptTestFixture.h"
#include "tests/support/WaitUntil.h"

namespace {

using namespace testimage;

constexpr auto kGenerous = std::chrono::seconds(60);

// kWait waits inside the statement, through the door, until released; kCount adds one.
class WaitingCommand : public Command {
 public:
  ExecuteResult Execute(Script& s) override {
    Begin(s);
    if (s.statements[s.current].opcode == kCount) {
      ++counted;
      return ExecuteResult::Next;
    }
    inside = true;
    while (!released.load()) Runtime().door.WaitFor(std::chrono::milliseconds(50));
    inside = false;
    return ExecuteResult::Next;
  }
  static constexpr int32_t kWait = 0x700;
  static constexpr int32_t kCount = 0x701;
  std::atomic<bool> inside{false};
  std::atomic<bool> released{false};
  std::atomic<int> counted{0};
};

class ScriptDoorThreadTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    Runtime().SetCommand(7, &command_);
    Declarations globals;
    globals[0].push_back({"count"});
    SetGlobals(globals);
  }
  void TearDown() override {
    Runtime().SetCommand(7, nullptr);
    ScriptTest::TearDown();
  }
  WaitingCommand command_;
};

// A loop of the statements the run loop runs itself: the requests are still looked at.
TEST_F(ScriptDoorThreadTest, ChangesAndQuestionsAreServedOnTheScriptThreadWhileItLoops) {
  Image loop;
  loop.Add(spt::op::Parameters);
  loop.Add(spt::op::Expression, {Global(ValueType::Int, 0), Int(1), O(Op::AddAssign)});
  loop.Add(spt::op::Jump, {}, {}, /*next=*/-1);
  AddScript("loop.spt", loop);
  ASSERT_NE(Runtime().scripts.Load("loop.spt"), nullptr);
  std::thread::id scriptThread;
  std::thread script([&] {
    scriptThread = std::this_thread::get_id();
    (void)RunScript("loop.spt");
  });
  ScriptDoor& door = Runtime().door;
  ASSERT_TRUE(WaitUntil(
      [&] { return door.Ask<int32_t>([&] { return GlobalInt(0); }, kGenerous).value_or(0) > 0; }));
  // The question is answered on the script thread, between two of its statements.
  std::thread::id servedOn;
  const std::optional<int32_t> count = door.Ask<int32_t>(
      [&] {
        servedOn = std::this_thread::get_id();
        return GlobalInt(0);
      },
      kGenerous);
  ASSERT_TRUE(count.has_value());
  Runtime().runningFlag = false;
  script.join();
  EXPECT_EQ(servedOn, scriptThread);
}

// A statement that waits serves the changes; a call waits until the statement has ended.
TEST_F(ScriptDoorThreadTest, AWaitInsideAStatementServesChangesButNotCalls) {
  Image main;
  main.Add(spt::op::Parameters);
  main.Add(WaitingCommand::kWait, {}, {});
  main.Add(WaitingCommand::kCount, {}, {});
  AddScript("main.spt", main);
  ASSERT_NE(Runtime().scripts.Load("main.spt"), nullptr);
  std::thread script([&] { (void)RunScript("main.spt"); });
  ASSERT_TRUE(WaitUntil([&] { return command_.inside.load(); }));
  ScriptDoor& door = Runtime().door;
  std::atomic<bool> callInside{true};
  const ScriptDoor::TicketPtr call = door.PostCall([&] {
    callInside = command_.inside.load();
    return ExecuteResult::Next;
  });
  const std::optional<bool> changeInside =
      door.Ask<bool>([&] { return command_.inside.load(); }, kGenerous);
  EXPECT_EQ(changeInside, true);
  EXPECT_EQ(call->GetStatus(), ScriptDoor::Status::kWaiting);
  command_.released = true;
  EXPECT_TRUE(door.Wait(*call, kGenerous));
  script.join();
  EXPECT_FALSE(callInside.load());
  EXPECT_EQ(command_.counted.load(), 1);
}

}  // namespace
