// The close request with an exit-call function configured: the function runs in place of the
// quit confirmation, once, and whatever it returns does not steer the scripts.
#include "tests/engine/script/AssembledScriptTest.h"

namespace {

using CloseRequestTest = AssembledScriptTest;

TEST_F(CloseRequestTest, TheExitFunctionRunsOnceAndItsResultIsNotActedOn) {
  struct Row {
    const char* exitFunction;  // its last statement decides its result
    const char* expect;
  };
  const Row rows[] = {
      {"n += 1\nswitchscript(0, \"other.spt\")()\n", "n=1 i=5 who="},
      {"n += 1\nreturn 7\n", "n=1 i=5 who="},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.exitFunction);
    ScriptRuntime& rt = Runtime();
    rt.scripts.Clear();
    rt.globals.Reset();
    rt.exitFunctionName = "exit.spt";
    Assemble("exit.spt", row.exitFunction);
    Assemble("other.spt", "who = \"other\"\n");
    Assemble("main.spt", "i = 5\n");
    ASSERT_NE(rt.scripts.Load("exit.spt"), nullptr);
    rt.closeRequest = true;  // seen before the first statement
    EXPECT_EQ(RunScript("main.spt"), ExecuteResult::Return);
    Expect(row.expect);
    EXPECT_FALSE(rt.closeRequest);
    EXPECT_EQ(rt.pendingScript, nullptr);
  }
}

}  // namespace
