#include <gtest/gtest.h>

#include "engine/script/Command.h"
#include "tests/engine/script/ScriptTestFixture.h"

namespace {

using namespace testimage;

// A command class whose kWait statement hands a function to the run loop (as the slot dialog
// does from the window thread) and waits until the loop has cleared it; kRecord notes its
// argument and whether the hand-over was still marked while it ran.
class HandingCommand : public Command {
 public:
  ExecuteResult Execute(Script& s) override {
    Begin(s);
    if (s.statements[s.current].opcode == kRecord) {
      seen.push_back(GetIntArg(0));
      markedWhileRunning = Runtime().handedFunction.load() != nullptr;
      return ExecuteResult::Next;
    }
    if (!handed) {
      handed = true;
      Runtime().handedFunction = target;
      return ExecuteResult::Stay;
    }
    seen.push_back(Runtime().handedFunction.load() == nullptr ? -1 : -2);
    return Runtime().handedFunction.load() == nullptr ? ExecuteResult::Next : ExecuteResult::Stay;
  }
  static constexpr int32_t kWait = 0x700;
  static constexpr int32_t kRecord = 0x701;
  Script* target = nullptr;
  bool handed = false;
  bool markedWhileRunning = false;
  std::vector<int32_t> seen;
};

class HandedFunctionTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    Runtime().SetCommand(7, &command_);
  }
  void TearDown() override {
    Runtime().SetCommand(7, nullptr);
    ScriptTest::TearDown();
  }
  HandingCommand command_;
};

// The function runs on the script's own thread between two statements, and the mark is cleared
// only once it has returned: that is what the slot dialog waits for before it closes.
TEST_F(HandedFunctionTest, RunsBetweenStatementsAndIsClearedOnceItHasReturned) {
  Image save;
  save.Add(spt::op::Parameters);
  save.Add(HandingCommand::kRecord, {}, {{Int(7)}});
  AddScript("save.spt", save);
  command_.target = Runtime().scripts.Load("save.spt");
  Image main;
  main.Add(spt::op::Parameters);
  main.Add(HandingCommand::kWait, {}, {});
  AddScript("main.spt", main);
  EXPECT_EQ(RunScript("main.spt"), ExecuteResult::Return);
  EXPECT_EQ(command_.seen, (std::vector<int32_t>{7, -1}));
  EXPECT_TRUE(command_.markedWhileRunning);
  EXPECT_EQ(Runtime().handedFunction.load(), nullptr);
}

// A function that is already running (here the script that handed itself) is not entered a
// second time; the mark is still cleared, so nobody waits for ever.
TEST_F(HandedFunctionTest, ARunningFunctionIsNotEnteredAgainButTheMarkClears) {
  Image main;
  main.Add(spt::op::Parameters);
  main.Add(HandingCommand::kWait, {}, {});
  AddScript("main.spt", main);
  command_.target = Runtime().scripts.Load("main.spt");
  EXPECT_EQ(RunScript("main.spt"), ExecuteResult::Return);
  EXPECT_EQ(command_.seen, (std::vector<int32_t>{-1}));
  EXPECT_EQ(Runtime().handedFunction.load(), nullptr);
}

}  // namespace
