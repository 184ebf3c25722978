#include <gtest/gtest.h>

#include "engine/script/Command.h"
#include "engine/script/statements/CommandStatements.h"
#include "tests/engine/script/ScriptTestFixture.h"
#include "tests/support/DeathMessage.h"

namespace {

using namespace testimage;
using VT = ValueType;

// A command class that waits: the first run keeps its arguments and asks for the pending menu
// function (which runs a statement of this same class with other arguments); the second run
// records what it sees and finishes.
class WaitingCommand : public Command {
 public:
  ExecuteResult Execute(Script& s) override {
    Begin(s);
    if (s.statements[s.current].opcode == kRecord) {
      seen.push_back(GetIntArg(0));
      return ExecuteResult::Next;
    }
    if (EvaluatesArguments()) {
      firstValues = {GetIntArg(0), GetIntArg(1)};
      SetEvaluateArguments(false);
      Runtime().pendingMenuCommand = 1;
      return ExecuteResult::Stay;
    }
    secondValues = {GetIntArg(0), GetIntArg(1)};
    elementsOwnTheirValues =
        *GetIntElementArg(0) == GetIntArg(0) && *GetIntElementArg(1) == GetIntArg(1);
    SetEvaluateArguments(true);
    return ExecuteResult::Next;
  }
  static constexpr int32_t kWait = 0x700;
  static constexpr int32_t kRecord = 0x701;
  std::vector<int32_t> firstValues, secondValues, seen;
  bool elementsOwnTheirValues = false;
};

class CommandArgumentsTest : public ScriptTest {};

TEST_F(CommandArgumentsTest, KeptArgumentsBelongToTheirStatement) {
  WaitingCommand command;
  Runtime().SetCommand(7, &command);
  Image menu;
  menu.Add(spt::op::Parameters);
  menu.Add(WaitingCommand::kRecord, {}, {{Int(555)}});
  AddScript("menu.spt", menu);
  Script* menuScript = Runtime().scripts.Load("menu.spt");
  Runtime().menuScriptFor = [menuScript](int32_t id) { return id == 1 ? menuScript : nullptr; };
  // wait(i + 1, i + 2) with i = 10, then i changes: the kept values stay those of the first run.
  Image main;
  const int32_t i = main.Var(VT::Int, "i");
  main.Add(spt::op::Parameters);
  main.Add(spt::op::Expression, {Local(VT::Int, i), Int(10), O(Op::Assign)});
  main.Add(WaitingCommand::kWait, {},
           {{Local(VT::Int, i), Int(1), O(Op::Add)}, {Local(VT::Int, i), Int(2), O(Op::Add)}});
  AddScript("main.spt", main);
  EXPECT_EQ(RunScript("main.spt"), ExecuteResult::Return);
  EXPECT_EQ(command.firstValues, (std::vector<int32_t>{11, 12}));
  EXPECT_EQ(command.secondValues, (std::vector<int32_t>{11, 12}));
  // The menu function's statement saw its own argument, not the kept ones.
  EXPECT_EQ(command.seen, (std::vector<int32_t>{555}));
  // Two computed arguments never share a temporary.
  EXPECT_TRUE(command.elementsOwnTheirValues);
  EXPECT_EQ(Runtime().pendingMenuCommand, -1);
  Runtime().SetCommand(7, nullptr);
}

TEST_F(CommandArgumentsTest, AccessorsOutOfRangeOrOfAnotherTypeAreEmpty) {
  WaitingCommand command;
  ArgumentValue text;
  text.stringValue = "x";
  text.SetTemporary(VT::String);
  command.arguments = {text};
  EXPECT_EQ(command.GetIntArg(5), 0);
  EXPECT_EQ(command.GetStringArg(0), "x");
  EXPECT_EQ(command.GetIntElementArg(0), nullptr);
  EXPECT_EQ(command.GetRectArg(3), nullptr);
  command.SetIntArg(0, 4);  // ignored: not an Int
  command.SetStringArg(0, "y");
  EXPECT_EQ(command.arguments[0].stringValue, "y");
}

using CommandArgumentsDeathTest = CommandArgumentsTest;

TEST_F(CommandArgumentsDeathTest, IndexArgumentOutOfRangeIsFatalWithTheNumberFromOne) {
  WaitingCommand command;
  ArgumentValue zero;
  zero.SetTemporary(VT::Int);
  command.arguments = {zero};
  EXPECT_EXIT(command.GetIndexArg(0, 0, 0), ::testing::ExitedWithCode(255),
              RuntimeErrorFired("1 番目の引数は設定範囲を超えています。"));
}

}  // namespace
