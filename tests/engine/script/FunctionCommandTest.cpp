#include "tests/engine/script/AssembledScriptTest.h"
#include "tests/support/DeathMessage.h"

namespace {

using FunctionCommandTest = AssembledScriptTest;

TEST_F(FunctionCommandTest, PositionNameAndCaller) {
  RunRows({
      // Statement 0 is the parameter list: GetPosition is statement 1.
      {"Function.GetPosition\nPushResults\npos = ResultInt", "pos=1"},
      // SetPosition to its own index goes on with the statement after it, not itself again.
      {"Function.SetPosition(1)\ni += 1", "i=1"},
      // Back to a recorded position: the statement after GetPosition runs again once.
      {"Function.GetPosition\nPushResults\npos = ResultInt\ni += 1\n"
       "if (i < 3) {\n  Function.SetPosition(pos)\n}",
       "i=3"},
      {"Function.GetName\nPushResults\ns = ResultString", "s=main.spt"},
      // Outermost: false, variables untouched.
      {"i = 7\nFunction.GetCaller(i, s)", "RS=0 i=7 s="},
  });
}

TEST_F(FunctionCommandTest, GetCallerNamesTheCallingStatement) {
  Assemble("Scene1.spt",
           "Function.GetCaller(i, who)\nFunction.GetName\nPushResults\ns = ResultString\n");
  RunSource("j = 1\ncall(\"Scene1.spt\")()\n");
  // main.spt: 0 parameters, 1 j = 1, 2 the call.
  Expect("RS=1 i=2 who=main.spt s=Scene1.spt");
}

TEST_F(FunctionCommandTest, TextTargetsFollowTextLinesUntilTheirScriptGoes) {
  RunSource("Function.SetTextPositionTargets(pos, who)\ni = 1\ntext \"a\"\n");
  Expect("pos=3 who=main.spt");
  Statements().textTargets.Write(12, "x.spt");
  Expect("pos=12 who=x.spt");
  // A computed value is no variable: the targets are cleared.
  RunSource("Function.SetTextPositionTargets(pos + 1, who)\n");
  EXPECT_FALSE(Statements().textTargets.IsSet());
  // Targets in a script's locals are dropped when the script is unloaded.
  Assemble("sub.spt",
           ".flags unloadaftercall\nint li\nstring ls\n"
           "Function.SetTextPositionTargets(li, ls)\n");
  RunSource("call(\"sub.spt\")()\n");
  EXPECT_FALSE(Statements().textTargets.IsSet());
}

using FunctionCommandDeathTest = FunctionCommandTest;

TEST_F(FunctionCommandDeathTest, SetPositionOutsideTheScriptIsFatal) {
  EXPECT_EXIT(RunSource("Function.SetPosition(40)"), ::testing::ExitedWithCode(255),
              RuntimeErrorFired("関数[ main.spt ]の文の位置 40 は範囲外です。"));
  EXPECT_EXIT(RunSource("Function.SetPosition(-1)"), ::testing::ExitedWithCode(255),
              RuntimeErrorFired("関数[ main.spt ]の文の位置 -1 は範囲外です。"));
}

}  // namespace
