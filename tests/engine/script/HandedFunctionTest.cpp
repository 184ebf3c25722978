#include <gtest/gtest.h>

#include <memory>

#include "engine/script/Command.h"
#include "engine/script/HandedFunction.h"
#include "engine/script/ShellHost.h"
#include "tests/engine/script/ScriptTestFixture.h"

namespace {

using namespace testimage;
using Outcome = HandedFunction::Outcome;

// A command class whose kWait statement hands a function to the run loop (as the slot dialog
// does from the window thread) and waits until it is no longer waiting; kRecord notes its
// argument, whether the close request was raised meanwhile and whether the run loop held it.
class HandingCommand : public Command {
 public:
  ExecuteResult Execute(Script& s) override {
    Begin(s);
    if (s.statements[s.current].opcode == kRecord) {
      seen.push_back(GetIntArg(0));
      uninterruptibleWhileRunning = Runtime().uninterruptible.load();
      // The player closes the window while the function runs.
      Runtime().closeRequest = true;
      return ExecuteResult::Next;
    }
    if (handed == nullptr) {
      handed = HandedFunction::Hand(Runtime().door, target, around);
      outcomeOnceHanded = handed->GetOutcome();
      return ExecuteResult::Stay;
    }
    return handed->GetOutcome() == Outcome::kWaiting ? ExecuteResult::Stay : ExecuteResult::Next;
  }
  static constexpr int32_t kWait = 0x700;
  static constexpr int32_t kRecord = 0x701;
  std::string target;
  HandedFunction::Around around;
  std::shared_ptr<const HandedFunction> handed;
  Outcome outcomeOnceHanded = Outcome::kNotRun;
  bool uninterruptibleWhileRunning = false;
  std::vector<int32_t> seen;
};

// Counts the quit confirmations the run loop asks for.
class CountingShell : public NullShellHost {
 public:
  void PostConfirmQuit(std::atomic<bool>& showing) override {
    ++asked;
    showing = false;
  }
  int asked = 0;
};

class HandedFunctionTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    Runtime().SetCommand(7, &command_);
    Runtime().shell = &shell_;
    Image main;
    main.Add(spt::op::Parameters);
    main.Add(HandingCommand::kWait, {}, {});
    AddScript("main.spt", main);
  }
  void TearDown() override {
    Runtime().SetCommand(7, nullptr);
    ScriptTest::TearDown();
  }
  HandingCommand command_;
  CountingShell shell_;
};

// The function runs on the script's own thread between two statements, with the close request
// held back until it has returned: that is what the slot dialog waits for before it writes the
// slot and closes.
TEST_F(HandedFunctionTest, RunsBetweenStatementsWhileACloseRequestWaits) {
  Image save;
  save.Add(spt::op::Parameters);
  save.Add(HandingCommand::kRecord, {}, {{Int(7)}});
  AddScript("save.spt", save);
  ASSERT_NE(Runtime().scripts.Load("save.spt"), nullptr);
  command_.target = "Save.spt";  // found by its key, whatever the case
  EXPECT_EQ(RunScript("main.spt"), ExecuteResult::Return);
  EXPECT_EQ(command_.outcomeOnceHanded, Outcome::kWaiting);
  EXPECT_EQ(command_.seen, std::vector<int32_t>{7});
  EXPECT_TRUE(command_.uninterruptibleWhileRunning);
  EXPECT_FALSE(Runtime().uninterruptible.load());
  EXPECT_EQ(command_.handed->GetOutcome(), Outcome::kReturned);
  // The close request raised inside the function is served once it has returned.
  EXPECT_EQ(shell_.asked, 1);
}

// A function that is not loaded, or is already running (here the script that handed itself), is
// skipped; either way nobody waits for ever.
TEST_F(HandedFunctionTest, AMissingOrRunningFunctionIsSkipped) {
  for (const char* target : {"main.spt", "nothing.spt", ""}) {
    command_.target = target;
    command_.handed = nullptr;
    EXPECT_EQ(RunScript("main.spt"), ExecuteResult::Return) << target;
    EXPECT_EQ(command_.handed->GetOutcome(), Outcome::kSkipped) << target;
  }
}

// What runs around the function runs on the script thread, just before it and once it is over;
// a beforehand that refuses keeps the function from running, and the outcome says so.
TEST_F(HandedFunctionTest, TheBeforehandCanKeepTheFunctionFromRunning) {
  Image save;
  save.Add(spt::op::Parameters);
  save.Add(HandingCommand::kRecord, {}, {{Int(7)}});
  AddScript("save.spt", save);
  ASSERT_NE(Runtime().scripts.Load("save.spt"), nullptr);
  const struct {
    bool allow;
    std::vector<int32_t> seen;  // -1 beforehand, the function's 7, then 100 + the outcome
  } cases[] = {{true, {-1, 7, 100 + static_cast<int32_t>(Outcome::kReturned)}},
               {false, {-1, 100 + static_cast<int32_t>(Outcome::kSkipped)}}};
  for (const auto& c : cases) {
    command_.seen.clear();
    command_.handed = nullptr;
    command_.target = "save.spt";
    command_.around = {
        [&] {
          command_.seen.push_back(-1);
          return c.allow;
        },
        [&](Outcome outcome) { command_.seen.push_back(100 + static_cast<int32_t>(outcome)); }};
    EXPECT_EQ(RunScript("main.spt"), ExecuteResult::Return);
    EXPECT_EQ(command_.seen, c.seen) << c.allow;
    EXPECT_EQ(command_.handed->GetOutcome(), c.allow ? Outcome::kReturned : Outcome::kSkipped);
  }
}

// Nobody runs scripts: the function is never run, and the poster learns it at once.
TEST_F(HandedFunctionTest, WithoutAThreadThatRunsScriptsNothingRuns) {
  Image save;
  save.Add(spt::op::Parameters);
  save.Add(HandingCommand::kRecord, {}, {{Int(7)}});
  AddScript("save.spt", save);
  ASSERT_NE(Runtime().scripts.Load("save.spt"), nullptr);
  const auto handed = HandedFunction::Hand(Runtime().door, "save.spt");
  EXPECT_EQ(handed->GetOutcome(), Outcome::kNotRun);
  EXPECT_TRUE(command_.seen.empty());
}

}  // namespace
